// Throughput of the download export. A screen of N programs, each with its own background picture
// (W x H pixels of noise, so every one is different and does not compress away) and a region,
// and M MB of background music in the first program, is exported into down/ of a fresh working
// folder. Printed: the time and MB/s of the first export over the source bytes, the same for
// md5sum over the same bytes (hashing every byte once is the floor an export that names files by
// their MD5 cannot beat), md5sum + cp + sync --data of them (the peer an export that writes
// each file whole to disk before naming it compares with) and the ratio, and the time of a second
// export of the unchanged screen.
//
// Usage: bench_export [N pictures, default 20] [M MB of music, default 64] [picture side, default 512]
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
    QTextStream out(stdout);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QDir::setCurrent(dir.path());
    QDir().mkpath("down");
    QDir().mkpath("media");

    QStringList sources;
    for (int i = 0; i < pictures; ++i) {
        const QString path = QStringLiteral("media/bg%1.png").arg(i);
        if (!writePicture(path, side))
            return 1;
        sources << path;
    }
    const QString music = QStringLiteral("media/music.mp3");
    if (!writeNoise(music, qint64(musicMb) << 20))
        return 1;
    sources << music;
    // The operator's files are not brand new; the export trusts what it hashed only for files
    // that have not changed for a while.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &s : sources) {
        QFile f(s);
        if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(old, QFileDevice::FileModificationTime))
            return 1;
    }
    qint64 bytes = 0;
    for (const QString &s : sources)
        bytes += QFileInfo(s).size();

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

    // Each contender starts with nothing waiting to be written: the sources were just made, and
    // their writeback would otherwise slow whichever runs first.
    const auto settle = []() {
        QProcess p;
        p.start(QStringLiteral("sync"), QStringList());
        p.waitForFinished(-1);
    };
    settle();
    QElapsedTimer t;
    t.start();
    const QString list = screen.formatForDownLoad();
    const qint64 firstMs = t.elapsed();
    if (list.isEmpty()) {
        out << "export failed\n";
        return 1;
    }
    t.restart();
    const QString again = screen.formatForDownLoad();
    const qint64 secondMs = t.elapsed();

    t.restart();
    QProcess md5;
    md5.start(QStringLiteral("md5sum"), sources);
    md5.waitForFinished(-1);
    const qint64 md5Ms = t.elapsed();

    // The floor of an export that names each file by its MD5 and writes it whole to disk before
    // naming it: hash the bytes, copy them, and wait for the copies' data to reach the disk.
    QDir().mkpath(QStringLiteral("peer"));
    QStringList copies;
    for (const QString &s : sources)
        copies << QStringLiteral("peer/") + QFileInfo(s).fileName();
    const auto run = [](const QString &program, const QStringList &arguments) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(program, arguments);
        p.waitForFinished(-1);
    };
    settle();
    t.restart();
    run(QStringLiteral("md5sum"), sources);
    run(QStringLiteral("cp"), QStringList(sources) << QStringLiteral("peer/"));
    run(QStringLiteral("sync"), QStringList{QStringLiteral("--data")} + copies);
    const qint64 peerMs = t.elapsed();

    out << QStringLiteral("pictures %1 (%2 x %3), music %4 MB, source bytes %5\n")
               .arg(pictures).arg(side).arg(side / 2).arg(musicMb).arg(bytes);
    out << QStringLiteral("first export      %1 ms  %2 MB/s\n").arg(firstMs).arg(mbps(bytes, firstMs), 0, 'f', 1);
    out << QStringLiteral("md5sum same bytes %1 ms  %2 MB/s\n").arg(md5Ms).arg(mbps(bytes, md5Ms), 0, 'f', 1);
    out << QStringLiteral("md5sum + cp + sync --data  %1 ms  %2 MB/s\n").arg(peerMs).arg(mbps(bytes, peerMs), 0, 'f', 1);
    out << QStringLiteral("ratio first export / (md5sum + cp + sync): %1\n")
               .arg(firstMs > 0 ? double(peerMs) / double(firstMs) : 0.0, 0, 'f', 2);
    out << QStringLiteral("second export     %1 ms  (same list: %2), %3 % of the first\n")
               .arg(secondMs).arg(again == list ? "yes" : "no")
               .arg(firstMs > 0 ? 100.0 * double(secondMs) / double(firstMs) : 0.0, 0, 'f', 1);
    return again == list ? 0 : 1;
}
