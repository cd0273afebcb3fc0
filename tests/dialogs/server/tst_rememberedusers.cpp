// The remembered users' file: its frame and payload, the digests that replace passwords, the
// names in UTF-8 and an older file in Latin-1 with passwords as typed, the size limit and the
// whole, owner-only replacement of the file.

#include <QtTest>

#include "ledframe.h"
#include "rememberedusers.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

using namespace RememberedUsers;

namespace {

// Computes the expected digest apart from passwordDigest, as 32 lower-case hex characters, so the
// tests check the real function against Qt's own MD5.
QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// An empty result means that no frame could be unpacked; the two optional outputs are then left as
// the caller set them.
QByteArray payloadOf(const QByteArray &file, bool *encoded = nullptr, quint16 *serial = nullptr)
{
    QDataStream stream(file);
    QByteArray payload;
    quint16 s = 0;
    bool e = false;
    if (!unpackFrame(payload, stream, s, e))
        return QByteArray();
    if (encoded)
        *encoded = e;
    if (serial)
        *serial = s;
    return payload;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. The tests share no members, so they may run singly or in any order.
class tst_RememberedUsers : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void frameAndPayload();
    void olderFile();
    void refusedContent_data();
    void refusedContent();
    void tooManyUsersKeepTheOldFile();
    void savedWholeAndOwnerOnly();
};

void tst_RememberedUsers::roundTrip_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("index");

    QTest::newRow("two users, the second shown") << QStringList{"alice", "bob"} << 1;
    QTest::newRow("no user shown") << QStringList{"alice"} << -1;
    QTest::newRow("names outside Latin-1") << QStringList{QString::fromUtf8("张三"), QString::fromUtf8("Jürgen")} << 0;
}

void tst_RememberedUsers::roundTrip()
{
    QFETCH(QStringList, names);
    QFETCH(int, index);
    QMap<QString, QString> users;
    // Only the first name gets a password; the others get a null string, which compares equal to
    // the empty one stored for them.
    for (int i = 0; i < names.size(); ++i)
        users.insert(names[i], i == 0 ? passwordDigest(QStringLiteral("pw") + names[i]) : QString());
    QMap<QString, QString> read;
    // No row uses 7, so a match below proves that parse wrote the index, -1 included.
    int readIndex = 7;
    QVERIFY(parse(build(users, index), &read, &readIndex));
    QCOMPARE(read, users);
    QCOMPARE(readIndex, index);
}

void tst_RememberedUsers::frameAndPayload()
{
    const QString digest = passwordDigest(QStringLiteral("secret99"));
    QCOMPARE(digest, md5("secret99"));
    const QByteArray file = build({{"alice", digest}, {"bob", ""}}, 0);
    // One scrambled frame with serial 0: magic, length (payload + 3), serial, flag 0x00.
    QCOMPARE(file.left(4), QByteArray::fromHex("A0B0C0DE"));
    // The length is big-endian. The casts to quint8 keep a byte of 0x80 or more from turning
    // negative where char is signed.
    const int length = (quint8(file[4]) << 8) | quint8(file[5]);
    // The header takes 9 bytes: magic 4, length 2, serial 2, flag 1. The length counts the last
    // three as well as the payload, so this 77-byte payload makes an 86-byte file with length 80.
    QCOMPARE(length, file.size() - 9 + 3);
    QCOMPARE(file.mid(6, 3), QByteArray::fromHex("000000"));
    // Both start with values the frame must not yield, so the checks fail if unpacking leaves them
    // alone.
    bool encoded = false;
    quint16 serial = 9;
    const QByteArray payload = payloadOf(file, &encoded, &serial);
    QVERIFY(encoded);
    QCOMPARE(serial, quint16(0));
    // Comparing bytes fixes the key order and the lack of spaces too. The "md5:" prefix exists
    // only in the file; the map holds the bare digest.
    const QByteArray expected = "{\"index\":0,\"child\":{\"alice\":\"md5:" + digest.toLatin1() + "\",\"bob\":\"\"}}";
    QCOMPARE(payload, expected);
    // Neither the file nor its payload holds the password.
    QVERIFY(!file.contains("secret99"));
    QVERIFY(!payload.contains("secret99"));
}

