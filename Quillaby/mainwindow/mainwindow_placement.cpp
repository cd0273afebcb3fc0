// The window's size and place, and the sizes of its panes, across sessions: kept in the settings
// file when the window closes, taken back before it is first shown.
#include "mainwindow.h"

#include "cinisettings.h"
#include "settinginfo.h"

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

const char *const GeometryKey = "setting/WindowGeometry";
const char *const StateKey = "setting/WindowState";
const char *const PanesKey = "setting/WindowPanes";

} // namespace

MainWindow::FirstPlacement MainWindow::firstPlacement(const QSize &least, const QRect &available)
{
    FirstPlacement placement;
    if (available.isEmpty()) {
        placement.geometry = QRect(QPoint(0, 0), least);
        return placement;
    }
    // A screen that shows the window's least size in four fifths of its free width and height
    // gets a window of four fifths, centred; a smaller screen a maximised window, where the pages,
    // the trees and the canvas have every pixel it has.
    const int wide = available.width() * 4 / 5;
    const int high = available.height() * 4 / 5;
    if (least.width() > wide || least.height() > high) {
        placement.maximised = true;
        placement.geometry = available;
        return placement;
    }
    QRect geometry(QPoint(0, 0), QSize(qMax(least.width(), wide), qMax(least.height(), high)));
    geometry.moveCenter(available.center());
    placement.geometry = geometry;
    return placement;
}

void MainWindow::restoreWindowPlacement()
{
    CIniSettings ini(settingFile());
    const QByteArray geometry = QByteArray::fromBase64(ini.text(QLatin1String(GeometryKey)).toLatin1());
    const QByteArray state = QByteArray::fromBase64(ini.text(QLatin1String(StateKey)).toLatin1());
    // The panes as the operator sized them; without a kept value the trees have their first widths.
    const QByteArray panes = QByteArray::fromBase64(ini.text(QLatin1String(PanesKey)).toLatin1());
    if (!panes.isEmpty() && !restorePaneSizes(panes))
        qDebug() << Q_FUNC_INFO << "pane sizes not restored";
    // A kept placement is put back as it was, moved onto a screen of this session when its own
    // screen is gone.
    if (!geometry.isEmpty() && restoreGeometry(geometry)) {
        if (!state.isEmpty() && !restoreState(state))
            qDebug() << Q_FUNC_INFO << "tool bars not restored";
        return;
    }
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const FirstPlacement first = firstPlacement(size().expandedTo(minimumSizeHint()),
                                                screen ? screen->availableGeometry() : QRect());
    if (first.maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        setGeometry(first.geometry);
    }
}

void MainWindow::saveWindowPlacement()
{
    // Like the other settings, only into a settings file that is there.
    if (!QFileInfo(settingFile()).isFile())
        return;
    CIniSettings ini(settingFile());
    ini.setValue(QLatin1String(GeometryKey), QString::fromLatin1(saveGeometry().toBase64()));
    ini.setValue(QLatin1String(StateKey), QString::fromLatin1(saveState().toBase64()));
    ini.setValue(QLatin1String(PanesKey), QString::fromLatin1(savePaneSizes().toBase64()));
    ini.sync();
    if (ini.status() != QSettings::NoError)
        qDebug() << Q_FUNC_INFO << "window placement not kept in" << ini.fileName();
}
