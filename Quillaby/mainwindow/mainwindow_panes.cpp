// The window's panes: the program tree, the canvas and the device tree side by side, the property
// strip under them, each border a splitter the operator drags. The sizes the operator gave are
// kept in the settings file with the window's placement (mainwindow_placement.cpp).
#include "mainwindow.h"

#include "mainwindowform.h"

#include <QDataStream>
#include <QGridLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

// The trees' widths before the operator gives others (the program tree shows a region's default
// name whole in either language), and the least they may be dragged to: the program tree still
// shows a region's icon and the start of its name, the device tree a sign's check box and the
// start of its name and id.
constexpr int ProgramTreeWidth = 200;
constexpr int DeviceTreeWidth = 200;
constexpr int ProgramTreeLeast = 100;
constexpr int DeviceTreeLeast = 140;
constexpr int CanvasLeast = 120;

void unfixWidth(QWidget *w, int least)
{
    w->setMinimumWidth(least);
    w->setMaximumWidth(QWIDGETSIZE_MAX);
    QSizePolicy policy = w->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    w->setSizePolicy(policy);
}

} // namespace

void MainWindow::installPaneSplitters()
{
    // The form lays the three panes and the strip out in a grid of fixed widths; they move into
    // two splitters that fill the grid's one cell.
    QGridLayout *grid = ui->gridLayout;
    for (QWidget *w : {static_cast<QWidget *>(ui->twProgram), static_cast<QWidget *>(ui->scrollShow),
                       static_cast<QWidget *>(ui->twDevices), static_cast<QWidget *>(ui->swShow)})
        grid->removeWidget(w);

    m_paneSplitter = new QSplitter(Qt::Horizontal);
    m_paneSplitter->setObjectName(QStringLiteral("splitterPanes"));
    m_paneSplitter->setChildrenCollapsible(false);
    unfixWidth(ui->twProgram, ProgramTreeLeast);
    unfixWidth(ui->twDevices, DeviceTreeLeast);
    ui->scrollShow->setMinimumWidth(CanvasLeast);
    m_paneSplitter->addWidget(ui->twProgram);
    m_paneSplitter->addWidget(ui->scrollShow);
    m_paneSplitter->addWidget(ui->twDevices);
    // A larger window widens the canvas; the trees keep what the operator gave them.
    m_paneSplitter->setStretchFactor(0, 0);
    m_paneSplitter->setStretchFactor(1, 1);
    m_paneSplitter->setStretchFactor(2, 0);

    // The strip's pages are laid out for their own height: it is shown whole or, dragged down
    // past half of it, put away to give the canvas the height; dragged up again it comes back
    // whole.
    m_stripSplitter = new QSplitter(Qt::Vertical);
    m_stripSplitter->setObjectName(QStringLiteral("splitterStrip"));
    m_stripSplitter->addWidget(m_paneSplitter);
    m_stripSplitter->addWidget(ui->swShow);
    m_stripSplitter->setStretchFactor(0, 1);
    m_stripSplitter->setStretchFactor(1, 0);
    m_stripSplitter->setCollapsible(0, false);
    m_stripSplitter->setCollapsible(1, true);

    grid->addWidget(m_stripSplitter, 0, 0);
    defaultPaneSizes();
}

void MainWindow::defaultPaneSizes()
{
    const int canvas = qMax(CanvasLeast, width() - ProgramTreeWidth - DeviceTreeWidth);
    m_paneSplitter->setSizes({ProgramTreeWidth, canvas, DeviceTreeWidth});
}

QByteArray MainWindow::savePaneSizes() const
{
    // Two states one after the other, each led by its length.
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << m_paneSplitter->saveState() << m_stripSplitter->saveState();
    return out;
}

bool MainWindow::restorePaneSizes(const QByteArray &kept)
{
    QByteArray panes;
    QByteArray strip;
    QDataStream stream(kept);
    stream >> panes >> strip;
    if (stream.status() != QDataStream::Ok)
        return false;
    // A state of another shape (from a later version with another pane) leaves that splitter as
    // the first start has it.
    const bool panesKept = m_paneSplitter->restoreState(panes);
    const bool stripKept = m_stripSplitter->restoreState(strip);
    return panesKept && stripKept;
}

QSplitter *MainWindow::paneSplitter() const
{
    return m_paneSplitter;
}

QSplitter *MainWindow::stripSplitter() const
{
    return m_stripSplitter;
}
