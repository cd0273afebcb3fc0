#include "ctableitemprogressbar.h"

#include "waittimes.h"

#include "ctaskinfo.h"
#include "language.h"

#include <QProgressBar>
#include <QTimer>

CTableItemProgressBar::CTableItemProgressBar(int width, int height, bool watchdog)
    : QLabel(nullptr)
{
    resize(width, height);
    p_progressBar = new QProgressBar(this);
    p_progressBar->move(4, 2);
    p_progressBar->resize(width - 8, height - 4);
    p_progressBar->show();
    if (watchdog) {
        p_timer = new QTimer;
        p_timer->setInterval(1000);
        connect(p_timer, SIGNAL(timeout()), this, SLOT(timeout()));
    }
}

CTableItemProgressBar::~CTableItemProgressBar()
{
    // The bar is a child and goes with the cell; the timer has no parent. Both are deleted at once:
    // a deferred deletion would never run for a table cleared after the event loop ended.
    if (p_timer) {
        p_timer->stop();
        delete p_timer;
        p_timer = nullptr;
    }
}

void CTableItemProgressBar::setTask(CTaskInfo *task)
{
    p_task = task;
}

CTaskInfo *CTableItemProgressBar::task() const
{
    return p_task.data();
}

void CTableItemProgressBar::startWatch(int ticks)
{
    if (!p_timer)
        return;
    iTimeCount = ticks;
    if (!p_timer->isActive())
        p_timer->start(gWaitTimes.tickMs);
}

void CTableItemProgressBar::progressChange(int AiValue)
{
    m_shown = Shown::Bar;
    if (!text().isEmpty())
        clear();
    if (p_progressBar->isHidden())
        p_progressBar->show();
    p_progressBar->setValue(AiValue);
    startWatch(30);
}

void CTableItemProgressBar::showResult(bool AbValue)
{
    if (p_timer && p_timer->isActive())
        p_timer->stop();
    p_progressBar->hide();
    m_shown = AbValue ? Shown::Success : Shown::Failure;
    retranslate();
}

void CTableItemProgressBar::showTimeOut()
{
    if (p_timer && p_timer->isActive())
        p_timer->stop();
    p_progressBar->hide();
    m_shown = Shown::TimeOut;
    retranslate();
}

void CTableItemProgressBar::retranslate()
{
    switch (m_shown) {
    case Shown::Success:
        setText(langText(QStringLiteral("Succ"), QStringLiteral("SUCC!")));
        break;
    case Shown::Failure:
        setText(langText(QStringLiteral("Fail"), QStringLiteral("Fail!")));
        break;
    case Shown::TimeOut:
        setText(langText(QStringLiteral("TimeOut"), QStringLiteral("TimeOut!")));
        break;
    case Shown::Bar:
        break;
    }
}

void CTableItemProgressBar::timeout()
{
    --iTimeCount;
    if (iTimeCount > 0)
        return;
    // Only the cell shows the silence: the task keeps its state, so that a success reported after
    // the time-out still ends it as a success.
    p_progressBar->hide();
    m_shown = Shown::TimeOut;
    retranslate();
}
