/*
 * Holds the defaults of a sign controller's record, derives its colour gains and gamma table, and
 * converts it to and from two binary files. One file carries the timetables, a flag, the
 * information text and an extra value; the other is the fixed-size display parameter block. For
 * each, a writer builds the bytes in memory and a reader checks their length before it assigns to
 * the record, with thin load and save functions around them. setColorGain() uses the ratios that
 * calcColorRatio() last left, so after a change of bit depths or gamma the ratios must be computed
 * first.
 */
#include "cled_device.h"

#include "filehelpers.h"
#include "fixedtext.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cmath>
#include <cstring>

CLED_device gDefaultDevice;

namespace {

// The integer part of v + 0.5, kept as its low 8 bits (no undefined conversion for any v).
quint8 roundLow8(double v)
{
    double r = std::trunc(v + 0.5);
    if (!std::isfinite(r))
        return 0;
    // fmod keeps the sign of its first argument, so a negative remainder is lifted by 256: v = 300
    // gives 44, and v = -3 gives trunc(-2.5) = -2 and then 254.
    r = std::fmod(r, 256.0);
    if (r < 0)
        r += 256.0;
    return quint8(int(r));
}

// Length of a timetable by its first byte: [0, value] when the count is 0 or below, else
// [n, n x (hour, minute, value)].
int tableLength(char first)
{
    // The count is read as signed, so a first byte of 0x80 or more also means the two-byte form. A
    // count of 4 gives 13 bytes, which is MaxBrightBytes; 84 gives 253, the longest that fits
    // MaxPowerBytes.
    const int n = qint8(first);
    return n <= 0 ? 2 : 3 * n + 1;
}

// Makes the array exactly as long as its first byte says. The file stores no separate length, so a
// table of another size would shift what readTable() finds after it. An empty table becomes [0,
// 0], and [2, 8, 0, 5] is filled with zeros to 7 bytes.
QByteArray normalisedTable(const QByteArray &table)
{
    QByteArray t = table;
    if (t.isEmpty())
        t.append('\0');
    const int len = tableLength(t.at(0));
    if (t.size() > len)
        t.truncate(len);
    while (t.size() < len)
        t.append('\0');
    return t;
}

// Reads one timetable of at most maxBytes at pos; false when it is longer or cut short.
bool readTable(const QByteArray &data, int &pos, int maxBytes, QByteArray &out)
{
    if (pos >= data.size())
        return false;
    const int len = tableLength(data.at(pos));
    if (len > maxBytes || data.size() - pos < len)
        return false;
    out = data.mid(pos, len);
    // pos moves only after a whole table, so the next read starts at the byte right behind it.
    pos += len;
    return true;
}

void putLe16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

quint16 getLe16(const uchar *p)
{
    return quint16(p[0] | (quint16(p[1]) << 8));
}

// The file is replaced only once the new content is wholly on disk: a failed write keeps the
// previous file as it was.
bool writeWhole(const QString &path, const QByteArray &content)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(content) != content.size()) {
        f.cancelWriting();
        return false;
    }
    return commitSaveFile(f);
}

bool readWhole(const QString &path, QByteArray &content)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    content = f.readAll();
    return true;
}

} // namespace

CLED_param::CLED_param()
{
    // Only the two arrays are cleared as raw memory; the block also holds QByteArray members,
    // which must not be overwritten that way.
    std::memset(gammaTable, 0, sizeof gammaTable);
    std::memset(scanTable, 0, sizeof scanTable);
    iScanInfo = 0x81;
    iPolarityData = 1;
    iPolarityOE = 1;
    iGainA = 16;
    iGainB = 16;
    iGainC = 16;
    iColor = 4;
    iBlank = 34;
    iLineFeed = 5;
    iClock = 10;
    iDuty = 50;
    iSpare = 0;
    iGamma = 22;
    iGray = 12;
    x1 = 0;
    y1 = 0;
    x2 = 127;
    y2 = 127;
    iModuleWidth = 32;
    iPlinfo7 = 16;
    iRgbA = 1;
    iRgbB = 2;
    iRgbC = 3;
    iChip = 16;
    iBitsA = 6;
    iBitsB = 6;
    iBitsC = 6;
    // The explicit length is needed because the literal starts with a NUL, which would otherwise
    // end it at once and leave the array empty.
    baBright = QByteArray("\x00\x07", 2);
    baPower = QByteArray("\x00\x01", 2);
}

CLED_device::CLED_device()
    : baName("LED"),
      baVersion("KV310-V1.0.0"),
      iExtraFlag(1),
      iExtraValue(30),
      iHeart(30),
      iPlayModel(0),
      bSelected(false),
      baWifi("0,,"),
      bOnline(false),
      baNetType("LOCAL,"),
      strApn(QStringLiteral("WCDMA:3GNET")),
      dRatioA(1.0),
      dRatioC(1.0)
{
    // The ratios must exist before the gains that use them. param is already built with its
    // defaults here: equal bit depths give ratios of 1.0, and thus gains of 16.
    calcColorRatio();
    param.iGainB = 16;
    param.iGainA = roundLow8(16 * dRatioA);
    param.iGainC = roundLow8(16 * dRatioC);
}

