#include "cledanimatepixels.h"

#include "cledbaseanimate.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const QRgb *line(const QImage &image, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y));
}

QRgb *line(QImage *image, int y)
{
    return reinterpret_cast<QRgb *>(image->scanLine(y));
}

bool is32Bit(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QImage effectBlankImage(int W, int H)
{
    if (W <= 0 || H <= 0)
        return QImage();
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

QImage effectPageImage(const QPixmap *page, int W, int H)
{
    if (W <= 0 || H <= 0)
        return QImage();
    if (page && !page->isNull() && page->width() == W && page->height() == H) {
        const QImage image = page->toImage();
        // Opaque 32-bit pixels read the same in both layouts: no conversion pass needed.
        return is32Bit(image) ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage image = effectBlankImage(W, H);
    if (page && !page->isNull()) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(0, 0, *page);
    }
    return image;
}

void setMirroredPixels(QImage *target, const QImage *source, int x, int y)
{
    if (!target || !source || !is32Bit(*target) || !is32Bit(*source))
        return;
    const int W = target->width();
    const int H = target->height();
    const QPoint points[4] = {{x, y}, {W - 1 - x, y}, {W - 1 - x, H - 1 - y}, {x, H - 1 - y}};
    for (const QPoint &p : points) {
        // A position outside either picture is left alone: nothing is read or written beyond them.
        if (p.x() < 0 || p.y() < 0 || p.x() >= W || p.y() >= H || p.x() >= source->width() || p.y() >= source->height())
            continue;
        line(target, p.y())[p.x()] = line(*source, p.y())[p.x()];
    }
}

void spreadColumns(QImage *target, const QImage *source, int x0, int group)
{
    if (!target || !source || group <= 0 || !is32Bit(*target) || !is32Bit(*source))
        return;
    const int c = x0 / group;
    if (c < 0 || c >= source->width())
        return;
    const int rows = qMin(target->height(), source->height());
    // Row by row: on row y only the column x0 + (y mod group) receives a pixel.
    for (int y = 0; y < rows; ++y) {
        const int x = x0 + y % group;
        if (x >= 0 && x < target->width())
            line(target, y)[x] = line(*source, y)[c];
    }
}

void spreadRows(QImage *target, const QImage *source, int y0, int group)
{
    if (!target || !source || group <= 0 || !is32Bit(*target) || !is32Bit(*source))
        return;
    const int c = y0 / group;
    if (c < 0 || c >= source->height())
        return;
    const int columns = qMin(target->width(), source->width());
    for (int i = 0; i < group; ++i) {
        const int y = y0 + i;
        if (y < 0 || y >= target->height())
            continue;
        QRgb *to = line(target, y);
        const QRgb *from = line(*source, c);
        for (int x = i; x < columns; x += group)
            to[x] = from[x];
    }
}

void spreadImage(QImage *target, const QImage *source, int direction, int group)
{
    if (!target || group <= 0)
        return;
    switch (direction) {
    case 0:
        for (int x0 = 0; x0 < target->width(); x0 += group)
            spreadColumns(target, source, x0, group);
        break;
    case 1:
        for (int y0 = 0; y0 < target->height(); y0 += group)
            spreadRows(target, source, y0, group);
        break;
    case 2:
        for (int x0 = target->width() - group; x0 >= 0; x0 -= group)
            spreadColumns(target, source, x0, group);
        break;
    case 3:
        for (int y0 = target->height() - group; y0 >= 0; y0 -= group)
            spreadRows(target, source, y0, group);
        break;
    default:
        break;
    }
}

namespace {

// drawGroup over any source of pixels: at(x, y) reads the source pixel, for x below sourceWidth
// and y below sourceHeight.
template <class Source>
void groupLines(QImage *target, const Source &at, int sourceWidth, int sourceHeight, int count, int direction,
                int group)
{
    if (!target || group <= 1 || !is32Bit(*target))
        return;
    const bool rows = direction == 1 || direction == 3;
    const int E = rows ? target->height() : target->width();
    const int sourceLength = rows ? sourceHeight : sourceWidth;
    count = qBound(0, count, sourceLength);
    const int over = count - E;
    if (over < 0)
        return;
    // The number of source lines merged, group into one.
    const int d = over % (group - 1) + group * (over / (group - 1));

    if (!rows) {
        if (direction != 0 && direction != 2)
            return;
        const int W = target->width();
        const int height = qMin(target->height(), sourceHeight);
        // Row by row, in the order the columns are written, so the later write still wins.
        for (int y = 0; y < height; ++y) {
            QRgb *to = line(target, y);
            if (direction == 0) {
                for (int i = y % group; i < qMin(d, count); i += group) {
                    if (i / group < W)
                        to[i / group] = at(i, y);
                }
                for (int i = d; i < count; ++i) {
                    const int t = i + d / group - d;
                    if (t >= 0 && t < W)
                        to[t] = at(i, y);
                }
            } else {
                const int width = sourceWidth;
                for (int i = width - 1; i >= width - count; --i) {
                    if (i >= width - d) {
                        if (i % group == y % group && i / group < W)
                            to[i / group] = at(i, y);
                        continue;
                    }
                    const int t = count + i - width;
                    if (t >= 0 && t < W)
                        to[t] = at(i, y);
                    else if (t > W && y == 0)
                        qDebug() << "out!" << i << count << width - d;
                }
            }
        }
        return;
    }

    const int H = target->height();
    const int width = qMin(target->width(), sourceWidth);
    const int height = sourceHeight;
    auto merge = [&](int j, int t) {
        if (t < 0 || t >= H)
            return;
        QRgb *to = line(target, t);
        for (int x = j % group; x < width; x += group)
            to[x] = at(x, j);
    };
    auto whole = [&](int j, int t) {
        if (t < 0 || t >= H)
            return;
        QRgb *to = line(target, t);
        for (int x = 0; x < width; ++x)
            to[x] = at(x, j);
    };
    if (direction == 1) {
        for (int j = 0; j < count; ++j) {
            if (j < d)
                merge(j, j / group);
            else
                whole(j, j + d / group - d);
        }
    } else {
        for (int j = height - 1; j >= height - count; --j) {
            if (j >= height - d)
                merge(j, j / group);
            else
                whole(j, count + j - height);
        }
    }
}

} // namespace

void drawGroup(QImage *target, QImage *source, int count, int direction, int group)
{
    if (!source || !is32Bit(*source))
        return;
    const QImage &image = *source;
    groupLines(target, [&image](int x, int y) { return line(image, y)[x]; }, image.width(), image.height(), count,
               direction, group);
}

void drawDiagonalWipe(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                      int progress, bool exit, int corner)
{
    if (!painter || W <= 0 || H <= 0)
        return;
    const int D = W + H;
    int n = effectLimitedStepCount(progress, D);
    if (exit)
        n = D - n;
    // On row j the content's pixels form one run from the corner's side, and the old page (for
    // the in-effect) the rest of the row.
    const bool old = !exit && second;
    auto run = [&](int j, int *from, int *to) {
        *from = 0;
        *to = 0;
        switch (corner) {
        case 0: // i + j <= n
            *to = n - j + 1;
            break;
        case 1: // (W - i) + j <= n
            *from = W + j - n;
            *to = W;
            break;
        case 2: // i + j >= D - n
            *from = D - n - j;
            *to = W;
            break;
        default: // (W - i) + j >= D - n
            *to = j + n - H + 1;
            break;
        }
        *from = qBound(0, *from, W);
        *to = qBound(*from, *to, W);
    };
    if (qint64(W) * H <= 256 * 256) {
        // A small region: the clip regions would cost more to set up than the pixels; the rows
        // are composed in a band instead, each from two or three runs.
        const QImage page = effectPageImage(content, W, H);
        const QImage under = old ? effectPageImage(second, W, H) : QImage();
        drawComposedRows(painter, nullptr, W, H, QImage::Format_ARGB32_Premultiplied, [&](int j, QRgb *to) {
            int from = 0, end = 0;
            run(j, &from, &end);
            const QRgb *rest = old ? line(under, j) : nullptr;
            auto fill = [&](int a, int b) {
                if (b <= a)
                    return;
                if (rest)
                    std::memcpy(to + a, rest + a, sizeof(QRgb) * size_t(b - a));
                else
                    std::memset(to + a, 0, sizeof(QRgb) * size_t(b - a));
            };
            fill(0, from);
            if (end > from)
                std::memcpy(to + from, line(page, j) + from, sizeof(QRgb) * size_t(end - from));
            fill(end, W);
        });
        return;
    }
    // A larger one: two regions drawn straight from the pictures.
    EffectRegionRows shown, covered;
    for (int j = 0; j < H; ++j) {
        int from = 0, to = 0;
        run(j, &from, &to);
        shown.beginRow(j);
        shown.addRun(from, to);
        if (old) {
            covered.beginRow(j);
            covered.addRun(0, from);
            covered.addRun(to, W);
        }
    }
    drawPixmapInRegion(painter, content, shown.region());
    if (old)
        drawPixmapInRegion(painter, second, covered.region());
}

namespace {

// The runs of a set of lines (shown[i] true) as [from, to) pairs, or of the lines not in it.
std::vector<std::pair<int, int>> lineRuns(const std::vector<char> &shown, bool inSet)
{
    std::vector<std::pair<int, int>> runs;
    const int N = int(shown.size());
    for (int i = 0; i < N;) {
        if ((shown[size_t(i)] != 0) != inSet) {
            ++i;
            continue;
        }
        int end = i;
        while (end < N && (shown[size_t(end)] != 0) == inSet)
            ++end;
        runs.emplace_back(i, end);
        i = end;
    }
    return runs;
}

} // namespace

void drawRollBlinds(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                    int progress, bool exit, int side)
{
    if (!painter || W <= 0 || H <= 0)
        return;
    const bool columns = side == 0 || side == 2;
    const int N = columns ? W : H;
    const int S = N <= 8 ? N : N / 8 + 7;
    int k = effectStepCount(progress, S);
    if (exit)
        k = S - k;
    // Line i (counted from the starting side) shows once its block has started and its place
    // in the block is reached: block i / 8 starts one step after the block before it.
    std::vector<char> shown(size_t(N), 0);
    for (int i = 0; i < N; ++i) {
        if (i / 8 + i % 8 < k)
            shown[size_t(side >= 2 ? N - 1 - i : i)] = 1;
    }
    // Only the seven blocks in progress are cut; the rest are whole, shown or not: a handful of
    // runs, each a rectangle across the whole region.
    auto region = [&](bool inSet) {
        QVector<QRect> rects;
        for (const auto &run : lineRuns(shown, inSet))
            rects.push_back(columns ? QRect(run.first, 0, run.second - run.first, H)
                                    : QRect(0, run.first, W, run.second - run.first));
        QRegion result;
        if (!rects.isEmpty())
            result.setRects(rects.constData(), rects.size());
        return result;
    };
    drawPixmapInRegion(painter, content, region(true));
    if (!exit && second)
        drawPixmapInRegion(painter, second, region(false));
}

namespace {

// The offset from the centre that decides a line of the circle. The quarter from the centre
// outwards is mirrored onto the whole picture; on an even size the two middle lines are
// written twice, and the later write stands: the larger offset when the circle opens (its
// offsets rise from the centre), the smaller when it closes (they fall towards it).
std::vector<int> circleOffsets(int length, bool opening)
{
    const int half = length / 2;
    std::vector<int> offsets(size_t(length), 0);
    for (int p = 0; p < length; ++p) {
        const int direct = half - p;                // p = half - offset, in the first quarter
        const int mirrored = p - (length - 1 - half); // p = length - 1 - (half - offset)
        const bool directOk = direct >= 0 && direct <= half;
        const bool mirroredOk = mirrored >= 0 && mirrored <= half;
        int offset;
        if (directOk && mirroredOk)
            offset = opening ? qMax(direct, mirrored) : qMin(direct, mirrored);
        else
            offset = directOk ? direct : mirrored;
        offsets[size_t(p)] = offset;
    }
    return offsets;
}

} // namespace

void drawCircleReveal(QPainter *painter, const QPixmap *content, const QPixmap *second, int W, int H,
                      int progress, bool exit, bool opening)
{
    if (!painter || W <= 0 || H <= 0)
        return;
    const int a = W / 2;
    const int b = H / 2;
    const int R = static_cast<int>(std::sqrt(double(a) * a + double(b) * b) + 0.5);
    const int r = effectLimitedStepCount(progress, R);
    const int radius = opening == exit ? R - r : r;
    const qint64 r2 = qint64(radius) * radius;

    const std::vector<int> dx = circleOffsets(W, opening);
    const std::vector<int> dy = circleOffsets(H, opening);
    // The offsets fall to the centre and rise again, so on every row the pixels within the
    // radius form one run: those whose offset is at most the row's limit. first[v] and last[v]
    // are the first and last column whose offset is at most v.
    const int maxOffset = *std::max_element(dx.begin(), dx.end());
    std::vector<int> first(size_t(maxOffset) + 1, W), last(size_t(maxOffset) + 1, -1);
    for (int x = 0; x < W; ++x) {
        const int v = dx[size_t(x)];
        first[size_t(v)] = qMin(first[size_t(v)], x);
        last[size_t(v)] = qMax(last[size_t(v)], x);
    }
    for (int v = 1; v <= maxOffset; ++v) {
        first[size_t(v)] = qMin(first[size_t(v)], first[size_t(v) - 1]);
        last[size_t(v)] = qMax(last[size_t(v)], last[size_t(v) - 1]);
    }
    const bool old = !exit && second;
    EffectRegionRows shown, covered;
    for (int y = 0; y < H; ++y) {
        const qint64 dy2 = qint64(dy[size_t(y)]) * dy[size_t(y)];
        // Within: dx * dx + dy2 <= r2 when opening, < r2 when closing (the content is outside).
        const qint64 limit2 = opening ? r2 - dy2 : r2 - dy2 - 1;
        int from = 0, to = 0; // the run within
        if (limit2 >= 0) {
            const int v = qMin<qint64>(maxOffset, static_cast<qint64>(std::sqrt(double(limit2))));
            // The largest offset whose square fits, exactly.
            int u = v;
            while (u < maxOffset && qint64(u + 1) * (u + 1) <= limit2)
                ++u;
            while (u >= 0 && qint64(u) * u > limit2)
                --u;
            if (u >= 0 && last[size_t(u)] >= 0) {
                from = first[size_t(u)];
                to = last[size_t(u)] + 1;
            }
        }
        shown.beginRow(y);
        covered.beginRow(y);
        if (opening) {
            shown.addRun(from, to);
            if (old) {
                covered.addRun(0, from);
                covered.addRun(to, W);
            }
        } else {
            shown.addRun(0, from);
            shown.addRun(to, W);
            if (old)
                covered.addRun(from, to);
        }
    }
    drawPixmapInRegion(painter, content, shown.region());
    if (old)
        drawPixmapInRegion(painter, second, covered.region());
}

QImage *EffectCanvas::image(int w, int h, QImage::Format format)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    if (m_image.width() != w || m_image.height() != h || m_image.format() != format) {
        m_image = QImage(w, h, format);
        if (m_image.isNull())
            return nullptr;
        m_image.fill(0);
    }
    return &m_image;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define EFFECT_PIXELS_AVX2 1
// selectPeriodic over whole groups of sixteen pixels in 32-byte vectors, for processors with AVX2:
// the choice between the two pages is the bound on a large frame, and at half the instructions
// of the 16-byte form it takes half the time. Returns how many pixels it wrote.
__attribute__((target("avx2"))) int selectPeriodicAvx2(QRgb *to, const QRgb *a, const QRgb *b,
                                                       const quint32 *pattern, int count)
{
    typedef quint32 Lanes __attribute__((vector_size(32)));
    Lanes m0, m1;
    std::memcpy(&m0, pattern, sizeof m0);
    std::memcpy(&m1, pattern + 8, sizeof m1);
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        Lanes a0, a1;
        std::memcpy(&a0, a + x, sizeof a0);
        std::memcpy(&a1, a + x + 8, sizeof a1);
        a0 &= m0;
        a1 &= m1;
        if (b) {
            Lanes b0, b1;
            std::memcpy(&b0, b + x, sizeof b0);
            std::memcpy(&b1, b + x + 8, sizeof b1);
            a0 |= b0 & ~m0;
            a1 |= b1 & ~m1;
        }
        std::memcpy(to + x, &a0, sizeof a0);
        std::memcpy(to + x + 8, &a1, sizeof a1);
    }
    return x;
}

bool hasAvx2()
{
    // The processor is asked once; its answer does not change while the program runs.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

} // namespace

void selectPeriodic(QRgb *to, const QRgb *a, const QRgb *b, const quint32 *pattern, int count)
{
    int x = 0;
#ifdef EFFECT_PIXELS_AVX2
    if (hasAvx2())
        x = selectPeriodicAvx2(to, a, b, pattern, count);
#endif
#ifdef __SSE2__
    // The pattern in four registers: one mask per four pixels of the sixteen.
    const __m128i m0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern));
    const __m128i m1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern + 4));
    const __m128i m2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern + 8));
    const __m128i m3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern + 12));
    auto load = [](const QRgb *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };
    auto store = [](QRgb *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); };
    if (b) {
        auto pick = [&](int i, __m128i m) {
            store(to + i, _mm_or_si128(_mm_and_si128(load(a + i), m), _mm_andnot_si128(m, load(b + i))));
        };
        for (; x + 16 <= count; x += 16) {
            pick(x, m0);
            pick(x + 4, m1);
            pick(x + 8, m2);
            pick(x + 12, m3);
        }
    } else {
        auto keep = [&](int i, __m128i m) { store(to + i, _mm_and_si128(load(a + i), m)); };
        for (; x + 16 <= count; x += 16) {
            keep(x, m0);
            keep(x + 4, m1);
            keep(x + 8, m2);
            keep(x + 12, m3);
        }
    }
