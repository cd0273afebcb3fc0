#ifndef CLEDSCREENCONTROL_H
#define CLEDSCREENCONTROL_H

#include <QWidget>

class CLedScreen;

// The transparent overlay of the editing canvas: it lies over the screen's display area, shares the
// programs' origin and receives the canvas's mouse events.
class CLedScreenControl : public QWidget
{
    Q_OBJECT
public:
    explicit CLedScreenControl(CLedScreen *screen);
    ~CLedScreenControl() override;

signals:
    // A press made another region current.
    void ControlChanged();
    // The pointer moved while the current region was being dragged (moved or resized).
    void rectChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    CLedScreen *screen;
};

#endif // CLEDSCREENCONTROL_H
