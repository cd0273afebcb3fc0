/*
 * Counts the guards held and lists the names of the named ones in one shared object, which the
 * static queries read.
 */
#include "busyguard.h"

namespace BusyWork {
const QString Send = QStringLiteral("send");
const QString Search = QStringLiteral("search");
const QString UsbExport = QStringLiteral("usb export");
}

CBusyState::CBusyState(QObject *parent)
    : QObject(parent)
{
}

CBusyState *CBusyState::instance()
{
    // Made on first use and kept for the process: guards may be taken before and after the
    // application object lives.
    static CBusyState *state = new CBusyState;
    return state;
}

bool CBusyState::busy()
{
    return instance()->m_depth > 0;
}

bool CBusyState::running(const QString &what)
{
    return instance()->m_work.contains(what);
}

QStringList CBusyState::runningWork()
{
    return instance()->m_work;
}

void CBusyState::enter(const QString &what)
{
    if (!what.isEmpty())
        m_work << what;
    // Only the step from 0 to 1 signals; a nested guard is silent. The name is already listed, so
    // a slot can ask running().
    if (++m_depth == 1)
        emit busyChanged(true);
}

void CBusyState::leave(const QString &what)
{
    // Takes out one entry only: of two "send" guards, the other keeps running("send") true.
    if (!what.isEmpty())
        m_work.removeOne(what);
    if (--m_depth == 0)
        emit busyChanged(false);
}

CBusyGuard::CBusyGuard(const QString &what)
    : m_what(what)
{
    CBusyState::instance()->enter(m_what);
}

CBusyGuard::~CBusyGuard()
{
    CBusyState::instance()->leave(m_what);
}
