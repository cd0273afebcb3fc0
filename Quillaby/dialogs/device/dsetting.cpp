// The device settings dialog: construction, page switch, texts and the project-size page. The
// device, network and advanced pages are in dsetting_device.cpp.
#include "dsetting.h"
#include "ui_dsetting.h"

#include "appglobals.h"
#include "emptyhint.h"
#include "cdlgapnset.h"
#include "cdlgsetnet_device.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "devicemodels.h"
#include "language.h"
#include "languagewidgets.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>

#include <memory>

// Builds the settings dialog, ties its switches to the inputs they enable, fills and turns its
// pages and puts its texts into the current language. openSettingDialog makes the dialog once,
// loads its texts, points the device centre at a record and only then calls showPage, which fills
// a page from that record. The project size travels through iProjectWidth and iProjectHeight
// instead: setProjectSize stores them, OK overwrites them from the spin boxes. The prompt texts
// are shared state that loadLanguage replaces before it copies some into labels. These
// initialisers match the fields of dSettingTexts by position, so both must keep the same order.
dSettingTexts gSettingTexts = {
    QStringLiteral("自动切换"),
    QStringLiteral("亮了几行?"),
    QStringLiteral("请确认显示状态"),
    QStringLiteral("当前无设备或无选中设备,仅预览功能或设置USB!"),
    QStringLiteral("请确认描点正确并保存文件?"),
    QStringLiteral("智能设置未保存!"),
    QStringLiteral("发送前请完善走线表!"),
    QStringLiteral("该行第一点出错!"),
    QStringLiteral("请导入配置文件!"),
    QStringLiteral("请确认您要修改选中设备的网络参数?"),
};

namespace {


} // namespace

// Each opening makes a dialog of its own on the current device record, without a parent.
std::function<void(QWidget *)> dSetting::openWifiDialog = [](QWidget *) { CDlgSetNet_device::run(); };
std::function<void(QWidget *)> dSetting::openApnDialog = [](QWidget *) { CDlgAPNSet::run(); };