void tst_RememberedUsers::olderFile()
{
    // An older version's file: leading bytes, a plain frame (flag 0x10), a Latin-1 name and a
    // password as typed; an entry whose value is no text has no password.
    const QByteArray payload = QByteArray("{\"index\":1,\"child\":{\"J") + char(0xFC)
        + QByteArray("rgen\":\"pass word\",\"zed\":5,\"amy\":\"\"}}");
    QMap<QString, QString> users;
    int index = -1;
    QVERIFY(parse(QByteArray("\x01\x02junk") + packFrame(payload, 77, false), &users, &index));
    QCOMPARE(index, 1);
    // QMap sorts its keys by code unit, so the capital J comes before the small letters, whatever
    // the order in the file.
    QCOMPARE(users.keys(), (QStringList{QString::fromUtf8("Jürgen"), "amy", "zed"}));
    // The stored text has no "md5:" prefix, so it counts as typed and is hashed while parsing.
    QCOMPARE(users.value(QString::fromUtf8("Jürgen")), md5("pass word"));
    QCOMPARE(users.value("amy"), QString());
    QCOMPARE(users.value("zed"), QString());
}

void tst_RememberedUsers::refusedContent_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no frame") << QByteArray("{\"index\":0,\"child\":{}}");
    QTest::newRow("no JSON") << packFrame("index=0", 0, true);
    QTest::newRow("no index") << packFrame("{\"child\":{\"a\":\"\"}}", 0, true);
    QTest::newRow("no child") << packFrame("{\"index\":0}", 0, true);
    // The payload has 28 bytes; after the 9-byte header, the cut leaves only 11 of them.
    QTest::newRow("cut short") << packFrame("{\"index\":0,\"child\":{\"a\":\"\"}}", 0, true).left(20);
}

void tst_RememberedUsers::refusedContent()
{
    QFETCH(QByteArray, file);
    // Values set beforehand show that a refused file changes neither the map nor the index.
    QMap<QString, QString> users{{"kept", ""}};
    int index = 3;
    QVERIFY(!parse(file, &users, &index));
    QCOMPARE(users.keys(), QStringList{"kept"});
    QCOMPARE(index, 3);
}

void tst_RememberedUsers::tooManyUsersKeepTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user.tmp");
    QVERIFY(save(path, {{"alice", ""}}, 0));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    f.close();
    QMap<QString, QString> many;
    // Each entry takes 49 bytes plus a comma, so the payload would come to about 50,000 bytes,
    // which build refuses by returning an empty array.
    for (int i = 0; i < 1000; ++i)
        many.insert(QStringLiteral("user%1").arg(i, 4, 10, QLatin1Char('0')), passwordDigest(QString::number(i)));
    QVERIFY(build(many, 0).isEmpty());
    QVERIFY(!save(path, many, 0));
    // Opening by path again matters: a handle kept open could still show the old content after the
    // file had been replaced.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
}

void tst_RememberedUsers::savedWholeAndOwnerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user.tmp");
    // A file left readable by everyone is replaced by an owner-only one.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                            | QFileDevice::ReadGroup));
    QVERIFY(save(path, {{"alice", passwordDigest("x")}}, 0));
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                         | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QMap<QString, QString> users;
    int index = -1;
    QVERIFY(load(path, &users, &index));
    QCOMPARE(users.value("alice"), md5("x"));
    // Nothing is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"user.tmp"});
    // A folder that cannot be written keeps the old file and says so.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The result is only stored here, because a failing QVERIFY leaves the function at once and
    // the folder would stay read-only, hindering the removal of the temporary directory.
    const bool refused = !save(path, {{"bob", ""}}, 0);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root is not bound by permission bits, so its save may succeed; the last check then expects
    // bob in place of alice.
    if (::geteuid() != 0)
        QVERIFY(refused);
    QVERIFY(load(path, &users, &index));
    QCOMPARE(users.keys(), refused ? QStringList{"alice"} : QStringList{"bob"});
}

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_MAIN(tst_RememberedUsers)
#include "tst_rememberedusers.moc"
