// The real-time refresh page through the real main window: resources, rectangles and tasks
// edited from the page, the checks before a task is stored, and tasks following the entries
// they name when those move or go.

#include "projectfixture.h"

#include "cledrealtime.h"

#include "../support/stallwatch.h"

#include <sys/stat.h>

// Works the page's own controls in a real main window (spin boxes, buttons, list rows), then
// compares the list texts and labels with the CLedRealTimeFreshWidget behind the current region. A
// case takes its window from window(), calls reselect() so that the page is filled from the
// region, and reads the stored data through widget(). Dialogs are answered from queues shared with
// the fixture: openChoices and answers are filled before the click, messages and questions are
// read after it. Rectangles and resources have to be added before a task that names them, because
// a task with an unknown id is refused.
class tst_RealTimePage : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpSuite();
        // The resource texts ask for Tahoma; where it is not installed Qt takes the substitute
        // named here, so the rendered widths come from that font.
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    }
    void cleanupTestCase() { tearDownSuite(); }
    // Runs before each data row as well as before each plain case, so no row starts with the state
    // of the one before.
    void init()
    {
        setUpCase();
        installHooks();
    }
    // The case's window is held by a unique_ptr local to the case, so it is already destroyed when
    // this runs; deletions it put off are finished here and not in the middle of the next case.
    void cleanup() { runDeferredDeletes(); }

    void fillsFromTheRegion();
    void rectangleCorners_data();
    void rectangleCorners();
    void resources();
    void pictureThatIsNoFile_data();
    void pictureThatIsNoFile();
    void taskChecks_data();
    void taskChecks();
    void oneTaskPerRectangle_data();
    void oneTaskPerRectangle();
    void tasksFollowMovesAndDeletes();
    void sizeStaysFixedAfterReopen();
    void screenshots();

private:
    // The caller owns the window returned and wraps it in a unique_ptr.
    MainWindow *window() { return windowWithRegion(LED_Type_RealTimeFresh); }
    // Follows the current selection: null when no region is current or when the region's item
    // widget is of another kind. Fetch it again after a new window is made or a project is opened.
    static CLedRealTimeFreshWidget *widget()
    {
        CLedRegion *region = curRegion();
        return region ? qobject_cast<CLedRealTimeFreshWidget *>(region->itemWidget) : nullptr;
    }
    // Goes to the program first because setting an item that is already current signals no change,
    // and the page would then not be filled again from the region.
    static void reselect(MainWindow *w)
    {
        QTreeWidgetItem *program = w->ui->twProgram->topLevelItem(0)->child(0);
        w->ui->twProgram->setCurrentItem(program);
        w->ui->twProgram->setCurrentItem(program->child(0));
    }
    // Takes a width and a height, not a second corner. It only sets the fields; a rectangle is
    // stored or changed when the add or save button is clicked.
    static void enterRect(Ui_MainWindow *ui, int x, int y, int wd, int h)
    {
        ui->sbPosX_rt_edit->setValue(x);
        ui->sbPosY_rt_edit->setValue(y);
        ui->sbWidth_rt_edit->setValue(wd);
        ui->sbHeight_rt_edit->setValue(h);
    }
    // Always sets the clear box, so a tick left by an earlier task does not carry over to the next
    // one.
    static void enterTask(Ui_MainWindow *ui, int rect, int res, bool clear = false)
    {
        ui->sbRectID_task->setValue(rect);
        ui->sbResID_task->setValue(res);
        ui->cbRectClear->setChecked(clear);
    }
    // Copies the entries in row order, so one comparison covers the texts, their order and their
    // number.
    static QStringList texts(QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Three rectangles, two text resources and a task on each rectangle (rect i shows res i % 2).
    void fillThree(MainWindow *w)
    {
        Ui_MainWindow *ui = w->ui;
        for (int i = 0; i < 3; ++i) {
            // Every rectangle gets its own place and size, so a mixed-up entry shows: i = 1 gives
            // (20,1,17,9) and i = 2 gives (40,2,18,10).
            enterRect(ui, i * 20, i, 16 + i, 8 + i);
            ui->btAdd_rect->click();
        }
        ui->btAdd_rt_text->click();
        ui->btAdd_rt_text->click();
        // With reset on, adding a task would also write the task editor's place into the
        // rectangle; off, the three rectangles keep the values entered above.
        ui->cbRectReset->setChecked(false);
        for (int i = 0; i < 3; ++i) {
            // The resources come out as 0, 1, 0, so tasks 0 and 2 share resource 0 and go together
            // when it is deleted.
            enterTask(ui, i, i % 2);
            ui->btAdd_rt_task->click();
        }
    }
};

