/*
 * Plays a picture through three phases, in, stay and out, which run() steps by counting ticks and
 * paintEvent draws. During a long stay the picture does not change, so the ticking timer is
 * stopped and a single longer timer takes its place; this is called a rest. endRest turns the time
 * rested back into ticks, so the stay ends when it would have anyway. Whatever changes an effect
 * or a duration ends the rest first, because its length was worked out from the old values.
 * noteDrawn records which frame the widget shows, and run() repaints or rests by comparing with
 * it.
 */
#include "cledanimateitem.h"

#include "cledanimatecatalogue.h"
#include "cledbaseanimate.h"
#include "cfreenode.h"
#include "ledxmlnodes.h"

#include <QPaintEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QPainter>
#include <QPixmap>

#include <chrono>

namespace {

// A steady clock, so setting the system time during a rest does not alter the ticks counted for
// it.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int phaseProgress(int tick, int length)
{
    // A phase of length 0 (only an edited project file can hold one) is already complete.
    if (length <= 0)
        return 100;
    // Truncated to whole percent: tick 5 of 12 gives 41.
    const int progress = static_cast<int>(tick * 100.0 / length);
    return qBound(0, progress, 100);
}

} // namespace

CLedAnimateItem::CLedAnimateItem(QWidget *parent, const QRect &rect)
    : CLedBaseItem(parent, rect)
{
}

CLedAnimateItem::~CLedAnimateItem()
{
    if (m_RestTimer)
        killTimer(m_RestTimer);
    clearPixmaps();
    clearEffects();
}

void CLedAnimateItem::setEffectIn(int number)
{
    endRest();
    m_EffectIn = number;
    p_effectIn = createAnimate(number, p_effectIn, false);
}

void CLedAnimateItem::setTimeIn(int units)
{
    endRest();
    // Durations are kept in ticks, four to a unit: 3 units make 12 ticks.
    m_TimeIn = 4 * units;
}

void CLedAnimateItem::setTimeStay(int units)
{
    // Must come before the new value: endRest limits the ticks it credits by the old stay length.
    endRest();
    m_TimeStay = 4 * units;
}

void CLedAnimateItem::setEffectOut(int number)
{
    endRest();
    m_EffectOut = number;
    p_effectOut = createAnimate(number, p_effectOut, true);
}

void CLedAnimateItem::setTimeOut(int units)
{
    endRest();
    m_TimeOut = 4 * units;
}

void CLedAnimateItem::setNoEffect()
{
    setEffectIn(LED_Effect_Immediately);
    setEffectOut(LED_Effect_Immediately);
}

void CLedAnimateItem::setRandomEffect()
{
    setEffectIn(LED_Effect_Random);
    setEffectOut(LED_Effect_Random);
}

int CLedAnimateItem::progressIn() const
{
    return phaseProgress(m_Tick, m_TimeIn);
}

int CLedAnimateItem::progressOut() const
{
    return phaseProgress(m_Tick, m_TimeOut);
}

void CLedAnimateItem::clearPixmaps()
{
    // Both pointers may name the same picture, which must be deleted only once.
    if (p_prevPixmap != p_curPixmap)
        delete p_prevPixmap;
    delete p_curPixmap;
    p_prevPixmap = nullptr;
    p_curPixmap = nullptr;
}

void CLedAnimateItem::clearEffects()
{
    delete p_effectIn;
    delete p_effectOut;
    p_effectIn = nullptr;
    p_effectOut = nullptr;
}

void CLedAnimateItem::keepPreviousPage()
{
    // Has to run while p_curPixmap is still the outgoing page. A page is kept only if the out
    // effect leaves the screen uncleared; otherwise p_prevPixmap ends up null.
    if (p_prevPixmap != p_curPixmap)
        delete p_prevPixmap;
    p_prevPixmap = nullptr;
    if (!p_curPixmap)
        return;
    auto *out = dynamic_cast<CLedAnimate *>(p_effectOut);
    if (!out || out->clearScreen)
        return;
    // Also with a single page the kept page is its own object: the subclass is about to replace
    // (and delete) the current picture, which must not take the kept page with it.
    p_prevPixmap = new QPixmap(*p_curPixmap);
}

void CLedAnimateItem::reselectRandomEffects()
{
    if (p_effectIn && p_effectIn->isRandom())
        p_effectIn->reselect();
    if (p_effectOut && p_effectOut->isRandom())
        p_effectOut->reselect();
}

