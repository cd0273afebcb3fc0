// The effects' drawings paint exactly the pixels of their plain per-pixel forms, kept frozen in
// effectreference.cpp: every effect that has such a form is drawn both ways, in and out, over a
// table of region sizes (odd, thin and one-pixel ones among them) and progress values, with and
// without an old page, with opaque and partly transparent pictures, with pages of another size,
// and onto targets of each 32-bit format under an opacity, a translation, a clip and render hints
// that a widget's painter may carry.
#include "cledanimatecatalogue.h"
#include "effectreference.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include <cstring>
#include <functional>

namespace {

// A small deterministic generator, so every run compares the same pictures.
struct Noise
{
    quint32 state;
    quint32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

enum class Alpha { Opaque, Mixed };

// A picture whose every pixel differs from its neighbours; Mixed also holds fully transparent,
// half transparent and opaque pixels, so a pixel drawn twice or blended where it was copied shows.
QPixmap picture(const QSize &size, quint32 seed, Alpha alpha, QImage::Format format = QImage::Format_ARGB32)
{
    Noise noise{seed * 2654435761u + 1};
    QImage image(size, alpha == Alpha::Opaque ? format : QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const quint32 v = noise.next();
            int a = 255;
            if (alpha == Alpha::Mixed) {
                switch (v >> 29) {
                case 0: a = 0; break;
                case 1: a = 128; break;
                case 2: a = int((v >> 8) & 0xff); break;
                default: break;
                }
            }
            image.setPixel(x, y, qRgba(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff), a));
        }
    }
    return QPixmap::fromImage(image);
}

// How one frame is painted: the pictures, the target and the painter's state.
struct Scene
{
    Alpha alpha = Alpha::Opaque;
    QImage::Format contentFormat = QImage::Format_ARGB32;
    bool old = true;
    QSize contentGrow; // added to the region's size for the content
    QSize oldGrow;     // and for the old page
    QImage::Format target = QImage::Format_ARGB32_Premultiplied;
    bool painterState = false; // opacity, translation, clip (and render hints when smooth)
    bool smooth = true;
};

QImage paint(const Scene &scene, const QSize &size, const std::function<void(QPainter *)> &draw)
{
    const QSize margin = scene.painterState ? QSize(7, 5) : QSize(0, 0);
    QImage target(size + margin, scene.target);
    // A background of its own on every pixel, so that a pixel left alone and a pixel painted
    // over differ. Opaque, so it reads the same in every 32-bit format.
    Noise noise{0x9e3779b9u};
    for (int y = 0; y < target.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < target.width(); ++x)
            line[x] = 0xff000000u | (noise.next() & 0xffffffu);
    }
    QPainter painter(&target);
    if (scene.painterState) {
        painter.setOpacity(0.6);
        if (scene.smooth)
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(4, 3);
        // A clip that cuts into the region from its top-left and leaves its other edges alone.
        painter.setClipRect(QRect(1, 1, size.width() + 6, size.height() + 6));
    }
    draw(&painter);
    painter.end();
    return target;
}

