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

protected:
    CLedScreen *screen;
};

#endif // CLEDSCREENCONTROL_H