#endif
    for (; x < count; ++x) {
        const quint32 m = pattern[x % 16];
        to[x] = (a[x] & m) | (b ? b[x] & ~m : 0u);
    }
}

void drawColumnSmear(QPainter *painter, const QPixmap *content, int sx, int x, int w, int H, EffectCanvas *canvas)
{
    if (!painter || !content || content->isNull() || w <= 0 || H <= 0)
        return;
    if (painter->testRenderHint(QPainter::SmoothPixmapTransform) ||
        painter->deviceTransform().type() > QTransform::TxTranslate || sx < 0 || sx >= content->width()) {
        drawPixmapPart(painter, content, sx, 0, 1, H, x, 0, w, H);
        return;
    }
    const QImage page = content->toImage();
    if (page.format() != QImage::Format_RGB32 && page.format() != QImage::Format_ARGB32_Premultiplied) {
        drawPixmapPart(painter, content, sx, 0, 1, H, x, 0, w, H);
        return;
    }
    // Rows below a shorter content are not painted, as the cut source does not reach them.
    const int rows = qMin(H, page.height());
    drawComposedRows(painter, canvas, w, rows, page.format(), [&](int y, QRgb *to) {
        const QRgb v = reinterpret_cast<const QRgb *>(page.constScanLine(y))[sx];
        int i = 0;
#ifdef __SSE2__
        const __m128i four = _mm_set1_epi32(int(v));
        for (; i + 4 <= w; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), four);
#endif
        for (; i < w; ++i)
            to[i] = v;
    }, x);
}

