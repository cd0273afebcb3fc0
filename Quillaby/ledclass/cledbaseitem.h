#ifndef CLEDBASEITEM_H
#define CLEDBASEITEM_H

#include <QLabel>

class QHideEvent;
class QShowEvent;
class QTimer;

// Base of the preview widgets of regions (all but the media widget): a label placed on the
// region's rectangle, with the preview's opacity and a tick source. It takes no input: the
// canvas overlay above the programs handles the mouse.
class CLedBaseItem : public QLabel
{
    Q_OBJECT
public:
    // Placed at rect's top-left, sized (right - left + 1) x (bottom - top + 1). The rectangle is
    // not kept: later geometry changes go through the widget.
    CLedBaseItem(QWidget *parent, const QRect &rect);
    ~CLedBaseItem() override;

    // Whether the preview plays: on, the tick runs while the widget is shown and stops while it is
    // hidden. Of a large project's thousands of regions only those of the program on the canvas
    // are shown, and the hidden ones' timers kept the window's thread busy while nothing moved.
    // A region hidden keeps the frame it had and plays on from it once shown again.
    void setTicking(bool on);
    bool isTicking() const { return m_Ticking; }
    // Shown and not hidden since (a minimized window hides its widgets too, though they stay
    // visible to Qt).
    bool isPlayingShown() const { return m_Shown; }

    // The preview's picture changed: it is drawn again in the canvas's next frame, together with
    // every other preview that changed by then. Frames come at most every FrameMs, on a grid all
    // previews share, and the program the widget lies on draws the rectangle: Qt clips every
    // widget it is asked to draw against each sibling above it, so the previews of a program of
    // hundreds of overlapping regions, each drawn on its own at its own moment, kept a core busy
    // doing nothing but that.
    void repaintPreview();
    // For a preview that shows the time (a clock, a count): drawn again at every whole second of
    // the wall clock while it ticks and is shown, all such previews in one frame. Each ticking on
    // a second of its own drew every region it overlaps once a second per such preview.
    void repaintEverySecond();
    static constexpr int FrameMs = 25;

    // The widget's tick source, a child of the widget; each subclass sets its interval and connects
    // it, and turns it on and off through setTicking.
    QTimer *p_timer = nullptr;
    // Opacity 0.0..1.0 of the preview; every subclass sets its painter's opacity to it.
    float m_Opacity = 1.0f;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // The widget was shown (again), after its tick started: a subclass brings up to date what
    // depends on the time, and resumes what plays besides the tick (a movie).
    virtual void playShown() {}
    // The widget was hidden, after its tick stopped: a subclass pauses what plays besides it.
    virtual void playHidden() {}
    // The tick was stopped (hidden, or set not to tick), before playHidden.
    virtual void tickStopped() {}

private:
    friend struct PreviewFrames;
    bool m_Ticking = false;
    bool m_Shown = false;
    // Listed for the next frame, or for every whole second.
    bool m_DueInFrame = false;
    bool m_OnTheSecond = false;
};

#endif // CLEDBASEITEM_H
