#include "cledcanvasview.h"

#include "cledscreen.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtMath>

namespace {

// The frame around a screen's display area (CLedScreen draws it).
constexpr int Frame = 5;
// Room around the screen when it is fitted into the view.
constexpr int FitMargin = 8;
// The wheel's angle of one notch, in eighths of a degree.
constexpr int WheelNotch = 120;

} // namespace

const QList<int> &CLedCanvasView::zoomSteps()
{
    static const QList<int> steps = {10, 25, 50, 75, 100, 150, 200, 250, 300, 400, 500, 600, 800};
    return steps;
}

CLedCanvasView::CLedCanvasView(QWidget *parent)
    : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::white);
    // LED pixels stay sharp squares at every zoom.
    setRenderHints(QPainter::RenderHints());
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void CLedCanvasView::addScreen(CLedScreen *screen)
{
    if (!screen || screen->parentWidget())
        return;
    QGraphicsProxyWidget *proxy = scene()->addWidget(screen);
    proxy->setPos(0, 0);
    // A screen shown, hidden or resized changes what the canvas shows.
    connect(proxy, &QGraphicsObject::visibleChanged, this, &CLedCanvasView::refresh);
    connect(proxy, &QGraphicsWidget::geometryChanged, this, &CLedCanvasView::refresh);
    connect(proxy, &QObject::destroyed, this, &CLedCanvasView::refresh, Qt::QueuedConnection);
    refresh();
}

QGraphicsProxyWidget *CLedCanvasView::shownProxy() const
{
    const QList<QGraphicsItem *> items = scene()->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
        if (proxy && proxy->isVisible() && qobject_cast<CLedScreen *>(proxy->widget()))
            return proxy;
    }
    return nullptr;
}

CLedScreen *CLedCanvasView::shownScreen() const
{
    QGraphicsProxyWidget *proxy = shownProxy();
    return proxy ? static_cast<CLedScreen *>(proxy->widget()) : nullptr;
}

int CLedCanvasView::chosenZoom() const
{
    CLedScreen *screen = shownScreen();
    return screen ? screen->zoomPercent : 100;
}

double CLedCanvasView::appliedScale() const
{
    return m_applied;
}

void CLedCanvasView::setZoom(int percent)
{
    CLedScreen *screen = shownScreen();
    if (!screen)
        return;
    const QList<int> &steps = zoomSteps();
    screen->zoomPercent = percent == FitZoom ? FitZoom : qBound(steps.first(), percent, steps.last());
    refresh();
}

int CLedCanvasView::stepAbove(double scale)
{
    for (int step : zoomSteps()) {
        if (step > qRound(scale * 100.0))
            return step;
    }
    return zoomSteps().last();
}

int CLedCanvasView::stepBelow(double scale)
{
    const QList<int> &steps = zoomSteps();
    for (int i = steps.size() - 1; i >= 0; --i) {
        if (steps.at(i) < qRound(scale * 100.0))
            return steps.at(i);
    }
    return steps.first();
}

void CLedCanvasView::zoomIn()
{
    setZoom(stepAbove(m_applied));
}

void CLedCanvasView::zoomOut()
{
    setZoom(stepBelow(m_applied));
}

QPoint CLedCanvasView::ledPixelAt(const QPoint &viewportPoint) const
{
    QGraphicsProxyWidget *proxy = shownProxy();
    if (!proxy)
        return QPoint(-1, -1);
    const QPointF p = proxy->mapFromScene(mapToScene(viewportPoint)) - QPointF(Frame, Frame);
    return QPoint(qFloor(p.x()), qFloor(p.y()));
}

void CLedCanvasView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One step per notch of a wheel (120 eighths of a degree); a touchpad or a fine wheel
        // sends the notch in many small parts, which add up to it instead of each making a step.
        const int delta = event->angleDelta().y();
        if ((delta > 0 && m_wheelDelta < 0) || (delta < 0 && m_wheelDelta > 0))
            m_wheelDelta = 0;
        m_wheelDelta += delta;
        while (m_wheelDelta >= WheelNotch) {
            m_wheelDelta -= WheelNotch;
            zoomIn();
        }
        while (m_wheelDelta <= -WheelNotch) {
            m_wheelDelta += WheelNotch;
            zoomOut();
        }
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void CLedCanvasView::setEmptyText(const QString &text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    viewport()->update();
}

QString CLedCanvasView::emptyText() const
{
    return m_emptyText;
}

void CLedCanvasView::paintEvent(QPaintEvent *event)
{
    QGraphicsView::paintEvent(event);
    if (m_emptyText.isEmpty() || shownProxy())
        return;
    // Grey, between the text and the background, as the empty lists say what goes in them.
    const QColor text = palette().color(QPalette::Text);
    const QColor back = backgroundBrush().color();
    QPainter painter(viewport());
    painter.setPen(QColor((text.red() + back.red()) / 2, (text.green() + back.green()) / 2, (text.blue() + back.blue()) / 2));
    painter.drawText(viewport()->rect().adjusted(FitMargin, FitMargin, -FitMargin, -FitMargin), Qt::AlignCenter | Qt::TextWordWrap,
                     m_emptyText);
}

void CLedCanvasView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (chosenZoom() == FitZoom)
        refresh();
}

void CLedCanvasView::refresh()
{
    QGraphicsProxyWidget *proxy = shownProxy();
    if (!proxy) {
        setSceneRect(QRectF(0, 0, 1, 1));
        // Nothing shown: no zoom applies until a screen is shown again.
        if (m_shown) {
            m_shown = nullptr;
            m_applied = 1.0;
            setTransform(QTransform());
            // The words of the empty canvas take the place of the screen.
            viewport()->update();
            emit zoomChanged();
        }
        return;
    }
    const QRectF area = proxy->sceneBoundingRect();
    setSceneRect(area);
    double scale = 1.0;
    const int chosen = static_cast<CLedScreen *>(proxy->widget())->zoomPercent;
    if (chosen == FitZoom) {
        const QSize room = maximumViewportSize() - QSize(2 * FitMargin, 2 * FitMargin);
        if (area.width() > 0 && area.height() > 0 && room.width() > 0 && room.height() > 0)
            scale = qMin(room.width() / area.width(), room.height() / area.height());
        scale = qBound(zoomSteps().first() / 100.0, scale, zoomSteps().last() / 100.0);
    } else {
        scale = chosen / 100.0;
    }
    if (!qFuzzyCompare(transform().m11(), scale) || !qFuzzyCompare(transform().m22(), scale))
        setTransform(QTransform::fromScale(scale, scale));
    const void *shown = proxy->widget();
    if (!qFuzzyCompare(m_applied, scale) || shown != m_shown) {
        m_applied = scale;
        m_shown = shown;
        emit zoomChanged();
    }
}
