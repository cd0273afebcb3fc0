// The download size shown for a selection is reused only while nothing it was made from changed.

#include "cfreenode.h"
#include "cledbaseitem.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "leddownfolder.h"
#include "ledsizecache.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

// A region whose one download file is a copy of the source file its node names.
class SourceRegion : public CLedRegion
{
public:
    // The widget is built on the region's own rect, and the tests move the region through that
    // widget.
    SourceRegion(QWidget *parent, const QString &src)
        : CLedRegion(parent, 0, 0, 31, 15)
        , source(src)
    {
        type = LED_Type_Text;
        itemWidget = new CLedBaseItem(parent, rect);
    }
    // The source name goes into the saved node, so a region given another source saves
    // differently; the copy's name is left out. The node handles are owned here, and freeing them
    // leaves the nodes in the tree.
    void saveToXml(CFreeNode *programNode) override
    {
        std::unique_ptr<CFreeNode> node(saveBaseNode(programNode));
        std::unique_ptr<CFreeNode> file(node->addChild(QStringLiteral("File")));
        file->setText(source);
    }
    void loadFromXml(CFreeNode *node) override { loadBaseNode(node); }
    bool exportForDownLoad(CFreeNode *) override { return true; }
    void appendDownFiles(QStringList &files) override { files << copy; }
    // Counts each call in renders, which is how the tests tell a real measurement from a reused
    // size. With ready false the source is copied into down/ first, which fills in the copy's
    // name; with ready true the earlier copy is only measured.
    qint64 downFilesSize(bool ready) override
    {
        ++renders;
        if (!ready)
            copyResToDown(source, copy, gDownDir);
        qint64 total = 0;
        addDownFileSize(copy, total);
        return total;
    }
    QString source;
    QString copy;
    int renders = 0;
};

// Gives the file a modification time ageSeconds in the past. A QVERIFY that fails in here returns
// from this helper only, so the calling test still runs on.
void writeFile(const QString &path, const QByteArray &bytes, int ageSeconds)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Closed and reopened so that the bytes are flushed before the time is set; a later flush
    // would move the time to now again.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

} // namespace

class tst_LedSizeCache : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QDir().mkpath(QStringLiteral("down"));
        // Sizes kept by one test function must not answer for the next.
        clearDownSizeCache();
    }

    void reusedUntilSomethingChanges()
    {
        QWidget area;
        area.resize(128, 64);
        writeFile(QStringLiteral("src.bin"), QByteArray(3000, 'a'), 60);
        SourceRegion region(&area, QStringLiteral("src.bin"));
        QCOMPARE(cachedDownFilesSize(&region), qint64(3000));
        QCOMPARE(cachedDownFilesSize(&region), qint64(3000));
        // The first call measured and the second reused its result, hence one render for two
        // calls.
        QCOMPARE(region.renders, 1);

        // Moved: measured again.
        region.itemWidget->move(5, 0);
        QCOMPARE(cachedDownFilesSize(&region), qint64(3000));
        QCOMPARE(region.renders, 2);

        // The source file changed (older than the clock's resolution): measured again.
        writeFile(QStringLiteral("src.bin"), QByteArray(5000, 'b'), 30);
        QCOMPARE(cachedDownFilesSize(&region), qint64(5000));
        QCOMPARE(region.renders, 3);
        QCOMPARE(cachedDownFilesSize(&region), qint64(5000));
        QCOMPARE(region.renders, 3);

        // Its copy left down/: measured (and copied) again.
        QVERIFY(QFile::remove(gDownDir + region.copy));
        QCOMPARE(cachedDownFilesSize(&region), qint64(5000));
        QCOMPARE(region.renders, 4);
        QVERIFY(QFile::exists(gDownDir + region.copy));
    }

    // An age of 0 seconds puts the file's time at the present, where another write could leave the
    // same time behind. No size is reused then, so two calls make two renders.
    void recentFilesAreNotTrusted()
    {
        QWidget area;
        area.resize(128, 64);
        writeFile(QStringLiteral("fresh.bin"), QByteArray(100, 'c'), 0);
        SourceRegion region(&area, QStringLiteral("fresh.bin"));
        QCOMPARE(cachedDownFilesSize(&region), qint64(100));
        QCOMPARE(cachedDownFilesSize(&region), qint64(100));
        QCOMPARE(region.renders, 2);
    }

    void programIgnoresWhichRegionIsSelected()
    {
        QWidget parent;
        CLedScreen screen(&parent, 128, 64);
        auto *program = new CLedProgram(&screen);
        screen.programs->append(program);
        writeFile(QStringLiteral("a.bin"), QByteArray(2048, 'a'), 60);
        writeFile(QStringLiteral("b.bin"), QByteArray(1024, 'b'), 60);
        auto *a = new SourceRegion(program, QStringLiteral("a.bin"));
        auto *b = new SourceRegion(program, QStringLiteral("b.bin"));
        program->regions->append(a);
        program->regions->append(b);
        program->setCurRegion(0);
        QCOMPARE(cachedDownFilesSize(program), qint64(3072));
        program->setCurRegion(1);
        QCOMPARE(cachedDownFilesSize(program), qint64(3072));
        // Still 1 after the selection moved from a to b: the second total was reused.
        QCOMPARE(a->renders, 1);
        // A change of one of its regions is a change of the program.
        b->source = QStringLiteral("a.bin");
        // Both regions now name a.bin, so the total is 2048 + 2048. The whole program is measured
        // again, which renders a a second time though only b changed.
        QCOMPARE(cachedDownFilesSize(program), qint64(4096));
        QCOMPARE(a->renders, 2);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(tst_LedSizeCache)
#include "tst_ledsizecache.moc"
