#include "eventwait.h"

#include "busyguard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

void delayMSec(int msec)
{
    if (msec <= 0)
        return;
    if (!QCoreApplication::instance()) {
        QThread::msleep(static_cast<unsigned long>(msec));
        return;
    }
    // A local loop that a timer ends: events keep being delivered, and the thread sleeps while
    // there are none instead of spinning.
    CBusyGuard busy;
    QEventLoop loop;
    QTimer::singleShot(msec, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
