#ifndef NETWORKSTART_H
#define NETWORKSTART_H

#include <QSignalSpy>
#include <QTest>

#include "cdmcenter.h"

// Starts the centre's network and waits, in the test, for its outcome: the result startNetwork
// gave, or, for a start that goes on from answers and timers (every server-mode start), the one
// finishLogin tells later; -1 when none came within timeoutMs.
inline int startNetworkAndWait(CDMCenter *c, int timeoutMs = 10000)
{
    QSignalSpy told(c, &CDMCenter::finishLogin);
    const ushort result = c->startNetwork();
    if (result != CDMCenter::NetworkStartPending)
        return result;
    if (!QTest::qWaitFor([&told] { return !told.isEmpty(); }, timeoutMs))
        return -1;
    return int(told.first().at(0).value<ushort>());
}

#endif
