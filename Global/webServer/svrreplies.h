#ifndef SVRREPLIES_H
#define SVRREPLIES_H

// Readers of the management service's answers that need nothing but Qt Core and cJSON: result
// texts, the login answer, one member of a record, the query conditions, and the FTP-server,
// resource, user and upload-file lists. Members are found by name without regard to case; a text
// read from a number is empty and a number read from a text is 0. None of them throws, and text
// that is not JSON changes none of their outputs (but the upload list, which is emptied first).

#include <QMap>
#include <QString>
#include <QStringList>

#include "csvrrecords.h"

struct cJSON;

// The JSON value of a text, or null; the caller frees it. Texts are read up to their first NUL.
cJSON *parseJsonText(const char *text);
// The member's text when it is a JSON string, else empty.
QString jsonText(const cJSON *item);
// The member's number (truncated) when it is a JSON number, else 0.
int jsonInt(const cJSON *item);
qint64 jsonInt64(const cJSON *item);

// Replaces a result code of the service in s by its message text; other texts stay.
void soapResultText(QString &s);

// The login answer: a bare number gives its absolute value; text that is neither a number nor
// JSON gives -1; JSON that lacks a member gives 2 (the members read before it stay stored); a
// complete answer gives 0.
int readLoginAnswer(const char *text, QString &uuid, QString &svrIP, quint16 &svrPort, QString &userId,
                    QString &unitId, bool &fullRight);

// One member of the answer's top object into out: kind 0 its text, kind 1 its number in decimal,
// other kinds nothing. False when the text is not JSON or has no such member.
bool readRecordItem(const char *text, const QString &key, QString &out, int kind);

// {"field":{"op":"value"}} and {"key1":{"op":"value1"},"key2":{"op":"value2"}}, built as JSON, so
// any character of a name or value stays inside its string.
QString makeConditionText(const QString &field, const QString &op, const QString &value);
QString makeConditionText2(const QString &op, const QString &key1, const QString &value1,
                           const QString &key2, const QString &value2);

// "ftp://user:password@ip:port/path" with user and password percent-encoded.
QString composeFtpUrl(const QString &user, const QString &password, const QString &ip, quint16 port,
                      const QString &path);

// Record lists (an array of records, or one record object). A record under a key that is already
// in the map updates the record there.
// FTP servers by their text "id" (records without one are dropped); true when the map is not empty.
bool readFtpSvrList(const char *text, QMap<QString, CFtpSvrInfo *> *map);
// Resources by "id"; true for any JSON.
bool readResList(const char *text, QMap<QString, CResInfo *> *map);
// User names by numeric "id"; records without "id" or "userName" are skipped.
bool readUserList(const char *text, QMap<int, QString> *map);
// The files of an upload: "fileName,filePath,fileExist" per file; the program document's path
// (fileName "xml") goes to xmlPath instead.
bool readFtpUrlList(const char *text, QString &xmlPath, QStringList *files);

#endif // SVRREPLIES_H
