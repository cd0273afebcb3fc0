#include "projecthistory.h"

#include "cledscreen.h"
#include "sharedruns.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <cstring>

#include <zlib.h>

namespace {

// The worker that compresses the history's long stretches, one at a time and in the order they
// came; none without an application (then they are compressed at once).
QThreadPool *packPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool && QCoreApplication::instance()) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return pool;
}

} // namespace

// A long stretch: the text it lies in, shared with whoever holds that text, until it is
// compressed; then the compressed units alone. Compressed once, by the worker or by whoever
// needs the compressed size first; the other waits for it.
struct TextChange::Packed
{
    enum State { Waiting, Packing, Done };

    QMutex mutex;
    QWaitCondition packed;
    State state = Waiting;
    QString source;
    int from = 0;
    int chars = 0;
    QByteArray bytes;

    void pack()
    {
        QMutexLocker lock(&mutex);
        if (state == Packing) {
            while (state != Done)
                packed.wait(&mutex);
        }
        if (state == Done)
            return;
        state = Packing;
        QString text = source;
        lock.unlock();
        QByteArray out = qCompress(reinterpret_cast<const uchar *>(text.constData() + from), chars * int(sizeof(QChar)), 1);
        lock.relock();
        bytes = std::move(out);
        // The text goes here when nothing else holds it any more.
        source = QString();
        state = Done;
        packed.wakeAll();
        lock.unlock();
        text = QString();
    }
};

namespace {
qint64 gComparedChars = 0;
std::atomic<qint64> gUnpackedChars{0};
} // namespace

qint64 TextChange::comparedChars()
{
    return gComparedChars;
}

qint64 TextChange::unpackedChars()
{
    return gUnpackedChars.load();
}

void TextChange::keepTexts(const QString &older, const QString &newer)
{
    m_older.kept = m_older.packed ? older : QString();
    m_newer.kept = m_newer.packed ? newer : QString();
}

TextChange::TextChange(const QString &older, const QString &newer, int front, int back)
{
    // One text held twice (the steps' and the settled one share it): nothing to compare.
    if (older.constData() == newer.constData() && older.size() == newer.size()) {
        m_front = older.size();
        return;
    }
    const int shorter = qMin(older.size(), newer.size());
    // What is known to be the same is not compared again: a record after a click on a project of
    // a thousand programs compared megabytes to find the one program that changed.
    front = qBound(0, front, shorter);
    m_front = front + sharedFront(older.constData() + front, newer.constData() + front, shorter - front);
    const int rest = shorter - m_front;
    back = qBound(0, back, rest);
    m_back = back + sharedBack(older.constData() + older.size() - back, newer.constData() + newer.size() - back, rest - back);
    gComparedChars += 2 * qint64(m_front - front + m_back - back);
    m_older = Stretch::of(older, m_front, older.size() - m_front - m_back);
    m_newer = Stretch::of(newer, m_front, newer.size() - m_front - m_back);
}

QString TextChange::forward(const QString &older) const
{
    return replaced(older, m_front, m_back, m_older, m_newer);
}

QString TextChange::backward(const QString &newer) const
{
    return replaced(newer, m_front, m_back, m_newer, m_older);
}

QString TextChange::replaced(const QString &text, int front, int back, const Stretch &old, const Stretch &with)
{
    if (text.size() != front + old.chars + back) {
        qWarning() << "TextChange: a text of" << text.size() << "characters, not" << front + old.chars + back;
        return QString();
    }
    if (old.chars == 0 && with.chars == 0)
        return text;
    // Written in place: a stretch all over a large project is megabytes, and a copy of it made
    // on the way (the unpacked bytes, then their text) cost the undo as much as unpacking it.
    QString out(front + with.chars + back, Qt::Uninitialized);
    QChar *to = out.data();
    std::memcpy(to, text.constData(), size_t(front) * sizeof(QChar));
    if (!with.writeTo(to + front, front))
        return QString();
    std::memcpy(to + front + with.chars, text.constData() + text.size() - back, size_t(back) * sizeof(QChar));
    return out;
}

TextChange::Stretch TextChange::Stretch::of(const QString &text, int from, int chars)
{
    Stretch s;
    s.chars = chars;
    const int size = chars * int(sizeof(QChar));
    if (size < PackFrom) {
        s.bytes = QByteArray(reinterpret_cast<const char *>(text.constData() + from), size);
        return s;
    }
    s.packed = std::make_shared<Packed>();
    s.packed->source = text;
    s.packed->from = from;
    s.packed->chars = chars;
    if (QThreadPool *pool = packPool())
        pool->start(QRunnable::create([packed = s.packed] {
            // A change let go meanwhile (merged into the next keystroke's, or forgotten) is not packed.
            if (packed.use_count() > 1)
                packed->pack();
        }));
    else
        s.packed->pack();
    return s;
}

