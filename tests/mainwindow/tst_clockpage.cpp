// The clock page through the real main window: filling from a clock, every control writing back,
// the line reorder table, the dial-picture list and the page's look in English and Chinese.

#include "projectfixture.h"

#include "cledclock.h"
#include "cledclockwidget.h"
#include "lunartext.h"

#include "../support/stallwatch.h"
#include "../support/zonescope.h"

#include <sys/stat.h>

#include <algorithm>

class tst_ClockPage : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpSuite();
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
        setClockNowSource([] { return QDateTime(QDate(2024, 2, 10), QTime(13, 45, 30)); });
    }
    void cleanupTestCase() { tearDownSuite(); }
    void init()
    {
        setUpCase();
        installHooks();
        gPromptColor = [this](QWidget *, const QColor &initial) {
            colourAsked << initial;
            return colourChoice;
        };
        colourAsked.clear();
        colourChoice = QColor();
    }

    void fillsFromTheClock();
    void analogAndDigital();
    void reorder_data();
    void reorder();
    void lineControls();
    void markControls();
    void colourButtons_data();
    void colourButtons();
    void spacingAndRow();
    void dialPictureList();
    void dialPictureListWithNoFiles_data();
    void dialPictureListWithNoFiles();
    void fillingWritesNothing();
    void shippedDialPictures();
    void languageSwitchKeepsTheClock();
    void formatsAreItemData_data();
    void formatsAreItemData();
    void timeZoneListChoosesNothing_data();
    void timeZoneListChoosesNothing();
    void newClockWeekDaysFollowTheWindow_data();
    void newClockWeekDaysFollowTheWindow();
    void screenshots();

private:
    MainWindow *windowWithClock() { return windowWithRegion(LED_Type_Clock); }
    static CLedClockWidget *clockOf(CLedRegion *region)
    {
        return region ? qobject_cast<CLedClockWidget *>(region->itemWidget) : nullptr;
    }
    static void select(MainWindow *w, int region) { selectRegion(w, region); }
    static void enter(QSpinBox *box, int value) { enterValue(box, value); }
    // Takes a shipped language file's texts, as a switch of language does (the window's own
    // texts follow its loadLanguage).
    static bool useLanguage(const QString &language)
    {
        if (!gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")))
            return false;
        loadGlobalText();
        return true;
    }
    // The menu entry of the time synchronisation as the operator reads it in that language.
    static QString syncTimeEntry(const QString &language)
    {
        return language == QLatin1String("english") ? QString::fromUtf8("Operation \u203a Sync time")
                                                    : QString::fromUtf8("操作 \u203a 校时");
    }

    QList<QColor> colourAsked;
    QColor colourChoice;
};

