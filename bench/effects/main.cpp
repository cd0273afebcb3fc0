// Frame cost of every transition effect. For each effect number (and the three continuous
// moves) and each region size it prints the median time to draw one frame, measured over the
// progress values 0, 5, ..., 100 with an old page given, next to the time of one plain
// full-frame drawPixmap of the same size: the floor that no effect can beat.
//
// Usage: bench_effects [rounds]   (rounds over the progress range, default 3)
#include "cledanimatecatalogue.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

QPixmap makePicture(int w, int h, const QColor &from, const QColor &to)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    for (int x = 0; x < w; x += 16)
        painter.drawLine(x, 0, x, h - 1);
    painter.end();
    return QPixmap::fromImage(image);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Microseconds per frame, one sample per drawn frame.
template <class Draw>
double medianFrame(QImage *target, int rounds, Draw draw)
{
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        for (int progress = 0; progress <= 100; progress += 5) {
            target->fill(Qt::black);
            QPainter painter(target);
            timer.start();
            draw(&painter, progress);
            painter.end(); // the frame is finished when the painter is
            samples.push_back(timer.nsecsElapsed() / 1000.0);
        }
    }
    return median(samples);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;

    const QList<QSize> sizes = {QSize(128, 64), QSize(512, 256), QSize(1920, 1080)};
    QTextStream out(stdout);
    out << "Median microseconds per frame (progress 0..100 step 5, " << rounds
        << " rounds, old page given)\n";
    out << "(* an effect without a drawing of its own yet: the factory's immediate stand-in)\n";
    out << QStringLiteral("%1  ").arg(QStringLiteral("effect"), -38);
    for (const QSize &size : sizes)
        out << QStringLiteral("%1").arg(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), 12);
    out << "\n";

    struct Row { QString name; std::vector<double> times; };
    std::vector<Row> rows;

    std::vector<QPixmap> contents, olds, strips;
    std::vector<QImage> targets;
    for (const QSize &size : sizes) {
        contents.push_back(makePicture(size.width(), size.height(), Qt::red, Qt::yellow));
        olds.push_back(makePicture(size.width(), size.height(), Qt::blue, Qt::green));
        strips.push_back(makePicture(size.width() * 3, size.height() * 3, Qt::cyan, Qt::magenta));
        targets.emplace_back(size, QImage::Format_ARGB32_Premultiplied);
    }

    {
        Row floor{QStringLiteral("floor: one full-frame drawPixmap"), {}};
        for (size_t i = 0; i < sizes.size(); ++i)
            floor.times.push_back(medianFrame(&targets[i], rounds, [&](QPainter *painter, int) {
                painter->drawPixmap(0, 0, contents[i]);
            }));
        rows.push_back(floor);
    }

    for (int exit = 0; exit <= 1; ++exit) {
        for (int number = 0; number < LED_Effect_Count; ++number) {
            const CLedEffectEntry *entry = effectEntry(number);
            Row row{QStringLiteral("%1 %2 %3%4")
                        .arg(number, 2)
                        .arg(exit ? QStringLiteral("out") : QStringLiteral("in "),
                             QString::fromLatin1(entry->className),
                             entry->create ? QString() : QStringLiteral(" *")),
                    {}};
            for (size_t i = 0; i < sizes.size(); ++i) {
                CLedBaseAnimate *effect = createAnimate(number, nullptr, exit);
                const int W = sizes[i].width(), H = sizes[i].height();
                row.times.push_back(medianFrame(&targets[i], rounds, [&](QPainter *painter, int progress) {
                    effect->draw(painter, 0, 0, W - 1, H - 1, &contents[i], progress, &olds[i]);
                }));
                delete effect;
            }
            rows.push_back(row);
        }
    }

    const char *moves[] = {"CLedAnimateContinueToLeft", "CLedAnimateContinueToTop", "CLedAnimateContinueToRight"};
    for (int direction = 0; direction < 3; ++direction) {
        Row row{QStringLiteral("C%1 %2").arg(direction).arg(QString::fromLatin1(moves[direction])), {}};
        for (size_t i = 0; i < sizes.size(); ++i) {
            CLedBaseAnimate *effect = createContinueAnimate(direction, nullptr);
            const int W = sizes[i].width(), H = sizes[i].height();
            // Offsets spread over the whole strip, wrapping.
            const int length = direction == 1 ? strips[i].height() : strips[i].width();
            row.times.push_back(medianFrame(&targets[i], rounds, [&](QPainter *painter, int progress) {
                effect->draw(painter, 0, 0, W - 1, H - 1, &strips[i], progress * length / 100, &strips[i]);
            }));
            delete effect;
        }
        rows.push_back(row);
    }

    for (const Row &row : rows) {
        out << QStringLiteral("%1  ").arg(row.name, -38);
        for (double t : row.times)
            out << QStringLiteral("%1").arg(t, 12, 'f', 1);
        out << "\n";
    }
    return 0;
}
