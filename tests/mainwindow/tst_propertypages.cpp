// The screen, program and region pages through the real main window: selection and filling,
// the common region group, the program page's slots, the effect controls and the size text.

#include "projectfixture.h"
#include "../support/stallwatch.h"
#include "../support/testaudio.h"

#include <QScopeGuard>

#include <sys/stat.h>

#include "cledanimatecatalogue.h"
#include "effectcombo.h"
#include "cledanimateitem.h"
#include "cledlinkdevice.h"
#include "cledplainregion.h"
#include "cledscreencontrol.h"
#include "devicetreehelpers.h"
#include "dsetting.h"
#include "dsettingform.h"
#include "ledsizecache.h"
#include "timeperiod.h"
#include "uihelpers.h"

namespace {

// A page widget with the effect state of the text, picture and table widgets.
class PageItem : public CLedAnimateItem
{
public:
    PageItem(QWidget *parent, const QRect &rect)
        : CLedAnimateItem(parent, rect)
    {
    }
    // Pages are not drawn and their count is fixed at one, so a test sees only the effect numbers
    // and times that the base class keeps.
    void refreshContent() override {}
    int pageCount() override { return 1; }
};

// A region of a given kind whose widget plays pages with effects.
class PageRegion : public CLedRegion
{
public:
    // The program is handed on as the parent widget of the new PageItem, so the item sits on the
    // program's canvas like the widget of any other region.
    PageRegion(CLedProgram *program, int kind)
        : CLedRegion(program, 0, 0, 31, 15)
    {
        // The kind comes from the caller, which lets this one class stand in for text, picture and
        // table regions; the effectFamily rows depend on that.
        type = kind;
        name = QStringLiteral("Pages");
        itemWidget = new PageItem(program, rect);
    }
    // saveBaseNode() hands back a node that is the caller's to delete. This region has nothing of
    // its own to add to it, so the node is dropped at once.
    void saveToXml(CFreeNode *programNode) override { delete saveBaseNode(programNode); }
    void loadFromXml(CFreeNode *node) override { loadBaseNode(node); }
    bool exportForDownLoad(CFreeNode *) override { return true; }
    void appendDownFiles(QStringList &) override {}
    qint64 downFilesSize(bool) override { return 0; }
    // The cast holds because the constructor put a PageItem into itemWidget. It would be undefined
    // behaviour after anything else replaced that widget.
    PageItem *item() const { return static_cast<PageItem *>(itemWidget); }
};

} // namespace

// Each test builds its own MainWindow and drives it through its real widgets, then compares the
// model objects reached through gScreenList, curProgram() and curRegion(). Dialogs, messages and
// colour choices go through global hooks: a test queues answers in openChoices or colourChoice
// before the click and reads dialogCalls, messages or colourAsked after it.
class tst_PropertyPages : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpSuite(); }
    // Qt Test runs this before each data row as well as before each plain test, so no row sees the
    // answers or recorded calls of the one before.
    void init()
    {
        setUpCase();
        installHooks();
        // Set after installHooks(), so this colour hook is the one in force whatever that call
        // puts in place. It records the colour the dialog would have started with and answers with
        // colourChoice.
        gPromptColor = [this](QWidget *, const QColor &initial) {
            colourAsked << initial;
            return colourChoice;
        };
        colourAsked.clear();
        // An invalid colour is the answer of a cancelled dialog, so a test that sets no choice
        // gets a cancel.
        colourChoice = QColor();
        // Download sizes are cached outside the window. A size left by an earlier test would hide
        // a computation that sizeIsNotRecomputedOnReselect() counts.
        clearDownSizeCache();
    }
    void cleanup()
    {
        // The device list is global and outlives the test's window, so devices added by a test are
        // taken out here.
        clearDeviceList();
    }

    // Qt Test calls the function ending in _data first and then runs the test once for each row,
    // with init() and cleanup() around each run.
    void sizeText_data();
    void sizeText();
    void clamping_data();
    void clamping();
    void opacityShowsWhatWasSet_data();
    void opacityShowsWhatWasSet();
    void periods_data();
    void periods();
    void deletingPeriodRemovesFirstMatch();
    void periodEditorsStartOverPerProgram();
    void weekBits();
    void programPageFillAndEdit();
    void musicRefusedWithVideo();
    void musicLeftOutOnTheProgramPage_data();
    void musicLeftOutOnTheProgramPage();
    void backgroundChosenThatIsNoFile_data();
    void backgroundChosenThatIsNoFile();
    void numberChangeResorts();
    void projectName();
    void screenSizeDialog();
    void effectFamily_data();
    void effectFamily();
    void comboWithoutMatchShowsNothing();
    void regionPageVisibility();
    void screenChangeRefreshesDevicesOnce();
    void canvasSelectsTreeItem();
    void sizeIsNotRecomputedOnReselect();
    void playLengthIsADuration_data();
    void playLengthIsADuration();
    void namesShowTheirStart();
    void pathsShowTheFileName_data();
    void pathsShowTheFileName();

private:
    // A window with one project of the given size, one program and one plain region of kind.
    MainWindow *windowWithRegion(int width, int height, LED_Type_Edit kind = LED_Type_Text)
    {
        // The size is set before the program and the region are added, so both are made on a
        // canvas that already has the requested size. The new region is left as the current one,
        // which is why callers can use curRegion() straight away.
        MainWindow *w = makeWindow();
        w->openProject(QString());
        gScreenList->last()->setScreenSize(width, height);
        w->addProgram();
        w->AddNewItem(kind);
        return w;
    }
    static QTreeWidgetItem *programItem(MainWindow *w, int screen = 0, int program = 0)
    {
        // Screens are the top-level items, programs their children, and regions the children of a
        // program. The lookup goes by row, so after a resort the same numbers can give another
        // program, and a screen row that does not exist would dereference a null item.
        return w->ui->twProgram->topLevelItem(screen)->child(program);
    }
    // Making the current item current again emits no change and so fills no page. Tests that
    // changed the model directly therefore select another item first and then come back.
    static void select(MainWindow *w, QTreeWidgetItem *item) { w->ui->twProgram->setCurrentItem(item); }

    // Starting colours passed to the colour hook, in the order of the calls.
    QList<QColor> colourAsked;
    // What the colour hook answers; it stays in force until a test changes it or init() resets it.
    QColor colourChoice;
};

// Sizes below 1024 are shown in bytes and larger ones in whole K, with no larger unit: ten
// megabytes read 10240K. 1535 / 1024 is just under 1.5 and gives 1K, while 1536 / 1024 is exactly
// 1.5 and gives 2K.
void tst_PropertyPages::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "Cap: 0B";
    QTest::newRow("largest byte count") << qint64(1023) << "Cap: 1023B";
    QTest::newRow("one kilobyte") << qint64(1024) << "Cap: 1K";
    QTest::newRow("just below the half") << qint64(1535) << "Cap: 1K";
    QTest::newRow("half rounds up") << qint64(1536) << "Cap: 2K";
    QTest::newRow("ten megabytes") << qint64(10 * 1024 * 1024) << "Cap: 10240K";
}

void tst_PropertyPages::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    std::unique_ptr<MainWindow> w(makeWindow());
    // Called directly with a made-up label, so the rounding is checked without a region or program
    // of that size.
    w->showSizeInfo(bytes, QStringLiteral("Cap"));
    QCOMPARE(w->lbStatusSize->text(), text);
}