void tst_ClockPage::fillsFromTheClock()
{
    std::unique_ptr<MainWindow> w(windowWithClock());
    CLedRegion *region = curRegion();
    QVERIFY(dynamic_cast<CLedClock *>(region));
    CLedClockWidget *c = clockOf(region);
    c->setAnalog(false);
    c->textItems[1]->Show = true;
    c->textItems[1]->Format = QStringLiteral("yyyy/MM/dd");
    c->textItems[1]->font.setPixelSize(16);
    c->textItems[1]->font.setFamily(QStringLiteral("DejaVu Serif"));
    c->textItems[2]->Format = QStringLiteral("no such format");
    c->textItems[0]->Color = QColor(1, 2, 3);
    c->AlignText = 128;
    c->IsLine = true;
    c->itemOrder = {3, 1, 0, 2};
    c->updateTextLayout();
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;

    QCOMPARE(ui->swElement->currentWidget(), ui->pageClock);
    QVERIFY(ui->rbClockText->isChecked());
    QVERIFY(!ui->rbClockAnalog->isChecked());
    QVERIFY(ui->gbClockBackground->isHidden());
    QVERIFY(ui->rbClockAlignCenter->isChecked());
    QVERIFY(ui->cbClockDate->isChecked());
    QVERIFY(ui->cbClockTime->isChecked());
    QVERIFY(ui->cbClockTime->isEnabled());
    QVERIFY(!ui->cbLunar->isChecked());
    QVERIFY(!ui->cbb_sizeLunar->isEnabled()); // a hidden line's controls are disabled
    QVERIFY(ui->cbb_sizeClockDate->isEnabled());
    QCOMPARE(ui->cbbFormatDate->currentText(), QStringLiteral("yyyy/MM/dd"));
    QCOMPARE(ui->cbb_sizeClockDate->currentText(), QStringLiteral("16"));
    QCOMPARE(ui->cbb_font_date->currentText(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(MainWindow::buttonColor(ui->btn_colorLunar), QColor(1, 2, 3));
    // A week format that is not in the list shows no item and stays as it is: showing a region
    // never changes it.
    QCOMPARE(ui->cbbFormatWeek->currentIndex(), -1);
    QCOMPARE(c->textItems[2]->Format, QStringLiteral("no such format"));
    QVERIFY(ui->cbClockLine->isChecked());
    QCOMPARE(ui->sbClockTextInsert->maximum(), c->maxSpace);
    QCOMPARE(ui->sbClockTextInsert->value(), c->space);
    QCOMPARE(ui->sb_clockSort_time->value(), 1);
    QCOMPARE(ui->sb_clockSort_date->value(), 2);
    QCOMPARE(ui->sb_clockSort_lunar->value(), 3);
    QCOMPARE(ui->sb_clockSort_week->value(), 4);
    QVERIFY(!w->bFillingPage);
}

void tst_ClockPage::analogAndDigital()
{
    std::unique_ptr<MainWindow> w(windowWithClock());
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;
    CLedClockWidget *c = clockOf(curRegion());
    // A new clock is analog with drawn marks; the numeral controls follow the mark type.
    QVERIFY(ui->rbClockAnalog->isChecked());
    QVERIFY(ui->rbClockTicks->isChecked());
    QVERIFY(!ui->gbClockBackground->isHidden());
    QCOMPARE(ui->swClockTicks->currentWidget(), ui->pageClockTicks);
    QCOMPARE(ui->cbbScaleTypeHour->currentIndex(), 2);
    QCOMPARE(ui->cbbScaleTypeMinute->currentIndex(), 1);
    QVERIFY(!ui->cbb_font_scaleNumber->isEnabled());
    QVERIFY(!ui->cbClockTime->isEnabled());

    ui->rbClockText->click();
    QVERIFY(!c->IsAnalog);
    QVERIFY(c->textItems[3]->Show);
    QVERIFY(ui->cbClockTime->isEnabled());
    QVERIFY(ui->cbClockTime->isChecked());
    QVERIFY(ui->gbClockBackground->isHidden());

    ui->rbClockAnalog->click();
    QVERIFY(c->IsAnalog);
    QVERIFY(!c->textItems[3]->Show);
    QVERIFY(!ui->cbClockTime->isEnabled());
    QVERIFY(!ui->cbClockTime->isChecked());

    // Picture face and back.
    ui->rbClockPixmap->click();
    QVERIFY(c->BGIsPixmap);
    QCOMPARE(ui->swClockTicks->currentWidget(), ui->pageClockPixmap);
    ui->rbClockTicks->click();
    QVERIFY(!c->BGIsPixmap);
    QCOMPARE(ui->swClockTicks->currentWidget(), ui->pageClockTicks);
    QVERIFY(c->dialPlate);
}

void tst_ClockPage::reorder_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("boxes"); // lunar, date, week, time

    QTest::newRow("time to the top") << 3 << 1 << QList<int>{3, 1, 2, 0} << QList<int>{4, 2, 3, 1};
    QTest::newRow("date to the bottom") << 1 << 4 << QList<int>{0, 3, 2, 1} << QList<int>{1, 4, 3, 2};
    QTest::newRow("week up one") << 2 << 2 << QList<int>{0, 2, 1, 3} << QList<int>{1, 3, 2, 4};
    QTest::newRow("same place") << 0 << 1 << QList<int>{0, 1, 2, 3} << QList<int>{1, 2, 3, 4};
}

void tst_ClockPage::reorder()
{
    QFETCH(int, line);
    QFETCH(int, value);
    QFETCH(QList<int>, order);
    QFETCH(QList<int>, boxes);

    std::unique_ptr<MainWindow> w(windowWithClock());
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;
    CLedClockWidget *c = clockOf(curRegion());
    c->setAnalog(false);
    for (CLedClockTextItem *item : c->textItems)
        item->Show = true;
    c->updateTextLayout();
    const QPointF before = c->textItems[line]->basePos;
    QSpinBox *spins[] = {ui->sb_clockSort_lunar, ui->sb_clockSort_date, ui->sb_clockSort_week, ui->sb_clockSort_time};
    enter(spins[line], value);
    QCOMPARE(c->itemOrder, order);
    QCOMPARE((QList<int>{spins[0]->value(), spins[1]->value(), spins[2]->value(), spins[3]->value()}), boxes);
    // The lines were laid out again in the new order.
    if (order != QList<int>({0, 1, 2, 3}))
        QVERIFY(c->textItems[line]->basePos != before);
}

void tst_ClockPage::lineControls()
{
    std::unique_ptr<MainWindow> w(windowWithClock());
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;
    CLedClockWidget *c = clockOf(curRegion());
    ui->rbClockText->click();

    ui->cbClockWeek->click();
    QVERIFY(c->textItems[2]->Show);
    QVERIFY(ui->cbb_sizeClockWeek->isEnabled());
    ui->cbbFormatTime->setCurrentIndex(ui->cbbFormatTime->findText(QStringLiteral("hh时mm分")));
    QCOMPARE(c->textItems[3]->Format, QStringLiteral("hh时mm分"));
    ui->cbbFormatDate->setCurrentIndex(ui->cbbFormatDate->findText(QStringLiteral("yyyy年MM月dd日")));
    QCOMPARE(c->textItems[1]->Format, QStringLiteral("yyyy年MM月dd日"));
    // Each week entry stands for its seven names, Sunday first; the list shows the set by Sunday.
    ui->cbbFormatWeek->setCurrentIndex(ui->cbbFormatWeek->findText(QStringLiteral("Sunday")));
    QCOMPARE(c->textItems[2]->Format, QStringLiteral("Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday"));
    QCOMPARE(c->textItems[2]->shownText, QStringLiteral("Saturday"));
    ui->cbbFormatWeek->setCurrentIndex(ui->cbbFormatWeek->findText(QStringLiteral("SUN")));
    QCOMPARE(c->textItems[2]->Format, QStringLiteral("SUN,MON,TUE,WED,THU,FRI,SAT"));
    select(w.get(), 0);
    QCOMPARE(ui->cbbFormatWeek->currentText(), QStringLiteral("SUN"));
    ui->cbbFormatWeek->setCurrentIndex(-1); // an empty text changes nothing
    QCOMPARE(c->textItems[2]->Format, QStringLiteral("SUN,MON,TUE,WED,THU,FRI,SAT"));
    ui->cbb_sizeClockTime->setCurrentIndex(ui->cbb_sizeClockTime->findText(QStringLiteral("24")));
    QCOMPARE(c->textItems[3]->font.pixelSize(), 24);
    QCOMPARE(c->textItems[3]->textHeight, QFontMetrics(c->textItems[3]->font).ascent()
                                             + QFontMetrics(c->textItems[3]->font).descent());
    const int serif = ui->cbb_font_lunar->findText(QStringLiteral("DejaVu Serif"));
    QVERIFY(serif >= 0);
    ui->cbb_font_lunar->setCurrentIndex(serif);
    QCOMPARE(c->textItems[0]->font.family(), QStringLiteral("DejaVu Serif"));

    ui->rbClockAlignTop->click();
    QCOMPARE(c->AlignText, 32);
    ui->rbClockAlignCenter->click();
    QCOMPARE(c->AlignText, 128);
    ui->rbClockAlignBottom->click();
    QCOMPARE(c->AlignText, 64);

    // The lunar format combo and the time zone act on nothing, and offer nothing to choose: a
    // shown lunar line enables its other controls, never its empty list.
    ui->cbLunar->click();
    QVERIFY(ui->cbb_sizeLunar->isEnabled());
    QVERIFY(!ui->cbbFormatLunar->isEnabled());
    QVERIFY(!ui->cbbFormatLunar->toolTip().isEmpty());
    QVERIFY(!ui->cbbTimeZone->isEnabled());
    ui->cbbFormatLunar->addItem(QStringLiteral("x"));
    ui->cbbTimeZone->addItem(QStringLiteral("UTC+8"));
    QCOMPARE(c->textItems[0]->Format, QString());
}

void tst_ClockPage::markControls()
{
    std::unique_ptr<MainWindow> w(windowWithClock());
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;
    CLedClockWidget *c = clockOf(curRegion());
    const QPixmap *plate = c->dialPlate;
    ui->cbbScaleTypeHour->setCurrentIndex(3);
    QCOMPARE(c->TypeScaleHour, 3);
    QVERIFY(c->dialPlate != plate || c->dialPlate->toImage() != QImage());
    QVERIFY(ui->cbb_font_scaleNumber->isEnabled());
    QVERIFY(ui->cbb_sizeScaleNumber->isEnabled());
    QVERIFY(ui->lbScaleNumber->isEnabled());
    ui->cbbScaleTypeHour->setCurrentIndex(0);
    QVERIFY(!ui->cbb_font_scaleNumber->isEnabled());
    ui->cbbScaleTypeMinute->setCurrentIndex(2);
    QCOMPARE(c->TypeScaleMinute, 2);
    ui->cbb_sizeScaleNumber->setCurrentIndex(ui->cbb_sizeScaleNumber->findText(QStringLiteral("14")));
    QCOMPARE(c->SizeScale, 14);
    const int serif = ui->cbb_font_scaleNumber->findText(QStringLiteral("DejaVu Serif"));
    ui->cbb_font_scaleNumber->setCurrentIndex(serif);
    QCOMPARE(c->FontFamilyScale, QStringLiteral("DejaVu Serif"));
}

void tst_ClockPage::colourButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::newRow("hour hand") << "btn_colorHour" << "ColorHour";
    QTest::newRow("minute hand") << "btn_colorMinute" << "ColorMinute";
    QTest::newRow("second hand") << "btn_colorSecond" << "ColorSecond";
    QTest::newRow("hour marks") << "btn_colorScaleHour" << "ColorScaleHour";
    QTest::newRow("minute marks") << "btn_colorScaleMinute" << "ColorScaleMinute";
    QTest::newRow("lunar line") << "btn_colorLunar" << "0";
    QTest::newRow("date line") << "btn_colorDate" << "1";
    QTest::newRow("week line") << "btn_colorWeek" << "2";
    QTest::newRow("time line") << "btn_colorTime" << "3";
}