// setupUi has to come first, as everything after it reaches through ui to widgets that do not
// exist before. Where a control drives others, the order of setting its state and connecting it
// matters: a change made before the connect is not passed on.
dSetting::dSetting(QWidget *parent)
    : QDialog(parent)
    , iProjectWidth(128)
    , iProjectHeight(128)
    , ui(new Ui_dSetting)
    , iRoutingNo(0)
    , p_timer(nullptr)
    , p_lstRoutePoint(nullptr)
    , bParamLoaded(false)
    , bAdvancedOpen(false)
{
    ui->setupUi(this);
    setModal(true);

    // Power page: immediate switching or a timetable, each enabling its own group.
    ui->rbPowerTiming->setAutoExclusive(true);
    ui->rbPower->setAutoExclusive(true);
    ui->rbPowerTiming->setChecked(true);
    connect(ui->rbPowerTiming, &QRadioButton::toggled, ui->gbPowerTiming, &QWidget::setEnabled);
    connect(ui->rbPower, &QRadioButton::toggled, ui->gbPower, &QWidget::setEnabled);

    // Brightness page: the fixed slider and the four timed rows follow their switches; the
    // read-only spin boxes mirror the sliders.
    ui->rbLightFixed->setAutoExclusive(true);
    ui->rbLightPeriod->setAutoExclusive(true);
    ui->rbLightFixed->setChecked(true);
    connect(ui->rbLightFixed, &QRadioButton::toggled, ui->hsLightFixed, &QWidget::setEnabled);
    connect(ui->rbLightFixed, &QRadioButton::toggled, ui->sb_LightFixed, &QWidget::setEnabled);
    connect(ui->hsLightFixed, &QSlider::valueChanged, ui->sb_LightFixed, &QSpinBox::setValue);
    // Checked once the fixed button's connections exist: with both buttons under one parent this
    // unchecks rbLightFixed, whose toggled(false) disables hsLightFixed and sb_LightFixed. Done
    // before those connects, the fixed inputs would keep the enabled state the form gave them.
    ui->rbLightPeriod->setChecked(true);
    connect(ui->rbLightPeriod, &QRadioButton::toggled, ui->gbLightPeriod, &QWidget::setEnabled);
    const QList<QCheckBox *> rows = {ui->cbLight_time1, ui->cbLight_time2, ui->cbLight_time3, ui->cbLight_time4};
    const QList<QTimeEdit *> times = {ui->tedtLightTime1, ui->tedtLightTime2, ui->tedtLightTime3, ui->tedtLightTime4};
    const QList<QSlider *> sliders = {ui->hsLightTime1, ui->hsLightTime2, ui->hsLightTime3, ui->hsLightTime4};
    const QList<QSpinBox *> levels = {ui->sb_Light1, ui->sb_Light2, ui->sb_Light3, ui->sb_Light4};
    // The four lists are parallel: index i must name the same timed row in each, so a new row
    // needs an entry in all of them.
    for (int i = 0; i < rows.size(); ++i) {
        connect(rows[i], &QCheckBox::toggled, times[i], &QWidget::setEnabled);
        connect(rows[i], &QCheckBox::toggled, sliders[i], &QWidget::setEnabled);
        connect(rows[i], &QCheckBox::toggled, levels[i], &QWidget::setEnabled);
        connect(sliders[i], &QSlider::valueChanged, levels[i], &QSpinBox::setValue);
        // Flips the box only after its connections are made, so the row's time, slider and level
        // take the enabled state that matches it. A box the form leaves unchecked therefore starts
        // checked with its three inputs enabled.
        rows[i]->toggle();
    }

    // Wizard: the automatic switching, and the polarity and colour radio buttons by id.
    for (QCheckBox *automatic : {ui->cbAuto_data, ui->cbAuto_OE, ui->cbAuto_RGB})
        connect(automatic, &QCheckBox::clicked, this, &dSetting::refreshTimer);
    // The ids given here are the values setDataPolar, setOEPolar and setColorPolar receive, so
    // renumbering a button changes what those slots are told. idClicked is emitted for a click but
    // not for setChecked, so code can show a polarity without running the slot.
    grpDataPolar.addButton(ui->rbA_data, 0);
    grpDataPolar.addButton(ui->rbB_data, 1);
    grpOEPolar.addButton(ui->rbA_OE, 0);
    grpOEPolar.addButton(ui->rbB_OE, 1);
    grpColorPolar.addButton(ui->rbRGB_A, 0);
    grpColorPolar.addButton(ui->rbRGB_B, 1);
    grpColorPolar.addButton(ui->rbRGB_C, 2);
    connect(&grpDataPolar, &QButtonGroup::idClicked, this, &dSetting::setDataPolar);
    connect(&grpOEPolar, &QButtonGroup::idClicked, this, &dSetting::setOEPolar);
    connect(&grpColorPolar, &QButtonGroup::idClicked, this, &dSetting::setColorPolar);
    ui->twModubleRouting->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the scans that the chosen group height can be stored with are offered.
    connect(ui->sbStatus_RGBGroupH, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { limitScanChoices(); });
    // valueChanged reports only later changes, so the group height the form starts with needs this
    // first call.
    limitScanChoices();

    // The clock periods, in MHz; the record keeps the index.
    ui->cboTimePeriod->clear();
    // The position is what counts: 5.0 is index 0, 12.5 is index 7 and 25.0 is index 13. Inserting
    // or reordering a period would make stored indexes mean another clock.
    for (double mhz : {5.0, 6.0, 7.5, 8.8, 9.4, 10.7, 11.5, 12.5, 13.6, 15.0, 16.7, 18.7, 21.4, 25.0})
        ui->cboTimePeriod->addItem(QString::number(mhz, 'f', 1));

    connect(ui->rbSvr, &QRadioButton::toggled, ui->ledtIP, &QWidget::setEnabled);
    p_lstRoutePoint = new QList<QPair<int, int>>;

    // The parameter-file button is pressed by the program only.
    ui->btnSetByLoad->setEnabled(false);
    ui->btnSetByLoad->hide();

    // The relative path is resolved against the working directory. A picture that cannot be loaded
    // leaves the pixmap null, and the label then shows the model's name instead.
    const QPixmap picture(QStringLiteral("images/c0.png"));
    if (!picture.isNull())
        ui->lbDeviceImage->setPixmap(picture.scaledToHeight(200));
    else
        ui->lbDeviceImage->setText(ui->cboDeviceMode->currentText());

    // A size beyond the model's largest is kept, and the page says the controller cannot show it.
    ui->lbSizeWarning->hide();
    QPalette warning = ui->lbSizeWarning->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
    ui->lbSizeWarning->setPalette(warning);
    // The warning depends on width, height and model together, so a change to any of the three
    // recomputes it from the current values of all.
    connect(ui->sbProjectWidth, QOverload<int>::of(&QSpinBox::valueChanged), this, &dSetting::showSizeWarning);
    connect(ui->sbProjectHeight, QOverload<int>::of(&QSpinBox::valueChanged), this, &dSetting::showSizeWarning);
    connect(ui->cboDeviceMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &dSetting::showSizeWarning);

    ui->cboType->clear();
    ui->cboType->addItem(QStringLiteral("C0"));
    ui->cboType->addItem(QStringLiteral("C1"));

    // The controllers take seven brightness levels.
    for (QSlider *slider : {ui->hsLightFixed, ui->hsLightTime1, ui->hsLightTime2, ui->hsLightTime3, ui->hsLightTime4})
        slider->setMaximum(7);
}

