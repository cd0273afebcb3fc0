#include "contactpacer.h"

#include "cdmcenter.h"
#include "ctransdevice.h"
#include "neighbourtable.h"

CContactPacer::CContactPacer(CDMCenter *center, QObject *parent) : QObject(parent), m_center(center)
{
    // Every sign that has not answered holds an entry of the host's neighbour table (shared by
    // the whole machine): half of it leaves room for the rest of the machine's neighbours.
    m_maxUnanswered = qMax(1, NeighbourTable::read().limitOrDefault() / 2);
    m_pace.setSingleShot(true);
    connect(&m_pace, &QTimer::timeout, this, &CContactPacer::roomAgain);
}

bool CContactPacer::roomForNewPeers() const
{
    const CTransDevice *transport = m_center ? m_center->p_transDevice : nullptr;
    return !transport || transport->bServer || transport->roomForNewPeers();
}

bool CContactPacer::mayContact()
{
    if (m_unanswered >= m_maxUnanswered) {
        m_pace.stop();
        return false;
    }
    if (!roomForNewPeers()) {
        if (!m_pace.isActive())
            m_pace.start(PaceMs);
        return false;
    }
    m_pace.stop();
    return true;
}

void CContactPacer::contacted()
{
    ++m_unanswered;
    m_peakUnanswered = qMax(m_peakUnanswered, m_unanswered);
}

void CContactPacer::settled()
{
    if (m_unanswered > 0)
        --m_unanswered;
}
