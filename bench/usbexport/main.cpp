// Export of a screen onto a USB stick. A screen of N programs, each with its own background music
// (noise, so it neither compresses nor repeats; M MB in all) and a small picture, is exported by the USB export dialog
// onto a "stick" folder on a tmpfs (/dev/shm when there is one). Printed: the time and MB/s of the
// first export (the files are copied into down/ and then onto the stick), cp of the same source
// files onto the same tmpfs in the same run, their ratio, and the time of a second export of the
// unchanged screen against the first.
//
// Usage: bench_usbexport [M MB of media, default 200] [N files, default 8]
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const int files = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 8;
    QTextStream out(stdout);

    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/bench_usbexport-XXXXXX"));
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        out << "cannot make a working folder in " << base << "\n";
        return 1;
    }
    for (const char *d : {"down", "work", "media", "stick", "cp"})
        QDir().mkpath(QLatin1String(d));

    gPromptInformation = [](QWidget *, const QString &, const QString &text) { QTextStream(stderr) << "message: " << text << "\n"; };

    new CDMCenter;
    QWidget window;
    auto *screen = new CLedScreen(&window, 256, 128);
    const qint64 each = megabytes * 1048576 / files;
    QStringList sources;
    for (int i = 0; i < files; ++i) {
        const QString path = QStringLiteral("media/track%1.mp3").arg(i);
        if (!writeNoise(path, each)) {
            out << "cannot write " << path << "\n";
            return 1;
        }
        // The operator's media are not brand new: the export trusts what it hashed only for files
        // that have not changed for a while.
        QFile touched(path);
        if (!touched.open(QIODevice::ReadWrite)
            || !touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime)) {
            out << "cannot date " << path << "\n";
            return 1;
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
    gScreenList->append(screen);
    setCurScreen(0);
    const qint64 total = each * files;

    dSendToUsb dialog(nullptr);
    dialog.refreshList();
    const QString stick = QDir::current().absoluteFilePath(QStringLiteral("stick")) + QLatin1Char('/');
    QElapsedTimer timer;
    timer.start();
    const bool first = dialog.exportTo(stick);
    const qint64 firstMs = timer.elapsed();

    timer.restart();
    QProcess cp;
    cp.start(QStringLiteral("cp"), QStringList(sources) << QStringLiteral("cp/"));
    cp.waitForFinished(-1);
    const qint64 cpMs = timer.elapsed();

    timer.restart();
    dialog.refreshList();
    const bool second = dialog.exportTo(stick);
    const qint64 secondMs = timer.elapsed();

    out << "media: " << files << " files, " << total / 1048576 << " MB on " << base << "\n";
    out << "first export:  " << firstMs << " ms, " << QString::number(mbPerSecond(total, firstMs), 'f', 1)
        << " MB/s" << (first ? "" : " (FAILED)") << "\n";
    out << "cp:            " << cpMs << " ms, " << QString::number(mbPerSecond(total, cpMs), 'f', 1) << " MB/s"
        << (cp.exitCode() == 0 ? "" : " (FAILED)") << "\n";
    out << "export / cp speed: " << QString::number(firstMs > 0 ? double(cpMs) / firstMs : 0.0, 'f', 2)
        << " (goal >= 0.80)\n";
    out << "second export: " << secondMs << " ms, "
        << QString::number(firstMs > 0 ? 100.0 * secondMs / firstMs : 0.0, 'f', 1) << " % of the first"
        << (second ? "" : " (FAILED)") << " (goal <= 5 %)\n";
    return 0;
}
