#ifndef CLEDDATADEAL_H
#define CLEDDATADEAL_H

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QDataStream;
class CLED_device;
struct LedReplyItem;

// Copies the integer values of an array item into buf, at most capacity of them; the number copied.
int readIntArray(const LedReplyItem &array, int *buf, int capacity);

// The receive side: reads every frame of received bytes, reads its JSON payload (readReply) and turns replies
// ("ack") and device messages ("cmd") into changes of the device records and signals to the
// device centre.
class CLedDataDeal : public QObject
{
    Q_OBJECT
public:
    explicit CLedDataDeal(QObject *parent = nullptr);
    ~CLedDataDeal() override;

    bool bServer = false;

    // Reads and handles every frame of the stream; bReplay marks a stored parameter stream.
    // Returns how many frames it read.
    int dealData(QDataStream *stream, QHostAddress addr, quint16 port, bool bReplay);
    // The same for the bytes of one datagram, read where they lie (no stream over them): the same
    // frames, handled the same way.
    int dealDatagram(const QByteArray &bytes, const QHostAddress &addr, quint16 port);

    int dealAck(CLED_device *device, const LedReplyItem &item, const QHostAddress &addr, quint16 port);
    int dealCmd(CLED_device *device, const LedReplyItem &item, const QHostAddress &addr, quint16 port, quint16 sno);
    int dealDevInfo(const QString &text, const QHostAddress &addr, quint16 port);
    void setOnline(const QString &list);

    int onNotify(const LedReplyItem &item, CLED_device *device, quint16 sno);
    int onTxOK(const LedReplyItem &item, CLED_device *device, quint16 sno);
    int onTxErr(const LedReplyItem &item, CLED_device *device, quint16 sno);
    int onHeart(const LedReplyItem &item, const QHostAddress &addr, quint16 port);
    int onPlinfo(const LedReplyItem &item, CLED_device *device);
    // A device's answer to the parameter query: onPlinfo, and updateDevice when the screen size
    // changed, so what shows the size (the link table) follows.
    int onPlinfoReply(const LedReplyItem &item, CLED_device *device);
    int onPltmr(const LedReplyItem &item, CLED_device *device);
    int onBright(const LedReplyItem &item, CLED_device *device);
    int onPlscan(const LedReplyItem &item, CLED_device *device);
    int onApn(const LedReplyItem &item, CLED_device *device);
    int onWifi(const LedReplyItem &item, CLED_device *device);
    int onHeartValue(const LedReplyItem &item, CLED_device *device);

signals:
    void updateDevice(QString AstrID);
    void updateProgress_dealCmd(int value, QString AiID);
    void updateRes_dealRev(ushort AerrID, ushort ASno);
    void ackBack(ushort AerrID, ushort ASno, QHostAddress Addr, ushort port, bool bEncode);
    void revHeart(QString AstrID, QHostAddress Addr, ushort port);
    // A reply with its code and the id of the device it came from (empty when unknown); emitted
    // just before updateRes_dealRev.
    void revReply(ushort AerrID, ushort ASno, QString AstrID);

public slots:
    void dealData(QByteArray *revData, QHostAddress addr, ushort port);

private:
    typedef int (CLedDataDeal::*CmdHandler)(const LedReplyItem &, CLED_device *, quint16);
    typedef int (CLedDataDeal::*AckHandler)(const LedReplyItem &, CLED_device *);
    QString idText(CLED_device *device, quint16 sno) const;
    // One frame read, by either road.
    void dealFrame(const QByteArray &payload, quint16 sno, bool encoded, const QHostAddress &addr, quint16 port,
                   bool bReplay);

    QHash<QByteArray, CmdHandler> *m_cmdHandlers = nullptr;
    QHash<QByteArray, AckHandler> *m_ackHandlers = nullptr;
};

#endif