// A position is limited to the screen size less the region's size, and a size to the screen size
// less the region's position. The region's other three numbers must stay as they were.
void tst_PropertyPages::clamping_data()
{
    // The object name of the spin box, used with findChild(), so one test body serves all four
    // boxes.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QRect>("start");
    QTest::addColumn<int>("entered");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QRect>("geometry");
    // The screen is 128 x 64.
    QTest::newRow("x past the right edge") << "sbPosX" << QRect(0, 0, 64, 32) << 9999 << 64 << QRect(64, 0, 64, 32);
    QTest::newRow("x inside") << "sbPosX" << QRect(0, 0, 64, 32) << 10 << 10 << QRect(10, 0, 64, 32);
    // The room to move is 128 - 128 = 0, so even a small entry such as 5 goes back to 0.
    QTest::newRow("x of a full-width region") << "sbPosX" << QRect(0, 0, 128, 32) << 5 << 0 << QRect(0, 0, 128, 32);
    // 64 - 32 leaves 32 as the lowest top edge.
    QTest::newRow("y past the bottom") << "sbPosY" << QRect(0, 0, 64, 32) << 9999 << 32 << QRect(0, 32, 64, 32);
    QTest::newRow("y inside") << "sbPosY" << QRect(3, 0, 64, 32) << 20 << 20 << QRect(3, 20, 64, 32);
    // The left edge stays at 100, so the width is cut to 128 - 100 = 28 instead of the region
    // being moved left to make room for 64.
    QTest::newRow("width past the right edge") << "sbElementWidth" << QRect(100, 0, 20, 32) << 64 << 28 << QRect(100, 0, 28, 32);
    QTest::newRow("width inside") << "sbElementWidth" << QRect(100, 0, 20, 32) << 24 << 24 << QRect(100, 0, 24, 32);
    // The top edge stays at 40, which leaves 64 - 40 = 24 for the height.
    QTest::newRow("height past the bottom") << "sbElementHeight" << QRect(0, 40, 64, 10) << 64 << 24 << QRect(0, 40, 64, 24);
    QTest::newRow("height inside") << "sbElementHeight" << QRect(0, 40, 64, 10) << 12 << 12 << QRect(0, 40, 64, 12);
}

void tst_PropertyPages::clamping()
{
    QFETCH(QString, box);
    QFETCH(QRect, start);
    QFETCH(int, entered);
    QFETCH(int, shown);
    QFETCH(QRect, geometry);
    std::unique_ptr<MainWindow> w(windowWithRegion(128, 64));
    CLedRegion *region = curRegion();
    QVERIFY(region);
    // The expected numbers in the rows rest on this canvas size, so it is checked before anything
    // is entered.
    QCOMPARE(region->itemWidget->parentWidget()->size(), QSize(128, 64));
    // The start rectangle goes straight to the widget, past the spin boxes, so the limit has to be
    // worked out from the widget's real geometry.
    region->itemWidget->setGeometry(start);
    auto *spin = w->findChild<QSpinBox *>(box);
    spin->setValue(entered);
    // setValue() does not emit editingFinished(), the signal of an operator leaving the field, so
    // the test emits it by hand here and in the other edits.
    emit spin->editingFinished();
    QCOMPARE(spin->value(), shown);
    QCOMPARE(region->itemWidget->geometry(), geometry);
    QCOMPARE(region->rectFromWidget(), QRect(geometry.x(), geometry.y(), geometry.width(), geometry.height()));
    // Nothing is written while a page is being filled.
    w->bFillingPage = true;
    // The values 0 and 8 differ from what the rows left in the box, apart from the full-width row
    // whose x is 0 already, so a write that got through would change the geometry.
    spin->setValue(box == QLatin1String("sbPosX") || box == QLatin1String("sbPosY") ? 0 : 8);
    emit spin->editingFinished();
    QCOMPARE(region->itemWidget->geometry(), geometry);
}

void tst_PropertyPages::opacityShowsWhatWasSet_data()
{
    QTest::addColumn<int>("percent");
    // As floats, 0.01, 0.29 and 0.57 lie just below their decimal values: 0.29 becomes about
    // 0.28999999, and times 100 that is 28.999999, which plain truncation would show as 28. The
    // stored 0.37 lies just above its value, and 100 is the upper end.
    for (int v : {1, 29, 37, 57, 100})
        QTest::newRow(qPrintable(QString::number(v) + "%")) << v;
}

void tst_PropertyPages::opacityShowsWhatWasSet()
{
    QFETCH(int, percent);
    std::unique_ptr<MainWindow> w(windowWithRegion(128, 64));
    QTreeWidgetItem *regionItem = programItem(w.get())->child(0);
    select(w.get(), regionItem);
    w->ui->hSliderElementTransparency->setValue(percent);
    // The expected value takes the same route as the stored one, a division in double and then a
    // narrowing to float.
    QCOMPARE(curRegion()->opacity(), float(percent / 100.0));
    QCOMPARE(w->ui->lbElementTransparency100->text(), QString::number(percent) + "%");
    // Showing the region again gives back the value that was set, not one less.
    select(w.get(), programItem(w.get()));
    select(w.get(), regionItem);
    QCOMPARE(w->ui->hSliderElementTransparency->value(), percent);
    // When the page is filled, the label is made from the stored float with six significant
    // digits, so 28.999999 still reads 29%.
    QCOMPARE(w->ui->lbElementTransparency100->text(),
             QString::number(double(float(percent / 100.0)) * 100.0, 'g', 6) + "%");

    // The program's background opacity the same way.
    select(w.get(), programItem(w.get()));
    // A slider set to the value it already has emits nothing. Moving it to a neighbour first makes
    // the next line a real change; for 100 the neighbour is 99, since 101 would be past the full
    // percentage.
    w->ui->hSliderBGTransparency->setValue(percent == 100 ? 99 : percent + 1);
    w->ui->hSliderBGTransparency->setValue(percent);
    QCOMPARE(curProgram()->bgAlpha, float(percent / 100.0));
    QCOMPARE(w->ui->lbBGTransparency100->text(), QString::number(percent) + "%");
    select(w.get(), regionItem);
    // Going to the region and back makes the page fill from bgAlpha, so the slider's value below
    // comes from the model and not from the earlier drag.
    select(w.get(), programItem(w.get()));
    QCOMPARE(w->ui->hSliderBGTransparency->value(), percent);
}

void tst_PropertyPages::periods_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("message");
    // An empty message marks a row whose period must be accepted.
    QTest::newRow("first") << QStringList() << "08:00-12:00" << QString();
    QTest::newRow("duplicate") << QStringList{"08:00-12:00"} << "08:00-12:00" << "ExistPeriod!";
    QTest::newRow("overlap") << QStringList{"08:00-12:00"} << "11:00-13:00" << "OverlapPeriod!";
    // Both ends belong to a period, so 12:00 would lie in both. The row after this one starts a
    // minute later and is accepted.
    QTest::newRow("touching end is an overlap") << QStringList{"08:00-12:00"} << "12:00-13:00" << "OverlapPeriod!";
    QTest::newRow("after") << QStringList{"08:00-12:00"} << "12:01-13:00" << QString();
    // A period whose end is before its start runs past midnight. 22:00-02:00 covers the hours up
    // to 02:00 and so meets 01:00-03:00 between 01:00 and 02:00; the next row checks the same pair
    // added in the other order.
    QTest::newRow("past midnight against the early hours") << QStringList{"22:00-02:00"} << "01:00-03:00" << "OverlapPeriod!";
    QTest::newRow("early hours against past midnight") << QStringList{"01:00-03:00"} << "22:00-02:00" << "OverlapPeriod!";
    QTest::newRow("past midnight, free") << QStringList{"22:00-02:00"} << "03:00-05:00" << QString();
    QStringList fifteen;
    // Fifteen half hours from 00:00-00:30 to 14:00-14:30. None of them meets 20:00-21:00, so only
    // the number of entries can refuse the new one.
    for (int h = 0; h < 15; ++h)
        fifteen << QStringLiteral("%1:00-%1:30").arg(h, 2, 10, QLatin1Char('0'));
    QTest::newRow("the sixteenth") << fifteen << "20:00-21:00" << "FullPeriod!";
    // With fourteen left, the added period becomes the fifteenth, the largest number a program
    // takes.
    fifteen.removeLast();
    QTest::newRow("the fifteenth") << fifteen << "20:00-21:00" << QString();
}

