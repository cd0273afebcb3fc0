/*
 * Turns a password into 32 hex characters, an empty one included.
 */
#include "passworddigest.h"

#include <QCryptographicHash>

QString passwordDigest(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}
