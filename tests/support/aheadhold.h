#ifndef AHEADHOLD_H
#define AHEADHOLD_H

// Holds the worker that makes the edit history's next undo's or redo's text ahead
// (projecthistory.h) at one step of a job until released, from any thread, so that a test can
// undo, redo, record or close the project while the job is under way; notes the steps every job
// reached ("undo begun", "redo unpacked").

#include "projecthistory.h"
#include "stepgate.h"

#include <QStringList>
#include <QThreadPool>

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
    bool waitHeld(int ms = 60000) { return m_gate.waitHeld(ms); }
    void release() { m_gate.release(); }
    bool released() const { return m_gate.released(); }
    QStringList steps() const { return m_gate.steps(); }

private:
    void arrive(bool undo, HistoryAheadStep step)
    {
        m_gate.arrive(QString::fromLatin1(undo ? "undo" : "redo")
                          + QLatin1String(step == HistoryAheadStep::Begun ? " begun" : " unpacked"),
                      step == m_step);
    }

    const HistoryAheadStep m_step;
    StepGate m_gate;
};

#endif // AHEADHOLD_H