void tst_PropertyPages::periods()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, added);
    QFETCH(QString, message);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    CLedProgram *program = curProgram();
    // The period controls are enabled only for a program that uses periods, and click() on a
    // disabled button does nothing.
    program->usePeriod = true;
    for (const QString &p : listed)
        program->PeriodList->append(new TimePeriod(p));
    // The entries were put into the model past the page, so the page is left and shown again to
    // list them.
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    select(w.get(), programItem(w.get()));
    QCOMPARE(w->ui->lstPeriod->count(), listed.size());
    const QStringList halves = added.split('-');
    w->ui->tedtTimeOpen->setTime(QTime::fromString(halves[0], "hh:mm"));
    w->ui->tedtTimeClose->setTime(QTime::fromString(halves[1], "hh:mm"));
    w->ui->btAddPeriod->click();
    QStringList texts;
    for (const TimePeriod *p : *program->PeriodList)
        texts << p->toString();
    if (message.isEmpty()) {
        QVERIFY(messages.isEmpty());
        // A new period goes to the end and is not sorted in by its start: 03:00-05:00 comes after
        // 22:00-02:00.
        QCOMPARE(texts, listed + QStringList{added});
        QCOMPARE(w->ui->lstPeriod->item(w->ui->lstPeriod->count() - 1)->text(), added);
    } else {
        // A refusal gives exactly one message and leaves both the program's list and the page's
        // list as they were.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QStringLiteral("Prompt"));
        QCOMPARE(messages[0].text, message);
        QCOMPARE(texts, listed);
    }
    QCOMPARE(w->ui->lstPeriod->count(), texts.size());
}

void tst_PropertyPages::deletingPeriodRemovesFirstMatch()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    CLedProgram *program = curProgram();
    // Two equal entries can come from a project file; one row goes with its first entry.
    program->usePeriod = true;
    for (const char *p : {"08:00-09:00", "10:00-11:00", "08:00-09:00"})
        program->PeriodList->append(new TimePeriod(QString::fromLatin1(p)));
    // Kept to tell the two equal entries apart by their address, which their text cannot do.
    TimePeriod *last = program->PeriodList->last();
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    select(w.get(), programItem(w.get()));
    // Row 2 reads 08:00-09:00, and the first entry with that text is entry 0. That one goes,
    // leaving 10:00-11:00 and the entry that stood at the end.
    w->ui->lstPeriod->setCurrentRow(2);
    w->ui->btDeletePeriod->click();
    QCOMPARE(program->PeriodList->size(), 2);
    QCOMPARE(program->PeriodList->at(0)->toString(), QStringLiteral("10:00-11:00"));
    QCOMPARE(program->PeriodList->at(1), last);
    QCOMPARE(w->ui->lstPeriod->count(), 2);
    // No current row: nothing.
    w->ui->lstPeriod->setCurrentRow(-1);
    // The program's list still has two entries here, so an unwanted deletion would show in its
    // size.
    w->ui->btDeletePeriod->click();
    QCOMPARE(program->PeriodList->size(), 2);
}

// The editors of a new period hold what the operator typed for one program only: another
// program shows them at their start values, and adding there adds the whole day.
void tst_PropertyPages::periodEditorsStartOverPerProgram()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    w->addProgram();
    // Both programs use periods, so the add button works on either page.
    for (CLedProgram *p : *gScreenList->last()->programs)
        p->usePeriod = true;
    select(w.get(), programItem(w.get(), 0, 0));
    w->ui->tedtTimeOpen->setTime(QTime(8, 0));
    w->ui->tedtTimeClose->setTime(QTime(9, 30));
    w->ui->btAddPeriod->click();
    QCOMPARE(curProgram()->PeriodList->size(), 1);
    select(w.get(), programItem(w.get(), 0, 1));
    // The start values span the whole day, from 00:00 to 23:59, and do not carry over the 08:00
    // and 09:30 typed for the first program.
    QCOMPARE(w->ui->tedtTimeOpen->time(), QTime(0, 0));
    QCOMPARE(w->ui->tedtTimeClose->time(), QTime(23, 59));
    QCOMPARE(w->ui->lstPeriod->count(), 0);
    w->ui->btAddPeriod->click();
    QCOMPARE(curProgram()->PeriodList->size(), 1);
    QCOMPARE(curProgram()->PeriodList->first()->toString(), QStringLiteral("00:00-23:59"));
}

// Each weekday has one bit of the program's week. 254 is 0xFE, the seven bits above the lowest
// one, and shows all seven boxes checked.
void tst_PropertyPages::weekBits()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    w->addProgram();
    CLedProgram *first = gScreenList->last()->programs->at(0);
    first->week = 0x80 | 0x02; // Monday and Sunday
    // The day boxes can be clicked only while the program uses periods.
    gScreenList->last()->programs->at(1)->usePeriod = true;
    // The way through the first program makes the page fill anew for the second, now that its
    // usePeriod is set.
    select(w.get(), programItem(w.get(), 0, 0));
    select(w.get(), programItem(w.get(), 0, 1));
    // The default week has every day.
    for (QCheckBox *b : {w->ui->cbMonday, w->ui->cbTuesday, w->ui->cbWednesday, w->ui->cbThursday, w->ui->cbFriday,
                         w->ui->cbSaturday, w->ui->cbSunday})
        QVERIFY(b->isChecked());
    QVERIFY(w->ui->cbWednesday->isEnabled());
    QCOMPARE(curProgram(), gScreenList->last()->programs->at(1));
    w->ui->cbWednesday->click();
    // Wednesday is 0x20, so unchecking it takes 32 from 254 and leaves 222; the other six days
    // keep their bits.
    QCOMPARE(int(curProgram()->week), 254 & ~0x20);
    w->ui->cbWednesday->click();
    QCOMPARE(int(curProgram()->week), 254);
    select(w.get(), programItem(w.get(), 0, 0));
    QCOMPARE(w->ui->cbMonday->isChecked(), true);
    QCOMPARE(w->ui->cbTuesday->isChecked(), false);
    QCOMPARE(w->ui->cbSunday->isChecked(), true);
    QCOMPARE(int(first->week), 0x82); // filling wrote nothing back
}

