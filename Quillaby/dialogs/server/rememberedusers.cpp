/*
 * Stores the remembered user names and password digests as JSON inside a binary frame. load reads
 * the file and hands the bytes to parse, which unwraps the frame and then the JSON; save gets the
 * reverse from build and writes it through a QSaveFile. Each digest is stored behind a prefix,
 * which lets parse tell it from a plain password. The index is a position in the map's key order,
 * or -1 for no user.
 */
#include "rememberedusers.h"

#include "cjsonbuilder.h"
#include "filehelpers.h"
#include "ledframe.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

#include <cjson/cJSON.h>

namespace RememberedUsers {

const char DigestPrefix[] = "md5:";

namespace {

// UTF-8 when the bytes are valid UTF-8, else Latin-1 (names written by older versions).
QString nameOf(const char *bytes)
{
    const QByteArray raw(bytes);
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), raw.size(), &state);
    return state.invalidChars == 0 ? utf8 : QString::fromLatin1(raw);
}

} // namespace

QString secretOfDigest(const QString &digest)
{
    return digest.isEmpty() ? QString() : QLatin1String(DigestPrefix) + digest;
}

QString digestOfSecret(const QString &secret)
{
    if (secret.isEmpty())
        return QString();
    const QLatin1String prefix(DigestPrefix);
    // The prefix alone is not enough: a plain password such as "md5:abc" fails the hex test and is
    // hashed below like any other.
    if (secret.startsWith(prefix) && isMd5Hex(secret.mid(prefix.size())))
        return secret.mid(prefix.size());
    // A password as typed, from a file of an older version.
    return passwordDigest(secret);
}

// Both outputs are written only after the whole payload has been read, so a false return leaves
// the caller's values as they were.
bool parse(const QByteArray &fileBytes, QMap<QString, QString> *users, int *index)
{
    QDataStream stream(fileBytes);
    QByteArray payload;
    quint16 serial = 0;
    bool encoded = false;
    if (!unpackFrame(payload, stream, serial, encoded))
        return false;
    cJSON *root = cJSON_ParseWithLength(payload.constData(), size_t(payload.size()));
    if (!root)
        return false;
    const cJSON *jIndex = cJSON_GetObjectItemCaseSensitive(root, "index");
    const cJSON *jChild = cJSON_GetObjectItemCaseSensitive(root, "child");
    if (!cJSON_IsObject(root) || !jIndex || !jChild) {
        cJSON_Delete(root);
        return false;
    }
    QMap<QString, QString> read;
    // A "child" that is no object gives zero rounds: the result is an empty map and still a
    // success.
    for (const cJSON *item = cJSON_IsObject(jChild) ? jChild->child : nullptr; item; item = item->next) {
        if (!item->string)
            continue;
        // A value that is not a string counts as an empty secret, so the name stays remembered
        // without a digest.
        const QString secret = cJSON_IsString(item) ? QString::fromUtf8(item->valuestring) : QString();
        read.insert(nameOf(item->string), digestOfSecret(secret));
    }
    *users = read;
    *index = cJSON_IsNumber(jIndex) ? jIndex->valueint : -1;
    cJSON_Delete(root);
    return true;
}

QByteArray build(const QMap<QString, QString> &users, int index)
{
    CJsonBuilder child;
    for (auto it = users.constBegin(); it != users.constEnd(); ++it)
        child.setString(CJsonKey(it.key()), secretOfDigest(it.value()));
    CJsonBuilder root;
    root.setInt("index", index);
    root.setObject("child", child);
    const QByteArray payload = toJsonText(root);
    // The empty array is the failure signal that save tests for.
    if (payload.size() > MaxPayload)
        return QByteArray();
    return packFrame(payload, 0, true);
}

bool load(const QString &path, QMap<QString, QString> *users, int *index)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A frame is at most 64 KiB; whatever lies beyond is never a part of it.
    const QByteArray bytes = file.read(70000);
    file.close();
    return parse(bytes, users, index);
}

bool save(const QString &path, const QMap<QString, QString> &users, int index)
{
    const QByteArray bytes = build(users, index);
    if (bytes.isEmpty()) {
        qDebug() << "saveUser: too many remembered users, the file is kept as it was";
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Narrowed before the first byte goes in, so the digests are not written under wider
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Returning without a commit drops the temporary file, and the earlier user file stays in
    // place.
    if (file.write(bytes) != bytes.size())
        return false;
    if (!commitSaveFile(file))
        return false;
    // Also when the file was there before with wider permissions.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace RememberedUsers
