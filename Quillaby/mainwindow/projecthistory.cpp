#include "projecthistory.h"

#include "cledscreen.h"

CProjectHistory::CProjectHistory(CLedScreen *screen)
    : QUndoStack(screen), m_screen(screen)
{
    setUndoLimit(StepLimit);
}

qint64 CProjectHistory::heldBytes() const
{
    QSet<const void *> seen;
    qint64 bytes = 0;
    for (int i = 0; i < count(); ++i)
        static_cast<const CProjectStep *>(command(i))->addHeld(seen, bytes);
    return bytes;
}

CProjectStep::CProjectStep(CProjectHistory *history, const QString &before, const ProjectPlace &placeBefore,
                           const QString &after, const ProjectPlace &placeAfter, const QString &field)
    : m_history(history),
      m_before(before),
      m_placeBefore(placeBefore),
      m_after(after),
      m_placeAfter(placeAfter),
      m_field(field)
{
}

void CProjectStep::undo()
{
    apply(m_before, m_placeBefore);
}

void CProjectStep::redo()
{
    if (m_done) {
        m_done = false;
        return;
    }
    apply(m_after, m_placeAfter);
}

int CProjectStep::id() const
{
    return m_field.isEmpty() ? -1 : 1;
}

bool CProjectStep::mergeWith(const QUndoCommand *other)
{
    const auto *next = static_cast<const CProjectStep *>(other);
    if (next->m_field != m_field || next->m_history != m_history)
        return false;
    m_after = next->m_after;
    m_placeAfter = next->m_placeAfter;
    // Typed back to where the run began: nothing is left to undo.
    if (m_after == m_before)
        setObsolete(true);
    return true;
}

void CProjectStep::apply(const QString &xml, const ProjectPlace &place)
{
    if (m_history->restore)
        m_history->restore(m_history->screen(), xml, place);
}

void CProjectStep::addHeld(QSet<const void *> &seen, qint64 &bytes) const
{
    for (const QString *text : {&m_before, &m_after}) {
        if (!seen.contains(text->constData())) {
            seen.insert(text->constData());
            bytes += text->size() * qint64(sizeof(QChar));
        }
    }
}
