#ifndef CTABLEITEMPROGRESSBAR_H
#define CTABLEITEMPROGRESSBAR_H

#include <QLabel>
#include <QPointer>

class CTaskInfo;
class QProgressBar;
class QTimer;

// A progress cell: a bar while work is under way, then a result text. With a watchdog, thirty
// seconds without progress replace the bar by "TimeOut" until the next progress value or the
// result. The watchdog only changes what the cell shows: the task's own state is the device
// centre's, so a result that arrives late is still recorded as it is. Used by the task table (with
// watchdog and task) and by the media table for transcoding (without either).
class CTableItemProgressBar : public QLabel
{
    Q_OBJECT
public:
    CTableItemProgressBar(int width, int height, bool watchdog);
    ~CTableItemProgressBar() override;

    // Re-arms the watchdog to that many one-second ticks; starts it when it is not running.
    void startWatch(int ticks);
    // The task of the row, empty once the task is gone.
    void setTask(CTaskInfo *task);
    CTaskInfo *task() const;

    // Shows the result or time-out word again in the current language (after a language switch).
    void retranslate();

    QProgressBar *p_progressBar = nullptr;
    QPointer<CTaskInfo> p_task;
    QTimer *p_timer = nullptr;
    int iTimeCount = 0;

signals:
    void sig_timeOut();

public slots:
    void progressChange(int AiValue);
    void showResult(bool AbValue);
    // The task was given up for silence: the time-out word, for good.
    void showTimeOut();
    void timeout();

private:
    // What the cell's text says, so that a language switch can say it again.
    enum class Shown { Bar, Success, Failure, TimeOut };
    Shown m_shown = Shown::Bar;
};

#endif // CTABLEITEMPROGRESSBAR_H
