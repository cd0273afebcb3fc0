#ifndef DSENDTOUSB_H
#define DSENDTOUSB_H

#include "usbexport.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class CBusyGuard;
class CLedScreen;
class CMountWatcher;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// The title of the USB export's message boxes; the language file's Prompt "SaveToUSB" replaces it.
extern QString gSaveToUSBText;

// Prepares a USB stick (or, without one, a folder the operator picks) for a sign: the programs of
// the current screen checked in the tree, the device settings ticked below it as commands, and the
// play model. Save writes "DorvLed/usbCmd.ud" and the download files onto the chosen drive through
// a CUsbExport made of the dialog's choices: it prepares the export on the window's thread
// (commands, the rendered files, the room), then copies the files off it, and tells the result
// once the copy has ended.
class dSendToUsb : public QDialog
{
    Q_OBJECT
public:
    explicit dSendToUsb(QWidget *parent);
    ~dSendToUsb() override;

    // Rebuilds the program tree from the current screen, then the drive list.
    void refreshList();
    void refreshUsbList();
    void refreshProgramTree();
    // "name: <size>", the size in bytes up to 1023 ("B"), else rounded kilobytes ("K").
    void showSize(qint64 size, const QString &name);
    // Save waits for pictures still being made off the window's thread (see CPicturePrep) before
    // it exports: the busy state is held, Save and the program tree are off, and the size line
    // says so. Cancelling or closing the dialog meanwhile drops the export.
    bool waitingForPictures() const { return bool(m_saving) && !m_usb; }
    // A project of more programs than one slice exports is exported into down/ and the stick a
    // slice at a time between the window's events (DownExportRun): the busy state is held, Save
    // and the tree are off and the size line says so. Cancelling or closing the dialog meanwhile
    // drops the export and takes back what it added to the stick.
    bool exporting() const { return m_usb && !m_usb->copying(); }
    // The slices Save's exports took so far (tests count them).
    int exportTurns() const { return m_exportTurns; }
    // The files go onto the stick off the window's thread: Save and the tree stay off and the busy
    // state held until the copy has ended, the size line saying the files are being copied.
    // Cancelling or closing the dialog meanwhile stops the copy between files (or within a large
    // one) and takes back what the export added; the previous export stays as it was unless it
    // made way already, which the operator is then told. The result is told once the copy has
    // ended.
    bool copying() const { return m_usb && m_usb->copying(); }
    // Save is under way: waiting for pictures, copying, or a stopped copy still ending.
    bool saving() const { return bool(m_saving); }
    static QString sizeText(qint64 size);

    // The project the window recorded in its edit history just before it opened the dialog
    // (MainWindow::recordForSave): until an export of this dialog may have changed its programs,
    // the project file is made of the programs' kept parts of the history text, as Save and the
    // Send make it, instead of writing every program anew. Null otherwise.
    QPointer<CLedScreen> recordedScreen;

    QTreeWidget *twProgram;
    QCheckBox *cbPlayModel;
    QGroupBox *gbPlayModel;
    QRadioButton *rbUSB;
    QRadioButton *rbSD;
    QLabel *lbUSBChose;
    QComboBox *cboUSB;
    QCheckBox *cbTrans_model;
    QCheckBox *cbClear;
    QCheckBox *cbLight;
    QCheckBox *cbPower;
    QCheckBox *cbSetScreen;
    QCheckBox *cbTiming;
    QCheckBox *cbSmart;
    QCheckBox *cbAPN;
    QCheckBox *cbWifi;
    QPushButton *btnSave;
    QPushButton *btnCancel;
    QLabel *lbShow_size;

public slots:
    void loadLanguage();
    void on_btnSave_clicked();
    void on_btnCancel_clicked();
    void twProgramCheckedChange(QTreeWidgetItem *item, int);
    void on_twProgram_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The choices of the boxes below the tree.
    UsbCommandChoice commandChoice() const;
    // An export of the dialog's choices into root, begun (CUsbExport::begin); null after a box
    // said why it could not be.
    std::unique_ptr<CUsbExport> beginExport(const QString &root);
    // Exports into root and tells the operator the result (Save once the pictures are made): the
    // programs are rendered a slice at a time (continueExport), the copy runs off the window's
    // thread, and copyEnded goes on from its end.
    void saveTo(const QString &root);
    void continueExport();
    // Asks whether the previous export may make way; false when declined or when the dialog went
    // while it was asked.
    bool mayReplacePrevious();
    void startCopy(std::unique_ptr<CUsbExport> usb);
    void copyEnded();
    void tell(const UsbExportMessage &message);
    // The project's size once its pictures are made; a later selection's ticket replaces it.
    void showScreenSize(quint64 ticket);
    void setSizeLine(const QString &text);
    void endSaveWait();
    // Whatever the dialog waits for is dropped when it goes.
    void dropWaits();

    std::unique_ptr<CBusyGuard> m_saving;
    // Save's export while its programs are rendered a slice at a time, then while it is copied.
    std::unique_ptr<CUsbExport> m_usb;
    quint64 m_saveTicket = 0;
    int m_exportTurns = 0;
    quint64 m_sizeTicket = 0;
    // What the size line shows when the dialog is not waiting to save.
    QString m_sizeLine;

    CMountWatcher *m_mounts = nullptr;
};

#endif // DSENDTOUSB_H
