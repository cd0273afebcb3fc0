#include "dsendtousb.h"

#include "appglobals.h"
#include "busyguard.h"
#include "driveroot.h"
#include "emptyhint.h"
#include "cfreenode.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "cremovabledrives.h"
#include "language.h"
#include "ledprojectsize.h"
#include "nextturn.h"
#include "pictureprep.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "uihelpers.h"
#include "waittimes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <limits>
#include <memory>

QString gSaveToUSBText = QString::fromUtf8("保存到USB");

namespace {

template <typename T>
T *named(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    if (!text.isEmpty())
        w->setProperty("text", text);
    return w;
}

QString regionIcon(int kind)
{
    switch (kind) {
    case LED_Type_Media: return QStringLiteral(":/png48/images/48/media.png");
    case LED_Type_Text: return QStringLiteral(":/png48/images/48/text.png");
    case LED_Type_Clock: return QStringLiteral(":/png48/images/48/clock.png");
    case LED_Type_Graphic: return QStringLiteral(":/png48/images/48/pic.png");
    case LED_Type_Timing: return QStringLiteral(":/png48/images/48/timing.png");
    case LED_Type_Temp: return QStringLiteral(":/png48/images/48/temp.png");
    case LED_Type_Humid: return QStringLiteral(":/png48/images/48/humid.png");
    case LED_Type_Table: return QStringLiteral(":/png48/images/48/table.png");
    default: return QStringLiteral(":/png48/images/48/soundtext.png");
    }
}

} // namespace

dSendToUsb::dSendToUsb(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dSendToUsb"));
    resize(318, 418);
    setModal(true);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    twProgram = named<QTreeWidget>(this, "twProgram");
    twProgram->setColumnCount(1);
    twProgram->headerItem()->setText(0, QStringLiteral("1"));
    twProgram->setHeaderHidden(true);
    twProgram->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(twProgram, 0, 0, 1, 5);

    cbPlayModel = named<QCheckBox>(this, "cbPlayModel", QString::fromUtf8("使用USB/SD播放"));
    grid->addWidget(cbPlayModel, 1, 0, 1, 2);
    gbPlayModel = named<QGroupBox>(this, "gbPlayModel");
    gbPlayModel->setEnabled(false);
    auto *row = new QHBoxLayout(gbPlayModel);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    rbUSB = named<QRadioButton>(gbPlayModel, "rbUSB", QStringLiteral("USB"));
    rbUSB->setChecked(true);
    rbSD = named<QRadioButton>(gbPlayModel, "rbSD", QStringLiteral("SD"));
    row->addWidget(rbUSB);
    row->addWidget(rbSD);
    grid->addWidget(gbPlayModel, 1, 3, 1, 2);

    lbUSBChose = named<QLabel>(this, "lbUSBChose", QString::fromUtf8("请选择U盘"));
    grid->addWidget(lbUSBChose, 2, 0, 1, 1);
    cboUSB = named<QComboBox>(this, "cboUSB");
    cboUSB->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(cboUSB, 2, 2, 1, 2);

    cbTrans_model = named<QCheckBox>(this, "cbTrans_model", QString::fromUtf8("通信模式"));
    grid->addWidget(cbTrans_model, 3, 0, 1, 2);
    cbClear = named<QCheckBox>(this, "cbClear", QString::fromUtf8("清屏"));
    grid->addWidget(cbClear, 3, 2, 1, 1);
    cbLight = named<QCheckBox>(this, "cbLight", QString::fromUtf8("亮度"));
    grid->addWidget(cbLight, 3, 4, 1, 1);
    cbPower = named<QCheckBox>(this, "cbPower", QString::fromUtf8("定时开关机"));
    grid->addWidget(cbPower, 4, 0, 1, 2);
    cbSetScreen = named<QCheckBox>(this, "cbSetScreen", QString::fromUtf8("屏参"));
    grid->addWidget(cbSetScreen, 4, 2, 1, 1);
    cbTiming = named<QCheckBox>(this, "cbTiming", QString::fromUtf8("校时"));
    grid->addWidget(cbTiming, 4, 4, 1, 1);
    cbSmart = named<QCheckBox>(this, "cbSmart", QString::fromUtf8("智能设置"));
    grid->addWidget(cbSmart, 5, 0, 1, 2);
    cbAPN = named<QCheckBox>(this, "cbAPN", QStringLiteral("APN"));
    grid->addWidget(cbAPN, 5, 2, 1, 1);
    cbWifi = named<QCheckBox>(this, "cbWifi", QStringLiteral("wifi"));
    grid->addWidget(cbWifi, 5, 4, 1, 1);

    btnSave = named<QPushButton>(this, "btnSave", QString::fromUtf8("保存"));
    btnCancel = named<QPushButton>(this, "btnCancel", QString::fromUtf8("取消"));
    for (QPushButton *b : {btnSave, btnCancel}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setMinimumSize(64, 0);
        b->setMaximumSize(64, 16777215);
    }
    grid->addWidget(btnSave, 6, 1, 1, 1);
    grid->addWidget(btnCancel, 6, 3, 1, 1);
    lbShow_size = named<QLabel>(this, "lbShow_size", QStringLiteral("0k"));
    // The whole width: the line also says what Save waits for.
    lbShow_size->setWordWrap(true);
    grid->addWidget(lbShow_size, 7, 0, 1, 5);

    QMetaObject::connectSlotsByName(this);
    setWindowTitle(QStringLiteral("USB"));
    connect(cbPlayModel, &QCheckBox::toggled, gbPlayModel, &QGroupBox::setEnabled);
    // A stick plugged in or pulled out while the dialog is open shows at once.
    m_mounts = new CMountWatcher(this);
    connect(m_mounts, &CMountWatcher::mountsChanged, this, &dSendToUsb::refreshUsbList);
    refreshUsbList();
}

