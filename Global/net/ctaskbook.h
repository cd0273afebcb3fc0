#ifndef CTASKBOOK_H
#define CTASKBOOK_H

// Bookkeeping of the device centre's serials and tasks: the serial sequence, the lookup of a task
// by a serial given as text, and the frames queued behind the reply to a serial. The centre owns
// the maps; these functions only read and change them.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class CTaskInfo;

using CTaskMap = QMap<int, CTaskInfo *>;
using CTaskSendMap = QMap<quint16, QList<QByteArray> *>;

// The serial after last: last + 1, wrapping from 65535 to 0, then further on past every serial that
// a task of the map holds. With no map that first step is the serial; with 65535 tasks or more
// there may be no free serial, and the first step is kept (a warning is logged).
quint16 nextTaskSno(quint16 last, const CTaskMap *tasks);

// The serial of a text: a decimal number from 0 to 65535, surrounding blanks allowed. False for
// anything else, so text that is no serial never finds the task of serial 0.
bool parseTaskSno(const QString &text, quint16 *sno);

// The task registered under the serial written in the text; null when there is no map, the text is
// no serial, or no task holds it.
CTaskInfo *findTaskBySno(const CTaskMap *tasks, const QString &text);

// Appends a frame to the list waiting for the reply to sno, creating the list when there is none.
void queueTaskSend(CTaskSendMap *queue, quint16 sno, const QByteArray &frame);

// Removes the list waiting for sno and returns its frames in the order they are to be sent: the
// last queued first. Empty when nothing waits for sno.
QList<QByteArray> takeTaskSend(CTaskSendMap *queue, quint16 sno);

// Releases every list of the queue and empties it.
void clearTaskSend(CTaskSendMap *queue);

#endif // CTASKBOOK_H
