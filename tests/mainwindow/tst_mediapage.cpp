// The media page against the real conversion worker, with a stand-in encoder: rows, their
// conversion cells and sliders, adding, deleting (also during a conversion), moving, following the
// player, and pictures of the page in English and Chinese.
#include "projectfixture.h"

#include "busyguard.h"
#include "cformatthread.h"
#include "cledmedia.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "ctableitemprogressbar.h"
#include "leddownfolder.h"
#include "waittimes.h"

#include "../support/fakeencoder.h"

#include <sys/stat.h>

class tst_MediaPage : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addConvertsInTheBackground();
    void addAlreadyConverted();
    void rowCells();
    void deleteRows_data();
    void deleteRows();
    void deleteDuringConversion();
    void closingEndsTheConversion();
    void moves_data();
    void moves();
    void followsThePlayer();
    void showQueuesItemsToConvert();
    void openedProjectConvertsUnshownRegions_data();
    void openedProjectConvertsUnshownRegions();
    void whatNeedsTheFilesQueuesThem_data();
    void whatNeedsTheFilesQueuesThem();
    void itemsThatAreNoFilesShowAtOnce_data();
    void itemsThatAreNoFilesShowAtOnce();
    void playingNeverGreysTheWindow();
    void conversionWordFollowsTheLanguage();
    void sizeFollowsTheConversion();
    void screenshots_data();
    void screenshots();

private:
    MainWindow *windowWithMedia(int width = 128, int height = 64);
    CLedMediaWidget *mediaWidget() const;
    CTableItemProgressBar *cell(MainWindow *w, int row) const;
    // A source file in the working folder: the test clip followed by its name, or the bytes given.
    QString source(const QString &name, const QByteArray &bytes = QByteArray());
    QStringList rowNames(MainWindow *w) const;
    QStringList listNames() const;

    QTemporaryDir m_tools;
    FakeEncoder m_encoder;
    QByteArray m_clip;
};

void tst_MediaPage::initTestCase()
{
    setUpSuite();
    QVERIFY(m_tools.isValid());
    QVERIFY(m_encoder.install(m_tools.path()));
    CFormatThread::pollMs = 20;
    // One second of picture and sound: the player opens it at once and reads its length.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=10:duration=1", "-f",
                            "lavfi", "-i", "sine=frequency=440:duration=1", "-shortest", "-c:v", "mpeg4", "-c:a",
                            "pcm_s16le", m_tools.filePath("clip.avi")});
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    QFile clip(m_tools.filePath("clip.avi"));
    QVERIFY(clip.open(QIODevice::ReadOnly));
    m_clip = clip.readAll();
}

void tst_MediaPage::init()
{
    setUpCase();
    installHooks();
    // The settings file names the encoder.
    gSetting.Encoder = m_encoder.program();
    m_encoder.reset();
    m_encoder.behave("(50%)\\r(100%)\\n", "converted");
}

void tst_MediaPage::cleanup()
{
    clearDeviceList();
    runDeferredDeletes();
}

MainWindow *tst_MediaPage::windowWithMedia(int width, int height)
{
    MainWindow *w = makeWindow();
    w->openProject(QString());
    gScreenList->last()->setScreenSize(width * 2, height * 2);
    w->addProgram();
    w->AddNewItem(LED_Type_Media);
    curRegion()->setRect(0, 0, width - 1, height - 1);
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->currentItem()->parent());
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0)->child(0));
    return w;
}

CLedMediaWidget *tst_MediaPage::mediaWidget() const
{
    CLedRegion *region = curRegion();
    return region ? qobject_cast<CLedMediaWidget *>(region->itemWidget) : nullptr;
}

CTableItemProgressBar *tst_MediaPage::cell(MainWindow *w, int row) const
{
    return qobject_cast<CTableItemProgressBar *>(w->ui->tableMedia->cellWidget(row, 1));
}

QString tst_MediaPage::source(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // A playable clip; the name after its end makes each source's digest its own.
    f.write(bytes.isEmpty() ? m_clip + name.toUtf8() : bytes);
    return QDir::current().absoluteFilePath(name);
}

QStringList tst_MediaPage::rowNames(MainWindow *w) const
{
    QStringList names;
    for (int r = 0; r < w->ui->tableMedia->rowCount(); ++r)
        names << w->ui->tableMedia->item(r, 0)->text();
    return names;
}

