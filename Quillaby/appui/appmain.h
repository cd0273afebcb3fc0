#ifndef APPMAIN_H
#define APPMAIN_H

#include <QString>
#include <functional>

#include "settinginfo.h"

class QWidget;

// The parts of the program that start-up and shutdown drive but that live in libraries above this
// one (the device centre, the login dialog, the updater, the main window). The executable fills in
// the parts it has; a part left empty is not part of this program, and start-up goes on without it.
struct CAppParts
{
    // Makes the device centre, before the settings are read (its keys are among them).
    std::function<void()> createDeviceCentre;
    // The device centre reads and writes its own keys in the open settings file.
    SettingHook loadSetting;
    SettingHook saveSetting;
    // Server mode (true) or local network mode, as the settings left it.
    std::function<bool()> linkSvr;
    // Local network mode: starts the embedded FTP server and the transport; the outcome is not used.
    std::function<void()> startNetwork;
    // Starts the external updater with its three numbers and folder; returns at once.
    std::function<void(int, int, int, const QString &)> startAutoUpdate;
    // Server mode: runs the login dialog, which logs in and starts the network; false when it was
    // closed without an accepted login (the program then ends without its main window).
    std::function<bool()> login;
    // At exit, when the login dialog was made: stores its remembered users and releases it.
    std::function<void()> finishLogin;
    // Makes the main window with its texts loaded (not yet shown). Without it a plain window with
    // the program title stands in.
    std::function<QWidget *()> createMainWindow;
    // At exit: releases the open-project list (not the screens, which were widgets of the main window).
    std::function<void()> freeScreenList;
    // Stops and destroys the device centre (FTP server, sockets, threads) before the process ends.
    std::function<void()> destroyDeviceCentre;
    // A command given on the command line, run instead of the window once the settings and the
    // language are read; returns the exit status. A command takes no part in the single-instance
    // rule, starts neither the updater, the login nor the network of the window, shows no window
    // and leaves the settings file as it found it.
    std::function<int()> command;
};

// The whole program: log path, single instance, locale codec, application object, the working
// folder (entered when it is there; see workfolder.h), then appRun.
// Returns 0, or a command's exit status.
int appMain(int argc, char *argv[], CAppParts &parts);

// Start-up from the program-wide objects to the event loop and the shutdown after it, on the
// application object that already exists. settingFile is the settings file's name in the working
// folder. Returns 0, or a command's exit status.
int appRun(const QString &settingFile, CAppParts &parts);

// Makes the working folder of this run ready and makes it the current folder: made when missing,
// given the shipped files it lacks (seedWorkFolder), entered; then its folders are created
// (createDirs) and the file records opened. Without a working folder of the run (appMain sets one;
// a test driving appRun does not) only the last two, in the current folder. The window does it at
// start; a command once its arguments are accepted. False when the folder could not be made,
// seeded or entered: *failure names the file and the reason in the language loaded.
// *settingsAdded: the shipped settings file was put in place just now (read it again).
bool enterWorkFolder(QString *failure, bool *settingsAdded = nullptr);

// Brings the program's window to the front when another start asked for it: the active modal
// dialog, else the main window when it is shown. A hidden window stays hidden.
void showRunningInstance();

#endif // APPMAIN_H
