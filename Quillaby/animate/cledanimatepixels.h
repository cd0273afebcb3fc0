#ifndef CLEDANIMATEPIXELS_H
#define CLEDANIMATEPIXELS_H

// Builders of the effects that compose a frame image of their own: from the content and the
// old page pixel by pixel (scan line by scan line), or from a stretched copy of the content.
// Every image made here is premultiplied 32-bit and starts fully transparent, so pixels an
// effect does not set leave the widget's background visible.

#include <QImage>
#include <QPainter>

#include <vector>

class QPainter;
class QPixmap;

// The page as a W x H image whose pixels may be read as premultiplied ARGB. A page of another
// size (a region resized between two pages) is placed at the top-left corner and cut, and the
// rest stays transparent: nothing is ever read beyond the page.
QImage effectPageImage(const QPixmap *page, int W, int H);
// A fully transparent W x H image.
QImage effectBlankImage(int W, int H);

// Copies the source's pixels at (x, y) and its mirror images across the target's centre lines,
// (W - 1 - x, y), (W - 1 - x, H - 1 - y) and (x, H - 1 - y), to the same places of the target, in
// that order (W x H: the target's size). Positions outside either picture are skipped.
void setMirroredPixels(QImage *target, const QImage *source, int x, int y);

// The dotted spreads: column x0 + i of the target (i = 0 .. group - 1) receives the source column
// x0 / group's pixels at the rows i, i + group, ...; rows likewise. Other pixels are not touched.
void spreadColumns(QImage *target, const QImage *source, int x0, int group);
void spreadRows(QImage *target, const QImage *source, int y0, int group);
// Spreads every line of the source: direction 0 columns from the left, 1 rows from the top,
// 2 columns from the right edge down in steps of group, 3 rows from the bottom. The dots effect
// reads the same picture without making it; this whole picture is its reference.
void spreadImage(QImage *target, const QImage *source, int direction, int group);
// Merges the first lines of a stretched source back into the target, group into one: count is
// how many source lines are in play (the dots and zoom effects).
void drawGroup(QImage *target, QImage *source, int count, int direction, int group);

// Diagonal wipe from a corner (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left).
void drawDiagonalWipe(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                      int progress, bool exit, int corner);
// Blinds that roll in by lines in blocks of eight, from side 0 left, 1 top, 2 right, 3 bottom.
void drawRollBlinds(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                    int progress, bool exit, int side);
// A circle around the centre: `opening` shows the content inside a growing radius, otherwise
// outside a shrinking one.
void drawCircleReveal(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                      int progress, bool exit, bool opening);

// A scratch picture an effect keeps from frame to frame, so that a frame neither allocates nor
// clears one: premultiplied 32-bit, made fully transparent when first asked for and whenever
// the size asked for changes; what a frame writes into it stays for the next one.
class EffectCanvas
{
public:
    // The w x h scratch picture in a 32-bit format, or null for an empty size.
    QImage *image(int w, int h, QImage::Format format = QImage::Format_ARGB32_Premultiplied);
    // The height of a band of a picture `width` pixels wide that stays in the processor's cache
    // while it is written and drawn: a multiple of four, at least four, and no more than the
    // height (rounded up to four) needs.
    static int bandRows(int width, int height);
    // A w x h picture over storage the canvas keeps and only ever enlarges, so pictures of a new
    // size every frame take no fresh memory; valid until the next call. Its pixels are whatever
    // was left there.
    QImage view(int w, int h, QImage::Format format);

private:
    QImage m_image;
    std::vector<quint32> m_store;
};

// Composes count pixels of a row from two: to[x] = a[x] where pattern[x mod 16] is 0xffffffff,
// b[x] where it is 0 (transparent when b is null). Stripes, blocks and alternate pixels repeat
// every 16 pixels or a divisor of it, so the whole mask sits in registers.
void selectPeriodic(QRgb *to, const QRgb *a, const QRgb *b, const quint32 *pattern, int count);

// Composes a W x H frame in the canvas band by band and draws each band at its place (its left
// edge at x), so the frame is never whole in memory and each band is drawn while it is still in
// the cache.
// compose(y, line) writes the W pixels of row y into line; a pixel left transparent shows what
// was there. format: the band's format; Format_RGB32 only when every pixel written is opaque,
// which draws as a plain copy.
template <class Compose>
void drawComposedRows(QPainter *painter, EffectCanvas *canvas, int W, int H, QImage::Format format, Compose compose,
                      int x = 0)
{
    if (!painter || W <= 0 || H <= 0)
        return;
    EffectCanvas local;
    if (!canvas)
        canvas = &local;
    const int band = EffectCanvas::bandRows(W, H);
    QImage *scratch = canvas->image(W, band, format);
    if (!scratch)
        return;
    uchar *bits = scratch->bits();
    const qsizetype stride = scratch->bytesPerLine();
    for (int y0 = 0; y0 < H; y0 += band) {
        const int y1 = qMin(H, y0 + band);
        for (int y = y0; y < y1; ++y)
            compose(y, reinterpret_cast<QRgb *>(bits + stride * (y - y0)));
        painter->drawImage(QPoint(x, y0), *scratch, QRect(0, 0, W, y1 - y0));
    }
}

// Paints the content's column sx, all H rows, stretched over the w columns from x: the pixels
// of drawPixmapPart(painter, content, sx, 0, 1, H, x, 0, w, H), each row filled with its one
// pixel through a band of the canvas and drawn as a plain copy, where the scaled drawing would
// sample every pixel. A painter that smooths or turns its drawings scales as before.
void drawColumnSmear(QPainter *painter, const QPixmap *content, int sx, int x, int w, int H, EffectCanvas *canvas);

// Dots (dotted) or zoom: the content spread or stretched into a picture X four times as long
// flies in from the far edge of direction 0 left, 1 top, 2 right, 3 bottom, then gathers, four
// lines into one, until it is whole. canvas: the effect's own scratch picture (null: one for
// this frame only).
void drawFlyAndGather(QPainter *painter, const QPixmap *content, int W, int H, int direction, int progress,
                      bool exit, bool dotted, EffectCanvas *canvas = nullptr);
// The content scaled to `size` without smoothing, ignoring its proportions: the pixels of
// content.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation); at the content's own
// width made with a copy per row from the rows the scaling takes.
QPixmap scaledWholePixels(const QPixmap &content, const QSize &size);

// Film or focus: a strip growing from the right edge (direction 0), the bottom (1), the left (2)
// or the top (3), filled with copies of the content squeezed to its width (keepProportions: in
// both axes) as they lie on a sheet tiled from its top-left corner.
void drawTileStrip(QPainter *painter, const QPixmap *content, int W, int H, int direction, int progress,
                   bool exit, bool keepProportions, EffectCanvas *canvas = nullptr);

#endif // CLEDANIMATEPIXELS_H
