// Throughput of the download export. A screen of N programs, each with its own background picture
// (W x H pixels of noise, so every one is different and does not compress away) and a region,
// and M MB of background music in the first program, is exported into down/ of a fresh working
// folder. Printed: the time and MB/s of the first export over the source bytes, the same for
// md5sum over the same bytes (hashing every byte once is the floor an export that names files by
// their MD5 cannot beat), md5sum + cp + sync --data of them (the peer an export that writes
// each file whole to disk before naming it compares with) and the ratio, the time of a second
// export of the unchanged screen in the same process, and of a re-export by a new process in the
// same working folder (the editor restarted: what it trusts comes from the working folder's record
// file).
//
// Every round runs in a fresh folder with fresh sources; the export and its peers take turns whose
// order alternates from round to round. Each figure is the median of the rounds with its min and max.
//
// Usage: bench_export [N pictures, default 20] [M MB of music, default 64] [picture side, default 512]
//                     [R rounds, default 5]
#include "cfreenode.h"
#include "cledbaseitem.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "filehelpers.h"

#include "../benchstats.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// A region that is never empty and writes only its base node.
class PlainRegion : public CLedRegion
{
public:
    PlainRegion(QWidget *parent) : CLedRegion(parent, 0, 0, 15, 15)
    {
        type = LED_Type_Text;
        itemWidget = new CLedBaseItem(parent, rect);
    }
    void saveToXml(CFreeNode *programNode) override { delete saveBaseNode(programNode); }
    void loadFromXml(CFreeNode *node) override { loadBaseNode(node); }
    bool exportForDownLoad(CFreeNode *programNode) override
    {
        delete saveBaseNode(programNode);
        return true;
    }
    void appendDownFiles(QStringList &) override {}
    qint64 downFilesSize(bool) override { return 0; }
};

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

bool writePicture(const QString &path, int side)
{
    QImage img(side, side / 2, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(img.scanLine(y));
        QRandomGenerator::global()->fillRange(line, img.width());
        for (int x = 0; x < img.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return img.save(path, "PNG");
}

double mbps(qint64 bytes, qint64 ms)
{
    return ms > 0 ? double(bytes) / (1024.0 * 1024.0) / (double(ms) / 1000.0) : 0.0;
}

struct Round
{
    qint64 bytes = 0;
    double firstMs = 0;
    double secondMs = 0;
    double restartMs = -1;
    double md5Ms = 0;
    double peerMs = 0;
    bool sameList = false;
};

const QString kScreenId = QStringLiteral("{00000000-0000-0000-0000-0000000be4c4}");

// Each contender starts with nothing waiting to be written: the sources were just made, and their
// writeback would otherwise slow whichever runs first.
void settle()
{
    QProcess p;
    p.start(QStringLiteral("sync"), QStringList());
    p.waitForFinished(-1);
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, arguments);
    p.waitForFinished(-1);
}

QStringList sourcesOf(int pictures)
{
    QStringList sources;
    for (int i = 0; i < pictures; ++i)
        sources << QStringLiteral("media/bg%1.png").arg(i);
    sources << QStringLiteral("media/music.mp3");
    return sources;
}

// The screen over the sources of the current folder, the same in every process.
CLedScreen *makeScreen(QWidget *window, int pictures, int side)
{
    const QStringList sources = sourcesOf(pictures);
    // Pictures larger than the program are squeezed to it, so the program is as large as they are.
    auto *screen = new CLedScreen(window, quint16(side), quint16(side / 2));
    screen->ID = kScreenId;
    for (int i = 0; i < qMax(1, pictures); ++i) {
        auto *p = new CLedProgram(screen);
        p->checked = true;
        if (i < pictures) {
            p->bgModel = 1;
            p->bg_graphicName = sources.at(i);
        }
        if (i == 0) {
            p->bg_musicPlay = true;
            p->bg_musicName = sources.last();
        }
        p->regions->append(new PlainRegion(p));
        screen->programs->append(p);
    }
    return screen;
}

// The export of a new process in the working folder dir: the editor started again on it.
bool exportAfterRestart(const QString &dir, int pictures, int side, double &ms, QString &list)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--export-again"), dir, QString::number(pictures), QString::number(side)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    const QStringList out = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char(' '));
    if (out.size() != 2)
        return false;
    bool ok = false;
    ms = out.at(0).toDouble(&ok);
    list = out.at(1).trimmed();
    return ok && !list.isEmpty();
}

// The child's side: opens the record file as the editor does at start, exports, prints ms and list.
int exportAgain(const QStringList &args)
{
    if (args.size() < 5 || !QDir::setCurrent(args.at(2)))
        return 1;
    openFileRecords(QString::fromLatin1(kFileRecordsFile));
    QWidget window;
    CLedScreen *screen = makeScreen(&window, args.at(3).toInt(), args.at(4).toInt());
    QElapsedTimer t;
    t.start();
    const QString list = screen->formatForDownLoad();
    const double ms = t.nsecsElapsed() / 1e6;
    delete screen;
    QTextStream(stdout) << QString::number(ms, 'f', 2) << ' ' << list;
    return list.isEmpty() ? 1 : 0;
}