QStringList tst_MediaPage::listNames() const
{
    QStringList names;
    for (CLedMediaInfo *item : mediaWidget()->mediaList)
        names << QFileInfo(item->SrcFile).fileName();
    return names;
}

void tst_MediaPage::addConvertsInTheBackground()
{
    std::unique_ptr<MainWindow> w(windowWithMedia());
    QCOMPARE(w->ui->swElement->currentWidget(), w->ui->pageMedia);
    QVERIFY(w->ui->sbElementWidth->isEnabled());
    const QString clip = source("clip.avi");
    gLastDir.clear();
    openChoices << clip;
    w->ui->btAdd_media->click();

    // The dialog: its caption, the start folder and the media filter.
    QCOMPARE(dialogCalls.size(), 1);
    QCOMPARE(dialogCalls[0][0], QStringLiteral("OpenFile..."));
    QCOMPARE(dialogCalls[0][1], QDir::homePath());
    QCOMPARE(dialogCalls[0][2], QStringLiteral("Media Files") + gSetting.SuffixMedia);
    QCOMPARE(w->ui->tableMedia->rowCount(), 1);
    QCOMPARE(w->ui->tableMedia->currentRow(), 0);
    QVERIFY(!w->ui->sbElementWidth->isEnabled());
    QVERIFY(!w->ui->sbElementHeight->isEnabled());
    QVERIFY(!curRegion()->resizable);
    CLedMediaInfo *item = mediaWidget()->mediaList.value(0);
    QVERIFY(item);
    QCOMPARE(item->Volume, 100);

    // The worker reports into the row's cell; the window never waited for it.
    CTableItemProgressBar *progress = cell(w.get(), 0);
    QVERIFY(progress);
    QTRY_COMPARE_WITH_TIMEOUT(progress->text(), QStringLiteral("SUCC!"), 10000);
    QCOMPARE(progress->p_progressBar->value(), 100);
    QCOMPARE(item->state(), 1);
    QCOMPARE(item->fileMd5(),
             QString::fromLatin1(QCryptographicHash::hash("converted", QCryptographicHash::Md5).toHex()) + ".mp4");
    QVERIFY(curProgram()->checkFilesReady());

    // The next dialog starts in the folder of the current item.
    w->ui->btAdd_media->click();
    QCOMPARE(dialogCalls[1][1], QDir::currentPath());
    QCOMPARE(w->ui->tableMedia->rowCount(), 1); // cancelled: nothing added
    // A file that went away between choosing and adding is not added either.
    openChoices << QDir::current().absoluteFilePath("gone.avi");
    w->ui->btAdd_media->click();
    QCOMPARE(w->ui->tableMedia->rowCount(), 1);
}

void tst_MediaPage::addAlreadyConverted()
{
    std::unique_ptr<MainWindow> w(windowWithMedia(96, 48));
    const QString clip = source("clip.avi", "source bytes");
    const QString srcMd5 = QString::fromLatin1(QCryptographicHash::hash("source bytes", QCryptographicHash::Md5).toHex());
    QFile converted("down/" + QString::fromLatin1(QCryptographicHash::hash("old", QCryptographicHash::Md5).toHex())
                    + ".mp4");
    QVERIFY(converted.open(QIODevice::WriteOnly));
    converted.write("old");
    converted.close();
    QVERIFY(MediaFormatRecord::store(srcMd5, QSize(96, 48), QFileInfo(converted).fileName()));

    openChoices << clip;
    w->ui->btAdd_media->click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0)->text(), QStringLiteral("SUCC!"), 10000);
    QVERIFY(m_encoder.arguments().isEmpty()); // found by its content, not converted again
    QCOMPARE(mediaWidget()->mediaList[0]->fileMd5(), QFileInfo(converted).fileName());
}