// An export still under way goes with the dialog (CUsbExport): a copy is stopped and waited for,
// and what it added goes.
dSendToUsb::~dSendToUsb() = default;

void dSendToUsb::closeEvent(QCloseEvent *event)
{
    dropWaits();
    QDialog::closeEvent(event);
}

void dSendToUsb::hideEvent(QHideEvent *event)
{
    dropWaits();
    QDialog::hideEvent(event);
}

void dSendToUsb::dropWaits()
{
    ++m_sizeTicket;
    // An export under way is dropped: what it added to the stick goes, the previous export stays.
    if (m_usb && !m_usb->copying())
        m_usb.reset();
    // A copy under way is told to stop; its end takes back what it added and lets the busy state go.
    if (m_usb) {
        m_usb->stop();
        return;
    }
    if (m_saving) {
        ++m_saveTicket;
        endSaveWait();
    }
}

void dSendToUsb::loadLanguage()
{
    if (gLanguageDoc) {
        std::unique_ptr<CFreeNode> element(gLanguageDoc->findPath(objectName()));
        applyLanguage(this, element.get());
        if (element && element->hasAttribute(QStringLiteral("text")))
            setWindowTitle(element->attribute(QStringLiteral("text")));
    }
    const struct
    {
        QWidget *widget;
        const char *key;
    } texts[] = {{cbSetScreen, "DeviceSet"}, {cbClear, "ScreenClear"}, {cbLight, "BrightSet"},
                 {cbPower, "PowerSet"},      {cbSmart, "SmartSet"},     {cbWifi, "SetWifi"},
                 {cbAPN, "SetAPN"},          {btnSave, "OK"},           {btnCancel, "Cancel"}};
    for (const auto &t : texts)
        t.widget->setProperty("text", langText(QLatin1String(t.key), QLatin1String(t.key)));
    CEmptyHint::set(twProgram, langText(QStringLiteral("EmptyProjects"), QString::fromUtf8("没有打开的项目：文件，新建项目")));
    if (gLanguageDoc) {
        std::unique_ptr<CFreeNode> save(gLanguageDoc->findPath(QStringLiteral("Prompt/SaveToUSB")));
        if (save)
            gSaveToUSBText = save->text();
    }
}

void dSendToUsb::refreshList()
{
    refreshProgramTree();
    refreshUsbList();
}

