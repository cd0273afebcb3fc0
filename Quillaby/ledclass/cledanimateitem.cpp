#include "cledanimateitem.h"

#include "cledanimatecatalogue.h"
#include "cledbaseanimate.h"
#include "cfreenode.h"
#include "ledxmlnodes.h"

#include <QPainter>
#include <QPixmap>

namespace {

int phaseProgress(int tick, int length)
{
    // A phase of length 0 (only an edited project file can hold one) is already complete.
    if (length <= 0)
        return 100;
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
    clearPixmaps();
    clearEffects();
}

void CLedAnimateItem::setEffectIn(int number)
{
    m_EffectIn = number;
    p_effectIn = createAnimate(number, p_effectIn, false);
}

void CLedAnimateItem::setTimeIn(int units)
{
    m_TimeIn = 4 * units;
}

void CLedAnimateItem::setTimeStay(int units)
{
    m_TimeStay = 4 * units;
}

void CLedAnimateItem::setEffectOut(int number)
{
    m_EffectOut = number;
    p_effectOut = createAnimate(number, p_effectOut, true);
}

void CLedAnimateItem::setTimeOut(int units)
{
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
    update();

    switch (m_Phase) {
    case PhaseIn:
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
        reselectRandomEffects();
        m_Phase = PhaseIn;
        m_Tick = 0;
        break;
    default:
        m_Phase = PhaseIn;
        m_Tick = 0;
        break;
    }
}

void CLedAnimateItem::saveEffects(CFreeNode *node, int factor)
{
    addKey(node, QStringLiteral("EffectPlay"), qint64(m_EffectIn));
    addKey(node, QStringLiteral("EffectClear"), qint64(m_EffectOut));
    addKey(node, QStringLiteral("IntervalPlay"), qint64(factor) * m_TimeIn);
    addKey(node, QStringLiteral("IntervalRemain"), qint64(factor) * m_TimeStay);
    addKey(node, QStringLiteral("IntervalClear"), qint64(factor) * m_TimeOut);
}

void CLedAnimateItem::loadEffects(const QList<CFreeNode *> &attributes, int divisor)
{
    if (divisor == 0)
        return;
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
    const int right = width() - 1;
    const int bottom = height() - 1;
    switch (m_Phase) {
    case PhaseIn:
        if (p_effectIn)
            p_effectIn->draw(painter, 0, 0, right, bottom, p_curPixmap, progressIn(), p_prevPixmap);
        break;
    case PhaseStay:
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
    Q_UNUSED(event)
    QPainter painter(this);
    drawFrame(&painter);
}
