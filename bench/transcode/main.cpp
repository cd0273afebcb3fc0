// Overhead of the video conversion worker. A clip of S seconds (320x240 test picture with a tone,
// made by ffmpeg) is converted R times for a 128x64 region by mencoder run alone with the worker's
// own arguments, and R times through the worker (queue, source digest, encoder with its progress
// polling, digest of the result, renaming and the conversion record), the two in turns whose order
// alternates from round to round. Printed: the median time of each with its min and max, the
// worker's overhead in milliseconds and the ratio.
//
// Usage: bench_transcode [rounds, default 5] [clip seconds, default 10]
#include "cformatthread.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"

#include "../benchstats.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

bool makeClip(const QString &path, int seconds)
{
    QProcess p;
    const QString d = QString::number(seconds);
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=" + d, "-f", "lavfi",
             "-i", "sine=frequency=440:duration=" + d, "-shortest", "-c:v", "mpeg4", "-c:a", "aac", path});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The down/ folder and the record emptied, so that every round converts anew.
void clearOutputs()
{
    QDir("down").removeRecursively();
    QDir().mkpath("down");
    QFile::remove("format.xml");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? qMax(1, atoi(argv[2])) : 10;
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    const QString clip = dir.filePath("clip.mp4");
    if (!makeClip(clip, seconds)) {
        out << "ffmpeg could not make the clip\n";
        return 1;
    }
    QWidget parent;
    parent.resize(256, 128);
    auto *widget = new CLedMediaWidget(&parent, QRect(0, 0, 128, 64), nullptr);

    std::vector<double> alone;
    std::vector<double> worker;
    for (int r = 0; r < rounds; ++r) {
        const auto runAlone = [&]() {
            clearOutputs();
            const QStringList args = CFormatThread::encoderArguments(clip, QString(), QSize(128, 64), "down/alone");
            QElapsedTimer t;
            t.start();
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("mencoder"), args);
            p.waitForFinished(-1);
            p.readAll();
            alone.push_back(t.nsecsElapsed() / 1e6);
            if (p.exitCode() != 0) {
                out << "mencoder failed\n";
                return false;
            }
            return true;
        };
        const auto runWorker = [&]() {
            clearOutputs();
            CFormatThread thread;
            CLedMediaInfo *item = widget->addMedia(clip);
            QEventLoop loop;
            bool ok = false;
            QObject::connect(item, &CLedMediaInfo::formatResult, &loop, [&](bool result) {
                ok = result;
                loop.quit();
            });
            QElapsedTimer t;
            t.start();
            thread.enqueue(item);
            loop.exec();
            worker.push_back(t.nsecsElapsed() / 1e6);
            thread.wait();
            widget->removeMedia(0);
            if (!ok)
                out << "the worker's conversion failed\n";
            return ok;
        };
        const bool ok = r % 2 == 0 ? runAlone() && runWorker() : runWorker() && runAlone();
        if (!ok)
            return 1;
    }
    const BenchSpread sa = benchSpread(alone), sw = benchSpread(worker);
    const double a = sa.median;
    const double w = sw.median;
    out << QString("clip: %1 s of 320x240 at 25 fps, region 128x64, %2 rounds in alternating order\n").arg(seconds).arg(rounds);
    out << "mencoder alone:     " << QString::fromStdString(benchText(sa)) << " ms\n";
    out << "conversion worker:  " << QString::fromStdString(benchText(sw)) << " ms\n";
    out << QString("overhead:           %1 ms (x%2)\n").arg(w - a, 0, 'f', 1).arg(a > 0 ? w / a : 0.0, 0, 'f', 3);
    out << "machine: " << QString::fromStdString(benchMachine()) << "\n";
    return 0;
}
