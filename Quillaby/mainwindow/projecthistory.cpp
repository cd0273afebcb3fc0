#include "projecthistory.h"

#include "cledscreen.h"
#include "sharedruns.h"
#include "appthreads.h"
#include "testhook.h"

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
#include <utility>

#include <zlib.h>

namespace {

// The worker that compresses the history's long stretches, one at a time and in the order they
// came; none without an application (then they are compressed at once).
CWorkerPool gPackPool(1);

QThreadPool *packPool()
{
    return gPackPool.pool();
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
std::atomic<qint64> gUnpackedAheadChars{0};
std::atomic<qint64> gWrittenChars{0};
// Set on the worker while it makes a text ahead: what it unpacks is no caller's.
thread_local bool tMakingAhead = false;
qint64 gAheadTaken = 0;
std::atomic<int> gAheadAlive{0};
quint64 gStepSerial = 0;
// Read on the worker while a test sets it.
CTestHook<bool, HistoryAheadStep> gAheadHook;

void reachedAheadStep(bool undo, HistoryAheadStep step)
{
    gAheadHook(undo, step);
}
} // namespace

void setHistoryAheadHook(const std::function<void(bool undo, HistoryAheadStep step)> &hook)
{
    gAheadHook = hook;
}

// The text of one undo or redo made on the worker from the step's change (a copy: the step may be
// merged or forgotten meanwhile) and the text it starts from. The worker makes it once; an undo
// that comes before the worker began it takes the work over (it unpacks in its call, as without
// it), one that comes while the worker is at it waits for it. Let go before it is made, it is not
// made, and what the worker had made goes with the worker.
struct CProjectHistory::Ahead
{
    enum State { Waiting, Making, Made, Dropped };

    Ahead(quint64 step, bool undo, const QString &from, const TextChange &change)
        : step(step), undo(undo), from(from), change(change)
    {
        ++gAheadAlive;
    }
    ~Ahead() { --gAheadAlive; }

    // Which step's undo or redo, from which text (held: a text of the same address is this one).
    const quint64 step;
    const bool undo;
    QMutex mutex;
    QWaitCondition made;
    State state = Waiting;
    QString from;
    TextChange change;
    QString text;

    bool fits(quint64 otherStep, bool otherUndo, const QString &otherFrom) const
    {
        return step == otherStep && undo == otherUndo && state != Dropped && from.isSharedWith(otherFrom);
    }

    void make()
    {
        QMutexLocker lock(&mutex);
        if (state != Waiting)
            return;
        state = Making;
        const QString start = from;
        const TextChange steps = change;
        lock.unlock();
        reachedAheadStep(undo, HistoryAheadStep::Begun);
        tMakingAhead = true;
        QString out = undo ? steps.backward(start) : steps.forward(start);
        tMakingAhead = false;
        reachedAheadStep(undo, HistoryAheadStep::Unpacked);
        lock.relock();
        if (state == Making) {
            text = std::move(out);
            state = Made;
        }
        made.wakeAll();
    }