void tst_MediaPage::rowCells()
{
    std::unique_ptr<MainWindow> w(windowWithMedia());
    QDir().mkpath("a");
    QDir().mkpath("b");
    openChoices << source("a/first.avi") << source("b/second.avi");
    w->ui->btAdd_media->click();
    w->ui->btAdd_media->click();
    QTableWidget *table = w->ui->tableMedia;
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(rowNames(w.get()), QStringList({"first.avi", "second.avi"}));
    QCOMPARE(table->item(0, 0)->toolTip(), QDir::current().absoluteFilePath("a/first.avi"));
    QCOMPARE(table->item(1, 0)->toolTip(), QDir::current().absoluteFilePath("b/second.avi"));
    QCOMPARE(table->rowHeight(1), 20);
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("00:00:01"));

    auto *slider = qobject_cast<QSlider *>(table->cellWidget(0, 2));
    QVERIFY(slider);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 100);
    QCOMPARE(slider->value(), 100);
    slider->setValue(35);
    QCOMPARE(mediaWidget()->mediaList[0]->Volume, 35);
    QCOMPARE(mediaWidget()->mediaList[1]->Volume, 100);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 1)->text(), QStringLiteral("SUCC!"), 10000);

    // A conversion that fails shows so in its cell and blocks sending.
    m_encoder.behave("(40%)\\n", "", 1);
    openChoices << source("third.avi");
    w->ui->btAdd_media->click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 2)->text(), QStringLiteral("Fail!"), 10000);
    QVERIFY(!curProgram()->checkFilesReady());
    // Sending names it rather than asking to wait for it.
    QCOMPARE(gScreenList->last()->filesNotReadyText(false),
             QStringLiteral("MediaConvertFailed!\n\"") + QDir::current().absoluteFilePath("third.avi") + '"');
}

void tst_MediaPage::deleteRows_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("currentAfter");
    QTest::newRow("middle row") << 1 << QStringList({"a.avi", "c.avi"}) << 1;
    QTest::newRow("last row") << 2 << QStringList({"a.avi", "b.avi"}) << 1;
    QTest::newRow("first row") << 0 << QStringList({"b.avi", "c.avi"}) << 0;
}

void tst_MediaPage::deleteRows()
{
    QFETCH(int, current);
    QFETCH(QStringList, left);
    QFETCH(int, currentAfter);
    std::unique_ptr<MainWindow> w(windowWithMedia());
    for (const char *name : {"a.avi", "b.avi", "c.avi"}) {
        openChoices << source(name);
        w->ui->btAdd_media->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 2)->text(), QStringLiteral("SUCC!"), 10000);
    w->ui->tableMedia->setCurrentCell(current, 0);
    QPointer<CLedMediaInfo> removed(mediaWidget()->mediaList[current]);
    w->ui->btDelete_media->click();
    QCOMPARE(rowNames(w.get()), left);
    QCOMPARE(listNames(), left);
    QCOMPARE(w->ui->tableMedia->currentRow(), currentAfter);
    runDeferredDeletes();
    QVERIFY(!removed);
    // The converted file and its record stay.
    QVERIFY(QFile::exists("format.xml"));
    QCOMPARE(QDir("down").entryList({"*.mp4"}, QDir::Files).size(), 1);

    // Deleting every row leaves an empty table, a stopped player and a resizable region.
    while (w->ui->tableMedia->rowCount() > 0)
        w->ui->btDelete_media->click();
    QVERIFY(mediaWidget()->mediaList.isEmpty());
    QVERIFY(!CVLC_SDLPlayer::isActive());
    w->ui->btDelete_media->click(); // nothing left: nothing happens
    QVERIFY(w->ui->sbElementWidth->isEnabled());
}

void tst_MediaPage::deleteDuringConversion()
{
    m_encoder.behave("(25%)\\n", "", 0, false, 30);
    std::unique_ptr<MainWindow> w(windowWithMedia());
    openChoices << source("long.avi");
    w->ui->btAdd_media->click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0)->p_progressBar->value(), 25, 5000);
    const int pid = m_encoder.pid();
    QVERIFY(FakeEncoder::alive(pid));
    QPointer<CLedMediaInfo> item(mediaWidget()->mediaList[0]);
    // A conversion under way is waited for.
    QVERIFY(!curProgram()->checkFilesReady());
    QCOMPARE(gScreenList->last()->filesNotReadyText(false), QStringLiteral("WaitFileReady!"));

    w->ui->btDelete_media->click();
    QCOMPARE(w->ui->tableMedia->rowCount(), 0);
    QVERIFY(mediaWidget()->mediaList.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!FakeEncoder::alive(pid), 2000);
    QTRY_VERIFY(!item); // deleted by the worker
    QTRY_VERIFY(!w->p_formatThread->isRunning());
}

