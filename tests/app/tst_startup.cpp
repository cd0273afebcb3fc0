#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include "appglobals.h"
#include "appmain.h"
#include "cinisettings.h"
#include "messagetexts.h"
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
        // (The default language is Chinese.)
        QVERIFY(r.log.contains(QStringLiteral("startAutoUpdate 4 0 1 ''")));
    }

    // A second start asks the running one to show itself: a minimised window comes back; a window
    // hidden on purpose (while saving or logging in again) stays hidden and nothing is ended.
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
