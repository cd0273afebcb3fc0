#ifndef CREPLYBOOK_H
#define CREPLYBOOK_H

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <list>

// A reply seen for one serial: its code (as the reply waits read it) and the device it came from.
struct CReplyInfo
{
    quint16 iErrID = 0;
    QString strDevId;
};

// The replies the device centre keeps, by serial: at most a given number, the one recorded
// longest ago going first when there are more; recording a serial again makes it the newest.
// During a send to a thousand signs a reply is recorded, and most are taken, for every sign: each
// of these is a constant-time step, whatever the number kept.
class CReplyBook
{
public:
    explicit CReplyBook(int capacity) : m_capacity(capacity) {}

    void record(quint16 sno, const CReplyInfo &info);
    bool contains(quint16 sno) const { return m_entries.contains(sno); }
    // The reply, left in place; false when none is kept.
    bool peek(quint16 sno, CReplyInfo *info) const;
    // The reply, taken out; false when none is kept.
    bool take(quint16 sno, CReplyInfo *info);
    int size() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        CReplyInfo info;
        std::list<quint16>::iterator at;   // its place in m_order
    };
    int m_capacity;
    QHash<quint16, Entry> m_entries;
    std::list<quint16> m_order;            // kept serials, the one recorded longest ago first
};

#endif