void tst_MediaPage::closingEndsTheConversion()
{
    // The encoder would run for ten minutes: only a kill ends it sooner.
    m_encoder.behave("(25%)\\n", "", 0, false, 600);
    MainWindow *w = windowWithMedia();
    openChoices << source("long.avi");
    w->ui->btAdd_media->click();
    QTRY_VERIFY_WITH_TIMEOUT(FakeEncoder::alive(m_encoder.pid()), 5000);
    const int pid = m_encoder.pid();
    answers << 1; // keep working
    QVERIFY(!w->close());
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].text, WarningExitWhenLoadingMedia);
    QVERIFY(FakeEncoder::alive(pid));
    // The window's end waits for the conversion's worker (a minute here, far beyond what a stop
    // takes) and deletes it once it has ended; a worker that waited for its encoder instead of
    // killing it would still run at the end of that wait and be left running.
    const QPointer<QThread> worker(w->p_formatThread);
    QVERIFY(worker);
    const int saved = gWaitTimes.formatThreadStopMs;
    gWaitTimes.formatThreadStopMs = 60000;
    delete w;
    gWaitTimes.formatThreadStopMs = saved;
    const bool ended = !worker;
    if (!ended)
        ::kill(pid, SIGKILL);
    QVERIFY2(ended, "the conversion's worker outlived the window");
    QTRY_VERIFY(!FakeEncoder::alive(pid));
}

void tst_MediaPage::moves_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("currentAfter");
    QTest::newRow("up") << "btMoveUp_media" << 2 << QStringList({"a.avi", "c.avi", "b.avi"}) << 1;
    QTest::newRow("down") << "btMoveDown_media" << 0 << QStringList({"b.avi", "a.avi", "c.avi"}) << 1;
    QTest::newRow("up on the first row") << "btMoveUp_media" << 0 << QStringList({"a.avi", "b.avi", "c.avi"}) << 0;
    QTest::newRow("down on the last row") << "btMoveDown_media" << 2 << QStringList({"a.avi", "b.avi", "c.avi"})
                                          << 2;
}

void tst_MediaPage::moves()
{
    QFETCH(QString, button);
    QFETCH(int, current);
    QFETCH(QStringList, order);
    QFETCH(int, currentAfter);
    std::unique_ptr<MainWindow> w(windowWithMedia());
    for (const char *name : {"a.avi", "b.avi", "c.avi"}) {
        openChoices << source(name);
        w->ui->btAdd_media->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 2)->text(), QStringLiteral("SUCC!"), 10000);
    w->ui->tableMedia->setCurrentCell(current, 0);
    QCOMPARE(mediaWidget()->curIndex, current);
    w->findChild<QToolButton *>(button)->click();
    QCOMPARE(rowNames(w.get()), order);
    QCOMPARE(listNames(), order);
    QCOMPARE(w->ui->tableMedia->currentRow(), currentAfter);
    // The moved item keeps playing, and its rebuilt row still shows its result.
    QCOMPARE(mediaWidget()->curIndex, currentAfter);
    for (int r = 0; r < 3; ++r)
        QCOMPARE(cell(w.get(), r)->text(), QStringLiteral("SUCC!"));
}

void tst_MediaPage::followsThePlayer()
{
    std::unique_ptr<MainWindow> w(windowWithMedia());
    for (const char *name : {"a.avi", "b.avi", "c.avi"}) {
        openChoices << source(name);
        w->ui->btAdd_media->click();
    }
    w->ui->tableMedia->setCurrentCell(0, 0);
    CLedMediaWidget *media = mediaWidget();
    QCOMPARE(media->curIndex, 0);
    // The player moved to the next file by itself: the row follows, the player is not restarted.
    media->curIndex = 2;
    media->setMediaFile("playing");
    emit media->refreshCurMedia(2);
    QCOMPARE(w->ui->tableMedia->currentRow(), 2);
    QCOMPARE(media->mediaFile(), QStringLiteral("playing"));
    // Choosing a row plays it.
    w->ui->tableMedia->setCurrentCell(1, 0);
    QCOMPARE(media->curIndex, 1);
    QCOMPARE(media->mediaFile(), QDir::current().absoluteFilePath("b.avi"));

    // Once the region is left, its playback no longer moves the table.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0));
    emit media->refreshCurMedia(0);
    QCOMPARE(w->ui->tableMedia->currentRow(), 1);
}

