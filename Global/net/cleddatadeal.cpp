/*
 * Turns received bytes into changes of the device records and signals. Datagrams and streams are
 * cut into frames by separate loops that meet in dealFrame, which hands the items of ack sections
 * to dealAck and those of other sections to dealCmd. Both settle some names themselves and look up
 * the rest in hash tables that the constructor fills. bServer decides whether the envelope's
 * device ids may name the sender, with its address as the fallback, and how progress signals name
 * a transfer.
 */
#include "cleddatadeal.h"

#include <QDataStream>
#include <QDebug>
#include <QStringList>
#include <QVector>

#include <climits>

#include "cdmcenter.h"
#include "cled_device.h"
#include "debuglines.h"
#include "ledframe.h"
#include "ledreply.h"

namespace {

// An item of another type gives a null string, which dealDevInfo refuses and setOnline takes as an
// empty list.
QString textOf(const LedReplyItem &item)
{
    return item.type == LedReplyItem::Text ? QString::fromUtf8(item.text) : QString();
}

// Brightness and power timetables: [0, value] or [n, then n entries of three values]. Only a
// reply that holds every value it announces is taken; maxEntries keeps the table within what the
// command builder can send back. Anything else leaves the record as it was.
bool readTimetable(const LedReplyItem &item, int capacity, int maxEntries, bool zeroOrBelowIsFixed, QByteArray *out)
{
    if (item.type != LedReplyItem::Array || item.arraySize <= 0)
        return false;
    // The vector starts out zeroed, so values[0] can be read even when nothing was copied; the n <
    // 2 test then refuses the reply.
    QVector<int> values(capacity);
    const int n = readIntArray(item, values.data(), capacity);
    const int first = values[0];
    // A first value of -1 is the fixed form for brightness, but for the power table it goes on to
    // the range test below and is refused.
    const bool fixed = zeroOrBelowIsFixed ? first <= 0 : first == 0;
    if (fixed) {
        if (n < 2)
            return false;
        out->clear();
        out->append(char(0));
        out->append(char(values[1] & 0xFF));
        return true;
    }
    if (first < 0 || first > maxEntries)
        return false;
    // One count plus three values for each entry: a count of 2 needs 7 values, so a reply with six
    // is refused, while surplus values are ignored.
    const int need = 3 * first + 1;
    if (need > n)
        return false;
    out->clear();
    for (int i = 0; i < need; ++i)
        out->append(char(values[i] & 0xFF));
    return true;
}

} // namespace

// Elements of buf past the returned count are left untouched, so a caller must look only at the
// first n or fill the rest itself.
int readIntArray(const LedReplyItem &array, int *buf, int capacity)
{
    if (array.type != LedReplyItem::Array || !buf || capacity <= 0)
        return 0;
    const int n = qMin(capacity, array.values.size());
    for (int i = 0; i < n; ++i)
        buf[i] = array.values.at(i);
    return n;
}

CLedDataDeal::CLedDataDeal(QObject *parent)
    : QObject(parent)
{
    m_cmdHandlers = new QHash<QByteArray, CmdHandler>;
    m_cmdHandlers->insert("notify", &CLedDataDeal::onNotify);
    m_cmdHandlers->insert("txOK", &CLedDataDeal::onTxOK);
    m_cmdHandlers->insert("txErr", &CLedDataDeal::onTxErr);
    // These handlers are called with a record that is never null. The name heart also occurs in
    // cmd sections, where dealCmd sends it to onHeart without using a table.
    m_ackHandlers = new QHash<QByteArray, AckHandler>;
    m_ackHandlers->insert("pltmr", &CLedDataDeal::onPltmr);
    m_ackHandlers->insert("Bright", &CLedDataDeal::onBright);
    m_ackHandlers->insert("plinfo", &CLedDataDeal::onPlinfoReply);
    // Replies to the Wi-Fi, APN and heartbeat queries, read back into the record that the
    // dialogs show after asking.
    m_ackHandlers->insert("apn", &CLedDataDeal::onApn);
    m_ackHandlers->insert("wifi", &CLedDataDeal::onWifi);
    m_ackHandlers->insert("heart", &CLedDataDeal::onHeartValue);
    setEncodeKey(kLedDefaultEncodeKey);
}

CLedDataDeal::~CLedDataDeal()
{
    delete m_cmdHandlers;
    delete m_ackHandlers;
}