void tst_ClockPage::colourButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    std::unique_ptr<MainWindow> w(windowWithClock());
    select(w.get(), 0);
    CLedClockWidget *c = clockOf(curRegion());
    auto *b = w->findChild<QPushButton *>(button);
    QVERIFY(b);
    b->setEnabled(true);
    auto value = [c, &field]() -> QColor {
        bool line = false;
        const int n = field.toInt(&line);
        if (line)
            return c->textItems[n]->Color;
        QColor out;
        if (field == "ColorHour") out = c->ColorHour;
        if (field == "ColorMinute") out = c->ColorMinute;
        if (field == "ColorSecond") out = c->ColorSecond;
        if (field == "ColorScaleHour") out = c->ColorScaleHour;
        if (field == "ColorScaleMinute") out = c->ColorScaleMinute;
        return out;
    };
    const QColor before = value();
    const QColor shown = MainWindow::buttonColor(b);

    // Cancelled: neither the button nor the clock changes; the dialog started from the button.
    b->click();
    QCOMPARE(colourAsked.value(0), shown);
    QCOMPARE(value(), before);
    QCOMPARE(MainWindow::buttonColor(b), shown);

    colourChoice = QColor(12, 34, 56);
    b->click();
    QCOMPARE(value(), colourChoice);
    QCOMPARE(MainWindow::buttonColor(b), colourChoice);
}