void tst_MediaPage::showQueuesItemsToConvert()
{
    // A project whose items were not converted yet (loaded, or their worker stopped): showing the
    // region queues them; failed ones wait for being added anew.
    std::unique_ptr<MainWindow> w(windowWithMedia());
    CLedMediaWidget *media = mediaWidget();
    CLedMediaInfo *pending = media->addMedia(source("pending.avi"));
    CLedMediaInfo *failed = media->addMedia(source("failed.avi"));
    failed->State = 2;
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0));
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0)->child(0));
    QCOMPARE(rowNames(w.get()), QStringList({"pending.avi", "failed.avi"}));
    QCOMPARE(cell(w.get(), 1)->text(), QStringLiteral("Fail!"));
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0)->text(), QStringLiteral("SUCC!"), 10000);
    QCOMPARE(pending->state(), 1);
    QCOMPARE(failed->state(), 2);
}

// A project opened from a file converts its videos at once, also those of regions whose page is
// never shown, and a converted file that went from down/ is made again rather than called failed.
void tst_MediaPage::openedProjectConvertsUnshownRegions_data()
{
    QTest::addColumn<int>("region");      // the media region holding the video: the window makes one, a file may hold more
    QTest::addColumn<bool>("downCleaned"); // converted before, then down/ was emptied
    QTest::addColumn<bool>("encoderFails");
    QTest::addColumn<int>("state");        // the item's state once the worker is done
    QTest::newRow("first region, never shown") << 0 << false << false << 1;
    QTest::newRow("second media region") << 1 << false << false << 1;
    QTest::newRow("converted file gone from down/") << 0 << true << false << 1;
    QTest::newRow("second region, converted file gone") << 1 << true << false << 1;
    QTest::newRow("a conversion that fails") << 1 << false << true << 2;
    QTest::newRow("gone from down/, then fails") << 0 << true << true << 2;
}

void tst_MediaPage::openedProjectConvertsUnshownRegions()
{
    QFETCH(int, region);
    QFETCH(bool, downCleaned);
    QFETCH(bool, encoderFails);
    QFETCH(int, state);
    const QString clip = source("clip.avi");
    const QString gone = QString::fromLatin1(QCryptographicHash::hash("old", QCryptographicHash::Md5).toHex()) + ".mp4";
    QString project = QDir::current().absoluteFilePath("video.led");
    {
        // Made and saved without the event loop running: nothing is queued in this window.
        std::unique_ptr<MainWindow> maker(windowWithMedia());
        CLedMediaWidget *widget = mediaWidget();
        if (region == 1) {
            auto *second = new CLedMedia(curProgram(), 0, 64, 127, 127);
            curProgram()->regions->append(second);
            widget = second->mediaWidget();
        }
        CLedMediaInfo *item = widget->addMedia(clip);
        QVERIFY(item->updateSrcMd5());
        // The record of an earlier conversion whose file is no longer in down/.
        if (downCleaned)
            QVERIFY(MediaFormatRecord::store(item->srcMd5(), widget->size(), gone));
        QVERIFY(gScreenList->last()->saveProject(project));
    }
    runDeferredDeletes();
    QVERIFY(gScreenList->isEmpty());
    if (encoderFails)
        m_encoder.behave("Cannot open file\\n", "", 1);

    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(project);
    QCOMPARE(gScreenList->size(), 1);
    CLedScreen *screen = gScreenList->last();
    QList<CLedMediaInfo *> items;
    for (CLedRegion *r : *screen->programs->first()->regions) {
        if (r->type == LED_Type_Media)
            items << static_cast<CLedMedia *>(r)->mediaWidget()->mediaList;
    }
    QCOMPARE(items.size(), 1);
    CLedMediaInfo *item = items.first();
    QCOMPARE(item->srcFile(), clip);
    QVERIFY(w->ui->swElement->currentWidget() != w->ui->pageMedia || w->ui->tableMedia->rowCount() == 0);

    QTRY_COMPARE_WITH_TIMEOUT(item->state(), state, 10000);
    QVERIFY(!item->isQueued());
    QVERIFY(!m_encoder.arguments().isEmpty()); // converted (again) for the sign
    QCOMPARE(screen->checkFilesReady(false), state == 1);
    if (state == 1) {
        QCOMPARE(item->fileMd5(),
                 QString::fromLatin1(QCryptographicHash::hash("converted", QCryptographicHash::Md5).toHex()) + ".mp4");
        QVERIFY(QFileInfo::exists("down/" + item->fileMd5()));
    } else {
        // Only a conversion that really failed is named as one.
        QCOMPARE(screen->filesNotReadyText(false), QStringLiteral("MediaConvertFailed!\n\"") + clip + '"');
    }
}

