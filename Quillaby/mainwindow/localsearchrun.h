#ifndef LOCALSEARCHRUN_H
#define LOCALSEARCHRUN_H

// The state the main window keeps while its LAN search and its network restart wait on timers
// (mainwindow_search.cpp). Both belong to the window: it drops them when it goes, and with them
// the busy state they hold; the timers that carry them on are the window's, so nothing of theirs
// runs afterwards.

#include "mainwindow.h"

#include "busyguard.h"
#include "cdlgupdatewait.h"
#include "cdmcenter.h"

#include <QElapsedTimer>
#include <QPointer>

struct MainWindow::LocalSearch
{
    explicit LocalSearch(quint64 n) : no(n) {}
    ~LocalSearch()
    {
        QObject::disconnect(centreGone);
        if (box) {
            box->close();
            box->deleteLater();
        }
    }
    LocalSearch(const LocalSearch &) = delete;
    LocalSearch &operator=(const LocalSearch &) = delete;

    const quint64 no;
    bool showResult = false;
    // What a search would collide with (the device list and its tree, the projects, sending) is
    // held off for as long as it runs.
    CBusyGuard busy{BusyWork::Search};
    QPointer<CDlgUpdateWait> box;
    QMetaObject::Connection centreGone;
};

struct MainWindow::NetRestart
{
    explicit NetRestart(quint64 n) : no(n) {}
    ~NetRestart()
    {
        QObject::disconnect(started);
        QObject::disconnect(centreGone);
    }
    NetRestart(const NetRestart &) = delete;
    NetRestart &operator=(const NetRestart &) = delete;

    const quint64 no;
    std::function<void()> then;
    QPointer<CDMCenter> centre;
    // Held from the moment the restart has to wait.
    std::unique_ptr<CBusyGuard> busy;
    // The direct cable's address wait, from the end of its discovery's wait.
    QElapsedTimer clock;
    QMetaObject::Connection started;
    QMetaObject::Connection centreGone;
};

#endif // LOCALSEARCHRUN_H
