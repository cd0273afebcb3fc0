#include "datagramfence.h"

bool datagramMayGo(const QHostAddress &to, quint16 port, int ifIndex, qintptr socket)
{
    return !karvelloDatagramFence || karvelloDatagramFence(to, port, ifIndex, socket);
}