// The entries are put straight into the stored lists, past the page and its checks, so what the
// page shows afterwards can only come from the fill that reselect() starts.
void tst_RealTimePage::fillsFromTheRegion()
{
    std::unique_ptr<MainWindow> w(window());
    CLedRealTimeFreshWidget *rt = widget();
    QVERIFY(rt);
    rt->addResource(QFont(QStringLiteral("Tahoma"), 12), Qt::red, QStringLiteral("Hello"));
    auto *pic = new CLedRealTimeItem;
    pic->Type = 2;
    // The page lists this by its file name and keeps the whole path for the tooltip. The case
    // never creates the file.
    pic->Source = QStringLiteral("/media/clips/intro.bin");
    rt->RTResList.append(pic);
    // A QRect made from two points includes both corners: 137 - 10 + 1 = 128 wide and 51 - 20 + 1
    // = 32 high, which is what the entry must show.
    rt->addRect(new QRect(QPoint(10, 20), QPoint(137, 51)));
    auto *task = new CLedRealTimeTask;
    task->PartText = QStringLiteral("He");
    rt->RTTaskList.append(task);
    auto *orphan = new CLedRealTimeTask;
    // No rectangle 7 exists. Such a task is still listed when the page fills, with "-" for its
    // place, whereas adding one from the page is refused.
    orphan->RectId = 7;
    orphan->IsClear = true;
    rt->RTTaskList.append(orphan);
    reselect(w.get());

    Ui_MainWindow *ui = w->ui;
    QCOMPARE(ui->swElement->currentWidget(), ui->pageRTFresh);
    QCOMPARE(texts(ui->listWidgetRTRes), (QStringList{"Hello", "intro.bin"}));
    QCOMPARE(ui->listWidgetRTRes->item(1)->toolTip(), QStringLiteral("/media/clips/intro.bin"));
    QCOMPARE(texts(ui->listWidgetRTRect), QStringList{"Rect0(10,20,128,32)"});
    // The part text comes last, after "; ", so a task without one ends in a space.
    QCOMPARE(texts(ui->listWidgetRTTask),
             (QStringList{"rc:0(10,20,128,32); show res:0; He", "rc:7(-); clear res:0; "}));
    QCOMPARE(ui->listWidgetRTTask->item(0)->toolTip(), ui->listWidgetRTTask->item(0)->text());
    // Positions and sizes are both limited by the program, here 256 by 128, in the rectangle
    // editor and in the task editor alike.
    QCOMPARE(ui->sbPosX_rt_edit->maximum(), 256);
    QCOMPARE(ui->sbWidth_rt_task->maximum(), 256);
    QCOMPARE(ui->sbHeight_rt_edit->maximum(), 128);
    QCOMPARE(ui->sbPosY_rt_task->maximum(), 128);
    QCOMPARE(ui->listWidgetRTRect->currentRow(), -1);
    QVERIFY(!ui->gbText_rt->isEnabled());
    QVERIFY(!w->bFillingPage);
    // Nothing is chosen yet, and the ids say so rather than a number; the page opens on its first
    // tab, the resources.
    QCOMPARE(ui->lbID_show->text(), QStringLiteral("none"));
    QCOMPARE(ui->lbRectID_show->text(), QStringLiteral("none"));
    QVERIFY(ui->lbInfo_show->text().isEmpty());
    QCOMPARE(ui->twRTFresh->currentWidget(), ui->tbEditRes);

    // Choosing a task shows it, with its rectangle's place.
    ui->listWidgetRTTask->setCurrentRow(0);
    QCOMPARE(ui->sbPosX_rt_task->value(), 10);
    QCOMPARE(ui->sbHeight_rt_task->value(), 32);
    QCOMPARE(ui->edtTask->text(), QStringLiteral("He"));
    QVERIFY(!ui->cbNo_stretch->isChecked());
}

