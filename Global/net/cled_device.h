#ifndef CLED_DEVICE_H
#define CLED_DEVICE_H

// The record the program keeps for one sign controller: identity, where it answers from,
// selection and online flags, and the display parameters that the settings dialog edits and
// the command builder sends.

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// The plain data of the parameter block, from gammaTable to iBitsC: the part that the device
// centre copies in one piece from one record into another.
struct CLED_paramData
{
    quint16 gammaTable[512];  // JSON "gamma"
    quint16 scanTable[512];   // module routing, JSON "plscan"
    quint8 iScanInfo;         // low nibble 2^scan index, high nibble group height / 2^index (0 = 16)
    quint8 iPolarityData;
    quint8 iPolarityOE;
    quint8 iGainA;
    quint8 iGainB;
    quint8 iGainC;
    quint8 iColor;
    quint8 iBlank;
    quint8 iLineFeed;
    quint8 iClock;            // index into the clock-frequency list of the settings dialog
    quint8 iDuty;
    quint8 iSpare;
    quint8 iGamma;            // gamma x 10
    quint8 iGray;             // 2^iGray gray levels
    quint16 x1;
    quint16 y1;
    quint16 x2;               // inclusive
    quint16 y2;               // inclusive
    quint8 iModuleWidth;
    quint8 iPlinfo7;
    quint8 iRgbA;
    quint8 iRgbB;
    quint8 iRgbC;
    quint8 iChip;             // low nibble chip type, bit 4 the 138 option
    quint8 iBitsA;
    quint8 iBitsB;            // also the gamma table length 2^iBitsB (at most 9)
    quint8 iBitsC;
};

// The parameter block: the plain data followed by the two timetables.
struct CLED_param : CLED_paramData
{
    QByteArray baBright;      // [0, level] or [n, n x (hour, minute, level)], n <= 4
    QByteArray baPower;       // [0, state] or [n, n x (hour, minute, state)]

    CLED_param();

    // Copies the plain data (not the timetables) from another block.
    void copyPlainData(const CLED_param &from) { static_cast<CLED_paramData &>(*this) = from; }
};

class CLED_device
{
public:
    static constexpr int MaxBrightBytes = 13;   // [n, 4 x (hour, minute, level)]
    static constexpr int MaxPowerBytes = 255;
    static constexpr int ParamsFileSize = 2069;

    QByteArray baId;
    QByteArray baName;        // UTF-8
    QByteArray baVersion;
    CLED_param param;
    quint8 iExtraFlag;
    quint16 iExtraValue;
    QHostAddress addr;
    quint16 iHeart;
    qint32 iPlayModel;
    bool bSelected;
    QByteArray baWifi;        // Latin-1 "enabled,ssid,password"
    bool bOnline;
    QByteArray baNetType;     // "LOCAL," or "SERVER,"
    QString strApn;
    double dRatioA;
    double dRatioC;

    CLED_device();
    CLED_device(const CLED_device &) = delete;
    CLED_device &operator=(const CLED_device &) = delete;

    void calcColorRatio();
    int grayBits() const;
    void setColorGain(int gain);
    void buildGammaTable();
    void moveScreen(quint16 x, quint16 y);
    // The id and the name as text, up to their first NUL: records read from a controller or a
    // file keep the fields' padding. Ids are ASCII, names UTF-8.
    QString idText() const;
    QString nameText() const;
    QString infoText() const;
    bool setInfoText(const QString &text);
    void setRgbOrder(int value, int position);
    void setScanInfo(int groupHeight, int scanIndex);
    void setPowerState(int state);
    void setWifi(const QString &wifi);
    char *wifiData();
    int wifiEnabled() const;
    QString wifiName() const;
    QString wifiPassword() const;
    bool isServerDevice() const;

    // The record's two data files (little-endian). Saves replace the file and return true only
    // when every byte was written; loads return false for a missing or short file and then
    // change nothing.
    bool saveSettings(const QString &path) const;
    bool loadSettings(const QString &path);
    bool saveParams(const QString &path) const;
    bool loadParams(const QString &path);

    // The files' contents, and pure readers of them over bytes.
    QByteArray settingsData() const;
    bool readSettingsData(const QByteArray &data);
    QByteArray paramsData() const;
    bool readParamsData(const QByteArray &data);
};

// The record that stands for no device.
extern CLED_device gDefaultDevice;

#endif // CLED_DEVICE_H