// One round in a working folder of its own, with sources of their own: nothing of an earlier
// round is known to the export. exportFirst decides who goes first.
bool runRound(int pictures, int musicMb, int side, bool exportFirst, Round &r)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return false;
    QDir().mkpath("down");
    QDir().mkpath("media");

    const QStringList sources = sourcesOf(pictures);
    for (int i = 0; i < pictures; ++i) {
        if (!writePicture(sources.at(i), side))
            return false;
    }
    if (!writeNoise(sources.last(), qint64(musicMb) << 20))
        return false;
    // The operator's files are not brand new; the export trusts what it hashed only for files
    // that have not changed for a while.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &s : sources) {
        QFile f(s);
        if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(old, QFileDevice::FileModificationTime))
            return false;
    }
    for (const QString &s : sources)
        r.bytes += QFileInfo(s).size();

    const auto project = [&]() {
        openFileRecords(QString::fromLatin1(kFileRecordsFile));
        QWidget window;
        CLedScreen *screen = makeScreen(&window, pictures, side);
        settle();
        QElapsedTimer t;
        t.start();
        const QString list = screen->formatForDownLoad();
        r.firstMs = t.nsecsElapsed() / 1e6;
        t.restart();
        const QString again = screen->formatForDownLoad();
        r.secondMs = t.nsecsElapsed() / 1e6;
        delete screen;
        // This process's records go: only the working folder's record file carries them on.
        closeFileRecords();
        QString restarted;
        if (!exportAfterRestart(dir.path(), pictures, side, r.restartMs, restarted))
            r.restartMs = -1;
        r.sameList = !list.isEmpty() && again == list && restarted == list;
    };
    const auto peers = [&]() {
        settle();
        QElapsedTimer t;
        t.start();
        run(QStringLiteral("md5sum"), sources);
        r.md5Ms = t.nsecsElapsed() / 1e6;
        // The floor of an export that names each file by its MD5 and writes it whole to disk before
        // naming it: hash the bytes, copy them, and wait for the copies' data to reach the disk.
        QDir().mkpath(QStringLiteral("peer"));
        QStringList copies;
        for (const QString &s : sources)
            copies << QStringLiteral("peer/") + QFileInfo(s).fileName();
        settle();
        t.restart();
        run(QStringLiteral("md5sum"), sources);
        run(QStringLiteral("cp"), QStringList(sources) << QStringLiteral("peer/"));
        run(QStringLiteral("sync"), QStringList{QStringLiteral("--data")} + copies);
        r.peerMs = t.nsecsElapsed() / 1e6;
    };
    if (exportFirst) {
        project();
        peers();
    } else {
        peers();
        project();
    }
    QDir::setCurrent(QDir::tempPath());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == QLatin1String("--export-again"))
        return exportAgain(args);
    const int pictures = args.size() > 1 ? args.at(1).toInt() : 20;
    const int musicMb = args.size() > 2 ? args.at(2).toInt() : 64;
    const int side = args.size() > 3 ? args.at(3).toInt() : 512;
    const int rounds = args.size() > 4 ? qMax(1, args.at(4).toInt()) : 5;
    QTextStream out(stdout);

    std::vector<double> first, second, restart, md5, peer, secondShare, restartShare, ratio;
    bool sameList = true;
    qint64 bytes = 0;
    for (int i = 0; i < rounds; ++i) {
        Round r;
        const bool exportFirst = i % 2 == 0;
        if (!runRound(pictures, musicMb, side, exportFirst, r)) {
            out << "export failed\n";
            return 1;
        }
        out << QStringLiteral("round %1 (%2 first): first export %3 ms, md5sum + cp + sync %4 ms, second export %5 ms, "
                              "after a restart %6 ms\n")
                   .arg(i + 1).arg(exportFirst ? "export" : "peers").arg(r.firstMs, 0, 'f', 1).arg(r.peerMs, 0, 'f', 1)
                   .arg(r.secondMs, 0, 'f', 1).arg(r.restartMs, 0, 'f', 1);
        out.flush();
        sameList = sameList && r.sameList && r.restartMs >= 0;
        bytes = r.bytes;
        first.push_back(r.firstMs);
        second.push_back(r.secondMs);
        restart.push_back(r.restartMs);
        md5.push_back(r.md5Ms);
        peer.push_back(r.peerMs);
        secondShare.push_back(100.0 * r.secondMs / r.firstMs);
        restartShare.push_back(100.0 * r.restartMs / r.firstMs);
        ratio.push_back(r.peerMs / r.firstMs);
    }
    const auto line = [&](const char *what, const std::vector<double> &ms) {
        const BenchSpread s = benchSpread(ms);
        out << QStringLiteral("%1 %2 ms, %3 MB/s at the median\n")
                   .arg(QLatin1String(what), -27).arg(QString::fromStdString(benchText(s)))
                   .arg(mbps(bytes, qint64(s.median)), 0, 'f', 1);
    };
    out << QStringLiteral("pictures %1 (%2 x %3), music %4 MB, source bytes %5, %6 rounds\n")
               .arg(pictures).arg(side).arg(side / 2).arg(musicMb).arg(bytes).arg(rounds);
    line("first export", first);
    line("md5sum same bytes", md5);
    line("md5sum + cp + sync --data", peer);
    out << "ratio (md5sum + cp + sync) / first export, per round: "
        << QString::fromStdString(benchText(benchSpread(ratio), 2)) << "\n";
    out << "second export (same process): " << QString::fromStdString(benchText(benchSpread(second), 1)) << " ms, "
        << QString::fromStdString(benchText(benchSpread(secondShare), 1)) << " % of the first\n";
    out << "export after a restart:       " << QString::fromStdString(benchText(benchSpread(restart), 1)) << " ms, "
        << QString::fromStdString(benchText(benchSpread(restartShare), 1)) << " % of the first (goal <= 5 %)\n";
    out << "same list every time: " << (sameList ? "yes" : "no") << "\n";
    out << "machine: " << QString::fromStdString(benchMachine()) << "\n";
    return sameList ? 0 : 1;
}