void tst_PropertyPages::programPageFillAndEdit()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    CLedProgram *program = curProgram();
    // playMode 1 plays for a fixed length and 0 a number of times. bgModel works the same way,
    // with 1 for a picture and 0 for a colour. The fields are set directly, so the checks after
    // the selection are about filling alone.
    program->playMode = 1;
    program->playCount = 7;
    program->playTime = QTime(0, 2, 30);
    program->bgModel = 1;
    program->bgColor = QColor(10, 20, 30);
    program->bg_musicVolume = 40;
    program->usePeriod = true;
    program->dateBegin = QDate(2026, 1, 2);
    program->dateEnd = QDate(2026, 3, 4);
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    select(w.get(), programItem(w.get()));
    QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pagePragramParam);
    QCOMPARE(w->ui->ledtProgram_name->text(), program->Name);
    QVERIFY(w->ui->rbPlayTime->isChecked());
    // The play count is shown although the program plays by time: the value of the mode not in use
    // is kept and filled as well.
    QCOMPARE(w->ui->sbPlayCount->value(), 7);
    QCOMPARE(w->ui->tePlayTime->time(), QTime(0, 2, 30));
    QVERIFY(w->ui->rbBackground_Graphic->isChecked());
    QVERIFY(!w->ui->btBGColorEdit->isEnabled());
    QVERIFY(w->ui->btBGGraphicSelect->isEnabled());
    QCOMPARE(w->ui->lbBGColor->palette().color(w->ui->lbBGColor->backgroundRole()), QColor(10, 20, 30));
    QCOMPARE(w->ui->lbBGVolume100->text(), QStringLiteral("40%"));
    QVERIFY(w->ui->cbPeriod->isChecked());
    QVERIFY(w->ui->gbPlayPeriod->isEnabled());
    QCOMPARE(w->ui->dateEdit_End->date(), QDate(2026, 3, 4));
    // Showing a program also puts its size in the status bar, after its name and a colon.
    QVERIFY(w->lbStatusSize->text().startsWith(program->Name + QStringLiteral(": ")));
    // Filling wrote nothing back.
    QCOMPARE(int(program->playMode), 1);
    QCOMPARE(int(program->bgModel), 1);
    // The picture of the page is for looking at only; nothing compares it, and a failed save does
    // not fail the test.
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow"));
    w->resize(1200, 800);
    w->ui->swProgram->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow/program-page.png"));

    // Edits.
    w->ui->ledtProgram_name->setText(QStringLiteral("Morning"));
    emit w->ui->ledtProgram_name->editingFinished();
    QCOMPARE(program->Name, QStringLiteral("Morning"));
    // The name on the tree item has to follow the field, as the tree is not rebuilt for an edit.
    QCOMPARE(programItem(w.get())->text(0), QStringLiteral("Morning"));
    w->ui->ledtProgram_name->clear();
    emit w->ui->ledtProgram_name->editingFinished();
    QCOMPARE(program->Name, QString()); // an empty program name is accepted
    // Choosing the other radio button writes the mode at once, without an editingFinished().
    w->ui->rbPlayCount->click();
    QCOMPARE(int(program->playMode), 0);
    w->ui->rbBackground_Color->click();
    QCOMPARE(int(program->bgModel), 0);
    QVERIFY(w->ui->btBGColorEdit->isEnabled());
    QVERIFY(!w->ui->btBGGraphicSelect->isEnabled());
    colourChoice = QColor(200, 100, 50);
    w->ui->btBGColorEdit->click();
    // The dialog starts from the program's present colour, so the first call is given the colour
    // set at the top of this test.
    QCOMPARE(colourAsked, QList<QColor>{QColor(10, 20, 30)});
    QCOMPARE(program->bgColor, QColor(200, 100, 50));
    QCOMPARE(w->ui->lbBGColor->styleSheet(), QStringLiteral("background-color: rgb(200, 100, 50);"));
    colourChoice = QColor(); // cancelled
    w->ui->btBGColorEdit->click();
    // The second call starts from the colour chosen in the first, which shows that the choice
    // reached the program and not only the label.
    QCOMPARE(colourAsked.last(), QColor(200, 100, 50));
    QCOMPARE(program->bgColor, QColor(200, 100, 50));
    w->ui->cbPeriod->click();
    QVERIFY(!program->usePeriod);
    w->ui->sbPlayCount->setValue(9);
    emit w->ui->sbPlayCount->editingFinished();
    QCOMPARE(int(program->playCount), 9);
    w->ui->dateEdit_Begin->setDate(QDate(2027, 5, 6));
    emit w->ui->dateEdit_Begin->editingFinished();
    QCOMPARE(program->dateBegin, QDate(2027, 5, 6));

    // The picture dialog starts in the picture's folder; a cancelled one changes nothing else.
    QDir().mkpath(QStringLiteral("pics"));
    QImage(8, 8, QImage::Format_RGB32).save(QStringLiteral("pics/a.png"));
    // An absolute path, because the dialog's starting folder is compared with an absolute one
    // below.
    program->bg_graphicName = QDir::current().absoluteFilePath(QStringLiteral("pics/a.png"));
    w->ui->rbBackground_Graphic->click();
    // No answer is queued in openChoices, so this dialog ends as cancelled while its arguments are
    // still recorded.
    w->ui->btBGGraphicSelect->click();
    QCOMPARE(dialogCalls.size(), 1);
    // Entry 1 of a recorded call is the starting folder and entry 2 the file filter.
    QCOMPARE(dialogCalls[0][1], QDir::current().absoluteFilePath(QStringLiteral("pics")));
    QCOMPARE(dialogCalls[0][2], QStringLiteral("Image Files") + gSetting.SuffixBgPic);
    // Only an accepted choice sets the last folder.
    QVERIFY(gLastDir.isEmpty());
    openChoices << QDir::current().absoluteFilePath(QStringLiteral("pics/a.png"));
    w->ui->btBGGraphicSelect->click();
    // pathShown() gives the whole path even where the field's text is a shortened one, so the
    // comparison does not depend on the field's width.
    QCOMPARE(pathShown(w->ui->edtBGGraphicPath), program->bg_graphicName);
    QCOMPARE(gLastDir, QDir::current().absoluteFilePath(QStringLiteral("pics")));
    // The music dialog shares the one last folder: it opens where the picture was chosen, without
    // the picture's name.
    w->ui->cbBGMusic->click();
    w->ui->btBGMusic->click();
    // The three calls so far are the cancelled picture dialog, the accepted one and this music
    // dialog.
    QCOMPARE(dialogCalls.size(), 3);
    QCOMPARE(dialogCalls[2][1], QDir::current().absoluteFilePath(QStringLiteral("pics")));
    // The next picture dialog of a program without a picture opens where the last picture was
    // chosen.
    program->bg_graphicName.clear();
    w->ui->btBGGraphicSelect->click();
    QCOMPARE(dialogCalls.last()[1], QDir::current().absoluteFilePath(QStringLiteral("pics")));
}