void tst_ClockPage::spacingAndRow()
{
    std::unique_ptr<MainWindow> w(windowWithClock());
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;
    CLedClockWidget *c = clockOf(curRegion());
    ui->rbClockText->click();
    // One line: no room to share.
    QCOMPARE(ui->sbClockTextInsert->maximum(), 0);
    ui->cbClockDate->click();
    ui->cbClockLine->click();
    QVERIFY(c->IsLine);
    QVERIFY(c->maxSpace > 4);
    QCOMPARE(ui->sbClockTextInsert->maximum(), c->maxSpace);
    enter(ui->sbClockTextInsert, 4);
    QCOMPARE(c->space, 4);
    QCOMPARE(c->Insert, 4.0f / float(c->maxSpace));
    QCOMPARE(ui->sbClockTextInsert->value(), 4);
    ui->cbClockLine->click();
    QVERIFY(!c->IsLine);
    QCOMPARE(ui->sbClockTextInsert->maximum(), c->maxSpace);
    QCOMPARE(ui->sbClockTextInsert->value(), c->space);
}

void tst_ClockPage::dialPictureList()
{
    QDir().mkpath(QStringLiteral("images/clock"));
    const QStringList names = {"b-dial.png", "A-dial.jpg", "c.txt"};
    for (const QString &name : names) {
        QImage image(100, 80, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        image.save(QStringLiteral("images/clock/") + name, name.endsWith("txt") ? "PNG" : nullptr);
    }
    std::unique_ptr<MainWindow> w(windowWithClock());
    w->AddNewItem(LED_Type_Clock);
    Ui_MainWindow *ui = w->ui;
    select(w.get(), 0);
    CLedClockWidget *first = clockOf(curRegion());
    const QString bPath = QDir::current().absoluteFilePath(QStringLiteral("images/clock/b-dial.png"));
    first->BGIsPixmap = true;
    first->AnalogPixmap = bPath;
    select(w.get(), 1);
    select(w.get(), 0);
    QCOMPARE(ui->lstBGGraphic->count(), 2); // pictures only, sorted without regard to case
    QCOMPARE(ui->lstBGGraphic->item(0)->toolTip(), QDir::current().absoluteFilePath("images/clock/A-dial.jpg"));
    QCOMPARE(ui->lstBGGraphic->item(1)->toolTip(), bPath);
    QCOMPARE(ui->lstBGGraphic->currentItem(), ui->lstBGGraphic->item(1));
    QCOMPARE(ui->lstBGGraphic->item(0)->sizeHint(), QSize(56, 56));
    QVERIFY(ui->rbClockPixmap->isChecked());
    QVERIFY(first->dialPlate);

    // Choosing a picture makes it the dial.
    ui->lstBGGraphic->setCurrentRow(0);
    QCOMPARE(first->AnalogPixmap, ui->lstBGGraphic->item(0)->toolTip());
    // Higher than the 128 x 64 region: squeezed to it.
    QCOMPARE(first->dialPlate->size(), QSize(128, 64));

    // The list is built once: another clock's picture is not reselected.
    select(w.get(), 1);
    CLedClockWidget *second = clockOf(curRegion());
    QCOMPARE(ui->lstBGGraphic->count(), 2);
    ui->rbClockPixmap->click();
    QVERIFY(second->BGIsPixmap);
    QCOMPARE(ui->lstBGGraphic->count(), 2);
}

void tst_ClockPage::dialPictureListWithNoFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("listed");
    QTest::newRow("a pipe nobody writes") << "pipe" << false;
    QTest::newRow("a link to a pipe") << "link to a pipe" << true;
    QTest::newRow("a link to an endless device") << "link to a device" << true;
}

