// The smart-set wizard of the device settings dialog (seven steps on a live sign: module width,
// data and OE polarity, colour order, group height, scan, and the routing table clicked cell by
// cell), and the parameter files (set/*.mrl) it saves and the device page loads and sends.
#include "dsetting.h"
#include "dsettingform.h"

#include "cdlgsetmap.h"
#include "cdmcenter.h"
#include "cled_device.h"
#include "devicewaits.h"
#include "devicesettingsend.h"
#include "filehelpers.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>

namespace {

constexpr int RoutingStep = 6;
constexpr int GroupPoints = 16;
constexpr int ScanTableSize = 512;

CLED_device *current()
{
    return gDMCenter && gDMCenter->p_curDevice ? gDMCenter->p_curDevice : &gDefaultDevice;
}

bool anySelected()
{
    return gDMCenter && gDMCenter->hasSelDevice();
}

CDlgSetMap *gDlgSetMap = nullptr;

// The map entry the operator picks, or empty.
QString askParamFile(dSetting *dialog)
{
    if (!gDlgSetMap) {
        gDlgSetMap = new CDlgSetMap(dialog);
        QObject::connect(dialog, &dSetting::updateLanguage, gDlgSetMap, &CDlgSetMap::loadLanguage);
        QObject::connect(gDlgSetMap, &QObject::destroyed, [] { gDlgSetMap = nullptr; });
        gDlgSetMap->loadLanguage();
    }
    gDlgSetMap->strPath.clear();
    promptDialog(gDlgSetMap);
    return gDlgSetMap ? gDlgSetMap->strPath : QString();
}

} // namespace

bool dSetting::scanEncodable(int groupHeight, int scanIndex)
{
    // The record keeps 2^scan in the low nibble and the lines per scan in the high one (0 for 16).
    if (scanIndex < 0 || scanIndex > 3)
        return false;
    const int lines = 1 << scanIndex;
    return lines <= groupHeight && groupHeight % lines == 0 && groupHeight / lines <= 16;
}

int dSetting::encodableScanIndex(int groupHeight, int scanIndex)
{
    for (int d = 0; d < 4; ++d) {
        if (scanEncodable(groupHeight, scanIndex + d))
            return scanIndex + d;
        if (scanEncodable(groupHeight, scanIndex - d))
            return scanIndex - d;
    }
    return 0;
}

void dSetting::fillScanChoices(int groupHeight, bool selectFirst)
{
    QComboBox *box = ui->cboStatus_RGBGroup_scan;
    const int before = box->currentIndex();
    QSignalBlocker quiet(box);
    box->clear();
    // One entry per scan, 1, 2, 4, ... lines; an entry the record cannot keep with this group
    // height stays in its place (its index is the scan) but cannot be chosen.
    for (int k = 0; k <= 3 && (1 << k) <= groupHeight; ++k)
        box->addItem(QString::number(1 << k));
    auto *model = qobject_cast<QStandardItemModel *>(box->model());
    for (int k = 0; model && k < box->count(); ++k)
        model->item(k)->setEnabled(scanEncodable(groupHeight, k));
    const int wanted = selectFirst || before < 0 ? 0 : before;
    box->setCurrentIndex(encodableScanIndex(groupHeight, wanted));
}

void dSetting::limitScanChoices()
{
    fillScanChoices(ui->sbStatus_RGBGroupH->value(), false);
}

void dSetting::nextSmartStep()
{
    fillScanChoices(ui->sbStatus_RGBGroupH->value(), true);
}

void dSetting::sendStep(int a, int b)
{
    if (anySelected())
        gDMCenter->sendCmdStep(a, b);
}

void dSetting::sendSmartParams()
{
    updateDeviceParam();
    if (anySelected())
        gDMCenter->sendCmdSetDevParamEx(false);
}

void dSetting::restoreSmallSize()
{
    if (width() <= 400 && height() <= 320)
        return;
    setMaximumSize(400, 320);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move((desktop.width() - 400) / 2, (desktop.height() - 320) / 2);
    }
    resize(400, 320);
}

