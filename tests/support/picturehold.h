#ifndef PICTUREHOLD_H
#define PICTUREHOLD_H

// Holds the worker that makes pictures and backgrounds ahead (pictureprep.h) at one step of a job
// until released, so a test can close a window or project while the job is under way and the
// jobs after it are queued; notes the steps every job reached ("file.jpg begun", "file.jpg
// encoded"; allSteps also those within its decoding and encoding, "file.jpg decoding", "file.jpg
// encoding").

#include "pictureprep.h"
#include "stepgate.h"

#include <QFileInfo>
#include <QStringList>

Q_DECLARE_METATYPE(PicturePrepStep)

class PictureStepHold
{
public:
    // Holds the job of source (any source: the first job to reach step) once, at step.
    PictureStepHold(const QString &source, PicturePrepStep step)
        : m_source(source.isEmpty() ? QString() : QFileInfo(source).absoluteFilePath()), m_step(step)
    {
        setPicturePrepHook([this](const QString &at, PicturePrepStep reached) { arrive(at, reached); });
    }
    ~PictureStepHold()
    {
        release();
        // The hook goes only once no job can call it: forget waits for the one under way.
        CPicturePrep::instance()->forget();
        setPicturePrepHook({});
    }
    PictureStepHold(const PictureStepHold &) = delete;
    PictureStepHold &operator=(const PictureStepHold &) = delete;

    // Whether the job reached its step within ms.
    bool waitHeld(int ms = 60000) { return m_gate.waitHeld(ms); }
    void release() { m_gate.release(); }
    QStringList steps() const
    {
        QStringList outer;
        for (const QString &step : allSteps()) {
            if (step.endsWith(QLatin1String(" begun")) || step.endsWith(QLatin1String(" encoded")))
                outer << step;
        }
        return outer;
    }
    QStringList allSteps() const { return m_gate.steps(); }

private:
    void arrive(const QString &source, PicturePrepStep step)
    {
        static const char *const names[] = {" begun", " decoding", " encoding", " encoded"};
        m_gate.arrive(QFileInfo(source).fileName() + QLatin1String(names[int(step)]),
                      step == m_step && (m_source.isEmpty() || source == m_source));
    }

    const QString m_source;
    const PicturePrepStep m_step;
    StepGate m_gate;
};

#endif // PICTUREHOLD_H