void tst_PropertyPages::musicRefusedWithVideo()
{
    std::unique_ptr<MainWindow> w(windowWithRegion(64, 32, LED_Type_Media));
    // Set past the page, because with a video region in the program the page does not let it be
    // switched on.
    curProgram()->bg_musicPlay = true;
    select(w.get(), programItem(w.get()));
    QVERIFY(!w->ui->cbBGMusic->isEnabled());
    QVERIFY(!w->ui->cbBGMusic->isChecked());
    // Filling writes to the program here, unlike for the other fields: music and video exclude
    // each other, so the flag set above is cleared.
    QVERIFY(!curProgram()->bg_musicPlay);
    // The button is disabled with the box; the slot still refuses when reached.
    QVERIFY(!w->ui->btBGMusic->isEnabled());
    // Calling the slot by its name goes past the disabled button. invokeMethod() returns false
    // when there is no slot of that name, so renaming it fails the test here.
    QVERIFY(QMetaObject::invokeMethod(w.get(), "on_btBGMusic_clicked"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, WarningHasMediaOrMusic);
    // The refusal comes before the file dialog is opened.
    QVERIFY(dialogCalls.isEmpty());
}

// The program's page says when its background music would stay out of a send, in the window's
// language, in a few words that fit under the music's controls, the whole sentence on hovering;
// playable music, or music switched off, says nothing.
void tst_PropertyPages::musicLeftOutOnTheProgramPage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_PropertyPages::musicLeftOutOnTheProgramPage()
{
    QFETCH(QString, language);
    std::unique_ptr<MainWindow> w(windowWithRegion(64, 32));
    // The order matters: the document is loaded, loadGlobalText() takes the shared texts from it,
    // and loadLanguage() then renews the texts of a window that already exists.
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"));
    loadGlobalText();
    w->loadLanguage();
    // The language document is global. The guard puts an empty one back even when a failed check
    // returns early, so later tests do not run with translated texts.
    const auto restore = qScopeGuard([] {
        gLanguageDoc->setContent(QStringLiteral("<Language/>"));
        loadGlobalText();
    });
    // Expected words are looked up in the same language file instead of being written out in the
    // test. The node from findPath() belongs to the caller, and a missing key gives an empty
    // string.
    const auto text = [](const QString &key) {
        std::unique_ptr<CFreeNode> node(gLanguageDoc->findPath(QStringLiteral("Global/") + key));
        return node ? node->text() : QString();
    };
    QDir().mkpath(QStringLiteral("media"));
    QFile notes(QStringLiteral("media/menu.mp3"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // The name ends in .mp3 but the content is plain text, so the page has to judge the file by
    // what is in it.
    notes.write("Soup of the day: tomato\n");
    notes.close();
    QFile tune(QStringLiteral("media/tune.mp3"));
    QVERIFY(tune.open(QIODevice::WriteOnly));
    tune.write(testMp3(3000));
    tune.close();

    // The width checks below need a laid-out page, so the window gets a fixed size and is shown.
    w->resize(1024, 768);
    w->show();
    select(w.get(), programItem(w.get()));
    QLabel *label = w->ui->lbBGMusicLeftOut;
    QVERIFY(label->isHidden());
    w->ui->cbBGMusic->click();
    openChoices << QDir::current().absoluteFilePath(QStringLiteral("media/menu.mp3"));
    w->ui->btBGMusic->click();
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), text(QStringLiteral("MusicNotSentNotAudio")));
    // A missing key would make both sides of the comparison above empty and equal, so the text
    // must hold something as well.
    QVERIFY(!label->text().isEmpty());
    // The sentence has three places, filled with the program's number, the file's name without its
    // folder, and the reason.
    QCOMPARE(label->toolTip(), text(QStringLiteral("MusicLeftOut"))
                                   .arg(QString::number(curProgram()->No), QStringLiteral("menu.mp3"),
                                        text(QStringLiteral("MusicNotAudio"))));
    // Nothing of it cut: the words fit the label, and the label its box.
    QVERIFY2(label->sizeHint().width() <= label->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(label->sizeHint().width()).arg(label->width())));
    // A label's geometry is in its parent's coordinates, as is the parent's contentsRect(), so the
    // two can be compared directly.
    QVERIFY(label->parentWidget()->contentsRect().contains(label->geometry()));
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow"));
    w->ui->pagePragramParam->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow/program_music_left_out_%1.png").arg(language));

    // Shown again, the page says it again; a file that is gone says so.
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    select(w.get(), programItem(w.get()));
    QCOMPARE(label->text(), text(QStringLiteral("MusicNotSentNotAudio")));
    // The program keeps the name of the removed file, so the next filling finds the music missing
    // and gives that as the reason.
    QVERIFY(QFile::remove(QStringLiteral("media/menu.mp3")));
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    select(w.get(), programItem(w.get()));
    QCOMPARE(label->text(), text(QStringLiteral("MusicNotSentMissing")));
    QVERIFY(label->sizeHint().width() <= label->width());
    // Music switched off, or playable music: nothing to say.
    w->ui->cbBGMusic->click();
    QVERIFY(label->isHidden());
    w->ui->cbBGMusic->click();
    // Switching the music on again brings the words back without a new choice of file.
    QVERIFY(!label->isHidden());
    openChoices << QDir::current().absoluteFilePath(QStringLiteral("media/tune.mp3"));
    w->ui->btBGMusic->click();
    // The words go as soon as a playable file is chosen, with no need to show the page again.
    QVERIFY(label->isHidden());
}

void tst_PropertyPages::backgroundChosenThatIsNoFile_data()
{
    QTest::addColumn<bool>("music");
    QTest::addColumn<bool>("pipe");
    // Opening a pipe for reading waits until somebody opens it for writing, and reading the zero
    // device has no end. Either would hold up the window for good if the page tried to read the
    // chosen path.
    QTest::newRow("picture, a pipe nobody writes") << false << true;
    QTest::newRow("picture, an endless device") << false << false;
    QTest::newRow("music, a pipe nobody writes") << true << true;
    QTest::newRow("music, an endless device") << true << false;
}

// A pipe or a device chosen as the background picture or music: the page takes the name, and shows
// and tells what it does for a file that is gone, at once.
void tst_PropertyPages::backgroundChosenThatIsNoFile()
{
    QFETCH(bool, music);
    QFETCH(bool, pipe);
    const QString fifo = QDir::current().absoluteFilePath(QStringLiteral("stalled"));
    // The pipe is made in every row, also where the device is chosen, since the watch is given its
    // path each time. mkfifo() would fail if the name were taken, so the test's folder has to
    // start without it.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString path = pipe ? fifo : QStringLiteral("/dev/zero");
    // A name that is not created, so it stands for a file that is gone.
    const QString gone = QDir::current().absoluteFilePath(QStringLiteral("gone"));
    std::unique_ptr<MainWindow> w(windowWithRegion(64, 32));
    select(w.get(), programItem(w.get()));
    CLedProgram *program = curProgram();
    QLabel *label = w->ui->lbBGMusicLeftOut;
    // The two buttons may be of different classes, so one is cast to the common base to give the
    // conditional a single type.
    QAbstractButton *button = music ? w->ui->btBGMusic : static_cast<QAbstractButton *>(w->ui->btBGGraphicSelect);
    (music ? static_cast<QAbstractButton *>(w->ui->cbBGMusic) : w->ui->rbBackground_Graphic)->click();
    // A file that is gone, for comparison.
    openChoices << gone;
    button->click();
    QCoreApplication::processEvents();
    // Taken before the second choice, because the label is reused and would otherwise be compared
    // with itself.
    const QString goneWords = label->text();
    const bool goneShown = program->bgPixmap;
    openChoices << path;
    // Started just before the click, so the choice itself, the events after it and the filling of
    // the page all fall within the time limit.
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {fifo});
    button->click();
    QCoreApplication::processEvents();
    // The page is filled again from the stored name, as that is a second place where the file
    // could be opened.
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    select(w.get(), programItem(w.get()));
    QVERIFY2(watch.finished(), watch.verdict().constData());
    if (music) {
        QCOMPARE(program->bg_musicName, path);
        QVERIFY(!label->isHidden());
        QVERIFY(!goneWords.isEmpty());
        // The user reads the same words for a pipe or a device as for a missing file, whatever
        // language is loaded.
        QCOMPARE(label->text(), goneWords);
    } else {
        QCOMPARE(program->bg_graphicName, path);
        QCOMPARE(pathShown(w->ui->edtBGGraphicPath), path);
        QVERIFY(!goneShown);
        QVERIFY(!program->bgPixmap);
    }
}

void tst_PropertyPages::numberChangeResorts()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    for (int i = 0; i < 3; ++i)
        w->addProgram();
    CLedScreen *screen = gScreenList->last();
    CLedProgram *first = screen->programs->at(0);
    QCOMPARE(first->No, 1);
    select(w.get(), programItem(w.get(), 0, 0));
    w->ui->sbProgram_No->setValue(5);
    emit w->ui->sbProgram_No->editingFinished();
    // The number entered is kept and not pulled back to 3, so gaps between program numbers are
    // allowed.
    QCOMPARE(first->No, 5);
    // With 5 the first program has the highest number and moves to the end of the list, while the
    // object itself stays the same.
    QCOMPARE(screen->programs->last(), first);
    QCOMPARE(curProgram(), first);
    // The selection follows the program to its new row, 2, so further edits on the page still
    // reach it.
    QCOMPARE(w->ui->twProgram->currentItem(), programItem(w.get(), 0, 2));
}

void tst_PropertyPages::projectName()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pageScreenParam);
    QCOMPARE(w->ui->ledtName_project->text(), screen->Name);
    const QString old = screen->Name;
    w->ui->ledtName_project->clear();
    emit w->ui->ledtName_project->editingFinished();
    // Unlike a program's name, a project's name may not be empty: the old one stays, and the field
    // shows it again.
    QCOMPARE(screen->Name, old);
    QCOMPARE(w->ui->ledtName_project->text(), old);
    w->ui->ledtName_project->setText(QStringLiteral("Hall"));
    emit w->ui->ledtName_project->editingFinished();
    QCOMPARE(screen->Name, QStringLiteral("Hall"));
    QCOMPARE(w->ui->twProgram->topLevelItem(0)->text(0), QStringLiteral("Hall"));
}