void CLedDataDeal::dealData(QByteArray *revData, QHostAddress addr, ushort port)
{
    if (!revData)
        return;
    // Each frame read is logged with its sender (one line for each datagram of a sign); a
    // datagram without a frame is logged here.
    if (!dealDatagram(*revData, addr, port))
        qDebug() << "rev:" << addr.toString() << port << revData->size() << "no frame";
}

int CLedDataDeal::dealDatagram(const QByteArray &bytes, const QHostAddress &addr, quint16 port)
{
    // The frames one after another, up to the first that is not whole, as the stream road reads
    // them; the bytes are unscrambled as they are copied out.
    int frames = 0;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // readFrame has to move pos past each frame it accepts, since nothing else in the loop
        // advances it.
        LedFrame frame;
        if (readFrame(bytes.constData(), bytes.size(), pos, frame) != LedFrameStatus::Frame)
            break;
        ++frames;
        dealFrame(frame.payload, frame.serial, frame.encoded, addr, port, false);
    }
    return frames;
}

int CLedDataDeal::dealData(QDataStream *stream, QHostAddress addr, quint16 port, bool bReplay)
{
    int frames = 0;
    if (!stream)
        return frames;
    while (!stream->atEnd()) {
        QByteArray payload;
        quint16 sno = 0;
        bool encoded = false;
        // A frame that cannot be read ends the loop, but the frames before it have already been
        // handled and stay in effect.
        if (!unpackFrame(payload, *stream, sno, encoded))
            break;
        ++frames;
        dealFrame(payload, sno, encoded, addr, port, bReplay);
    }
    return frames;
}

void CLedDataDeal::dealFrame(const QByteArray &payload, quint16 sno, bool encoded, const QHostAddress &addr,
                             quint16 port, bool bReplay)
{
    if (debugLinesWanted())
        qDebug().noquote() << QLatin1String("rev: \"") + addr.toString() + QLatin1String("\" ")
                                  + QString::number(port) + QLatin1String(" parse: ") + QString::number(sno)
                                  + QLatin1String(encoded ? " true " : " false ") + QString::number(payload.size());
    LedReply reply;
    // A stored stream is read without the server envelope even in server mode, so its items arrive
    // without a device and are matched by address.
    const bool serverEnvelope = !bReplay && bServer;
    if (readReply(payload.constData(), payload.size(), serverEnvelope, reply) != LedReplyStatus::Ok)
        return;
    CLED_device *device = nullptr;
    if (serverEnvelope && reply.hasDeviceIds)
        device = findDevice(reply.deviceIds);
    for (const LedReplySection &section : qAsConst(reply.sections)) {
        quint16 code = 0;
        if (section.kind == LedReplySection::Ack) {
            // Item results are merged bit by bit: a refused devinfo (1) beside a cmd that is not
            // text (128) gives 129. A section without items reports 0.
            for (const LedReplyItem &item : section.items)
                code |= quint16(dealAck(device, item, addr, port));
            // Looked up after the items are handled, because a devinfo item may just have created
            // the sender's record. A replayed reply is reported with an empty id.
            CLED_device *from = device ? device : (bReplay ? nullptr : findDeviceByAddr(addr, 1));
            emit revReply(code, sno, from ? from->idText() : QString());
            emit updateRes_dealRev(code, sno);
        } else {
            // Every path of dealCmd gives 0, so an unknown name or device is still acknowledged,
            // with code 0.
            for (const LedReplyItem &item : section.items)
                code |= quint16(dealCmd(device, item, addr, port, sno));
            if (port != 0)
                emit ackBack(code, sno, addr, port, encoded);
        }
    }
}

int CLedDataDeal::dealAck(CLED_device *device, const LedReplyItem &item, const QHostAddress &addr, quint16 port)
{
    // The names cmd, devinfo and online are settled before any record is looked up, since a
    // devinfo may come from a device that has none yet. For the names in the table, a missing
    // record means the item is skipped with 0.
    if (item.name == "cmd") {
        if (item.type == LedReplyItem::Text)
            return ackCmdCode(item.text);
        return 128;
    }
    if (item.name == "devinfo")
        return dealDevInfo(textOf(item), addr, port);
    if (item.name == "online") {
        setOnline(textOf(item));
        return 0;
    }
    const auto it = m_ackHandlers->constFind(item.name);
    if (it == m_ackHandlers->constEnd())
        return 0;
    if (!device)
        device = findDeviceByAddr(addr, 1);
    if (!device)
        return 0;
    return (this->*(it.value()))(item, device);
}

