// Server-mode actions of the window: the history dialog, logging in again (which may switch between
// the management server and the local network) and the log action.
#include "mainwindow.h"

#include "promptbox.h"
#include "busyguard.h"
#include "cdlglog.h"
#include "cdlglogin.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cvlc_sdlplayer.h"

#include <QDebug>

namespace {

// The current program, held by the IDs of its screen and itself across the login (the event loop
// runs; projects may change meanwhile).
struct ProgramRef
{
    QString screenId;
    QString programId;

    static ProgramRef current()
    {
        ProgramRef ref;
        CLedScreen *screen = curScreen();
        CLedProgram *program = curProgram();
        if (screen && program) {
            ref.screenId = screen->ID;
            ref.programId = program->ID;
        }
        return ref;
    }
    CLedProgram *find() const
    {
        CLedScreen *screen = screenId.isEmpty() ? nullptr : findScreen(screenId);
        return screen ? screen->findProgram(programId) : nullptr;
    }
};

} // namespace

void MainWindow::on_actionHository_triggered()
{
    if (!gDlgLog) {
        gDlgLog = new CDlgLog(this);
        connect(this, SIGNAL(updateLanguage()), gDlgLog, SLOT(loadLanguage()));
        gDlgLog->loadLanguage();
    }
    promptDialog(gDlgLog);
}

void MainWindow::on_actionLog_triggered()
{
}

void MainWindow::on_actionRelogin_triggered()
{
    // Logging in again restarts the network and rebuilds the device list: nothing may wait on it.
    if (!mayStartWork())
        return;
    hide();
    const ProgramRef ref = ProgramRef::current();
    CLedProgram *program = ref.find();
    if (program && program->hasMediaRegion())
        CVLC_SDLPlayer::stop();
    if (!gDlgLogin)
        gDlgLogin = new CDlgLogin(nullptr);
    gDlgLogin->loadLanguage();
    if (promptDialog(gDlgLogin) == QDialog::Rejected) {
        // Closing the last window ends the program. A window that refuses to close (the operator
        // keeps a conversion running) is shown again: the program never goes on without one.
        if (!close())
            show();
        return;
    }
    show();
    refreshLinkMode();
    program = ref.find();
    if (program && program->hasMediaRegion())
        program->playMedia();
}
