// What the operator is told of odd inputs, in both languages: a name that stands for something
// else than a file is said as what it is, a name's control characters never break its line, sizes
// are exact, and every sentence is whole in the language of the settings.
#include <QtTest>
#include <QtWidgets>

#include "appglobals.h"
#include "ccommandrun.h"
#include "cfreenode.h"
#include "cledtabledata.h"
#include "cxlsxworkbook.h"
#include "czipreader.h"
#include "filekind.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QTemporaryDir>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The tests put real pipes, sockets and links into a temporary folder, or make up a size or port,
// and compare the sentence that comes out word for word. The language is shared state: messages
// and boxes load it anew for each row, so no row depends on the one before.
class tst_OddInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initGlobals(false);
    }
    void cleanupTestCase()
    {
        freeGlobals();
    }
    void messages_data();
    void messages();
    void kinds_data();
    void kinds();
    void boxes_data();
    void boxes();

private:
    // Makes what stands under name in dir: "file", "pipe", "device", "folder", "loop", "socket",
    // "dangling" (a link to nothing), "none".
    static bool make(const QDir &dir, const QString &name, const QString &kind)
    {
        const QString path = dir.filePath(name);
        const QByteArray bytes = QFile::encodeName(path);
        if (kind == QLatin1String("file")) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
        }
        // Only created, not opened: opening a pipe for reading waits until somebody writes to it.
        if (kind == QLatin1String("pipe"))
            return ::mkfifo(bytes.constData(), 0600) == 0;
        // Making a real device node takes special rights, so a link to a device that is there
        // stands in for one.
        if (kind == QLatin1String("device"))
            return QFile::link(QStringLiteral("/dev/null"), path);
        if (kind == QLatin1String("folder"))
            return dir.mkdir(name);
        // Two links that point at each other: path leads to path.other and that leads back, so
        // following them does not end at anything.
        if (kind == QLatin1String("loop"))
            return QFile::link(path + QStringLiteral(".other"), path) && QFile::link(path, path + QStringLiteral(".other"));
        if (kind == QLatin1String("dangling"))
            return QFile::link(dir.filePath(QStringLiteral("nowhere")), path);
        if (kind == QLatin1String("socket")) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The socket's name has to fit the fixed array in sockaddr_un with a zero byte after
            // it. A name as long as the array is refused; a shorter one is ended by the zeros
            // address was filled with.
            if (fd < 0 || size_t(bytes.size()) >= sizeof address.sun_path)
                return false;
            std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
            // bind is what creates the entry in the folder. It stays there after the descriptor is
            // closed, so the test finds a socket that nobody listens on.
            const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
            ::close(fd);
            return bound;
        }
        // For "none" there is nothing to make and that is a success; a kind misspelt in a row
        // gives false and fails the caller's check.
        return kind == QLatin1String("none");
    }

    // The document must be loaded before loadGlobalText, which takes the program's texts from it;
    // without the second call they would stay in the language of the row before.
    static void loadLanguage(const QString &language)
    {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language
                                       + QStringLiteral(".xml")));
        loadGlobalText();
    }
};

