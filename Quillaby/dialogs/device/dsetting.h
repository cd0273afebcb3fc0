#ifndef DSETTING_H
#define DSETTING_H

#include <QButtonGroup>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include "devicesettingsend.h"

#include <functional>

class CLED_device;
class QCloseEvent;
class QTimer;
class Ui_dSetting;

// The prompt texts of the device settings dialog, one per key of the language file's "Prompt"
// element. They hold their built-in texts from the start and are replaced by loadLanguage.
struct dSettingTexts
{
    QString Auto;
    QString LinesBright;
    QString BeSure;
    QString ReadonlyAsNoDeviceSelected;
    QString BeSurePlotPointAndSave;
    QString NoSaveSmartSet;
    QString FinishTableBeforeSend;
    QString FirstPointErr;
    QString PleaseLoadSetFile;
    QString PleaseSureAlter;
};
extern dSettingTexts gSettingTexts;

// The device settings dialog, one for the whole run (the main window keeps it). The pages of the
// stacked widget swSet: 0 device, 1 power, 2 brightness, 3 smart-set wizard, 4 advanced (behind
// the advanced password), 5 the project size the editor asks for. Every device page works on the
// device centre's current record and sends through its senders.
//
// The main window opens it with openSettingDialog (below) or, for the project size, with
// setProjectSize + showPage(5) + exec().
class dSetting : public QDialog
{
    Q_OBJECT
public:
    explicit dSetting(QWidget *parent = nullptr);
    ~dSetting() override;

    // The project-size page: what setProjectSize stored, or the spin boxes' values after OK.
    int iProjectWidth;
    int iProjectHeight;
    Ui_dSetting *ui;
    int iRoutingNo;
    QTimer *p_timer;
    QButtonGroup grpDataPolar;
    QButtonGroup grpOEPolar;
    QButtonGroup grpColorPolar;
    QList<QPair<int, int>> *p_lstRoutePoint;
    bool bParamLoaded;
    bool bAdvancedOpen;

    // Shows one page (0-5) and titles the dialog after it, first bringing an enlarged dialog back
    // to 400 x 320, centred. A number outside 0-5 changes neither title nor content.
    void showPage(int page);
    void setProjectSize(int width, int height);
    // Shows under the project size, in the language's words, that the chosen model cannot show a
    // screen of that size; hidden while the size fits.
    void showSizeWarning();
    void showProjectSize();

    // The device page: gbSetID shown only when ids may be set; the network type from the mode.
    void showNetType(bool canSetId);
    // Both device and advanced pages from the current record, and back into it (screen size and
    // the advanced parameters; never name, id, heartbeat or network type).
    void showDeviceParam();
    void updateDeviceParam();

    // The power page from the current record's timetable, and back into it.
    void showPeriodPower();
    void updatePeriodPower();
    // The brightness page from the current record's table, and back into it.
    void showLight();
    void updateLight();
    // The power timetable of periods "hh:mm-hh:mm" (timetable), or of switching now (on or off),
    // and the periods of a timetable, in the order of their begin, one past midnight last.
    static QByteArray powerTable(const QStringList &periods, bool timetable, bool on);
    static QStringList powerPeriods(const QByteArray &table);

    // Smart-set wizard: numbers a routing cell (false when it is outside the table or numbered
    // already; the last cell asks to store, send and save the table, from the event loop once the
    // call has returned: endRoutingTable), takes numbers back from a cell on, ends the wizard on
    // the sign, and offers the scans for the chosen group height.
    bool plotRoutingPoint(int row, int column);
    void endRoutingTable(int cells);
    void undoRoutingPoint(int row, int column);
    void endSmartSet();
    void nextSmartStep();
    // Whether the record can keep this group height with 2^scanIndex scan lines so that it reads
    // back unchanged, and the storable scan nearest to the one asked for.
    static bool scanEncodable(int groupHeight, int scanIndex);
    // Parameter files: the file a chosen map entry names (a bare name lies in set/), as a
    // canonical path, or empty when it does not exist or lies outside set/.
    static QString paramFilePath(const QString &chosen);
    bool saveParamFile(const QString &path);

    // The Wi-Fi and APN dialogs the device page opens. Replaceable.
    static std::function<void(QWidget *parent)> openWifiDialog;
    static std::function<void(QWidget *parent)> openApnDialog;

