#ifndef CDLGUPDATEWAIT_H
#define CDLGUPDATEWAIT_H

#include <QDialog>
#include <QString>

#include <memory>

class CBusyGuard;

class QLabel;
class QMovie;
class QTimer;

// A frameless modal box with an animated picture and an optional text line, shown while the
// window waits for devices or the server. A count-down gives up after the given seconds: the owner
// is told by signalTimeOut(), the operator sees "TimeOut", the box closes and its parent is enabled.
class CDlgUpdateWait : public QDialog
{
    Q_OBJECT
public:
    CDlgUpdateWait(QWidget *parent, const QString &text, int width, int height);
    ~CDlgUpdateWait() override;

    // Starts (or restarts) the count-down, one tick per second.
    void startCountDown(int seconds);
    // Stops the count-down, shows the device-server failure text, closes the box and enables the
    // parent again.
    void finishFailed();

    // Seconds left of the count-down.
    int countDown() const { return m_countDown; }
    bool isCounting() const;
    // The text line; empty for a box made without text.
    QString text() const;

signals:
    void signalTimeOut();

public slots:
    void updateShow(QString AstrText);
    void finish();
    void timeOut();

protected:
    // The box holds the program's busy state while it shows: the window waits on it.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Shows text, then closes the box and enables the parent, unless the box went or began another
    // count-down while the text showed.
    void tellThenClose(const QString &text);

    std::unique_ptr<CBusyGuard> m_busy;
    QMovie *m_movie = nullptr;
    QLabel *m_text = nullptr;
    QTimer *m_timer = nullptr;
    int m_countDown = 0;
};

#endif // CDLGUPDATEWAIT_H
