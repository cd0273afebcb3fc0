/*
 * Picks serials for new tasks, finds tasks by serial text and keeps frames waiting behind a
 * serial. The functions hold no state of their own and accept a null map. Lists in the send queue
 * are allocated by queueTaskSend() and freed by takeTaskSend() or clearTaskSend().
 */
#include "ctaskbook.h"

#include <QDebug>

quint16 nextTaskSno(quint16 last, const CTaskMap *tasks)
{
    // The cast wraps: after 65535 comes 0, and with tasks at 0 and 1 the result is 2.
    quint16 sno = quint16(last + 1);
    if (!tasks)
        return sno;
    if (tasks->size() >= 0xFFFF) {
        qDebug() << "lstTask->count() >= 0xFFFF!";
        return sno;
    }
    // Fewer than 65535 tasks leave at least one serial free, so this ends.
    while (tasks->contains(sno))
        sno = quint16(sno + 1);
    return sno;
}

bool parseTaskSno(const QString &text, quint16 *sno)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const uint value = t.toUInt(&ok);
    // 65536 still fits a uint, so the serial range needs its own check.
    if (!ok || value > 0xFFFF)
        return false;
    if (sno)
        *sno = quint16(value);
    return true;
}

CTaskInfo *findTaskBySno(const CTaskMap *tasks, const QString &text)
{
    quint16 sno = 0;
    if (!tasks || !parseTaskSno(text, &sno))
        return nullptr;
    return tasks->value(sno, nullptr);
}

void queueTaskSend(CTaskSendMap *queue, quint16 sno, const QByteArray &frame)
{
    if (!queue)
        return;
    // For a new serial, operator[] inserts a null pointer, which the next check replaces with a
    // list.
    QList<QByteArray> *&list = (*queue)[sno];
    if (!list)
        list = new QList<QByteArray>;
    list->append(frame);
}

QList<QByteArray> takeTaskSend(CTaskSendMap *queue, quint16 sno)
{
    QList<QByteArray> frames;
    if (!queue)
        return frames;
    QList<QByteArray> *list = queue->take(sno);
    if (!list)
        return frames;
    // Frames queued as A, B, C come back as C, B, A.
    for (int i = list->size() - 1; i >= 0; --i)
        frames.append(list->at(i));
    delete list;
    return frames;
}

void clearTaskSend(CTaskSendMap *queue)
{
    if (!queue)
        return;
    qDeleteAll(*queue);
    queue->clear();
}
