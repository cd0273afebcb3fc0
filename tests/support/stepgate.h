#ifndef STEPGATE_H
#define STEPGATE_H

// The gate a test holds a worker's job at, at one of its steps, until released from any thread;
// it notes every step each job reached. The holders of the picture worker and of the edit
// history's worker (picturehold.h, aheadhold.h) each name their steps and say which one holds.

#include <QDeadlineTimer>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

class StepGate
{
public:
    // Notes step; with hold, and no job held before, holds the calling job here until release.
    void arrive(const QString &step, bool hold)
    {
        QMutexLocker locker(&m_lock);
        m_steps << step;
        if (m_held || !hold)
            return;
        m_held = true;
        m_change.wakeAll();
        while (!m_released)
            m_change.wait(&m_lock);
    }
    // Whether a job was held within ms.
    bool waitHeld(int ms)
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
    mutable QMutex m_lock;
    QWaitCondition m_change;
    QStringList m_steps;
    bool m_held = false;
    bool m_released = false;
};

#endif // STEPGATE_H