// images/clock may hold a pipe, or a link to one or to a device, beside the pictures. The list is
// filled and a clock naming one shows no dial, as for a missing picture, at once; a pipe is no
// picture the list offers, a link is listed without a picture and chosen gives no dial.
void tst_ClockPage::dialPictureListWithNoFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, listed);
    QDir().mkpath(QStringLiteral("images/clock"));
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QVERIFY(image.save(QStringLiteral("images/clock/a-dial.png")));
    const QString pipe = QDir::current().absoluteFilePath(kind == QLatin1String("pipe") ? "images/clock/b-dial.png" : "stalled");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString named = QDir::current().absoluteFilePath(QStringLiteral("images/clock/b-dial.png"));
    if (kind != QLatin1String("pipe"))
        QVERIFY(QFile::link(kind == QLatin1String("link to a pipe") ? pipe : QStringLiteral("/dev/zero"), named));
    std::unique_ptr<MainWindow> w(windowWithClock());
    w->AddNewItem(LED_Type_Clock);
    Ui_MainWindow *ui = w->ui;
    select(w.get(), 0);
    CLedClockWidget *clock = clockOf(curRegion());
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {pipe});
    clock->BGIsPixmap = true;
    clock->AnalogPixmap = named;
    clock->refreshDialPlate();
    select(w.get(), 1);
    select(w.get(), 0);
    const int count = ui->lstBGGraphic->count();
    const bool dialShown = clock->dialPlate;
    if (listed)
        ui->lstBGGraphic->setCurrentRow(1);
    const bool chosenShown = clock->dialPlate;
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QCOMPARE(count, listed ? 2 : 1);
    QVERIFY(!dialShown);
    QVERIFY(!chosenShown);
    QCOMPARE(clock->AnalogPixmap, named);
    // The picture beside it still makes the dial.
    ui->lstBGGraphic->setCurrentRow(0);
    QVERIFY(clock->dialPlate);
}

void tst_ClockPage::fillingWritesNothing()
{
    std::unique_ptr<MainWindow> w(windowWithClock());
    w->AddNewItem(LED_Type_Clock);
    Ui_MainWindow *ui = w->ui;
    select(w.get(), 0);
    CLedClockWidget *first = clockOf(curRegion());
    first->setAnalog(false);
    first->textItems[1]->Show = true;
    first->textItems[1]->font.setPixelSize(20);
    first->TypeScaleHour = 4;
    select(w.get(), 1);
    CLedClockWidget *second = clockOf(curRegion());
    // The second clock's fill leaves the first as it was, and itself too.
    select(w.get(), 0);
    QCOMPARE(first->textItems[1]->font.pixelSize(), 20);
    QVERIFY(!first->IsAnalog);
    QVERIFY(second->IsAnalog);
    QCOMPARE(second->TypeScaleHour, 2);
    QCOMPARE(second->textItems[1]->font.pixelSize(), 9);
    // A digital clock keeps what the analog controls showed; the numeral controls follow type 4
    // only once an analog clock with it is shown.
    first->setAnalog(true);
    select(w.get(), 1);
    select(w.get(), 0);
    QCOMPARE(ui->cbbScaleTypeHour->currentIndex(), 4);
    QVERIFY(ui->cbb_font_scaleNumber->isEnabled());
}

