#include "cdlgprogress.h"

#include "waittimes.h"

#include "busyguard.h"
#include "devicetreehelpers.h"
#include "uihelpers.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

CDlgProgress::CDlgProgress(QWidget *parent, QStringList *ids, int width, int height)
    : QDialog(parent)
{
    const QStringList list = ids ? *ids : QStringList{QStringLiteral("send:")};
    for (const QString &id : list)
        lstStatus << id + QStringLiteral(":0");

    const int boxHeight = 2 * height * list.size();
    resize(width, boxHeight);
    QSize outer;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        outer = screen->geometry().size();
    move((outer.width() - width) / 2, (outer.height() - boxHeight) / 2 - 20);
    setModal(true);

    for (int i = 0; i < list.size(); ++i) {
        const int y = 2 * height * i;
        auto *name = new QLabel(this);
        name->setGeometry(0, y, width, height);
        name->setText(getDeviceName(list.at(i)));
        auto *bar = new QProgressBar(this);
        bar->setGeometry(0, y + height, width, height);
        bar->setValue(0);
        bar->setToolTip(list.at(i));
        connect(bar, SIGNAL(valueChanged(int)), this, SLOT(pbChange(int)));
        lstProgressBar << bar;
    }

    iTimeCount = gWaitTimes.progressSilenceTicks;
    p_timer = new QTimer;
    connect(p_timer, SIGNAL(timeout()), this, SLOT(timeOut()));
    p_timer->start(gWaitTimes.tickMs);
    bDone = false;
}

CDlgProgress::~CDlgProgress()
{
    if (p_timer) {
        p_timer->stop();
        delete p_timer;
        p_timer = nullptr;
    }
    lstProgressBar.clear();
    lstStatus.clear();
}

void CDlgProgress::pbChange(int AiValue, QString AiID)
{
    iTimeCount = gWaitTimes.progressSilenceTicks;
    int index = -1;
    for (int i = 0; i < lstProgressBar.size(); ++i) {
        if (lstProgressBar.at(i)->toolTip() == AiID) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    lstStatus[index] = getDeviceName(AiID) + QLatin1Char(':') + QString::number(AiValue);
    if (AiValue < 0) {
        checkFinish();
        return;
    }
    // The bar ignores values beyond its range; 100 stands for anything above.
    QProgressBar *bar = lstProgressBar.at(index);
    bar->setValue(qMin(AiValue, bar->maximum()));
    bar->repaint();
}

void CDlgProgress::pbChange(int AiValue)
{
    if (AiValue >= 100)
        checkFinish();
}

void CDlgProgress::checkFinish()
{
    // Progress that arrives during the closing wait below may ask again: one wait is enough.
    if (m_finishing || bDone)
        return;
    for (const QString &status : lstStatus) {
        const int value = status.split(QLatin1Char(':')).last().toInt();
        if (value >= 0 && value <= 99)
            return;
    }
    m_finishing = true;
    p_timer->stop();
    delayMSec(gWaitTimes.progressCloseMs);
    m_finishing = false;
    bDone = true;
    close();
}

void CDlgProgress::timeOut()
{
    --iTimeCount;
    if (iTimeCount > 0)
        return;
    p_timer->stop();
    bDone = true;
    close();
}

void CDlgProgress::showEvent(QShowEvent *event)
{
    if (!m_busy)
        m_busy.reset(new CBusyGuard);
    QDialog::showEvent(event);
}

void CDlgProgress::hideEvent(QHideEvent *event)
{
    m_busy.reset();
    QDialog::hideEvent(event);
}