void tst_RealTimePage::rectangleCorners_data()
{
    QTest::addColumn<QList<int>>("entered"); // x, y, width, height
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QString>("text");
    // The far corner is start + size - 1: 10 + 128 - 1 = 137 and 20 + 32 - 1 = 51.
    QTest::newRow("typical") << QList<int>{10, 20, 128, 32} << QRect(QPoint(10, 20), QPoint(137, 51))
                             << "Rect0(10,20,128,32)";
    QTest::newRow("at the origin, smallest") << QList<int>{0, 0, 8, 8} << QRect(QPoint(0, 0), QPoint(7, 7))
                                             << "Rect0(0,0,8,8)";
    // A rectangle as large as the program ends at 255,127, one short of its width and height.
    QTest::newRow("whole program") << QList<int>{0, 0, 256, 128} << QRect(QPoint(0, 0), QPoint(255, 127))
                                   << "Rect0(0,0,256,128)";
}

void tst_RealTimePage::rectangleCorners()
{
    QFETCH(QList<int>, entered);
    QFETCH(QRect, stored);
    QFETCH(QString, text);
    std::unique_ptr<MainWindow> w(window());
    reselect(w.get());
    Ui_MainWindow *ui = w->ui;
    enterRect(ui, entered[0], entered[1], entered[2], entered[3]);
    ui->btAdd_rect->click();
    CLedRealTimeFreshWidget *rt = widget();
    QCOMPARE(rt->RTRectList.size(), 1);
    QCOMPARE(*rt->rectAt(0), stored);
    QCOMPARE(texts(ui->listWidgetRTRect), QStringList{text});
    QCOMPARE(ui->listWidgetRTRect->item(0)->toolTip(), text);
    // The new entry becomes the current one, and the save further down rewrites that entry.
    QCOMPARE(ui->listWidgetRTRect->currentRow(), 0);
    QCOMPARE(ui->lbRectID_show->text(), QStringLiteral("0"));

    // Editing the values changes nothing until saved; saving rewrites the rectangle and its entry,
    // and the task editor when it shows that rectangle.
    enterRect(ui, 1, 2, 30, 40);
    QCOMPARE(*rt->rectAt(0), stored);
    // Makes the task editor show rectangle 0 before the save, so the save has to refresh its
    // fields too.
    ui->sbRectID_task->setValue(0);
    ui->btSave_rect->click();
    // The constructor with four numbers takes x, y, width and height, unlike the one with two
    // corners used for the expected values above.
    QCOMPARE(*rt->rectAt(0), QRect(1, 2, 30, 40));
    QCOMPARE(ui->listWidgetRTRect->item(0)->text(), QStringLiteral("Rect0(1,2,30,40)"));
    QCOMPARE(ui->sbWidth_rt_task->value(), 30);
    QCOMPARE(ui->sbPosY_rt_task->value(), 2);
}