void tst_ClockPage::shippedDialPictures()
{
    // The working folder is seeded from dist/: the dial pictures shipped there fill the list.
    const QDir shipped(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/images/clock"));
    QDir().mkpath(QStringLiteral("images/clock"));
    const QStringList names = shipped.entryList(QDir::Files);
    QVERIFY(names.size() >= 3);
    for (const QString &name : names)
        QVERIFY(QFile::copy(shipped.filePath(name), QStringLiteral("images/clock/") + name));
    std::unique_ptr<MainWindow> w(windowWithClock());
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;
    CLedClockWidget *c = clockOf(curRegion());
    ui->rbClockPixmap->click();
    QCOMPARE(ui->lstBGGraphic->count(), names.size());
    for (int i = 0; i < ui->lstBGGraphic->count(); ++i) {
        ui->lstBGGraphic->setCurrentRow(i);
        QVERIFY(c->dialPlate);
        // Squeezed to the 128 x 64 region; the picture is a round dial with a transparent corner.
        QCOMPARE(c->dialPlate->size(), QSize(128, 64));
        QCOMPARE(QImage(c->AnalogPixmap).pixelColor(0, 0).alpha(), 0);
    }
}

void tst_ClockPage::languageSwitchKeepsTheClock()
{
    std::unique_ptr<MainWindow> w(windowWithClock());
    CLedClockWidget *c = clockOf(curRegion());
    c->TypeScaleHour = 1;
    c->TypeScaleMinute = 2;
    c->textItems[2]->Format = QStringLiteral("SUN,MON,TUE,WED,THU,FRI,SAT");
    c->textItems[3]->Format = QStringLiteral("hh:mm");
    select(w.get(), 0);
    // Refilling the lists of the new language is no edit of the clock.
    QVERIFY(useLanguage(QStringLiteral("english")));
    w->loadLanguage();
    QCOMPARE(c->TypeScaleHour, 1);
    QCOMPARE(c->TypeScaleMinute, 2);
    QCOMPARE(c->textItems[2]->Format, QStringLiteral("SUN,MON,TUE,WED,THU,FRI,SAT"));
    QCOMPARE(c->textItems[3]->Format, QStringLiteral("hh:mm"));
    QCOMPARE(w->ui->cbbScaleTypeHour->currentIndex(), 1);
    QCOMPARE(w->ui->cbbScaleTypeHour->currentText(), QStringLiteral("Dots"));
    QCOMPARE(w->ui->cbbFormatTime->currentText(), QStringLiteral("hh:mm"));
    QCOMPARE(w->ui->cbbFormatWeek->currentText(), QStringLiteral("SUN"));
    QVERIFY(!w->bFillingPage);
}

void tst_ClockPage::formatsAreItemData_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("week");   // the week format the region keeps
    QTest::addColumn<int>("shown");      // the item the list shows for it
    QTest::addColumn<QString>("choose"); // the pattern of the item the operator then chooses

    const QString chinese = QStringLiteral("星期日,星期一,星期二,星期三,星期四,星期五,星期六");
    const QString english = QStringLiteral("Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday");
    const QString shortNames = QStringLiteral("SUN,MON,TUE,WED,THU,FRI,SAT");
    for (const char *language : {"english", "chinese"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, Chinese names").arg(QLatin1String(language))))
            << language << chinese << 0 << english;
        QTest::newRow(qPrintable(QStringLiteral("%1, English names").arg(QLatin1String(language))))
            << language << english << 1 << shortNames;
        QTest::newRow(qPrintable(QStringLiteral("%1, short names").arg(QLatin1String(language))))
            << language << shortNames << 2 << chinese;
        QTest::newRow(qPrintable(QStringLiteral("%1, names of its own").arg(QLatin1String(language))))
            << language << QStringLiteral("So,Mo,Di,Mi,Do,Fr,Sa") << -1 << english;
    }
}

// The week line's format is the seven day names, whatever the list calls them in the language on
// view: selecting the clock keeps it and the export still makes its seven day pictures; choosing
// an item stores that item's pattern, not its caption. The date and time lists alike.
void tst_ClockPage::formatsAreItemData()
{
    QFETCH(QString, language);
    QFETCH(QString, week);
    QFETCH(int, shown);
    QFETCH(QString, choose);
    QVERIFY(useLanguage(language));
    std::unique_ptr<MainWindow> w(windowWithClock());
    w->loadLanguage();
    Ui_MainWindow *ui = w->ui;
    CLedClockWidget *c = clockOf(curRegion());
    c->setAnalog(false);
    c->textItems[2]->Show = true;
    c->textItems[2]->Format = week;
    c->updateTextLayout();
    select(w.get(), 0);
    QCOMPARE(c->textItems[2]->Format, week);
    QCOMPARE(ui->cbbFormatWeek->currentIndex(), shown);
    if (shown >= 0)
        QCOMPARE(MainWindow::formatPattern(ui->cbbFormatWeek, shown), week);
    // An English window names the Chinese samples in English words; what they stand for, and what
    // the sign shows, stays Chinese.
    if (language == QLatin1String("english")) {
        for (QComboBox *list : {ui->cbbFormatDate, ui->cbbFormatWeek, ui->cbbFormatTime, ui->cbbFormat_timing}) {
            for (int i = 0; i < list->count(); ++i) {
                const QString text = list->itemText(i);
                QVERIFY2(std::none_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() >= 0x2e80 && ch.unicode() <= 0x9fff; }),
                         qPrintable(list->objectName() + QStringLiteral(": ") + text));
            }
        }
        QCOMPARE(ui->cbbFormatWeek->itemText(0), QStringLiteral("Chinese days"));
        QCOMPARE(MainWindow::formatPattern(ui->cbbFormatWeek, 0), QStringLiteral("星期日,星期一,星期二,星期三,星期四,星期五,星期六"));
        QCOMPARE(MainWindow::formatPattern(ui->cbbFormatDate, 2), QStringLiteral("yyyy年MM月dd日"));
        QCOMPARE(MainWindow::formatPattern(ui->cbbFormatTime, 1), QStringLiteral("hh时mm分ss秒"));
    }

    // The export draws one picture per day name.
    CFreeNode program(QStringLiteral("Node"));
    QVERIFY(curRegion()->exportForDownLoad(&program));
    const QStringList days = c->textItems[2]->numMaterialPath.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QCOMPARE(days.size(), 7);
    for (const QString &day : days)
        QVERIFY2(QFile::exists(QStringLiteral("down/") + day), qPrintable(day));

    // Choosing an item stores its pattern.
    const int item = MainWindow::findFormatPattern(ui->cbbFormatWeek, choose);
    QVERIFY(item >= 0);
    ui->cbbFormatWeek->setCurrentIndex(item);
    QCOMPARE(c->textItems[2]->Format, choose);
    for (QComboBox *list : {ui->cbbFormatDate, ui->cbbFormatTime}) {
        const int line = list == ui->cbbFormatDate ? 1 : 3;
        for (int i = list->count() - 1; i >= 0; --i) {
            list->setCurrentIndex(i);
            QCOMPARE(c->textItems[line]->Format, MainWindow::formatPattern(list, i));
        }
        // Every item of the date and time lists is a pattern Qt formats (a caption would come out
        // as it is written).
        QCOMPARE(c->textItems[line]->Format, list->itemText(0));
    }
    // Switching the language shows the same items and changes nothing of the clock.
    const QString other = language == QLatin1String("english") ? QStringLiteral("chinese") : QStringLiteral("english");
    QVERIFY(useLanguage(other));
    w->loadLanguage();
    QCOMPARE(c->textItems[2]->Format, choose);
    QCOMPARE(MainWindow::formatPattern(ui->cbbFormatWeek, ui->cbbFormatWeek->currentIndex()), choose);
}

