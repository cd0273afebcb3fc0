#include "cvolumerequest.h"

void CVolumeRequest::request(int volume)
{
    m_wanted = volume;
    if (m_busy)
        return;
    if (!current || !apply || current() == volume)
        return;
    m_busy = true;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (pause)
            pause();
        // The newest value asked for, which may have changed during the pause.
        const int target = m_wanted;
        if (apply(target))
            break;
    }
    m_busy = false;
}
