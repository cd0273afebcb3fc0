#ifndef CLEDBASEANIMATE_H
#define CLEDBASEANIMATE_H

#include <QRect>
#include <QRegion>
#include <QVector>
#include <QtGlobal>

class QPainter;
class QPixmap;
class QPainterPath;

// The number of a transition effect as regions, project files and download files store it.
// 0 random, 1 immediately, 2..88 the effects offered for entry and exit, 89 one that paints
// nothing and is offered nowhere, -1 the exit that leaves the content on the screen.
// Every number outside 0..89 behaves as -1.
using LED_Effect_Type = int;
constexpr LED_Effect_Type LED_Effect_KeepContent = -1;
constexpr LED_Effect_Type LED_Effect_Random = 0;
constexpr LED_Effect_Type LED_Effect_Immediately = 1;
constexpr LED_Effect_Type LED_Effect_LastOffered = 88;
constexpr LED_Effect_Type LED_Effect_Mosaics = 89;

// One transition effect: paints one frame of a page for a given progress. Objects are made by
// createAnimate / createContinueAnimate and deleted through this base class.
class CLedBaseAnimate
{
public:
    CLedBaseAnimate() = default;
    virtual ~CLedBaseAnimate();

    // Chooses a new inner effect; only the random effect does anything here.
    virtual void reselect();
    virtual bool isRandom() const;
    // False when the owner should end the phase at the next tick (the immediate effect).
    virtual bool isAnimated();
    // Paints one frame into the inclusive rectangle (left, top)..(right, bottom). content is the
    // page picture; progress is 0..100 for the numbered effects and a pixel offset for the
    // continuous moves; second is the previous page (may be null). Always returns 1.
    virtual int draw(QPainter *painter, int left, int top, int right, int bottom,
                     const QPixmap *content, int progress, const QPixmap *second) = 0;

private:
    Q_DISABLE_COPY(CLedBaseAnimate)
};

// Base of every numbered effect (0..89). A numbered effect's draw paints, for its in-effect,
// the content at the progress (and the old page where the content is not yet shown, when
// given); for its out-effect (isExit) the disappearance, never the old page.
class CLedAnimate : public CLedBaseAnimate
{
public:
    CLedAnimate() = default;

    // False only for the fallback out-effect that leaves the page on the screen: the owner then
    // keeps the finished page under the next page's in-effect.
    bool clearScreen = true;
    // True for an out-effect.
    bool isExit = false;
};

// ---- Drawing helpers shared by every effect -------------------------------------------------

// Progress limited to 0..100, so that no table lookup or step count leaves its range.
int clampEffectProgress(int progress);

// Step count for a step total: trunc(p * total / 100.0 + 0.5), with p first limited to 0..100.
int effectStepCount(int progress, int total);
// The same, and never above total.
int effectLimitedStepCount(int progress, int total);

// Paints the content's part (x, y, w, h) into the target (x2, y2, w2, h2), scaling when the sizes
// differ. A part or target with a width or height of 0 or less paints nothing (QPainter would read
// a 0-wide source as "to the pixmap's edge"); a source reaching beyond the pixmap is cut to it and
// its target shrinks in proportion. Returns true when something was painted.
bool drawPixmapPart(QPainter *painter, const QPixmap *pixmap, int x, int y, int w, int h,
                    int x2, int y2, int w2, int h2);
// The content's part (x, y, w, h) at the same place.
bool drawPixmapInPlace(QPainter *painter, const QPixmap *pixmap, int x, int y, int w, int h);
// Paints many unscaled parts of the pixmap at once, each moved by (dx, dy): for effects that
// show hundreds of small pieces per frame (blocks, stripes, lines), where one blit per piece
// would cost far more than its pixels. Each part is cut to the pixmap as drawPixmapPart does;
// empty parts are skipped. Returns true when something was painted.
bool drawPixmapParts(QPainter *painter, const QPixmap *pixmap, const QVector<QRect> &parts,
                     int dx = 0, int dy = 0);
// Fills (x, y, w, h) with copies of the tile side by side, the tile's pixel (phaseX, phaseY)
// (taken modulo the tile's size) at the top-left corner. Paints nothing for an empty target or
// tile. Returns true when something was painted.
bool drawTiledPart(QPainter *painter, const QPixmap &tile, int x, int y, int w, int h, int phaseX, int phaseY);
// Fills the path (odd-even rule) with the pixmap in place, as if the pixmap were drawn whole and
// seen only inside the path. Nothing is painted outside the pixmap (a page smaller than the
// region is not repeated). Returns true when something was painted.
bool fillPathWithPixmap(QPainter *painter, const QPixmap *pixmap, const QPainterPath &path);

// Paints the pixmap in place, seen only inside the region (and the painter's own clip). Two
// regions that do not overlap paint every pixel once, as a frame composed beforehand would.
// Paints nothing for an empty region. Returns true when something was painted.
bool drawPixmapInRegion(QPainter *painter, const QPixmap *pixmap, const QRegion &region);

// A region made row by row from the runs of pixels each row holds: equal neighbouring rows
// become one band, and the rectangles come out in the order QRegion takes them unsorted, so
// a region of a thousand rows costs a thousand rectangles and no merging. Rows are added from
// the top down; a row's runs are added from the left, must not overlap or touch, and may be
// empty (they are skipped).
class EffectRegionRows
{
public:
    void beginRow(int y);
    void addRun(int from, int to);
    QRegion region();

private:
    void closeRow();

    QVector<QRect> m_rects;
    QVector<QRect> m_row; // the open row's runs, one pixel high
    int m_y = -1;
    int m_bandStart = 0;   // index of the last band's first rectangle
    int m_bandBottom = -2; // the last band's bottom row
};

// sin(k degrees) for k = 0..90. Index through effectSine, which keeps the index in range.
extern const double gSineTable[91];
double effectSine(int degrees);

#endif // CLEDBASEANIMATE_H