bool TextChange::Stretch::writeTo(QChar *to, int from) const
{
    const int size = chars * int(sizeof(QChar));
    if (!packed) {
        if (bytes.size() != size)
            return false;
        std::memcpy(to, bytes.constData(), size_t(size));
        return true;
    }
    if (!kept.isNull() && kept.size() >= from + chars) {
        std::memcpy(to, kept.constData() + from, size_t(size));
        return true;
    }
    QMutexLocker lock(&packed->mutex);
    if (packed->state != Packed::Done) {
        const QString source = packed->source;
        lock.unlock();
        std::memcpy(to, source.constData() + packed->from, size_t(size));
        return true;
    }
    const QByteArray compressed = packed->bytes;
    lock.unlock();
    // As qCompress packs: the unpacked size (4 bytes, most significant first), then the stream.
    if (compressed.size() < 4)
        return false;
    uLongf written = uLongf(size);
    const int result = uncompress(reinterpret_cast<Bytef *>(to), &written,
                                  reinterpret_cast<const Bytef *>(compressed.constData()) + 4, uLong(compressed.size() - 4));
    gUnpackedChars += chars;
    return result == Z_OK && written == uLongf(size);
}

qint64 TextChange::Stretch::heldBytes() const
{
    if (!packed)
        return bytes.size();
    packed->pack();
    QMutexLocker lock(&packed->mutex);
    return packed->bytes.size();
}

CProjectHistory::CProjectHistory(CLedScreen *screen, const QString &start)
    : QUndoStack(screen), settled(start), m_screen(screen), m_current(start)
{
    setUndoLimit(StepLimit);
}

qint64 CProjectHistory::heldBytes() const
{
    qint64 bytes = m_current.size() * qint64(sizeof(QChar));
    if (settled.constData() != m_current.constData())
        bytes += settled.size() * qint64(sizeof(QChar));
    QVector<const QChar *> counted{m_current.constData(), settled.constData()};
    for (int i = 0; i < count(); ++i) {
        const auto *step = static_cast<const CProjectStep *>(command(i));
        bytes += step->heldBytes();
        for (const QString &kept : {step->keptOlder(), step->keptNewer()}) {
            if (kept.isNull() || counted.contains(kept.constData()))
                continue;
            counted.append(kept.constData());
            bytes += kept.size() * qint64(sizeof(QChar));
        }
    }
    return bytes;
}

void CProjectHistory::keepOnly(const CProjectStep *step)
{
    for (int i = 0; i < count(); ++i) {
        auto *other = static_cast<CProjectStep *>(const_cast<QUndoCommand *>(command(i)));
        if (other != step)
            other->m_change.keepTexts(QString(), QString());
    }
}

void CProjectHistory::record(const QString &before, const ProjectPlace &placeBefore, const QString &after,
                             const ProjectPlace &placeAfter, const QString &key, int sameFront, int sameBack)
{
    auto *step = new CProjectStep(this, m_current, before, placeBefore, after, placeAfter, key, sameFront, sameBack);
    m_previous = m_current;
    m_current = after;
    push(step);
    m_previous.clear();
    keepOnly(index() > 0 ? static_cast<const CProjectStep *>(command(index() - 1)) : nullptr);
    // A run typed back to its start leaves a text of its own: settled holds the same.
    if (m_current.constData() != settled.constData() && m_current == settled)
        m_current = settled;
}

void CProjectHistory::settle(const QString &text)
{
    settled = text == m_current ? m_current : text;
}

CProjectStep::CProjectStep(CProjectHistory *history, const QString &current, const QString &before,
                           const ProjectPlace &placeBefore, const QString &after, const ProjectPlace &placeAfter,
                           const QString &field, int sameFront, int sameBack)
    : m_history(history),
      m_gap(current, before),
      m_change(before, after, sameFront, sameBack),
      m_placeBefore(placeBefore),
      m_placeAfter(placeAfter),
      m_field(field)
{
    m_change.keepTexts(before, after);
}

void CProjectStep::keepTexts(const QString &before, const QString &after)
{
    // Below a change made without a step the history's text is neither of the two: keeping them
    // would be two texts more, for a step that unpacks its gap anyway.
    if (m_gap.isEmpty())
        m_change.keepTexts(before, after);
    else
        m_change.keepTexts(QString(), QString());
    m_history->keepOnly(this);
}

void CProjectStep::undo()
{
    const QString after = m_history->m_current;
    const QString before = m_change.backward(after);
    m_history->m_current = m_gap.backward(before);
    if (!before.isNull())
        keepTexts(before, after);
    apply(before, m_placeBefore);
}

void CProjectStep::redo()
{
    if (m_done) {
        m_done = false;
        return;
    }
    const QString before = m_gap.forward(m_history->m_current);
    const QString after = m_change.forward(before);
    m_history->m_current = after;
    if (!after.isNull())
        keepTexts(before, after);
    apply(after, m_placeAfter);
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
    // This step led to the text before the new one was pushed; the new one leads to the current.
    const QString before = m_change.backward(m_history->m_previous);
    const QString &after = m_history->m_current;
    m_change = TextChange(before, after);
    m_change.keepTexts(before, after);
    m_placeAfter = next->m_placeAfter;
    // Typed back to where the run began: nothing is left to undo, and the steps below lead to
    // what the step below this one left.
    if (after == before) {
        setObsolete(true);
        m_history->m_current = m_gap.backward(before);
    }
    return true;
}

void CProjectStep::apply(const QString &xml, const ProjectPlace &place)
{
    if (m_history->restore)
        m_history->restore(m_history->screen(), xml, place);
}
