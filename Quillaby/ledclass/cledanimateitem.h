#ifndef CLEDANIMATEITEM_H
#define CLEDANIMATEITEM_H

#include "cledbaseitem.h"

#include <QList>
#include <QSize>

class CFreeNode;
class CLedBaseAnimate;
class QPainter;
class QPixmap;

// Base of the widgets that play their content as pages with transition effects (text, table,
// picture). Each page runs a cycle of three phases driven by run(), one call per 25 ms tick:
// the in-effect, the stay, the out-effect; then the next page becomes current.
// Durations are set in tenths of a second and kept in ticks, four per tenth.
class CLedAnimateItem : public CLedBaseItem
{
    Q_OBJECT
public:
    enum Phase { PhaseIn = 0, PhaseStay = 1, PhaseOut = 2 };

    CLedAnimateItem(QWidget *parent, const QRect &rect);
    ~CLedAnimateItem() override;

    // Makes the next page's picture current; called at the end of each cycle.
    virtual void refreshContent() = 0;
    // Number of pages or pictures.
    virtual int pageCount() = 0;
    virtual void setEffectIn(int number);
    virtual void setTimeIn(int units);
    virtual void setTimeStay(int units);
    virtual void setEffectOut(int number);
    virtual void setTimeOut(int units);
    virtual void setNoEffect();
    virtual void setRandomEffect();

    int effectIn() const { return m_EffectIn; }
    int effectOut() const { return m_EffectOut; }
    int timeIn() const { return m_TimeIn / 4; }
    int timeStay() const { return m_TimeStay / 4; }
    int timeOut() const { return m_TimeOut / 4; }

    // Percentage of the in-effect (out-effect) done, 0..100. A phase of length 0 counts as done.
    int progressIn() const;
    int progressOut() const;

    // Deletes both page pictures and clears the pointers.
    void clearPixmaps();
    // Deletes both effect objects and clears the pointers.
    void clearEffects();
    // Called by a subclass just before it replaces the current page picture: when the out-effect
    // leaves the page on the screen, the page is kept to lie under the next page's in-effect.
    void keepPreviousPage();
    // Lets random effects choose a new inner effect for the next cycle.
    void reselectRandomEffects();

    // Writes the effect keys of a region node: "EffectPlay" and "EffectClear" (the effect numbers),
    // then "IntervalPlay", "IntervalRemain" and "IntervalClear", the in, stay and out tick counts
    // times factor: 4 in project files, 25 in the controller's files (milliseconds).
    void saveEffects(CFreeNode *node, int factor);
    // Reads those keys from a node's "Attribute" children: the effect numbers through the effect
    // setters, each tick count as the value divided by divisor, truncated, from 0 up to what the
    // pages' time boxes offer (MaxTimeUnits, 4 ticks each). Other keys are ignored; a missing key
    // keeps the current value.
    void loadEffects(const QList<CFreeNode *> &attributes, int divisor);
    // The most the effect pages' time boxes take. A file's larger time went to the sign as
    // milliseconds past what 32 bits hold, a negative one as it was.
    static constexpr int MaxTimeUnits = 9999;

    // Paints the frame of the current phase: nothing without a current page; the in-effect, the
    // page itself or the out-effect otherwise, with the painter's opacity set to m_Opacity.
    void drawFrame(QPainter *painter);

    CLedBaseAnimate *p_effectIn = nullptr;
    CLedBaseAnimate *p_effectOut = nullptr;
    int m_Phase = PhaseIn;
    int m_Tick = 0;
    QPixmap *p_curPixmap = nullptr;
    // A separate object from p_curPixmap (QPixmap shares the pixels implicitly), so replacing or
    // deleting either never leaves the other dangling.
    QPixmap *p_prevPixmap = nullptr;
    int m_EffectIn = 0;
    int m_TimeIn = 120;
    int m_TimeStay = 120;
    int m_EffectOut = 0;
    int m_TimeOut = 120;

    // Whether the widget rests (see RestTicks).
    bool isResting() const { return m_RestTimer != 0; }
    // Ends a rest: its ticks counted (when the widget still rests on the same page), the timer
    // started again when the widget ticks and is shown. For a change that comes without a paint.
    void endRest();

public slots:
    // One tick of the page cycle.
    void run();

protected:
    void paintEvent(QPaintEvent *event) override;

    // A frame that stays the same from tick to tick: nothing (no page) or a page at rest (the
    // stay), at an opacity and a size. A tick asks for no drawing while the widget shows that
    // very frame whole; a preview of a page at rest drew itself 40 times a second for nothing.
    struct RestingFrame
    {
        bool resting = false;
        qint64 page = 0;
        float opacity = 0;
        QSize size;
        bool operator==(const RestingFrame &o) const
        {
            return resting && o.resting && page == o.page && opacity == o.opacity && size == o.size;
        }
    };
    // The frame the widget draws now; not resting during an effect.
    virtual RestingFrame restingFrame() const;
    // Called by a paint of the widget after it drew: what it drew, when it drew all of the widget.
    void noteDrawn(const QPaintEvent *event);
    // Asks for a drawing unless the widget shows its frame whole already; whether it asked.
    bool repaintIfChanged();

    // A page at rest for RestTicks or more does not tick: the timer stops until just before the
    // stay ends, and the ticks of the rest are counted when it wakes (so m_Tick stands still
    // meanwhile). Hundreds of regions at rest took a timer event each every 25 ms. Only a run the
    // timer drives rests; a change of what the widget shows, of its times or effects, its being
    // hidden or stopped ends the rest.
    static constexpr int RestTicks = 40;
    // The tick has nothing to show until the widget's content changes: it stops, and looks again
    // every second (a subclass whose content changes without a paint says so with endRest).
    void restWithoutPage();
    void timerEvent(QTimerEvent *event) override;
    void tickStopped() override;

private:
    // Rests when the tick has just left the widget at rest for long enough.
    void restIfLong();
    void startRest(int ticks);
    RestingFrame m_Drawn;
    int m_RestTimer = 0;
    int m_RestFromTick = 0;
    qint64 m_RestFromMs = 0;
    RestingFrame m_RestFrame;
};

#endif // CLEDANIMATEITEM_H