// The text is version, name and id: "2.1,Gate,A1B2" updates or creates the record A1B2. Any other
// number of fields, as with a comma inside the name, gives 1 and changes nothing.
int CLedDataDeal::dealDevInfo(const QString &text, const QHostAddress &addr, quint16 port)
{
    const QStringList fields = text.split(QLatin1Char(','));
    // A record needs an id: an empty one would become a device nobody can address.
    if (fields.size() != 3 || fields.at(2).isEmpty())
        return 1;
    const QByteArray id = fields.at(2).toLatin1();
    CLED_device *device = findDevice(id);
    bool listedNow = false;
    if (!device) {
        if (!gDeviceMap)
            return 1;
        device = new CLED_device;
        device->baId = id;
        gDeviceMap->insert(id, device);
        listedNow = true;
    }
    // listedNow forces the note for a new record even if its initial address equals addr. The
    // address is stored first, because noteDeviceAddress receives only the record and the flag.
    if (listedNow || device->addr != addr) {
        device->addr = addr;
        noteDeviceAddress(device, listedNow);
    }
    device->baVersion = fields.at(0).toUtf8();
    device->baName = fields.at(1).toUtf8();
    device->baNetType = port == DevSvrPort ? QByteArray("SERVER,") : QByteArray("LOCAL,");
    // Sent last, so that receivers find the new version, name and net type in the record; port 0
    // updates it silently.
    if (port != 0)
        emit updateDevice(QString::fromLatin1(id));
    return 0;
}

// An empty list is passed on as updateDevice with an empty id. Otherwise the known ids are marked
// online without a signal, and devices missing from the list keep their flag.
void CLedDataDeal::setOnline(const QString &list)
{
    if (list.isEmpty()) {
        emit updateDevice(QString());
        return;
    }
    const QStringList ids = list.split(QLatin1Char(','));
    for (const QString &id : ids) {
        if (CLED_device *device = findDevice(id.toLatin1()))
            device->bOnline = true;
    }
}

int CLedDataDeal::dealCmd(CLED_device *device, const LedReplyItem &item, const QHostAddress &addr, quint16 port,
                          quint16 sno)
{
    // Handled before the device lookup, so a sender without a record is still reported through
    // revHeart.
    if (item.name == "heart")
        return onHeart(item, addr, port);
    if (!device)
        device = findDeviceByAddr(addr, port);
    if (!device)
        return 0;
    if (port != 0) {
        const auto it = m_cmdHandlers->constFind(item.name);
        if (it != m_cmdHandlers->constEnd())
            (this->*(it.value()))(item, device, sno);
        return 0;
    }
    // Reached only with port 0. From another port these two names are not in m_cmdHandlers and
    // have no effect.
    if (item.name == "plinfo")
        onPlinfo(item, device);
    else if (item.name == "plscan")
        onPlscan(item, device);
    return 0;
}

// Server mode identifies progress by the frame's serial number, so receivers of
// updateProgress_dealCmd must read the text according to bServer. Outside it the device must not
// be null, which dealCmd ensures.
QString CLedDataDeal::idText(CLED_device *device, quint16 sno) const
{
    if (bServer)
        return QString::number(sno);
    return device->idText();
}

int CLedDataDeal::onNotify(const LedReplyItem &item, CLED_device *device, quint16 sno)
{
    emit updateProgress_dealCmd(item.intValue, idText(device, sno));
    return 0;
}

int CLedDataDeal::onTxOK(const LedReplyItem &, CLED_device *device, quint16 sno)
{
    emit updateProgress_dealCmd(100, idText(device, sno));
    return 0;
}

int CLedDataDeal::onTxErr(const LedReplyItem &item, CLED_device *device, quint16 sno)
{
    // A failure whatever its code says: the code's size, negated. A code of 0 or below (or none)
    // negated would read as progress, and -100 or below as a finished transfer.
    const int code = item.intValue == INT_MIN ? INT_MAX : qAbs(item.intValue);
    // A code of 7 is sent as -7, -100 stays -100 and 0 becomes -1. INT_MIN is replaced above
    // because its absolute value does not fit an int.
    emit updateProgress_dealCmd(code == 0 ? -1 : -code, idText(device, sno));
    return 0;
}

int CLedDataDeal::onHeart(const LedReplyItem &item, const QHostAddress &addr, quint16 port)
{
    emit revHeart(textOf(item), addr, port);
    return 0;
}

