/*
 * Exercises a media region from its creation, through its list of videos and the XML written for
 * projects and controllers, to the readiness of the program and screen that hold it. No video is
 * converted here: convertedFile puts plain bytes into down/ and stores a record for them, and an
 * item picks that up through findFormatted or while a list is loaded. An item counts as converted
 * when its source digest and the region's size lead to such a record and the named file is still
 * intact. Each test works in its own temporary folder, made the current one, because the down/
 * paths are relative.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <memory>

#include "cformatthread.h"
#include "cfreenode.h"
#include "cledmedia.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "cledplainregion.h"
#include "cledprogram.h"
#include "cledregionfactory.h"
#include "cledscreen.h"
#include "leddownfolder.h"

namespace {

// Replaces a file that is already there, which the altered-file case relies on. The bytes reach
// the disk when the QFile closes at the end of the scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A converted file in down/ and its record for a source digest at a size; returns its name.
QString convertedFile(const QByteArray &bytes, const QString &srcMd5, const QSize &size)
{
    // The name is the digest of the converted bytes, not of the source, so a file altered later no
    // longer matches its own name.
    const QString name = md5Hex(bytes) + ".mp4";
    writeFile("down/" + name, bytes);
    MediaFormatRecord::store(srcMd5, size, name);
    return name;
}

// "key=value" of a node's Attribute children, and its child Nodes as "Node(level,type)".
QStringList keysOf(CFreeNode *node)
{
    // Keeps the order of the children, so a comparison also checks the order in which they were
    // written. An attribute that is not set shows as nothing, which is why a list node reads
    // "List(,)".
    QStringList out;
    for (int i = 0, n = node->childCount(); i < n; ++i) {
        // childAt hands over a handle that the caller frees; the node itself stays in the tree.
        std::unique_ptr<CFreeNode> c(node->childAt(i));
        if (c->tagName() == "Attribute")
            out << c->attribute("Name") + "=" + c->text();
        else
            out << c->tagName() + "(" + c->attribute("Level") + "," + c->attribute("Type") + ")";
    }
    return out;
}

} // namespace

class tst_MediaRegion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void madeByKind();
    void projectKeysRoundTrip();
    void loadRecomputesState_data();
    void loadRecomputesState();
    void valuesFromFileNeverSteerPaths();
    void controllerNodesAndFiles();
    void setCurMedia_data();
    void setCurMedia();
    void resizableFollowsTheList();
    void playNextWraps();
    void listMoves_data();
    void listMoves();
    void readinessOfTheProgram();
    void convertedFileLeavesDown_data();
    void convertedFileLeavesDown();

private:
    // Takes a size in pixels. The caller owns the region and must free it before cleanup deletes
    // the window.
    CLedMedia *newRegion(int w, int h);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Parent of the widgets the tests make; init creates it and cleanup deletes it, so nothing
    // carries over between tests.
    QWidget *m_window = nullptr;
};

// Runs before each test function. The folder has to be current before down/ is made, as that path
// is relative.
void tst_MediaRegion::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QDir::setCurrent(m_dir->path());
    QDir().mkpath("down");
    m_window = new QWidget;
    m_window->resize(512, 256);
}

// The order matters: the widgets go first, then whatever they left for deferred deletion, and the
// folder last, so that no object outlives the files it may still use.
void tst_MediaRegion::cleanup()
{
    delete m_window;
    m_window = nullptr;
    // The test does not return to an event loop here, so objects passed to deleteLater would
    // otherwise live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The process steps out of the folder before it is removed, since some platforms refuse to
    // delete the current directory.
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

// The constructor takes the corners, both inclusive: 96 by 48 becomes right 95 and bottom 47.
CLedMedia *tst_MediaRegion::newRegion(int w, int h)
{
    return new CLedMedia(m_window, 0, 0, w - 1, h - 1);
}

void tst_MediaRegion::madeByKind()
{
    // Clears the maker of this kind first, so the region created below can only come from what
    // installPlainRegionKinds registers.
    setRegionMaker(LED_Type_Media, CLedRegionMaker());
    installPlainRegionKinds();
    auto *screen = new CLedScreen(m_window, 128, 64);
    auto *program = new CLedProgram(screen);
    std::unique_ptr<CLedRegion> region(createRegion(LED_Type_Media, program));
    auto *media = dynamic_cast<CLedMedia *>(region.get());
    QVERIFY(media);
    QCOMPARE(media->type, int(LED_Type_Media));
    QCOMPARE(media->name, QString("Media"));
    QVERIFY(media->mediaWidget());
    QVERIFY(media->isEmpty());
    // With an empty list there is no current video, and -1 stands for that.
    QCOMPARE(media->mediaWidget()->curIndex, -1);
    QVERIFY(media->mediaWidget()->Adapt);
    // The video stays below the other regions of its program.
    QCOMPARE(program->children().indexOf(media->itemWidget), 0);
    media->mediaWidget()->addMedia("a.avi");
    QVERIFY(!media->isEmpty());
}

// Saves a region with two different items, checks the written nodes, then loads them into a second
// region that starts without a size or a name, so that matching values can only come from the XML.
void tst_MediaRegion::projectKeysRoundTrip()
{
    std::unique_ptr<CLedMedia> region(newRegion(96, 48));
    region->name = "Lobby";
    CLedMediaWidget *w = region->mediaWidget();
    CLedMediaInfo *a = w->addMedia("/videos/a.avi");
    a->SrcMD5 = md5Hex("a");
    a->Volume = 40;
    // Switched off after the first item was added; that item is still saved with Adapt=1 below, so
    // the value belongs to each item and not to the widget alone.
    w->Adapt = false;
    CLedMediaInfo *b = w->addMedia("/videos/b b.mp4");
    b->Adapt = false;
    b->State = 2;
    // Set to the second video so that the saved Index of 0 cannot be a copy of it.
    w->curIndex = 1;

    CFreeNode program("Node");
    region->saveToXml(&program);
    std::unique_ptr<CFreeNode> node(program.childAt(0));
    QVERIFY(node);
    // Six attributes come first and the list follows them as the seventh child.
    QCOMPARE(keysOf(node.get()),
             QStringList({"Width=96", "Height=48", "X_Coor=0", "Y_Coor=0", "Alpha=100", "Name=Lobby", "List(,)"}));
    std::unique_ptr<CFreeNode> list(node->findPath("List"));
    QCOMPARE(list->attribute("Name"), QString("MediaList"));
    // The list's start, not the video the preview plays (it moves on by itself).
    QCOMPARE(list->attribute("Index"), QString("0"));
    QCOMPARE(list->childCount(), 2);
    std::unique_ptr<CFreeNode> first(list->childAt(0));
    QCOMPARE(first->tagName(), QString("Item"));
    QStringList attrs;
    for (int i = 0; i < first->attributeCount(); ++i)
        attrs << first->attributeName(i) + "=" + first->attribute(first->attributeName(i));
    // Sorted because the order of XML attributes carries no meaning and should not decide the
    // test.
    attrs.sort();
    QCOMPARE(attrs, QStringList({"Adapt=1", "FileMD5=", "SrcFile=/videos/a.avi", "SrcMD5=" + md5Hex("a"),
                                 "State=0", "Volume=40"}));

    // Corners of -1 give an empty rect, width 0 and height 0, until the stored Width and Height
    // are read.
    std::unique_ptr<CLedMedia> loaded(new CLedMedia(m_window, 0, 0, -1, -1));
    loaded->loadFromXml(node.get());
    CLedMediaWidget *lw = loaded->mediaWidget();
    QCOMPARE(loaded->name, QString("Lobby"));
    QCOMPARE(loaded->rect, QRect(0, 0, 96, 48));
    QCOMPARE(lw->mediaList.size(), 2);
    QCOMPARE(lw->curIndex, -1); // the stored index is not taken back
    QCOMPARE(lw->mediaList[0]->SrcFile, QString("/videos/a.avi"));
    QCOMPARE(lw->mediaList[0]->srcMd5(), md5Hex("a"));
    QCOMPARE(lw->mediaList[0]->Volume, 40);
    QVERIFY(lw->mediaList[0]->Adapt);
    QCOMPARE(lw->mediaList[1]->SrcFile, QString("/videos/b b.mp4"));
    QVERIFY(!lw->mediaList[1]->Adapt);
    // A loaded item must point back to the widget that now holds it, not to the one it was saved
    // from.
    QCOMPARE(lw->mediaList[1]->owner, lw);
}

// Each row pairs the State written in the project with what is really in down/ and in the records.
// The expected state follows the second and ignores the first: a stored 0 becomes 1 when record
// and file are there, and a stored 1 or 2 falls back to 0 when they are not.
void tst_MediaRegion::loadRecomputesState_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("converted"); // "none", "record", "record, file gone", "record, file changed"
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("named");
    QTest::newRow("stored 1, no record") << "1" << "none" << 0 << false;
    QTest::newRow("stored 0, record and file") << "0" << "record" << 1 << true;
    // A converted file gone from down/ or changed there is made again: no failure, no file named.
    QTest::newRow("stored 1, file deleted") << "1" << "record, file gone" << 0 << false;
    QTest::newRow("stored 1, file altered") << "1" << "record, file changed" << 0 << false;
    QTest::newRow("stored 2, file deleted") << "2" << "record, file gone" << 0 << false;
    // The record is made for 64 by 64 while the region is 128 by 64, so it does not apply although
    // the source digest matches.
    QTest::newRow("record of another size") << "1" << "other size" << 0 << false;
}

// Sets up the folder and the record first, then loads a list of one item, since the state is
// worked out during the load.
void tst_MediaRegion::loadRecomputesState()
{
    QFETCH(QString, stored);
    QFETCH(QString, converted);
    QFETCH(int, state);
    QFETCH(bool, named);
    const QString src = md5Hex("source");
    QString name;
    if (converted == "other size")
        convertedFile("video", src, QSize(64, 64));
    else if (converted != "none")
        name = convertedFile("video", src, QSize(128, 64));
    if (converted == "record, file gone")
        QVERIFY(QFile::remove("down/" + name));
    if (converted == "record, file changed")
        writeFile("down/" + name, "other bytes");

    CFreeNode list("List");
    std::unique_ptr<CFreeNode> item(list.addChild("Item"));
    item->setAttribute("SrcFile", "clip.avi");
    item->setAttribute("SrcMD5", src);
    item->setAttribute("FileMD5", name);
    item->setAttribute("Volume", "70");
    item->setAttribute("State", stored);
    item->setAttribute("Adapt", "0");
    std::unique_ptr<CLedMedia> region(newRegion(128, 64));
    int results = 0;
    region->mediaWidget()->loadList(&list);
    CLedMediaInfo *loaded = region->mediaWidget()->mediaList.value(0);
    QVERIFY(loaded);
    // Connected after the load, so only what findFormatted sends is counted: one result for a
    // converted item and none for one that still needs converting.
    connect(loaded, &CLedMediaInfo::formatResult, this, [&results] { ++results; });
    QCOMPARE(loaded->state(), state);
    QCOMPARE(loaded->fileMd5(), named ? name : QString());
    // The list has a single item, so the answer for the whole list equals the state of that item.
    QCOMPARE(region->mediaWidget()->allFormatted(), state == 1);
    QCOMPARE(loaded->needFormat(), state == 0);
    QCOMPARE(loaded->isFormatted(), state == 1);
    loaded->findFormatted();
    QCOMPARE(results, state == 1 ? 1 : 0);
}

// A digest read from a project can end up in a file name, so text that is not a digest must come
// back empty. Both values here hold "../" and are dropped, and a volume that is not a number reads
// as 0.
void tst_MediaRegion::valuesFromFileNeverSteerPaths()
{
    CFreeNode list("List");
    std::unique_ptr<CFreeNode> item(list.addChild("Item"));
    item->setAttribute("SrcFile", "clip.avi");
    item->setAttribute("SrcMD5", "../Upload");
    item->setAttribute("FileMD5", "../work/x.led");
    item->setAttribute("Volume", "x");
    std::unique_ptr<CFreeNode> other(list.addChild("Whatever"));
    other->setAttribute("SrcFile", "b.avi");
    std::unique_ptr<CLedMedia> region(newRegion(64, 64));
    region->mediaWidget()->loadList(&list);
    QCOMPARE(region->mediaWidget()->mediaList.size(), 2); // every child element, whatever its tag
    CLedMediaInfo *a = region->mediaWidget()->mediaList[0];
    QCOMPARE(a->srcMd5(), QString());
    QCOMPARE(a->fileMd5(), QString());
    QCOMPARE(a->Volume, 0);
    QStringList files;
    region->appendDownFiles(files);
    // Each item keeps its place in the list of files, with an empty name when it has no converted
    // file.
    QCOMPARE(files, QStringList({"", ""}));
}

// Uses one converted and one unconverted video to show that both are written for the controller,
// and that only the first names a file.
void tst_MediaRegion::controllerNodesAndFiles()
{
    std::unique_ptr<CLedMedia> region(newRegion(128, 64));
    CLedMediaWidget *w = region->mediaWidget();
    CLedMediaInfo *done = w->addMedia("a.avi");
    done->SrcMD5 = md5Hex("a");
    // The size has to equal the region's 128 by 64 and the digest has to be set on the item
    // beforehand, or findFormatted would not find this record.
    const QString name = convertedFile("converted a", done->SrcMD5, QSize(128, 64));
    done->findFormatted();
    done->Volume = 80;
    CLedMediaInfo *pending = w->addMedia("b.avi");
    pending->Volume = 100;

    CFreeNode program("Node");
    QVERIFY(region->exportForDownLoad(&program));
    std::unique_ptr<CFreeNode> node(program.childAt(0));
    QCOMPARE(node->attribute("Level"), QString("2"));
    QCOMPARE(node->attribute("Type"), QString("0"));
    QStringList keys = keysOf(node.get());
    // The first six children are skipped; the two videos follow them at positions 6 and 7.
    QCOMPARE(keys.mid(6), QStringList({"Node(3,3)", "Node(3,3)"}));
    std::unique_ptr<CFreeNode> first(node->childAt(6));
    QCOMPARE(keysOf(first.get()), QStringList({"Path=" + name, "SoundVolume=80"}));
    std::unique_ptr<CFreeNode> second(node->childAt(7));
    // The unconverted video still gets its node, with its volume but an empty Path.
    QCOMPARE(keysOf(second.get()), QStringList({"Path=", "SoundVolume=100"}));

    QStringList files;
    region->appendDownFiles(files);
    QCOMPARE(files, QStringList({name, ""}));
    // Only the 11 bytes of "converted a" count; the empty name of the second video adds nothing.
    QCOMPARE(region->downFilesSize(true), qint64(QByteArray("converted a").size()));
}

// The result says whether another video was started, and "after" is the index left behind. An
// index past the end wraps to 0 and counts as a change, while a negative one or an empty list
// leaves -1 and returns false.
void tst_MediaRegion::setCurMedia_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("after");
    QTest::newRow("the current one again does nothing") << 3 << 1 << 1 << false << 1;
    QTest::newRow("another item") << 3 << 0 << 2 << true << 2;
    QTest::newRow("past the end goes to the first") << 3 << 1 << 7 << true << 0;
    QTest::newRow("negative leaves none") << 3 << 1 << -1 << false << -1;
    QTest::newRow("empty list") << 0 << 2 << 0 << false << -1;
}

void tst_MediaRegion::setCurMedia()
{
    QFETCH(int, items);
    QFETCH(int, current);
    QFETCH(int, n);
    QFETCH(bool, result);
    QFETCH(int, after);
    std::unique_ptr<CLedMedia> region(newRegion(64, 32));
    CLedMediaWidget *w = region->mediaWidget();
    for (int i = 0; i < items; ++i)
        w->addMedia(QString("clip%1.avi").arg(i));
    // Written directly to the field, so the starting index is set without starting playback. For
    // the empty list it is 2, out of range, and the call has to bring it back to -1.
    w->curIndex = current;
    QCOMPARE(w->setCurMedia(n), result);
    QCOMPARE(w->curIndex, after);
    QCOMPARE(w->currentMedia(), after);
    if (result) // the preview plays the source
        QCOMPARE(w->mediaFile(), QString("clip%1.avi").arg(after));
    // curMediaFile falls back to the first video when none is current: an index of -1 gives
    // clip0.avi, and an empty list gives an empty string.
    QCOMPARE(w->curMediaFile(), items ? QString("clip%1.avi").arg(qMax(after, 0)) : QString());
}

// A region may be resized only while its list is empty. In both halves setCurMedia is called after
// the list changes and before the flag is read.
void tst_MediaRegion::resizableFollowsTheList()
{
    std::unique_ptr<CLedMedia> region(newRegion(64, 32));
    CLedMediaWidget *w = region->mediaWidget();
    QVERIFY(region->resizable);
    w->addMedia("a.avi");
    w->setCurMedia(0);
    QVERIFY(!region->resizable);
    // Corners 0 and 99 would make the region 100 wide; the request is ignored and the width stays
    // 64.
    region->setRect(0, 0, 99, 99);
    QCOMPARE(region->width(), 64); // made for this size: it stays
    w->removeMedia(0);
    w->setCurMedia(-1);
    QVERIFY(region->resizable);
    region->setRect(0, 0, 99, 49);
    QCOMPARE(region->width(), 100);
}

// Steps through the list by playNext and checks that the index returns to 0 after the last video.
// With a single video it stays at 0 but is still announced.
void tst_MediaRegion::playNextWraps()
{
    std::unique_ptr<CLedMedia> region(newRegion(64, 32));
    CLedMediaWidget *w = region->mediaWidget();
    QSignalSpy spy(w, &CLedMediaWidget::refreshCurMedia);
    w->addMedia("only.avi");
    w->setCurMedia(0);
    w->playNext();
    QCOMPARE(w->curIndex, 0);
    w->addMedia("second.avi");
    w->playNext();
    QCOMPARE(w->curIndex, 1);
    w->playNext();
    QCOMPARE(w->curIndex, 0);
    // The spy was in place before setCurMedia(0), so a count of 3 also shows that only the three
    // playNext calls sent the signal.
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(0).at(0).toInt(), 0);
    QCOMPARE(spy.at(1).at(0).toInt(), 1);
    QCOMPARE(spy.at(2).at(0).toInt(), 0);
    // The player's end of file drives it.
    emit w->finished();
    QCOMPARE(w->curIndex, 1);
    // From index 1 of two videos the next one is 0 again.
    QCOMPARE(w->advanceIndex(), 0);
}

// Every row starts from the order "abcd". A move swaps an item with its neighbour, so moving c up
// and moving b down both give "acbd"; at either end, or with an index outside the list, nothing
// changes.
void tst_MediaRegion::listMoves_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("order");
    QTest::newRow("up") << "up" << 2 << "acbd";
    QTest::newRow("up the first") << "up" << 0 << "abcd";
    QTest::newRow("down") << "down" << 1 << "acbd";
    QTest::newRow("down the last") << "down" << 3 << "abcd";
    QTest::newRow("outside") << "down" << 9 << "abcd";
    QTest::newRow("remove") << "remove" << 1 << "acd";
    QTest::newRow("remove outside") << "remove" << -1 << "abcd";
}

void tst_MediaRegion::listMoves()
{
    QFETCH(QString, op);
    QFETCH(int, index);
    QFETCH(QString, order);
    std::unique_ptr<CLedMedia> region(newRegion(64, 32));
    CLedMediaWidget *w = region->mediaWidget();
    for (const char *name : {"a", "b", "c", "d"})
        w->addMedia(name);
    w->curIndex = 2;
    if (op == "up")
        w->moveMediaUp(index);
    else if (op == "down")
        w->moveMediaDown(index);
    else
        w->removeMedia(index);
    QString result;
    for (CLedMediaInfo *item : w->mediaList)
        result += item->SrcFile;
    QCOMPARE(result, order);
    // The index stays as a number, not tied to its video: after removing b from "abcd" it is still
    // 2, which now means d instead of c.
    QCOMPARE(w->curIndex, 2); // list operations never move the playback
}

// An empty program has no file to wait for, so it counts as ready. An unconverted video makes it
// unready, until findFormatted links the item to its converted file.
void tst_MediaRegion::readinessOfTheProgram()
{
    auto *screen = new CLedScreen(m_window, 128, 64);
    auto *program = new CLedProgram(screen);
    auto *region = new CLedMedia(program, 0, 0, 63, 31);
    program->regions->append(region);
    QVERIFY(program->isEmpty());
    QVERIFY(program->checkFilesReady());
    CLedMediaInfo *item = region->mediaWidget()->addMedia("a.avi");
    QVERIFY(!program->isEmpty());
    QVERIFY(!program->checkFilesReady());
    item->SrcMD5 = md5Hex("a");
    // Corners 63 and 31 make the region 64 by 32, the size the record must carry.
    convertedFile("video a", item->SrcMD5, QSize(64, 32));
    item->findFormatted();
    QVERIFY(program->checkFilesReady());
}

void tst_MediaRegion::convertedFileLeavesDown_data()
{
    // What becomes of a video's converted file in down/ while its project stays open.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ready");
    QTest::newRow("kept") << "kept" << true;
    QTest::newRow("deleted") << "deleted" << false;
    // Something does exist under the name in this row, so a check for mere existence would wrongly
    // pass.
    QTest::newRow("a folder in its place") << "folder" << false;
}

// A converted video whose file left down/ after it was found (a folder cleaned with the project
// open) is never named to a sign: the screen is not ready, and it is converted again, as it is
// when the project is opened after the cleaning.
void tst_MediaRegion::convertedFileLeavesDown()
{
    QFETCH(QString, file);
    QFETCH(bool, ready);
    auto *screen = new CLedScreen(m_window, 128, 64);
    auto *program = new CLedProgram(screen);
    program->checked = true;
    screen->programs->append(program);
    auto *region = new CLedMedia(program, 0, 0, 63, 31);
    program->regions->append(region);
    CLedMediaInfo *item = region->mediaWidget()->addMedia("a.avi");
    item->SrcMD5 = md5Hex("a");
    const QString name = convertedFile("video a", item->SrcMD5, QSize(64, 32));
    item->findFormatted();
    QVERIFY(item->isFormatted());
    // Ready before the file is touched, so a different answer below can only come from what
    // happens to the file.
    QVERIFY(screen->checkFilesReady(false));

    // The folder row goes through both steps: the file is removed first, as a folder cannot be
    // made while a file has that name.
    if (file != "kept")
        QVERIFY(QFile::remove("down/" + name));
    if (file == "folder")
        QVERIFY(QDir().mkpath("down/" + name));

    // Before anything queued it again: not ready.
    QCOMPARE(screen->checkFilesReady(false), ready);
    // What the Send, the stick and the size queue before they check.
    const QList<CLedMediaInfo *> toConvert = CFormatThread::unqueuedVideos(screen, true);
    QCOMPARE(toConvert.contains(item), !ready);
    // A lost file puts the item back to state 0 with no name, the same as one never converted; a
    // kept file leaves both untouched.
    QCOMPARE(item->state(), ready ? 1 : 0);
    QCOMPARE(item->fileMd5(), ready ? name : QString());
    // Listing the video for conversion does not convert it, so the answer is the same as before.
    QCOMPARE(screen->checkFilesReady(false), ready);
    // Nothing is named as failed: it waits for its conversion.
    QCOMPARE(program->failedVideos(), QStringList());
}

// Supplies a main with an application object, which Qt requires before any widget is made. The moc
// include after it is needed because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(tst_MediaRegion)
#include "tst_mediaregion.moc"