void dSetting::on_btnDeviceIntelligent_clicked()
{
    const int state = gDMCenter ? gDMCenter->checkSelDevice() : 1;
    if (state == 1) {
        promptInformation(this, gSetting.Prompt, gSettingTexts.ReadonlyAsNoDeviceSelected);
        return;
    }
    if (state == 2) {
        promptInformation(this, gSetting.Prompt, langMessage("HasSelectedSvrDev"));
        return;
    }
    current()->buildGammaTable();
    ui->cboStatus_data->setCurrentIndex(ui->cboPolarityData->currentIndex());
    ui->cboStatus_OE->setCurrentIndex(ui->cboPolarityOE->currentIndex());
    ui->swSet->setCurrentWidget(ui->pageSetIntelligent);
    ui->swSetIntelligent->setCurrentIndex(0);
    ui->btnPrevious->setEnabled(false);
    ui->btnNext->setEnabled(true);
}

void dSetting::on_btnNext_clicked()
{
    if (p_timer)
        p_timer->stop();
    const int step = ui->swSetIntelligent->currentIndex();
    if (step < 0 || step >= RoutingStep)
        return;
    int choice = 0;
    switch (step) {
    case 0:
        sendSmartParams();
        choice = grpDataPolar.checkedId();
        break;
    case 1:
        sendStep(1, ui->cboStatus_data->currentIndex());
        sendSmartParams();
        choice = grpOEPolar.checkedId();
        break;
    case 2:
        sendStep(2, ui->cboStatus_OE->currentIndex());
        sendSmartParams();
        choice = grpColorPolar.checkedId();
        break;
    case 3:
        sendSmartParams();
        break;
    case 4:
        nextSmartStep();
        break;
    case 5: {
        // The controller keeps one routing table of 512 points: a larger module cannot be routed.
        const int cells = ui->sbStatus_RGBGroupH->value() * int(current()->param.iModuleWidth);
        if (cells > ScanTableSize) {
            promptInformation(this, gSetting.Prompt, langMessage("RoutingTooLarge"));
            refreshTimer();
            return;
        }
        sendSmartParams();
        break;
    }
    default:
        break;
    }
    sendStep(step + 1, choice);
    ui->swSetIntelligent->setCurrentIndex(step + 1);
    ui->btnPrevious->setEnabled(true);
    if (step + 1 == RoutingStep) {
        ui->btnNext->setEnabled(false);
        p_lstRoutePoint->clear();
        QTableWidget *table = ui->twModubleRouting;
        table->clear();
        const int rows = ui->sbStatus_RGBGroupH->value();
        const int columns = current()->param.iModuleWidth;
        table->setRowCount(rows);
        table->setColumnCount(columns);
        for (int r = 0; r < rows; ++r)
            table->setRowHeight(r, 25);
        for (int c = 0; c < columns; ++c)
            table->setColumnWidth(c, 30);
        iRoutingNo = 0;
        const int w = qMax(30 * columns + 48, 400);
        const int h = qMax(25 * rows + 92, 320);
        setMaximumSize(w, h);
        QRect desktop(0, 0, w, h);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            desktop = screen->geometry();
        const int shown = qMin(h, desktop.height());
        move((desktop.width() - w) / 2, (desktop.height() - shown) / 2);
        resize(w, shown);
    }
    refreshTimer();
}

void dSetting::on_btnPrevious_clicked()
{
    const int step = ui->swSetIntelligent->currentIndex();
    if (step <= 0)
        return;
    ui->swSetIntelligent->setCurrentIndex(step - 1);
    refreshTimer();
    restoreSmallSize();
    ui->btnPrevious->setEnabled(step - 1 > 0);
    ui->btnNext->setEnabled(true);
}

void dSetting::refreshTimer()
{
    if (p_timer)
        p_timer->stop();
    const int step = ui->swSetIntelligent->currentIndex();
    const bool automatic = (step == 1 && ui->cbAuto_data->isChecked()) || (step == 2 && ui->cbAuto_OE->isChecked())
        || (step == 3 && ui->cbAuto_RGB->isChecked());
    if (!automatic || ui->swSet->currentWidget() != ui->pageSetIntelligent)
        return;
    if (!p_timer) {
        p_timer = new QTimer(this);
        connect(p_timer, &QTimer::timeout, this, &dSetting::autoSwitch);
    }
    p_timer->start(2000);
}

void dSetting::autoSwitch()
{
    switch (ui->swSetIntelligent->currentIndex()) {
    case 1:
        (ui->rbA_data->isChecked() ? ui->rbB_data : ui->rbA_data)->click();
        break;
    case 2:
        (ui->rbA_OE->isChecked() ? ui->rbB_OE : ui->rbA_OE)->click();
        break;
    case 3:
        if (ui->rbRGB_A->isChecked())
            ui->rbRGB_B->click();
        else if (ui->rbRGB_B->isChecked())
            ui->rbRGB_C->click();
        else
            ui->rbRGB_A->click();
        break;
    default:
        break;
    }
}

