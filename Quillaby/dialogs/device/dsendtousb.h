#ifndef DSENDTOUSB_H
#define DSENDTOUSB_H

#include <QDialog>

#include <memory>

class CBusyGuard;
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
// play model. Save writes "DorvLed/usbCmd.ud" and the download files onto the chosen drive.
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
    bool waitingForPictures() const { return bool(m_saving); }
    static QString sizeText(qint64 size);

    // Writes the command file and the checked programs' files into root + "DorvLed/"; false after a
    // message that says why, with the export the stick held before still whole. root ends in "/".
    // musicLeftOut (when given) receives what of the programs' music the export leaves out, as the
    // operator is told it; asked before the export forgets a copy in down/ that it leaves out.
    bool exportTo(const QString &root, QString *musicLeftOut = nullptr);
    // The window's export saves the project being exported into work/ first. A command exports a
    // project file it was given and leaves work/ alone: the file there of the same ID may be the
    // operator's newer project.
    bool savesProject = true;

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
    // Builds the command frames into bytes; false when they could not all be built.
    bool writeCommands(QByteArray &bytes);
    // Exports into root and tells the operator the result (Save once the pictures are made).
    void saveTo(const QString &root);
    // The project's size once its pictures are made; a later selection's ticket replaces it.
    void showScreenSize(quint64 ticket);
    void setSizeLine(const QString &text);
    void endSaveWait();
    // Whatever the dialog waits for is dropped when it goes.
    void dropWaits();

    std::unique_ptr<CBusyGuard> m_saving;
    quint64 m_saveTicket = 0;
    quint64 m_sizeTicket = 0;
    // What the size line shows when the dialog is not waiting to save.
    QString m_sizeLine;

    CMountWatcher *m_mounts = nullptr;
};

#endif // DSENDTOUSB_H