void tst_ClockPage::timeZoneListChoosesNothing_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("shown"); // this computer's offset, as the list shows it
    QTest::addColumn<QString>("timing"); // the menu entry that sets the sign's clock
    const QString english = syncTimeEntry(QStringLiteral("english"));
    const QString chinese = syncTimeEntry(QStringLiteral("chinese"));
    // Zones without summer time, so the offset is the same on any day the suite runs.
    QTest::newRow("english, UTC") << "english" << QByteArray("UTC") << "UTC" << english;
    QTest::newRow("english, Shanghai") << "english" << QByteArray("Asia/Shanghai") << "UTC+08:00" << english;
    QTest::newRow("english, Pago Pago") << "english" << QByteArray("Pacific/Pago_Pago") << "UTC-11:00" << english;
    QTest::newRow("chinese, Shanghai") << "chinese" << QByteArray("Asia/Shanghai") << "UTC+08:00" << chinese;
    // Offsets the list of whole hours lacks are shown all the same.
    QTest::newRow("chinese, Kolkata") << "chinese" << QByteArray("Asia/Kolkata") << "UTC+05:30" << chinese;
    QTest::newRow("english, Kathmandu") << "english" << QByteArray("Asia/Kathmandu") << "UTC+05:45" << english;
}

// The sign shows its own clock: the list cannot be changed, never shows a zone twelve hours off,
// and its tip (shown on the disabled list too) names the menu entry that sets the sign's time and
// the zone the preview draws, in the window's language, also after a switch of language.
void tst_ClockPage::timeZoneListChoosesNothing()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, zone);
    QFETCH(QString, shown);
    QFETCH(QString, timing);
    ZoneScope scope(zone);
    QVERIFY(useLanguage(language));
    std::unique_ptr<MainWindow> w(windowWithClock());
    w->loadLanguage();
    w->resize(1280, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    select(w.get(), 0);
    Ui_MainWindow *ui = w->ui;
    QComboBox *zones = ui->cbbTimeZone;
    QVERIFY(zones->isVisible());
    QVERIFY(!zones->isEnabled());
    QCOMPARE(zones->currentText(), shown);
    QCOMPARE(zones->findText(shown), zones->currentIndex()); // once, not added twice
    const QString tip = zones->toolTip();
    QVERIFY2(tip.contains(timing) && tip.contains(shown), qPrintable(tip));
    QVERIFY2(!tip.contains(QLatin1Char('%')), qPrintable(tip));
    // The list's own entries from the language file are all still there.
    QVERIFY(zones->findText(QStringLiteral("UTC-12:00")) >= 0);
    QVERIFY(zones->findText(QStringLiteral("UTC+14:00")) >= 0);

    // Hovering shows the tip although the list takes no input.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), zones->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(zones, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tip);
    QToolTip::hideText();

    // In the other language the list stays as it is and the tip speaks that language.
    const QString other = language == QLatin1String("english") ? QStringLiteral("chinese") : QStringLiteral("english");
    QVERIFY(useLanguage(other));
    w->loadLanguage();
    QVERIFY(!zones->isEnabled());
    QCOMPARE(zones->currentText(), shown);
    QVERIFY(zones->toolTip() != tip);
    QVERIFY2(zones->toolTip().contains(syncTimeEntry(other)), qPrintable(zones->toolTip()));
}