void dSetting::setDataPolar(int id)
{
    sendStep(1, id);
}

void dSetting::setOEPolar(int id)
{
    sendStep(2, id);
}

void dSetting::setColorPolar(int id)
{
    sendStep(3, id);
}

void dSetting::on_twModubleRouting_currentCellChanged(int currentRow, int currentColumn, int, int)
{
    if (!plotRoutingPoint(currentRow, currentColumn))
        return;
    const int n = iRoutingNo;
    if (n == 1 || n > GroupPoints) {
        p_lstRoutePoint->append(qMakePair(currentRow, currentColumn));
    } else if (n >= 2 && !p_lstRoutePoint->isEmpty()) {
        const QPair<int, int> first = p_lstRoutePoint->first();
        p_lstRoutePoint->append(qMakePair(currentRow - first.first, currentColumn - first.second));
    }
    const QTableWidget *table = ui->twModubleRouting;
    const int cells = table->rowCount() * table->columnCount();
    if (!ui->cbAutoFill->isChecked() || n >= cells || n <= GroupPoints || p_lstRoutePoint->size() < GroupPoints
        || n % GroupPoints != 1)
        return;
    // A new group repeats the wiring of points 2 to 16 from the clicked cell, one point every
    // 10 ms from the dialog's timers. The operator may click, go back or reset in between: the fill
    // goes on only while the table is as it left it, and it keeps nothing of the list of points
    // (the pattern is a copy).
    fillRoutingGroup(currentRow, currentColumn, p_lstRoutePoint->mid(1, GroupPoints - 1), 0, iRoutingNo, ++m_fillRun);
}

void dSetting::fillRoutingGroup(int row, int column, const QList<QPair<int, int>> &pattern, int index, int plotted,
                                int run)
{
    if (index >= pattern.size())
        return;
    QTimer::singleShot(10, this, [this, row, column, pattern, index, plotted, run] {
        if (run != m_fillRun || iRoutingNo != plotted || !isVisible()) {
            qDebug() << Q_FUNC_INFO << "the routing table changed during the fill: it stops";
            return;
        }
        const QTableWidget *table = ui->twModubleRouting;
        const int cells = table->rowCount() * table->columnCount();
        const QPair<int, int> offset = pattern.at(index);
        if (!plotRoutingPoint(row + offset.first, column + offset.second)) {
            promptInformation(this, gSetting.Prompt, gSettingTexts.FirstPointErr);
            return;
        }
        // The point that numbered the last cell: nothing is left to fill (the table's end follows
        // from the event loop).
        if (iRoutingNo < GroupPoints || iRoutingNo >= cells)
            return;
        fillRoutingGroup(row, column, pattern, index + 1, iRoutingNo, run);
    });
}

bool dSetting::plotRoutingPoint(int row, int column)
{
    QTableWidget *table = ui->twModubleRouting;
    if (row < 0 || column < 0 || row >= table->rowCount() || column >= table->columnCount())
        return false;
    QTableWidgetItem *cell = table->item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        table->setItem(row, column, cell);
    }
    if (!cell->text().isEmpty())
        return false;
    ++iRoutingNo;
    cell->setText(QString::number(iRoutingNo));
    const int cells = table->rowCount() * table->columnCount();
    if (iRoutingNo < cells) {
        sendStep(6, iRoutingNo);
        return true;
    }
    // The table is complete. What follows asks and tells (boxes that run the event loop, while
    // which the dialog may go): not from inside the table's own signal that numbered the cell,
    // which the table goes on handing out once it returns.
    QTimer::singleShot(0, this, [this, cells] { endRoutingTable(cells); });
    return true;
}