void tst_RealTimePage::resources()
{
    std::unique_ptr<MainWindow> w(window());
    reselect(w.get());
    Ui_MainWindow *ui = w->ui;
    ui->btAdd_rt_text->click();
    CLedRealTimeFreshWidget *rt = widget();
    QCOMPARE(rt->RTResList.size(), 1);
    // The same object is read again after the text is edited, so an edit has to change the
    // resource in place and not replace it.
    CLedRealTimeItem *res = rt->resourceAt(0);
    QCOMPARE(res->Source, QStringLiteral("res"));
    QVERIFY(QFile::exists(res->formatResPath()));
    QCOMPARE(ui->listWidgetRTRes->item(0)->text(), QStringLiteral("res"));
    QCOMPARE(ui->listWidgetRTRes->item(0)->toolTip(), QStringLiteral("res"));
    QCOMPARE(ui->lbID_show->text(), QStringLiteral("0"));
    QVERIFY(ui->gbText_rt->isEnabled());
    // Measured before the text changes, since the later check needs the old width to compare with.
    const QSize first = QPixmap(res->formatResPath()).size();
    QCOMPARE(ui->lbInfo_show->text(), QStringLiteral("%1x%2").arg(first.width()).arg(first.height()));

    // A longer text renders again: a wider picture and a new entry text.
    ui->ledtSource->setText(QStringLiteral("Platform 4"));
    // setText() does not send editingFinished, which Qt sends on Return or when the field loses
    // focus, so the signal is sent by hand.
    emit ui->ledtSource->editingFinished();
    QCOMPARE(res->Source, QStringLiteral("Platform 4"));
    QCOMPARE(ui->listWidgetRTRes->item(0)->text(), QStringLiteral("Platform 4"));
    QVERIFY(QPixmap(res->formatResPath()).width() > first.width());
    // One position for each character, the space included: "Platform 4" has 10.
    QCOMPARE(res->PosInfo->size(), 10);

    // A picture: listed by file name, not rendered yet; a cancelled dialog adds nothing.
    ui->btAdd_rt_pic->click();
    QCOMPARE(rt->RTResList.size(), 1);
    QImage img(12, 6, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QVERIFY(img.save(QStringLiteral("pic.png")));
    openChoices << QDir::current().absoluteFilePath(QStringLiteral("pic.png"));
    ui->btAdd_rt_pic->click();
    QCOMPARE(rt->RTResList.size(), 2);
    QCOMPARE(rt->resourceAt(1)->Type, quint8(1));
    QVERIFY(rt->resourceAt(1)->FormatRes.isEmpty());
    QCOMPARE(ui->listWidgetRTRes->item(1)->text(), QStringLiteral("pic.png"));
    // With no rendered copy yet, the size shown is that of the picture file itself, 12 by 6.
    QCOMPARE(ui->lbInfo_show->text(), QStringLiteral("12x6"));
    QCOMPARE(gLastDir, QDir::currentPath());

    // Move the picture up, then delete both: the last delete leaves no id and an empty preview.
    ui->btMoveUp_rtRes->click();
    QCOMPARE(rt->resourceAt(0)->Type, quint8(1));
    QCOMPARE(ui->lbID_show->text(), QStringLiteral("0"));
    QCOMPARE(texts(ui->listWidgetRTRes), (QStringList{"pic.png", "Platform 4"}));
    ui->btDelete_rtRes->click();
    ui->btDelete_rtRes->click();
    QVERIFY(rt->RTResList.isEmpty());
    QCOMPARE(ui->lbID_show->text(), QStringLiteral("none"));
    // A label that never had a picture returns a null pointer, one that was given an empty picture
    // returns a null pixmap; both count as an empty preview.
    QVERIFY(!ui->lbShow_res->pixmap() || ui->lbShow_res->pixmap()->isNull());
    QVERIFY(ui->lbInfo_show->text().isEmpty());
}

void tst_RealTimePage::pictureThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file that is gone") << "gone";
    QTest::newRow("a pipe nobody writes") << "pipe";
    QTest::newRow("an endless device") << "device";
}

// A pipe or a device chosen as a picture is listed like any picture and shows as one that is gone:
// no preview and no size of its own, at once.
void tst_RealTimePage::pictureThatIsNoFile()
{
    QFETCH(QString, kind);
    std::unique_ptr<MainWindow> w(window());
    reselect(w.get());
    Ui_MainWindow *ui = w->ui;
    const QString pipe = QDir::current().absoluteFilePath(QStringLiteral("stalled.gif"));
    // Opening a pipe for reading waits until somebody opens it for writing, which nobody does
    // here. mkfifo fails if the name is taken, so each row needs a directory without this pipe.
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Reading /dev/zero never reaches an end, so a load that reads up to the end of the file would
    // not return.
    const QString path = kind == QLatin1String("pipe")     ? pipe
                         : kind == QLatin1String("device") ? QStringLiteral("/dev/zero")
                                                           : QDir::current().absoluteFilePath(QStringLiteral("gone.png"));
    openChoices << path;
    const QString infoBefore = ui->lbInfo_show->text();
    // Started right before the click and asked right after it, so the time limit covers the adding
    // of the picture and little else.
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {pipe});
    ui->btAdd_rt_pic->click();
    QVERIFY2(watch.finished(), watch.verdict().constData());
    CLedRealTimeFreshWidget *rt = widget();
    QCOMPARE(rt->RTResList.size(), 1);
    QCOMPARE(rt->resourceAt(0)->Type, quint8(1));
    QCOMPARE(texts(ui->listWidgetRTRes), QStringList{QFileInfo(path).fileName()});
    // The pipe has a .gif name, so a movie left on the label has to be ruled out as well as a
    // still picture.
    QVERIFY(!ui->lbShow_res->movie());
    QVERIFY(!ui->lbShow_res->pixmap() || ui->lbShow_res->pixmap()->isNull());
    // The size label keeps the text it had before the click, as there is no picture size to show.
    QCOMPARE(ui->lbInfo_show->text(), infoBefore);
}

