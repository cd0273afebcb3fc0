#include "cledbaseitem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHideEvent>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVector>

#include <utility>

// The previews waiting for the canvas's next frame and those drawn at every whole second, with the
// single-shot timers that draw them (GUI thread only). The timers belong to the application and
// go with it; without one a preview is drawn on its own at once.
struct PreviewFrames
{
    QPointer<QTimer> frame;
    QPointer<QTimer> second;
    QVector<QPointer<CLedBaseItem>> dueInFrame;
    QVector<QPointer<CLedBaseItem>> onTheSecond;
    // The frames' grid: every FrameMs from the first request.
    QElapsedTimer grid;

    static PreviewFrames &instance()
    {
        static PreviewFrames frames;
        return frames;
    }

    bool ready()
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return false;
        if (!frame) {
            frame = makeTimer(app, [] { instance().drawFrame(); });
            second = makeTimer(app, [] { instance().drawSecond(); });
            grid.start();
        }
        return true;
    }

    static QTimer *makeTimer(QObject *owner, void (*fire)())
    {
        auto *timer = new QTimer(owner);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, fire);
        return timer;
    }

    void armFrame()
    {
        if (!frame->isActive())
            frame->start(CLedBaseItem::FrameMs - int(grid.elapsed() % CLedBaseItem::FrameMs));
    }

    void armSecond()
    {
        if (!second->isActive())
            second->start(1000 - int(QDateTime::currentMSecsSinceEpoch() % 1000));
    }

    // The program the preview lies on draws its rectangle: one widget for Qt to clip against its
    // siblings, however many of its regions changed.
    static void draw(CLedBaseItem *item)
    {
        if (!item->isVisible())
            return;
        if (QWidget *area = item->parentWidget())
            area->update(item->geometry());
        else
            item->update();
    }

    void drawFrame()
    {
        const QVector<QPointer<CLedBaseItem>> due = std::exchange(dueInFrame, {});
        for (const QPointer<CLedBaseItem> &item : due) {
            if (!item)
                continue;
            item->m_DueInFrame = false;
            draw(item);
        }
    }

    void drawSecond()
    {
        QVector<QPointer<CLedBaseItem>> kept;
        for (const QPointer<CLedBaseItem> &item : std::exchange(onTheSecond, {})) {
            if (!item)
                continue;
            if (!item->m_Ticking || !item->m_Shown) {
                item->m_OnTheSecond = false;
                continue;
            }
            draw(item);
            kept.append(item);
        }
        onTheSecond = std::move(kept);
        if (!onTheSecond.isEmpty())
            armSecond();
    }
};

CLedBaseItem::CLedBaseItem(QWidget *parent, const QRect &rect)
    : QLabel(parent)
{
    setEnabled(false);
    resize(rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1);
    move(rect.left(), rect.top());
    p_timer = new QTimer(this);
}

CLedBaseItem::~CLedBaseItem()
{
    // The timer is the widget's child and goes with it right after: handed to deferred deletion as
    // well, each one's posted deletion was searched for in the whole queue as it went, and freeing
    // a hundred thousand regions took the square of their number.
    if (p_timer) {
        p_timer->stop();
        p_timer = nullptr;
    }
}

void CLedBaseItem::setTicking(bool on)
{
    m_Ticking = on;
    if (!on) {
        p_timer->stop();
        tickStopped();
    } else if (m_Shown && !p_timer->isActive()) {
        p_timer->start();
    }
}

void CLedBaseItem::repaintPreview()
{
    if (!isVisible())
        return;
    PreviewFrames &frames = PreviewFrames::instance();
    if (!frames.ready()) {
        update();
        return;
    }
    if (!m_DueInFrame) {
        m_DueInFrame = true;
        frames.dueInFrame.append(this);
    }
    frames.armFrame();
}

void CLedBaseItem::repaintEverySecond()
{
    PreviewFrames &frames = PreviewFrames::instance();
    if (!frames.ready()) {
        update();
        return;
    }
    if (!m_OnTheSecond) {
        m_OnTheSecond = true;
        frames.onTheSecond.append(this);
    }
    frames.armSecond();
}

void CLedBaseItem::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    m_Shown = true;
    if (m_Ticking && !p_timer->isActive())
        p_timer->start();
    playShown();
}

void CLedBaseItem::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    m_Shown = false;
    p_timer->stop();
    tickStopped();
    playHidden();
}
