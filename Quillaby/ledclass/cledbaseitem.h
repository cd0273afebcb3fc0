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

private:
    bool m_Ticking = false;
    bool m_Shown = false;
};

#endif // CLEDBASEITEM_H
