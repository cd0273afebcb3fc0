// Where the program works and what it ships: the working folder the environment names, the shipped
// files found beside the program, and the seeding that adds what a working folder lacks without
// ever replacing a file.
#include <QtTest>

#include "workfolder.h"

#include <QTemporaryDir>

#include <cerrno>

namespace {

// Returns void because QVERIFY leaves its function with a bare return. An existing file is
// overwritten, and f's destructor flushes and closes it, so the bytes are on disk when the caller
// goes on.
void writeText(const QString &path, const QByteArray &bytes)
{
    // QFile::open creates a file but no folders, so nested paths such as language/english.xml need
    // their parents made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An unreadable or missing file gives a marker text instead of empty bytes, so a failed comparison
// shows which of the two it was.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Sets or unsets environment variables for one scope.
class EnvScope
{
public:
    // A null value unsets the variable, while an empty one sets it to the empty string. The test
    // rows need both cases.
    void set(const char *name, const QByteArray &value)
    {
        // The old state must be saved before the change below, or the destructor would put back
        // the new value.
        m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvScope()
    {
        // Newest first, so that a name set twice ends at its first value: with HOME=/a, set to /b
        // and then /c, the list holds /a, /b; the undo writes /b and then /a.
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->had)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved
    {
        // Only the pointer is kept, so the name must outlive the scope; string literals do.
        const char *name;
        // Tells a variable that was unset from one that was set but empty.
        bool had;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

} // namespace

class tst_WorkFolder : public QObject
{
    Q_OBJECT

private slots:
    void fromEnvironment_data()
    {
        // In the three input columns a null array means the variable is unset.
        QTest::addColumn<QByteArray>("karvelloHome");
        QTest::addColumn<QByteArray>("xdgDataHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray none;
        QTest::newRow("KARVELLO_HOME first") << QByteArray("/srv/signs") << QByteArray("/x/data") << QByteArray("/home/op")
                                             << QByteArray("/srv/signs");
        // KARVELLO_HOME is taken as it stands, but a karvello folder is added below XDG_DATA_HOME.
        QTest::newRow("XDG_DATA_HOME next") << none << QByteArray("/x/data") << QByteArray("/home/op")
                                            << QByteArray("/x/data/karvello");
        QTest::newRow("the home's") << none << none << QByteArray("/home/op") << QByteArray("/home/op/.local/share/karvello");
        // A relative XDG_DATA_HOME is no valid one and is passed over.
        QTest::newRow("a relative XDG_DATA_HOME") << none << QByteArray("data") << QByteArray("/home/op")
                                                  << QByteArray("/home/op/.local/share/karvello");
        // QByteArray("") is empty but not null, so the variable does exist here, with no text, and
        // is still passed over for the home's folder.
        QTest::newRow("an empty KARVELLO_HOME") << QByteArray("") << none << QByteArray("/home/op")
                                                << QByteArray("/home/op/.local/share/karvello");
        QTest::newRow("no home at all") << none << none << none << QByteArray();
    }

    void fromEnvironment()
    {
        QFETCH(QByteArray, karvelloHome);
        QFETCH(QByteArray, xdgDataHome);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, expected);
        EnvScope env;
        // Each row sets or unsets all three, so the environment the suite was started in cannot
        // change the outcome. A failing comparison returns early, and env still restores them.
        env.set("KARVELLO_HOME", karvelloHome);
        env.set("XDG_DATA_HOME", xdgDataHome);
        env.set("HOME", home);
        QCOMPARE(workFolderFromEnvironment(), expected);
    }

    // share/karvello beside the program's folder, when it holds the language files.
    void shippedBesideTheProgram()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QString program = prefix.filePath(QStringLiteral("bin/Karvello"));
        // The program file is never created: only its path counts. From bin, ../share/karvello
        // leads to share/karvello under the prefix, which does not exist yet.
        QCOMPARE(shippedDataFolder(program, QStringLiteral("../share/karvello")), QString());
        QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("share/karvello"))));
        // A folder without language files is not the shipped files.
        QCOMPARE(shippedDataFolder(program, QStringLiteral("../share/karvello")), QString());
        QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("share/karvello/language"))));
        QCOMPARE(shippedDataFolder(program, QStringLiteral("../share/karvello")),
                 QDir::cleanPath(prefix.filePath(QStringLiteral("share/karvello"))));
    }

    void seeding_data()
    {
        QTest::addColumn<QString>("before");   // what the working folder holds first
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("added"); // files copied; -1 not compared (the walk's order decides)
        QTest::addColumn<bool>("settingsAdded");
        // Four is the number of files seeding() writes to the shipped folder: Karvello.ini,
        // Tallowd.conf, language/english.xml and images/clock/dial.png. The "changed" row already
        // has two of them, so two are added.
        QTest::newRow("no working folder yet") << "none" << true << 4 << true;
        QTest::newRow("an empty one") << "empty" << true << 4 << true;
        // The operator's settings and a language file changed by hand stay as they are.
        QTest::newRow("the operator's own files") << "changed" << true << 2 << false;
        QTest::newRow("seeded already") << "seeded" << true << 0 << false;
        // A file where a shipped folder goes: said, naming it.
        QTest::newRow("a file in a folder's place") << "blocked" << false << -1 << false;
    }

    void seeding()
    {
        QFETCH(QString, before);
        QFETCH(bool, ok);
        QFETCH(int, added);
        QFETCH(bool, settingsAdded);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString shipped = dir.filePath(QStringLiteral("shipped"));
        writeText(shipped + QStringLiteral("/Karvello.ini"), "[setting]\nLinkSvr=0\n");
        writeText(shipped + QStringLiteral("/Tallowd.conf"), "BindInterface All\n");
        writeText(shipped + QStringLiteral("/language/english.xml"), "<Language/>\n");
        writeText(shipped + QStringLiteral("/images/clock/dial.png"), "png");
        // Several levels deep, so in the "none" row the seeding has to make the parent folders
        // too.
        const QString work = dir.filePath(QStringLiteral("home/.local/share/karvello"));
        if (before != QLatin1String("none"))
            QVERIFY(QDir().mkpath(work));
        if (before == QLatin1String("changed")) {
            writeText(work + QStringLiteral("/Karvello.ini"), "[setting]\nLanguage=chinese\n");
            writeText(work + QStringLiteral("/language/english.xml"), "<Language Mine=\"1\"/>\n");
        } else if (before == QLatin1String("seeded")) {
            // The first seeding is part of the setup; the run measured below then finds nothing to
            // add.
            QVERIFY(seedWorkFolder(shipped, work).ok);
        } else if (before == QLatin1String("blocked")) {
            writeText(work + QStringLiteral("/images"), "not a folder");
        }
        const SeedResult result = seedWorkFolder(shipped, work);
        QCOMPARE(result.ok, ok);
        if (added >= 0) {
            QCOMPARE(result.added, added);
            QCOMPARE(result.settingsAdded, settingsAdded);
        }
        if (!ok) {
            // The path named is the blocking file itself, not dial.png two levels below it.
            QCOMPARE(result.failedPath, work + QStringLiteral("/images"));
            QCOMPARE(result.error, ENOTDIR);
            // How much was copied before the failure depends on the walk's order, so the contents
            // are not compared.
            return;
        }
        if (before == QLatin1String("changed")) {
            QCOMPARE(readAll(work + QStringLiteral("/Karvello.ini")), QByteArray("[setting]\nLanguage=chinese\n"));
            QCOMPARE(readAll(work + QStringLiteral("/language/english.xml")), QByteArray("<Language Mine=\"1\"/>\n"));
        } else {
            QCOMPARE(readAll(work + QStringLiteral("/Karvello.ini")), QByteArray("[setting]\nLinkSvr=0\n"));
        }
        QCOMPARE(readAll(work + QStringLiteral("/images/clock/dial.png")), QByteArray("png"));
        QCOMPARE(readAll(work + QStringLiteral("/Tallowd.conf")), QByteArray("BindInterface All\n"));
        // The copies are the operator's to change, and no temporary file is left.
        QVERIFY(QFileInfo(work + QStringLiteral("/Tallowd.conf")).isWritable());
        // Hidden is asked for so that a leftover dot file would show up. Subfolders are neither
        // listed nor searched, and the names come sorted.
        QCOMPARE(QDir(work).entryList(QDir::Hidden | QDir::Files), QStringList({"Karvello.ini", "Tallowd.conf"}));
    }
};

QTEST_GUILESS_MAIN(tst_WorkFolder)
#include "tst_workfolder.moc"