// The first word of situation picks the branch in messages, and the rest is what that branch works
// on: "part 34000000" is a workbook part of that many bytes, "kind pipe" a pipe to be made.
void tst_OddInputs::messages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("said");

    // A name given as a picture, music or workbook.
    QTest::newRow("a pipe") << "english" << "kind pipe" << "it is a named pipe (FIFO), not a file";
    QTest::newRow("a device") << "english" << "kind device" << "it is a device, not a file";
    QTest::newRow("a folder") << "english" << "kind folder" << "it is a folder, not a file";
    QTest::newRow("a loop of links") << "english" << "kind loop" << "its symbolic links lead round in a loop";
    QTest::newRow("a socket") << "english" << "kind socket" << "it is a socket, not a file";
    QTest::newRow("nothing") << "english" << "kind none" << "the file cannot be found";
    QTest::newRow("a pipe, chinese") << "chinese" << "kind pipe" << "它是命名管道 (FIFO), 不是文件";
    QTest::newRow("a loop of links, chinese") << "chinese" << "kind loop" << "它的符号链接形成了循环";

    // Names shown one a line, whatever they hold.
    QTest::newRow("a line break in a name") << "english" << "name two\nlines.png" << "two\\nlines.png";
    // The tab becomes \t and the escape \x1B. The backslash is doubled, so that a name which
    // really holds a backslash and an n cannot be mistaken for one with a line break.
    QTest::newRow("a tab, an escape and a backslash") << "english" << "name a\tb\x1b[31m\\c.png"
                                                      << "a\\tb\\x1B[31m\\\\c.png";
    QTest::newRow("a line separator") << "english" << QString::fromUtf8("name 前\u2028后.png")
                                      << QString::fromUtf8("前\\u2028后.png");

    // Sizes as they are: a part of 34,000,000 bytes is no "32 MB" beside a limit of 32 MiB.
    QTest::newRow("a workbook part over its limit")
        << "english" << "part 34000000"
        << "the part xl/worksheets/sheet1.xml of the workbook unpacks to 34,000,000 bytes (32.4 MiB), "
           "more than the 33,554,432 bytes (32 MiB) a part may have";
    // 64 * 1024 * 1024 is 67,108,864. One byte more still rounds to 64.0 MiB, so only the exact
    // byte counts show that the limit is passed.
    QTest::newRow("a workbook one byte over") << "english" << "file 67108865"
                                              << "the workbook is 67,108,865 bytes (64.0 MiB), more than the "
                                                 "67,108,864 bytes (64 MiB) a table is read from";
    QTest::newRow("a workbook part over its limit, chinese")
        << "chinese" << "part 34000000"
        << QString::fromUtf8("工作簿的部件 xl/worksheets/sheet1.xml 解压后为 34,000,000 字节 (32.4 兆字节), "
                             "超过了一个部件允许的 33,554,432 字节 (32 兆字节)");

    // The FTP port a command finds taken, in one language.
    QTest::newRow("the configured FTP port, chinese") << "chinese" << "ftp 2121"
                                                      << QString::fromUtf8("FTP端口 2121 已被占用; 本命令在端口 40001 上提供文件");
    // A port of 0 makes the sentence name the configuration file in place of a number.
    QTest::newRow("the FTP port of Tallowd.conf, chinese")
        << "chinese" << "ftp 0" << QString::fromUtf8("Tallowd.conf 的FTP端口已被占用; 本命令在端口 40001 上提供文件");
    QTest::newRow("the FTP port of Tallowd.conf") << "english" << "ftp 0"
                                                  << "the FTP port of Tallowd.conf is taken; this command serves its "
                                                     "files on port 40001";
}

void tst_OddInputs::messages()
{
    QFETCH(QString, language);
    QFETCH(QString, situation);
    QFETCH(QString, said);
    loadLanguage(language);
    const QString what = situation.section(QLatin1Char(' '), 0, 0);
    // Everything after the first space, further spaces and line breaks included, so a name comes
    // through whole.
    const QString detail = situation.section(QLatin1Char(' '), 1);
    // Stays empty if no branch below knows the situation, and then the final comparison fails.
    QString text;
    if (what == QLatin1String("kind")) {
        QTemporaryDir dir;
        QVERIFY(make(QDir(dir.path()), QStringLiteral("given.png"), detail));
        const FileKind kind = fileKindOf(dir.filePath(QStringLiteral("given.png")));
        text = fileKindReason(kind);
        // The workbook import says the same.
        QCOMPARE(workbookFailureText(QStringLiteral("reader's words"), kind, CSizeRefusal()), text);
    } else if (what == QLatin1String("name")) {
        text = printableName(detail);
        QVERIFY(!text.contains(QLatin1Char('\n')));
        // Two names, each with a line break inside, must give two lines: the only break left is
        // the one between them.
        QCOMPARE(printableLines({detail, detail}).count(QLatin1Char('\n')), 1);
    } else if (what == QLatin1String("part")) {
        text = workbookFailureText(QString(), FileKind::Regular,
                                   CSizeRefusal{QStringLiteral("xl/worksheets/sheet1.xml"), detail.toLongLong(),
                                                CZipReader::maxMemberSize});
    } else if (what == QLatin1String("file")) {
        // With no part name the refusal is about the workbook file itself, and the sentence begins
        // accordingly.
        text = workbookFailureText(QString(), FileKind::Regular,
                                   CSizeRefusal{QString(), detail.toLongLong(), CXlsxLimits::maxFileSize});
    } else if (what == QLatin1String("ftp")) {
        text = ftpPortTakenText(detail.toInt(), 40001);
    }
    QCOMPARE(text, said);
}