QImage EffectCanvas::view(int w, int h, QImage::Format format)
{
    if (w <= 0 || h <= 0)
        return QImage();
    const size_t pixels = size_t(w) * size_t(h);
    if (m_store.size() < pixels) {
        // Grown in large steps, the old pixels not kept: an effect whose picture widens a little
        // every frame would otherwise copy the old ones and take fresh pages from the system each
        // time, a cost larger than the drawing's.
        std::vector<quint32> larger(std::max(pixels, m_store.size() * 2));
        m_store.swap(larger);
    }
    return QImage(reinterpret_cast<uchar *>(m_store.data()), w, h, w * int(sizeof(quint32)), format);
}

int EffectCanvas::bandRows(int width, int height)
{
    // About 128 KiB, so a band is written and read again while it is still in the cache.
    const int rows = qMax(4, int((32 * 1024) / qMax(1, width)) / 4 * 4);
    return qMin(rows, (height + 3) / 4 * 4);
}

namespace {

// Four copies of each of count pixels, side by side.
void stretchFour(QRgb *to, const QRgb *from, int count)
{
#ifdef __SSE2__
    for (int c = 0; c < count; ++c)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 4 * c), _mm_set1_epi32(int(from[c])));
#else
    for (int c = 0; c < count; ++c)
        to[4 * c] = to[4 * c + 1] = to[4 * c + 2] = to[4 * c + 3] = from[c];
