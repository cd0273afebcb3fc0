// The main window's form as uic builds it: every page's controls with their ranges and first values, the
// actions, menus and tool bars, the built-in texts, the icon resources, the layout's fixed parts on resize,
// and the auto-connection of every handler name the editor window declares. Screenshots of the window and
// of each property page are written to KARVELLO_ARTIFACTS.
#include <QtTest>
#include <QtWidgets>

#include "mainwindowform.h"

namespace {

// Warnings and worse that arrive while initTestCase builds the form. Filled by recordMessage and
// read by autoConnectionFindsEveryHandler, so nothing may clear it between the two.
QStringList g_messages;
// The handler that was active before recordMessage was installed. initTestCase needs it twice:
// recordMessage forwards to it during the setup, and it is put back afterwards.
QtMessageHandler g_previousHandler = nullptr;

// Qt calls this for each message while it is installed. It keeps a copy of the serious ones and
// passes all of them on, so the normal test log still shows them.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Debug and info output says nothing about the form, so a chatty style or font plugin cannot
    // fail the connection test. Warning, critical and fatal messages are kept.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << text;
    // The pointer stays null until the installing call has returned and its result is stored, so a
    // message arriving in between is recorded but not forwarded.
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

// A main window that declares one slot per handler name of the editor window (on_<object>_<signal>), so
// that the form's auto-connection has to find an object and a signal for each of them.
class HandlerWindow : public QMainWindow
{
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;
public slots:
    // The bodies stay empty because the test is about the link, not the effect. Qt splits a name
    // such as on_actionNew_triggered into the child object actionNew and its signal triggered. The
    // slot's parameters must equal the signal's or a leading part of them, so an empty list fits
    // triggered(bool). Renaming the object or the slot alone breaks the link without a compile
    // error.
    void on_actionNew_triggered() {}
    void on_actionOpen_triggered() {}
    void on_actionSave_triggered() {}
    void on_actionSaveAs_triggered() {}
    void on_actionExit_triggered() {}
    void on_actionSetting_triggered() {}
    void on_actionSendAll_triggered() {}
    void on_actionComandAll_triggered() {}
    void on_actionCloseDevice_triggered() {}
    void on_actionOpenDevice_triggered() {}
    void on_actionClearScreen_triggered() {}
    void on_actionTiming_triggered() {}
    void on_actionSetLight_triggered() {}
    void on_actionSetPower_triggered() {}
    void on_actionAbout_triggered() {}
    void on_actionSearch_triggered() {}
    void on_actionProgram_triggered() {}
    void on_actionMedia_triggered() {}
    void on_actionText_triggered() {}
    void on_actionPic_triggered() {}
    void on_actionClock_triggered() {}
    void on_actionTime_triggered() {}
    void on_actionTemperature_triggered() {}
    void on_actionHumid_triggered() {}
    void on_actionTable_triggered() {}
    void on_actionDelete_triggered() {}
    void on_actionSend_triggered() {}
    void on_actionExportToUSB_triggered() {}
    void on_actionExpandHorizontal_triggered() {}
    void on_actionExpandVertical_triggered() {}
    void on_actionExpandAll_triggered() {}
    void on_actionDeviceSet_triggered() {}
    void on_actionCopy_triggered() {}
    void on_actionPaste_triggered() {}
    void on_actionUp_triggered() {}
    void on_actionDown_triggered() {}
    void on_actionSendOne_triggered() {}
    void on_actionSetNet_triggered() {}
    void on_actionUpgrade_triggered() {}
    // The object names actionSetNet and actionSetNet_device both fit the start of this slot's
    // name. For the shorter one the rest would have to be a signal called device_triggered, which
    // QAction lacks, so the slot binds to the longer one.
    void on_actionSetNet_device_triggered() {}
    void on_actionUpdate_triggered() {}
    void on_actionHository_triggered() {}
    void on_actionLog_triggered() {}
    void on_actionManage_user_triggered() {}
    void on_actionManage_device_triggered() {}
    void on_actionRelogin_triggered() {}
    void on_actionClear_task_triggered() {}
    void on_actionResend_triggered() {}
    void on_actionClearAll_task_triggered() {}
    void on_actionReboot_triggered() {}
    void on_actionRTFresh_triggered() {}
    void on_actionDhcp_triggered() {}
    // A tree has several signals that carry items, and the name picks the signal. The two items
    // here are the new and the former current one; either may be null when there is no such item.
    void on_twProgram_currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *) {}
    void on_twProgram_itemPressed(QTreeWidgetItem *, int) {}
    void on_twDevices_itemPressed(QTreeWidgetItem *, int) {}
    void on_twDevices_currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *) {}
    void on_btnSetScreenParam_clicked() {}
    // editingFinished comes with Return or loss of focus and not from setText or setValue, so
    // filling a field from code does not reach such a slot.
    void on_ledtName_project_editingFinished() {}
    void on_cbPeriod_clicked() {}
    void on_rbBackground_Color_clicked() {}
    void on_btBGColorEdit_clicked() {}
    void on_btBGGraphicSelect_clicked() {}
    // toggled also fires when code changes the check state, whereas clicked, as used for cbPeriod,
    // follows a user's click or a call of click(). The two names are therefore not
    // interchangeable.
    void on_cbBGMusic_toggled(bool) {}
    void on_hSliderBGTransparency_valueChanged(int) {}
    void on_hSliderBGVolume_valueChanged(int) {}
    void on_btBGMusic_clicked() {}
    void on_sbProgram_No_editingFinished() {}
    void on_ledtProgram_name_editingFinished() {}
    void on_sbPlayCount_editingFinished() {}
    void on_rbPlayCount_clicked() {}
    void on_tePlayTime_editingFinished() {}
    void on_btAddPeriod_clicked() {}
    void on_btDeletePeriod_clicked() {}
    void on_dateEdit_End_editingFinished() {}
    void on_dateEdit_Begin_editingFinished() {}
    void on_cbAdapt_clicked() {}
    void on_sbPosX_editingFinished() {}
    void on_hSliderElementTransparency_valueChanged(int) {}
    void on_sbPosY_editingFinished() {}
    void on_sbElementWidth_editingFinished() {}
    void on_sbElementHeight_editingFinished() {}
    void on_tableMedia_currentCellChanged(int, int, int, int) {}
    void on_btAdd_media_clicked() {}
    void on_btDelete_media_clicked() {}
    void on_btMoveUp_media_clicked() {}
    void on_btMoveDown_media_clicked() {}
    void on_cbContinuousMove_clicked() {}
    // QComboBox has currentIndexChanged with an int and with a QString. The parameter written here
    // selects the text overload. With an empty list both overloads would fit, and Qt would warn
    // about the ambiguity, which fails autoConnectionFindsEveryHandler.
    void on_cbbContinuous_Speed_currentIndexChanged(const QString &) {}
    void on_sbContinueInterval_editingFinished() {}
    void on_hSliderInterval_valueChanged(int) {}
    void on_rbContinuous_ToLeft_clicked() {}
    void on_btNoEffective_clicked() {}
    void on_btEffectiveRandom_clicked() {}
    // The int overload of currentIndexChanged: these combo boxes report the position of the chosen
    // item, not its text.
    void on_cbbEffective_In_currentIndexChanged(int) {}
    void on_cbbEffective_Out_currentIndexChanged(int) {}
    void on_sbTime_Out_editingFinished() {}
    void on_sbTime_Stay_editingFinished() {}
    void on_sbTime_In_editingFinished() {}
    void on_listWidgetGraphic_currentRowChanged(int) {}
    void on_btAdd_graphic_clicked() {}
    void on_btDelete_graphic_clicked() {}
    void on_btMoveUp_graphic_clicked() {}
    void on_btMoveDown_graphic_clicked() {}
    // A group box emits clicked only through its own check box, so this link has a use only while
    // the box is checkable. The gbEffective_Graphic row of pageControls_data covers that.
    void on_gbEffective_Graphic_clicked(bool) {}
    void on_btNoEffective_Graphic_clicked() {}
    void on_btEffectiveRandom_Graphic_clicked() {}
    void on_sbTime_In_Graphic_editingFinished() {}
    void on_sbTime_Out_Graphic_editingFinished() {}
    void on_sbTime_Stay_Graphic_editingFinished() {}
    void on_cbbEffective_In_Graphic_currentIndexChanged(int) {}
    void on_cbbEffective_Out_Graphic_currentIndexChanged(int) {}
    void on_cbLunar_clicked() {}
    void on_cbClockDate_clicked() {}
    void on_cbClockWeek_clicked() {}
    void on_cbClockTime_clicked() {}
    void on_cbb_sizeLunar_currentIndexChanged(const QString &) {}
    void on_cbb_font_lunar_currentIndexChanged(const QString &) {}
    void on_btn_colorLunar_clicked() {}
    void on_cbbFormatDate_currentIndexChanged(const QString &) {}
    void on_cbbFormatWeek_currentIndexChanged(const QString &) {}
    void on_cbbFormatTime_currentIndexChanged(const QString &) {}
    void on_cbb_sizeClockDate_currentIndexChanged(const QString &) {}
    void on_cbb_sizeClockWeek_currentIndexChanged(const QString &) {}
    void on_cbb_sizeClockTime_currentIndexChanged(const QString &) {}
    void on_cbb_font_date_currentIndexChanged(const QString &) {}
    void on_cbb_font_week_currentIndexChanged(const QString &) {}
    void on_cbb_font_time_currentIndexChanged(const QString &) {}
    void on_btn_colorDate_clicked() {}
    void on_btn_colorWeek_clicked() {}
    void on_btn_colorTime_clicked() {}
    void on_rbClockAlignBottom_clicked() {}
    void on_sbClockTextInsert_editingFinished() {}
    void on_cbClockLine_clicked() {}
    void on_sb_clockSort_lunar_editingFinished() {}
    void on_sb_clockSort_date_editingFinished() {}
    void on_sb_clockSort_week_editingFinished() {}
    void on_sb_clockSort_time_editingFinished() {}
    void on_rbClockAnalog_clicked() {}
    void on_rbClockTicks_clicked() {}
    void on_btn_colorHour_clicked() {}
    void on_btn_colorMinute_clicked() {}
    void on_btn_colorSecond_clicked() {}
    void on_lstBGGraphic_currentItemChanged(QListWidgetItem *, QListWidgetItem *) {}
    void on_cbb_font_scaleNumber_currentIndexChanged(const QString &) {}
    void on_btn_colorScaleHour_clicked() {}
    void on_btn_colorScaleMinute_clicked() {}
    void on_cbbScaleTypeHour_currentIndexChanged(int) {}
    void on_cbbScaleTypeMinute_currentIndexChanged(int) {}
    void on_cbb_sizeScaleNumber_currentIndexChanged(const QString &) {}
    void on_btn_colorAppend_front_clicked() {}
    void on_cbb_sizeAppend_front_currentIndexChanged(const QString &) {}
    void on_cbb_font_append_front_currentIndexChanged(const QString &) {}
    void on_cbb_font_Unit_currentIndexChanged(const QString &) {}
    void on_btn_colorUnit_clicked() {}
    void on_cbb_sizeUnit_currentIndexChanged(const QString &) {}
    void on_cbb_font_number_currentIndexChanged(const QString &) {}
    void on_btn_colorNumber_clicked() {}
    void on_cbb_sizeNumber_currentIndexChanged(const QString &) {}
    void on_cbLine_count_clicked() {}
    void on_ledtAppend_front_editingFinished() {}
    void on_sbInsert_count_editingFinished() {}
    void on_cbb_sizeAppend_behind_currentIndexChanged(const QString &) {}
    void on_ledtAppend_behind_editingFinished() {}
    void on_btn_colorAppend_behind_clicked() {}
    void on_cbb_font_append_behind_currentIndexChanged(const QString &) {}
    void on_rbReverse_clicked() {}
    void on_cbbFormat_timing_currentIndexChanged(const QString &) {}
    void on_dtTarget_editingFinished() {}
    void on_cbDay_clicked() {}
    void on_rbCelsius_clicked() {}
    void on_cbWidth_border_clicked(bool) {}
    void on_cbColor_border_clicked(bool) {}
    void on_btn_color_border_clicked() {}
    void on_sbWidth_border_editingFinished() {}
    void on_btnColor_bg_clicked() {}
    void on_cbBgColor_clicked(bool) {}
    void on_cbStyle_text_clicked(bool) {}
    void on_cbColor_text_clicked(bool) {}
    void on_cbSize_text_clicked(bool) {}
    void on_cbFont_text_clicked(bool) {}
    void on_btn_color_text_clicked() {}
    void on_sbSize_text_editingFinished() {}
    void on_cbBold_clicked(bool) {}
    void on_cbItalics_clicked(bool) {}
    void on_cbUnderline_clicked(bool) {}
    void on_fcb_text_currentIndexChanged(const QString &) {}
    void on_cbWidth_cell_clicked(bool) {}
    void on_cbHeight_cell_clicked(bool) {}
    void on_cbAlign_h_cell_clicked(bool) {}
    void on_cbAlign_v_cell_clicked(bool) {}
    void on_sbWidth_cell_editingFinished() {}
    void on_sbHeight_cell_editingFinished() {}
    void on_cbbAlign_h_currentIndexChanged(int) {}
    void on_cbbAlign_v_currentIndexChanged(int) {}
    void on_btnOpen_table_clicked() {}
    void on_btnEdit_table_clicked() {}
    void on_btNoEffective_table_clicked() {}
    void on_btEffectiveRandom_table_clicked() {}
    void on_sbTime_In_table_editingFinished() {}
    void on_sbTime_Out_table_editingFinished() {}
    void on_sbTime_Stay_table_editingFinished() {}
    void on_cbbEffective_In_table_currentIndexChanged(int) {}
    void on_cbbEffective_Out_table_currentIndexChanged(int) {}
    void on_cbbAlign_h_table_currentIndexChanged(int) {}
    void on_cbbAlign_v_table_currentIndexChanged(int) {}
    // This check box has two slots, one for clicked and one for toggled below. One user click that
    // changes the state reaches both, while setChecked from code reaches just the toggled one.
    void on_cbContinue_up_clicked(bool) {}
    void on_cbContinue_up_toggled(bool) {}
    void on_sbSpeed_table_editingFinished() {}
    void on_sbInterval_table_editingFinished() {}
    void on_listWidgetRTRes_currentRowChanged(int) {}
    void on_ledtSource_editingFinished() {}
    void on_cbb_font_res_currentIndexChanged(const QString &) {}
    void on_cbb_size_res_currentIndexChanged(const QString &) {}
    void on_btn_color_res_clicked() {}
    void on_btAdd_rt_text_clicked() {}
    void on_btAdd_rt_pic_clicked() {}
    void on_btDelete_rtRes_clicked() {}
    void on_btMoveUp_rtRes_clicked() {}
    void on_btMoveDown_rtRes_clicked() {}
    void on_btSave_rect_clicked() {}
    void on_btDelete_rect_clicked() {}
    void on_btMoveDown_rt_rect_clicked() {}
    void on_btAdd_rect_clicked() {}
    void on_btMoveUp_rt_rect_clicked() {}
    void on_listWidgetRTRect_currentRowChanged(int) {}
    void on_sbRectID_task_editingFinished() {}
    void on_btAdd_rt_task_clicked() {}
    void on_btSave_rt_task_clicked() {}
    void on_btDelete_rt_task_clicked() {}
    void on_btnSend_rt_clicked() {}
    void on_btnSendAll_rt_clicked() {}
    void on_listWidgetRTTask_currentRowChanged(int) {}
    void on_cbRectReset_toggled(bool) {}
    void on_btnSetDeviceParam_clicked() {}
    void on_btnSetPower_clicked() {}
    void on_btnSetLight_clicked() {}
    void on_twTask_run_itemPressed(QTableWidgetItem *) {}
};

