// Saving the open projects, and the start one second after the window is built.
#include "mainwindow.h"

#include "cinisettings.h"
#include "cledscreen.h"
#include "settinginfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

bool MainWindow::saveAllProjects(QStringList *failed)
{
    bool ok = true;
    CIniSettings ini(settingFileName(QCoreApplication::applicationFilePath()));
    ini.remove(QStringLiteral("UnCloseProject"));
    ini.beginGroup(QStringLiteral("UnCloseProject"));
    if (gScreenList) {
        for (CLedScreen *screen : *gScreenList) {
            // A project whose file could not be written stays in the reopen list: its previous file,
            // if any, is still there.
            ini.setValue(screen->ID + QStringLiteral(".led"), screen->Name);
            QString path;
            if (!screen->saveProject(path)) {
                qDebug() << Q_FUNC_INFO << "project not saved:" << screen->Name << path;
                ok = false;
                if (failed)
                    *failed << screen->Name;
            }
        }
    }
    ini.setValue(QStringLiteral("size"), 0);
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        qDebug() << Q_FUNC_INFO << "settings file not written:" << ini.fileName();
        ok = false;
        if (failed)
            *failed << ini.fileName();
    }
    return ok;
}

void MainWindow::begin()
{
    p_startTimer->stop();
    refreshTitle();
    connectChange();
    refreshSelectedCount();
}