void tst_PropertyPages::screenSizeDialog()
{
    std::unique_ptr<MainWindow> w(windowWithRegion(128, 64));
    CLedScreen *screen = gScreenList->last();
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    QList<QSize> shown;
    // Cancel: the size stays.
    gPromptDialog = [&](QDialog *d) {
        auto *s = qobject_cast<dSetting *>(d);
        shown << QSize(s->ui->sbProjectWidth->value(), s->ui->sbProjectHeight->value());
        // Changed before Cancel, so a width of 300 that got through would show up in the checks
        // below.
        s->ui->sbProjectWidth->setValue(300);
        s->ui->btnCancel->click();
        return d->result();
    };
    w->ui->btnSetScreenParam->click();
    // The dialog opened with the project's own size, and only once.
    QCOMPARE(shown, QList<QSize>{QSize(128, 64)});
    QCOMPARE(gDlgSetting->ui->swSet->currentWidget(), gDlgSetting->ui->pageSetProgram);
    QCOMPARE(gDlgSetting->windowTitle(), QStringLiteral("ProjectSet"));
    QCOMPARE(gDlgSetting->iProjectWidth, 128); // Cancel keeps what was stored
    QCOMPARE(QSize(screen->Width, screen->Height), QSize(128, 64));
    QCOMPARE(w->ui->lbWHValue_project->text(), QStringLiteral("128*64"));
    // OK: the canvas and the programs follow.
    gPromptDialog = [&](QDialog *d) {
        auto *s = qobject_cast<dSetting *>(d);
        s->ui->sbProjectWidth->setValue(192);
        s->ui->sbProjectHeight->setValue(96);
        s->ui->btnOK->click();
        return d->result();
    };
    // The menu action leads to the same dialog as the button on the page, so both ways in are
    // covered.
    w->ui->actionSetting->trigger();
    QCOMPARE(QSize(screen->Width, screen->Height), QSize(192, 96));
    // The program's widget takes the new size too, not only the two numbers in the screen.
    QCOMPARE(screen->programs->first()->size(), QSize(192, 96));
    QCOMPARE(w->ui->lbWHValue_project->text(), QStringLiteral("192*96"));
    // An enlarged dialog comes back at most 400 x 320.
    gDlgSetting->resize(800, 600);
    gDlgSetting->showPage(5);
    QCOMPARE(gDlgSetting->size(), QSize(400, 320));
    // The hook is global and outlives this function, so one that simply runs the dialog takes the
    // place of the one that enters 192 x 96.
    gPromptDialog = [](QDialog *d) { return d->exec(); };
}

// Each page has its own set of effect controls, told apart by the end of their object names.
// findChild() minds upper and lower case, so _Graphic and _table have to be spelled as they are in
// the form.
void tst_PropertyPages::effectFamily_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("text") << int(LED_Type_Text) << QString();
    QTest::newRow("picture") << int(LED_Type_Graphic) << QStringLiteral("_Graphic");
    QTest::newRow("table") << int(LED_Type_Table) << QStringLiteral("_table");
}

void tst_PropertyPages::effectFamily()
{
    QFETCH(int, kind);
    QFETCH(QString, suffix);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    auto *region = new PageRegion(curProgram(), kind);
    w->AddNewItem(LED_Type_Edit(kind), region);
    PageItem *item = region->item();
    // The values are set on the item directly and differ from each other, so a control filled from
    // the wrong field would show.
    item->setEffectIn(5);
    item->setEffectOut(-1);
    item->setTimeIn(12);
    item->setTimeOut(34);
    item->setTimeStay(56);
    select(w.get(), programItem(w.get()));
    select(w.get(), programItem(w.get())->child(0));
    QCOMPARE(curRegion(), region);
    auto *in = w->findChild<QComboBox *>("cbbEffective_In" + suffix);
    auto *out = w->findChild<QComboBox *>("cbbEffective_Out" + suffix);
    auto *timeIn = w->findChild<QSpinBox *>("sbTime_In" + suffix);
    auto *timeOut = w->findChild<QSpinBox *>("sbTime_Out" + suffix);
    auto *timeStay = w->findChild<QSpinBox *>("sbTime_Stay" + suffix);
    auto *none = w->findChild<QPushButton *>("btNoEffective" + suffix);
    auto *random = w->findChild<QPushButton *>("btEffectiveRandom" + suffix);
    // findChild() returns null for a name that is not in the form; the check keeps a renamed
    // control from crashing the lines below.
    QVERIFY(in && out && timeIn && timeOut && timeStay && none && random);
    // Filled from the widget, and filling wrote nothing back.
    QCOMPARE(in->currentData().toInt(), 5);
    // A combo with no current item would give 0 here, so -1 proves that an item carrying that
    // number was found.
    QCOMPARE(out->currentData().toInt(), -1);
    QCOMPARE(timeIn->value(), 12);
    QCOMPARE(timeOut->value(), 34);
    QCOMPARE(timeStay->value(), 56);
    QCOMPARE(item->effectIn(), 5);

    // The number travels as the item's data and need not equal its row, hence findData().
    in->setCurrentIndex(in->findData(7));
    QCOMPARE(item->effectIn(), 7);
    out->setCurrentIndex(out->findData(9));
    QCOMPARE(item->effectOut(), 9);
    for (auto [box, value] : {std::pair<QSpinBox *, int>{timeIn, 3}, {timeOut, 4}, {timeStay, 0}}) {
        box->setValue(value);
        emit box->editingFinished();
    }
    QCOMPARE(item->timeIn(), 3);
    QCOMPARE(item->timeOut(), 4);
    // A stay of 0 is a valid entry and is written like any other.
    QCOMPARE(item->timeStay(), 0);
    none->click();
    // The button for no effect selects the item carrying 1 in both combos, so no effect is stored
    // as 1 and not as 0.
    QCOMPARE(item->effectIn(), 1);
    QCOMPARE(item->effectOut(), 1);
    // Both combos show item 1 already: a second click writes nothing.
    item->m_EffectIn = 42;
    // Written past the setter, so the combos do not know of it. Selecting an item that is current
    // already emits nothing, so 42 stays.
    none->click();
    QCOMPARE(item->effectIn(), 42);
    random->click();
    // Random is the number 0 for both directions.
    QCOMPARE(item->effectIn(), 0);
    QCOMPARE(item->effectOut(), 0);

    // The controls of another kind's page leave this region alone.
    const QString other = suffix.isEmpty() ? QStringLiteral("_Graphic") : QString();
    auto *otherIn = w->findChild<QComboBox *>("cbbEffective_In" + other);
    otherIn->setCurrentIndex(otherIn->findData(11));
    auto *otherStay = w->findChild<QSpinBox *>("sbTime_Stay" + other);
    otherStay->setValue(77);
    emit otherStay->editingFinished();
    // Both values are still those left by the steps above, not the 11 and 77 entered on the other
    // page.
    QCOMPARE(item->effectIn(), 0);
    QCOMPARE(item->timeStay(), 0);
}

