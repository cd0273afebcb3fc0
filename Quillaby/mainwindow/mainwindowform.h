#ifndef MAINWINDOWFORM_H
#define MAINWINDOWFORM_H

// Ui_MainWindow: the editor window's Designer form (mainwindow.ui), compiled by uic. Its setupUi builds the
// whole widget tree (actions, menus, tool bars, the property strip with every page) on a QMainWindow, sets
// the built-in texts and ends by auto-connecting the window's on_<object>_<signal> slots.
// Its icons are the resources of resources/karvello.qrc.
#include "ui_mainwindow.h"

#endif // MAINWINDOWFORM_H
