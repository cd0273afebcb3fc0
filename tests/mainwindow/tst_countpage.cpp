// The page of the timing, temperature and humidity regions through the real main window: filling,
// and which control empties which picture name (so the next export draws it again), which re-lays
// out, and which renders nothing.

#include "projectfixture.h"

#include "cledclockwidget.h"
#include "cledcountregions.h"
#include "cledcountwidget.h"

// Drives the count page of a real main window the way an operator would and compares what the page
// shows with the fields of the selected region's widget. A test builds its window through
// windowWith, takes the widget with widgetOf(curRegion()), and then either writes the widget's
// fields and reselects to see the page refill, or works a control and reads the fields back. init
// runs before each test function and each data row, so the hooks and the chosen colour start
// afresh. Fonts, font substitutions and the loaded language belong to the whole process, not to
// one window, so the order of loading a language and building a window matters.
class tst_CountPage : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpSuite();
        // Where Tahoma is missing, this makes Qt draw it with DejaVu Sans, which is the case
        // fills() checks for the unit font.
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
        // A fixed now keeps results from depending on the day the tests run;
        // targetShowsAsItTurns() expects an exact year.
        setClockNowSource([] { return QDateTime(QDate(2026, 3, 1), QTime(12, 0)); });
    }
    void cleanupTestCase() { tearDownSuite(); }
    void init()
    {
        setUpCase();
        installHooks();
        // The lambda reads colourChoice when it is called, not when it is installed, so a test can
        // still change the answer after init() has run.
        gPromptColor = [this](QWidget *, const QColor &) { return colourChoice; };
        colourChoice = QColor(10, 200, 30);
    }

    void fills_data();
    void fills();
    void controls_data();
    void controls();
    void kindOnlyControlsNeedTheirKind();
    void newRegionsSpeakTheLanguage_data();
    void newRegionsSpeakTheLanguage();
    void formatListShowsTheRegionsOwn();
    void appendTextsTakeAtMostTheirBound();
    void targetShowsAsItTurns();
    void screenshots();

private:
    // Leaves a window with one program holding one region of the given kind, on a 256 by 128
    // screen. The steps depend on each other: last() needs a screen in the list, and the region
    // needs a program to go into. The caller owns the returned window, and the tests hold it in a
    // unique_ptr.
    MainWindow *windowWith(LED_Type_Edit kind)
    {
        MainWindow *w = makeWindow();
        w->openProject(QString());
        gScreenList->last()->setScreenSize(256, 128);
        w->addProgram();
        w->AddNewItem(kind);
        return w;
    }
    // Gives null both when there is no region and when the region's widget is not a count widget,
    // so one QVERIFY on the result covers both.
    static CLedCountWidget *widgetOf(CLedRegion *region)
    {
        return region ? qobject_cast<CLedCountWidget *>(region->itemWidget) : nullptr;
    }
    // Selecting an item that is already current signals no change, so the selection goes to the
    // program first and then back to its first region. Without that detour the page would keep
    // showing the values from before the fields were written.
    static void reselect(MainWindow *w)
    {
        QTreeWidgetItem *program = w->ui->twProgram->topLevelItem(0)->child(0);
        w->ui->twProgram->setCurrentItem(program);
        w->ui->twProgram->setCurrentItem(program->child(0));
    }
    // A QVERIFY2 that fails here returns from this helper only; the failure is recorded, but the
    // calling test runs on. setCurrentIndex signals a change only when the index differs, so
    // callers must choose a text that is not already current.
    static void chooseText(QComboBox *combo, const QString &text)
    {
        const int i = combo->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        combo->setCurrentIndex(i);
    }

    // The answer the hooked colour prompt gives; an invalid QColor stands for a cancelled prompt.
    QColor colourChoice;
};

// The second column is the object name of the inner page that swMode_Count must bring up for the
// kind.
void tst_CountPage::fills_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("inner");
    QTest::newRow("timing") << int(LED_Type_Timing) << "pageMode_timing";
    QTest::newRow("temperature") << int(LED_Type_Temp) << "pageMode_temp";
    QTest::newRow("humidity") << int(LED_Type_Humid) << "pageMode_humid";
}