// The tests share one window and form, built in initTestCase, and read the first values from it,
// so a test must not change that form's state. Tests that resize, rename or switch pages build a
// window of their own. The functions ending in _data fill a table, and QtTest then runs the
// function of the same name once per row.
class tst_MainWindowForm : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the tests and before the _data functions, which is why those can already
    // use the pointers in ui.
    void initTestCase();
    void cleanupTestCase();
    // QtTest runs the slots in the order they are declared.
    void autoConnectionFindsEveryHandler();
    void pageControls_data();
    void pageControls();
    void actions_data();
    void actions();
    void menusAndToolBars();
    void builtInTexts_data();
    void builtInTexts();
    void resourcePictures_data();
    void resourcePictures();
    void windowKeepsAnExistingObjectName();
    void resizingMovesOnlyTheCanvasAndTrees();
    void screenshots();

private:
    // Owns the controls, actions and bars that setupUi creates under it. It has to be a
    // HandlerWindow, since the slots to connect are looked up in the window passed to setupUi.
    HandlerWindow *m_window = nullptr;
    // Holds plain pointers into the object tree of m_window and owns none of the objects, so those
    // pointers are valid only as long as the window lives.
    Ui_MainWindow *ui = nullptr;
};

// Order matters here: fonts first, so that the controls are created with them, then the message
// handler, then the form, and last the old handler again.
void tst_MainWindowForm::initTestCase()
{
    // Chinese built-in texts must render as text in the screenshots: the form asks for Tahoma, which this
    // machine lacks, so Tahoma and the application font are mapped to WenQuanYi Zen Hei.
    const int fontId = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"));
    // addApplicationFont gives -1 when the file is missing or unreadable. The suite then goes on
    // with the fonts at hand; what suffers is the look of the screenshots, not the checked values.
    if (fontId >= 0) {
        // value(0) yields an empty string when the font reports no family, where indexing an empty
        // list would fail.
        const QString family = QFontDatabase::applicationFontFamilies(fontId).value(0);
        // A substitution affects which font is drawn, not what QFont::family() returns. The tests
        // further down can therefore still compare family names with "Tahoma".
        QFont::insertSubstitution(QStringLiteral("Tahoma"), family);
        QFont appFont(family);
        // A size in pixels keeps the text equally large whatever resolution the screen reports, so
        // the screenshots stay comparable.
        appFont.setPixelSize(12);
        QApplication::setFont(appFont);
    }

    // The list has to start empty, because the connection test takes any entry in it as a failure
    // of the setup.
    g_messages.clear();
    // The handler is active just for the next three statements. The call returns the handler that
    // was in place, which recordMessage needs for forwarding.
    g_previousHandler = qInstallMessageHandler(recordMessage);
    m_window = new HandlerWindow;
    ui = new Ui_MainWindow;
    // Creates the controls and, at its end, connects the slots by name. The warnings that
    // autoConnectionFindsEveryHandler looks for arise in this call.
    ui->setupUi(m_window);
    // From here on messages go straight to the earlier handler. A warning from a later test thus
    // cannot slip into g_messages and be taken for a setup fault.
    qInstallMessageHandler(g_previousHandler);
}

void tst_MainWindowForm::cleanupTestCase()
{
    // The window goes first and takes its whole object tree along. The form object is then a set
    // of stale pointers, which its deletion does not follow.
    delete m_window;
    delete ui;
}

// Checks the connection from three sides: no warning during the setup, the expected number of
// handlers, and one real click. Silence alone would also result if slots had been dropped from
// HandlerWindow.
void tst_MainWindowForm::autoConnectionFindsEveryHandler()
{
    // connectSlotsByName warns "No matching signal for ..." for a handler without its object or signal, and
    // about ambiguous names; the setup must be silent.
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));

    // Guards the silent setup above: a slot that is missing, or that lost its on_ prefix, causes
    // no warning but does change this count.
    int handlers = 0;
    // methodOffset skips what is inherited from QMainWindow, so the loop sees just the methods
    // HandlerWindow declares itself.
    const QMetaObject *mo = m_window->metaObject();
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).name().startsWith("on_"))
            ++handlers;
    // One per slot declared in HandlerWindow. The number has to change together with that list. A
    // slot with a default argument would add two, because moc lists the shortened form as a method
    // of its own.
    QCOMPARE(handlers, 237);

    // One handler through the real connection: a click on the add-period button reaches its slot's signal.
    QSignalSpy spy(ui->btAddPeriod, &QToolButton::clicked);
    // click() emits clicked once, and only on an enabled button. The spy counts the signal; the
    // connected slot has an empty body and leaves nothing to observe.
    ui->btAddPeriod->click();
    QCOMPARE(spy.count(), 1);
}

