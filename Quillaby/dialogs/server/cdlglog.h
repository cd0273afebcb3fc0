#ifndef CDLGLOG_H
#define CDLGLOG_H

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>

class CTaskInfo;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

// The history of program sends and device commands that the management service keeps for the
// users of the logged-in user's units, for a period of days: program sends under way, finished
// program sends, and every record. The tables fill only when the operator searches, and only the
// current tab's table.
class CDlgLog : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgLog(QWidget *parent = nullptr);
    ~CDlgLog() override;

    // The query condition; "%3" stands for the creator, which the device centre fills in per user.
    static const char ConditionTemplate[];
    QString strCondition;

    // What a history query hands back: false when a request failed; the tasks by record id, which
    // stay the query's (they go when the receiver returns).
    using HistoryDone = std::function<void(bool ok, const QMap<int, CTaskInfo *> &tasks)>;
    // Reads the records of one kind (0 all, 1 finished program sends, 2 program sends under way)
    // for the condition, one request per user. Returns at once: done runs from the event loop
    // when the answers are in, and not at all once context is gone.
    // Replaceable (tests); by default the device centre's history query.
    static std::function<void(quint8 kind, const QString &condition, QObject *context, HistoryDone done)>
        queryHistory;

    void addTaskRow(QTableWidget *ApTw, CTaskInfo *task, int row);

    QTabWidget *twHistory = nullptr;
    QWidget *tabHistory_pro_sending = nullptr;
    QWidget *tabHistory_pro = nullptr;
    QWidget *tabHistory_cmd = nullptr;
    QTableWidget *twLog_proSend = nullptr;
    QTableWidget *twLog_pro = nullptr;
    QTableWidget *twLog_cmd = nullptr;
    QGroupBox *gbPro = nullptr;
    QLabel *lbBegin = nullptr;
    QDateEdit *dtBegin = nullptr;
    QLabel *lbEnd = nullptr;
    QDateEdit *dtEnd = nullptr;
    QPushButton *btnSearch = nullptr;
    // What the current tab's table shows: not searched yet, the number of records, none, or a
    // failed query.
    QLabel *lbState = nullptr;

public slots:
    void loadLanguage();
    void updateCondition();
    // Empties one table and queries its records; the table fills when the answers are in (it stays
    // empty when the query failed, and the operator is told).
    void refresh_history(uchar AType, QTableWidget *ApTw);
    // Queries the current tab's records. The search is off until the answers are in; a second
    // search meanwhile starts nothing.
    void refreshLog();
    void on_btnSearch_clicked();

    // The query under way is forgotten when the dialog closes: its answers fill nothing.
    void done(int result) override;

private:
    void showState();
    // The answers of the query numbered queryNo into the table.
    void showHistory(quint64 queryNo, QTableWidget *table, bool ok, const QMap<int, CTaskInfo *> &tasks);
    // Ends the query under way (its answers are then ignored): the wait box goes, the search is on.
    void endQuery();
    // Per table: -2 not searched, -1 the query failed, else the number of rows.
    QMap<QTableWidget *, int> m_state;
    bool m_bSearching = false;
    // Numbers the queries: only the answers of the last one started, while it runs, are shown.
    quint64 m_queryNo = 0;
    QTableWidget *m_queryTable = nullptr;
    QPointer<QWidget> m_waitBox;
};

#endif // CDLGLOG_H