#endif
}

#ifdef __SSE2__
template <int Lane>
void spreadFourAt(QRgb *to, const QRgb *from, int count)
{
    const __m128i zero = _mm_setzero_si128();
    auto put = [to](int c, __m128i single) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 4 * c), _mm_slli_si128(single, 4 * Lane));
    };
    int c = 0;
    for (; c + 4 <= count; c += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + c));
        const __m128i low = _mm_unpacklo_epi32(v, zero);  // v0 0 v1 0
        const __m128i high = _mm_unpackhi_epi32(v, zero); // v2 0 v3 0
        put(c, _mm_unpacklo_epi64(low, zero));
        put(c + 1, _mm_unpackhi_epi64(low, zero));
        put(c + 2, _mm_unpacklo_epi64(high, zero));
        put(c + 3, _mm_unpackhi_epi64(high, zero));
    }
    for (; c < count; ++c)
        put(c, _mm_cvtsi32_si128(int(from[c])));
}
#endif

// Groups of four pixels, count of them: group c holds from[c] at its place `lane` (0..3) and
// three transparent pixels.
void spreadFour(QRgb *to, const QRgb *from, int count, int lane)
{
#ifdef __SSE2__
    switch (lane & 3) {
    case 0:
        spreadFourAt<0>(to, from, count);
        break;
    case 1:
        spreadFourAt<1>(to, from, count);
        break;
    case 2:
        spreadFourAt<2>(to, from, count);
        break;
    default:
        spreadFourAt<3>(to, from, count);
        break;
    }
#else
    for (int c = 0; c < count; ++c) {
        for (int i = 0; i < 4; ++i)
            to[4 * c + i] = i == lane ? from[c] : 0;
    }
#endif
}