void tst_OddInputs::kinds_data()
{
    QTest::addColumn<QString>("kind");
    // The kind is carried as an int, which spares declaring FileKind to Qt's type system for the
    // column.
    QTest::addColumn<int>("expected");
    QTest::newRow("a file") << "file" << int(FileKind::Regular);
    QTest::newRow("nothing") << "none" << int(FileKind::Missing);
    QTest::newRow("a link to nothing") << "dangling" << int(FileKind::Missing);
    QTest::newRow("a pipe") << "pipe" << int(FileKind::Pipe);
    QTest::newRow("a link to a device") << "device" << int(FileKind::Device);
    QTest::newRow("a folder") << "folder" << int(FileKind::Folder);
    QTest::newRow("a loop of links") << "loop" << int(FileKind::LinkLoop);
    QTest::newRow("a socket") << "socket" << int(FileKind::Socket);
}

// What stands under a name, through links; a file below a file is nothing.
void tst_OddInputs::kinds()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QVERIFY(make(QDir(dir.path()), QStringLiteral("x"), kind));
    QCOMPARE(int(fileKindOf(dir.filePath(QStringLiteral("x")))), expected);
    // The lookup fails in another way here, because x is no folder, than for a name that is
    // absent; both have to come out as Missing.
    if (kind == QLatin1String("file"))
        QCOMPARE(fileKindOf(dir.filePath(QStringLiteral("x/y"))), FileKind::Missing);
}

void tst_OddInputs::boxes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    // Two languages by three messages make six rows. The row's name also becomes the picture's
    // file name, so it has to be unique.
    for (const char *language : {"english", "chinese"}) {
        QTest::addRow("%s, settings unreadable", language) << language << "settings";
        QTest::addRow("%s, workbook part too large", language) << language << "workbook";
        QTest::addRow("%s, picture that is a pipe", language) << language << "picture";
    }
}

// The operator's boxes with these messages, as shown, in both languages: the pictures go into
// build/artifacts/oddinputs/ to be looked at.
void tst_OddInputs::boxes()
{
    QFETCH(QString, language);
    QFETCH(QString, message);
    loadLanguage(language);
    QString text;
    if (message == QLatin1String("settings"))
        text = langText(QStringLiteral("SettingsUnreadable"), QStringLiteral("-"))
                   .arg(QStringLiteral("/home/operator/.local/share/karvello/Karvello.ini"));
    else if (message == QLatin1String("workbook"))
        text = langText(QStringLiteral("TableReadError"), QStringLiteral("-")) + QStringLiteral(": ")
            + workbookFailureText(QString(), FileKind::Regular,
                                  CSizeRefusal{QStringLiteral("xl/worksheets/sheet1.xml"), 34000000, CZipReader::maxMemberSize});
    else
        text = langText(QStringLiteral("PictureLeftOut"), QStringLiteral("-"))
                   .arg(QStringLiteral("2"), printableName(QStringLiteral("menu\nboard.png")), QStringLiteral("Picture1"),
                        fileKindReason(FileKind::Pipe));
    // The dash is the fallback handed to langText above, so a text that starts with it means the
    // entry is not in this language's file.
    QVERIFY(!text.startsWith(QLatin1Char('-')));
    QString shown;
    // promptInformation does not return until its box is closed, so the box has to be read and
    // closed from inside its own event loop. The timer does that, and must be running before the
    // call.
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The first ticks may come before the box is on the screen; they do nothing and the next
        // one looks again.
        if (!box || !box->isVisible())
            return;
        // Stopped as soon as the box is found, so that no later tick handles it a second time.
        look.stop();
        shown = box->text();
        const QString folder = QStringLiteral(KARVELLO_ARTIFACTS "/oddinputs");
        QDir().mkpath(folder);
        // The picture is taken while the box is still open. Blanks in the row's name become
        // dashes: "english, settings unreadable" is saved as english,-settings-unreadable.png.
        box->grab().save(folder + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))
                         + QStringLiteral(".png"));
        box->accept();
    });
    look.start();
    promptInformation(nullptr, gSetting.Prompt, text);
    // If the timer found no message box, shown is still empty and this fails.
    QCOMPARE(shown, text);
}

// The message boxes are widgets and need a QApplication, which this macro makes; the guiless one
// would not do.
QTEST_MAIN(tst_OddInputs)
#include "tst_oddinputs.moc"
