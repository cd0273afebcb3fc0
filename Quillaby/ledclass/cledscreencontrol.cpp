#include "cledscreencontrol.h"

#include "cledscreen.h"

CLedScreenControl::CLedScreenControl(CLedScreen *s)
    : QWidget(s), screen(s)
{
    setMouseTracking(true);
    setGeometry(5, 5, s ? s->Width : 0, s ? s->Height : 0);
}

CLedScreenControl::~CLedScreenControl()
{
    screen = nullptr;
}
