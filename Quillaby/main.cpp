#include "appmain.h"
#include "promptbox.h"
#include "cdlglogin.h"
#include "cautoupdatethread.h"
#include "ccommandrun.h"
#include "cdmcenter.h"
#include "cledscreen.h"
#include "cledtable.h"
#include "pictureprep.h"
#include "commandline.h"
#include "csoapsession.h"
#include "mainwindow.h"
#include "svruploadroad.h"

// The program's parts are wired here as their libraries join the build; appMain runs start-up and
// shutdown in their fixed order around them.
int main(int argc, char *argv[])
{
    CAppParts parts;
    parts.createDeviceCentre = []() {
        if (!gDMCenter)
            gDMCenter = new CDMCenter;
        // Server mode sends through an upload to the server's FTP store that the centre runs.
        gSvrUploadRoad.getFileListInfo_svr = [](QString list, QObject *context, CSvrUploadRoad::ListInfoDone done) {
            if (gDMCenter)
                gDMCenter->getFileListInfo_svr(list, context, std::move(done));
        };
        gSvrUploadRoad.uploadFileList = [](QString files, QObject *context, CSvrUploadRoad::FileListDone done) {
            if (gDMCenter)
                gDMCenter->uploadFileList(files, context, std::move(done));
        };
        gDMCenter->uploadFinished = [](CTaskInfo *task) {
            if (gDMCenter)
                gDMCenter->afterUpload(task);
        };
        gSvrUploadRoad.findUploadTask = [](QString id, QString list, QString &target, quint16 *sno, bool *running) {
            return gDMCenter && gDMCenter->findUploadTask(id, list, target, sno, running);
        };
        gSvrUploadRoad.upload = [](QString url, QString file, QString list, QString id, QString name, qint64 size) {
            return gDMCenter ? gDMCenter->upload(url, file, list, id, name, size) : quint16(0);
        };
        // Server mode talks to the management service through the SOAP client.
        CSoapSession::install(gDMCenter);
        MainWindow::updateDevTreeSvr = [](QObject *context, std::function<void(bool)> done) {
            if (gDMCenter)
                gDMCenter->updateDevTree_svr(context, std::move(done));
            else if (done)
                QMetaObject::invokeMethod(context, [done] { done(false); }, Qt::QueuedConnection);
        };
    };
    parts.loadSetting = [](CIniSettings *settings) {
        if (gDMCenter)
            gDMCenter->loadSetting(settings);
    };
    parts.saveSetting = [](CIniSettings *settings) {
        if (gDMCenter)
            gDMCenter->saveSetting(settings);
    };
    parts.linkSvr = []() { return gDMCenter && gDMCenter->bLinkSvr; };
    // A second try of the FTP server start runs from a timer, after the main window shows.
    parts.startNetwork = []() {
        if (gDMCenter)
            gDMCenter->startNetworkAtStart();
    };
    // Server mode: the login dialog logs in and starts the network; without an accepted login the
    // program ends without its main window.
    parts.login = []() {
        if (!gDlgLogin)
            gDlgLogin = new CDlgLogin(nullptr);
        gDlgLogin->loadLanguage();
        return promptDialog(gDlgLogin) != QDialog::Rejected;
    };
    parts.finishLogin = []() {
        if (gDlgLogin) {
            gDlgLogin->saveUser();
            // No event loop runs any more: a deferred deletion would never happen.
            delete gDlgLogin;
            gDlgLogin = nullptr;
        }
    };
    parts.destroyDeviceCentre = []() {
        // Destroyed now, not by a deferred deletion that no event loop would run: the FTP server
        // and the sockets stop before the process ends.
        delete gDMCenter;
        gDMCenter = nullptr;
    };
    parts.startAutoUpdate = startAutoUpdate;
    parts.freeScreenList = []() {
        if (gScreenList) {
            gScreenList->clear();
            delete gScreenList;
            gScreenList = nullptr;
        }
        // A table render, a workbook read or a picture made ahead still running on a worker ends
        // before the application object does.
        CLedTableWidget::stopRenders();
        CLedTableWidget::stopLoads();
        CPicturePrep::stopWork();
    };
    // The main window, with its texts loaded; its update action starts the updater through the
    // same part as start-up.
    parts.createMainWindow = [&parts]() -> QWidget * {
        MainWindow::autoUpdate = parts.startAutoUpdate;
        auto *window = new MainWindow(nullptr);
        window->loadLanguage();
        window->restoreWindowPlacement();
        return window;
    };
    // Given a command, the program does it without a window and ends with its status.
    if (isCommandStart(argc, argv)) {
        prepareCommandStart(argc, argv);
        parts.command = runCommandLine;
    }
    return appMain(argc, argv, parts);
}