void dSetting::endRoutingTable(int cells)
{
    const QTableWidget *table = ui->twModubleRouting;
    // Taken back, reset or sized anew meanwhile: there is nothing to end.
    if (iRoutingNo != cells || table->rowCount() * table->columnCount() != cells)
        return;
    // Each box below runs the event loop until it is answered: the dialog may be deleted
    // meanwhile, and then nothing of it is touched.
    const QPointer<dSetting> alive(this);
    const int store = promptQuestion(this, gSetting.Prompt, gSettingTexts.BeSurePlotPointAndSave);
    if (!alive)
        return;
    if (store != 0) {
        on_btnReset_clicked();
        return;
    }
    storeRoutingTable();
    if (anySelected()) {
        CDMCenter *centre = gDMCenter;
        const CLED_device *record = current();
        const QByteArray id = record->baId;
        const bool defaultRecord = record == &gDefaultDevice;
        // The gamma table follows the parameters' answer, the switch-on follows the gamma table,
        // and the wizard's end frames follow them: all from the device centre, to this record's
        // device whatever is current by then.
        CFrameSequence *frames = CFrameSequence::ongoing(centre, m_signFrames);
        const auto send = [centre, id, defaultRecord](const std::function<int()> &frame) {
            return centre->sendToRecord(id, defaultRecord, frame);
        };
        frames->append([send, centre](const std::function<void()> &next) {
            send([centre] { return centre->sendCmdSetScan(); });
            send([centre] { return centre->sendCmdPowerSwitch(false); });
            send([centre] { return centre->sendCmdStep(7, 0); });
            next();
        });
        frames->append([send, centre, frames](const std::function<void()> &next) {
            const int params = send([centre, frames, next] {
                return centre->sendCmdSetDevParamEx(true, frames, [next](int) { next(); });
            });
            if (params < 0)
                next();
        });
        frames->append([send, centre](const std::function<void()> &next) {
            send([centre] { return centre->sendCmdPowerSwitch(true); });
            next();
        });
    }
    QString name = promptSaveFile(this, langText(QStringLiteral("SaveFile"), QStringLiteral("SaveFile")),
                                  QStringLiteral("set/"), QStringLiteral("(*.mrl)"));
    if (!alive)
        return;
    if (name.isEmpty()) {
        promptInformation(this, gSetting.Prompt, gSettingTexts.NoSaveSmartSet);
        return;
    }
    if (QFileInfo(name).suffix() != QLatin1String("mrl"))
        name += QStringLiteral(".mrl");
    if (!saveParamFile(name)) {
        promptInformation(this, gSetting.Prompt, langMessage("FailedSavePleaseCheck"));
        return;
    }
    on_btnBack_clicked();
}

void dSetting::storeRoutingTable()
{
    const QTableWidget *table = ui->twModubleRouting;
    CLED_param &p = current()->param;
    std::fill(std::begin(p.scanTable), std::end(p.scanTable), quint16(0));
    const int columns = table->columnCount();
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            const int index = r * columns + c;
            const QTableWidgetItem *cell = table->item(r, c);
            if (index < ScanTableSize && cell)
                p.scanTable[index] = quint16(cell->text().toInt() - 1);
        }
    }
}

bool dSetting::saveParamFile(const QString &path)
{
    if (!gDMCenter)
        return false;
    // Written beside and put in place whole: a full disk or a failed write leaves the file that
    // was there before, never half a parameter set that would later load as a whole one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&file);
    gDMCenter->p_outStream = &stream;
    const int written = gDMCenter->writeCmdSmartSet();
    gDMCenter->p_outStream = nullptr;
    if (written < 0 || stream.status() != QDataStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return commitSaveFile(file);
}

void dSetting::on_btnGoBack_clicked()
{
    const int count = p_lstRoutePoint->size();
    if (count > GroupPoints) {
        const QPair<int, int> cell = p_lstRoutePoint->takeLast();
        undoRoutingPoint(cell.first, cell.second);
    } else if (count < 2) {
        on_btnReset_clicked();
    } else {
        const QPair<int, int> offset = p_lstRoutePoint->takeLast();
        const QPair<int, int> first = p_lstRoutePoint->first();
        undoRoutingPoint(first.first + offset.first, first.second + offset.second);
    }
}

void dSetting::undoRoutingPoint(int row, int column)
{
    QTableWidget *table = ui->twModubleRouting;
    const QTableWidgetItem *cell = table->item(row, column);
    if (row < 0 || column < 0 || row >= table->rowCount() || column >= table->columnCount() || !cell) {
        on_btnReset_clicked();
        return;
    }
    iRoutingNo = cell->text().toInt() - 1;
    int previousRow = -1;
    int previousColumn = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            QTableWidgetItem *item = table->item(r, c);
            if (!item)
                continue;
            const int number = item->text().toInt();
            if (number > iRoutingNo)
                item->setText(QString());
            else if (number == iRoutingNo && number > 0) {
                previousRow = r;
                previousColumn = c;
            }
        }
    }
    if (previousRow >= 0) {
        // The cell is numbered already: making it current numbers nothing.
        table->setCurrentCell(previousRow, previousColumn);
    }
    sendStep(6, iRoutingNo);
}

