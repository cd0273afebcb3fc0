#ifndef REMEMBEREDUSERS_H
#define REMEMBEREDUSERS_H

#include <QByteArray>
#include <QMap>
#include <QString>

#include "passworddigest.h"

// The users the login dialog remembers, kept in "user.tmp" of the working folder as one scrambled
// frame of the device protocol whose payload is {"index":n,"child":{"<name>":"<secret>",...}}:
// index is the position of the user shown at exit among the names in order (-1 for none).
//
// A password is never kept as typed: the secret is "md5:" and the MD5 hex digest that the login
// sends instead of the password, or empty when the password is not to be remembered. A file of an
// older version holding a password as typed still loads; the password is turned into its digest
// at once and never written back. Names are written as UTF-8; a file whose names are not UTF-8
// (older versions wrote Latin-1) is read as Latin-1.
namespace RememberedUsers {

// The frame payload's limit: the file's length field is a signed 16-bit number.
constexpr int MaxPayload = 32764;
extern const char DigestPrefix[];

// The digest the login sends for a password (passworddigest.h).
using ::passwordDigest;
// A stored secret ("md5:<32 hex digits>") for a digest, and the digest of a stored secret or of an
// older file's password as typed (empty stays empty).
QString secretOfDigest(const QString &digest);
QString digestOfSecret(const QString &secret);

// Reads the file's bytes: false (and nothing changed) when there is no frame, the payload is no
// JSON object, or "index" or "child" is missing. users maps name to digest ("" for none).
bool parse(const QByteArray &fileBytes, QMap<QString, QString> *users, int *index);
// The file's bytes, or empty when the payload would exceed MaxPayload.
QByteArray build(const QMap<QString, QString> &users, int index);

// Reads path; false when it is missing or unreadable or does not parse.
bool load(const QString &path, QMap<QString, QString> *users, int *index);
// Replaces path as a whole with owner-only permissions; false (the old file kept) when the content
// is too large or the file cannot be written.
bool save(const QString &path, const QMap<QString, QString> &users, int index);

} // namespace RememberedUsers

#endif // REMEMBEREDUSERS_H