void tst_RealTimePage::taskChecks_data()
{
    QTest::addColumn<int>("rectId");
    QTest::addColumn<int>("resId");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::newRow("accepted") << 0 << 0 << false << QString();
    // The case adds one rectangle and one resource, both with id 0, so 1 is the first id that does
    // not exist.
    QTest::newRow("no such rectangle") << 1 << 0 << false << "rect no exist!";
    QTest::newRow("no such resource") << 0 << 1 << false << "res no exist!";
    // Resource 5 does not exist, yet the task is accepted, because a clearing task draws nothing.
    QTest::newRow("clearing needs no resource") << 0 << 5 << true << QString();
    // Rectangle 300 does not exist either, but the message is about the size of the id: the range
    // is checked before the existence.
    QTest::newRow("rectangle id beyond a byte") << 300 << 0 << false << "RTIdTooLarge!";
    // 256 is the first value above the 0 to 255 that a byte holds.
    QTest::newRow("resource id beyond a byte") << 0 << 256 << false << "RTIdTooLarge!";
}

void tst_RealTimePage::taskChecks()
{
    QFETCH(int, rectId);
    QFETCH(int, resId);
    QFETCH(bool, clear);
    QFETCH(QString, message);
    std::unique_ptr<MainWindow> w(window());
    reselect(w.get());
    Ui_MainWindow *ui = w->ui;
    enterRect(ui, 10, 20, 40, 20);
    ui->btAdd_rect->click();
    ui->btAdd_rt_text->click();
    enterTask(ui, rectId, resId, clear);
    ui->cbRectReset->setChecked(false);
    ui->cbNo_stretch->setChecked(true);
    ui->cbbHorizontal->setCurrentIndex(1);
    ui->cbbVertical->setCurrentIndex(2);
    ui->cbPlayTime_rt->setChecked(true);
    ui->sbPlayTime_rt->setValue(15);
    ui->btAdd_rt_task->click();
    CLedRealTimeFreshWidget *rt = widget();
    // A refused task gives exactly one message and leaves both the stored list and the page's list
    // empty.
    if (!message.isEmpty()) {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, message);
        QVERIFY(rt->RTTaskList.isEmpty());
        QCOMPARE(ui->listWidgetRTTask->count(), 0);
        return;
    }
    QVERIFY(messages.isEmpty());
    QCOMPARE(rt->RTTaskList.size(), 1);
    const CLedRealTimeTask *task = rt->taskAt(0);
    QCOMPARE(task->RectId, rectId);
    QCOMPARE(task->ResId, resId);
    QCOMPARE(task->IsClear, clear);
    // The vertical choice sits in the upper four bits and the horizontal one in the lower four:
    // index 2 and index 1 give 0x21.
    QCOMPARE(int(task->Align), 0x21);
    QCOMPARE(task->PlayTime, 15);
    QVERIFY(!task->IsRectReset);
    QCOMPARE(ui->listWidgetRTTask->currentRow(), 0);
    QCOMPARE(ui->listWidgetRTTask->item(0)->text(),
             QStringLiteral("rc:0(10,20,40,20); %1 res:%2; ").arg(clear ? "clear" : "show").arg(resId));
    // A task that shows something is rendered as soon as it is added, at the size of its rectangle
    // (40 by 20) and not of its text. A clearing task has no picture.
    QCOMPARE(task->pixmap != nullptr, !clear);
    if (!clear)
        QCOMPARE(task->pixmap->size(), QSize(40, 20));
}

void tst_RealTimePage::oneTaskPerRectangle_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("first button rewrites the task") << 0;
    QTest::newRow("cancel leaves it") << 1;
}