// Deleting ui frees only the structure of pointers; the widgets are children of the dialog and go
// with its base class afterwards. The route list has no parent and must be deleted here.
dSetting::~dSetting()
{
    if (p_timer) {
        p_timer->deleteLater();
        p_timer = nullptr;
    }
    delete p_lstRoutePoint;
    p_lstRoutePoint = nullptr;
    delete ui;
}

void dSetting::showPage(int page)
{
    // The wizard's routing step enlarges the dialog; every page comes back at 400 x 320, centred.
    restoreSmallSize();
    static const char *const titles[] = {"DeviceSet", "PowerSet", "BrightSet", "SmartSet", "AdvanceSet", "ProjectSet"};
    // Keeps the index inside titles, whose order must match the pages of swSet.
    if (page < 0 || page > 5)
        return;
    const QString key = QLatin1String(titles[page]);
    setWindowTitle(langText(key, key));
    switch (page) {
    case 0:
        showDeviceParam();
        bParamLoaded = false;
        ui->btnSetByLoad->setEnabled(false);
        break;
    case 1:
        showPeriodPower();
        break;
    case 2:
        showLight();
        break;
    case 4:
        // Off only while the device centre is linked to the server; without a device centre the
        // inner test is false and the button stays enabled.
        ui->btnDeviceIntelligent->setEnabled(!(gDMCenter && gDMCenter->bLinkSvr));
        break;
    case 5:
        showProjectSize();
        break;
    default:
        break;
    }
    // The page is turned last, once its values are filled in. Page 3 has no case of its own and is
    // turned to without being filled here.
    ui->swSet->setCurrentIndex(page);
}

// The spin boxes clamp to their range while the members keep the size as given, so the two can
// differ until OK reads the boxes back.
void dSetting::setProjectSize(int width, int height)
{
    iProjectWidth = width;
    iProjectHeight = height;
    showProjectSize();
}

void dSetting::showProjectSize()
{
    ui->sbProjectWidth->setValue(iProjectWidth);
    ui->sbProjectHeight->setValue(iProjectHeight);
    // setValue emits nothing when the value is unchanged, so the warning is also refreshed
    // directly; otherwise showing the same size again could leave an outdated one.
    showSizeWarning();
}

// An empty text from sizeBeyondModelText means the size fits, which is what hides the label.
void dSetting::showSizeWarning()
{
    const QString text = sizeBeyondModelText(deviceModel(ui->cboDeviceMode->currentText()), ui->sbProjectWidth->value(),
                                             ui->sbProjectHeight->value());
    ui->lbSizeWarning->setText(text);
    ui->lbSizeWarning->setVisible(!text.isEmpty());
}