void dSendToUsb::refreshUsbList()
{
    cboUSB->clear();
    // The drive's mount folder is kept with its item: it is where the export writes.
    for (const CRemovableDrive &drive : listRemovableDrives()) {
        cboUSB->addItem(langText(QStringLiteral("RemovableDisk"), QStringLiteral("RemovableDisk!")) + QLatin1Char('(')
                            + drive.name + QLatin1Char(')'),
                        drive.rootPath);
    }
    if (cboUSB->count() > 0) {
        cboUSB->setEditable(false);
        cboUSB->setCurrentIndex(0);
    } else {
        cboUSB->setEditable(true);
        // The line only shows the message: Tab stops at the box, not a second time at its line
        // after the last button.
        if (QLineEdit *line = cboUSB->lineEdit())
            line->setFocusPolicy(Qt::NoFocus);
        cboUSB->setEditText(langText(QStringLiteral("FindNoUSB"), QStringLiteral("FindNoUSB!")));
    }
}

void dSendToUsb::refreshProgramTree()
{
    CLedScreen *screen = curScreen();
    disconnect(twProgram, &QTreeWidget::itemChanged, this, &dSendToUsb::twProgramCheckedChange);
    // With every project closed the list is empty (the device commands still go onto the stick),
    // not the programs of the project closed last.
    twProgram->clear();
    if (!screen) {
        lbShow_size->clear();
        return;
    }
    auto *top = new QTreeWidgetItem(twProgram, {screen->Name});
    top->setIcon(0, QIcon(QStringLiteral(":/png48/images/48/programs.png")));
    top->setCheckState(0, Qt::Checked);
    screen->setSendAll(true);
    for (CLedProgram *program : *screen->programs) {
        auto *item = new QTreeWidgetItem(top, {program->Name});
        item->setIcon(0, QIcon(QStringLiteral(":/png48/images/48/program.png")));
        item->setCheckState(0, Qt::Checked);
        for (CLedRegion *region : *program->regions) {
            auto *r = new QTreeWidgetItem(item, {region->name});
            r->setIcon(0, QIcon(regionIcon(region->type)));
        }
    }
    top->setExpanded(true);
    connect(twProgram, &QTreeWidget::itemChanged, this, &dSendToUsb::twProgramCheckedChange);
}

void dSendToUsb::twProgramCheckedChange(QTreeWidgetItem *item, int)
{
    CLedScreen *screen = curScreen();
    if (!screen || !item)
        return;
    disconnect(twProgram, &QTreeWidget::itemChanged, this, &dSendToUsb::twProgramCheckedChange);
    if (QTreeWidgetItem *parent = item->parent()) {
        parent->setCheckState(0, Qt::Checked);
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->checkState(0) == Qt::Unchecked) {
                parent->setCheckState(0, Qt::Unchecked);
                break;
            }
        }
        const int index = parent->indexOfChild(item);
        if (index >= 0 && index < screen->programs->size())
            screen->programs->at(index)->checked = item->checkState(0) == Qt::Checked;
    } else {
        const Qt::CheckState state = item->checkState(0);
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setCheckState(0, state);
        screen->setSendAll(state == Qt::Checked);
    }
    connect(twProgram, &QTreeWidget::itemChanged, this, &dSendToUsb::twProgramCheckedChange);
}

void dSendToUsb::on_twProgram_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    // A size still waited for is of the item selected before.
    const quint64 ticket = ++m_sizeTicket;
    CLedScreen *screen = curScreen();
    if (!current || !screen)
        return;
    switch (getItemLevel(current)) {
    case 0:
        showScreenSize(ticket);
        break;
    case 1: {
        const int i = current->parent()->indexOfChild(current);
        if (i >= 0 && i < screen->programs->size()) {
            CLedProgram *program = screen->programs->at(i);
            showSize(program->downFilesSize(true), program->Name);
        }
        break;
    }
    case 2: {
        QTreeWidgetItem *programItem = current->parent();
        const int p = programItem->parent() ? programItem->parent()->indexOfChild(programItem) : -1;
        const int r = programItem->indexOfChild(current);
        if (p >= 0 && p < screen->programs->size() && r >= 0 && r < screen->programs->at(p)->regions->size()) {
            CLedRegion *region = screen->programs->at(p)->regions->at(r);
            showSize(region->downFilesSize(true), region->name);
        }
        break;
    }
    default:
        break;
    }
}

QString dSendToUsb::sizeText(qint64 size)
{
    if (size > 1023)
        return QString::number(qint64(double(size) / 1024.0 + 0.5)) + QLatin1Char('K');
    return QString::number(size) + QLatin1Char('B');
}

