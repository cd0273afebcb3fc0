#include "fixedtext.h"

QByteArray upToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

QString latin1UpToNul(const QByteArray &bytes)
{
    return QString::fromLatin1(upToNul(bytes));
}

QString utf8UpToNul(const QByteArray &bytes)
{
    return QString::fromUtf8(upToNul(bytes));
}
