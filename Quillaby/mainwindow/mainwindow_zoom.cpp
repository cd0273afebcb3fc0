// The canvas zoom: the View menu's steps, fitting and actual size, Ctrl with the wheel, each
// project's zoom kept while it is open.
#include "mainwindow.h"

#include "cledcanvasview.h"
#include "cledscreen.h"
#include "language.h"
#include "mainwindowform.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

void MainWindow::initZoom()
{
    // The canvas fills the area the screens were drawn in before; the area's keys (Delete, copy
    // and paste) reach it through the area.
    canvas = new CLedCanvasView(ui->scrollAreaWidgetContents);
    canvas->setObjectName(QStringLiteral("canvasView"));
    auto *layout = new QVBoxLayout(ui->scrollAreaWidgetContents);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas);
    ui->scrollShow->setFocusProxy(canvas);
    canvas->setEmptyText(langText(QStringLiteral("EmptyCanvas"), QString::fromUtf8("没有打开的项目：文件，打开 或 新建项目")));

    const struct
    {
        QAction **action;
        const char *name;
        const char *icon;
        const char *text;
        QList<QKeySequence> keys;
    } zooms[] = {
        {&actionZoomIn, "actionZoomIn", "zoomIn", "放大",
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {&actionZoomOut, "actionZoomOut", "zoomOut", "缩小", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {&actionZoomFit, "actionZoomFit", "zoomFit", "适合窗口", {}},
        {&actionZoomActual, "actionZoomActual", "zoomActual", "实际大小", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
    };
    for (const auto &z : zooms) {
        *z.action = new QAction(QIcon(QStringLiteral(":/png/images/") + QLatin1String(z.icon) + QStringLiteral(".png")),
                                QString::fromUtf8(z.text), this);
        (*z.action)->setObjectName(QLatin1String(z.name));
        (*z.action)->setShortcuts(z.keys);
    }
    connect(actionZoomIn, &QAction::triggered, canvas, &CLedCanvasView::zoomIn);
    connect(actionZoomOut, &QAction::triggered, canvas, &CLedCanvasView::zoomOut);
    connect(actionZoomFit, &QAction::triggered, canvas, [this] { canvas->setZoom(CLedCanvasView::FitZoom); });
    connect(actionZoomActual, &QAction::triggered, canvas, [this] { canvas->setZoom(100); });
    connect(canvas, &CLedCanvasView::zoomChanged, this, &MainWindow::refreshZoomActions);

    menuView = new QMenu(QString::fromUtf8("视图(&V)"), this);
    menuView->setObjectName(QStringLiteral("menu_V"));
    menuView->addAction(actionZoomIn);
    menuView->addAction(actionZoomOut);
    menuView->addSeparator();
    menuView->addAction(actionZoomFit);
    menuView->addAction(actionZoomActual);
    ui->menuBar->insertMenu(ui->menu_S->menuAction(), menuView);

    // The zoom at the right end of the status bar, with the zoom applied between its buttons. The
    // buttons are framed and say what they do in dark text: a minus and a plus as large as the
    // bar's text and bold, then the words of fitting and of the actual size (the pictures of the
    // menu read as faint key caps at the bar's size).
    toolBarZoom = new QToolBar(this);
    toolBarZoom->setObjectName(QStringLiteral("toolBarZoom"));
    toolBarZoom->setContextMenuPolicy(Qt::NoContextMenu);
    const int side = qMax(22, fontMetrics().height() + 8);
    toolBarZoom->setIconSize(QSize(side, side));
    toolBarZoom->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBarZoom->setMovable(false);
    toolBarZoom->setFloatable(false);
    actionZoomOut->setIconText(QString(QChar(0x2212)));
    actionZoomIn->setIconText(QStringLiteral("+"));
    toolBarZoom->addAction(actionZoomOut);
    lbZoom = new QLabel(toolBarZoom);
    lbZoom->setObjectName(QStringLiteral("lbZoom"));
    lbZoom->setAlignment(Qt::AlignCenter);
    lbZoom->setMinimumWidth(lbZoom->fontMetrics().horizontalAdvance(QStringLiteral("800 %")) + 8);
    toolBarZoom->addWidget(lbZoom);
    toolBarZoom->addAction(actionZoomIn);
    toolBarZoom->addAction(actionZoomFit);
    toolBarZoom->addAction(actionZoomActual);
    for (QAction *action : {actionZoomOut, actionZoomIn, actionZoomFit, actionZoomActual}) {
        auto *button = qobject_cast<QToolButton *>(toolBarZoom->widgetForAction(action));
        if (!button)
            continue;
        button->setAutoRaise(false);
        button->setMinimumHeight(side);
        if (action == actionZoomOut || action == actionZoomIn) {
            QFont bold = button->font();
            bold.setBold(true);
            if (bold.pointSizeF() > 0)
                bold.setPointSizeF(bold.pointSizeF() * 1.25);
            else
                bold.setPixelSize(bold.pixelSize() * 5 / 4);
            button->setFont(bold);
            button->setMinimumWidth(side);
        }
    }
    ui->statusBar->addPermanentWidget(toolBarZoom);
    refreshZoomActions();
}

void MainWindow::refreshZoomActions()
{
    if (!canvas)
        return;
    // With every project closed nothing is shown: no zoom to tell, nothing for the buttons to do.
    const bool shown = canvas->shownScreen();
    const int percent = qRound(canvas->appliedScale() * 100.0);
    actionZoomIn->setEnabled(shown && percent < CLedCanvasView::zoomSteps().last());
    actionZoomOut->setEnabled(shown && percent > CLedCanvasView::zoomSteps().first());
    actionZoomFit->setEnabled(shown);
    actionZoomActual->setEnabled(shown);
    const QString now = shown ? QString::number(percent) + QStringLiteral(" %") : QString();
    lbZoom->setText(now);
    // Each button's tip says what it will do: the zoom a step leads to, the size fitting makes.
    // The zoom applied now is the label's.
    const auto plain = [](const QAction *action) {
        QString text = action->text();
        return text.remove(QLatin1Char('&'));
    };
    const auto to = [](int step) { return QStringLiteral(" (") + QString::number(step) + QStringLiteral(" %)"); };
    const double scale = canvas->appliedScale();
    actionZoomIn->setToolTip(plain(actionZoomIn) + (actionZoomIn->isEnabled() ? to(CLedCanvasView::stepAbove(scale)) : QString()));
    actionZoomOut->setToolTip(plain(actionZoomOut) + (actionZoomOut->isEnabled() ? to(CLedCanvasView::stepBelow(scale)) : QString()));
    actionZoomActual->setToolTip(plain(actionZoomActual) + to(100));
    actionZoomFit->setToolTip(plain(actionZoomFit) + QStringLiteral(": ")
                              + langText(QStringLiteral("ZoomFitTip"), QStringLiteral("ZoomFitTip")));
}