void dSetting::on_btnReset_clicked()
{
    p_lstRoutePoint->clear();
    ui->twModubleRouting->clearContents();
    iRoutingNo = 0;
    sendStep(6, 0);
}

void dSetting::on_btnSendModuleRouting_clicked()
{
    const QTableWidget *table = ui->twModubleRouting;
    const int cells = table->rowCount() * table->columnCount();
    if (cells == 0 || iRoutingNo != cells) {
        promptInformation(this, gSetting.Prompt, gSettingTexts.FinishTableBeforeSend);
        return;
    }
    sendStep(99, 0);
    ui->cboPolarityData->setCurrentIndex(current()->param.iPolarityData);
    ui->cboPolarityOE->setCurrentIndex(current()->param.iPolarityOE);
    close();
}

void dSetting::endSmartSet()
{
    if ((m_signFrames && m_signFrames->ending) || !anySelected())
        return;
    // The frames go out 100 ms apart, after whatever the routing table still has under way, from
    // the device centre: the dialog may be closed and deleted before the last, and the sign is
    // switched on again in any case. Each reaches the record that was current here, found again
    // by its id.
    CDMCenter *centre = gDMCenter;
    const CLED_device *record = current();
    const QByteArray id = record->baId;
    const bool defaultRecord = record == &gDefaultDevice;
    const auto frame = [centre, id, defaultRecord](const std::function<int()> &send) {
        return [centre, id, defaultRecord, send](const std::function<void()> &next) {
            centre->sendToRecord(id, defaultRecord, send);
            next();
        };
    };
    CFrameSequence *frames = CFrameSequence::ongoing(centre, m_signFrames);
    frames->ending = true;
    frames->append(frame([centre] { return centre->sendCmdPowerSwitch(false); }));
    frames->pause(100);
    frames->append(frame([centre] { return centre->sendCmdStep(99, 0); }));
    frames->pause(100);
    frames->append(frame([centre] { return centre->sendCmdSetDevParamEx(false); }));
    frames->pause(100);
    frames->append(frame([centre] { return centre->sendCmdPowerSwitch(true); }));
    frames->append([frames](const std::function<void()> &next) {
        frames->ending = false;
        next();
    });
}

void dSetting::on_btnBack_clicked()
{
    if (p_timer)
        p_timer->stop();
    endSmartSet();
    restoreSmallSize();
    ui->cboPolarityData->setCurrentIndex(current()->param.iPolarityData);
    ui->cboPolarityOE->setCurrentIndex(current()->param.iPolarityOE);
    setWindowTitle(ui->btnSet_advanced->text());
    ui->swSet->setCurrentWidget(ui->pageSetAdvanced);
}

void dSetting::windDown()
{
    if (p_timer)
        p_timer->stop();
    // Nothing of this dialog's exchanges goes on once it is closed (a loaded parameter set that
    // switched the sign off switches it on again as it is dropped), and no auto-fill either.
    ++m_fillRun;
    CSendExchange::drop(m_exchange);
    if (ui->swSet->currentWidget() == ui->pageSetIntelligent)
        endSmartSet();
}

void dSetting::closeEvent(QCloseEvent *event)
{
    windDown();
    QDialog::closeEvent(event);
}

void dSetting::done(int result)
{
    windDown();
    QDialog::done(result);
}

QString dSetting::paramFilePath(const QString &chosen)
{
    if (chosen.isEmpty())
        return QString();
    // Files from the map are bare names in set/; anything else must still lie inside set/, so a
    // hand-edited map cannot make the dialog read files from elsewhere.
    const QString path = QDir::isAbsolutePath(chosen) ? chosen : QStringLiteral("set/") + chosen;
    const QString folder = QDir(QStringLiteral("set")).canonicalPath();
    const QString file = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
        return QString();
    return file;
}

void dSetting::on_btnLoad_clicked()
{
    const QString chosen = askParamFile(this);
    if (chosen.isEmpty())
        return;
    const QString path = paramFilePath(chosen);
    if (path.isEmpty()) {
        promptInformation(this, gSetting.Prompt,
                          QFileInfo::exists(QDir::isAbsolutePath(chosen) ? chosen : QStringLiteral("set/") + chosen)
                              ? langMessage("FileOutsideSet") : langMessage("FailedOpenFile"));
        return;
    }
    // A pipe or a device left in set/ is refused as a file that cannot be opened.
    QFile file(path);
    if (!gDMCenter || !openRegularFile(file)) {
        promptInformation(this, gSetting.Prompt, langMessage("FailedOpenFile"));
        return;
    }
    QDataStream stream(&file);
    gDMCenter->p_outStream = &stream;
    const bool loaded = gDMCenter->loadParamStream();
    gDMCenter->p_outStream = nullptr;
    file.close();
    if (!loaded) {
        // Not a parameter file, or a cut one: nothing is taken from it and nothing is sent.
        promptInformation(this, gSetting.Prompt, langMessage("FailedOpenFile"));
        return;
    }
    showDeviceParam();
    bParamLoaded = true;
    ui->btnSetByLoad->setEnabled(true);
    if (gDMCenter->checkSelDevice() == 0)
        on_btnSetByLoad_clicked();
}