// The stick export and the size shown need the converted files: they queue the videos still to
// convert, here in a second media region whose page is never shown.
void tst_MediaPage::whatNeedsTheFilesQueuesThem_data()
{
    QTest::addColumn<QString>("need");
    QTest::newRow("stick export") << "stick";
    QTest::newRow("size of the program shown") << "size";
}

void tst_MediaPage::whatNeedsTheFilesQueuesThem()
{
    QFETCH(QString, need);
    std::unique_ptr<MainWindow> w(windowWithMedia());
    CLedProgram *program = curProgram();
    auto *second = new CLedMedia(program, 0, 64, 127, 127);
    program->regions->append(second);
    CLedMediaInfo *item = second->mediaWidget()->addMedia(source("clip.avi"));
    QCOMPARE(item->state(), 0);
    QVERIFY(!item->isQueued());

    QStringList opened;
    const auto previous = gPromptDialog;
    gPromptDialog = [&opened](QDialog *dialog) {
        opened << QString::fromLatin1(dialog->metaObject()->className());
        return int(QDialog::Rejected);
    };
    const auto restore = qScopeGuard([&]() { gPromptDialog = previous; });
    if (need == QLatin1String("stick")) {
        w->ui->actionExportToUSB->trigger();
        QCOMPARE(opened, QStringList{"dSendToUsb"});
    } else {
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0));
        QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pagePragramParam);
    }
    // Queued at once, not when the region is shown (the worker may be done with it already).
    QVERIFY(item->isQueued() || item->state() != 0);
    QTRY_COMPARE_WITH_TIMEOUT(item->state(), 1, 10000);
    QVERIFY(program->checkFilesReady());
    if (need == QLatin1String("size")) {
        const QString converted = program->Name + QStringLiteral(": ") + QString::number(QByteArray("converted").size()) + QLatin1Char('B');
        QTRY_COMPARE_WITH_TIMEOUT(w->lbStatusSize->text(), converted, 5000);
    }
}

// A project may name anything as a video: a device or a pipe is no file to convert, and showing its
// region neither waits on it for its length nor blocks the window when the preview stops.
void tst_MediaPage::itemsThatAreNoFilesShowAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe nobody writes") << "fifo";
    QTest::newRow("endless device") << "/dev/zero";
}

void tst_MediaPage::itemsThatAreNoFilesShowAtOnce()
{
    QFETCH(QString, kind);
    QString path = kind;
    if (kind == QLatin1String("fifo")) {
        path = QDir::current().absoluteFilePath("stalled.avi");
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    std::unique_ptr<MainWindow> w(windowWithMedia());
    CLedMediaInfo *item = mediaWidget()->addMedia(path);
    QElapsedTimer clock;
    clock.start();
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0));
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0)->child(0));
    const qint64 shown = clock.elapsed();
    QCOMPARE(rowNames(w.get()), QStringList{QFileInfo(path).fileName()});
    QCOMPARE(w->ui->tableMedia->item(0, 3)->text(), QStringLiteral("00:00:00"));
    QTRY_COMPARE_WITH_TIMEOUT(item->state(), 2, 10000);
    clock.restart();
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0));
    w.reset();
    const qint64 closed = clock.elapsed();
    QVERIFY2(shown < 1000, qPrintable(QString::number(shown)));
    QVERIFY2(closed < 1000, qPrintable(QString::number(closed)));
}

// A video playing on a PC whose sound output cannot be opened: every start asks for the volume,
// which the output never takes. The window stays the operator's all the while: no busy state, and
// the actions and both trees stay enabled, sampled every 20 ms through several starts.
void tst_MediaPage::playingNeverGreysTheWindow()
{
    const QStringList before = CVLC_SDLPlayer::vlcOptions();
    CVLC_SDLPlayer::setVlcOptions({"--aout=alsa", "--alsa-audio-device=karvello-no-such-card"});
    struct Restore
    {
        QStringList options;
        ~Restore() { CVLC_SDLPlayer::setVlcOptions(options); }
    } restore{before};
    std::unique_ptr<MainWindow> w(windowWithMedia());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (const char *name : {"a.avi", "b.avi"}) {
        openChoices << source(name);
        w->ui->btAdd_media->click();
    }
    CLedMediaWidget *media = mediaWidget();
    QVERIFY(media);
    QSignalSpy starts(media, SIGNAL(refreshCurMedia(int)));
    QSignalSpy busy(CBusyState::instance(), &CBusyState::busyChanged);
    QStringList greyed;
    QList<QAction *> enabled; // what the operator may use now (some actions are off by setting)
    for (QAction *a : w->busyActions()) {
        if (a->isEnabled())
            enabled << a;
    }
    QVERIFY(enabled.size() > 20);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (QAction *a : qAsConst(enabled)) {
            if (!a->isEnabled() && !greyed.contains(a->objectName()))
                greyed << a->objectName();
        }
        if (!w->ui->twProgram->isEnabled() && !greyed.contains(QStringLiteral("twProgram")))
            greyed << QStringLiteral("twProgram");
    });
    sampler.start(20);
    // Each clip lasts a second: the player moves on to the next file, starting it anew.
    QTRY_VERIFY_WITH_TIMEOUT(starts.size() >= 3, 30000);
    sampler.stop();
    QCOMPARE(busy.size(), 0);
    QVERIFY2(greyed.isEmpty(), qPrintable(greyed.join(QLatin1Char(' '))));
}

