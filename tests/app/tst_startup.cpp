#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include "appglobals.h"
#include "appmain.h"
#include "cinisettings.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"

namespace {

void writeText(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the three locale variables for one scope (an empty value unsets one) and puts back what
// the test run had.
class LocaleScope
{
public:
    LocaleScope(const QByteArray &lcAll, const QByteArray &lcMessages, const QByteArray &lang)
    {
        const QByteArray values[] = {lcAll, lcMessages, lang};
        for (int i = 0; i < 3; ++i) {
            m_had[i] = qEnvironmentVariableIsSet(kNames[i]);
            m_old[i] = qgetenv(kNames[i]);
            if (values[i].isEmpty())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], values[i]);
        }
    }
    ~LocaleScope()
    {
        for (int i = 0; i < 3; ++i) {
            if (m_had[i])
                qputenv(kNames[i], m_old[i]);
            else
                qunsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char *kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    bool m_had[3] = {};
    QByteArray m_old[3];
};

QByteArray shippedSettings()
{
    QFile f(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/Karvello.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString languageIn(const QString &path)
{
    return CIniSettings(path).text(QStringLiteral("setting/Language"));
}

// Parts that record what start-up asks of them, in order.
struct Recorder
{
    QStringList log;
    bool serverMode = false;
    bool loginAccepted = true;
    bool withMainWindow = true;
    std::function<void(QWidget *)> whileRunning;

    CAppParts parts()
    {
        CAppParts p;
        p.createDeviceCentre = [this]() { log << QStringLiteral("createDeviceCentre"); };
        p.loadSetting = [this](CIniSettings *s) {
            log << QStringLiteral("loadSetting");
            serverMode = s->flag(QStringLiteral("setting/LinkSvr"), true);
        };
        p.saveSetting = [this](CIniSettings *s) {
            log << QStringLiteral("saveSetting");
            s->beginGroup(QStringLiteral("Setting"));
            s->setValue(QStringLiteral("LinkSvr"), serverMode ? 1 : 0);
            s->endGroup();
        };
        p.linkSvr = [this]() { return serverMode; };
        p.startNetwork = [this]() { log << QStringLiteral("startNetwork"); };
        p.startAutoUpdate = [this](int a, int b, int c, const QString &folder) {
            log << QStringLiteral("startAutoUpdate %1 %2 %3 '%4'").arg(a).arg(b).arg(c).arg(folder);
        };
        p.login = [this]() {
            log << QStringLiteral("login");
            return loginAccepted;
        };
        p.finishLogin = [this]() { log << QStringLiteral("finishLogin"); };
        if (withMainWindow) {
            p.createMainWindow = [this]() -> QWidget * {
                log << QStringLiteral("createMainWindow prompt='%1'").arg(gSetting.Prompt);
                auto *w = new QWidget;
                QTimer::singleShot(0, w, [this, w]() {
                    log << QStringLiteral("running visible=%1").arg(w->isVisible());
                    if (whileRunning)
                        whileRunning(w);
                    QCoreApplication::quit();
                });
                return w;
            };
        }
        p.freeScreenList = [this]() { log << QStringLiteral("freeScreenList"); };
        p.destroyDeviceCentre = [this]() { log << QStringLiteral("destroyDeviceCentre"); };
        return p;
    }
};

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QDir::setCurrent(m_dir->path());
        gSetting = SettingInfo();
        resetMessageTexts(startupMessageTexts());
    }

    void localNetworkModeInOrder()
    {
        writeText(QStringLiteral("Karvello.ini"), "[setting]\nLanguage=english\nLinkSvr=0\n");
        writeText(QStringLiteral("language/english.xml"),
                  "<Language><Global><Prompt>Notice</Prompt></Global></Language>");
        Recorder r;
        CAppParts parts = r.parts();
        QCOMPARE(appRun(QStringLiteral("Karvello.ini"), parts), 0);
        QCOMPARE(r.log, QStringList({
                            QStringLiteral("createDeviceCentre"),
                            QStringLiteral("loadSetting"),
                            QStringLiteral("startAutoUpdate 4 0 0 ''"),
                            QStringLiteral("startNetwork"),
                            QStringLiteral("createMainWindow prompt='Notice'"),
                            QStringLiteral("running visible=1"),
                            QStringLiteral("saveSetting"),
                            QStringLiteral("finishLogin"),
                            QStringLiteral("freeScreenList"),
                            QStringLiteral("destroyDeviceCentre"),
                        }));
        for (const char *folder : {"down", "work", "set", "upgrade", "log"})
            QVERIFY2(QFileInfo(QString::fromLatin1(folder)).isDir(), folder);
        QVERIFY(!gLanguageDoc);
        QVERIFY(!gTextMap);
        CIniSettings s(QStringLiteral("Karvello.ini"));
        QCOMPARE(s.text(QStringLiteral("setting/Language")), QStringLiteral("english"));
        QCOMPARE(s.childGroups().size(), 1);
    }

    void serverModeLoginRejected()
    {
        const QByteArray ini = "[setting]\nLinkSvr=1\nLanguage=chinese\n";
        writeText(QStringLiteral("Karvello.ini"), ini);
        Recorder r;
        r.loginAccepted = false;
        CAppParts parts = r.parts();
        QCOMPARE(appRun(QStringLiteral("Karvello.ini"), parts), 0);
        QCOMPARE(r.log, QStringList({
                            QStringLiteral("createDeviceCentre"),
                            QStringLiteral("loadSetting"),
                            QStringLiteral("startAutoUpdate 4 0 1 ''"),
                            QStringLiteral("login"),
                            QStringLiteral("finishLogin"),
                            QStringLiteral("freeScreenList"),
                            QStringLiteral("destroyDeviceCentre"),
                        }));
        QCOMPARE(readAll(QStringLiteral("Karvello.ini")), ini);
    }

    void serverModeLoginAccepted()
    {
        writeText(QStringLiteral("Karvello.ini"), "[Setting]\nLinkSvr=true\n");
        Recorder r;
        CAppParts parts = r.parts();
        appRun(QStringLiteral("Karvello.ini"), parts);
        QVERIFY(r.log.contains(QStringLiteral("login")));
        QVERIFY(!r.log.contains(QStringLiteral("startNetwork")));
        QVERIFY(r.log.indexOf(QStringLiteral("login")) < r.log.indexOf(QStringLiteral("running visible=1")));
        QVERIFY(r.log.contains(QStringLiteral("saveSetting")));
    }

    // A crafted language file is refused as a broken one: the start goes on with the built-in
    // texts and the window opens.
    void hostileLanguageFileKeepsBuiltInTexts_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray texts = "<Global><Prompt>Notice</Prompt></Global><Prompt><UserUnexist>Nobody</UserUnexist></Prompt>";
        QTest::newRow("25,000 nested elements")
            << "<Language>" + texts + QByteArray("<X>").repeated(25000) + QByteArray("</X>").repeated(25000)
                   + "</Language>";
        QTest::newRow("80 KB entity referenced 13,500 times")
            << "<!DOCTYPE Language [<!ENTITY big \"" + QByteArray(80000, 'x') + "\">]><Language>" + texts
                   + "<MainWindow><a text=\"" + QByteArray("&big;").repeated(13500) + "\"/></MainWindow></Language>";
    }
    void hostileLanguageFileKeepsBuiltInTexts()
    {
        QFETCH(QByteArray, content);
        writeText(QStringLiteral("Karvello.ini"), "[setting]\nLanguage=english\nLinkSvr=0\n");
        writeText(QStringLiteral("language/english.xml"), content);
        const QString builtInUserUnexist = UserUnexist;
        Recorder r;
        CAppParts parts = r.parts();
        QString unexistWhileRunning;
        r.whileRunning = [&unexistWhileRunning](QWidget *) { unexistWhileRunning = UserUnexist; };
        QCOMPARE(appRun(QStringLiteral("Karvello.ini"), parts), 0);
        QVERIFY2(r.log.contains(QStringLiteral("createMainWindow prompt='%1'").arg(SettingInfo().Prompt)),
                 qPrintable(r.log.join(QLatin1Char('\n'))));
        QVERIFY(r.log.contains(QStringLiteral("running visible=1")));
        QCOMPARE(unexistWhileRunning, builtInUserUnexist);
        QCOMPARE(readAll(QStringLiteral("language/english.xml")), content);
    }

    // Without a settings file every default holds (the device centre's own default is server
    // mode) and no file is created at exit; without a main window part a plain window titled with
    // the program's title stands in.
    void noSettingsFileAndPlainWindow()
    {
        LocaleScope locale(QByteArray(), QByteArray(), "zh_CN.UTF-8");
        Recorder r;
        r.withMainWindow = false;
        r.loginAccepted = true;
        CAppParts parts = r.parts();
        QString title;
        QTimer::singleShot(0, [&title]() {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<QMainWindow *>(w) && w->isVisible())
                    title = w->windowTitle();
            }
            QCoreApplication::quit();
        });
        appRun(QStringLiteral("Karvello.ini"), parts);
        QCOMPARE(title, QStringLiteral("Karvello"));
        QVERIFY(!QFile::exists(QStringLiteral("Karvello.ini")));
        QVERIFY(!r.log.contains(QStringLiteral("saveSetting")));
        // (The language is the locale's, here Chinese.)
        QVERIFY(r.log.contains(QStringLiteral("startAutoUpdate 4 0 1 ''")));
    }

    // The first start in a working folder whose settings file names no language (as the shipped
    // one, just seeded) speaks the locale's language and writes it into the file before the
    // window runs; a file that names a language keeps it whatever the locale.
    void firstStartFollowsTheLocale_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("language");
        const QByteArray shipped = shippedSettings();
        QVERIFY(!shipped.isEmpty());
        QTest::newRow("seeded, LANG=en_US.UTF-8") << shipped << QByteArray() << QByteArray()
                                                  << QByteArray("en_US.UTF-8") << QStringLiteral("english");
        QTest::newRow("seeded, LANG=zh_CN.UTF-8") << shipped << QByteArray() << QByteArray()
                                                  << QByteArray("zh_CN.UTF-8") << QStringLiteral("chinese");
        QTest::newRow("seeded, LANG=zh_TW.Big5") << shipped << QByteArray() << QByteArray()
                                                 << QByteArray("zh_TW.Big5") << QStringLiteral("chinese");
        QTest::newRow("seeded, LANG=de_DE.UTF-8") << shipped << QByteArray() << QByteArray()
                                                  << QByteArray("de_DE.UTF-8") << QStringLiteral("english");
        QTest::newRow("seeded, LC_ALL=zh_CN over LANG=en_US") << shipped << QByteArray("zh_CN.UTF-8") << QByteArray()
                                                              << QByteArray("en_US.UTF-8") << QStringLiteral("chinese");
        QTest::newRow("seeded, LC_ALL=C over LC_MESSAGES=zh_CN") << shipped << QByteArray("C") << QByteArray("zh_CN.UTF-8")
                                                                 << QByteArray("zh_CN.UTF-8") << QStringLiteral("english");
        QTest::newRow("seeded, LC_MESSAGES=zh_CN over LANG=en_US") << shipped << QByteArray() << QByteArray("zh_CN.UTF-8")
                                                                   << QByteArray("en_US.UTF-8") << QStringLiteral("chinese");
        QTest::newRow("seeded, LC_MESSAGES=en_GB over LANG=zh_CN") << shipped << QByteArray() << QByteArray("en_GB.UTF-8")
                                                                   << QByteArray("zh_CN.UTF-8") << QStringLiteral("english");
        QTest::newRow("no Language key, LANG=zh_CN.UTF-8") << QByteArray("[setting]\nLinkSvr=0\n") << QByteArray()
                                                           << QByteArray() << QByteArray("zh_CN.UTF-8")
                                                           << QStringLiteral("chinese");
        QTest::newRow("empty Language, LANG=zh_CN.UTF-8") << QByteArray("[setting]\nLanguage=\nLinkSvr=0\n") << QByteArray()
                                                          << QByteArray() << QByteArray("zh_CN.UTF-8")
                                                          << QStringLiteral("chinese");
        QTest::newRow("Language=chinese, LANG=en_US.UTF-8") << QByteArray("[setting]\nLanguage=chinese\nLinkSvr=0\n")
                                                            << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8")
                                                            << QStringLiteral("chinese");
        QTest::newRow("Language=chinese, LC_ALL=en_US.UTF-8") << QByteArray("[setting]\nLanguage=chinese\nLinkSvr=0\n")
                                                              << QByteArray("en_US.UTF-8") << QByteArray() << QByteArray()
                                                              << QStringLiteral("chinese");
        QTest::newRow("Language=english, LANG=zh_CN.UTF-8") << QByteArray("[setting]\nLanguage=english\nLinkSvr=0\n")
                                                            << QByteArray() << QByteArray() << QByteArray("zh_CN.UTF-8")
                                                            << QStringLiteral("english");
    }
    void firstStartFollowsTheLocale()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(QString, language);
        LocaleScope locale(lcAll, lcMessages, lang);
        writeText(QStringLiteral("Karvello.ini"), ini);
        writeText(QStringLiteral("language/english.xml"),
                  "<Language><Global><Prompt>Notice</Prompt></Global></Language>");
        writeText(QStringLiteral("language/chinese.xml"),
                  "<Language><Global><Prompt>提示</Prompt></Global></Language>");
        Recorder r;
        QString storedWhileRunning;
        r.whileRunning = [&storedWhileRunning](QWidget *) {
            storedWhileRunning = languageIn(QStringLiteral("Karvello.ini"));
        };
        CAppParts parts = r.parts();
        QCOMPARE(appRun(QStringLiteral("Karvello.ini"), parts), 0);
        const bool chinese = language == QLatin1String("chinese");
        const QString log = r.log.join(QLatin1Char('\n'));
        QVERIFY2(r.log.contains(QStringLiteral("createMainWindow prompt='%1'")
                                    .arg(chinese ? QStringLiteral("提示") : QStringLiteral("Notice"))),
                 qPrintable(log));
        QVERIFY2(r.log.contains(QStringLiteral("startAutoUpdate 4 0 %1 ''").arg(chinese ? 1 : 0)), qPrintable(log));
        // Stored at the start, not only at the exit: a run that ends without its exit keeps it too.
        QCOMPARE(storedWhileRunning, language);
        QCOMPARE(languageIn(QStringLiteral("Karvello.ini")), language);
        // Only the Language line is added or filled in: the shipped comments and keys stay.
        const QByteArray after = readAll(QStringLiteral("Karvello.ini"));
        for (const QByteArray &line : ini.split('\n')) {
            if (!line.startsWith("Language="))
                QVERIFY2(after.contains(line), line.constData());
        }
        QCOMPARE(after.count("Language="), 1);
    }

    // Once stored, the language is the operator's: a choice made in the running window (the
    // Language menu sets it, the exit writes it) outlives the locale, and so does the first
    // start's when the locale changes afterwards.
    void storedLanguageOutlivesTheLocale()
    {
        writeText(QStringLiteral("Karvello.ini"), shippedSettings());
        struct Start
        {
            QByteArray lang;     // the locale of this start
            QString seen;        // the language the window speaks
            QString choice;      // what the operator picks while it runs (empty: nothing)
            QString stored;      // the file's language after the start
        };
        const Start starts[] = {
            {"zh_CN.UTF-8", QStringLiteral("chinese"), QString(), QStringLiteral("chinese")},
            {"en_US.UTF-8", QStringLiteral("chinese"), QStringLiteral("english"), QStringLiteral("english")},
            {"zh_CN.UTF-8", QStringLiteral("english"), QString(), QStringLiteral("english")},
        };
        for (const Start &start : starts) {
            LocaleScope locale(QByteArray(), QByteArray(), start.lang);
            Recorder r;
            QString seen;
            r.whileRunning = [&seen, &start](QWidget *) {
                seen = gSetting.Language;
                if (!start.choice.isEmpty())
                    gSetting.Language = start.choice;
            };
            CAppParts parts = r.parts();
            appRun(QStringLiteral("Karvello.ini"), parts);
            QCOMPARE(seen, start.seen);
            QCOMPARE(languageIn(QStringLiteral("Karvello.ini")), start.stored);
        }
    }

    // A command speaks the locale's language too, but stores nothing: the settings file stays
    // as it was, and the window's first start still takes the language from the locale then.
    void commandLeavesTheLanguageUnstored()
    {
        const QByteArray shipped = shippedSettings();
        writeText(QStringLiteral("Karvello.ini"), shipped);
        LocaleScope locale(QByteArray(), QByteArray(), "zh_CN.UTF-8");
        Recorder r;
        CAppParts parts = r.parts();
        QString languageSeen;
        parts.command = [&languageSeen]() {
            languageSeen = gSetting.Language;
            return 0;
        };
        QCOMPARE(appRun(QStringLiteral("Karvello.ini"), parts), 0);
        QCOMPARE(languageSeen, QStringLiteral("chinese"));
        QCOMPARE(readAll(QStringLiteral("Karvello.ini")), shipped);
    }

    // A second start asks the running one to show itself: a minimised window comes back; a window
    // hidden on purpose (while saving or logging in again) stays hidden and nothing is ended.
    void unreadableSettingsAreSaidOnce_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("said");
        QTest::newRow("a folder under its name") << QStringLiteral("folder") << true;
        // Root reads a file of mode 000 all the same.
        if (::geteuid() != 0)
            QTest::newRow("mode 000") << QStringLiteral("mode 000") << true;
        QTest::newRow("a readable file") << QStringLiteral("readable") << false;
        QTest::newRow("no file") << QStringLiteral("none") << false;
    }

    // A settings file that is there but cannot be read: the defaults are taken and the window says
    // so once, as it shows; a readable or missing one is not told of.
    void unreadableSettingsAreSaidOnce()
    {
        QFETCH(QString, situation);
        QFETCH(bool, said);
        const QString ini = QStringLiteral("Karvello.ini");
        if (situation == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(ini));
        } else if (situation != QLatin1String("none")) {
            writeText(ini, "[setting]\nLanguage=english\nTitle=Mine\n");
            if (situation == QLatin1String("mode 000"))
                QVERIFY(QFile::setPermissions(ini, QFileDevice::Permissions()));
        }
        QStringList told;
        gPromptInformation = [&told](QWidget *parent, const QString &, const QString &text) {
            QVERIFY(parent && parent->isVisible());
            told << text;
        };
        CAppParts parts;
        // The window ends at its second turn of the event loop: the box, due at the first, has
        // come by then.
        parts.createMainWindow = []() -> QWidget * {
            auto *w = new QWidget;
            QTimer::singleShot(0, w, [w]() { QTimer::singleShot(0, w, []() { QCoreApplication::quit(); }); });
            return w;
        };
        QCOMPARE(appRun(ini, parts), 0);
        resetPromptHooks();
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(told.size(), said ? 1 : 0);
        if (said) {
            QVERIFY2(told.first().contains(QDir::current().absoluteFilePath(ini)), qPrintable(told.first()));
            QCOMPARE(gSetting.Title, QStringLiteral("Karvello"));
        }
        // Nothing was written over it.
        if (situation == QLatin1String("mode 000"))
            QCOMPARE(readAll(ini), QByteArray("[setting]\nLanguage=english\nTitle=Mine\n"));
    }

    // The defaults an unreadable file leaves include server mode: the box comes before the login
    // dialog, which would otherwise open with no word of why, and not again once the window shows.
    void unreadableSettingsSaidBeforeTheLogin_data()
    {
        QTest::addColumn<bool>("loginAccepted");
        QTest::newRow("login accepted") << true;
        QTest::newRow("login cancelled") << false;
    }

    void unreadableSettingsSaidBeforeTheLogin()
    {
        QFETCH(bool, loginAccepted);
        QVERIFY(QDir().mkdir(QStringLiteral("Karvello.ini")));
        Recorder r;
        r.loginAccepted = loginAccepted;
        gPromptInformation = [&r](QWidget *, const QString &, const QString &text) {
            r.log << QStringLiteral("told ") + text.left(text.indexOf(QLatin1Char('"')));
        };
        CAppParts parts = r.parts();
        QCOMPARE(appRun(QStringLiteral("Karvello.ini"), parts), 0);
        resetPromptHooks();
        QVERIFY(r.serverMode);
        const int told = r.log.indexOf(QStringLiteral("told The settings file "));
        QVERIFY2(told >= 0, qPrintable(r.log.join(QLatin1Char('\n'))));
        QVERIFY(told < r.log.indexOf(QStringLiteral("login")));
        QCOMPARE(r.log.count(QStringLiteral("told The settings file ")), 1);
        QCOMPARE(r.log.contains(QStringLiteral("running visible=1")), loginAccepted);
    }

    void showRequestRespectsHiddenWindow()
    {
        writeText(QStringLiteral("Karvello.ini"), "[setting]\nLinkSvr=0\n");
        Recorder r;
        bool restored = false, stayedHidden = false;
        r.whileRunning = [&](QWidget *w) {
            w->showMinimized();
            showRunningInstance();
            restored = !w->isMinimized() && w->isVisible();
            w->hide();
            showRunningInstance();
            stayedHidden = !w->isVisible();
        };
        CAppParts parts = r.parts();
        appRun(QStringLiteral("Karvello.ini"), parts);
        QVERIFY(restored);
        QVERIFY(stayedHidden);
    }

    void logFileLines()
    {
        const QDateTime at(QDate(2026, 12, 14), QTime(7, 5, 9));
        QCOMPARE(makeLogPath(at), QStringLiteral("log/2026-12-14 07-05-09.txt"));
        const QMessageLogContext ctx("a.cpp", 12, "void f()", "default");
        const QString day = at.toString(QStringLiteral("ddd"));
        QCOMPARE(formatLogLine(QtWarningMsg, ctx, QStringLiteral("hello"), at),
                 QStringLiteral("Warning:  hello(a.cpp:12, void f())(2026-12-14 07:05:09 %1)").arg(day));
        QCOMPARE(formatLogLine(QtInfoMsg, ctx, QStringLiteral("x"), at),
                 QStringLiteral(" x(a.cpp:12, void f())(2026-12-14 07:05:09 %1)").arg(day));

        QVERIFY(QDir().mkpath(QStringLiteral("log")));
        gLogPath = makeLogPath(at);
        messageOutput(QtDebugMsg, ctx, QStringLiteral("one"));
        messageOutput(QtCriticalMsg, ctx, QStringLiteral("two"));
        const QList<QByteArray> lines = readAll(gLogPath).split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith("Debug:  one(a.cpp:12"));
        QVERIFY(lines.at(0).endsWith(")\r"));
        QVERIFY(lines.at(1).startsWith("Critical:  two("));
        // A log file that cannot be opened drops the line.
        gLogPath = QStringLiteral("nosuchfolder/x.txt");
        messageOutput(QtDebugMsg, ctx, QStringLiteral("lost"));
        QVERIFY(!QFile::exists(gLogPath));
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
