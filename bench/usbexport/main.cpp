// Export of a screen onto a USB stick. A screen of N programs, each with its own background music
// (noise, so it neither compresses nor repeats; M MB in all) and a small picture, is exported by the USB export dialog
// onto a "stick" folder on a tmpfs (/dev/shm when there is one). Printed: the time and MB/s of the
// first export (the files are copied into down/ and then onto the stick), cp of the same source
// files onto the same tmpfs in the same run, their ratio, and the time of a second export of the
// unchanged screen against the first.
//
// Each figure is the best of R rounds, every round in a fresh folder with fresh media.
//
// Usage: bench_usbexport [M MB of media, default 200] [N files, default 8] [R rounds, default 3]
#include "cdmcenter.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "dsendtousb.h"
#include "promptbox.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

bool writeNoise(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < bytes; done += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        const qint64 n = qMin<qint64>(block.size(), bytes - done);
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

double mbPerSecond(qint64 bytes, qint64 ms)
{
    return ms > 0 ? bytes / 1048576.0 / (ms / 1000.0) : 0.0;
}

struct Round
{
    qint64 firstMs = 0;
    qint64 cpMs = 0;
    qint64 secondMs = 0;
    bool ok = false;
};

// One round in a working folder of its own with media of their own, so nothing of an earlier round
// is known to the export.
bool runRound(const QString &base, qint64 megabytes, int files, Round &r, QTextStream &out)
{
    QTemporaryDir dir(base + QStringLiteral("/bench_usbexport-XXXXXX"));
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        out << "cannot make a working folder in " << base << "\n";
        return false;
    }
    for (const char *d : {"down", "work", "media", "stick", "cp"})
        QDir().mkpath(QLatin1String(d));

    QWidget window;
    auto *screen = new CLedScreen(&window, 256, 128);
    const qint64 each = megabytes * 1048576 / files;
    QStringList sources;
    for (int i = 0; i < files; ++i) {
        const QString path = QStringLiteral("media/track%1.mp3").arg(i);
        if (!writeNoise(path, each)) {
            out << "cannot write " << path << "\n";
            return false;
        }
        // The operator's media are not brand new: the export trusts what it hashed only for files
        // that have not changed for a while.
        QFile touched(path);
        if (!touched.open(QIODevice::ReadWrite)
            || !touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime)) {
            out << "cannot date " << path << "\n";
            return false;
        }
        sources << path;
        auto *program = new CLedProgram(screen);
        program->bg_musicPlay = true;
        program->bg_musicName = path;
        // A program is sent only with a region: a small picture of its own.
        const QString picture = QStringLiteral("media/pic%1.png").arg(i);
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 40 % 360, 200, 200));
        image.save(picture, "PNG");
        auto *region = new CLedGraphic(program, 0, 0, 31, 15);
        region->graphicWidget()->graphicList->append(new CLedGraphicInfo(picture));
        program->regions->append(region);
        screen->programs->append(program);
    }
    gScreenList->clear();
    gScreenList->append(screen);
    setCurScreen(0);

    bool first = false;
    bool second = false;
    {
        dSendToUsb dialog(nullptr);
        dialog.refreshList();
        const QString stick = QDir::current().absoluteFilePath(QStringLiteral("stick")) + QLatin1Char('/');
        QElapsedTimer timer;
        timer.start();
        first = dialog.exportTo(stick);
        r.firstMs = timer.elapsed();

        timer.restart();
        QProcess cp;
        cp.start(QStringLiteral("cp"), QStringList(sources) << QStringLiteral("cp/"));
        cp.waitForFinished(-1);
        r.cpMs = timer.elapsed();
        if (cp.exitCode() != 0)
            out << "cp failed\n";

        timer.restart();
        dialog.refreshList();
        second = dialog.exportTo(stick);
        r.secondMs = timer.elapsed();
    }
    gScreenList->clear();
    delete screen;
    QDir::setCurrent(base);
    r.ok = first && second;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const int files = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 8;
    const int rounds = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 3;
    QTextStream out(stdout);

    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    gPromptInformation = [](QWidget *, const QString &, const QString &text) { QTextStream(stderr) << "message: " << text << "\n"; };
    new CDMCenter;

    // On a shared machine one round says little: each figure is the best of the rounds, the
    // export's and cp's alike.
    Round best;
    bool ok = true;
    for (int i = 0; i < rounds; ++i) {
        Round r;
        if (!runRound(base, megabytes, files, r, out))
            return 1;
        out << "round " << i + 1 << ": first export " << r.firstMs << " ms, cp " << r.cpMs << " ms, second export "
            << r.secondMs << " ms" << (r.ok ? "" : " (FAILED)") << "\n";
        out.flush();
        ok = ok && r.ok;
        if (i == 0) {
            best = r;
            continue;
        }
        best.firstMs = qMin(best.firstMs, r.firstMs);
        best.cpMs = qMin(best.cpMs, r.cpMs);
        best.secondMs = qMin(best.secondMs, r.secondMs);
    }
    const qint64 total = megabytes * 1048576 / files * files;
    out << "media: " << files << " files, " << total / 1048576 << " MB on " << base << ", best of " << rounds
        << " rounds\n";
    out << "first export:  " << best.firstMs << " ms, " << QString::number(mbPerSecond(total, best.firstMs), 'f', 1)
        << " MB/s" << (ok ? "" : " (FAILED)") << "\n";
    out << "cp:            " << best.cpMs << " ms, " << QString::number(mbPerSecond(total, best.cpMs), 'f', 1)
        << " MB/s\n";
    out << "export / cp speed: " << QString::number(best.firstMs > 0 ? double(best.cpMs) / best.firstMs : 0.0, 'f', 2)
        << " (goal >= 0.80)\n";
    out << "second export: " << best.secondMs << " ms, "
        << QString::number(best.firstMs > 0 ? 100.0 * best.secondMs / best.firstMs : 0.0, 'f', 1)
        << " % of the first (goal <= 5 %)\n";
    return ok ? 0 : 1;
}
