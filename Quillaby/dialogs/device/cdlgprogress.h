#ifndef CDLGPROGRESS_H
#define CDLGPROGRESS_H

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CBusyGuard;
class CDMCenter;
class CDownLoadRun;

class QLabel;
class QProgressBar;
class QTableWidget;
class QTimer;

// The progress of one transfer to several devices: a count line above a scrolling table with a
// row per device (its name, its state in words and a bar), fed by the device centre's
// taskProgress signal and, during a send, by the contact with each device (CDownLoadRun). Each
// device is watched on its own: one that reports nothing for 10 seconds while it fetches is timed
// out alone, and the box closes about a second after every device has come to an end (done,
// failed, refused, not answering, timed out). Its caller runs it modally and then reads each
// device's state, the status texts (name, ":" and the last value per device, in the order of
// the ids) and whether a silence timed a device out (iTimeCount at or below 0).
class CDlgProgress : public QDialog
{
    Q_OBJECT
public:
    enum EntryState {
        Contacting,     // the FTP address is out, no answer yet
        NoAnswer,       // did not answer the FTP address
        Refused,        // refused the FTP address, or cannot be reached from this PC
        Fetching,       // took the transfer; percent in its status
        Done,
        Failed,         // reported a failure
        FullDisk,       // reported a full disk
        FtpRefused,     // the embedded FTP server turned it away (its login limit)
        TimedOut        // went silent while fetching
    };
    Q_ENUM(EntryState)

    // ids: the device ids, or null for one entry "send:". Each entry starts as fetching at 0.
    CDlgProgress(QWidget *parent, QStringList *ids, int width, int height);
    ~CDlgProgress() override;

    // Ends the box when every device is done: after the closing pause, which a timer measures
    // (the call itself returns at once).
    void checkFinish();
    // Every device is done and the closing pause runs.
    bool closing() const;
    // Every entry to Contacting: a send whose FTP addresses are still going out.
    void startContacting();
    // The box of a send to several devices: every entry contacting, fed by the run's contact with
    // each device and by the centre's progress reports and FTP refusals. unfollow() cuts all of it
    // (the caller does so once the box has closed, before it reads the entries).
    void follow(CDownLoadRun *run, CDMCenter *center);
    void unfollow(CDownLoadRun *run, CDMCenter *center);
    EntryState entryState(int index) const;
    // Whether an entry has come to an end.
    static bool isFinal(EntryState state);
    // The words the box shows for an entry's state (percent for a fetching one).
    static QString stateText(EntryState state, int percent);
    // The count line for these states.
    static QString countText(const QList<EntryState> &states);

    QList<QProgressBar *> lstProgressBar;
    QStringList lstStatus;
    QTimer *p_timer = nullptr;
    int iTimeCount = 10;
    bool bDone = false;

public slots:
    void pbChange(int AiValue, QString AiID);
    void timeOut();
    void pbChange(int AiValue);
    // The contact with a device ended (CDownLoadRun::SignState as int).
    void contactChange(QString AiID, int AiRunState);
    // The embedded FTP server turned the device away.
    void ftpRefused(QString AiID);

protected:
    // The box holds the program's busy state while it shows: the window waits on it.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setState(int index, EntryState state);
    void showEntry(int index);
    void showCount();
    void updateTimeCount();

    std::unique_ptr<CBusyGuard> m_busy;
    bool m_finishing = false;   // the closing pause runs
    QTimer *m_closeTimer = nullptr;
    bool m_anyTimedOut = false;
    QStringList m_ids;
    QHash<QString, int> m_index;
    QList<EntryState> m_states;
    QList<int> m_silence;       // ticks left per entry while it fetches
    QList<bool> m_ftpRefused;   // the FTP server turned it away since its last progress
    QLabel *m_countLine = nullptr;
    QTableWidget *m_table = nullptr;
};

#endif // CDLGPROGRESS_H