void tst_RealTimePage::oneTaskPerRectangle()
{
    QFETCH(int, answer);
    std::unique_ptr<MainWindow> w(window());
    reselect(w.get());
    Ui_MainWindow *ui = w->ui;
    enterRect(ui, 0, 0, 32, 16);
    ui->btAdd_rect->click();
    ui->btAdd_rt_text->click();
    enterTask(ui, 0, 0);
    ui->cbRectReset->setChecked(false);
    ui->btAdd_rt_task->click();
    // With reset on, the task editor's place moves the rectangle and rewrites its entry.
    ui->cbRectReset->setChecked(true);
    // Only x and width change; y 0 and height 16 stay as they were, so an accepted task moves the
    // rectangle to (5,0,20,16).
    ui->sbPosX_rt_task->setValue(5);
    ui->sbWidth_rt_task->setValue(20);
    // The part text is a piece of the resource's own text, "res".
    ui->edtTask->setText(QStringLiteral("es"));
    // Has to be queued before the click, because the question comes up while the click is being
    // handled.
    answers << answer;
    ui->btAdd_rt_task->click();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].text, QStringLiteral("the task with this rect is existed"));
    CLedRealTimeFreshWidget *rt = widget();
    QCOMPARE(rt->RTTaskList.size(), 1);
    if (answer == 0) {
        QCOMPARE(rt->taskAt(0)->PartText, QStringLiteral("es"));
        QCOMPARE(*rt->rectAt(0), QRect(5, 0, 20, 16));
        QCOMPARE(ui->listWidgetRTRect->item(0)->text(), QStringLiteral("Rect0(5,0,20,16)"));
        QCOMPARE(ui->listWidgetRTTask->item(0)->text(), QStringLiteral("rc:0(5,0,20,16); show res:0; es"));
    } else {
        QCOMPARE(rt->taskAt(0)->PartText, QString());
        // Cancelling keeps the rectangle as well as the task: the new place is not written before
        // the question is answered.
        QCOMPARE(*rt->rectAt(0), QRect(0, 0, 32, 16));
    }
    // Unchecking reset shows the stored rectangle again.
    ui->cbRectReset->setChecked(false);
    QCOMPARE(ui->sbPosX_rt_task->value(), rt->rectAt(0)->left());
    QCOMPARE(ui->sbWidth_rt_task->value(), rt->rectAt(0)->width());
}

void tst_RealTimePage::tasksFollowMovesAndDeletes()
{
    std::unique_ptr<MainWindow> w(window());
    reselect(w.get());
    Ui_MainWindow *ui = w->ui;
    fillThree(w.get());
    CLedRealTimeFreshWidget *rt = widget();
    QCOMPARE(rt->RTTaskList.size(), 3);
    // Kept as a pointer, so the checks below compare the object itself: a move must reorder the
    // list, not copy values between rectangles.
    QRect *second = rt->rectAt(1);
    // Each + chose the rectangle it added, and its id shows.
    QCOMPARE(ui->listWidgetRTRect->currentRow(), 2);
    QCOMPARE(ui->lbRectID_show->text(), QStringLiteral("2"));

    // Moving the second rectangle up: it becomes id 0, the entries show the new ids, and its task
    // still names it.
    ui->listWidgetRTRect->setCurrentRow(1);
    ui->btMoveUp_rt_rect->click();
    QCOMPARE(rt->rectAt(0), second);
    QCOMPARE(ui->lbRectID_show->text(), QStringLiteral("0"));
    QCOMPARE(texts(ui->listWidgetRTRect),
             (QStringList{"Rect0(20,1,17,9)", "Rect1(0,0,16,8)", "Rect2(40,2,18,10)"}));
    // The tasks keep their order and only their ids change: task 1 goes from rectangle 1 to 0, and
    // task 0 from 0 to 1.
    QCOMPARE(rt->rectAt(rt->taskAt(1)->RectId), second);
    QCOMPARE(ui->listWidgetRTTask->item(1)->text(), QStringLiteral("rc:0(20,1,17,9); show res:1; "));

    // Deleting it drops its task with a message and renumbers the tasks after it.
    ui->btDelete_rect->click();
    QCOMPARE(messages.size(), 1);
    // The message ends with the number of tasks dropped, here the one that named the deleted
    // rectangle.
    QVERIFY(messages[0].text.endsWith(QLatin1String(" 1")));
    QCOMPARE(rt->RTTaskList.size(), 2);
    // Tasks 0 and 2 remain. After the move they named rectangles 1 and 2; with rectangle 0 gone
    // these become 0 and 1.
    QCOMPARE(texts(ui->listWidgetRTTask),
             (QStringList{"rc:0(0,0,16,8); show res:0; ", "rc:1(40,2,18,10); show res:0; "}));
    QCOMPARE(texts(ui->listWidgetRTRect), (QStringList{"Rect0(0,0,16,8)", "Rect1(40,2,18,10)"}));
    QCOMPARE(ui->listWidgetRTRect->currentRow(), 0);
    QCOMPARE(ui->lbRectID_show->text(), QStringLiteral("0"));

    // Deleting resource 0 drops both remaining tasks.
    ui->listWidgetRTRes->setCurrentRow(0);
    ui->btDelete_rtRes->click();
    // One more message, although two tasks go at once.
    QCOMPARE(messages.size(), 2);
    QVERIFY(rt->RTTaskList.isEmpty());
    QCOMPARE(ui->listWidgetRTTask->count(), 0);

    // Deleting a task with no task left does nothing.
    ui->btDelete_rt_task->click();
    QCOMPARE(rt->RTRectList.size(), 2);
}

