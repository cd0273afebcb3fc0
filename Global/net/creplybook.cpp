/*
 * Keeps replies by serial in a hash, beside a list of the same serials in order of recording. Each
 * hash entry holds its list position, so the two must change together.
 */
#include "creplybook.h"

void CReplyBook::record(quint16 sno, const CReplyInfo &info)
{
    auto it = m_entries.find(sno);
    if (it != m_entries.end()) {
        // Splicing moves the node and leaves it->at valid. With capacity 2, recording 5, 6, 5, 7
        // drops 6.
        m_order.splice(m_order.end(), m_order, it->at);
        it->info = info;
    } else {
        m_order.push_back(sno);
        m_entries.insert(sno, Entry{info, std::prev(m_order.end())});
    }
    while (int(m_order.size()) > m_capacity) {
        m_entries.remove(m_order.front());
        m_order.pop_front();
    }
}

bool CReplyBook::peek(quint16 sno, CReplyInfo *info) const
{
    const auto it = m_entries.constFind(sno);
    if (it == m_entries.constEnd())
        return false;
    if (info)
        *info = it->info;
    return true;
}

bool CReplyBook::take(quint16 sno, CReplyInfo *info)
{
    const auto it = m_entries.find(sno);
    if (it == m_entries.end())
        return false;
    if (info)
        *info = it->info;
    m_order.erase(it->at);
    m_entries.erase(it);
    return true;
}