    // The 6-byte id of a record's id text: 6 raw bytes, or the 12 hexadecimal digits the program
    // keeps. Empty when it is neither.
    static QByteArray idBytes(const QByteArray &id);
    // The 12 upper-case hexadecimal digits of type, date and serial number.
    static QByteArray makeId(int type, const QDate &date, int serial);
    // The scan index (0 = 1 line, 1 = 2, 2 = 4) that setScanInfo can store with this group height,
    // nearest to the one asked for.
    static int encodableScanIndex(int groupHeight, int scanIndex);

signals:
    void updateLanguage();

public slots:
    void on_btnSetName_clicked();
    void on_btnGetDevice_clicked();
    void on_btnSetDevice_clicked();
    void on_btnSaveDevice_clicked();
    void on_btnSetID_clicked();
    void on_btnSetNet_clicked();
    void on_btnSetHeart_clicked();
    void on_btnGetHeart_clicked();
    void on_btnAdd_periodPower_clicked();
    void on_btnDelete_periodPower_clicked();
    void on_btnGetPeriodPower_clicked();
    void on_btnSetPeriodPower_clicked();
    void on_btnSavePower_clicked();
    void on_btnGetLight_clicked();
    void on_btnSetLight_clicked();
    void on_btnSaveLight_clicked();
    void on_btnDeviceIntelligent_clicked();
    void on_btnPrevious_clicked();
    void on_btnNext_clicked();
    void on_btnReset_clicked();
    void on_btnSendModuleRouting_clicked();
    void on_btnGoBack_clicked();
    void on_twModubleRouting_currentCellChanged(int currentRow, int currentColumn, int, int);
    void on_btnBack_clicked();
    void on_btnSetAdvanced_clicked();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_btnGet_advanced_clicked();
    void on_btnSet_advanced_clicked();
    void on_btnSave_advanced_clicked();
    void on_btnBack_advanced_clicked();
    void on_btnLinkModel_clicked();
    void on_btnLoad_clicked();
    void on_btnSetByLoad_clicked();
    void on_btnAPN_clicked();
    void setDataPolar(int id);
    void setOEPolar(int id);
    void setColorPolar(int id);
    void autoSwitch();
    void refreshTimer();
    void loadLanguage();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape, Cancel and OK end the dialog without a close event: they wind it down the same way.
    void done(int result) override;

private:
    // What closing the dialog ends: its exchanges, the auto fill, and the smart set (the sign is
    // switched on again). Safe to run more than once.
    void windDown();
    // The wizard's closing frames (the routing table's, then the end's) in their order, from the
    // device centre's timers and continuations: the dialog may be closed and deleted before the
    // last, and the sign is switched on again all the same. A second end while one is queued sends
    // nothing twice.
    QPointer<CFrameSequence> m_signFrames;
    // Each auto-fill of a routing group goes point by point from timers of the dialog; a newer
    // fill, or closing the dialog, ends the one before.
    int m_fillRun = 0;
    void fillRoutingGroup(int row, int column, const QList<QPair<int, int>> &pattern, int index, int plotted,
                          int run);
    // The three shared patterns of the pages: read back from the current device, store into the
    // default record (for the USB export), send to every selected device.
    void getPattern(int (*send)(), const QString &caption, const std::function<void()> &fill);
    void savePattern(const std::function<void()> &update);
    void setPattern(const std::function<void(CLED_device *)> &update, const SettingSend &send,
                    const QString &caption, int timeoutMs);
    void sendToSelected(const std::function<void(CLED_device *)> &update, const SettingSend &send,
                        const QString &caption, int timeoutMs);
    void updateAdvanced(CLED_device *device);
    // One exchange with the signs at a time (a read, a send, the name, the id, a loaded parameter
    // set): it runs from the event loop, and while it does the buttons that start the others are
    // disabled (a second exchange would see its result overwritten by the first's late answer, or
    // re-key the record that the first finds again by its old id). Closing the dialog drops it.
    QList<QWidget *> exchangeButtons() const;
    QPointer<CSendExchange> m_exchange;
    // Offers in the scan list only the scans that the group height can be stored with.
    void limitScanChoices();
    void fillScanChoices(int groupHeight, bool selectFirst);
    // Wizard commands go out only while a device is selected.
    void sendStep(int a, int b);
    void sendSmartParams();
    void storeRoutingTable();
    // A dialog the routing step enlarged comes back to 400 x 320, centred on the desktop.
    void restoreSmallSize();
};

// Opens the dialog the main window keeps (made on first use with parent as its parent, its texts
// loaded and tied to the window's language changes) on page 0, 1 or 2 for the first selected
// device (the default record when none is selected). Page 0 runs modally and returns when it
// closes; pages 1 and 2 are shown and return at once.
dSetting *openSettingDialog(QWidget *parent, dSetting *&dialog, int page);

#endif // DSETTING_H
