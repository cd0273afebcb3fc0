#ifndef CDLGLOG_H
#define CDLGLOG_H

#include <QDialog>
#include <QMap>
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

    // Reads the records of one kind (0 all, 1 finished program sends, 2 program sends under way)
    // for the condition into the map, one request per user; false when a request failed.
    // Replaceable (tests); by default the device centre's history query.
    static std::function<bool(quint8 kind, const QString &condition, QMap<int, CTaskInfo *> *tasks)> queryHistory;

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
    // Refills one table; false when the query failed (the table then stays empty).
    bool refresh_history(uchar AType, QTableWidget *ApTw);
    void refreshLog();
    void on_btnSearch_clicked();

private:
    void showState();
    // Per table: -2 not searched, -1 the query failed, else the number of rows.
    QMap<QTableWidget *, int> m_state;
    bool m_bSearching = false;
};

#endif // CDLGLOG_H
