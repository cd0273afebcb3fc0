/*
 * Draws one frame of a strip of tiles: the subclass supplies the direction, and drawTileStrip
 * paints from it, the progress and isExit.
 */
#include "cledanimatefilm.h"

#include "cledanimatepixels.h"


int CLedAnimateFilm::draw(QPainter *painter, int left, int top, int right, int bottom,
                          const QPixmap *content, int progress, const QPixmap *second)
{
    Q_UNUSED(second) // the old page is not painted
    initDirection();
    // direction holds the subclass's value only once initDirection has run; before that it is 0,
    // the left case.
    drawTileStrip(painter, content, right - left + 1, bottom - top + 1, direction, progress, isExit, false,
                  &m_canvas);
    return 1;
}

void CLedAnimateFilmLeft::initDirection()
{
    direction = 0;
}

void CLedAnimateFilmTop::initDirection()
{
    direction = 1;
}

void CLedAnimateFilmRight::initDirection()
{
    direction = 2;
}

void CLedAnimateFilmBottom::initDirection()
{
    direction = 3;
}