void tst_ClockPage::newClockWeekDaysFollowTheWindow_data()
{
    QTest::addColumn<QString>("language"); // a shipped language file, or none
    QTest::addColumn<QString>("locale");   // put in the text map in place of the file's, when given
    QTest::addColumn<QString>("week");     // the new clock's week format
    QTest::addColumn<QString>("item");     // the week list's item for it in the window's words

    const QString chinese = QString::fromUtf8("星期日,星期一,星期二,星期三,星期四,星期五,星期六");
    QTest::newRow("english window") << "english" << QString() << "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday"
                                    << "Sunday";
    QTest::newRow("chinese window") << "chinese" << QString() << chinese << QString::fromUtf8("星期日");
    // A language whose day names the list does not offer keeps the clock's own default.
    QTest::newRow("german locale, no such list entry") << "english" << "de_DE" << chinese << "Chinese days";
    QTest::newRow("no language file") << QString() << QString() << chinese << QString::fromUtf8("星期日");
}

// A clock added in a window of one language shows the week days in that language; one read from a
// project keeps the names it has.
void tst_ClockPage::newClockWeekDaysFollowTheWindow()
{
    QFETCH(QString, language);
    QFETCH(QString, locale);
    QFETCH(QString, week);
    QFETCH(QString, item);
    if (!language.isEmpty()) {
        QVERIFY(useLanguage(language));
    }
    if (!locale.isEmpty())
        gTextMap->insert(QStringLiteral("Locale"), locale);
    std::unique_ptr<MainWindow> w(makeWindow());
    if (!language.isEmpty())
        w->loadLanguage();
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    CLedClockWidget *c = clockOf(curRegion());
    QVERIFY(c);
    QCOMPARE(c->textItems[CLedClockWidget::ItemWeek]->Format, week);
    Ui_MainWindow *ui = w->ui;
    ui->rbClockText->click();
    ui->cbClockWeek->click();
    QCOMPARE(ui->cbbFormatWeek->currentText(), item);
    QCOMPARE(c->textItems[CLedClockWidget::ItemWeek]->Format, week);
    // Saved and opened again in a window of the other language, the clock keeps its names.
    w->ui->actionSave->trigger();
    const QString file = ledPath(gScreenList->first());
    w.reset();
    gTextMap->insert(QStringLiteral("Locale"), language == QLatin1String("chinese") ? QStringLiteral("en") : QStringLiteral("zh_CN"));
    w.reset(makeWindow());
    w->openProject(file);
    QCOMPARE(gScreenList->size(), 1);
    CLedRegion *opened = gScreenList->first()->programs->first()->regions->first();
    QCOMPARE(clockOf(opened)->textItems[CLedClockWidget::ItemWeek]->Format, week);
}

void tst_ClockPage::screenshots()
{
    const QString artifacts = QStringLiteral(KARVELLO_ARTIFACTS);
    QDir().mkpath(artifacts);
    // One pinned font with Chinese glyphs, so both pictures show text and are alike from machine
    // to machine.
    const QFont saved = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Zen Hei"));
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        QVERIFY(useLanguage(language));
        std::unique_ptr<MainWindow> w(windowWithClock());
        w->loadLanguage();
        w->resize(1280, 800);
        w->show();
        select(w.get(), 0);
        CLedClockWidget *c = clockOf(curRegion());
        c->textItems[0]->Show = true;
        c->textItems[2]->Show = true;
        c->updateTextLayout();
        select(w.get(), 0);
        QTest::qWait(50);
        QVERIFY(w->ui->pageClock->grab().save(artifacts + QStringLiteral("/clock_page_") + language + QStringLiteral(".png")));
        QVERIFY(w->grab().save(artifacts + QStringLiteral("/clock_window_") + language + QStringLiteral(".png")));
        // Every caption of the page has a text in this language, and the text fits its place.
        for (QAbstractButton *b : w->ui->pageClock->findChildren<QAbstractButton *>()) {
            if (qobject_cast<QPushButton *>(b))
                continue;
            QVERIFY2(!b->text().isEmpty(), qPrintable(b->objectName()));
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(language + ": " + b->objectName() + " " + b->text() + " " + QString::number(b->sizeHint().width()) + ">" + QString::number(b->width())));
        }
        for (QLabel *l : w->ui->pageClock->findChildren<QLabel *>()) {
            QVERIFY2(!l->text().isEmpty(), qPrintable(l->objectName()));
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                     qPrintable(language + ": " + l->objectName() + " " + l->text()));
        }
        QVERIFY(w->ui->cbbTimeZone->count() > 0);
    }
    QApplication::setFont(saved);
    QFont::removeSubstitutions(QStringLiteral("Tahoma"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
}

QTEST_MAIN(tst_ClockPage)
#include "tst_clockpage.moc"