// One row per control whose first state matters to the editor. The row tag is the member name in
// the form, which pageControls compares with the object name.
void tst_MainWindowForm::pageControls_data()
{
    // The objects are passed as QObject pointers so that one table can hold all control classes;
    // pageControls finds the real class again by casting.
    QTest::addColumn<QObject *>("object");
    QTest::addColumn<QString>("className");
    // The limits and the value are QVariants because their type differs per control, and because
    // an invalid QVariant marks a control without a range.
    QTest::addColumn<QVariant>("minimum");
    QTest::addColumn<QVariant>("maximum");
    QTest::addColumn<QVariant>("value");
    // Whether the form itself leaves the control enabled. Being greyed out through a disabled
    // parent does not count.
    QTest::addColumn<bool>("enabledByForm");

// For controls with a numeric state. Check boxes and radio buttons use 0 to 1, with 1 for checked.
// Stacks, tabs and combo boxes use the first and last index and the current one.
#define RANGE(name, cls, lo, hi, val, en) \
    QTest::newRow(#name) << static_cast<QObject *>(ui->name) << QStringLiteral(cls) << QVariant(lo) << QVariant(hi) << QVariant(val) << en
// For controls without a range. Both limits stay invalid, and the value is text: pageControls
// fills it for date and time editors, while for line edits, labels and plain buttons the row tests
// name, class and enabled state.
#define STATE(name, cls, val, en) \
    QTest::newRow(#name) << static_cast<QObject *>(ui->name) << QStringLiteral(cls) << QVariant() << QVariant() << QVariant(QStringLiteral(val)) << en
    // Two pages, so the last index is 1, and page 0 is in front at the start. The screenshots test
    // relies on the same page numbers.
    RANGE(swShow, "QStackedWidget", 0, 1, 0, true);
    // Three pages with the last in front: the value is what the form sets, not simply the first
    // index.
    RANGE(swProgram, "QStackedWidget", 0, 2, 2, true);
    RANGE(cbPeriod, "QCheckBox", 0, 1, 0, true);
    RANGE(rbBackground_Color, "QRadioButton", 0, 1, 1, true);
    RANGE(rbBackground_Graphic, "QRadioButton", 0, 1, 0, true);
    STATE(edtBGGraphicPath, "QLineEdit", "", false);
    RANGE(cbBGMusic, "QCheckBox", 0, 1, 0, true);
    RANGE(hSliderBGTransparency, "QSlider", 0, 100, 0, true);
    // The volume slider, the music path and its button start disabled, in step with cbBGMusic,
    // which starts unchecked.
    RANGE(hSliderBGVolume, "QSlider", 0, 100, 100, false);
    STATE(edtBGMusicPath, "QLineEdit", "", false);
    // A push button without a check state. Its invalid minimum keeps pageControls out of the
    // branch that demands a checkable button.
    STATE(btBGMusic, "QPushButton", "", false);
    STATE(lbBGColor, "QLabel", "", false);
    // Program numbers start at 1, so the spin box refuses 0.
    RANGE(sbProgram_No, "QSpinBox", 1, 1024, 1, true);
    RANGE(sbPlayCount, "QSpinBox", 1, 100, 1, true);
    RANGE(rbPlayCount, "QRadioButton", 0, 1, 1, true);
    RANGE(rbPlayTime, "QRadioButton", 0, 1, 0, true);
    // Compared as hh:mm:ss whatever format the editor displays, so seconds are covered as well.
    STATE(tePlayTime, "QTimeEdit", "01:00:00", true);
    RANGE(cbMonday, "QCheckBox", 0, 1, 1, true);
    RANGE(cbThursday, "QCheckBox", 0, 1, 1, true);
    RANGE(cbSunday, "QCheckBox", 0, 1, 1, true);
    RANGE(cbWednesday, "QCheckBox", 0, 1, 1, true);
    RANGE(cbTuesday, "QCheckBox", 0, 1, 1, true);
    RANGE(cbFriday, "QCheckBox", 0, 1, 1, true);
    RANGE(cbSaturday, "QCheckBox", 0, 1, 1, true);
    // The editor displays HH:mm, as the displayFormat rows of builtInTexts_data say. The stored
    // time still has seconds, and they are part of the comparison.
    STATE(tedtTimeClose, "QTimeEdit", "23:59:00", true);
    STATE(tedtTimeOpen, "QTimeEdit", "00:00:00", true);
    STATE(dateEdit_End, "QDateEdit", "2015-01-01", true);
    STATE(dateEdit_Begin, "QDateEdit", "2014-01-01", true);
    RANGE(cbAdapt, "QCheckBox", 0, 1, 0, true);
    RANGE(sbPosX, "QSpinBox", 0, 9999, 0, true);
    RANGE(hSliderElementTransparency, "QSlider", 0, 100, 100, true);
    RANGE(sbPosY, "QSpinBox", 0, 9999, 0, true);
    // Width and height start at 8 but may go down to 1; a size of 0 cannot be entered, unlike the
    // positions above, which begin at 0.
    RANGE(sbElementWidth, "QSpinBox", 1, 9999, 8, true);
    RANGE(sbElementHeight, "QSpinBox", 1, 9999, 8, true);
    RANGE(swElement, "QStackedWidget", 0, 6, 6, true);
    RANGE(cbContinuousMove, "QCheckBox", 0, 1, 0, true);
    RANGE(swEffective, "QStackedWidget", 0, 1, 1, true);
    // The form leaves this combo box without items: the last index is 0 - 1 = -1, and with nothing
    // to choose the current index is -1 too. The other combo rows with 0, -1, -1 read the same
    // way. Adding an item in the form would break such a row.
    RANGE(cbbContinuous_Speed, "QComboBox", 0, -1, -1, true);
    RANGE(sbContinueInterval, "QSpinBox", 0, 9999, 0, true);
    RANGE(hSliderInterval, "QSlider", 0, 100, 0, true);
    RANGE(rbContinuous_ToLeft, "QRadioButton", 0, 1, 1, true);
    RANGE(rbContinuous_ToTop, "QRadioButton", 0, 1, 0, true);
    RANGE(rbContinuous_ToRight, "QRadioButton", 0, 1, 0, true);
    RANGE(cbbEffective_In, "QComboBox", 0, -1, -1, true);
    RANGE(cbbEffective_Out, "QComboBox", 0, -1, -1, true);
    // The times for in and out have a minimum of 1, while the stay time may be 0.
    RANGE(sbTime_Out, "QSpinBox", 1, 9999, 1, true);
    RANGE(sbTime_Stay, "QSpinBox", 0, 9999, 0, true);
    RANGE(sbTime_In, "QSpinBox", 1, 9999, 1, true);
    // A checkable group box, checked at the start. It passes through the QGroupBox branch of
    // pageControls, unlike gbAlign below, which has no check box.
    RANGE(gbEffective_Graphic, "QGroupBox", 0, 1, 1, true);
    RANGE(sbTime_In_Graphic, "QSpinBox", 1, 9999, 1, true);
    RANGE(sbTime_Out_Graphic, "QSpinBox", 1, 9999, 1, true);
    RANGE(sbTime_Stay_Graphic, "QSpinBox", 0, 9999, 0, true);
    RANGE(cbbEffective_In_Graphic, "QComboBox", 0, -1, -1, true);
    RANGE(cbbEffective_Out_Graphic, "QComboBox", 0, -1, -1, true);
    RANGE(cbbTimeZone, "QComboBox", 0, -1, -1, true);
    RANGE(cbLunar, "QCheckBox", 0, 1, 0, true);
    RANGE(cbClockDate, "QCheckBox", 0, 1, 0, true);
    RANGE(cbClockWeek, "QCheckBox", 0, 1, 0, true);
    RANGE(cbClockTime, "QCheckBox", 0, 1, 0, true);
    RANGE(cbbFormatLunar, "QComboBox", 0, -1, -1, true);
    RANGE(cbb_sizeLunar, "QComboBox", 0, -1, -1, true);
    RANGE(cbbFormatDate, "QComboBox", 0, 2, 0, true);
    RANGE(cbbFormatWeek, "QComboBox", 0, 2, 0, true);
    // Four items, so the last index is 3. The matching items row in builtInTexts_data lists the
    // same four formats, and a new format has to be added in both tables.
    RANGE(cbbFormatTime, "QComboBox", 0, 3, 0, true);
    RANGE(cbb_sizeClockDate, "QComboBox", 0, -1, -1, true);
    RANGE(cbb_sizeClockWeek, "QComboBox", 0, -1, -1, true);
    RANGE(cbb_sizeClockTime, "QComboBox", 0, -1, -1, true);
    // None of the three alignment buttons is checked by the form; the same holds for the clock
    // mode buttons below. The form alone therefore gives no valid choice for these groups.
    RANGE(rbClockAlignBottom, "QRadioButton", 0, 1, 0, true);
    RANGE(rbClockAlignTop, "QRadioButton", 0, 1, 0, true);
    RANGE(rbClockAlignCenter, "QRadioButton", 0, 1, 0, true);
    RANGE(sbClockTextInsert, "QSpinBox", 0, 99, 0, true);
    RANGE(cbClockLine, "QCheckBox", 0, 1, 0, true);
    // The four sort fields share the range 1 to 4 and start at 1, 2, 3 and 4, so the first order
    // has no duplicates. The spin boxes themselves do not prevent equal numbers later.
    RANGE(sb_clockSort_lunar, "QSpinBox", 1, 4, 1, true);
    RANGE(sb_clockSort_date, "QSpinBox", 1, 4, 2, true);
    RANGE(sb_clockSort_week, "QSpinBox", 1, 4, 3, true);
    RANGE(sb_clockSort_time, "QSpinBox", 1, 4, 4, true);
    RANGE(rbClockAnalog, "QRadioButton", 0, 1, 0, true);
    RANGE(rbClockText, "QRadioButton", 0, 1, 0, true);
    RANGE(rbClockTicks, "QRadioButton", 0, 1, 0, true);
    RANGE(rbClockPixmap, "QRadioButton", 0, 1, 0, true);
    RANGE(swClockTicks, "QStackedWidget", 0, 1, 1, true);
    // Five hour mark styles against three for the minute marks in the next row; the two lists are
    // not the same and an index of 3 or 4 is valid for hours alone.
    RANGE(cbbScaleTypeHour, "QComboBox", 0, 4, 0, true);
    RANGE(cbbScaleTypeMinute, "QComboBox", 0, 2, 0, true);
    RANGE(cbb_sizeScaleNumber, "QComboBox", 0, -1, -1, true);
    RANGE(cbb_sizeAppend_front, "QComboBox", 0, -1, -1, true);
    RANGE(cbb_sizeUnit, "QComboBox", 0, -1, -1, true);
    RANGE(cbb_sizeNumber, "QComboBox", 0, -1, -1, true);
    RANGE(cbLine_count, "QCheckBox", 0, 1, 0, true);
    RANGE(sbInsert_count, "QSpinBox", 0, 99, 0, true);
    RANGE(cbb_sizeAppend_behind, "QComboBox", 0, -1, -1, true);
    RANGE(swMode_Count, "QStackedWidget", 0, 2, 0, true);
    RANGE(cbMinute, "QCheckBox", 0, 1, 1, true);
    RANGE(rbReverse, "QRadioButton", 0, 1, 1, true);
    RANGE(cbbFormat_timing, "QComboBox", 0, 3, 0, true);
    RANGE(cbSecond, "QCheckBox", 0, 1, 1, true);
    STATE(dtTarget, "QDateTimeEdit", "2000-01-01 00:00:00", true);
    RANGE(rbForword, "QRadioButton", 0, 1, 0, true);
    RANGE(cbHour, "QCheckBox", 0, 1, 1, true);
    RANGE(cbDay, "QCheckBox", 0, 1, 1, true);
    RANGE(rbCelsius, "QRadioButton", 0, 1, 1, true);
    RANGE(rbFahrenheit, "QRadioButton", 0, 1, 0, true);
    RANGE(cbWidth_border, "QCheckBox", 0, 1, 0, true);
    RANGE(cbColor_border, "QCheckBox", 0, 1, 0, true);
    RANGE(sbWidth_border, "QSpinBox", 0, 99, 0, true);
    RANGE(cbBgColor, "QCheckBox", 0, 1, 0, true);
    RANGE(cbStyle_text, "QCheckBox", 0, 1, 0, true);
    RANGE(cbColor_text, "QCheckBox", 0, 1, 0, true);
    RANGE(cbSize_text, "QCheckBox", 0, 1, 0, true);
    RANGE(cbFont_text, "QCheckBox", 0, 1, 0, true);
    RANGE(sbSize_text, "QSpinBox", 0, 99, 0, true);
    RANGE(cbBold, "QCheckBox", 0, 1, 0, true);
    RANGE(cbItalics, "QCheckBox", 0, 1, 0, true);
    RANGE(cbUnderline, "QCheckBox", 0, 1, 0, true);
    RANGE(cbWidth_cell, "QCheckBox", 0, 1, 0, true);
    RANGE(cbHeight_cell, "QCheckBox", 0, 1, 0, true);
    RANGE(cbAlign_h_cell, "QCheckBox", 0, 1, 0, true);
    RANGE(cbAlign_v_cell, "QCheckBox", 0, 1, 0, true);
    RANGE(sbWidth_cell, "QSpinBox", 0, 1024, 0, true);
    RANGE(sbHeight_cell, "QSpinBox", 0, 99, 0, true);
    // Index 1 is the middle entry of left, center, right.
    RANGE(cbbAlign_h, "QComboBox", 0, 2, 1, true);
    RANGE(cbbAlign_v, "QComboBox", 0, 2, 1, true);
    RANGE(sbTime_In_table, "QSpinBox", 1, 9999, 1, true);
    RANGE(sbTime_Out_table, "QSpinBox", 1, 9999, 1, true);
    RANGE(sbTime_Stay_table, "QSpinBox", 0, 9999, 0, true);
    RANGE(cbbEffective_In_table, "QComboBox", 0, -1, -1, true);
    RANGE(cbbEffective_Out_table, "QComboBox", 0, -1, -1, true);
    RANGE(cbbAlign_h_table, "QComboBox", 0, 2, 1, true);
    // Starts at index 0, top, whereas the cell setting cbbAlign_v above starts at 1, center.
    RANGE(cbbAlign_v_table, "QComboBox", 0, 2, 0, true);
    RANGE(cbContinue_up, "QCheckBox", 0, 1, 0, true);
    RANGE(sbSpeed_table, "QSpinBox", 1, 10, 1, true);
    RANGE(sbInterval_table, "QSpinBox", 0, 128, 0, true);
    // Three tabs with the second one in front at the start.
    RANGE(twRTFresh, "QTabWidget", 0, 2, 1, true);
    RANGE(cbb_size_res, "QComboBox", 0, -1, -1, true);
    // The real-time sizes have a minimum of 8 in both dimensions, in the edit fields here and in
    // the task fields below.
    RANGE(sbHeight_rt_edit, "QSpinBox", 8, 9999, 32, true);
    RANGE(sbWidth_rt_edit, "QSpinBox", 8, 9999, 128, true);
    RANGE(sbPosY_rt_edit, "QSpinBox", 0, 9999, 0, true);
    RANGE(sbPosX_rt_edit, "QSpinBox", 0, 9999, 0, true);
    RANGE(sbRectID_task, "QSpinBox", 0, 9999, 0, true);
    RANGE(cbRectClear, "QCheckBox", 0, 1, 0, true);
    RANGE(cbRectReset, "QCheckBox", 0, 1, 1, true);
    RANGE(sbPosX_rt_task, "QSpinBox", 0, 9999, 0, true);
    RANGE(sbPosY_rt_task, "QSpinBox", 0, 9999, 0, true);
    RANGE(sbWidth_rt_task, "QSpinBox", 8, 9999, 128, true);
    RANGE(sbHeight_rt_task, "QSpinBox", 8, 9999, 32, true);
    RANGE(cbNo_stretch, "QCheckBox", 0, 1, 0, true);
    RANGE(sbResID_task, "QSpinBox", 0, 9999, 0, true);
    STATE(edtTask, "QLineEdit", "", false);
    RANGE(cbPartRes, "QCheckBox", 0, 1, 0, true);
    // A group box without a check box, so it has neither range nor value and ends in the last
    // branch of pageControls.
    STATE(gbAlign, "QGroupBox", "", false);
    RANGE(cbbHorizontal, "QComboBox", 0, 2, 0, true);
    RANGE(cbbVertical, "QComboBox", 0, 2, 0, true);
    RANGE(cbPlayTime_rt, "QCheckBox", 0, 1, 0, true);
    // Disabled by the form, in step with cbPlayTime_rt above, which starts unchecked. The range is
    // still checked, since limits hold for disabled controls too.
    RANGE(sbPlayTime_rt, "QSpinBox", 0, 99999999, 0, false);
    RANGE(swInfo, "QStackedWidget", 0, 1, 1, true);
#undef RANGE
#undef STATE
}

// Reads the state of one control back in a common form, limits plus current value, and compares it
// with the row. The cast chain picks the first class that fits.
void tst_MainWindowForm::pageControls()
{
    QFETCH(QObject *, object);
    QFETCH(QString, className);
    QFETCH(QVariant, minimum);
    QFETCH(QVariant, maximum);
    QFETCH(QVariant, value);
    QFETCH(bool, enabledByForm);

    QVERIFY(object);
    // The object name has to equal the member name, because the connection by name works from
    // object names and the slots are named after the members.
    QCOMPARE(object->objectName(), QString::fromLatin1(QTest::currentDataTag()));
    // Compares the exact class. A cast would also accept a subclass, for instance a QTimeEdit
    // where a QDateTimeEdit is expected.
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);

    auto *widget = qobject_cast<QWidget *>(object);
    QVERIFY(widget);
    // Qt sets this attribute when a widget is disabled by an explicit setEnabled(false).
    // isEnabled() would also be false for a control that merely sits in a disabled parent, and
    // could not tell the two cases apart.
    QCOMPARE(!widget->testAttribute(Qt::WA_ForceDisabled), enabledByForm);

    // The limits stay invalid unless a branch sets them, which is what STATE rows expect: two
    // invalid values compare as equal.
    QVariant lo, hi, current;
    if (auto *spin = qobject_cast<QSpinBox *>(object)) {
        lo = spin->minimum(); hi = spin->maximum(); current = spin->value();
    } else if (auto *slider = qobject_cast<QSlider *>(object)) {
        // There is no column for the orientation, so it is checked here for the sliders in the
        // table.
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        lo = slider->minimum(); hi = slider->maximum(); current = slider->value();
    } else if (auto *stack = qobject_cast<QStackedWidget *>(object)) {
        // The last index is the page count less one: swElement with seven pages gives 6. The same
        // rule is used for tabs and combo boxes, where an empty one gives -1.
        lo = 0; hi = stack->count() - 1; current = stack->currentIndex();
    } else if (auto *tabs = qobject_cast<QTabWidget *>(object)) {
        lo = 0; hi = tabs->count() - 1; current = tabs->currentIndex();
    } else if (auto *combo = qobject_cast<QComboBox *>(object)) {
        lo = 0; hi = combo->count() - 1; current = combo->currentIndex();
    } else if (auto *button = qobject_cast<QAbstractButton *>(object); button && minimum.isValid()) {
        // Reached just for buttons whose row has a range. A row that gives a range to a button
        // without a check state is a mistake in the table and fails here.
        QVERIFY(button->isCheckable());
        lo = 0; hi = 1; current = button->isChecked() ? 1 : 0;
    } else if (auto *box = qobject_cast<QGroupBox *>(object); box && box->isCheckable()) {
        lo = 0; hi = 1; current = box->isChecked() ? 1 : 0;
    } else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(object)) {
        // QTimeEdit and QDateEdit derive from QDateTimeEdit, so the cast succeeds for all three.
        // The class name decides which part is read and in which format the table has to give it.
        if (className == QLatin1String("QTimeEdit"))
            current = dateTime->time().toString(QStringLiteral("hh:mm:ss"));
        else if (className == QLatin1String("QDateEdit"))
            current = dateTime->date().toString(Qt::ISODate);
        else
            current = dateTime->dateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    } else {
        // Labels, line edits, push buttons and plain group boxes end here. No state is read from
        // them, so a text in such a control is not tested by this function.
        current = QString();
    }
    QCOMPARE(lo, minimum);
    QCOMPARE(hi, maximum);
    // Comparing as text lets numbers and dates share one check: a spin box value of 128 becomes
    // "128" on both sides.
    QCOMPARE(current.toString(), value.toString());
}