void CLedAnimateItem::run()
{
    ++m_Tick;

    switch (m_Phase) {
    case PhaseIn:
        // A missing or unanimated effect ends the phase at its first tick. With m_TimeIn 12, ticks
        // 1 to 11 stay in the phase and the twelfth starts the stay at tick 0.
        if (p_effectIn && m_Tick < m_TimeIn && p_effectIn->isAnimated())
            break;
        m_Tick = 0;
        m_Phase = PhaseStay;
        break;
    case PhaseStay:
        if (m_Tick >= m_TimeStay) {
            m_Tick = 0;
            m_Phase = PhaseOut;
        }
        break;
    case PhaseOut:
        if (p_effectOut && m_Tick < m_TimeOut && p_effectOut->isAnimated())
            break;
        refreshContent();
        // Random effects are chosen again only here in the cycle, so one choice serves both
        // drawing and timing of a whole phase.
        reselectRandomEffects();
        m_Phase = PhaseIn;
        m_Tick = 0;
        break;
    default:
        m_Phase = PhaseIn;
        m_Tick = 0;
        break;
    }
    // The frame drawn is the one the tick leaves.
    if (!repaintIfChanged())
        restIfLong();
}

CLedAnimateItem::RestingFrame CLedAnimateItem::restingFrame() const
{
    RestingFrame frame;
    frame.opacity = m_Opacity;
    frame.size = size();
    if (!p_curPixmap) {
        frame.resting = true;
    } else if (m_Phase == PhaseStay) {
        frame.resting = true;
        // The cache key changes with the picture's contents, so a replaced or repainted page
        // counts as a different frame.
        frame.page = p_curPixmap->cacheKey();
    }
    return frame;
}

void CLedAnimateItem::noteDrawn(const QPaintEvent *event)
{
    // A part drawn (a region it overlaps changed) of another frame than the one drawn whole
    // leaves the widget showing two.
    const RestingFrame now = restingFrame();
    bool whole = false;
    if (event) {
        const QRegion &drawn = event->region();
        // One rectangle needs only a containment test; a region of several pieces covers the
        // widget if subtracting it leaves nothing.
        whole = drawn.rectCount() == 1 ? drawn.boundingRect().contains(rect()) : QRegion(rect()).subtracted(drawn).isEmpty();
    }
    if (whole)
        m_Drawn = now;
    else if (!(now == m_Drawn))
        m_Drawn = RestingFrame();
    // What it shows changed while it rested: it ticks again.
    if (m_RestTimer && !(now == m_RestFrame))
        endRest();
}

bool CLedAnimateItem::repaintIfChanged()
{
    // Returning true puts off the rest: it can start only on a tick that finds the current frame
    // already drawn whole.
    if (restingFrame() == m_Drawn)
        return false;
    repaintPreview();
    return true;
}

void CLedAnimateItem::restIfLong()
{
    if (m_RestTimer || !p_timer->isActive() || m_Phase != PhaseStay || !p_curPixmap)
        return;
    // The tick that ends the stay comes `left` ticks from now.
    const int left = m_TimeStay - m_Tick;
    // One tick is held back for run() to end the stay itself. With m_TimeStay 40 and m_Tick 1,
    // left is 39; if that reaches RestTicks, the rest lasts 38 ticks and ends at tick 39.
    if (left >= RestTicks)
        startRest(left - 1);
}

void CLedAnimateItem::restWithoutPage()
{
    // Without a picture there is no end of a stay to aim for, so the rest has a fixed length.
    if (!m_RestTimer && p_timer->isActive() && !p_curPixmap)
        startRest(RestTicks);
}

void CLedAnimateItem::startRest(int ticks)
{
    // At least 1, so an interval of 0 does not make the rest end at once.
    const int tickMs = qMax(1, p_timer->interval());
    m_RestFrame = restingFrame();
    m_RestFromTick = m_Tick;
    m_RestFromMs = steadyMs();
    p_timer->stop();
    // A coarse timer may be off by about five percent, which over a long rest would amount to
    // whole ticks.
    m_RestTimer = startTimer(ticks * tickMs, Qt::PreciseTimer);
}