void dSendToUsb::showScreenSize(quint64 ticket)
{
    CLedScreen *screen = curScreen();
    if (!screen)
        return;
    // The size is that of an export, which would make the pictures not made yet on the window's
    // thread: they are made off it first, and the size follows.
    CPicturePrep *prep = CPicturePrep::instance();
    if (prep->prepareScreen(screen) > 0) {
        setSizeLine(screen->Name + QStringLiteral(": ")
                    + langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…")));
        prep->whenDone(this, [this, ticket] {
            if (ticket == m_sizeTicket)
                showScreenSize(ticket);
        });
        return;
    }
    showSize(screen->getDownLoadSize(true), screen->Name);
}

void dSendToUsb::showSize(qint64 size, const QString &name)
{
    setSizeLine(name + QStringLiteral(": ") + sizeText(size));
}

void dSendToUsb::setSizeLine(const QString &text)
{
    m_sizeLine = text;
    if (!m_saving)
        lbShow_size->setText(text);
}

void dSendToUsb::endSaveWait()
{
    m_saving.reset();
    btnSave->setEnabled(true);
    twProgram->setEnabled(true);
    lbShow_size->setText(m_sizeLine);
}

void dSendToUsb::on_btnCancel_clicked()
{
    close();
}

void dSendToUsb::on_btnSave_clicked()
{
    // One export at a time: a Save while the last one waits for its pictures is not a second one.
    if (m_saving)
        return;
    const QPointer<dSendToUsb> self(this);
    const QString root = chooseDriveRoot(this, cboUSB);
    // The folder chooser runs the event loop: the dialog may have gone meanwhile, with the window.
    if (!self || root.isEmpty())
        return;
    // A photograph of the largest screen takes seconds to decode, scale and encode: the pictures
    // not made yet are made off the window's thread, and the export goes on from the event loop
    // once they are, with the command boxes as they are then. Meanwhile Save is off and so is the
    // tree, whose checks choose the programs being waited for.
    CLedScreen *screen = curScreen();
    CPicturePrep *prep = CPicturePrep::instance();
    if (!screen || !screen->hasCheckedProgram() || prep->prepareScreen(screen) == 0) {
        saveTo(root);
        return;
    }
    m_saving = std::make_unique<CBusyGuard>(BusyWork::UsbExport);
    btnSave->setEnabled(false);
    twProgram->setEnabled(false);
    lbShow_size->setText(langText(QStringLiteral("PicturesBeingMadeUsb"), QStringLiteral("PicturesBeingMadeUsb!")));
    const quint64 ticket = ++m_saveTicket;
    prep->whenDone(this, [this, ticket, root] {
        // Cancelled or closed meanwhile: the operator dropped this export.
        if (ticket != m_saveTicket)
            return;
        endSaveWait();
        saveTo(root);
    });
}

UsbCommandChoice dSendToUsb::commandChoice() const
{
    UsbCommandChoice choice;
    choice.playModel = !cbPlayModel->isChecked() ? 0 : (rbUSB->isChecked() ? 1 : 2);
    choice.smart = cbSmart->isChecked();
    choice.setScreen = cbSetScreen->isChecked();
    choice.timing = cbTiming->isChecked();
    choice.clear = cbClear->isChecked();
    choice.power = cbPower->isChecked();
    choice.light = cbLight->isChecked();
    choice.transModel = cbTrans_model->isChecked();
    choice.wifi = cbWifi->isChecked();
    choice.apn = cbAPN->isChecked();
    return choice;
}

std::unique_ptr<CUsbExport> dSendToUsb::beginExport(const QString &root)
{
    auto usb = std::make_unique<CUsbExport>(root, commandChoice());
    // The project is saved into work/ first. Its file is made of the parts the window recorded,
    // unless an export of this dialog may have changed what the programs write since.
    if (!usb->begin(true, recordedScreen && recordedScreen == curScreen())) {
        // The box runs the event loop: nothing of the dialog is used after it.
        tell(usb->message());
        return nullptr;
    }
    if (usb->screen())
        recordedScreen = nullptr;
    return usb;
}

void dSendToUsb::tell(const UsbExportMessage &message)
{
    promptInformation(this, message.prompt ? gSetting.Prompt : gSaveToUSBText, message.text);
}

void dSendToUsb::saveTo(const QString &root)
{
    std::unique_ptr<CUsbExport> usb = beginExport(root);
    if (!usb)
        return;
    CLedScreen *screen = usb->screen();
    m_usb = std::move(usb);
    // A project of many programs is exported a few at a time between the window's events, with
    // Save and the tree off as while the pictures were made; one of a slice's programs at once.
    if (screen && screen->programs->size() > DownExportRun::ChunkPrograms) {
        m_saving = std::make_unique<CBusyGuard>(BusyWork::UsbExport);
        btnSave->setEnabled(false);
        twProgram->setEnabled(false);
        lbShow_size->setText(
            langText(QStringLiteral("ProgramsBeingExportedUsb"), QStringLiteral("ProgramsBeingExportedUsb!")));
    }
    continueExport();
}

void dSendToUsb::continueExport()
{
    if (!m_usb || m_usb->copying())
        return;
    CLedScreen *screen = m_usb->screen();
    const bool whole = !screen || screen->programs->size() <= DownExportRun::ChunkPrograms;
    if (screen)
        ++m_exportTurns;
    if (!m_usb->renderSlice(whole ? std::numeric_limits<int>::max() : gWaitTimes.exportSliceMs)) {
        const quint64 ticket = m_saveTicket;
        // Each slice a turn between the window's timers, never two back to back.
        startNextTurn(this, [this, ticket] {
            if (ticket == m_saveTicket)
                continueExport();
        });
        return;
    }
    std::unique_ptr<CUsbExport> usb = std::move(m_usb);
    if (m_saving)
        endSaveWait();
    if (!usb->end()) {
        // The project went while it was exported, the files are not ready, the stick is full...:
        // what the export added is gone already, and the operator is told why.
        tell(usb->message());
        return;
    }
    if (usb->replacesPrevious()) {
        if (!mayReplacePrevious())
            return;
        usb->makeWay();
    }
    startCopy(std::move(usb));
}

bool dSendToUsb::mayReplacePrevious()
{
    // Both exports do not fit at once: the previous one can only make way, and the operator
    // decides that before anything of it goes. Declined, the stick keeps it as it was.
    const QPointer<dSendToUsb> self(this);
    const int answer = promptQuestion(
        this, gSaveToUSBText, langText(QStringLiteral("UsbReplacePrevious"), QStringLiteral("UsbReplacePrevious!")));
    // The question runs the event loop until it is answered: a dialog deleted meanwhile (with the
    // window) takes its export along, whatever the answer, and the previous one stays.
    return self && answer == 0;
}

void dSendToUsb::startCopy(std::unique_ptr<CUsbExport> usb)
{
    // A large video or the largest picture takes seconds onto a real stick: the bytes move off the
    // window's thread, with Save and the tree off as while the pictures were made.
    m_saving = std::make_unique<CBusyGuard>(BusyWork::UsbExport);
    btnSave->setEnabled(false);
    twProgram->setEnabled(false);
    lbShow_size->setText(langText(QStringLiteral("UsbFilesBeingCopied"), QStringLiteral("UsbFilesBeingCopied!")));
    connect(usb.get(), &CUsbExport::copyEnded, this, &dSendToUsb::copyEnded);
    usb->startCopy();
    m_usb = std::move(usb);
}

void dSendToUsb::copyEnded()
{
    if (!m_usb || !m_usb->copying())
        return;
    // The export is emitting the signal that brought the end here: it goes from the event loop.
    CUsbExport *usb = m_usb.release();
    usb->deleteLater();
    endSaveWait();
    const bool complete = usb->finish();
    const UsbExportMessage message = usb->message();
    const QString leftOut = usb->leftOut();
    if (!complete) {
        if (!message.isEmpty())
            tell(message);
        return;
    }
    // Complete, even when the operator left the dialog too late to stop it: the stick holds it.
    QString text = langText(QStringLiteral("SaveSucc"), QStringLiteral("SaveSucc!"));
    if (!leftOut.isEmpty())
        text += QLatin1Char('\n') + leftOut;
    // The box runs the event loop until it is read: the dialog may go meanwhile, with the window.
    const QPointer<dSendToUsb> self(this);
    promptInformation(this, gSaveToUSBText, text);
    if (self)
        close();
}