// One row per action of the form. builtInTexts_data repeats the texts and shortcuts, so changing
// one of them touches both tables.
void tst_MainWindowForm::actions_data()
{
    QTest::addColumn<QAction *>("action");
    QTest::addColumn<QString>("iconPath");
    // True where the form gives the action its own Tahoma font; the others must not report that
    // family.
    QTest::addColumn<bool>("tahoma");
    // The object name of the one menu or tool bar that holds the action, or empty if none of them
    // does.
    QTest::addColumn<QString>("placedIn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
// The row tag comes from the member name, so a failure names the action, and actions() can compare
// the tag with the object name.
#define ACTION(name, icon, font, placed, text, key) \
    QTest::newRow(#name) << ui->name << QStringLiteral(icon) << font << QStringLiteral(placed) << QStringLiteral(text) << QStringLiteral(key)
    // Read in full: the picture path, its own Tahoma font, found in menu_F alone, the text with
    // its mnemonic, and the shortcut in Qt's portable spelling.
    ACTION(actionNew, ":/png48/images/48/programs.png", true, "menu_F", "新建节目组(&N)", "Ctrl+N");
    ACTION(actionOpen, ":/png/images/open.png", true, "menu_F", "打开(&O)", "Ctrl+O");
    ACTION(actionSave, ":/png/images/save.png", true, "menu_F", "保存(&S)", "Ctrl+S");
    ACTION(actionSaveAs, ":/png/images/saveAs.png", true, "menu_F", "另存(&A)", "");
    // Belongs to no menu or tool bar in the form. Code that wants to show such an action has to
    // place it itself.
    ACTION(actionExport, ":/actions/images/actions/export.png", true, "", "导出(&E)", "");
    ACTION(actionReopen, ":/actions/images/actions/reopen.png", true, "menu_F", "最近打开(&R)", "");
    ACTION(actionExit, ":/png/images/exit.png", true, "menu_F", "退出(&X)", "");
    ACTION(actionSetting, ":/png48/images/48/set.png", true, "menu_S", "项目设置(&S)", "");
    ACTION(actionSendAll, ":/png48/images/48/sendAll.png", true, "", "群发节目", "");
    ACTION(actionComandAll, ":/actions/images/actions/comandall.png", true, "", "群发指令", "");
    ACTION(actionCloseDevice, ":/actions/images/actions/closedevice.png", true, "menu_O", "关屏", "");
    ACTION(actionOpenDevice, ":/actions/images/actions/opendevice.png", true, "menu_O", "开屏", "");
    ACTION(actionClearScreen, ":/png48/images/48/clear.png", true, "menu_O", "清屏", "");
    ACTION(actionCancelSpots, ":/actions/images/actions/cancelspots.png", true, "", "取消插播", "");
    ACTION(actionCancelAlarm, ":/actions/images/actions/cancelalarm.png", true, "", "取消报警", "");
    ACTION(actionTiming, ":/png48/images/48/timing.png", true, "menu_O", "校时", "");
    ACTION(actionSetLight, ":/png48/images/48/light.png", true, "menu_O", "亮度设置", "");
    ACTION(actionSetPower, ":/png48/images/48/power.png", true, "menu_O", "开关机设置", "");
    ACTION(actionAbout, ":/png/images/about.png", true, "menu_A", "关于软件(&A)", "");
    ACTION(actionSearch, ":/png48/images/48/search.png", true, "mainToolBar", "查找屏", "");
    ACTION(actionProgram, ":/png48/images/48/program.png", true, "toolBar", "节目", "");
    ACTION(actionMedia, ":/png48/images/48/media.png", true, "toolBar", "视频", "");
    ACTION(actionText, ":/png48/images/48/text.png", true, "toolBar", "文字", "");
    ACTION(actionPic, ":/png48/images/48/pic.png", true, "toolBar", "图片", "");
    ACTION(actionClock, ":/png48/images/48/clock.png", true, "toolBar", "时钟", "");
    ACTION(actionTime, ":/png48/images/48/time.png", true, "toolBar", "计时", "");
    ACTION(actionTemperature, ":/png48/images/48/temp.png", true, "toolBar", "温度", "");
    ACTION(actionHumid, ":/png48/images/48/humid.png", true, "toolBar", "湿度", "");
    ACTION(actionTable, ":/png48/images/48/table.png", true, "toolBar", "表格", "");
    ACTION(actionDelete, ":/png48/images/48/delete.png", true, "toolBar_2", "删除", "");
    ACTION(actionSend, ":/png48/images/48/send.png", true, "toolBar_2", "发送", "");
    // From here on most rows expect no Tahoma font; actionRTFresh near the end is the exception.
    ACTION(actionExportToUSB, ":/png48/images/48/usb.png", false, "toolBar_2", "导入USB", "");
    ACTION(actionExpandHorizontal, ":/actions/images/actions/expandhorizontal.png", false, "", "水平扩展", "");
    ACTION(actionExpandVertical, ":/actions/images/actions/expandvertical.png", false, "", "垂直扩展", "");
    ACTION(actionExpandAll, ":/actions/images/actions/expandall.png", false, "", "扩展", "");
    ACTION(actionDeviceSet, ":/png48/images/48/set1.png", false, "menu_S", "硬件设置", "");
    ACTION(actionRename, ":/actions/images/actions/rename.png", false, "", "重命名", "");
    ACTION(actionCopy, ":/png/images/copy.png", false, "", "复制", "");
    ACTION(actionPaste, ":/png/images/paste.png", false, "", "粘贴", "");
    ACTION(actionUp, ":/png48/images/48/up.png", false, "", "上移", "");
    ACTION(actionDown, ":/png48/images/48/down.png", false, "", "下移", "");
    // Shares picture and text with actionSend but is an action of its own, with its own slot, and
    // is not on a tool bar.
    ACTION(actionSendOne, ":/png48/images/48/send.png", false, "", "发送", "");
    ACTION(actionSetNet, ":/actions/images/actions/setnet.png", false, "menu_S", "网络设置", "");
    ACTION(actionUpgrade, ":/actions/images/actions/upgrade.png", false, "menu_A", "升级控制卡", "");
    ACTION(actionSetNet_device, ":/actions/images/actions/setnet_device.png", false, "", "设备网络设置", "");
    ACTION(actionUpdate, ":/actions/images/actions/update.png", false, "menu_A", "软件升级", "");
    ACTION(actionHository, ":/actions/images/actions/hository.png", false, "menu_M", "历史查询", "");
    ACTION(actionLog, ":/actions/images/actions/log.png", false, "menu_M", "日志", "");
    ACTION(actionManage_user, ":/actions/images/actions/manage_user.png", false, "menu_M", "用户管理", "");
    ACTION(actionManage_device, ":/actions/images/actions/manage_device.png", false, "menu_M", "设备管理", "");
    ACTION(actionRelogin, ":/actions/images/actions/relogin.png", false, "menu_A", "返回登录", "");
    ACTION(actionClear_task, ":/png48/images/48/clear.png", false, "", "清除", "");
    ACTION(actionResend, ":/png/images/redo.png", false, "", "重发", "");
    ACTION(actionClearAll_task, ":/png48/images/48/clear.png", false, "", "全部清除", "");
    ACTION(actionReboot, ":/png48/images/48/reboot.png", false, "menu_O", "reboot", "");
    ACTION(actionRTFresh, ":/png48/images/48/rtFresh.png", true, "toolBar", "实时播放", "");
    ACTION(actionDhcp, ":/actions/images/actions/dhcp.png", false, "menu_A", "dhcp", "");
#undef ACTION
}

// Checks one action on its own and where it is placed. The order within the menus and tool bars is
// the concern of menusAndToolBars.
void tst_MainWindowForm::actions()
{
    QFETCH(QAction *, action);
    QFETCH(QString, iconPath);
    QFETCH(bool, tahoma);
    QFETCH(QString, placedIn);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);

    QVERIFY(action);
    QCOMPARE(action->objectName(), QString::fromLatin1(QTest::currentDataTag()));
    // The window has to be the parent: that makes the action a child which the connection by name
    // can find, and it ties the action's lifetime to the window.
    QCOMPARE(action->parent(), m_window);
    QVERIFY(!action->isCheckable());
    QVERIFY(action->isEnabled());
    QVERIFY(action->isVisible());
    QCOMPARE(action->text(), text);
    // toString() uses the portable form by default, so "Ctrl+N" compares equal whatever the
    // platform or language displays.
    QCOMPARE(action->shortcut().toString(), shortcut);
    // family() returns the requested name even where another font is drawn, so this holds with the
    // substitution set in initTestCase. For rows with false, any other family will do.
    QCOMPARE(action->font().family() == QLatin1String("Tahoma"), tahoma);

    // Every action shows a picture, in the menus as on the tool bars.
    QVERIFY(!iconPath.isEmpty());
    // The file has to be checked separately, since a QIcon made from a missing path is not null;
    // it merely has no picture to draw.
    QVERIFY2(QFile::exists(iconPath), qPrintable(iconPath));
    QVERIFY(!action->icon().isNull());
    // QIcon has no comparison of its own, so both icons are rendered at 48 by 48 and compared
    // pixel by pixel.
    QCOMPARE(action->icon().pixmap(48, 48).toImage(), QIcon(iconPath).pixmap(48, 48).toImage());

    // Collects the menus and tool bars holding the action. The associated widgets also include the
    // button a tool bar creates for it, so other classes are filtered out.
    QStringList holders;
    const auto widgets = action->associatedWidgets();
    for (QWidget *w : widgets)
        if (qobject_cast<QMenu *>(w) || qobject_cast<QToolBar *>(w))
            holders << w->objectName();
    // An action in two places gives two names and fails. The empty case is handled apart because a
    // list built from an empty string would still have one entry.
    QCOMPARE(holders, placedIn.isEmpty() ? QStringList() : QStringList{placedIn});
}

// Describes a menu, menu bar or tool bar as a list of names in display order. A separator becomes
// "-". An entry that opens a submenu gives the menu's name, since the names in the form are set on
// the menus and not on their actions.
static QStringList actionNames(const QWidget *holder)
{
    QStringList names;
    const auto list = holder->actions();
    for (const QAction *a : list)
        names << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
    return names;
}

// Checks content and order of the bars and the window's fixed settings. Since the whole list is
// compared, an added, removed or moved entry or separator fails.
void tst_MainWindowForm::menusAndToolBars()
{
    // menuBar() and statusBar() create a new bar when the window has none, so a check for null
    // would prove nothing; comparing with the form's own pointers does.
    QCOMPARE(m_window->menuBar(), ui->menuBar);
    QCOMPARE(m_window->statusBar(), ui->statusBar);
    QCOMPARE(actionNames(ui->menuBar), QStringList({"menu_F", "menu_S", "menu_O", "menu_M", "menu_L", "menu_A"}));
    // Save As is offered beside Save: its copy is the operator's only way to a project file
    // outside work/.
    QCOMPARE(actionNames(ui->menu_F),
             QStringList({"actionNew", "actionOpen", "actionSave", "actionSaveAs", "-", "actionReopen", "-", "actionExit"}));
    QCOMPARE(actionNames(ui->menu_S), QStringList({"actionSetting", "actionDeviceSet", "actionSetNet"}));
    // The leading "-" is a separator ahead of the first action and is part of the expected layout.
    QCOMPARE(actionNames(ui->menu_O), QStringList({"-", "actionCloseDevice", "actionOpenDevice", "-", "actionTiming",
                                                   "actionClearScreen", "-", "actionSetLight", "actionSetPower", "actionReboot"}));
    QCOMPARE(actionNames(ui->menu_M), QStringList({"actionManage_user", "actionManage_device", "actionHository", "actionLog"}));
    // The language menu has no entries in the form itself.
    QVERIFY(ui->menu_L->actions().isEmpty());
    QCOMPARE(actionNames(ui->menu_A), QStringList({"actionAbout", "-", "actionUpgrade", "actionUpdate", "-", "actionRelogin", "actionDhcp"}));

    const QList<QToolBar *> bars = {ui->mainToolBar, ui->toolBar, ui->toolBar_2};
    // findChildren returns the bars in child order, so this fixes both their order and that there
    // is no fourth one.
    QCOMPARE(m_window->findChildren<QToolBar *>(), bars);
    for (QToolBar *bar : bars) {
        QCOMPARE(m_window->toolBarArea(bar), Qt::TopToolBarArea);
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    QCOMPARE(ui->mainToolBar->iconSize(), QSize(64, 48));
    QCOMPARE(ui->toolBar->iconSize(), QSize(54, 48));
    QCOMPARE(ui->toolBar_2->iconSize(), QSize(64, 48));
    QCOMPARE(ui->toolBar->font().family(), QStringLiteral("Tahoma"));
    // With this policy a right click is not handled by the bar but passed on to its parent. The
    // window needs the same setting, checked below, or QMainWindow would offer its own menu for
    // hiding tool bars.
    QCOMPARE(ui->toolBar->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(actionNames(ui->mainToolBar), QStringList({"actionSearch"}));
    QCOMPARE(actionNames(ui->toolBar), QStringList({"actionProgram", "actionMedia", "actionText", "actionClock", "actionPic",
                                                    "actionTemperature", "actionTime", "actionHumid", "actionTable", "actionRTFresh"}));
    QCOMPARE(actionNames(ui->toolBar_2), QStringList({"actionDelete", "actionSend", "actionExportToUSB"}));

    // Both trees hide their header, whose item reads "1".
    for (QTreeWidget *tree : {ui->twProgram, ui->twDevices}) {
        QVERIFY(tree->isHeaderHidden());
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("1"));
        QCOMPARE(tree->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(tree->contextMenuPolicy(), Qt::NoContextMenu);
    }
    QCOMPARE(m_window->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(m_window->font().family(), QStringLiteral("Tahoma"));
    // HandlerWindow was created without a name, so setupUi gave it this one;
    // windowKeepsAnExistingObjectName covers the other case.
    QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(m_window->centralWidget(), ui->centralWidget);
    QCOMPARE(ui->scrollShow->widget(), ui->scrollAreaWidgetContents);
    // Lets the scroll area stretch its content to the visible part, so the canvas follows when the
    // window grows.
    QVERIFY(ui->scrollShow->widgetResizable());
}

// One row per text, each with the way to read it. A list of texts is written as one string joined
// with "|", so no single item may contain that character.
void tst_MainWindowForm::builtInTexts_data()
{
    QTest::addColumn<QObject *>("object");
    // Selects the branch in builtInTexts, and the object must be of the class that branch casts
    // to: "headers" needs a table, "items" a combo box, "tabs" a tab widget.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    // Numbers the rows, so that a failing one can be found in this long list.
    int row = 0;
// The tag joins number, member name and kind: the first row is "1 actionNew text" and the second
// "2 actionNew toolTip".
#define TEXT(name, kind, value) \
    QTest::addRow("%d %s %s", ++row, #name, kind) << static_cast<QObject *>(ui->name) << QStringLiteral(kind) << QStringLiteral(value)
    TEXT(actionNew, "text", "新建节目组(&N)");
    // The ampersand marks the mnemonic in the text and is not drawn in menus, but a tool tip would
    // show it, so the tip is written without it.
    TEXT(actionNew, "toolTip", "新建节目组(N)");
    TEXT(actionNew, "shortcut", "Ctrl+N");
    TEXT(actionOpen, "text", "打开(&O)");
    TEXT(actionOpen, "shortcut", "Ctrl+O");
    TEXT(actionSave, "text", "保存(&S)");
    TEXT(actionSave, "shortcut", "Ctrl+S");
    TEXT(actionSaveAs, "text", "另存(&A)");
    TEXT(actionExport, "text", "导出(&E)");
    TEXT(actionReopen, "text", "最近打开(&R)");
    TEXT(actionExit, "text", "退出(&X)");
    TEXT(actionSetting, "text", "项目设置(&S)");
    TEXT(actionSendAll, "text", "群发节目");
    TEXT(actionComandAll, "text", "群发指令");
    TEXT(actionCloseDevice, "text", "关屏");
    TEXT(actionOpenDevice, "text", "开屏");
    TEXT(actionClearScreen, "text", "清屏");
    TEXT(actionCancelSpots, "text", "取消插播");
    TEXT(actionCancelAlarm, "text", "取消报警");
    TEXT(actionTiming, "text", "校时");
    TEXT(actionSetLight, "text", "亮度设置");
    TEXT(actionSetPower, "text", "开关机设置");
    TEXT(actionAbout, "text", "关于软件(&A)");
    TEXT(actionSearch, "text", "查找屏");
    TEXT(actionProgram, "text", "节目");
    TEXT(actionMedia, "text", "视频");
    TEXT(actionText, "text", "文字");
    TEXT(actionPic, "text", "图片");
    TEXT(actionClock, "text", "时钟");
    TEXT(actionTime, "text", "计时");
    TEXT(actionTemperature, "text", "温度");
    TEXT(actionHumid, "text", "湿度");
    TEXT(actionTable, "text", "表格");
    TEXT(actionDelete, "text", "删除");
    TEXT(actionSend, "text", "发送");
    TEXT(actionExportToUSB, "text", "导入USB");
    TEXT(actionExpandHorizontal, "text", "水平扩展");
    TEXT(actionExpandVertical, "text", "垂直扩展");
    TEXT(actionExpandAll, "text", "扩展");
    TEXT(actionDeviceSet, "text", "硬件设置");
    TEXT(actionRename, "text", "重命名");
    TEXT(actionCopy, "text", "复制");
    TEXT(actionPaste, "text", "粘贴");
    TEXT(actionUp, "text", "上移");
    TEXT(actionDown, "text", "下移");
    TEXT(actionSendOne, "text", "发送");
    TEXT(actionSendOne, "toolTip", "发送");
    TEXT(actionSetNet, "text", "网络设置");
    TEXT(actionUpgrade, "text", "升级控制卡");
    TEXT(actionSetNet_device, "text", "设备网络设置");
    TEXT(actionUpdate, "text", "软件升级");
    TEXT(actionHository, "text", "历史查询");
    TEXT(actionLog, "text", "日志");
    TEXT(actionManage_user, "text", "用户管理");
    TEXT(actionManage_device, "text", "设备管理");
    TEXT(actionRelogin, "text", "返回登录");
    TEXT(actionClear_task, "text", "清除");
    TEXT(actionResend, "text", "重发");
    TEXT(actionClearAll_task, "text", "全部清除");
    TEXT(actionReboot, "text", "reboot");
    TEXT(actionReboot, "toolTip", "reboot");
    TEXT(actionRTFresh, "text", "实时播放");
    TEXT(actionDhcp, "text", "dhcp");
    // For menus, "text" means the title; for the tool bars further down it means the window title,
    // and for group boxes the box title.
    TEXT(menu_F, "text", "文件(&F)");
    TEXT(menu_S, "text", "设置(&S)");
    TEXT(menu_O, "text", "操作(&O)");
    TEXT(menu_L, "text", "语言(&L)");
    TEXT(menu_A, "text", "关于(&A)");
    TEXT(menu_M, "text", "管理(&M)");
    TEXT(toolBar, "text", "toolBar");
    TEXT(toolBar_2, "text", "toolBar_2");
    TEXT(gbProject, "text", "项目信息");
    TEXT(btnSetScreenParam, "text", "项目设置");
    TEXT(lbName_project, "text", "项目名");
    TEXT(ledtName_project, "text", "项目");
    TEXT(lbWH_project, "text", "屏幕宽高");
    TEXT(lbWHValue_project, "text", "128*128");
    TEXT(gbLinkDevices, "text", "关联设备");
    // Six columns. Their order is what code filling the table by column number depends on.
    TEXT(tableLinkDevice, "headers", "设备名|屏幕大小匹配|宽|高|ID|IP");
    TEXT(cbPeriod, "text", "使用时段");
    TEXT(gbBackGround, "text", "背景");
    TEXT(rbBackground_Color, "text", "颜色");
    TEXT(rbBackground_Graphic, "text", "图片");
    TEXT(btBGColorEdit, "text", "...");
    TEXT(btBGGraphicSelect, "text", "...");
    TEXT(cbBGMusic, "text", "音乐");
    TEXT(lbBGTransparency, "text", "透明度");
    TEXT(lbBGVolume, "text", "音量");
    TEXT(lbBGTransparency100, "text", "0%");
    TEXT(btBGMusic, "text", "...");
    // Matches the first value of hSliderBGVolume, which is 100; the transparency label above reads
    // 0% because its slider starts at 0.
    TEXT(lbBGVolume100, "text", "100%");
    TEXT(gbPropertyProgram, "text", "节目属性");
    TEXT(lbProgram_No, "text", "节目号");
    TEXT(lbProgram_No_2, "text", "节目名");
    TEXT(rbPlayCount, "text", "循环播放");
    TEXT(rbPlayTime, "text", "定长播放");
    TEXT(gbPlayPeriod, "text", "播放时段");
    TEXT(cbMonday, "text", "星期一");
    TEXT(cbTuesday, "text", "星期二");
    TEXT(cbWednesday, "text", "星期三");
    TEXT(cbThursday, "text", "星期四");
    TEXT(cbFriday, "text", "星期五");
    TEXT(cbSaturday, "text", "星期六");
    TEXT(cbSunday, "text", "星期日");
    TEXT(lbPlayPeriod, "text", "播放时段");
    TEXT(label, "text", "-");
    // No seconds are displayed, although the stored value has them.
    TEXT(tedtTimeOpen, "displayFormat", "HH:mm");
    TEXT(tedtTimeClose, "displayFormat", "HH:mm");
    TEXT(lbDateBegin, "text", "起始日期:");
    TEXT(lbDateEnd, "text", "截止日期:");
    TEXT(gbArea, "text", "区域");
    TEXT(cbAdapt, "text", "自适应");
    TEXT(lbPosX, "text", "起点X");
    TEXT(lbPosY, "text", "起点Y");
    TEXT(lbElementWidth, "text", "宽");
    TEXT(lbElementHeight, "text", "高");
    TEXT(lbElementTransparency, "text", "透明度");
    TEXT(lbElementTransparency100, "text", "100%");
    TEXT(gbMedia, "text", "视屏处理");
    TEXT(tableMedia, "headers", "视频文件|导入|音量|时长");
    TEXT(gbEffective, "text", "特效");
    TEXT(cbContinuousMove, "text", "连续移动");
    TEXT(lbContinuous_Speed, "text", "速度");
    TEXT(gbInterval, "text", "间隔");
    TEXT(lbInterval100, "text", "100%");
    TEXT(rbContinuous_ToLeft, "text", "连续左移");
    TEXT(rbContinuous_ToTop, "text", "连续上移");
    TEXT(rbContinuous_ToRight, "text", "连续右移");
    TEXT(btNoEffective, "text", "无特效");
    TEXT(btEffectiveRandom, "text", "随机");
    TEXT(lbIn, "text", "进入");
    TEXT(lbOut, "text", "退出");
    TEXT(lbStay, "text", "停留");
    TEXT(lbSec_In, "text", "0.1秒");
    TEXT(lbSec_Out, "text", "0.1秒");
    TEXT(lbSec_Stay, "text", "0.1秒");
    TEXT(gbEditor, "text", "编辑器");
    TEXT(gbGraphicList, "text", "图片列表");
    TEXT(gbEffective_Graphic, "text", "特效");
    TEXT(btNoEffective_Graphic, "text", "无特效");
    TEXT(btEffectiveRandom_Graphic, "text", "随机");
    TEXT(lbIn_Graphic, "text", "进入");
    TEXT(lbOut_Graphic, "text", "退出");
    TEXT(lbStay_Graphic, "text", "停留");
    TEXT(lbSec_In_Graphic, "text", "0.1秒");
    TEXT(lbSec_Out_Graphic, "text", "0.1秒");
    TEXT(lbSec_Stay_Graphic, "text", "0.1秒");
    TEXT(gbClockTxt, "text", "文本");
    TEXT(cbLunar, "text", "农历");
    TEXT(cbClockDate, "text", "日期");
    TEXT(cbClockWeek, "text", "星期");
    TEXT(cbClockTime, "text", "时间");
    // Three items, in line with the last index of 2 for cbbFormatDate in pageControls_data.
    TEXT(cbbFormatDate, "items", "yyyy-MM-dd|yyyy/MM/dd|yyyy年MM月dd日");
    TEXT(cbbFormatWeek, "items", "星期日|Sunday|SUN");
    TEXT(cbbFormatTime, "items", "hh:mm:ss|hh时mm分ss秒|hh:mm|hh时mm分");
    TEXT(rbClockAlignBottom, "text", "居下");
    TEXT(rbClockAlignTop, "text", "居上");
    TEXT(rbClockAlignCenter, "text", "居中");
    TEXT(lbClockTextInsert, "text", "文本间隔");
    TEXT(cbClockLine, "text", "串成一行");
    TEXT(gbClockMode, "text", "时间模式");
    TEXT(rbClockAnalog, "text", "模拟时钟");
    TEXT(rbClockText, "text", "数字时钟");
    TEXT(rbClockTicks, "text", "刻度线");
    TEXT(rbClockPixmap, "text", "图片");
    TEXT(lbClockHour, "text", "时针");
    TEXT(lbClockMinute, "text", "分针");
    TEXT(lbClockSecond, "text", "秒针");
    TEXT(lbScaleHour, "text", "时标");
    TEXT(lbScaleMinute, "text", "分标");
    TEXT(lbScaleNumber, "text", "数字时标");
    // The hour list is the minute list below plus two number styles at the end, so equal indexes
    // mean the same shape in both.
    TEXT(cbbScaleTypeHour, "items", "直线|圆点|矩形|数字|全数字");
    TEXT(cbbScaleTypeMinute, "items", "直线|圆点|矩形");
    TEXT(gbSet_countBase, "text", "设置");
    TEXT(lbNumber_fontSet, "text", "数字");
    TEXT(lbUnit_fontSet, "text", "单位");
    TEXT(cbLine_count, "text", "串成一行");
    TEXT(lbInsert_count, "text", "间距");
    TEXT(lbAppend_front, "text", "前附加");
    TEXT(lbAppend_behind, "text", "后附加");
    TEXT(lbStyle_timing, "text", "时间格式");
    // The first entry is the one selected at the start, since the current index of this combo box
    // is 0.
    TEXT(cbbFormat_timing, "items", "0天0时0分0秒|0:00:00:00|0D00h00m00s|0days0hours0minute0second");
    TEXT(cbDay, "text", "天");
    TEXT(cbHour, "text", "时");
    TEXT(cbMinute, "text", "分");
    TEXT(cbSecond, "text", "秒");
    TEXT(rbForword, "text", "顺时针");
    TEXT(rbReverse, "text", "逆时针");
    TEXT(lbTarget, "text", "目标时间");
    TEXT(lbFormat_temp, "text", "温度格式");
    TEXT(rbCelsius, "text", "℃");
    TEXT(rbFahrenheit, "text", "℉");
    TEXT(gbBorder_bg, "text", "边框及背景");
    TEXT(cbWidth_border, "text", "宽度");
    TEXT(cbColor_border, "text", "颜色");
    TEXT(cbBgColor, "text", "背景色");
    TEXT(gbText, "text", "文字");
    TEXT(cbStyle_text, "text", "样式");
    TEXT(cbColor_text, "text", "颜色");
    TEXT(cbSize_text, "text", "大小");
    TEXT(cbFont_text, "text", "字体");
    TEXT(cbBold, "text", "粗体");
    TEXT(cbItalics, "text", "斜体");
    TEXT(cbUnderline, "text", "下划线");
    TEXT(gbCell, "text", "单元格");
    TEXT(cbWidth_cell, "text", "宽");
    TEXT(cbHeight_cell, "text", "高");
    TEXT(cbAlign_h_cell, "text", "水平对齐");
    TEXT(cbAlign_v_cell, "text", "垂直对齐");
    TEXT(cbbAlign_h, "items", "left|center|right");
    TEXT(cbbAlign_h_table, "items", "left|center|right");
    TEXT(cbbAlign_v, "items", "top|center|bottom");
    TEXT(cbbAlign_v_table, "items", "top|center|bottom");
    TEXT(lbFile_table, "text", "文件名");
    TEXT(btnOpen_table, "text", "打开文件");
    TEXT(btnEdit_table, "text", "编辑");
    TEXT(gbEffective_table, "text", "特效");
    TEXT(btNoEffective_table, "text", "无特效");
    TEXT(btEffectiveRandom_table, "text", "随机");
    TEXT(lbIn_table, "text", "进入");
    TEXT(lbOut_table, "text", "退出");
    TEXT(lbStay_table, "text", "停留");
    TEXT(lbSec_In_table, "text", "0.1秒");
    TEXT(lbSec_Out_table, "text", "0.1秒");
    TEXT(lbSec_Stay_table, "text", "0.1秒");
    TEXT(lbAlignH_table, "text", "水平对齐");
    TEXT(lbAlignV_table, "text", "垂直对齐");
    TEXT(cbContinue_up, "text", "连续上移");
    TEXT(lbSpeed_table, "text", "速度");
    TEXT(lbCount_page, "text", "页数");
    TEXT(lbInterval_table, "text", "间隔");
    // The order of the titles is the order of the tab indexes that the screenshots test selects:
    // 0, 1 and 2.
    TEXT(twRTFresh, "tabs", "资源编辑|区域编辑|实时发送");
    TEXT(lbInfo_show, "text", "0");
    TEXT(lbText_res, "text", "文本");
    TEXT(lbID_res, "text", "资源ID:");
    TEXT(lbID_show, "text", "0");
    TEXT(lbRectID_edit, "text", "区域号:");
    TEXT(lbRectID_show, "text", "0");
    TEXT(lbPosX_rt_edit, "text", "起点X");
    TEXT(lbPosX_rt_task, "text", "起点X");
    TEXT(lbPosY_rt_edit, "text", "起点Y");
    TEXT(lbPosY_rt_task, "text", "起点Y");
    TEXT(lbWidth_rt_edit, "text", "宽");
    TEXT(lbWidth_rt_task, "text", "宽");
    TEXT(lbHeight_rt_edit, "text", "高");
    TEXT(lbHeight_rt_task, "text", "高");
    TEXT(lbRectID_task, "text", "区域号");
    TEXT(lbResID_task, "text", "资源号");
    TEXT(cbRectClear, "text", "clear");
    TEXT(cbRectReset, "text", "RectReset");
    TEXT(cbNo_stretch, "text", "no_stretch");
    TEXT(cbPartRes, "text", "partRes");
    TEXT(lbHorizontal, "text", "Horizontal");
    TEXT(cbbHorizontal, "items", "left|center|right");
    TEXT(lbVertical, "text", "Vertical");
    TEXT(cbbVertical, "items", "top|center|bottom");
    TEXT(cbPlayTime_rt, "text", "播放时间控制(秒)");
    TEXT(btnSend_rt, "text", "发送");
    // The leading space belongs to the text; the comparison is exact and does not trim.
    TEXT(btnSendAll_rt, "text", " 全发送");
    TEXT(gbDeviceParam, "text", "硬件信息");
    TEXT(lbDevice_type, "text", "型号:");
    TEXT(lbShowDevice_Type, "text", "KV-310");
    TEXT(lbDevice_name, "text", "设备名:");
    TEXT(lbShowDevice_name, "text", "LED");
    TEXT(lbDevice_width, "text", "宽:");
    TEXT(lbShowDevice_width, "text", "128");
    TEXT(lbDevice_height, "text", "高:");
    TEXT(lbShowDevice_height, "text", "128");
    TEXT(lbDevice_polorityData, "text", "数据极性:");
    TEXT(lbShowDevice_polarityData, "text", "高");
    TEXT(lbDevice_polarityOE, "text", "OE极性:");
    TEXT(lbShowDevice_polarityOE, "text", "高");
    TEXT(btnSetDeviceParam, "text", "硬件设置");
    TEXT(btnSetPower, "text", "定时开关机");
    TEXT(btnSetLight, "text", "亮度设置");
    // Seven columns, in the order of their column numbers.
    TEXT(twTask_run, "headers", "内容|目标|状态|反馈信息|发送者|提交时间|处理时间");
#undef TEXT
}

// Joins the column titles with "|", the form the table of expected texts uses. It needs a header
// item in each column, because the item is used without a check.
static QString headerTexts(const QTableWidget *table)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << table->horizontalHeaderItem(c)->text();
    return texts.join(QLatin1Char('|'));
}

// Reads one text in the way its kind asks for and compares it exactly, mnemonic ampersands and
// spaces included.
void tst_MainWindowForm::builtInTexts()
{
    QFETCH(QObject *, object);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QVERIFY(object);

    QString actual;
    if (kind == QLatin1String("text")) {
        // Menus, tool bars and group boxes have no "text" property and need their own getter.
        // Labels, buttons, line edits and actions do have one and are read through it; a missing
        // property would yield an empty string and fail the comparison.
        if (auto *menu = qobject_cast<QMenu *>(object))
            actual = menu->title();
        else if (auto *bar = qobject_cast<QToolBar *>(object))
            actual = bar->windowTitle();
        else if (auto *box = qobject_cast<QGroupBox *>(object))
            actual = box->title();
        else
            actual = object->property("text").toString();
    } else if (kind == QLatin1String("toolTip")) {
        actual = object->property("toolTip").toString();
    } else if (kind == QLatin1String("shortcut")) {
        // The cast result is used directly here and in the branches below, so a row's kind must
        // suit its object.
        actual = qobject_cast<QAction *>(object)->shortcut().toString();
    } else if (kind == QLatin1String("displayFormat")) {
        actual = qobject_cast<QDateTimeEdit *>(object)->displayFormat();
    } else if (kind == QLatin1String("headers")) {
        actual = headerTexts(qobject_cast<QTableWidget *>(object));
    } else if (kind == QLatin1String("items")) {
        auto *combo = qobject_cast<QComboBox *>(object);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        actual = items.join(QLatin1Char('|'));
    } else if (kind == QLatin1String("tabs")) {
        auto *tabs = qobject_cast<QTabWidget *>(object);
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        actual = titles.join(QLatin1Char('|'));
    } else {
        // Catches a misspelt kind in the table, which would otherwise look like a wrong text.
        QFAIL(qPrintable(kind));
    }
    QCOMPARE(actual, expected);
}

// Lists pictures by name so that a file dropped from the resources is noticed, including ones that
// no action in this form uses.
void tst_MainWindowForm::resourcePictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // File names without folder and ending; the loop below turns "add" into
    // ":/png48/images/48/add.png".
    const char *const icons48[] = {
        "add", "clear", "clock", "del", "delete", "dev_svr", "devices", "down", "humid", "light", "media", "pic",
        "power", "program", "programs", "reboot", "rtFresh", "safe", "save", "screen", "screen_lost", "search",
        "send", "sendAll", "set", "set1", "soundtext", "table", "temp", "text", "time", "timing", "up", "usb"};
    for (const char *name : icons48)
        QTest::newRow(name) << QStringLiteral(":/png48/images/48/%1.png").arg(QLatin1String(name)) << QSize(48, 48);
    // These lie under another resource prefix but have the same size of 48 by 48. The entries with
    // a slash are files in a subfolder. "save" occurs in both lists, so its row tag appears twice;
    // the path tells the two apart.
    const char *const icons[] = {"about", "copy", "exit", "open", "paste", "redo", "save", "saveAs", "unit", "user",
                                 "language/0", "language/1", "language/2", "language/3"};
    for (const char *name : icons)
        QTest::newRow(name) << QStringLiteral(":/png/images/%1.png").arg(QLatin1String(name)) << QSize(48, 48);
    // The one picture that is not an icon, which is why the size is a column of the table and not
    // a constant in the test.
    QTest::newRow("login background") << QStringLiteral(":/png/images/login_back.png") << QSize(340, 210);
}

void tst_MainWindowForm::resourcePictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // The image is null when the path does not exist or the data cannot be decoded, so one check
    // covers both.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
}

// setupUi names the window only if it has no name yet. The first half gives it one beforehand, the
// second leaves it unnamed.
void tst_MainWindowForm::windowKeepsAnExistingObjectName()
{
    QMainWindow window;
    // Has to come before setupUi; set afterwards, the name would hold in any case and the test
    // would prove nothing.
    window.setObjectName(QStringLiteral("Editor"));
    Ui_MainWindow form;
    form.setupUi(&window);
    QCOMPARE(window.objectName(), QStringLiteral("Editor"));

    QMainWindow unnamed;
    Ui_MainWindow form2;
    form2.setupUi(&unnamed);
    QCOMPARE(unnamed.objectName(), QStringLiteral("MainWindow"));
    // The start size comes from the form. The window is not shown, so no window manager has had a
    // chance to change it.
    QCOMPARE(unnamed.size(), QSize(960, 642));
}

// Compares the geometry of four areas at two window sizes. The extra space has to go to the
// canvas, while the trees keep their width and the property strip its height.
void tst_MainWindowForm::resizingMovesOnlyTheCanvasAndTrees()
{
    // A window of its own, so the resizing does not touch the shared one. A plain QMainWindow
    // declares no on_ slots, so its setup connects nothing by name.
    QMainWindow window;
    Ui_MainWindow form;
    form.setupUi(&window);
    // Layouts are applied to shown windows; without this the geometries would not follow the
    // resizing.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Pending resize and layout events have to be handled before the geometry is read, or the old
    // values would come back. The list order is strip, program tree, canvas, device tree, and the
    // indexes below rely on it.
    const auto measure = [&]() {
        QCoreApplication::processEvents();
        return QList<QRect>{form.swShow->geometry(), form.twProgram->geometry(), form.scrollShow->geometry(),
                            form.twDevices->geometry()};
    };
    // Set explicitly although the form starts at this size, because showing the window may have
    // altered it and the differences below count from exactly 960 by 642.
    window.resize(960, 642);
    const QList<QRect> small = measure();
    window.resize(1300, 900);
    const QList<QRect> large = measure();

    for (const QList<QRect> &g : {small, large}) {
        // Fixed at both sizes: 240 for the strip's height, 160 for the width of the program tree
        // and 200 for that of the device tree.
        QCOMPARE(g[0].height(), 240);
        QCOMPARE(g[1].width(), 160);
        QCOMPARE(g[3].width(), 200);
    }
    // The window grows by 1300 - 960 = 340 in width. As the trees keep theirs, all of it goes to
    // the canvas.
    QCOMPARE(large[2].width() - small[2].width(), 340);
    // In height it grows by 900 - 642 = 258. The strip stays at 240, so the canvas and both trees,
    // which stand side by side, each gain the full amount.
    QCOMPARE(large[2].height() - small[2].height(), 258);
    QCOMPARE(large[1].height() - small[1].height(), 258);
    QCOMPARE(large[3].height() - small[3].height(), 258);
    // The strip keeps its height but follows the full change in width.
    QCOMPARE(large[0].width() - small[0].width(), 340);
}

// Writes two pictures for people to look at: the whole window, and a sheet with the pages of the
// property strip. It checks that they can be made and saved, not what they show.
void tst_MainWindowForm::screenshots()
{
    // The macro has to be a string literal, because the compiler joins it with the folder name
    // that follows.
    const QString folder = QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow");
    // Creates missing parent folders too, and also succeeds when the folder is already there, so
    // repeated runs work.
    QVERIFY(QDir().mkpath(folder));

    QMainWindow window;
    Ui_MainWindow form;
    form.setupUi(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(folder + QStringLiteral("/window.png")));

    // Every page of the property strip, one below the other.
    struct Page { const char *name; int strip, program, element, tab, info; };
    // One row per page: a caption, then the index for each nested stack or tab widget from the
    // outside in, with -1 for "leave as it is". The row {"media", 0, 2, 0, -1, -1} selects strip
    // 0, program page 2 and element page 0. A new page in the form needs a row here to appear on
    // the sheet.
    const Page pages[] = {
        {"screen", 0, 0, -1, -1, -1}, {"program", 0, 1, -1, -1, -1}, {"media", 0, 2, 0, -1, -1},
        {"text", 0, 2, 1, -1, -1}, {"picture", 0, 2, 2, -1, -1}, {"clock", 0, 2, 3, -1, -1},
        {"counter", 0, 2, 4, -1, -1}, {"table", 0, 2, 5, -1, -1}, {"real-time resources", 0, 2, 6, 0, -1},
        {"real-time rectangles", 0, 2, 6, 1, -1}, {"real-time sending", 0, 2, 6, 2, -1},
        {"device buttons", 1, -1, -1, -1, 0}, {"device tasks", 1, -1, -1, -1, 1}};
    QList<QImage> strips;
    for (const Page &p : pages) {
        // The outer stack is set first and has an index in each row; the inner ones are touched
        // only where the row names a page, since -1 is no valid index.
        form.swShow->setCurrentIndex(p.strip);
        if (p.program >= 0) form.swProgram->setCurrentIndex(p.program);
        if (p.element >= 0) form.swElement->setCurrentIndex(p.element);
        if (p.tab >= 0) form.twRTFresh->setCurrentIndex(p.tab);
        if (p.info >= 0) form.swInfo->setCurrentIndex(p.info);
        // Lets the newly chosen page be laid out before it is grabbed.
        QCoreApplication::processEvents();
        // Grabs just the strip. The pictures are stored in the order of the rows, so the index in
        // strips is also the index in pages.
        strips << form.swShow->grab().toImage();
    }
    // The window is not resized in the loop, so the first strip's width serves for all of them.
    const int width = strips.first().width();
    // Each entry takes 20 pixels for the caption and 240 for the strip, whose fixed height
    // resizingMovesOnlyTheCanvasAndTrees checks. With 13 pages the sheet is 13 * 260 = 3380 pixels
    // high.
    QImage sheet(width, strips.size() * (240 + 20), QImage::Format_RGB32);
    // A new QImage has undefined content, so the caption bands would show random pixels without
    // this.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < strips.size(); ++i) {
        // Entry i starts at i * 260: for i = 2 the caption is at 520 and the picture runs from 540
        // to 779, just above the next caption at 780. A different strip height means changing 240,
        // 20 and 260 together.
        painter.drawText(QRect(4, i * 260, width, 20), Qt::AlignVCenter, QString::fromLatin1(pages[i].name));
        painter.drawImage(QPoint(0, i * 260 + 20), strips[i]);
    }
    // Painting has to be finished before the image is saved, as the painter would otherwise still
    // be active on it.
    painter.end();
    QVERIFY(sheet.save(folder + QStringLiteral("/pages.png")));
}

// Provides main() with a QApplication, which the fonts and widgets need before initTestCase runs.
// The moc file is included below because the classes with Q_OBJECT are defined in this source file
// and not in a header.
QTEST_MAIN(tst_MainWindowForm)
#include "tst_mainwindowform.moc"