void tst_PropertyPages::comboWithoutMatchShowsNothing()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    auto *a = new PageRegion(curProgram(), LED_Type_Text);
    w->AddNewItem(LED_Type_Text, a);
    auto *b = new PageRegion(curProgram(), LED_Type_Text);
    w->AddNewItem(LED_Type_Text, b);
    a->item()->setEffectIn(6);
    // Stored straight in the member, so that the region holds a number from outside the combo's
    // list.
    b->item()->m_EffectIn = 200; // a number no combo item carries
    QTreeWidgetItem *p = programItem(w.get());
    select(w.get(), p->child(0));
    QCOMPARE(w->ui->cbbEffective_In->currentData().toInt(), 6);
    select(w.get(), p->child(1));
    // Not the previous region's 6: the combo shows no item, and the region keeps its number.
    QCOMPARE(w->ui->cbbEffective_In->currentIndex(), -1);
    // Clearing the combo's selection must not be written back as an effect, or looking at the
    // region would change it.
    QCOMPARE(b->item()->effectIn(), 200);
    // The helper on its own.
    QComboBox combo;
    combo.addItem("a", 1);
    combo.addItem("b", 2);
    MainWindow::selectComboData(&combo, 2);
    QCOMPARE(combo.currentIndex(), 1);
    MainWindow::selectComboData(&combo, 3);
    // Without a match the helper clears the selection made by the call before it.
    QCOMPARE(combo.currentIndex(), -1);
}

void tst_PropertyPages::regionPageVisibility()
{
    std::unique_ptr<MainWindow> w(windowWithRegion(128, 64, LED_Type_Media));
    // isVisible() is true only when all the parents are shown as well, so the window has to be
    // shown for the checks below.
    w->show();
    w->AddNewItem(LED_Type_Text);
    QTreeWidgetItem *p = programItem(w.get());
    curProgram()->regions->at(1)->setOpacity(0.5f);
    select(w.get(), p->child(0));
    QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pageElementParam);
    QCOMPARE(w->ui->swElement->currentWidget(), w->ui->pageMedia);
    QVERIFY(!w->ui->hSliderElementTransparency->isVisible());
    QVERIFY(!w->ui->lbElementTransparency->isVisible());
    QVERIFY(!w->ui->lbElementTransparency100->isVisible());
    // A video region takes no opacity, so the slider and its two labels are hidden on its page
    // along with the adapt box.
    QVERIFY(!w->ui->cbAdapt->isVisible());
    select(w.get(), p->child(1));
    QCOMPARE(w->ui->swElement->currentWidget(), w->ui->pageText);
    // The controls belong to the part common to all regions, so they have to come back when a
    // region with an opacity follows a video.
    QVERIFY(w->ui->hSliderElementTransparency->isVisible());
    QCOMPARE(w->ui->hSliderElementTransparency->value(), 50);
    QCOMPARE(w->ui->lbElementTransparency100->text(), QStringLiteral("50%"));
    QCOMPARE(w->ui->sbElementWidth->value(), curRegion()->width());
    QVERIFY(w->lbStatusSize->text().startsWith(curRegion()->name + QStringLiteral(": ")));
    // Clearing the tree's current item leaves no current screen.
    w->ui->twProgram->setCurrentItem(nullptr);
    QCOMPARE(gCurScreenIndex, -1);
}

void tst_PropertyPages::screenChangeRefreshesDevicesOnce()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    w->AddNewItem(LED_Type_Clock);
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Text);

    // One device in the list with its tree item, linked to the second project only: choosing a
    // project selects its linked devices, and the refresh ticks the box from the flag.
    auto *device = new CLED_device;
    const QByteArray id("dev-1");
    device->baId = id;
    gDeviceMap->insert(id, device);
    auto *link = new CLedLinkDevice;
    link->ID = id;
    // Only the second project gets the link, so each change between the two projects changes
    // whether the device is selected.
    gScreenList->at(1)->linkDevices->insert(id, link);
    QTreeWidgetItem *top = nullptr;
    QTreeWidgetItem *item = nullptr;
    {
        // Built as the device list would build it, not ticked by the operator.
        const QSignalBlocker quiet(w->ui->twDevices);
        top = new QTreeWidgetItem(w->ui->twDevices, QStringList{"All"});
        item = new QTreeWidgetItem(top, QStringList{"dev-1"});
        // The role ties the tree item to the key in gDeviceMap, so the refresh can find the device
        // for its row.
        item->setData(0, DeviceIdRole, id);
        item->setCheckState(0, Qt::Unchecked);
    }
    // Flipping the flag after each change of the box makes a second refresh visible as a second
    // change.
    int refreshes = 0;
    connect(w->ui->twDevices->model(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &index) {
        // The device item is the first child of the first top-level item.
        if (!index.parent().isValid() || index.row() != 0 || index.column() != 0)
            return;
        ++refreshes;
        // For the second project the flag becomes true and the box is ticked, which counts 1 and
        // turns the flag to false. A second refresh would then find the box and the flag
        // different, untick the box and count 2.
        device->bSelected = !device->bSelected;
    });

    QTreeWidgetItem *firstProgram = programItem(w.get(), 0);
    QTreeWidgetItem *secondProgram = programItem(w.get(), 1);
    select(w.get(), firstProgram->child(0));
    // The selection just made changed the screen and may have been counted, so counting starts
    // again here.
    refreshes = 0;
    select(w.get(), firstProgram->child(1));
    QCOMPARE(refreshes, 0); // same program, same screen
    select(w.get(), firstProgram);
    QCOMPARE(refreshes, 0);
    select(w.get(), secondProgram->child(0));
    QCOMPARE(refreshes, 1); // another screen: exactly one refresh
    QCOMPARE(gCurScreenIndex, 1);
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    // Back on the first project the device is not linked, so its box is unticked by one more
    // refresh.
    QCOMPARE(refreshes, 2);
    QCOMPARE(gCurScreenIndex, 0);
}

void tst_PropertyPages::canvasSelectsTreeItem()
{
    std::unique_ptr<MainWindow> w(windowWithRegion(128, 64));
    w->AddNewItem(LED_Type_Clock);
    CLedProgram *program = curProgram();
    QTreeWidgetItem *p = programItem(w.get());
    select(w.get(), p);
    // The region is chosen in the program and the signal is emitted by hand, as after a click on
    // the canvas. The tree has not been told yet and still has the program as its current item.
    program->setCurRegion(1);
    emit gScreenList->last()->control->ControlChanged();
    QCOMPARE(w->ui->twProgram->currentItem(), p->child(1));
    QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pageElementParam);
    // Moving it on the canvas shows the geometry and writes nothing back.
    CLedRegion *region = curRegion();
    region->itemWidget->setGeometry(10, 12, 40, 20);
    emit gScreenList->last()->control->rectChanged();
    QCOMPARE(w->ui->sbPosX->value(), 10);
    QCOMPARE(w->ui->sbPosY->value(), 12);
    QCOMPARE(w->ui->sbElementWidth->value(), 40);
    QCOMPARE(w->ui->sbElementHeight->value(), 20);
    // The four boxes are filled one after another. If the first wrote back while the others still
    // held the old numbers, the widget would jump to a mix of both.
    QCOMPARE(region->itemWidget->geometry(), QRect(10, 12, 40, 20));
}

void tst_PropertyPages::sizeIsNotRecomputedOnReselect()
{
    std::unique_ptr<MainWindow> w(windowWithRegion(128, 64));
    w->AddNewItem(LED_Type_Clock);
    QTreeWidgetItem *p = programItem(w.get());
    select(w.get(), p->child(0));
    select(w.get(), p->child(1));
    // Both regions have been shown by now, so their sizes are in the cache. Only the difference to
    // this count is compared, as the counter need not start at zero.
    const int computed = downSizeComputations();
    select(w.get(), p->child(0));
    select(w.get(), p->child(1));
    select(w.get(), p);
    select(w.get(), p->child(0));
    const int afterProgram = downSizeComputations();
    QCOMPARE(afterProgram, computed + 1); // only the program, the first time it was shown
    select(w.get(), p);
    QCOMPARE(downSizeComputations(), afterProgram);
    // A moved region is measured again.
    select(w.get(), p->child(0));
    w->ui->sbPosX->setValue(20);
    emit w->ui->sbPosX->editingFinished();
    select(w.get(), p->child(1));
    select(w.get(), p->child(0));
    // Exactly one more for the edit and the two selections together: the moved region is measured
    // once, and the clock region's size still comes from the cache.
    QCOMPARE(downSizeComputations(), afterProgram + 1);
}