void CLED_device::calcColorRatio()
{
    // iGamma holds ten times the exponent, so 22 means 2.2. With iBitsB = 7 and iBitsA = 6 the
    // ratio is 2^2.2, about 4.59; a channel with one bit more than B gets about 0.22.
    const double g = param.iGamma / 10.0;
    dRatioA = std::pow(std::pow(2.0, int(param.iBitsB) - int(param.iBitsA)), g);
    dRatioC = std::pow(std::pow(2.0, int(param.iBitsB) - int(param.iBitsC)), g);
}

int CLED_device::grayBits() const
{
    return param.iBitsB;
}

void CLED_device::setColorGain(int gain)
{
    // Channel B takes the gain as given and the other two are scaled from it: gain 16 with a ratio
    // of 4.59 gives 73.5, stored as 74.
    param.iGainB = quint8(gain);
    param.iGainA = roundLow8(gain * dRatioA);
    param.iGainC = roundLow8(gain * dRatioC);
}

void CLED_device::buildGammaTable()
{
    // Entries from n on stay zero, so a shorter table leaves no values of an earlier, longer one.
    std::memset(param.gammaTable, 0, sizeof param.gammaTable);
    // The table has 512 entries: a bit depth above 9 fills all of them and no more.
    const int n = 1 << qMin<int>(param.iBitsB, 9);
    const double m = std::pow(2.0, param.iGray);
    const double g = param.iGamma / 10.0;
    for (int i = 0; i < n; ++i) {
        // i / n stays below 1, so the values stay below 2^iGray when gamma is above 0. With iBitsB
        // = 6, iGray = 12 and iGamma = 22, entry 32 is 4096 x 0.5^2.2 = 891.
        const double v = std::trunc(m * std::pow(double(i) / n, g));
        // Only a gray depth above 16 bits or gamma 0 reach past 16 bits; they stop at the top.
        param.gammaTable[i] = v >= 65535.0 ? 65535 : quint16(v);
    }
}

void CLED_device::moveScreen(quint16 x, quint16 y)
{
    // The far corner moves first, while x1 and y1 still hold the old origin. The 16-bit wrap makes
    // moves towards 0 work: from x1 = 100, x2 = 227 to x = 0 the step is 65436, and 227 + 65436
    // wraps to 127, so the width is kept.
    param.x2 = quint16(param.x2 + quint16(x - param.x1));
    param.y2 = quint16(param.y2 + quint16(y - param.y1));
    param.x1 = x;
    param.y1 = y;
}

QString CLED_device::idText() const
{
    return latin1UpToNul(baId);
}

QString CLED_device::nameText() const
{
    return utf8UpToNul(baName);
}

QString CLED_device::infoText() const
{
    return utf8UpToNul(baVersion) + QLatin1Char(',') + nameText() + QLatin1Char(',') + idText();
}

bool CLED_device::setInfoText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // The id is compared before anything is assigned, so a refused text leaves name and version as
    // they were. Parts after the third are ignored.
    if (parts.size() <= 2 || parts.at(2) != idText())
        return false;
    baName = parts.at(1).toUtf8();
    baVersion = parts.at(0).toUtf8();
    return true;
}

void CLED_device::setRgbOrder(int value, int position)
{
    switch (position) {
    case 1:
        param.iRgbA = quint8(value);
        break;
    case 2:
        param.iRgbB = quint8(value);
        break;
    case 3:
        param.iRgbC = quint8(value);
        break;
    default:
        break;
    }
}

void CLED_device::setScanInfo(int groupHeight, int scanIndex)
{
    // The dialog offers scan indexes 0 to 2; a power of two that does not fit is ignored.
    if (scanIndex < 0 || scanIndex > 30)
        return;
    const int p = 1 << scanIndex;
    // Height 16 with index 1 gives p = 2 and 2 + 8 x 16 = 0x82. With index 0 the sum is 257, and
    // the mask leaves 0x01, whose high nibble 0 stands for 16.
    param.iScanInfo = quint8((p + (groupHeight / p) * 16) & 0xff);
}

void CLED_device::setPowerState(int state)
{
    // This is the form without times, [0, state]; it replaces any timetable the record held.
    param.baPower = QByteArray(2, '\0');
    param.baPower[1] = char(state);
}

void CLED_device::setWifi(const QString &wifi)
{
    baWifi = wifi.toLatin1();
}

char *CLED_device::wifiData()
{
    // The pointer leads into baWifi's own buffer and is valid only until baWifi is next changed.
    return baWifi.data();
}

