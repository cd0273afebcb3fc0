#ifndef LOOPTURN_H
#define LOOPTURN_H

// Whether the event loop ran inside a call: a timer of no delay, set before the call, must not have
// fired when the call returns. Unlike a bound on the call's wall-clock time, this holds on a
// loaded machine: a call that runs a loop of its own (a wait for a reply, a modal box) lets the
// timer fire whatever the load, and a call that does not cannot.
#include <QObject>
#include <QTimer>

class LoopTurnWatch
{
public:
    LoopTurnWatch() { QTimer::singleShot(0, &m_context, [this] { m_turned = true; }); }
    LoopTurnWatch(const LoopTurnWatch &) = delete;
    LoopTurnWatch &operator=(const LoopTurnWatch &) = delete;
    // True once the event loop has run since the watch was made.
    bool turned() const { return m_turned; }

private:
    bool m_turned = false;
    QObject m_context; // goes first, and the timer with it
};

#endif // LOOPTURN_H