// The region covers its program and cannot be resized: its size fields stay disabled when it is
// shown again after the project was saved and reopened (no resource chosen yet), and a size typed
// in anyway is not taken.
void tst_RealTimePage::sizeStaysFixedAfterReopen()
{
    QString path;
    {
        std::unique_ptr<MainWindow> w(window());
        w->ui->actionSave->trigger();
        path = QDir::current().absoluteFilePath(ledPath(gScreenList->last()));
    }
    runDeferredDeletes();
    QVERIFY(QFile::exists(path));
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(path);
    QCOMPARE(gScreenList->size(), 1);
    reselect(w.get());
    CLedRegion *region = curRegion();
    QVERIFY(region && region->type == LED_Type_RealTimeFresh);
    QCOMPARE(w->ui->swElement->currentWidget(), w->ui->pageRTFresh);
    QVERIFY(!w->ui->sbElementWidth->isEnabled());
    QVERIFY(!w->ui->sbElementHeight->isEnabled());
    const QSize before(region->width(), region->height());
    QCOMPARE(before, QSize(256, 128));
    enterValue(w->ui->sbElementWidth, 100);
    enterValue(w->ui->sbElementHeight, 50);
    QCOMPARE(QSize(region->width(), region->height()), before);
    // The fields go back to the region's real size, 256 by 128, and do not keep the 100 and 50
    // typed in.
    QCOMPARE(w->ui->sbElementWidth->value(), before.width());
    QCOMPARE(w->ui->sbElementHeight->value(), before.height());
}

void tst_RealTimePage::screenshots()
{
    const QString artifacts = QStringLiteral(KARVELLO_ARTIFACTS);
    QDir().mkpath(artifacts);
    // The font applies to the whole application, so it is put back at the end for whatever runs
    // later.
    const QFont saved = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    // A size in pixels does not depend on the screen's dots per inch, so the width checks below
    // give the same result on different screens.
    font.setPixelSize(12);
    QApplication::setFont(font);
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        // The language file is loaded first, then the shared texts, and only then is the window
        // built, so it starts with the new language.
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
        loadGlobalText();
        std::unique_ptr<MainWindow> w(window());
        w->loadLanguage();
        w->resize(1280, 800);
        w->show();
        reselect(w.get());
        fillThree(w.get());
        // Fills the page again from the stored entries; the loop then chooses the rows it wants to
        // show.
        reselect(w.get());
        for (int tab = 0; tab < 3; ++tab) {
            w->ui->twRTFresh->setCurrentIndex(tab);
            if (tab == 0)
                w->ui->listWidgetRTRes->setCurrentRow(0);
            if (tab == 2)
                w->ui->listWidgetRTTask->setCurrentRow(1);
            // Lets the event loop run, so the tab just chosen is laid out and painted before the
            // picture is taken and the widths are measured.
            QTest::qWait(30);
            QVERIFY(w->grab().save(artifacts + QStringLiteral("/realtime_tab%1_").arg(tab) + language + QStringLiteral(".png")));
            QWidget *page = w->ui->twRTFresh->currentWidget();
            for (QLabel *l : page->findChildren<QLabel *>()) {
                if (!l->isVisibleTo(page) || l->text().isEmpty())
                    continue;
                // Measures the text as a single line, so a label that wraps must also fit its
                // whole text in its width, in both languages.
                QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                         qPrintable(language + ": " + l->objectName() + " " + l->text()));
            }
            for (QAbstractButton *b : page->findChildren<QAbstractButton *>()) {
                if (!b->isVisibleTo(page) || b->text().isEmpty())
                    continue;
                // The size hint counts the margins and an icon besides the text, so a button
                // narrower than its hint would cut its caption.
                QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(language + ": " + b->objectName() + " " + b->text()));
            }
        }
        // The three messages the page adds exist in the language.
        for (const char *key : {"RTTasksDropped", "RTIdTooLarge", "RTTaskInvalid"})
            QVERIFY2(gTextMap->contains(QLatin1String(key)), key);
    }
    QApplication::setFont(saved);
}

QTEST_MAIN(tst_RealTimePage)
#include "tst_realtimepage.moc"