void CLedAnimateItem::endRest()
{
    if (!m_RestTimer)
        return;
    killTimer(m_RestTimer);
    m_RestTimer = 0;
    // The ticks of the rest, as the timer would have counted them, up to the one before the end
    // of the stay: the next tick ends it on time.
    if (m_Phase == PhaseStay && m_Tick == m_RestFromTick && restingFrame() == m_RestFrame) {
        // Reached only if phase, tick and frame are still those of the rest's start; otherwise
        // m_Tick stands as it is.
        const qint64 ticks = (steadyMs() - m_RestFromMs) / qMax(1, p_timer->interval());
        // Resting from tick 1 of a 40-tick stay at 50 ms, 520 ms add 10 ticks and give 11. A
        // wake-up after 2500 ms would give 51 and is held to 39.
        m_Tick = int(qBound(qint64(m_Tick), qint64(m_RestFromTick) + ticks, qint64(qMax(m_Tick, m_TimeStay - 1))));
    }
    // Ticking resumes only if the item should still be playing and shown.
    if (isTicking() && isPlayingShown() && !p_timer->isActive())
        p_timer->start();
}

void CLedAnimateItem::timerEvent(QTimerEvent *event)
{
    if (m_RestTimer && event->timerId() == m_RestTimer) {
        endRest();
        return;
    }
    CLedBaseItem::timerEvent(event);
}

void CLedAnimateItem::tickStopped()
{
    // A rest runs on its own timer, which would otherwise go on after the ticking has stopped.
    endRest();
}

void CLedAnimateItem::saveEffects(CFreeNode *node, int factor)
{
    addKey(node, QStringLiteral("EffectPlay"), qint64(m_EffectIn));
    addKey(node, QStringLiteral("EffectClear"), qint64(m_EffectOut));
    // Widened before multiplying, so a long duration times the factor cannot overflow an int.
    // Twelve ticks with factor 50 are written as 600, and loading with divisor 50 gives 12 again.
    addKey(node, QStringLiteral("IntervalPlay"), qint64(factor) * m_TimeIn);
    addKey(node, QStringLiteral("IntervalRemain"), qint64(factor) * m_TimeStay);
    addKey(node, QStringLiteral("IntervalClear"), qint64(factor) * m_TimeOut);
}

void CLedAnimateItem::loadEffects(const QList<CFreeNode *> &attributes, int divisor)
{
    if (divisor == 0)
        return;
    // The durations below are assigned directly, without the setters that would end the rest. They
    // are limited to 0 up to 4 * MaxTimeUnits ticks; a key that is absent leaves its value
    // unchanged.
    endRest();
    for (CFreeNode *attribute : attributes) {
        const QString key = attribute->attribute(QStringLiteral("Name"));
        const QString value = attribute->text();
        if (key == QLatin1String("EffectPlay"))
            setEffectIn(readInt(value));
        else if (key == QLatin1String("EffectClear"))
            setEffectOut(readInt(value));
        else if (key == QLatin1String("IntervalPlay"))
            m_TimeIn = qBound(0, readInt(value) / divisor, 4 * MaxTimeUnits);
        else if (key == QLatin1String("IntervalRemain"))
            m_TimeStay = qBound(0, readInt(value) / divisor, 4 * MaxTimeUnits);
        else if (key == QLatin1String("IntervalClear"))
            m_TimeOut = qBound(0, readInt(value) / divisor, 4 * MaxTimeUnits);
    }
}

void CLedAnimateItem::drawFrame(QPainter *painter)
{
    if (!painter || !p_curPixmap)
        return;
    painter->setOpacity(m_Opacity);
    // The effects get the last pixel's coordinates, not the size: a width of 64 gives 63.
    const int right = width() - 1;
    const int bottom = height() - 1;
    switch (m_Phase) {
    case PhaseIn:
        if (p_effectIn)
            p_effectIn->draw(painter, 0, 0, right, bottom, p_curPixmap, progressIn(), p_prevPixmap);
        break;
    case PhaseStay:
        // The whole picture is mapped onto the whole widget, whatever their sizes.
        drawPixmapPart(painter, p_curPixmap, 0, 0, p_curPixmap->width(), p_curPixmap->height(),
                       0, 0, width(), height());
        break;
    case PhaseOut:
        if (p_effectOut)
            p_effectOut->draw(painter, 0, 0, right, bottom, p_curPixmap, progressOut(), p_prevPixmap);
        break;
    default:
        break;
    }
}

void CLedAnimateItem::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawFrame(&painter);
    // After drawing, since it records the frame as shown and may end a rest that no longer
    // matches.
    noteDrawn(event);
}
