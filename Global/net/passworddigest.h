#ifndef PASSWORDDIGEST_H
#define PASSWORDDIGEST_H

#include <QString>

// What goes to the management service in place of a password, at login and in a user record alike:
// the lower-case MD5 hex of the password's UTF-8 bytes. One function for both, so that a password
// with characters beyond ASCII logs in with the very digest its record was stored with.
QString passwordDigest(const QString &password);

#endif // PASSWORDDIGEST_H
