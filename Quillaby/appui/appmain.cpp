#include "appmain.h"

#include "accessibleids.h"

#include "appglobals.h"
#include "cfreenode.h"
#include "filehelpers.h"
#include "csingleinstance.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "workfolder.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTextCodec>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

namespace {

// The settings file, read again once the working folder's seeding has put the shipped one in
// place: the shipped settings differ from the built-in defaults (local network mode).
void readSettings(const QString &settingFile, CAppParts &parts)
{
    initSetting(settingFile, parts.loadSetting);
}

// Said before the login dialog in server mode, and once the window shows otherwise: settings the
// operator made are not in effect, and nothing this run changes is kept.
void tellUnreadableSettings(QWidget *parent, const QString &settingFile)
{
    promptInformation(parent, gSetting.Prompt,
                      langText(QStringLiteral("SettingsUnreadable"),
                               QStringLiteral("The settings file \"%1\" cannot be read: the program runs with "
                                              "its default settings, and what is changed in this run is not kept."))
                          .arg(QDir::toNativeSeparators(QFileInfo(settingFile).absoluteFilePath())));
}

} // namespace

bool enterWorkFolder(QString *failure, bool *settingsAdded)
{
    if (settingsAdded)
        *settingsAdded = false;
    const QString work = runWorkFolder();
    if (!work.isEmpty()) {
        const SeedResult seeded = seedWorkFolder(runShippedFolder(), work);
        QString failedPath = seeded.failedPath;
        int error = seeded.error;
        if (seeded.ok && !QDir::setCurrent(work)) {
            failedPath = work;
            error = errno ? errno : EACCES;
        }
        if (!seeded.ok || !failedPath.isEmpty()) {
            if (failure)
                *failure = langText(QStringLiteral("WorkFolderFailed"),
                                    QStringLiteral("The working folder %1 cannot be made ready: %2 (%3)."))
                               .arg(QDir::toNativeSeparators(work), QDir::toNativeSeparators(failedPath),
                                    QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
        if (settingsAdded)
            *settingsAdded = seeded.settingsAdded;
    }
    createDirs();
    // The digests and renderings earlier runs trusted: an unchanged screen is not read again.
    openFileRecords(QString::fromLatin1(kFileRecordsFile));
    return true;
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
    // Nothing is made in the working folder yet: a command makes it ready only once its arguments
    // are accepted, and a refused one leaves no trace.
    initGlobals(false);
    readSettings(settingFile, parts);
    gLanguageDoc->loadFile(languageFilePath(gSetting.Language));
    loadGlobalText();
    // A command runs here instead of the window, and leaves the settings file untouched.
    const bool command = bool(parts.command);
    if (!command) {
        QString failure;
        bool settingsAdded = false;
        if (!enterWorkFolder(&failure, &settingsAdded)) {
            // Started from a desktop menu, the program has no terminal to say it on.
            std::fprintf(stderr, "Karvello: %s\n", qPrintable(failure));
            promptCritical(nullptr, gSetting.Prompt, failure);
            if (parts.destroyDeviceCentre)
                parts.destroyDeviceCentre();
            freeGlobals();
            return 1;
        }
        if (settingsAdded) {
            readSettings(settingFile, parts);
            gLanguageDoc->loadFile(languageFilePath(gSetting.Language));
            loadGlobalText();
        }
        storeFirstLanguage(settingFile);
    }
    if (parts.startAutoUpdate && !command) {
        parts.startAutoUpdate(4, 0, updaterLanguageFlag(), QString());
    }

    int status = 0;
    bool accepted = !command;
    bool unreadableTold = false;
    if (command) {
        status = parts.command();
    } else if (parts.linkSvr && parts.linkSvr()) {
        // The defaults of an unreadable file include server mode: the login dialog would come
        // with no word of why.
        if (settingFileUnreadable()) {
            tellUnreadableSettings(nullptr, settingFile);
            unreadableTold = true;
        }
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
        if (settingFileUnreadable() && !unreadableTold) {
            QTimer::singleShot(0, window, [window, settingFile]() { tellUnreadableSettings(window, settingFile); });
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
    // Relative names on a command line are the caller's, whatever folder the program works in.
    const QString caller = QDir::currentPath();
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
    QGuiApplication::setDesktopFileName(QStringLiteral(KARVELLO_APP_ID));
    if (!parts.command)
        guard.listen();
    QObject::connect(&guard, &CSingleInstance::showRequested, &app, &showRunningInstance);
    // The working folder is the program's current folder from here on once it is there; a
    // folder still to be made is made when it is first needed (never by a refused command).
    const QString work = QFile::decodeName(workFolderFromEnvironment());
    setRunFolders(work, shippedDataFolder(QCoreApplication::applicationFilePath(), QStringLiteral(KARVELLO_DATA_FROM_BIN)),
                  caller);
    if (!work.isEmpty() && QFileInfo(work).isDir())
        QDir::setCurrent(work);
    const QString programPath = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QStringLiteral("Karvello");
    const QString settings = settingFileName(programPath);
    return appRun(work.isEmpty() ? settings : QDir(work).filePath(settings), parts);
}