namespace {

// The four steps of a loaded parameter set for one record, run from the event loop: each step is
// sent (once more after a silence) and its reply must be taken before the next goes out. It is a
// child of the dialog's exchange: closing or deleting the dialog drops it, and a sign it had
// switched off is then switched on again as it goes.
class CLoadChain : public QObject
{
public:
    CLoadChain(CSendExchange *exchange, dSetting *dialog)
        : QObject(exchange), m_exchange(exchange), m_dialog(dialog)
    {
        const CLED_device *record = current();
        m_id = record->baId;
        m_default = record == &gDefaultDevice;
        m_centre = gDMCenter;
    }

    ~CLoadChain() override
    {
        if (m_signOff && m_centre)
            sendPower(true);
    }

    void step(int index, bool firstTry)
    {
        const QPointer<CLoadChain> self(this);
        const auto sent = [self, index, firstTry](int sno) {
            if (self)
                self->await(index, firstTry, sno);
        };
        switch (index) {
        case 0:
            sent(sendPower(false));
            break;
        case 1:
            sent(send([this] { return m_centre->sendCmdSetScan(); }));
            break;
        case 2: {
            // The step's outcome is the gamma table's reply (or the refusal of the parameters).
            const int params = send([this, sent] { return m_centre->sendCmdSetDevParamEx(true, this, sent); });
            if (params < 0)
                sent(-1);
            break;
        }
        default:
            sent(sendPower(true));
            break;
        }
    }

private:
    static constexpr int Steps = 4;

    int send(const std::function<int()> &frame)
    {
        return m_centre ? m_centre->sendToRecord(m_id, m_default, frame) : -1;
    }

    int sendPower(bool on)
    {
        const int sno = send([this, on] { return m_centre->sendCmdPowerSwitch(on); });
        if (sno >= 0)
            m_signOff = !on;
        else if (on)
            m_signOff = false; // the record is gone: nothing more can reach its sign
        return sno;
    }

    void await(int index, bool firstTry, int sno)
    {
        if (sno < 0) {
            end(1);
            return;
        }
        static const int timeouts[Steps] = {2000, 5000, 5000, 2000};
        const QPointer<CLoadChain> self(this);
        waitRevInfo(this, quint16(sno), timeouts[index], [self, index, firstTry](int result) {
            if (!self)
                return;
            if (result == -1 && firstTry && index < Steps - 1) {
                self->step(index, false);
            } else if (result != 0) {
                self->end(result);
            } else if (index + 1 < Steps) {
                self->step(index + 1, true);
            } else {
                self->end(0);
            }
        });
    }

    void end(int result)
    {
        if (result != 0)
            sendPower(true);
        const QPointer<CSendExchange> exchange(m_exchange);
        const QString text = result == 0 ? langMessage("SetSucc")
                                         : (result > 0 ? langMessage("SetFailed") : langMessage("TimeOut"));
        // A modal box: the dialog, and this chain with it, may go while it shows.
        promptInformation(m_dialog, gSetting.Prompt, text);
        if (exchange)
            exchange->finish();
    }

    QPointer<CSendExchange> m_exchange;
    dSetting *m_dialog;
    QPointer<CDMCenter> m_centre;
    QByteArray m_id;
    bool m_default = true;
    bool m_signOff = false;
};

} // namespace

void dSetting::on_btnSetByLoad_clicked()
{
    if (!bParamLoaded) {
        promptInformation(this, gSetting.Prompt, gSettingTexts.PleaseLoadSetFile);
        return;
    }
    QList<QWidget *> buttons = exchangeButtons();
    buttons << ui->btnLoad << ui->btnSetByLoad;
    CSendExchange *exchange = CSendExchange::start(this, m_exchange, buttons);
    if (!exchange)
        return;
    (new CLoadChain(exchange, this))->step(0, true);
}
