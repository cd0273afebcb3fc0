// Paints one effect frame over small synthetic pictures and reads back which picture shows
// where: every content pixel carries its own position (red x, green y, blue 255), every old-page
// pixel too (blue 128); the background is black.
#ifndef EFFECTPICTURE_H
#define EFFECTPICTURE_H

#include "cledanimatecatalogue.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

namespace effecttest {

constexpr int kContentBlue = 255;
constexpr int kOldBlue = 128;

inline QPixmap positionPicture(const QSize &size, int blue)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, blue));
    return QPixmap::fromImage(image);
}

// One frame of effect `number` over a black W x H target; `oldSize` invalid means no old page.
inline QImage paintFrame(int number, bool exit, int W, int H, int progress, const QSize &oldSize,
                         const QSize &contentSize = QSize())
{
    const QPixmap content = positionPicture(contentSize.isValid() ? contentSize : QSize(W, H), kContentBlue);
    const QPixmap old = oldSize.isValid() ? positionPicture(oldSize, kOldBlue) : QPixmap();
    QImage target(W, H, QImage::Format_ARGB32);
    target.fill(qRgb(0, 0, 0));
    CLedBaseAnimate *effect = createAnimate(number, nullptr, exit);
    QPainter painter(&target);
    effect->draw(&painter, 0, 0, W - 1, H - 1, &content, progress, oldSize.isValid() ? &old : nullptr);
    painter.end();
    delete effect;
    return target;
}

// 'N' content, 'O' old page, '.' background, '?' anything else (a blend, a made-up colour).
inline QChar pixelKind(QRgb p)
{
    if (qAlpha(p) != 255)
        return QLatin1Char('?');
    if (qBlue(p) == kContentBlue)
        return QLatin1Char('N');
    if (qBlue(p) == kOldBlue)
        return QLatin1Char('O');
    if (p == qRgb(0, 0, 0))
        return QLatin1Char('.');
    return QLatin1Char('?');
}

inline QStringList readMask(const QImage &image)
{
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x)
            row += pixelKind(image.pixel(x, y));
        rows << row;
    }
    return rows;
}

// Rows separated by '/'; "row*n" repeats a row n times; a single row stands for every row.
inline QStringList expandMask(const QString &mask, int H)
{
    QStringList rows;
    for (const QString &part : mask.split(QLatin1Char('/'))) {
        const int star = part.indexOf(QLatin1Char('*'));
        if (star < 0) {
            rows << part;
            continue;
        }
        for (int i = part.midRef(star + 1).toInt(); i > 0; --i)
            rows << part.left(star);
    }
    if (rows.size() == 1)
        while (rows.size() < H)
            rows << rows.first();
    return rows;
}

// Probes "x,y=Cu,v" (content pixel (u, v) shows at (x, y)) or "x,y=Ou,v" (old page), separated by
// spaces. Returns the first probe that fails, empty when all hold.
inline QString failedProbe(const QImage &image, const QString &probes)
{
    static const QRegularExpression probe(QStringLiteral("^(\\d+),(\\d+)=([CO])(\\d+),(\\d+)$"));
    for (const QString &text : probes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = probe.match(text);
        if (!m.hasMatch())
            return QStringLiteral("bad probe ") + text;
        const QRgb want = qRgb(m.captured(4).toInt(), m.captured(5).toInt(),
                               m.captured(3) == QLatin1String("C") ? kContentBlue : kOldBlue);
        const QRgb got = image.pixel(m.captured(1).toInt(), m.captured(2).toInt());
        if (got != want)
            return QStringLiteral("%1 shows (%2,%3) blue %4").arg(text).arg(qRed(got)).arg(qGreen(got)).arg(qBlue(got));
    }
    return QString();
}

// The bounding box of the content pixels, and whether every pixel inside it is content and
// every pixel outside it background.
inline QRect contentBox(const QImage &image, bool *exact)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pixelKind(image.pixel(x, y)) == QLatin1Char('N'))
                box |= QRect(x, y, 1, 1);
    *exact = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pixelKind(image.pixel(x, y)) != (box.contains(x, y) ? QLatin1Char('N') : QLatin1Char('.')))
                *exact = false;
    return box;
}

// The shared table columns: the effect, its frame, and either a mask of every pixel or (for
// larger regions, mask empty) the box the content fills exactly; probes check where pixels came from.
inline void addColumns()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QSize>("oldSize");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QString>("probes");
}

// A row of the shared columns with a mask of every pixel; `old` gives an old page of the region's size.
inline void row(const char *name, int number, bool exit, int W, int H, int progress, bool old,
                const char *mask, const char *probes = "")
{
    QTest::newRow(name) << number << exit << QSize(W, H) << progress << (old ? QSize(W, H) : QSize())
                        << QString::fromLatin1(mask) << QRect() << QString::fromLatin1(probes);
}

// For regions too large for a mask: the content exactly fills `box` (an empty box: no content),
// with an old page given that must not show.
inline void boxRow(const char *name, int number, bool exit, int W, int H, int progress, const QRect &box,
                   const char *probes = "")
{
    QTest::newRow(name) << number << exit << QSize(W, H) << progress << QSize(W, H) << QString() << box
                        << QString::fromLatin1(probes);
}

inline void checkFrame()
{
    QFETCH(int, number);
    QFETCH(bool, exit);
    QFETCH(QSize, size);
    QFETCH(int, progress);
    QFETCH(QSize, oldSize);
    QFETCH(QString, mask);
    QFETCH(QRect, box);
    QFETCH(QString, probes);

    const QImage frame = paintFrame(number, exit, size.width(), size.height(), progress, oldSize);
    if (!mask.isEmpty()) {
        QCOMPARE(readMask(frame), expandMask(mask, size.height()));
    } else {
        bool exact = false;
        QCOMPARE(contentBox(frame, &exact), box);
        QVERIFY2(exact, "the content does not fill its box exactly, or something else shows outside it");
    }
    const QString failed = failedProbe(frame, probes);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

} // namespace effecttest

#endif // EFFECTPICTURE_H