void tst_CountPage::fills()
{
    QFETCH(int, kind);
    QFETCH(QString, inner);
    std::unique_ptr<MainWindow> w(windowWith(LED_Type_Edit(kind)));
    CLedCountWidget *c = widgetOf(curRegion());
    QVERIFY(c);
    // The values are written straight into the widget, past the page, and are chosen to differ
    // from the ones a new region has, so a control that was not refilled shows up as a mismatch.
    c->AppendBehind = QStringLiteral("after");
    c->IsLine = true;
    c->Insert = 6;
    c->numberFont.setFamily(QStringLiteral("DejaVu Serif"));
    c->numberFont.setPointSize(14);
    c->unitColor = QColor(1, 2, 3);
    // The cast picks out the timer; for the other kinds it gives null and the block is skipped.
    if (auto *t = qobject_cast<CLedTimingWidget *>(c)) {
        t->Target = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5));
        t->Format = QStringLiteral("0:00:00:00");
        t->IsReverse = false;
        t->ShowMinute = false;
    }
    if (auto *t = qobject_cast<CLedTempWidget *>(c))
        t->IsCelsius = false;
    // The page learns of the fields written above only by being filled again.
    reselect(w.get());
    Ui_MainWindow *ui = w->ui;
    QCOMPARE(ui->swElement->currentWidget(), ui->pageCount);
    QCOMPARE(ui->swMode_Count->currentWidget()->objectName(), inner);
    // AppendFront was not set above, so this compares with the text the new region got by itself.
    QCOMPARE(ui->ledtAppend_front->text(), c->AppendFront);
    QCOMPARE(ui->ledtAppend_behind->text(), QStringLiteral("after"));
    QVERIFY(ui->cbLine_count->isChecked());
    QCOMPARE(ui->sbInsert_count->value(), 6);
    QCOMPARE(ui->cbb_font_number->currentText(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(ui->cbb_sizeNumber->currentText(), QStringLiteral("14"));
    // The unit font was left alone: 9 is the size a new region starts with, while the 14 above was
    // set by the test.
    QCOMPARE(ui->cbb_sizeUnit->currentText(), QStringLiteral("9"));
    // "Tahoma" is not installed: the list shows the family drawn in its place, and its tip says so.
    const QString standIn = QFontInfo(QFont(QStringLiteral("Tahoma"))).family();
    // QFontInfo names the family the system really matched, whereas QFont::family() would only
    // return the name asked for.
    QVERIFY(ui->cbb_font_Unit->findText(standIn) >= 0);
    QCOMPARE(ui->cbb_font_Unit->currentText(), standIn);
    QVERIFY2(ui->cbb_font_Unit->toolTip().contains(QStringLiteral("Tahoma")), qPrintable(ui->cbb_font_Unit->toolTip()));
    QVERIFY(ui->cbb_font_number->toolTip().isEmpty()); // an installed family needs no word
    QCOMPARE(MainWindow::buttonColor(ui->btn_colorUnit), QColor(1, 2, 3));
    if (kind == LED_Type_Timing) {
        QCOMPARE(ui->dtTarget->dateTime(), QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(ui->cbbFormat_timing->currentText(), QStringLiteral("0:00:00:00"));
        QVERIFY(ui->rbForword->isChecked());
        // Only the minute was switched off; day and hour must still show the on state a new timer
        // has.
        QVERIFY(ui->cbDay->isChecked() && ui->cbHour->isChecked() && !ui->cbMinute->isChecked());
    }
    if (kind == LED_Type_Temp)
        QVERIFY(ui->rbFahrenheit->isChecked());
    QVERIFY(!w->bFillingPage);
}

// The texts before and after the value take at most the bound a project file's are read to, typed
// or pasted: each character is drawn at its size.
void tst_CountPage::appendTextsTakeAtMostTheirBound()
{
    std::unique_ptr<MainWindow> w(windowWith(LED_Type_Timing));
    Ui_MainWindow *ui = w->ui;
    CLedCountWidget *c = widgetOf(curRegion());
    QVERIFY(c);
    for (QLineEdit *edit : {ui->ledtAppend_front, ui->ledtAppend_behind}) {
        // The insert replaces the selected text. Without the selection, the front text a new
        // region already has would use up part of the bound and the result would not be x
        // throughout.
        edit->selectAll();
        edit->insert(QString(3000, QLatin1Char('x')));
        // editingFinished normally comes with Return or loss of focus, neither of which happens
        // here, so it is sent by hand.
        emit edit->editingFinished();
    }
    QCOMPARE(c->AppendFront, QString(CLedCountWidget::MaxAppendChars, QLatin1Char('x')));
    QCOMPARE(c->AppendBehind, QString(CLedCountWidget::MaxAppendChars, QLatin1Char('x')));
}

// The words of the last column are looked up one by one with contains(): "number extra" expects
// both numberFile and numberAppendFile to be emptied and the other three names to be kept.
void tst_CountPage::controls_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("control");
    // Which of the five picture names (front, behind, number, number extra, unit) the edit empties.
    QTest::addColumn<QString>("emptied");

    QTest::newRow("front text") << int(LED_Type_Humid) << "ledtAppend_front" << "front";
    QTest::newRow("front size") << int(LED_Type_Humid) << "cbb_sizeAppend_front" << "front";
    QTest::newRow("front colour") << int(LED_Type_Temp) << "btn_colorAppend_front" << "front";
    QTest::newRow("behind font") << int(LED_Type_Timing) << "cbb_font_append_behind" << "behind";
    QTest::newRow("behind colour") << int(LED_Type_Humid) << "btn_colorAppend_behind" << "behind";
    QTest::newRow("number size clears both number strips") << int(LED_Type_Temp) << "cbb_sizeNumber"
                                                           << "number extra";
    QTest::newRow("number colour") << int(LED_Type_Temp) << "btn_colorNumber" << "number extra";
    QTest::newRow("cancelled number colour keeps them") << int(LED_Type_Temp) << "cancel btn_colorNumber" << "";
    QTest::newRow("unit size") << int(LED_Type_Humid) << "cbb_sizeUnit" << "unit";
    QTest::newRow("unit font") << int(LED_Type_Timing) << "cbb_font_Unit" << "unit";
    QTest::newRow("one line re-lays out only") << int(LED_Type_Humid) << "cbLine_count" << "";
    QTest::newRow("gap re-lays out only") << int(LED_Type_Temp) << "sbInsert_count" << "";
    QTest::newRow("target renders nothing") << int(LED_Type_Timing) << "dtTarget" << "";
    QTest::newRow("direction renders nothing") << int(LED_Type_Timing) << "rbForword" << "";
    QTest::newRow("timing format") << int(LED_Type_Timing) << "cbbFormat_timing" << "unit";
    QTest::newRow("a unit box reads all four") << int(LED_Type_Timing) << "cbMinute" << "unit";
    QTest::newRow("Fahrenheit") << int(LED_Type_Temp) << "rbFahrenheit" << "unit";
}

// Gives all five picture names a value, makes the single edit the row names, checks the field that
// edit writes, and finally checks which names were emptied. A new row in controls_data() needs a
// branch here, or it ends in the QFAIL.
void tst_CountPage::controls()
{
    QFETCH(int, kind);
    QFETCH(QString, control);
    QFETCH(QString, emptied);
    std::unique_ptr<MainWindow> w(windowWith(LED_Type_Edit(kind)));
    Ui_MainWindow *ui = w->ui;
    CLedCountWidget *c = widgetOf(curRegion());
    // Kept from before the edit, so the end of the test can show that no control except dtTarget
    // moved the target.
    const QDateTime target = qobject_cast<CLedTimingWidget *>(c) ? qobject_cast<CLedTimingWidget *>(c)->Target : QDateTime();
    // Only whether a name is empty is compared later, so the same text can serve for all five.
    c->frontFile = c->behindFile = c->numberFile = c->numberAppendFile = c->unitFile = QStringLiteral("x.png");

    if (control == "ledtAppend_front") {
        // setText does not send editingFinished, so the signal follows by hand.
        ui->ledtAppend_front->setText(QStringLiteral("now"));
        emit ui->ledtAppend_front->editingFinished();
        QCOMPARE(c->AppendFront, QStringLiteral("now"));
    } else if (control == "cbb_sizeAppend_front") {
        chooseText(ui->cbb_sizeAppend_front, "20");
        QCOMPARE(c->frontFont.pointSize(), 20);
        // The text's picture is at least as high as the font.
        QVERIFY(c->frontPixmap->height() >= QFontMetrics(c->frontFont).ascent() + QFontMetrics(c->frontFont).descent());
    } else if (control == "btn_colorAppend_front") {
        ui->btn_colorAppend_front->click();
        QCOMPARE(c->frontColor, colourChoice);
    } else if (control == "cbb_font_append_behind") {
        // The text behind is set first so that the font change has something to draw into
        // behindPixmap.
        c->AppendBehind = QStringLiteral("left");
        chooseText(ui->cbb_font_append_behind, "DejaVu Serif");
        QCOMPARE(c->behindFont.family(), QStringLiteral("DejaVu Serif"));
        QVERIFY(c->behindPixmap);
    } else if (control == "btn_colorAppend_behind") {
        ui->btn_colorAppend_behind->click();
        QCOMPARE(c->behindColor, colourChoice);
    } else if (control == "cbb_sizeNumber") {
        chooseText(ui->cbb_sizeNumber, "16");
        QCOMPARE(c->numberFont.pointSize(), 16);
    } else if (control == "btn_colorNumber") {
        ui->btn_colorNumber->click();
        QCOMPARE(c->numberColor, colourChoice);
    } else if (control == "cancel btn_colorNumber") {
        // An invalid colour is also what Qt's colour dialog returns on cancel. The number must
        // then keep red, the colour a new region has.
        colourChoice = QColor();
        ui->btn_colorNumber->click();
        QCOMPARE(c->numberColor, QColor(255, 0, 0));
    } else if (control == "cbb_sizeUnit") {
        chooseText(ui->cbb_sizeUnit, "12");
        QCOMPARE(c->unitFont.pointSize(), 12);
    } else if (control == "cbb_font_Unit") {
        chooseText(ui->cbb_font_Unit, "DejaVu Serif");
        QCOMPARE(c->unitFont.family(), QStringLiteral("DejaVu Serif"));
    } else if (control == "cbLine_count") {
        ui->cbLine_count->click();
        QVERIFY(c->IsLine);
    } else if (control == "sbInsert_count") {
        ui->sbInsert_count->setValue(9);
        emit ui->sbInsert_count->editingFinished();
        QCOMPARE(c->Insert, 9);
    } else if (control == "dtTarget") {
        const QDateTime when(QDate(2031, 7, 8), QTime(9, 10, 11));
        ui->dtTarget->setDateTime(when);
        emit ui->dtTarget->editingFinished();
        QCOMPARE(qobject_cast<CLedTimingWidget *>(c)->Target, when);
    } else if (control == "rbForword") {
        // Both directions are clicked before the names are compared, so neither of them may empty
        // one.
        ui->rbForword->click();
        QVERIFY(!qobject_cast<CLedTimingWidget *>(c)->IsReverse);
        ui->rbReverse->click();
        QVERIFY(qobject_cast<CLedTimingWidget *>(c)->IsReverse);
    } else if (control == "cbbFormat_timing") {
        chooseText(ui->cbbFormat_timing, "0D00h00m00s");
        // The units are what stands between the zeros: "0D00h00m00s" gives D, h, m and s.
        QCOMPARE(qobject_cast<CLedTimingWidget *>(c)->units, QStringList({"D", "h", "m", "s"}));
    } else if (control == "cbMinute") {
        // The page shows all four on; the operator turns the day off and the minute off.
        ui->cbDay->setChecked(false);
        // setChecked on the day box sends no clicked signal, while click() on the minute box does.
        // ShowDay is nevertheless expected to be off, which shows that one click takes over the
        // state of all four boxes.
        ui->cbMinute->click();
        auto *t = qobject_cast<CLedTimingWidget *>(c);
        QVERIFY(!t->ShowDay && t->ShowHour && !t->ShowMinute && t->ShowSecond);
    } else if (control == "rbFahrenheit") {
        ui->rbFahrenheit->click();
        auto *t = qobject_cast<CLedTempWidget *>(c);
        QVERIFY(!t->IsCelsius);
        QCOMPARE(t->Format, QStringLiteral("℉"));
    } else {
        QFAIL("unknown control");
    }

    // None of the five words is contained in another, so a substring match cannot mistake one name
    // for another.
    QCOMPARE(c->frontFile.isEmpty(), emptied.contains("front"));
    QCOMPARE(c->behindFile.isEmpty(), emptied.contains("behind"));
    QCOMPARE(c->numberFile.isEmpty(), emptied.contains("number"));
    QCOMPARE(c->numberAppendFile.isEmpty(), emptied.contains("extra"));
    QCOMPARE(c->unitFile.isEmpty(), emptied.contains("unit"));
    // The target is compared for timers only, and not in the dtTarget row, which changes it on
    // purpose.
    if (auto *t = qobject_cast<CLedTimingWidget *>(c)) {
        if (control != "dtTarget")
            QCOMPARE(t->Target, target);
    }
}

void tst_CountPage::kindOnlyControlsNeedTheirKind()
{
    // With a humidity region the shared controls write into it; the scale and timing controls
    // write nothing.
    std::unique_ptr<MainWindow> w(windowWith(LED_Type_Humid));
    Ui_MainWindow *ui = w->ui;
    CLedCountWidget *c = widgetOf(curRegion());
    // This click proves that the page does write into the humidity region, so the unchanged fields
    // further down cannot come from a page that is simply not connected.
    ui->cbLine_count->click();
    QVERIFY(c->IsLine);
    c->unitFile = QStringLiteral("x.png");
    ui->rbFahrenheit->click();
    ui->cbDay->click();
    // On a temperature region the same Fahrenheit click empties unitFile and sets the format to
    // "℉", as controls() checks; here both must stay as they were.
    QCOMPARE(c->unitFile, QStringLiteral("x.png"));
    QCOMPARE(c->Format, QStringLiteral("%"));
}

namespace {

// Tests UTF-16 units against a range wider than the Han characters alone; it also takes in kana
// and CJK punctuation. 天 is 0x5929 and counts, the letter D is 0x44 and does not. Characters
// outside the basic plane arrive as surrogates above the range and are not found, and an empty
// text gives false.
bool hasHan(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x2e80 && c.unicode() <= 0x9fff)
            return true;
    }
    return false;
}

} // namespace