int CLED_device::wifiEnabled() const
{
    const QStringList f = QString::fromLatin1(baWifi).split(QLatin1Char(','), Qt::KeepEmptyParts);
    // Splitting with empty parts kept yields at least one part, so at(0) exists even for an empty
    // baWifi, and the result is then 0.
    return f.at(0).toInt();
}

QString CLED_device::wifiName() const
{
    const QStringList f = QString::fromLatin1(baWifi).split(QLatin1Char(','), Qt::KeepEmptyParts);
    return f.size() >= 2 ? f.at(1) : QString();
}

QString CLED_device::wifiPassword() const
{
    const QStringList f = QString::fromLatin1(baWifi).split(QLatin1Char(','), Qt::KeepEmptyParts);
    return f.size() == 3 ? f.at(2) : QString();
}

bool CLED_device::isServerDevice() const
{
    return baNetType.startsWith("SERVER");
}

// The information text has no length of its own, so it has to sit between parts whose size is
// known: the tables and the flag before it, two bytes after it.
QByteArray CLED_device::settingsData() const
{
    QByteArray out = normalisedTable(param.baBright);
    out += normalisedTable(param.baPower);
    out.append(char(iExtraFlag));
    out += infoText().toUtf8();
    putLe16(out, iExtraValue);
    return out;
}

bool CLED_device::readSettingsData(const QByteArray &data)
{
    int pos = 0;
    QByteArray bright;
    QByteArray power;
    if (!readTable(data, pos, MaxBrightBytes, bright) || !readTable(data, pos, MaxPowerBytes, power))
        return false;
    // iExtraFlag, the information text (no length, no terminator) and iExtraValue last.
    if (data.size() - pos < 3)
        return false;
    const quint8 flag = quint8(data.at(pos));
    ++pos;
    const QByteArray info = data.mid(pos, data.size() - 2 - pos);
    const quint16 extra = getLe16(reinterpret_cast<const uchar *>(data.constData()) + data.size() - 2);
    // The record is touched only from here on, after the last length check, so a refused file
    // changes nothing.
    param.baBright = bright;
    param.baPower = power;
    iExtraFlag = flag;
    iExtraValue = extra;
    // The text names this device only when its id is ours; another device's text is ignored.
    setInfoText(QString::fromUtf8(info));
    return true;
}

QByteArray CLED_device::paramsData() const
{
    QByteArray out;
    out.reserve(ParamsFileSize);
    for (quint16 v : param.gammaTable)
        putLe16(out, v);
    for (quint16 v : param.scanTable)
        putLe16(out, v);
    // The order of this list is the file format and must match the list in readParamsData(). The
    // sizes add up to ParamsFileSize: 2 x 1024 bytes of tables, these 13 bytes and four 16-bit
    // corners make 2069.
    const quint8 bytes[] = {param.iScanInfo, param.iPolarityOE, param.iGainA, param.iGainB,
                            param.iGainC, param.iColor, param.iBlank, param.iLineFeed,
                            param.iClock, param.iDuty, param.iSpare, param.iGamma, param.iGray};
    out.append(reinterpret_cast<const char *>(bytes), int(sizeof bytes));
    putLe16(out, param.x1);
    putLe16(out, param.y1);
    putLe16(out, param.x2);
    putLe16(out, param.y2);
    return out;
}

bool CLED_device::readParamsData(const QByteArray &data)
{
    // Longer data is accepted and its tail ignored. Fields the file does not carry, such as
    // iPolarityData, the RGB order and the bit depths, keep their current values.
    if (data.size() < ParamsFileSize)
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(data.constData());
    for (int i = 0; i < 512; ++i, p += 2)
        param.gammaTable[i] = getLe16(p);
    for (int i = 0; i < 512; ++i, p += 2)
        param.scanTable[i] = getLe16(p);
    quint8 *const fields[] = {&param.iScanInfo, &param.iPolarityOE, &param.iGainA, &param.iGainB,
                              &param.iGainC, &param.iColor, &param.iBlank, &param.iLineFeed,
                              &param.iClock, &param.iDuty, &param.iSpare, &param.iGamma, &param.iGray};
    for (quint8 *f : fields)
        *f = *p++;
    param.x1 = getLe16(p);
    param.y1 = getLe16(p + 2);
    param.x2 = getLe16(p + 4);
    param.y2 = getLe16(p + 6);
    return true;
}

bool CLED_device::saveSettings(const QString &path) const
{
    return writeWhole(path, settingsData());
}

bool CLED_device::loadSettings(const QString &path)
{
    QByteArray data;
    return readWhole(path, data) && readSettingsData(data);
}

bool CLED_device::saveParams(const QString &path) const
{
    return writeWhole(path, paramsData());
}

bool CLED_device::loadParams(const QString &path)
{
    QByteArray data;
    return readWhole(path, data) && readParamsData(data);
}