// The first pixel where the two frames differ, or an empty text.
QString firstDifference(const QImage &got, const QImage &want)
{
    for (int y = 0; y < want.height(); ++y) {
        if (std::memcmp(got.constScanLine(y), want.constScanLine(y), size_t(want.width()) * 4) == 0)
            continue;
        for (int x = 0; x < want.width(); ++x) {
            if (got.pixel(x, y) != want.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, was %4")
                    .arg(x)
                    .arg(y)
                    .arg(got.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(want.pixel(x, y), 8, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

QVector<int> someProgress()
{
    return {0, 1, 2, 3, 4, 5, 7, 9, 10, 12, 13, 17, 20, 24, 25, 26, 30, 33, 37, 40, 45,
            49, 50, 51, 55, 60, 63, 66, 70, 74, 75, 76, 80, 85, 88, 90, 95, 98, 99, 100};
}

// For the larger regions, fewer frames: the steps around the quarters and the ends.
QVector<int> fewProgress()
{
    return {0, 3, 12, 25, 26, 33, 49, 50, 51, 66, 75, 88, 99, 100};
}

QVector<int> everyProgress()
{
    QVector<int> all;
    for (int p = -5; p <= 105; ++p)
        all << p;
    return all;
}

} // namespace

Q_DECLARE_METATYPE(Scene)

class TestSamePixels : public QObject
{
    Q_OBJECT
private slots:
    void sameAsReference_data();
    void sameAsReference();
    void followsNewPictures_data();
    void followsNewPictures();
};

void TestSamePixels::sameAsReference_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QVector<QSize>>("sizes");
    QTest::addColumn<QVector<int>>("progress");

    const QVector<QSize> small = {QSize(1, 1), QSize(2, 2), QSize(3, 7), QSize(8, 8), QSize(9, 5),
                                  QSize(17, 16), QSize(1, 23), QSize(23, 1)};
    const QVector<QSize> larger = {QSize(31, 33), QSize(64, 24), QSize(65, 67), QSize(130, 41), QSize(97, 131)};
    const QVector<QSize> all = small + larger;

    struct Named { const char *name; Scene scene; QVector<QSize> sizes; QVector<int> progress; };
    QVector<Named> scenes;
    {
        Scene s;
        scenes.push_back({"opaque pictures, old page", s, small, everyProgress()});
        scenes.push_back({"opaque pictures, old page, larger, every step", s, larger, everyProgress()});
        s.old = false;
        scenes.push_back({"opaque content, no old page", s, all, someProgress()});
    }
    {
        Scene s;
        s.contentFormat = QImage::Format_RGB32;
        scenes.push_back({"content without alpha channel", s, all, someProgress()});
    }
    {
        Scene s;
        s.alpha = Alpha::Mixed;
        scenes.push_back({"partly transparent pictures", s, all, someProgress()});
        s.old = false;
        scenes.push_back({"partly transparent content, no old page", s, all, someProgress()});
    }
    {
        Scene s;
        s.contentGrow = QSize(3, -2);
        s.oldGrow = QSize(-4, 5);
        scenes.push_back({"pages of other sizes", s, all, someProgress()});
        s.contentGrow = QSize(-3, 2);
        s.oldGrow = QSize(4, -5);
        s.alpha = Alpha::Mixed;
        scenes.push_back({"pages of other sizes, the other way, transparent", s, all, someProgress()});
    }
    {
        Scene s;
        s.target = QImage::Format_RGB32;
        s.painterState = true;
        scenes.push_back({"opaque target, painter state", s, all, someProgress()});
        s.smooth = false;
        scenes.push_back({"opaque target, painter state without smoothing", s, all, someProgress()});
        s.smooth = true;
        s.target = QImage::Format_ARGB32;
        s.alpha = Alpha::Mixed;
        scenes.push_back({"unpremultiplied target, painter state, transparent", s, all, someProgress()});
        s.smooth = false;
        scenes.push_back({"unpremultiplied target, painter state without smoothing, transparent", s, all,
                          someProgress()});
        s.smooth = true;
        // Pages larger than the region on a target larger than it: whatever an effect paints
        // past the region's edges shows too.
        s.contentGrow = QSize(9, 3);
        s.oldGrow = QSize(5, 4);
        scenes.push_back({"larger pages, painter state, transparent", s, all, someProgress()});
    }

    for (int number = 0; number < LED_Effect_Count; ++number) {
        if (!effectreference::hasReference(number))
            continue;
        for (int exit = 0; exit <= 1; ++exit) {
            for (const Named &named : scenes) {
                QTest::addRow("%d %s, %s", number, exit ? "out" : "in", named.name)
                    << number << bool(exit) << named.scene << named.sizes << named.progress;
            }
        }
    }

    // Diagonal wipes draw a region above 256 x 256 pixels through clip regions, a smaller one
    // composed row by row.
    const QVector<QSize> wide = {QSize(300, 231), QSize(257, 263)};
    Scene plain, resized, state;
    resized.contentGrow = QSize(5, -9);
    resized.oldGrow = QSize(-6, 4);
    resized.alpha = Alpha::Mixed;
    state.painterState = true;
    state.smooth = false;
    state.target = QImage::Format_RGB32;
    for (int number = 14; number <= 17; ++number) {
        for (int exit = 0; exit <= 1; ++exit) {
            const char *way = exit ? "out" : "in";
            QTest::addRow("%d %s, above 256 x 256", number, way) << number << bool(exit) << plain << wide << fewProgress();
            QTest::addRow("%d %s, above 256 x 256, pages of other sizes", number, way)
                << number << bool(exit) << resized << wide << fewProgress();
            QTest::addRow("%d %s, above 256 x 256, painter state", number, way)
                << number << bool(exit) << state << wide << fewProgress();
        }
    }

    // Film and focus scale a large tile differently from a small one: regions whose tiles pass
    // half a megabyte, with pages of their own size, of another size, and partly transparent.
    const QVector<QSize> large = {QSize(700, 400), QSize(401, 699)};
    Scene same, other, transparent;
    other.contentGrow = QSize(13, -7);
    transparent.alpha = Alpha::Mixed;
    for (int number = 72; number <= 79; ++number) {
        for (int exit = 0; exit <= 1; ++exit) {
            const char *way = exit ? "out" : "in";
            QTest::addRow("%d %s, large tiles", number, way) << number << bool(exit) << same << large << fewProgress();
            QTest::addRow("%d %s, large tiles, page of another size", number, way)
                << number << bool(exit) << other << large << fewProgress();
            QTest::addRow("%d %s, large tiles, transparent", number, way)
                << number << bool(exit) << transparent << large << fewProgress();
        }
    }
}

void TestSamePixels::sameAsReference()
{
    QFETCH(int, number);
    QFETCH(bool, exit);
    QFETCH(Scene, scene);
    QFETCH(QVector<QSize>, sizes);
    QFETCH(QVector<int>, progress);

    // One effect object for the whole row, as a widget keeps its effect from page to page: what
    // it may keep from one frame to the next must follow the pictures and the size it is given.
    QScopedPointer<CLedBaseAnimate> effect(createAnimate(number, nullptr, exit));
    quint32 seed = quint32(number * 131 + (exit ? 7 : 0));
    for (const QSize &size : sizes) {
        const QSize contentSize = (size + scene.contentGrow).expandedTo(QSize(1, 1));
        const QSize oldSize = (size + scene.oldGrow).expandedTo(QSize(1, 1));
        const QPixmap content = picture(contentSize, ++seed, scene.alpha, scene.contentFormat);
        const QPixmap oldPage = picture(oldSize, ++seed, scene.alpha);
        const QPixmap *old = scene.old ? &oldPage : nullptr;
        const int W = size.width();
        const int H = size.height();
        // Larger regions take fewer frames, but for the rows that ask for every step.
        const QVector<int> steps = W * H > 400 && progress != everyProgress() ? fewProgress() : progress;
        for (int p : steps) {
            const QImage want = paint(scene, size, [&](QPainter *painter) {
                QVERIFY(effectreference::drawEffect(number, exit, painter, W, H, &content, p, old));
            });
            const QImage got = paint(scene, size, [&](QPainter *painter) {
                QCOMPARE(effect->draw(painter, 0, 0, W - 1, H - 1, &content, p, old), 1);
            });
            const QString difference = firstDifference(got, want);
            if (!difference.isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 x %2 at progress %3: %4").arg(W).arg(H).arg(p).arg(difference)));
        }
    }
}

void TestSamePixels::followsNewPictures_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("exit");
    for (int number = 0; number < LED_Effect_Count; ++number) {
        if (!effectreference::hasReference(number))
            continue;
        QTest::addRow("%d in", number) << number << false;
        QTest::addRow("%d out", number) << number << true;
    }
}

// Pictures change under a running effect: the next page, a page redrawn in place (same size,
// new pixels), a resized region and back. Every frame still shows the pictures it is given.
void TestSamePixels::followsNewPictures()
{
    QFETCH(int, number);
    QFETCH(bool, exit);
    QScopedPointer<CLedBaseAnimate> effect(createAnimate(number, nullptr, exit));
    const Scene scene;
    const QSize sizes[] = {QSize(21, 13), QSize(21, 13), QSize(13, 21), QSize(21, 13)};
    quint32 seed = 1;
    for (const QSize &size : sizes) {
        // A new page for every size, the same size twice in a row among them.
        QPixmap content = picture(size, ++seed, Alpha::Opaque);
        QPixmap old = picture(size, ++seed, Alpha::Opaque);
        for (int p : {40, 60, 60, 40, 100, 0}) {
            const QString where = QStringLiteral("%1 x %2 at progress %3").arg(size.width()).arg(size.height()).arg(p);
            for (int turn = 0; turn < 2; ++turn) {
                // The second turn paints new pixels into the same pixmaps.
                if (turn == 1) {
                    QPainter painter(&content);
                    painter.fillRect(QRect(2, 1, 5, 4), QColor::fromRgb(seed * 977u));
                    painter.end();
                    painter.begin(&old);
                    painter.fillRect(QRect(1, 3, 4, 6), QColor::fromRgb(seed * 1013u));
                }
                const int W = size.width();
                const int H = size.height();
                const QImage want = paint(scene, size, [&](QPainter *painter) {
                    effectreference::drawEffect(number, exit, painter, W, H, &content, p, &old);
                });
                const QImage got = paint(scene, size, [&](QPainter *painter) {
                    effect->draw(painter, 0, 0, W - 1, H - 1, &content, p, &old);
                });
                const QString difference = firstDifference(got, want);
                QVERIFY2(difference.isEmpty(), qPrintable(where + QStringLiteral(": ") + difference));
            }
            ++seed;
        }
    }
}

QTEST_MAIN(TestSamePixels)
#include "tst_cledanimatesamepixels.moc"
