#ifndef CDLGPROGRESS_H
#define CDLGPROGRESS_H

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CBusyGuard;

class QProgressBar;
class QTimer;

// The progress of one transfer to several devices: a label with the device's name above a bar per
// device, fed by the device centre's taskProgress signal. The box closes itself about a second
// after every device has reached 100 or reported a failure (a negative value), or after 10 seconds
// without any progress. Its caller runs it modally and then reads the status texts (name, ":" and
// the last value per device, in the order of the ids) and whether the silence closed it
// (iTimeCount at or below 0).
class CDlgProgress : public QDialog
{
    Q_OBJECT
public:
    // ids: the device ids, or null for one entry "send:".
    CDlgProgress(QWidget *parent, QStringList *ids, int width, int height);
    ~CDlgProgress() override;

    // Ends the box when every device is done.
    void checkFinish();

    QList<QProgressBar *> lstProgressBar;
    QStringList lstStatus;
    QTimer *p_timer = nullptr;
    int iTimeCount = 10;
    bool bDone = false;

public slots:
    void pbChange(int AiValue, QString AiID);
    void timeOut();
    void pbChange(int AiValue);

protected:
    // The box holds the program's busy state while it shows: the window waits on it.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<CBusyGuard> m_busy;
    bool m_finishing = false;
};

#endif // CDLGPROGRESS_H