// Two languages by three kinds make six rows, each named after its language and the number of its
// kind.
void tst_CountPage::newRegionsSpeakTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("kind");
    for (const char *language : {"english", "chinese"}) {
        for (int kind : {int(LED_Type_Timing), int(LED_Type_Temp), int(LED_Type_Humid)})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(language)).arg(kind))) << language << kind;
    }
}

// A new count region's text in front of the value, and a new timer's layout, come from the
// language on view, and the page's list shows the layout it got: an English operator never sends
// a Chinese word to the sign without having typed it.
void tst_CountPage::newRegionsSpeakTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(int, kind);
    const QString file = QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml");
    // The language must be loaded, and the global texts taken from it, before the window is built,
    // because the region gets its text when windowWith adds it.
    QVERIFY(gLanguageDoc->loadFile(file));
    loadGlobalText();
    const char *keys[] = {"AppendFrontClock", "AppendFrontTemperature", "AppendFrontHumid"};
    // Indexing by the difference needs the three kinds to be consecutive in the enum, in the order
    // timing, temperature, humidity: timing gives 0 and humidity 2.
    const QString key = QLatin1String(keys[kind - LED_Type_Timing]);
    // The unique_ptr frees the node that findPath hands back. The check after it keeps an absent
    // or empty entry from passing as a match with an empty region text.
    std::unique_ptr<CFreeNode> expected(gLanguageDoc->findPath(QStringLiteral("Global/") + key));
    QVERIFY2(expected && !expected->text().isEmpty(), qPrintable(key));
    std::unique_ptr<MainWindow> w(windowWith(LED_Type_Edit(kind)));
    w->loadLanguage();
    // Fills the page again after loadLanguage(), so the checks see its state in the new language.
    reselect(w.get());
    CLedCountWidget *c = widgetOf(curRegion());
    QCOMPARE(c->AppendFront, expected->text());
    QCOMPARE(w->ui->ledtAppend_front->text(), expected->text());
    // Only English is checked for Han characters; the Chinese texts may of course contain them.
    if (language == QLatin1String("english"))
        QVERIFY2(!hasHan(c->AppendFront), qPrintable(c->AppendFront));
    if (auto *t = qobject_cast<CLedTimingWidget *>(c)) {
        if (language == QLatin1String("english")) {
            QVERIFY2(!hasHan(t->Format), qPrintable(t->Format));
            QVERIFY(!t->units.isEmpty());
        }
        const int shown = w->ui->cbbFormat_timing->currentIndex();
        QVERIFY(shown >= 0);
        // The list may write its zeros differently from the region's format, so only the parts
        // between them are compared: "0天0时0分0秒" and "0天00时00分00秒" both split into 天, 时, 分, 秒.
        QCOMPARE(MainWindow::formatPattern(w->ui->cbbFormat_timing, shown).split(QLatin1Char('0'), Qt::SkipEmptyParts),
                 t->units);
    }
}