// A program's fixed play length reads as a duration, hours first, in either language and after
// a switch between them: never as a time of day with its AM or PM.
void tst_PropertyPages::playLengthIsADuration_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QTime>("length");
    QTest::addColumn<QString>("shown");
    for (const char *language : {"english", "chinese"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, one hour").arg(QLatin1String(language))))
            << language << QTime(1, 0) << "01:00:00";
        // A twelve-hour clock would write this length as 12:02:30 AM.
        QTest::newRow(qPrintable(QStringLiteral("%1, two and a half minutes").arg(QLatin1String(language))))
            << language << QTime(0, 2, 30) << "00:02:30";
        // A twelve-hour clock would write this as 01:05:09 PM.
        QTest::newRow(qPrintable(QStringLiteral("%1, past noon's hours").arg(QLatin1String(language))))
            << language << QTime(13, 5, 9) << "13:05:09";
    }
}

void tst_PropertyPages::playLengthIsADuration()
{
    QFETCH(QString, language);
    QFETCH(QTime, length);
    QFETCH(QString, shown);
    // Made before the first load and before the window, so it also covers a failed load and runs
    // after the window is gone.
    const auto restore = qScopeGuard([] {
        gLanguageDoc->setContent(QStringLiteral("<Language/>"));
        loadGlobalText();
    });
    // QVERIFY returns only from the lambda. A language file that does not load marks the test as
    // failed, but the lines after the call still run.
    const auto use = [](const QString &name) {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + name + ".xml"));
        loadGlobalText();
    };
    use(language);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->loadLanguage();
    w->openProject(QString());
    w->addProgram();
    curProgram()->playMode = 1;
    curProgram()->playTime = length;
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    select(w.get(), programItem(w.get()));
    QCOMPARE(w->ui->tePlayTime->text(), shown);
    // The other language shows the same.
    use(language == QLatin1String("english") ? QStringLiteral("chinese") : QStringLiteral("english"));
    w->loadLanguage();
    // The page is not filled again here, so the display format has to survive loadLanguage()
    // itself.
    QCOMPARE(w->ui->tePlayTime->text(), shown);
    // A length typed in that form is the program's.
    w->ui->tePlayTime->setTime(QTime(2, 15, 0));
    emit w->ui->tePlayTime->editingFinished();
    QCOMPARE(curProgram()->playTime, QTime(2, 15, 0));
    QCOMPARE(w->ui->tePlayTime->text(), QStringLiteral("02:15:00"));
}

// The name fields show a long name from its start while the operator is not typing in them: after
// the page is filled and after the focus left the field with the cursor at the end.
void tst_PropertyPages::namesShowTheirStart()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    const QString name = QStringLiteral("Morning show with the weather and the day's offers");
    // Both names are set in the model directly; the loop shows each page anew to bring them into
    // the fields.
    curProgram()->Name = name;
    gScreenList->last()->Name = name;
    w->show();
    // Keyboard focus goes only to a widget of the active window, so the focus steps below have to
    // wait for that.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    for (QLineEdit *field : {w->ui->ledtProgram_name, w->ui->ledtName_project}) {
        QTreeWidgetItem *page = field == w->ui->ledtProgram_name ? programItem(w.get()) : w->ui->twProgram->topLevelItem(0);
        // Filled anew: the other item first.
        select(w.get(), page == programItem(w.get()) ? w->ui->twProgram->topLevelItem(0) : programItem(w.get()));
        select(w.get(), page);
        QCOMPARE(field->text(), name);
        // A name that fits would be seen whole wherever the cursor stands, and the test would
        // prove nothing.
        QVERIFY2(field->fontMetrics().horizontalAdvance(name) > lineTextRoom(field), "the name must be longer than the field");
        QVERIFY(!field->hasFocus());
        // A line edit scrolls to keep its cursor in sight, and setText() leaves the cursor at the
        // end. Position 0 is what makes the start of the name visible.
        QCOMPARE(field->cursorPosition(), 0);
        // Typed in and left with the cursor at its end: the start shows again.
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_End);
        QCOMPARE(field->cursorPosition(), name.size());
        // Moving the focus to the tree makes the field lose it, which is the moment when the
        // cursor goes back to the start.
        w->ui->twProgram->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(field->cursorPosition(), 0);
        QCOMPARE(field->text(), name);
    }
}

void tst_PropertyPages::pathsShowTheFileName_data()
{
    QTest::addColumn<bool>("music");
    QTest::addColumn<QString>("folder");
    // Whether the field is expected to show the path uncut; it is false for both deep folders.
    QTest::addColumn<bool>("whole");
    QTest::newRow("picture, deep folder") << false << "media/Shop window/autumn campaign/large assets/final" << false;
    QTest::newRow("music, deep folder") << true << "media/Shop window/autumn campaign/large assets/final" << false;
}

// The background and music fields show the file's name whole and as much of its folder as fits,
// cut in its middle; the whole path is the tip.
void tst_PropertyPages::pathsShowTheFileName()
{
    QFETCH(bool, music);
    QFETCH(QString, folder);
    QFETCH(bool, whole);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    QVERIFY(QDir().mkpath(folder));
    // The absolute path also holds the test's own folder, which makes it longer still than the
    // folder named in the row.
    const QString path = QDir::current().absoluteFilePath(folder + (music ? QStringLiteral("/tone.mp3") : QStringLiteral("/sky.png")));
    if (music) {
        QFile tune(path);
        QVERIFY(tune.open(QIODevice::WriteOnly));
        // A playable file, so the page has no reason to report the music as left out.
        tune.write(testMp3(1000));
        tune.close();
        curProgram()->setBgMusic(path);
    } else {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path));
        curProgram()->bg_graphicName = path;
    }
    // How much of the path fits depends on the field's width on screen, so the window is shown
    // before the page is filled.
    w->show();
    select(w.get(), w->ui->twProgram->topLevelItem(0));
    select(w.get(), programItem(w.get()));
    QLineEdit *field = music ? w->ui->edtBGMusicPath : w->ui->edtBGGraphicPath;
    const QString text = field->text();
    // The field's text may be cut, so the full path is read with pathShown(); code that took
    // text() for the path would get a name that does not exist.
    QCOMPARE(pathShown(field), path);
    QCOMPARE(field->toolTip(), QDir::toNativeSeparators(path));
    QCOMPARE(text == path, whole);
    const QString name = QFileInfo(path).fileName();
    QVERIFY2(text.endsWith(name), qPrintable(text));
    // The shortened text has to fit the room inside the field, or the file's name at its end would
    // be out of sight with the cursor at 0.
    QVERIFY2(field->fontMetrics().horizontalAdvance(text) <= lineTextRoom(field), qPrintable(text));
    QCOMPARE(field->cursorPosition(), 0);
    // The folder's start and its end around the cut, when the folder shows at all.
    if (text != name) {
        QVERIFY2(text.startsWith(path.left(2)), qPrintable(text));
        // U+2026 is the single ellipsis character that marks the cut.
        QVERIFY2(text.contains(QChar(0x2026)), qPrintable(text));
    }
    // A short path shows whole.
    QVERIFY(QDir().mkpath(QStringLiteral("m")));
    const QString shortPath = QStringLiteral("/m/a.png");
    // Called directly on the same field, so the shortened path before it must leave nothing
    // behind.
    showPath(field, shortPath);
    QCOMPARE(field->text(), shortPath);
}

// Creates the application object that the widgets need and runs the private slots. The .moc file
// is included after it because the class with Q_OBJECT is declared in this source file and not in
// a header.
QTEST_MAIN(tst_PropertyPages)
#include "tst_propertypages.moc"