int CLedDataDeal::onPlinfoReply(const LedReplyItem &item, CLED_device *device)
{
    // Copied beforehand because onPlinfo writes into the record itself.
    const quint16 x2 = device->param.x2;
    const quint16 y2 = device->param.y2;
    const int result = onPlinfo(item, device);
    if (device->param.x2 != x2 || device->param.y2 != y2)
        emit updateDevice(device->idText());
    return result;
}

int CLedDataDeal::onPlinfo(const LedReplyItem &item, CLED_device *device)
{
    if (item.type != LedReplyItem::Array)
        return 0;
    const int count = item.arraySize;
    // The lengths the controllers send: 4 (size and polarities), 12, 17 and the full 18 (values
    // past the 18th are ignored). Any other length leaves the record unchanged.
    if (count != 4 && count != 12 && count != 17 && count < 18)
        return 0;
    int v[18];
    const int n = readIntArray(item, v, 18);
    CLED_param &p = device->param;
    // The edge is inclusive: x1 = 10 and a width of 64 give x2 = 73. The sum is made in 64 bits,
    // so a width near INT_MAX fails the range test instead of overflowing.
    const qint64 x2 = qint64(p.x1) + v[0] - 1;
    const qint64 y2 = qint64(p.y1) + v[1] - 1;
    // A width or height below 1, or an edge past the 16-bit range, is no screen.
    if (v[0] < 1 || v[1] < 1 || x2 > 0xFFFF || y2 > 0xFFFF)
        return 0;
    // Nothing is written before this point, so a refused size leaves the whole record as it was.
    p.x2 = quint16(x2);
    p.y2 = quint16(y2);
    p.iPolarityData = quint8(v[2]);
    p.iPolarityOE = quint8(v[3]);
    // Shorter replies are prefixes of the 18-value layout; the fields past their end keep their
    // earlier values.
    if (n == 4)
        return 0;
    p.iColor = quint8(v[4]);
    p.iModuleWidth = quint8(v[5]);
    p.iPlinfo7 = quint8(v[6]);
    p.iRgbA = quint8(v[7]);
    p.iRgbB = quint8(v[8]);
    p.iRgbC = quint8(v[9]);
    p.iScanInfo = quint8(v[10]);
    p.iChip = quint8(v[11]);
    if (n == 12)
        return 0;
    p.iGray = quint8(v[12]);
    p.iGamma = quint8(v[13]);
    p.iClock = quint8(v[14]);
    p.iBlank = quint8(v[15]);
    p.iLineFeed = quint8(v[16]);
    if (n == 17)
        return 0;
    p.iDuty = quint8(v[17]);
    return 0;
}

int CLedDataDeal::onPltmr(const LedReplyItem &item, CLED_device *device)
{
    // Built aside, so the stored table is replaced only after the whole reply has been accepted.
    QByteArray table;
    // At most 84 switching points: the table then holds 253 of its 255 bytes.
    if (readTimetable(item, 259, (CLED_device::MaxPowerBytes - 1) / 3, false, &table))
        device->param.baPower = table;
    return 0;
}

int CLedDataDeal::onBright(const LedReplyItem &item, CLED_device *device)
{
    QByteArray table;
    // At most four entries: 13 bytes.
    if (readTimetable(item, 16, (CLED_device::MaxBrightBytes - 1) / 3, true, &table))
        device->param.baBright = table;
    return 0;
}

int CLedDataDeal::onPlscan(const LedReplyItem &item, CLED_device *device)
{
    if (item.type != LedReplyItem::Array)
        return 0;
    int v[512];
    const int n = readIntArray(item, v, 512);
    CLED_param &p = device->param;
    // Runs over all 512 entries, so a short reply zeroes the rest of the table instead of leaving
    // old values behind.
    for (int i = 0; i < 512; ++i)
        p.scanTable[i] = i < n ? quint16(v[i]) : 0;
    return 0;
}

int CLedDataDeal::onApn(const LedReplyItem &item, CLED_device *device)
{
    // Empty text also replaces the stored value; only an item of another type is ignored.
    if (item.type == LedReplyItem::Text)
        device->strApn = textOf(item);
    return 0;
}

int CLedDataDeal::onWifi(const LedReplyItem &item, CLED_device *device)
{
    if (item.type == LedReplyItem::Text)
        device->setWifi(textOf(item));
    return 0;
}

int CLedDataDeal::onHeartValue(const LedReplyItem &item, CLED_device *device)
{
    // The range is tested before narrowing: 65536 would otherwise be stored as 0.
    if (item.type == LedReplyItem::Number && item.intValue >= 0 && item.intValue <= 0xFFFF)
        device->iHeart = quint16(item.intValue);
    return 0;
}
