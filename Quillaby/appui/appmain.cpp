#include "appmain.h"

#include "accessibleids.h"

#include "appglobals.h"
#include "cfreenode.h"
#include "filehelpers.h"
#include "csingleinstance.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QTextCodec>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QPointer<QWidget> gMainWidget;

} // namespace

void showRunningInstance()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = gMainWidget.data();
    if (!w || !w->isVisible()) {
        qDebug() << "show request: no window to show";
        return;
    }
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

int appRun(const QString &settingFile, CAppParts &parts)
{
    // Effects and names that use qrand/rand differ from run to run.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(::getpid()));
    QT_WARNING_POP
    std::srand(uint(::getpid()));
    if (parts.createDeviceCentre)
        parts.createDeviceCentre();
    initGlobals();
    // The digests and renderings earlier runs trusted: an unchanged screen is not read again.
    openFileRecords(QString::fromLatin1(kFileRecordsFile));
    initSetting(settingFile, parts.loadSetting);
    gLanguageDoc->loadFile(languageFilePath(gSetting.Language));
    loadGlobalText();
    // A command runs here instead of the window, and leaves the settings file untouched.
    const bool command = bool(parts.command);
    if (!command)
        storeFirstLanguage(settingFile);
    if (parts.startAutoUpdate && !command) {
        parts.startAutoUpdate(4, 0, updaterLanguageFlag(), QString());
    }

    int status = 0;
    bool accepted = !command;
    if (command) {
        status = parts.command();
    } else if (parts.linkSvr && parts.linkSvr()) {
        accepted = parts.login ? parts.login() : true;
    } else if (parts.startNetwork) {
        parts.startNetwork();
    }

    if (accepted) {
        QWidget *window = parts.createMainWindow ? parts.createMainWindow() : nullptr;
        if (!window) {
            auto *plain = new QMainWindow;
            plain->setWindowTitle(gSetting.Title);
            plain->resize(1024, 700);
            window = plain;
        }
        gMainWidget = window;
        window->show();
        // Said once the window shows, not only on the terminal: settings the operator made are
        // not in effect, and nothing this run changes is kept.
        if (settingFileUnreadable()) {
            QTimer::singleShot(0, window, [window, settingFile]() {
                promptInformation(window, gSetting.Prompt,
                                  langText(QStringLiteral("SettingsUnreadable"),
                                           QStringLiteral("The settings file \"%1\" cannot be read: the program runs with "
                                                          "its default settings, and what is changed in this run is not kept."))
                                      .arg(QDir::toNativeSeparators(QFileInfo(settingFile).absoluteFilePath())));
            });
        }
        QApplication::exec();
        writeSetting(settingFile, parts.saveSetting);
        delete window;
    }

    if (parts.finishLogin)
        parts.finishLogin();
    // Deferred deletions would never run now that the event loop has ended: the device centre is
    // stopped and destroyed here, so its FTP server threads and sockets end in order.
    if (parts.freeScreenList)
        parts.freeScreenList();
    if (parts.destroyDeviceCentre)
        parts.destroyDeviceCentre();
    saveFileRecords();
    closeFileRecords();
    freeGlobals();
    return status;
}

int appMain(int argc, char *argv[], CAppParts &parts)
{
    gLogPath = makeLogPath(QDateTime::currentDateTime());
    CSingleInstance guard;
    // A command runs beside an open window: the one-instance rule is the window's.
    if (!parts.command && !guard.acquire()) {
        // Said on the terminal whatever the debug output's settings: otherwise a start that
        // defers to a running editor (perhaps hidden, or on another display) looks like a crash.
        if (guard.showRequestDelivered())
            std::fprintf(stderr, "Karvello is already running for this user (lock %s); its window was asked to come to "
                                 "the front, and this start ends.\n",
                         qPrintable(QDir::toNativeSeparators(guard.lockPath())));
        else
            std::fprintf(stderr, "Karvello is already running for this user (lock %s), but it could not be asked to "
                                 "show its window (nothing answered at %s); this start ends.\n",
                         qPrintable(QDir::toNativeSeparators(guard.lockPath())),
                         qPrintable(QDir::toNativeSeparators(guard.socketPath())));
        return 0;
    }
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    QApplication app(argc, argv);
    keepAccessibleIdsUnique();
    if (!parts.command)
        guard.listen();
    QObject::connect(&guard, &CSingleInstance::showRequested, &app, &showRunningInstance);
    const QString programPath = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QStringLiteral("Karvello");
    return appRun(settingFileName(programPath), parts);
}