// The word of a finished conversion is said again in the new language at once, without the
// region being selected again.
void tst_MediaPage::conversionWordFollowsTheLanguage()
{
    std::unique_ptr<MainWindow> w(windowWithMedia());
    openChoices << source("a.avi");
    w->ui->btAdd_media->click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0)->text(), QStringLiteral("SUCC!"), 10000);
    for (const char *language : {"english", "chinese"}) {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + QLatin1String(language) + ".xml"));
        loadGlobalText();
        w->loadLanguage();
        std::unique_ptr<CFreeNode> word(gLanguageDoc->findPath(QStringLiteral("Global/Succ")));
        QVERIFY(word && !word->text().isEmpty());
        QCOMPARE(cell(w.get(), 0)->text(), word->text());
    }
    gLanguageDoc->setContent(QStringLiteral("<Language/>"));
    loadGlobalText();
}

// The status bar's size of the region shown follows a conversion that ends, without the region
// being selected again.
void tst_MediaPage::sizeFollowsTheConversion()
{
    std::unique_ptr<MainWindow> w(windowWithMedia());
    CLedRegion *region = curRegion();
    QCOMPARE(w->lbStatusSize->text(), region->name + QStringLiteral(": 0B"));
    openChoices << source("a.avi");
    w->ui->btAdd_media->click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0)->text(), QStringLiteral("SUCC!"), 10000);
    const QString converted = region->name + QStringLiteral(": ") + QString::number(QByteArray("converted").size()) + QLatin1Char('B');
    QTRY_COMPARE_WITH_TIMEOUT(w->lbStatusSize->text(), converted, 5000);
}

void tst_MediaPage::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_MediaPage::screenshots()
{
    QFETCH(QString, language);
    const QString family = QStringLiteral("WenQuanYi Zen Hei");
    QVERIFY2(QFontDatabase().families().contains(family), "fonts-wqy-zenhei (scripts/packages.txt) is missing");
    const QFont saved = QApplication::font();
    QFont font(family);
    font.setPixelSize(12);
    QApplication::setFont(font);
    QDir().mkpath("language");
    QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml",
                        "language/" + language + ".xml"));
    gSetting.Language = language;
    gLanguageDoc->loadFile(languageFilePath(language));
    loadGlobalText();

    std::unique_ptr<MainWindow> w(windowWithMedia());
    w->loadLanguage();
    w->resize(1280, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    openChoices << source("Opening night.avi") << source("Menu of the day.mp4");
    w->ui->btAdd_media->click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0)->text(), langText("Succ", "SUCC!"), 10000);
    m_encoder.behave("(50%)\\n", "", 0, false, 30);
    w->ui->btAdd_media->click();
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 1)->p_progressBar->value(), 50, 5000);
    QVERIFY(cell(w.get(), 1)->p_progressBar->isVisible());
    const QString header = w->ui->tableMedia->horizontalHeaderItem(1)->text();
    QCOMPARE(header, language == "english" ? QStringLiteral("Import") : QString::fromUtf8("导入"));

    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow"));
    QVERIFY(w->ui->swProgram->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow/media_page_") + language
                                          + ".png"));
    w.reset();
    QApplication::setFont(saved);
    gSetting.Language = QStringLiteral("chinese");
    gTextMap->clear();
}

QTEST_MAIN(tst_MediaPage)
#include "tst_mediapage.moc"