void dSetting::on_btnOK_clicked()
{
    // Stored before accept, because accept ends a running exec() and its caller then reads the
    // members. Cancel leaves them as setProjectSize set them.
    iProjectWidth = ui->sbProjectWidth->value();
    iProjectHeight = ui->sbProjectHeight->value();
    accept();
}

void dSetting::on_btnCancel_clicked()
{
    reject();
}

void dSetting::loadLanguage()
{
    // The dialog's object name is the path looked up in the language file, so renaming the form's
    // top widget would detach its texts. The node found is owned here and freed on return.
    std::unique_ptr<CFreeNode> element(gLanguageDoc ? gLanguageDoc->findPath(objectName()) : nullptr);
    applyLanguage(this, element.get());

    ui->cboPolarityData->clear();
    ui->cboPolarityOE->clear();
    for (QComboBox *box : {ui->cboPolarityData, ui->cboPolarityOE}) {
        box->addItem(langText(QStringLiteral("Low"), QStringLiteral("Low")));
        box->addItem(langText(QStringLiteral("High"), QStringLiteral("High")));
    }

    // The key doubles as the default text unless a second one is given: caption("OK") defaults to
    // "OK", caption("Width", "W") to "W".
    const auto caption = [](const char *key, const char *fallback = nullptr) {
        return langText(QLatin1String(key), QLatin1String(fallback ? fallback : key));
    };
    ui->lbProjectWidth->setText(caption("Width", "W"));
    ui->lbWidth->setText(caption("Width", "W"));
    ui->lbProjectHeight->setText(caption("Height", "H"));
    ui->lbHeight->setText(caption("Height", "H"));
    ui->btnOK->setText(caption("OK"));
    ui->btnCancel->setText(caption("Cancel"));
    ui->rbLocal->setText(caption("Local"));
    ui->rbSvr->setText(caption("Server"));
    ui->btnSet_advanced->setText(caption("Set"));
    ui->btnGet_advanced->setText(caption("Get"));
    ui->btnBack_advanced->setText(caption("Back"));
    ui->btnBack->setText(caption("Back"));
    for (QPushButton *save : {ui->btnSave_advanced, ui->btnSaveDevice, ui->btnSavePower, ui->btnSaveLight})
        save->setText(caption("Save"));
    ui->btnDeviceIntelligent->setText(caption("SmartSet"));
    ui->btnSendModuleRouting->setText(caption("Send"));
    // Takes the button's caption, so it must follow applyLanguage, which may have just changed it.
    ui->gbAdvanced->setTitle(ui->btnSetAdvanced->text());

    // Writes straight into gSettingTexts through the pointers. It has to run before the labels and
    // check boxes below are set, or they would show the previous language.
    loadMessageTexts(gLanguageDoc, {
        {"Auto", &gSettingTexts.Auto, nullptr},
        {"LinesBright", &gSettingTexts.LinesBright, nullptr},
        {"BeSure", &gSettingTexts.BeSure, nullptr},
        {"ReadonlyAsNoDeviceSelected", &gSettingTexts.ReadonlyAsNoDeviceSelected, nullptr},
        {"BeSurePlotPointAndSave", &gSettingTexts.BeSurePlotPointAndSave, nullptr},
        {"NoSaveSmartSet", &gSettingTexts.NoSaveSmartSet, nullptr},
        {"FinishTableBeforeSend", &gSettingTexts.FinishTableBeforeSend, nullptr},
        {"FirstPointErr", &gSettingTexts.FirstPointErr, nullptr},
        {"PleaseLoadSetFile", &gSettingTexts.PleaseLoadSetFile, nullptr},
        {"PleaseSureAlter", &gSettingTexts.PleaseSureAlter, nullptr},
    });
    if (gLanguageDoc) {
        std::unique_ptr<CFreeNode> info(gLanguageDoc->findPath(QStringLiteral("Prompt/DeviceInfo")));
        if (info)
            ui->tedtDeviceInfo->setText(info->text());
    }

    for (QCheckBox *box : {ui->cbAuto_data, ui->cbAuto_OE, ui->cbAuto_RGB})
        box->setText(gSettingTexts.Auto);
    ui->lbStatus_data->setText(gSettingTexts.BeSure);
    ui->lbStatus_OE->setText(gSettingTexts.BeSure);
    ui->lbStatus_RGBGroup_scan->setText(gSettingTexts.LinesBright);
    ui->lbStatus_RGBGroupH->setText(gSettingTexts.LinesBright);
    CEmptyHint::set(ui->lstPeriodPower, langText(QStringLiteral("EmptyPowerPeriods"), QString::fromUtf8("暂无定时开关机时间")));
    ui->btnSetHeart->setText(caption("SetHeart"));
    // The warning's words are composed in code, so they are made anew for the new language.
    showSizeWarning();
    ui->btnGetHeart->setText(caption("GetHeart"));

    // The lists carry no values of their own: an entry keeps its place when the texts change.
    const auto refill = [](const QList<QComboBox *> &boxes, const char *list) {
        if (!gLanguageDoc)
            return;
        std::unique_ptr<CFreeNode> element(gLanguageDoc->findPath(QStringLiteral("Set/") + QLatin1String(list)));
        if (!element)
            return;
        QMap<QComboBox *, int> combos;
        QList<int> kept;
        for (QComboBox *box : boxes) {
            combos.insert(box, 0);
            kept << box->currentIndex();
        }
        loadComboItems(combos, element.get());
        for (int i = 0; i < boxes.size(); ++i) {
            // An empty box had index -1, and a shorter new list may no longer hold the old place:
            // with index 2 kept and two entries loaded, 2 < 2 fails. In both cases the selection
            // stays as loadComboItems left it.
            if (kept[i] >= 0 && kept[i] < boxes[i]->count())
                boxes[i]->setCurrentIndex(kept[i]);
        }
    };
    refill({ui->cboStatus_data}, "StatusData");
    refill({ui->cboStatus_OE}, "StatusOE");
    refill({ui->cboRGB_A, ui->cboRGB_B, ui->cboRGB_C}, "RGB");
    refill({ui->cboPieType}, "PieType");

    // Sent last, so that listeners react when the dialog's own texts and gSettingTexts are already
    // current.
    emit updateLanguage();
}