// The count pixels of a line, only those whose place x has x mod 4 = lane; the others
// transparent.
void keepEveryFourth(QRgb *to, const QRgb *from, int count, int lane)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i mask = _mm_set_epi32(lane == 3 ? -1 : 0, lane == 2 ? -1 : 0, lane == 1 ? -1 : 0, lane == 0 ? -1 : 0);
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x), _mm_and_si128(v, mask));
    }
#endif
    for (; x < count; ++x)
        to[x] = x % 4 == lane ? from[x] : 0;
}

} // namespace

// The stretched picture X, four regions long, is never made whole: a frame shows at most one
// region of it, a window of X's lines [o, o + length) placed at the target's line `at`, and in
// the gathering phase the merged lines, which are exactly the content's first (or last) q lines
// in place. X's line i is the content's line i / 4, for the dots only its pixels whose place
// across the line is i mod 4.
void drawFlyAndGather(QPainter *painter, const QPixmap *content, int W, int H, int direction, int progress,
                      bool exit, bool dotted, EffectCanvas *canvas)
{
    if (!painter || W <= 0 || H <= 0 || direction < 0 || direction > 3)
        return;
    const bool rows = direction == 1 || direction == 3;
    const int L = rows ? H : W;
    int k = effectStepCount(progress, 4 * L);
    if (exit)
        k = 4 * L - k;
    if (k <= 0)
        return;

    int o = 0, at = 0, length = 0;   // the window of X
    int placeFrom = 0, placeTo = 0;  // the content's lines in place
    const bool towardsStart = direction == 0 || direction == 1;
    if (k <= L) {
        // X flies in from the far edge: its first (or last) k lines.
        length = k;
        at = towardsStart ? L - k : 0;
        o = towardsStart ? 0 : 4 * L - k;
    } else {
        // Then it gathers. Of the k lines in play the first d = 4 q + r (q, r the quotient and
        // rest of (k - L) / 3) merge, four into one, into the q lines at the starting edge (the
        // far edge for 2 and 3), each the content's own line; the L - q lines of X after them
        // follow unmerged.
        const int over = k - L;
        const int q = over / 3;
        const int d = 4 * q + over % 3;
        length = L - q;
        if (towardsStart) {
            placeFrom = 0;
            placeTo = q;
            at = q;
            o = d;
        } else {
            placeFrom = L - q;
            placeTo = L;
            at = 0;
            o = 4 * L - k;
        }
    }

    // Under an opacity an opaque pixmap is blended a shade differently from the same pixels in
    // a premultiplied image, which every pixel of this effect once was: then the lines come from
    // such an image, and so does the band.
    const bool fullOpacity = painter->opacity() >= 1.0;
    const QImage page = fullOpacity ? effectPageImage(content, W, H)
                                    : effectPageImage(content, W, H).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A part of the content drawn in place, unscaled.
    auto drawLines = [&](const QRect &part) {
        if (fullOpacity)
            drawPixmapInPlace(painter, content, part.x(), part.y(), part.width(), part.height());
        else
            painter->drawImage(part.topLeft(), page, part);
    };
    if (placeTo > placeFrom)
        drawLines(rows ? QRect(0, placeFrom, W, placeTo - placeFrom) : QRect(placeFrom, 0, placeTo - placeFrom, H));
    if (length <= 0)
        return;

    const int phase = o % 4;     // the window's start within its group of four
    const int group = o / 4;     // the content's line of the window's first group
    const int groups = (phase + length + 3) / 4;
    const uchar *pageBits = page.constBits();
    const qsizetype pageStride = page.bytesPerLine();
    auto pageLine = [pageBits, pageStride](int y) {
        return reinterpret_cast<const QRgb *>(pageBits + pageStride * y);
    };

    if (rows && !dotted) {
        // Whole rows of the content, each up to four times: straight from the content.
        for (int t = 0; t < length; ++t) {
            if (fullOpacity)
                drawPixmapPart(painter, content, 0, (o + t) / 4, W, 1, 0, at + t, W, 1);
            else
                painter->drawImage(QPoint(0, at + t), page, QRect(0, (o + t) / 4, W, 1));
        }
        return;
    }

    // The window is written into a scratch band a few rows high and drawn band by band, so its
    // pixels are read back from the cache. The band's first line is the first of the window's
    // group of four, so every group of four pixels across a line is written whole (for the dots
    // one pixel and three transparent ones) with one store. An opaque content is stretched into
    // an opaque band, which is drawn as a plain copy.
    EffectCanvas local;
    if (!canvas)
        canvas = &local;
    const QImage::Format format = !dotted && fullOpacity && page.format() == QImage::Format_RGB32
                                      ? QImage::Format_RGB32
                                      : QImage::Format_ARGB32_Premultiplied;
    // Across the columns the window starts `shift` pixels into the band, chosen so that a pixel
    // lies at the same place within its 16 bytes in the band as in the target, which lets the
    // drawing read the band with aligned loads.
    const int shift = rows ? 0 : ((at - phase) % 4 + 4) % 4;
    const int bandWidth = rows ? W : W + 16;
    const int band = EffectCanvas::bandRows(bandWidth, rows ? phase + length : H);
    QImage *scratch = canvas->image(bandWidth, band, format);
    if (!scratch)
        return;
    uchar *bits = scratch->bits();
    const qsizetype stride = scratch->bytesPerLine();
    auto scratchLine = [bits, stride](int y) { return reinterpret_cast<QRgb *>(bits + stride * y); };

    if (rows) {
        // Dotted rows: window row s (counted from the group's first) is X's row 4 group + s, the
        // content's row group + s / 4, with its dots at x mod 4 = s mod 4.
        for (int s0 = 0; s0 < phase + length; s0 += band) {
            const int s1 = qMin(phase + length, s0 + band);
            for (int s = s0; s < s1; ++s) {
                const QRgb *from = pageLine(group + s / 4);
                QRgb *to = scratchLine(s - s0);
                keepEveryFourth(to, from, W, s % 4);
            }
            // The window's rows of this band.
            const int first = qMax(s0, phase);
            if (s1 > first)
                painter->drawImage(QPoint(0, at + first - phase), *scratch, QRect(0, first - s0, W, s1 - first));
        }
        return;
    }
    for (int y0 = 0; y0 < H; y0 += band) {
        const int y1 = qMin(H, y0 + band);
        for (int y = y0; y < y1; ++y) {
            const QRgb *from = pageLine(y) + group;
            QRgb *to = scratchLine(y - y0) + shift;
            if (dotted) {
                // Band column s is X's column 4 group + s, its dots at s mod 4 = y mod 4.
                spreadFour(to, from, groups, y % 4);
            } else {
                stretchFour(to, from, groups);
            }
        }
        painter->drawImage(QPoint(at, y0), *scratch, QRect(shift + phase, 0, length, y1 - y0));
    }
}

