/*
 * Turns device records and task data into the JSON command texts for a sign. The commands build a
 * small object and hand it to packCmd(), which puts it under "cmd" and, when bServer is set, wraps
 * that in a task envelope; packAck() and packFileList() make their texts without it. The envelope
 * takes device ids, project name and files from a CCmdTask, either given by the caller or copied
 * from the current task, and the rest from attr. Functions that take a device record return an
 * empty array for a null pointer or for data they refuse, so callers must check for that.
 */
#include "cledcmdbuilder.h"

#include "cled_device.h"
#include "fixedtext.h"
#include "ledframe.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>
#include <QVector>

// Null until other code assigns it; the constructor does not register the object here.
CLedCmdBuilder *gCmdBuilder = nullptr;

namespace {

// The table must have at least n entries, as no size comes with the pointer.
QVector<int> tableValues(const quint16 *table, int n)
{
    QVector<int> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = table[i];
    return v;
}

// Every byte of a timetable as a signed 8-bit number.
QVector<int> signedBytes(const QByteArray &b)
{
    QVector<int> v(b.size());
    // Bytes of 128 and above become negative numbers: 0xFF is written as -1 and 200 as -56.
    for (int i = 0; i < b.size(); ++i)
        v[i] = qint8(b.at(i));
    return v;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The three overloads make an object with a single member, and the type of the value picks its
// JSON kind. Callers therefore name the type, as in QVector<int>{0}, to get an array and not a
// number.
CJsonBuilder one(const char *key, const QString &text)
{
    CJsonBuilder b;
    b.setString(key, text);
    return b;
}

CJsonBuilder one(const char *key, int value)
{
    CJsonBuilder b;
    b.setInt(key, value);
    return b;
}

CJsonBuilder one(const char *key, const QVector<int> &values)
{
    CJsonBuilder b;
    b.setIntArray(key, values);
    return b;
}

// x, y, w, h of a rectangle's inclusive corners.
void setRect(CJsonBuilder &b, const QRect &r)
{
    b.setInt("x", r.left());
    b.setInt("y", r.top());
    // The corners belong to the rectangle, hence the + 1: left 10 and right 19 give a width of 10.
    b.setInt("w", r.right() - r.left() + 1);
    b.setInt("h", r.bottom() - r.top() + 1);
}

} // namespace

CLedCmdBuilder::CLedCmdBuilder()
{
    clearTask();
}

// Empties what belongs to one task: ids, project, files and status. Creator, source and unit ids
// stay, and later envelopes still carry them.
void CLedCmdBuilder::clearTask()
{
    strDeviceIds.clear();
    attr.strProjectName.clear();
    attr.strFiles.clear();
    attr.iStatus = 0;
}

// Device ids and status are not touched, so they have to be set or cleared separately.
void CLedCmdBuilder::setProject(const QString &projectName, const QString &files)
{
    attr.strProjectName = projectName;
    attr.strFiles = files;
}

QByteArray CLedCmdBuilder::packAck(int result) const
{
    Q_UNUSED(result) // the acknowledgement reads the same whatever the code
    // Made once: every report of every sign is acknowledged with these bytes.
    static const QByteArray ack = wrapJsonText("ack", one("cmd", QStringLiteral("ok")));
    return ack;
}

CCmdTask CLedCmdBuilder::currentTask() const
{
    // The task is copied by value, so a caller can keep it and pack with it later, even after
    // setProject() or clearTask() has changed the current one.
    return CCmdTask{strDeviceIds, attr.strProjectName, attr.strFiles};
}

void CLedCmdBuilder::packTask(CJsonBuilder &envelope, const CJsonBuilder &content, quint8 cmdGroup) const
{
    packTask(envelope, content, cmdGroup, currentTask());
}

// Only ids, project name and files come from the task; status, creator, source and unit ids are
// read from attr at the time of the call. Status and source are numbers sent as text, while
// cmdGroup stays a number. The order of these calls does not matter, because the builder writes
// members in its own fixed order.
void CLedCmdBuilder::packTask(CJsonBuilder &envelope, const CJsonBuilder &content, quint8 cmdGroup,
                              const CCmdTask &task) const
{
    envelope.setString("deviceIds", task.strDeviceIds);
    envelope.setObject("taskContent", content);
    envelope.setString("status", QString::number(attr.iStatus));
    envelope.setString("creator", attr.strCreator);
    envelope.setString("source", QString::number(attr.iSource));
    envelope.setString("unitIds", attr.strUnitIds);
    envelope.setString("projectName", task.strProjectName);
    envelope.setString("files", task.strFiles);
    envelope.setInt("cmdGroup", cmdGroup);
}

QByteArray CLedCmdBuilder::packCmd(const CJsonBuilder &payload, quint8 cmdGroup) const
{
    return packCmd(payload, cmdGroup, currentTask());
}

QByteArray CLedCmdBuilder::packCmd(const CJsonBuilder &payload, quint8 cmdGroup, const CCmdTask &task) const
{
    CJsonBuilder c;
    c.setObject("cmd", payload);
    // Without a server the text is just {"cmd":{...}}, and both cmdGroup and task go unused. With
    // one, the same object becomes the envelope's taskContent.
    if (!bServer)
        return toJsonText(c);
    CJsonBuilder envelope;
    packTask(envelope, c, cmdGroup, task);
    return toJsonText(envelope);
}

QByteArray CLedCmdBuilder::packPlinfo(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    const CLED_param &p = device->param;
    // The corners are inclusive, so a record with the default screen of 0 to 127 sends [128,128].
    return packCmd(one("plinfo", QVector<int>{int(p.x2) - int(p.x1) + 1, int(p.y2) - int(p.y1) + 1}), 0);
}

QByteArray CLedCmdBuilder::packPlinfoAll(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    const CLED_param &p = device->param;
    // The 18 values carry no names, so their position is their only meaning: adding, dropping or
    // moving one shifts the rest. packPlinfo() uses the same key with the first two values alone.
    const QVector<int> v{int(p.x2) - int(p.x1) + 1, int(p.y2) - int(p.y1) + 1, p.iPolarityData, p.iPolarityOE,
                         p.iColor, p.iModuleWidth, p.iPlinfo7, p.iRgbA, p.iRgbB, p.iRgbC, p.iScanInfo,
                         p.iChip, p.iGray, p.iGamma, p.iClock, p.iBlank, p.iLineFeed, p.iDuty};
    return packCmd(one("plinfo", v), 0);
}

QByteArray CLedCmdBuilder::packGamma(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    // The whole table goes out whatever the bit depth; after buildGammaTable() the entries past
    // 2^iBitsB are zero.
    return packCmd(one("gamma", tableValues(device->param.gammaTable, 512)), 0);
}

QByteArray CLedCmdBuilder::packPlscan(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    return packCmd(one("plscan", tableValues(device->param.scanTable, 512)), 0);
}

QByteArray CLedCmdBuilder::packSetAlias(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    return packCmd(one("setAlias", device->nameText()), 0);
}

QByteArray CLedCmdBuilder::packSetID(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    // Six bytes from the first twelve hex digits; anything shorter would send bytes the id
    // does not hold.
    const QByteArray &id = device->baId;
    if (id.size() < 12) {
        qDebug() << Q_FUNC_INFO << "refused: the id has fewer than 12 hex digits";
        return QByteArray();
    }
    // fromHex() skips characters that are not hex digits and would then return fewer than six
    // bytes. This check makes sure that the loop below finds all six.
    for (int i = 0; i < 12; ++i) {
        if (!isHexDigit(id.at(i))) {
            qDebug() << Q_FUNC_INFO << "refused: the id is not hexadecimal";
            return QByteArray();
        }
    }
    const QByteArray bytes = QByteArray::fromHex(id.left(12));
    QVector<int> v(6);
    // Unlike the timetables, id bytes are sent unsigned: "0A1B2C3D4EFF" gives
    // [10,27,44,61,78,255].
    for (int i = 0; i < 6; ++i)
        v[i] = quint8(bytes.at(i));
    return packCmd(one("setID", v), 0);
}

QByteArray CLedCmdBuilder::packNetType(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    return packCmd(one("netType", QString::fromUtf8(device->baNetType)), 0);
}

QByteArray CLedCmdBuilder::packPlayModel(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    return packCmd(one("playModel", device->iPlayModel), 0);
}

QByteArray CLedCmdBuilder::packWifi(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    // Latin-1 matches the way setWifi() stores the text, so accented letters of that set come
    // through unchanged.
    return packCmd(one("wifi", QString::fromLatin1(device->baWifi)), 0);
}

QByteArray CLedCmdBuilder::packApn(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    return packCmd(one("apn", device->strApn), 0);
}

QByteArray CLedCmdBuilder::packHeart(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    return packCmd(one("heart", int(device->iHeart)), 0);
}

QByteArray CLedCmdBuilder::packBright(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    // A table that is too long is refused whole, not cut, since its first byte would then promise
    // more entries than follow. The limit of 13 is the count byte and four entries of three bytes.
    if (device->param.baBright.size() > CLED_device::MaxBrightBytes) {
        qDebug() << Q_FUNC_INFO << "refused: brightness table longer than" << CLED_device::MaxBrightBytes;
        return QByteArray();
    }
    return packCmd(one("Bright", signedBytes(device->param.baBright)), 0);
}

QByteArray CLedCmdBuilder::packPltmr(const CLED_device *device) const
{
    if (!device)
        return QByteArray();
    if (device->param.baPower.size() > CLED_device::MaxPowerBytes) {
        qDebug() << Q_FUNC_INFO << "refused: power table longer than" << CLED_device::MaxPowerBytes;
        return QByteArray();
    }
    return packCmd(one("pltmr", signedBytes(device->param.baPower)), 0);
}

QByteArray CLedCmdBuilder::packPowerNow(bool on) const
{
    // Uses the timetable command in its form without times: count 0, then 3 for on or 2 for off.
    // No record is read or changed, so baPower keeps its timetable.
    return packCmd(one("pltmr", QVector<int>{0, on ? 3 : 2}), 0);
}

QByteArray CLedCmdBuilder::packTime(const QDateTime &time) const
{
    // Date and time are read in the time zone the argument carries and no offset is sent, so the
    // caller chooses which clock the sign gets.
    const QDate d = time.date();
    const QTime t = time.time();
    return packCmd(one("time", QVector<int>{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()}), 0);
}

QByteArray CLedCmdBuilder::packDel() const
{
    return packCmd(one("del", QVector<int>{0}), 0);
}

QByteArray CLedCmdBuilder::packReboot() const
{
    return packCmd(one("reboot", 0), 0);
}

QByteArray CLedCmdBuilder::packStep(int a, int b) const
{
    return packCmd(one("step", QVector<int>{a, b}), 0);
}

// Differs from packGet() in that a second member, "type", goes beside "get" in the same object.
QByteArray CLedCmdBuilder::packGetDevinfo(quint8 type) const
{
    CJsonBuilder b;
    b.setString("get", QStringLiteral("devinfo"));
    b.setInt("type", type);
    return packCmd(b, 0);
}

// The name asked for is the value here, while the matching set command uses it as the key:
// "get":"heart" against "heart":30.
QByteArray CLedCmdBuilder::packGet(const char *what) const
{
    return packCmd(one("get", QString::fromLatin1(what)), 0);
}

QByteArray CLedCmdBuilder::packGetPlinfo() const
{
    return packGet("plinfo");
}

QByteArray CLedCmdBuilder::packGetBright() const
{
    // The capital B matches the key in packBright(); names are compared byte by byte, so case
    // counts.
    return packGet("Bright");
}

QByteArray CLedCmdBuilder::packGetPltmr() const
{
    return packGet("pltmr");
}

QByteArray CLedCmdBuilder::packGetWifi() const
{
    return packGet("wifi");
}

QByteArray CLedCmdBuilder::packGetApn() const
{
    return packGet("apn");
}

QByteArray CLedCmdBuilder::packGetHeart() const
{
    return packGet("heart");
}

QByteArray CLedCmdBuilder::packGetOnlineDevices() const
{
    return packGet("onlinedevices");
}

// This overload and the two after it use the task as it stands at the call; the ones that take a
// CCmdTask are for a task saved earlier.
QByteArray CLedCmdBuilder::packUrl(const QByteArray &url) const
{
    return packUrl(url, currentTask());
}

QByteArray CLedCmdBuilder::packTx(int type, const QString &file) const
{
    return packTx(type, file, currentTask());
}

QByteArray CLedCmdBuilder::packUrlTx(const QByteArray &url, int type, const QString &file) const
{
    return packUrlTx(url, type, file, currentTask());
}

QByteArray CLedCmdBuilder::packUrl(const QByteArray &url, const CCmdTask &task) const
{
    // Reading stops at the first NUL, so padding after the address is not sent.
    return packCmd(one("url", utf8UpToNul(url)), 0, task);
}

QByteArray CLedCmdBuilder::packTx(int type, const QString &file, const CCmdTask &task) const
{
    // Type 1 gives txUpgrade, type 2 txInsert, and any other number txStart.
    const char *key = type == 1 ? "txUpgrade" : (type == 2 ? "txInsert" : "txStart");
    return packCmd(one(key, file), 0, task);
}

QByteArray CLedCmdBuilder::packUrlTx(const QByteArray &url, int type, const QString &file, const CCmdTask &task) const
{
    CJsonBuilder b;
    b.setString("url", utf8UpToNul(url));
    b.setString(type == 2 ? "txInsert" : "txStart", file);
    // Address and start command travel in one object, and this is the one command here sent with
    // cmdGroup 1; the others pass 0. The number reaches the text only through the task envelope,
    // so a direct connection does not show it.
    return packCmd(b, 1, task);
}

QByteArray CLedCmdBuilder::packRtFresh(int pid, int rid, const QRect &rect, int cid, int time) const
{
    CJsonBuilder r;
    r.setInt("pid", pid);
    r.setInt("rid", rid);
    setRect(r, rect);
    r.setInt("cid", cid);
    r.setInt("time", time);
    CJsonBuilder b;
    // The region's values sit one level deeper than in the plain commands:
    // {"cmd":{"rtfresh":{...}}}.
    b.setObject("rtfresh", r);
    return packCmd(b, 0);
}

QByteArray CLedCmdBuilder::packRtFreshItems(int pid, const QList<CFreshItem *> &items) const
{
    QList<CJsonBuilder> list;
    // The items are only read and stay the caller's. Null entries are skipped, so the list sent
    // can be shorter than the one given.
    for (const CFreshItem *item : items) {
        if (!item)
            continue;
        CJsonBuilder b;
        b.setInt("rid", item->iRid);
        // A clearing item carries just its rid and the clear mark; its rectangle, text and times
        // are left out even when set.
        if (item->bClear) {
            b.setInt("clear", 1);
        } else {
            // Without a rectangle the members x, y, w and h are missing altogether, not sent as
            // zeros. Empty text is left out in the same way.
            if (item->pRect)
                setRect(b, *item->pRect);
            b.setInt("cid", item->iCid);
            if (!item->strText.isEmpty())
                b.setString("text", item->strText);
            // 255 stands for no alignment given, and the member is then left out.
            if (item->iAlign != 255)
                b.setInt("align", item->iAlign);
            b.setInt("time", item->iTime);
        }
        list.append(b);
    }
    CJsonBuilder r;
    r.setInt("pid", pid);
    r.setObjectList("freshItem", list);
    CJsonBuilder b;
    b.setObject("rtfresh", r);
    return packCmd(b, 0);
}

QByteArray CLedCmdBuilder::packFileList(const QString &names, const QString &downDir) const
{
    QStringList entries;
    const QStringList list = names.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &name : list) {
        const QFileInfo fi(downDir + QLatin1Char('/') + name);
        // A name that is missing under downDir, or is a directory, is still listed, with size 0.
        const qint64 size = fi.isFile() ? fi.size() : 0;
        const int firstDot = name.indexOf(QLatin1Char('.'));
        const int lastDot = name.lastIndexOf(QLatin1Char('.'));
        // The base ends at the first dot and the suffix starts after the last one, so
        // "show.v2.vsn" of 120 bytes becomes "show_120.vsn". A name without a dot keeps an empty
        // suffix: "readme" of 5 bytes becomes "readme_5.".
        const QString base = firstDot < 0 ? name : name.left(firstDot);
        const QString suffix = lastDot < 0 ? QString() : name.mid(lastDot + 1);
        entries.append(base + QLatin1Char('_') + QString::number(size) + QLatin1Char('.') + suffix);
    }
    // The list goes out as a bare "files" object, without "cmd" and without an envelope, whatever
    // bServer says.
    return toJsonText(one("files", entries.join(QLatin1Char(','))));
}