    // Called with the mutex held.
    void drop()
    {
        state = Dropped;
        from = QString();
        change = TextChange();
        text = QString();
    }
};

qint64 TextChange::comparedChars()
{
    return gComparedChars;
}

qint64 TextChange::unpackedChars()
{
    return gUnpackedChars.load();
}

qint64 TextChange::unpackedAheadChars()
{
    return gUnpackedAheadChars.load();
}

qint64 TextChange::writtenChars()
{
    return gWrittenChars.load();
}

QThreadPool *TextChange::worker()
{
    return packPool();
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

TextChange TextChange::joined(const TextChange &first, const TextChange &second, const QString &middle, const QString &last,
                              bool *fits)
{
    *fits = false;
    TextChange change;
    const int size = middle.size();
    if (first.m_front + first.m_newer.chars + first.m_back != size || second.m_front + second.m_older.chars + second.m_back != size
        || second.m_front + second.m_newer.chars + second.m_back != last.size())
        return change;
    // Both ends text and last share with middle, the shorter of each: with each other too.
    const int front = qMin(first.m_front, second.m_front);
    const int back = qMin(first.m_back, second.m_back);
    // The older text between those ends: first's older stretch with what middle holds around it.
    const int beforeStretch = first.m_front - front;
    const int afterStretch = first.m_back - back;
    const int olderChars = beforeStretch + first.m_older.chars + afterStretch;
    QString older(olderChars, Qt::Uninitialized);
    gWrittenChars += olderChars;
    QChar *to = older.data();
    std::memcpy(to, middle.constData() + front, size_t(beforeStretch) * sizeof(QChar));
    if (!first.m_older.writeTo(to + beforeStretch, first.m_front))
        return change;
    std::memcpy(to + beforeStretch + first.m_older.chars, middle.constData() + size - first.m_back,
                size_t(afterStretch) * sizeof(QChar));
    const int newerChars = last.size() - front - back;
    const QChar *newer = last.constData() + front;
    const int shorter = qMin(olderChars, newerChars);
    const int innerFront = sharedFront(older.constData(), newer, shorter);
    const int innerBack = sharedBack(older.constData() + olderChars, newer + newerChars, shorter - innerFront);
    gComparedChars += 2 * qint64(innerFront + innerBack);
    change.m_front = front + innerFront;
    change.m_back = back + innerBack;
    change.m_older = Stretch::of(older, innerFront, olderChars - innerFront - innerBack);
    change.m_newer = Stretch::of(last, change.m_front, newerChars - innerFront - innerBack);
    *fits = true;
    return change;
}

QString TextChange::forward(const QString &older) const
{
    // The very text the change was taken from: the other one is kept whole.
    if (!m_newer.kept.isNull() && !m_older.kept.isNull() && older.isSharedWith(m_older.kept))
        return m_newer.kept;
    return replaced(older, m_front, m_back, m_older, m_newer);
}

QString TextChange::backward(const QString &newer) const
{
    if (!m_older.kept.isNull() && !m_newer.kept.isNull() && newer.isSharedWith(m_newer.kept))
        return m_older.kept;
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
    gWrittenChars += out.size();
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
    (tMakingAhead ? gUnpackedAheadChars : gUnpackedChars) += chars;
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

CProjectHistory::~CProjectHistory()
{
    // A closed project's text made ahead is let go, or not made.
    dropAhead();
}

qint64 CProjectHistory::aheadTaken()
{
    return gAheadTaken;
}

int CProjectHistory::aheadAlive()
{
    return gAheadAlive.load();
}

qint64 CProjectHistory::aheadBytes() const
{
    if (!m_ahead)
        return 0;
    QMutexLocker lock(&m_ahead->mutex);
    return m_ahead->state == Ahead::Made ? m_ahead->text.size() * qint64(sizeof(QChar)) : 0;
}

void CProjectHistory::dropAhead()
{
    if (std::shared_ptr<Ahead> ahead = std::exchange(m_ahead, nullptr)) {
        QMutexLocker lock(&ahead->mutex);
        ahead->drop();
    }
}

bool CProjectHistory::aheadWorth(bool undo, int position) const
{
    const auto *step = position >= 0 && position < count() ? static_cast<const CProjectStep *>(command(position)) : nullptr;
    // Only a compressed stretch is worth the worker and the text held: a short one is copied in
    // the call. A redo across a change made without a step would make two texts.
    return step && (undo ? step->m_change.backwardUnpacks() : step->m_gap.isEmpty() && step->m_change.forwardUnpacks());
}

void CProjectHistory::prepareAhead(bool undo, int position, const QString &from)
{
    const bool worth = !from.isNull() && aheadWorth(undo, position);
    const auto *step = worth ? static_cast<const CProjectStep *>(command(position)) : nullptr;
    if (worth && m_ahead) {
        QMutexLocker lock(&m_ahead->mutex);
        if (m_ahead->fits(step->m_serial, undo, from))
            return;
    }
    dropAhead();
    QThreadPool *pool = packPool();
    if (!worth || !pool)
        return;
    m_ahead = std::make_shared<Ahead>(step->m_serial, undo, from, step->m_change);
    pool->start(QRunnable::create([ahead = m_ahead] { ahead->make(); }));
}

void CProjectHistory::prepareNextAhead(const CProjectStep *moved, bool undone)
{
    int position = -1;
    for (int i = 0; i < count() && position < 0; ++i) {
        if (command(i) == moved)
            position = i;
    }
    if (position < 0) {
        dropAhead();
        return;
    }
    // On in the same direction, from the history's text.
    const int next = undone ? position - 1 : position + 1;
    if (aheadWorth(undone, next)) {
        prepareAhead(undone, next, m_current);
        return;
    }
    // At the end of the steps the other way: past the step moved, whose texts are kept and whose
    // undo (redo) gives the kept text itself, the text the step beyond starts from.
    const QString kept = undone ? moved->keptNewer() : moved->keptOlder();
    const bool fromKept = moved->m_gap.isEmpty() && !kept.isNull()
                          && m_current.isSharedWith(undone ? moved->keptOlder() : moved->keptNewer());
    prepareAhead(!undone, undone ? position + 1 : position - 1, fromKept ? kept : QString());
}

QString CProjectHistory::takeAhead(const CProjectStep *step, bool undo, const QString &from)
{
    if (!m_ahead)
        return QString();
    std::shared_ptr<Ahead> ahead = m_ahead;
    QMutexLocker lock(&ahead->mutex);
    // Made for another step or text: left to prepareAhead, which keeps what is still to come.
    if (!ahead->fits(step->m_serial, undo, from))
        return QString();
    m_ahead.reset();
    // Not begun yet (the worker still compresses): the caller unpacks, as soon as the worker would.
    // Begun: waited for, without the event loop, as it is nearer its end than a new start.
    while (ahead->state == Ahead::Making)
        ahead->made.wait(&ahead->mutex);
    QString text;
    if (ahead->state == Ahead::Made) {
        text = std::move(ahead->text);
        ++gAheadTaken;
    }
    ahead->drop();
    return text;
}

qint64 CProjectHistory::heldBytes() const
{
    qint64 bytes = m_current.size() * qint64(sizeof(QChar));
    if (settled.constData() != m_current.constData())
        bytes += settled.size() * qint64(sizeof(QChar));
    QVector<const QChar *> counted{m_current.constData(), settled.constData()};
    if (m_ahead) {
        QMutexLocker lock(&m_ahead->mutex);
        const QString &ahead = m_ahead->text;
        if (m_ahead->state == Ahead::Made && !counted.contains(ahead.constData())) {
            counted.append(ahead.constData());
            bytes += ahead.size() * qint64(sizeof(QChar));
        }
    }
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
    // The new step's undo copies its kept text: the undo after it is made ahead.
    if (index() > 0)
        prepareNextAhead(static_cast<const CProjectStep *>(command(index() - 1)), false);
    else
        dropAhead();
}

void CProjectHistory::nameLastStep(const QString &name)
{
    if (index() <= 0)
        return;
    auto *step = const_cast<QUndoCommand *>(command(index() - 1));
    // A merged step keeps the name it was made with.
    if (step->text().isEmpty())
        step->setText(name);
}

void CProjectHistory::settle(const QString &text)
{
    settled = text == m_current ? m_current : text;
}

CProjectStep::CProjectStep(CProjectHistory *history, const QString &current, const QString &before,
                           const ProjectPlace &placeBefore, const QString &after, const ProjectPlace &placeAfter,
                           const QString &field, int sameFront, int sameBack)
    : m_history(history),
      m_serial(++gStepSerial),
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
    QString before = m_history->takeAhead(this, true, after);
    if (before.isNull())
        before = m_change.backward(after);
    m_history->m_current = m_gap.backward(before);
    if (!before.isNull())
        keepTexts(before, after);
    // Made on the worker while the project is rebuilt.
    m_history->prepareNextAhead(this, true);
    apply(before, m_placeBefore);
}

void CProjectStep::redo()
{
    if (m_done) {
        m_done = false;
        return;
    }
    const QString before = m_gap.forward(m_history->m_current);
    QString after = m_history->takeAhead(this, false, before);
    if (after.isNull())
        after = m_change.forward(before);
    m_history->m_current = after;
    if (!after.isNull())
        keepTexts(before, after);
    m_history->prepareNextAhead(this, false);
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
    // This step led to the text before the new one was pushed (m_previous); the new one leads
    // from there to the current, unless the project changed in between without a step. The two
    // changes are joined without the text before this step made again: only a change that is
    // compressed keeps that text beside it, made from its stretch while that is not yet packed.
    const QString &after = m_history->m_current;
    bool fits = next->m_gap.isEmpty();
    TextChange change;
    if (fits)
        change = TextChange::joined(m_change, next->m_change, m_history->m_previous, after, &fits);
    if (fits) {
        m_change = change;
        m_change.keepTexts(m_change.backwardUnpacks() ? m_change.backward(after) : QString(), after);
    } else {
        const QString before = m_change.backward(m_history->m_previous);
        m_change = TextChange(before, after);
        m_change.keepTexts(before, after);
    }
    m_serial = ++gStepSerial;
    m_placeAfter = next->m_placeAfter;
    // Typed back to where the run began: nothing is left to undo, and the steps below lead to
    // what the step below this one left (the same text as the current one).
    if (m_change.isEmpty()) {
        setObsolete(true);
        m_history->m_current = m_gap.backward(after);
    }
    return true;
}

void CProjectStep::apply(const QString &xml, const ProjectPlace &place)
{
    if (m_history->restore)
        m_history->restore(m_history->screen(), xml, place);
}
