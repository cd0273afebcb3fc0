// Throughput of the download export. A screen of N programs, each with its own background picture
// (W x H pixels of noise, so every one is different and does not compress away) and a region,
// and M MB of background music in the first program, is exported into down/ of a fresh working
// folder. Printed: the time and MB/s of the first export over the source bytes, the same for
// md5sum over the same bytes (hashing every byte once is the floor an export that names files by
// their MD5 cannot beat), md5sum + cp + sync --data of them (the peer an export that writes
// each file whole to disk before naming it compares with) and the ratio, and the time of a second
// export of the unchanged screen.
//
// Each figure is the best of R rounds, every round in a fresh folder with fresh sources.
//
// Usage: bench_export [N pictures, default 20] [M MB of music, default 64] [picture side, default 512]
//                     [R rounds, default 3]
#include "cfreenode.h"
#include "cledbaseitem.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"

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
    qint64 firstMs = 0;
    qint64 secondMs = 0;
    qint64 md5Ms = 0;
    qint64 peerMs = 0;
    bool sameList = false;
};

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

// One round in a working folder of its own, with sources of their own: nothing of an earlier
// round is known to the export.
bool runRound(int pictures, int musicMb, int side, Round &r)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return false;
    QDir().mkpath("down");
    QDir().mkpath("media");

    QStringList sources;
    for (int i = 0; i < pictures; ++i) {
        const QString path = QStringLiteral("media/bg%1.png").arg(i);
        if (!writePicture(path, side))
            return false;
        sources << path;
    }
    const QString music = QStringLiteral("media/music.mp3");
    if (!writeNoise(music, qint64(musicMb) << 20))
        return false;
    sources << music;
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

    QWidget window;
    // Pictures larger than the program are squeezed to it, so the program is as large as they are.
    CLedScreen screen(&window, quint16(side), quint16(side / 2));
    for (int i = 0; i < qMax(1, pictures); ++i) {
        auto *p = new CLedProgram(&screen);
        p->checked = true;
        if (i < pictures) {
            p->bgModel = 1;
            p->bg_graphicName = sources.at(i);
        }
        if (i == 0) {
            p->bg_musicPlay = true;
            p->bg_musicName = music;
        }
        p->regions->append(new PlainRegion(p));
        screen.programs->append(p);
    }

    settle();
    QElapsedTimer t;
    t.start();
    const QString list = screen.formatForDownLoad();
    r.firstMs = t.elapsed();
    if (list.isEmpty())
        return false;
    t.restart();
    const QString again = screen.formatForDownLoad();
    r.secondMs = t.elapsed();
    r.sameList = again == list;

    settle();
    t.restart();
    run(QStringLiteral("md5sum"), sources);
    r.md5Ms = t.elapsed();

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
    r.peerMs = t.elapsed();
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
    const int pictures = args.size() > 1 ? args.at(1).toInt() : 20;
    const int musicMb = args.size() > 2 ? args.at(2).toInt() : 64;
    const int side = args.size() > 3 ? args.at(3).toInt() : 512;
    const int rounds = args.size() > 4 ? qMax(1, args.at(4).toInt()) : 3;
    QTextStream out(stdout);

    // On a shared machine one round says little: each figure is the best of the rounds, the
    // export's and its peers' alike.
    Round best;
    bool sameList = true;
    for (int i = 0; i < rounds; ++i) {
        Round r;
        if (!runRound(pictures, musicMb, side, r)) {
            out << "export failed\n";
            return 1;
        }
        out << QStringLiteral("round %1: first export %2 ms, md5sum + cp + sync %3 ms, second export %4 ms\n")
                   .arg(i + 1).arg(r.firstMs).arg(r.peerMs).arg(r.secondMs);
        out.flush();
        sameList = sameList && r.sameList;
        if (i == 0) {
            best = r;
            continue;
        }
        best.firstMs = qMin(best.firstMs, r.firstMs);
        best.secondMs = qMin(best.secondMs, r.secondMs);
        best.md5Ms = qMin(best.md5Ms, r.md5Ms);
        best.peerMs = qMin(best.peerMs, r.peerMs);
    }
    const qint64 bytes = best.bytes;

    out << QStringLiteral("pictures %1 (%2 x %3), music %4 MB, source bytes %5, best of %6 rounds\n")
               .arg(pictures).arg(side).arg(side / 2).arg(musicMb).arg(bytes).arg(rounds);
    out << QStringLiteral("first export      %1 ms  %2 MB/s\n").arg(best.firstMs).arg(mbps(bytes, best.firstMs), 0, 'f', 1);
    out << QStringLiteral("md5sum same bytes %1 ms  %2 MB/s\n").arg(best.md5Ms).arg(mbps(bytes, best.md5Ms), 0, 'f', 1);
    out << QStringLiteral("md5sum + cp + sync --data  %1 ms  %2 MB/s\n").arg(best.peerMs).arg(mbps(bytes, best.peerMs), 0, 'f', 1);
    out << QStringLiteral("ratio first export / (md5sum + cp + sync): %1\n")
               .arg(best.firstMs > 0 ? double(best.peerMs) / double(best.firstMs) : 0.0, 0, 'f', 2);
    out << QStringLiteral("second export     %1 ms  (same list: %2), %3 % of the first\n")
               .arg(best.secondMs).arg(sameList ? "yes" : "no")
               .arg(best.firstMs > 0 ? 100.0 * double(best.secondMs) / double(best.firstMs) : 0.0, 0, 'f', 1);
    return sameList ? 0 : 1;
}