namespace {

// The rows a scaling without smoothing takes from `length` rows to make `scaled` of them, read
// off the scaling itself: a column of pixels numbered by their row, scaled the same way. Empty
// when the scaling gives something else.
std::vector<int> scaledRows(int length, int scaled)
{
    QImage probe(1, length, QImage::Format_RGB32);
    for (int i = 0; i < length; ++i)
        reinterpret_cast<QRgb *>(probe.scanLine(i))[0] = 0xff000000u | uint(i);
    const QImage result = probe.scaled(1, scaled, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (result.width() != 1 || result.height() != scaled || result.format() != QImage::Format_RGB32)
        return std::vector<int>();
    std::vector<int> rows(static_cast<size_t>(scaled));
    for (int i = 0; i < scaled; ++i) {
        const int row = int(reinterpret_cast<const QRgb *>(result.constScanLine(i))[0] & 0xffffffu);
        if (row >= length)
            return std::vector<int>();
        rows[size_t(i)] = row;
    }
    return rows;
}

} // namespace

QPixmap scaledWholePixels(const QPixmap &content, const QSize &size)
{
    // A scaling without smoothing to the same width takes every row of the result whole from
    // one row of the content: the result is made with a copy per row, from the rows a one-pixel
    // wide scaling of the row numbers takes, where the scaling itself would work out every
    // pixel's place. A change of width gathers pixels one by one either way and stays with the
    // scaling.
    if (size.width() != content.width() || size.height() == content.height())
        return content.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage image = content.toImage();
    const int ch = image.height();
    if (size.width() != image.width() || size.height() <= 0 || ch <= 0 || ch >= (1 << 24) ||
        (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied))
        return content.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const std::vector<int> rows = scaledRows(ch, size.height());
    QImage result(size, image.format());
    if (rows.empty() || result.isNull())
        return content.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const size_t bytes = sizeof(QRgb) * size_t(size.width());
    for (int j = 0; j < size.height(); ++j)
        std::memcpy(result.scanLine(j), image.constScanLine(rows[size_t(j)]), bytes);
    return QPixmap::fromImage(std::move(result));
}

namespace {

// The content scaled to `size` as scaledWholePixels scales it, written into the canvas's storage
// instead of a picture of its own: every row from the row the scaling takes, every pixel of it
// from the column the scaling takes. Null where the content is not a 32-bit picture.
QImage scaledIntoCanvas(const QPixmap &content, const QSize &size, EffectCanvas *canvas)
{
    const QImage image = content.toImage();
    const int cw = image.width();
    const int ch = image.height();
    if (cw <= 0 || ch <= 0 || cw >= (1 << 24) || ch >= (1 << 24) ||
        (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied))
        return QImage();
    std::vector<int> rows, columns;
    if (size.height() != ch) {
        rows = scaledRows(ch, size.height());
        if (rows.empty())
            return QImage();
    }
    if (size.width() != cw) {
        // The columns: the rows of the content turned on its side.
        columns = scaledRows(cw, size.width());
        if (columns.empty())
            return QImage();
    }
    QImage result = canvas->view(size.width(), size.height(), image.format());
    if (result.isNull())
        return QImage();
    for (int j = 0; j < size.height(); ++j) {
        const QRgb *from = reinterpret_cast<const QRgb *>(image.constScanLine(rows.empty() ? j : rows[size_t(j)]));
        QRgb *to = reinterpret_cast<QRgb *>(result.scanLine(j));
        if (columns.empty()) {
            std::memcpy(to, from, sizeof(QRgb) * size_t(cw));
            continue;
        }
        for (int i = 0; i < size.width(); ++i)
            to[i] = from[columns[size_t(i)]];
    }
    return result;
}

// drawTiledPart with a picture: (x, y, w, h) filled with copies of the tile side by side, the
// tile's pixel (phaseX, phaseY) (modulo its size) at the top-left corner, one drawing per copy.
void drawTiledImage(QPainter *painter, const QImage &tile, int x, int y, int w, int h, int phaseX, int phaseY)
{
    const int tw = tile.width();
    const int th = tile.height();
    if (tw <= 0 || th <= 0 || w <= 0 || h <= 0)
        return;
    const QRect area(x, y, w, h);
    for (int ty = y - (phaseY % th + th) % th; ty < y + h; ty += th) {
        for (int tx = x - (phaseX % tw + tw) % tw; tx < x + w; tx += tw) {
            const QRect piece = QRect(tx, ty, tw, th).intersected(area);
            if (!piece.isEmpty())
                painter->drawImage(piece.topLeft(), tile, piece.translated(-tx, -ty));
        }
    }
}

} // namespace

void drawTileStrip(QPainter *painter, const QPixmap *content, int W, int H, int direction, int progress,
                   bool exit, bool keepProportions, EffectCanvas *canvas)
{
    if (!painter || !content || content->isNull() || W <= 0 || H <= 0)
        return;
    const bool rows = direction == 1 || direction == 3;
    const int L = rows ? H : W;
    int n = effectStepCount(progress, L);
    if (exit)
        n = L - n;
    if (n <= 0)
        return;
    // The tile: the content squeezed to the strip's width, in one axis only, or keeping its
    // proportions.
    QSize tile = rows ? QSize(W, n) : QSize(n, H);
    if (keepProportions)
        tile = rows ? QSize(static_cast<int>(qint64(n) * W / H), n) : QSize(n, static_cast<int>(qint64(n) * H / W));
    if (tile.width() <= 0 || tile.height() <= 0)
        return;
    // The tiles lie on a sheet tiled from its top-left corner: the region for directions 0 and
    // 1, and a whole number of tiles long, ending at the strip, for 2 and 3.
    const int sheetW = n * ((W + n - 1) / n);
    const int sheetH = n * ((H + n - 1) / n);
    QRect strip;
    QPoint phase;
    switch (direction) {
    case 0:
        strip = QRect(W - n, 0, n, H);
        phase = QPoint(W - n, 0);
        break;
    case 1:
        strip = QRect(0, H - n, W, n);
        phase = QPoint(0, H - n);
        break;
    case 2:
        strip = QRect(0, 0, n, H);
        phase = QPoint(sheetW - W, 0);
        break;
    case 3:
        strip = QRect(0, 0, W, n);
        phase = QPoint(0, sheetH - H);
        break;
    default:
        return;
    }
    // A large tile is scaled into the effect's own storage at full opacity (a picture of a new
    // size every frame costs fresh memory from the system each time, page by page) and drawn
    // copy by copy. A small one costs little either way and may be repeated many times along the
    // strip, and under an opacity an opaque pixmap blends a shade differently from a picture: so
    // those are tiled from a scaled pixmap as they always were.
    EffectCanvas local;
    if (!canvas)
        canvas = &local;
    if (painter->opacity() >= 1.0 && qint64(tile.width()) * tile.height() >= 128 * 1024) {
        const QImage scaled = scaledIntoCanvas(*content, tile, canvas);
        if (!scaled.isNull()) {
            drawTiledImage(painter, scaled, strip.x(), strip.y(), strip.width(), strip.height(), phase.x(), phase.y());
            return;
        }
    }
    // Scaled without smoothing: whole pixels of the content.
    const QPixmap copy = scaledWholePixels(*content, tile);
    drawTiledPart(painter, copy, strip.x(), strip.y(), strip.width(), strip.height(), phase.x(), phase.y());
}
