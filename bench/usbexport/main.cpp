// Export of a screen onto a USB stick. A screen of N programs, each with its own background music
// (noise, so it neither compresses nor repeats; M MB in all) and a small picture, is exported by the USB export dialog's
// Save, as the operator presses it (the copy off the window's thread, each file hashed on its way),
// onto a "stick" folder on a tmpfs (/dev/shm when there is one), from the click to the result. Printed: the time and MB/s of the
// first export (the files are copied into down/ and then onto the stick), cp of the same source
// files onto the same tmpfs in the same run, their ratio, and the time of a second export of the
// unchanged screen against the first.
//
// Every round runs in a fresh folder with fresh media; the export and cp take turns whose order
// alternates from round to round. Each figure is the median of the rounds with its min and max.
//
// Usage: bench_usbexport [M MB of media, default 200] [N files, default 8] [R rounds, default 5]
#include "cdmcenter.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cremovabledrives.h"
#include "dsendtousb.h"
#include "promptbox.h"

#include "../benchstats.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// What the last message box said.
QString gSaid;

// Save pressed from the event loop, and the loop turned until the dialog is done with it: the time
// from the click to the result; true when the export said it succeeded.
bool saveOnce(dSendToUsb &dialog, double &ms)
{
    gSaid.clear();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QElapsedTimer timer;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!dialog.saving()) {
            ms = timer.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        timer.start();
        dialog.btnSave->click();
        poll.start();
    });
    loop.exec();
    return gSaid.startsWith(QLatin1String("SaveSucc"));
}

bool writeNoise(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < bytes; done += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        const qint64 n = qMin<qint64>(block.size(), bytes - done);
        stampMp3Frames(block.data(), done, n);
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
    double firstMs = 0;
    double cpMs = 0;
    double secondMs = 0;
    bool ok = false;
};

// One round in a working folder of its own with media of their own, so nothing of an earlier round
// is known to the export.
bool runRound(const QString &base, qint64 megabytes, int files, bool exportFirst, Round &r, QTextStream &out)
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
        const QString stick = QDir::current().absoluteFilePath(QStringLiteral("stick"));
        setRemovableDriveLister([stick] { return QList<CRemovableDrive>{{QStringLiteral("STICK"), stick}}; });
        dSendToUsb dialog(nullptr);
        const auto peer = [&]() {
            QElapsedTimer timer;
            timer.start();
            QProcess cp;
            cp.start(QStringLiteral("cp"), QStringList(sources) << QStringLiteral("cp/"));
            cp.waitForFinished(-1);
            r.cpMs = timer.nsecsElapsed() / 1e6;
            if (cp.exitCode() != 0)
                out << "cp failed\n";
        };
        if (!exportFirst)
            peer();
        dialog.refreshList();
        first = saveOnce(dialog, r.firstMs);
        if (exportFirst)
            peer();

        dialog.refreshList();
        second = saveOnce(dialog, r.secondMs);
    }
    setRemovableDriveLister({});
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
    const int rounds = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 5;
    QTextStream out(stdout);

    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    gPromptInformation = [](QWidget *, const QString &, const QString &text) {
        gSaid = text;
        if (!text.startsWith(QLatin1String("SaveSucc")))
            QTextStream(stderr) << "message: " << text << "\n";
    };
    new CDMCenter;

    std::vector<double> first, cp, second, ratio, share;
    bool ok = true;
    for (int i = 0; i < rounds; ++i) {
        Round r;
        const bool exportFirst = i % 2 == 0;
        if (!runRound(base, megabytes, files, exportFirst, r, out))
            return 1;
        out << "round " << i + 1 << " (" << (exportFirst ? "export" : "cp") << " first): first export "
            << QString::number(r.firstMs, 'f', 1) << " ms, cp " << QString::number(r.cpMs, 'f', 1)
            << " ms, second export " << QString::number(r.secondMs, 'f', 1) << " ms" << (r.ok ? "" : " (FAILED)") << "\n";
        out.flush();
        ok = ok && r.ok;
        first.push_back(r.firstMs);
        cp.push_back(r.cpMs);
        second.push_back(r.secondMs);
        ratio.push_back(r.cpMs / r.firstMs);
        share.push_back(100.0 * r.secondMs / r.firstMs);
    }
    const qint64 total = megabytes * 1048576 / files * files;
    const auto text = [](const std::vector<double> &v, int decimals) {
        return QString::fromStdString(benchText(benchSpread(v), decimals));
    };
    out << "media: " << files << " files, " << total / 1048576 << " MB on " << base << ", " << rounds << " rounds\n";
    out << "first export:  " << text(first, 1) << " ms, "
        << QString::number(mbPerSecond(total, qint64(benchSpread(first).median)), 'f', 1) << " MB/s at the median"
        << (ok ? "" : " (FAILED)") << "\n";
    out << "cp:            " << text(cp, 1) << " ms, "
        << QString::number(mbPerSecond(total, qint64(benchSpread(cp).median)), 'f', 1) << " MB/s at the median\n";
    out << "export / cp speed, per round: " << text(ratio, 2) << " (goal: median >= 0.80)\n";
    out << "second export: " << text(second, 1) << " ms, " << text(share, 1) << " % of the first (goal <= 5 %)\n";
    out << "machine: " << QString::fromStdString(benchMachine()) << "\n";
    return ok ? 0 : 1;
}