// The timing list shows the selected timer's own layout: a new timer after one laid out as
// "0:00:00:00" shows its default, and one whose layout the list lacks shows no item.
void tst_CountPage::formatListShowsTheRegionsOwn()
{
    std::unique_ptr<MainWindow> w(windowWith(LED_Type_Timing));
    Ui_MainWindow *ui = w->ui;
    reselect(w.get());
    auto *first = qobject_cast<CLedTimingWidget *>(widgetOf(curRegion()));
    chooseText(ui->cbbFormat_timing, "0:00:00:00");
    QCOMPARE(first->Format, QStringLiteral("0:00:00:00"));
    // The new timer becomes the current region, so the list has to move away from the layout just
    // chosen for the first one.
    w->AddNewItem(LED_Type_Timing);
    auto *second = qobject_cast<CLedTimingWidget *>(widgetOf(curRegion()));
    QVERIFY(second && second != first);
    QCOMPARE(second->Format, QStringLiteral("0天00时00分00秒"));
    // The list's text has single zeros where the region's format has pairs, so the item must be
    // found by its units and not by comparing the whole text.
    QCOMPARE(ui->cbbFormat_timing->currentText(), QStringLiteral("0天0时0分0秒"));
    // A layout no list item has, written straight into the widget; the page sees it only after the
    // selection has moved away and back.
    second->Format = QStringLiteral("0w0x");
    QTreeWidgetItem *program = ui->twProgram->topLevelItem(0)->child(0);
    ui->twProgram->setCurrentItem(program);
    // The second timer is child(1), which reselect() cannot reach because it goes to the first
    // region.
    ui->twProgram->setCurrentItem(program->child(1));
    QCOMPARE(ui->cbbFormat_timing->currentIndex(), -1);
    // Showing no item must not write back: the region keeps its unusual layout although the list
    // has nothing to offer for it.
    QCOMPARE(second->Format, QStringLiteral("0w0x"));
    // Going back to the first timer shows that neither its layout nor its place in the list was
    // disturbed by the second.
    ui->twProgram->setCurrentItem(program->child(0));
    QCOMPARE(ui->cbbFormat_timing->currentText(), QStringLiteral("0:00:00:00"));
    QCOMPARE(first->Format, QStringLiteral("0:00:00:00"));
}

