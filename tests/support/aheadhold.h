#ifndef AHEADHOLD_H
#define AHEADHOLD_H

// Holds the worker that makes the edit history's next undo's or redo's text ahead
// (projecthistory.h) at one step of a job until released, from any thread, so that a test can
// undo, redo, record or close the project while the job is under way; notes the steps every job
// reached ("undo begun", "redo unpacked").

#include "projecthistory.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>

class AheadStepHold
{
public:
    // Holds the first job to reach step, once. Made while the worker has no job in hand.
    explicit AheadStepHold(HistoryAheadStep step)
        : m_step(step)
    {
        setHistoryAheadHook([this](bool undo, HistoryAheadStep reached) { arrive(undo, reached); });
    }
    ~AheadStepHold()
    {
        release();
        // The hook goes only once no job can call it.
        TextChange::worker()->waitForDone();
        setHistoryAheadHook({});
    }
    AheadStepHold(const AheadStepHold &) = delete;
    AheadStepHold &operator=(const AheadStepHold &) = delete;

    // Whether a job reached the step within ms.
    bool waitHeld(int ms = 60000)
    {
        QMutexLocker locker(&m_lock);
        QDeadlineTimer deadline(ms);
        while (!m_held && m_change.wait(&m_lock, deadline)) {
        }
        return m_held;
    }
    void release()
    {
        QMutexLocker locker(&m_lock);
        m_released = true;
        m_change.wakeAll();
    }
    bool released() const
    {
        QMutexLocker locker(&m_lock);
        return m_released;
    }
    QStringList steps() const
    {
        QMutexLocker locker(&m_lock);
        return m_steps;
    }

private:
    void arrive(bool undo, HistoryAheadStep step)
    {
        QMutexLocker locker(&m_lock);
        m_steps << QString::fromLatin1(undo ? "undo" : "redo") + QLatin1String(step == HistoryAheadStep::Begun ? " begun" : " unpacked");
        if (m_held || step != m_step)
            return;
        m_held = true;
        m_change.wakeAll();
        while (!m_released)
            m_change.wait(&m_lock);
    }

    const HistoryAheadStep m_step;
    mutable QMutex m_lock;
    QWaitCondition m_change;
    QStringList m_steps;
    bool m_held = false;
    bool m_released = false;
};

#endif // AHEADHOLD_H
