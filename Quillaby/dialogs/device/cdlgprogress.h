#ifndef CDLGPROGRESS_H
#define CDLGPROGRESS_H

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>

class CBusyGuard;
class CDMCenter;
class CDownLoadRun;
class CProgressModel;

class QLabel;
class QTableView;

// The progress of one transfer to several devices: a count line above a scrolling table with a
// row per device (its name, its state in words and a bar), fed by the device centre's
// taskProgress signal and, during a send, by the contact with each device (CDownLoadRun). Each
// device is watched on its own: one that reports nothing for 10 seconds while it fetches is timed
// out alone, and the box closes about a second after every device has come to an end (done,
// failed, refused, not answering, timed out). Its caller runs it modally and then reads each
// device's state, the status texts (name, ":" and the last value per device, in the order of
// the ids) and whether a silence timed a device out (iTimeCount at or below 0).
//
// A send reaches a thousand signs: the table is a view over the box's own state, every text it
// shows is made once, and the view and the count line are told of changes in batches, a few
// times a second, however many reports come in. The state itself (entryState, percent,
// lstStatus) changes at once.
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
        TimedOut,       // went silent while fetching
        Waiting         // took the FTP address; its transfer command waits for a free login
    };
    Q_ENUM(EntryState)

    // How often, at most, the table and the count line are brought up to date.
    static constexpr int ViewUpdateMs = 250;

    // ids: the device ids, or null for one entry "send:". Each entry starts as fetching at 0.
    CDlgProgress(QWidget *parent, QStringList *ids, int width, int height);
    ~CDlgProgress() override;

    // Runs the box modally over a send to several devices on the local network: the run starts
    // once the box shows, the box follows it (follow) and when the box closes (by itself or by the
    // operator) stops following and cancels the run, so nothing more goes out. The box's result.
    // The box may be deleted while it shows (with its parent): the run is cancelled all the same,
    // the result is QDialog::Rejected, and the caller finds the box gone (hold it by QPointer).
    int runSend(CDownLoadRun *run, CDMCenter *center);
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
    int entryCount() const { return int(m_states.size()); }
    // The last percent reported (0 to 100) of an entry.
    int percent(int index) const { return m_percent.value(index, 0); }
    // Whether the entry shows a bar: only where something was fetched.
    bool barShown(int index) const;
    // The words the row of an entry shows now (the refusal of the FTP server included).
    QString entryText(int index) const;
    // Whether an entry has come to an end.
    static bool isFinal(EntryState state);
    // The words the box shows for an entry's state (percent for a fetching one).
    static QString stateText(EntryState state, int percent);
    // The count line for these states, in the words of the rows and the result.
    static QString countText(const QList<EntryState> &states);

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
    // The embedded FTP server turned the device away. Named so also when the device's failure
    // was reported before the notice came.
    void ftpRefused(QString AiID);

protected:
    // The box holds the program's busy state while it shows: the window waits on it.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class CProgressModel;

    void setState(int index, EntryState state);
    // Ticks of silence an entry has left while it fetches.
    int silenceLeft(int index) const { return m_due.at(index) - m_ticks; }
    void markChanged(int index);
    void flushView();
    void viewPeriodEnded();
    void updateTimeCount();

    std::unique_ptr<CBusyGuard> m_busy;
    bool m_finishing = false;   // the closing pause runs
    QTimer *m_closeTimer = nullptr;
    bool m_anyTimedOut = false;
    QStringList m_ids;
    QStringList m_names;        // shown in the first column, found once
    QHash<QString, int> m_index;
    QList<EntryState> m_states;
    QList<int> m_percent;
    // An entry fetching runs out of silence at the tick m_due holds (ticks counted by timeOut in
    // m_ticks); m_dueCount counts the entries fetching by that tick, so the least silence left is
    // its first key, found without a walk over every entry at each report.
    int m_ticks = 0;
    QList<int> m_due;
    std::map<int, int> m_dueCount;
    int m_unfinished = 0;       // entries not yet at an end (isFinal)
    QList<bool> m_ftpRefused;   // the FTP server turned it away since its last progress
    // Rows changed since the view was last told; -1 when none.
    int m_changedFrom = -1;
    int m_changedTo = -1;
    bool m_countChanged = false;
    QTimer m_viewTimer;
    CProgressModel *m_model = nullptr;
    QLabel *m_countLine = nullptr;
    QTableView *m_table = nullptr;
};

#endif // CDLGPROGRESS_H
