// Frame cost of every transition effect. For each effect number (and the three continuous
// moves) and each region size it prints the median time to draw one frame, measured over the
// progress values 0, 5, ..., 100 with an old page given, next to the time of one plain
// full-frame drawPixmap of the same size: the floor that no effect can beat.
// The last column is the 1920x1080 time over the budget of four full-frame copies, measured
// just before that effect; "over" marks an effect that needs more than that.
//
// Usage: bench_effects [rounds] [numbers]
//   rounds over the progress range, default 3; numbers, e.g. "60-63,68": only those effects'
//   rows (and the floor), for a quick look at a few; every row by default.
#include "cledanimatecatalogue.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTextStream>

#include <algorithm>
#include <ctime>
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

// The CPU time of this thread, in microseconds: the drawing runs wholly in it, so the figures
// stay the same on a machine busy with other work (wall-clock time would count the waits).
double threadMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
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
    for (int round = 0; round < rounds; ++round) {
        for (int progress = 0; progress <= 100; progress += 5) {
            target->fill(Qt::black);
            QPainter painter(target);
            const double start = threadMicroseconds();
            draw(&painter, progress);
            painter.end(); // the frame is finished when the painter is
            samples.push_back(threadMicroseconds() - start);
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
    QVector<bool> chosen(LED_Effect_Count, argc <= 2);
    if (argc > 2) {
        for (const QByteArray &part : QByteArray(argv[2]).split(',')) {
            const QList<QByteArray> ends = part.split('-');
            const int from = ends.value(0).toInt();
            const int to = ends.size() > 1 ? ends.value(1).toInt() : from;
            for (int n = qMax(0, from); n <= qMin(to, LED_Effect_Count - 1); ++n)
                chosen[n] = true;
        }
    }

    const QList<QSize> sizes = {QSize(128, 64), QSize(512, 256), QSize(1920, 1080)};
    QTextStream out(stdout);
    out << "Median CPU microseconds per frame (progress 0..100 step 5, " << rounds
        << " rounds, old page given)\n";
    out << "(* an effect without a drawing of its own yet: the factory's immediate stand-in)\n";
    out << QStringLiteral("%1  ").arg(QStringLiteral("effect"), -38);
    for (const QSize &size : sizes)
        out << QStringLiteral("%1").arg(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), 12);
    out << QStringLiteral("%1").arg(QStringLiteral("/ 4 copies"), 14) << "\n";

    // floor: the plain copy at the largest size measured right before the row's own largest
    // size, so that a machine whose load changes during the run still compares like with like.
    struct Row { QString name; std::vector<double> times; double floor = 0; };
    std::vector<Row> rows;

    std::vector<QPixmap> contents, olds, strips;
    std::vector<QImage> targets;
    for (const QSize &size : sizes) {
        contents.push_back(makePicture(size.width(), size.height(), Qt::red, Qt::yellow));
        olds.push_back(makePicture(size.width(), size.height(), Qt::blue, Qt::green));
        strips.push_back(makePicture(size.width() * 3, size.height() * 3, Qt::cyan, Qt::magenta));
        targets.emplace_back(size, QImage::Format_ARGB32_Premultiplied);
    }

    auto largestFloor = [&]() {
        const size_t i = sizes.size() - 1;
        return medianFrame(&targets[i], rounds, [&](QPainter *painter, int) { painter->drawPixmap(0, 0, contents[i]); });
    };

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
            if (!chosen[number])
                continue;
            const CLedEffectEntry *entry = effectEntry(number);
            Row row{QStringLiteral("%1 %2 %3%4")
                        .arg(number, 2)
                        .arg(exit ? QStringLiteral("out") : QStringLiteral("in "),
                             QString::fromLatin1(entry->className),
                             entry->create ? QString() : QStringLiteral(" *")),
                    {}};
            for (size_t i = 0; i < sizes.size(); ++i) {
                if (i + 1 == sizes.size())
                    row.floor = largestFloor();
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
    for (int direction = 0; direction < 3 && argc <= 2; ++direction) {
        Row row{QStringLiteral("C%1 %2").arg(direction).arg(QString::fromLatin1(moves[direction])), {}};
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (i + 1 == sizes.size())
                row.floor = largestFloor();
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

    // The budget: four plain full-frame copies of the largest size.
    const double budget = 4 * rows.front().times.back();
    rows.front().floor = rows.front().times.back();
    int over = 0;
    for (const Row &row : rows) {
        out << QStringLiteral("%1  ").arg(row.name, -38);
        for (double t : row.times)
            out << QStringLiteral("%1").arg(t, 12, 'f', 1);
        const double rowBudget = row.floor > 0 ? 4 * row.floor : budget;
        const double ratio = rowBudget > 0 ? row.times.back() / rowBudget : 0;
        out << QStringLiteral("%1").arg(ratio, 9, 'f', 2) << (ratio > 1 ? "  over" : "") << "\n";
        over += ratio > 1 ? 1 : 0;
    }
    out << QStringLiteral("budget at 1920x1080: %1 us (4 full-frame copies); %2 rows over it\n")
               .arg(budget, 0, 'f', 1)
               .arg(over);
    return 0;
}