dSetting *openSettingDialog(QWidget *parent, dSetting *&dialog, int page)
{
    // The pointer is the caller's own, passed by reference: the new dialog is stored there and
    // later calls reuse it. The signal is looked up by name because parent is a plain QWidget that
    // may not declare it, and connecting to a missing signal would fail with a runtime warning. It
    // covers later language changes only, hence the direct loadLanguage call.
    if (!dialog) {
        dialog = new dSetting(parent);
        if (parent && parent->metaObject()->indexOfSignal("updateLanguage()") >= 0)
            QObject::connect(parent, SIGNAL(updateLanguage()), dialog, SLOT(loadLanguage()));
        dialog->loadLanguage();
    }
    // Must precede showPage, whose pages are filled from the current record.
    if (gDMCenter)
        gDMCenter->setCurFirstSelDevice();
    if (page == 0)
        dialog->showNetType(gDMCenter && gDMCenter->bCanSetID);
    dialog->showPage(page);
    // With no sign chosen the device page shows the default record: the operator is told so as it
    // opens, not only when a button finds no sign to send to.
    if (page == 0 && gDMCenter && gDMCenter->checkSelDevice() == 1) {
        // Queued before promptDialog, which does not return until the dialog closes; the zero
        // timer fires inside that modal loop, with the dialog already on screen. The visibility
        // test drops the message if the dialog was closed before the timer ran.
        const QPointer<dSetting> shown(dialog);
        QTimer::singleShot(0, dialog, [shown] {
            if (shown && shown->isVisible())
                promptInformation(shown, gSetting.Prompt, langMessage("PleaseChooseDevice"));
        });
    }
    if (page == 0)
        promptDialog(dialog);
    else
        dialog->show();
    return dialog;
}