// Turning the target with the arrows or the wheel ends no editing; the preview follows each step.
void tst_CountPage::targetShowsAsItTurns()
{
    std::unique_ptr<MainWindow> w(windowWith(LED_Type_Timing));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    reselect(w.get());
    auto *t = qobject_cast<CLedTimingWidget *>(widgetOf(curRegion()));
    // The picture before the step, for comparison at the end; a changed field alone would not
    // prove that the preview was redrawn.
    const QImage before = t->grab().toImage();
    // The spy must stay empty, which shows that the new target arrived without the signal the
    // dtTarget row of controls() sends.
    QSignalSpy edited(w->ui->dtTarget, SIGNAL(editingFinished()));
    w->ui->dtTarget->setCurrentSection(QDateTimeEdit::YearSection);
    w->ui->dtTarget->stepBy(1);
    QCOMPARE(edited.size(), 0);
    QCOMPARE(t->Target, w->ui->dtTarget->dateTime());
    // One step up in the year section gives 2028, so the new timer's target has to start out in
    // 2027.
    QCOMPARE(t->Target.date().year(), 2028);
    QVERIFY(t->grab().toImage() != before);
}

void tst_CountPage::screenshots()
{
    const QString artifacts = QStringLiteral(KARVELLO_ARTIFACTS);
    QDir().mkpath(artifacts);
    // The application font applies to the whole process, so the old one is kept and put back after
    // the loop.
    const QFont saved = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    // insertSubstitution adds to the end of a family's list, so without the removal DejaVu Sans
    // would stay the first choice for Tahoma.
    QFont::removeSubstitutions(QStringLiteral("Tahoma"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Zen Hei"));
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        // Loaded before the window is built, so that the new timer's own texts are in the language
        // of the picture too.
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
        loadGlobalText();
        std::unique_ptr<MainWindow> w(windowWith(LED_Type_Timing));
        w->loadLanguage();
        w->resize(1280, 800);
        w->show();
        reselect(w.get());
        // Lets the event loop run for a moment, so that layout and painting can happen before the
        // window is grabbed and widths are measured.
        QTest::qWait(50);
        QVERIFY(w->grab().save(artifacts + QStringLiteral("/count_window_") + language + QStringLiteral(".png")));
        // The captions of the shared group and the timing page have texts that fit their places.
        for (QLabel *l : w->ui->pageCount->findChildren<QLabel *>()) {
            // isVisibleTo leaves out labels hidden within the page, such as those on the inner
            // pages of the other kinds, whose widths say nothing about what the operator sees.
            if (!l->isVisibleTo(w->ui->pageCount))
                continue;
            QVERIFY2(!l->text().isEmpty(), qPrintable(l->objectName()));
            // Compares the drawn width of the text in pixels with the label's width; a caption
            // exactly as wide as its label still passes.
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                     qPrintable(language + ": " + l->objectName() + " " + l->text()));
        }
        for (QAbstractButton *b : w->ui->pageCount->findChildren<QAbstractButton *>()) {
            // Push buttons are left out, which leaves check boxes and radio buttons. For these the
            // size hint is used, since it counts the indicator as well as the text.
            if (qobject_cast<QPushButton *>(b) || !b->isVisibleTo(w->ui->pageCount))
                continue;
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(language + ": " + b->objectName() + " " + b->text()));
        }
        QVERIFY(w->ui->cbbFormat_timing->count() > 0);
    }
    // Puts back the application font and the Tahoma substitution that initTestCase() made.
    QApplication::setFont(saved);
    QFont::removeSubstitutions(QStringLiteral("Tahoma"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
}

// Supplies a main() that creates the application object and runs the private slots. The moc
// include after it is needed because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(tst_CountPage)
#include "tst_countpage.moc"
