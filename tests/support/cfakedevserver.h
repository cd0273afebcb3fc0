#ifndef CFAKEDEVSERVER_H
#define CFAKEDEVSERVER_H

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

class CDMCenter;
class QEventLoop;
class QTcpServer;
class QTcpSocket;

// A device server on TCP for tests. It answers every command frame with the device's reply in
// the server envelope, and writes what it sends either split into small pieces across several
// writes or several frames coalesced into one write.
class CFakeDevServer : public QObject
{
    Q_OBJECT
public:
    explicit CFakeDevServer(QObject *parent = nullptr);
    ~CFakeDevServer() override;

    bool start(quint16 port = 0);
    quint16 port() const;
    void stop();
    // Drops the client's connection (the link goes down).
    void dropClient();

    // How replies leave: whole, split into pieces of iChunk bytes iDelayMs apart, or held back
    // until iCoalesce of them are ready and written at once.
    int iChunk = 0;
    int iDelayMs = 5;
    int iCoalesce = 1;
    bool bAnswer = true;
    QByteArray baDeviceId = "ABC123";
    QByteArray baAckCode = "ok";

    // Writes raw bytes to the client, cut as configured.
    void sendBytes(const QByteArray &bytes);

    // Hands `send` a sentinel frame to write through the link under test (the client's side of
    // this connection) and waits until the sentinel has arrived. The link is one ordered stream, so
    // every frame the client wrote before it has then been received: a test tells that nothing
    // else came without sleeping. The sentinel is neither answered nor kept in `receivedPayloads`,
    // and raises no frameReceived. False when it did not arrive within timeoutMs.
    bool waitForSentinel(const std::function<void(QByteArray &frame)> &send, int timeoutMs = 5000);
    // The same through a device centre's link to this server.
    bool waitForSentinel(CDMCenter *center, int timeoutMs = 5000);

    QList<QByteArray> receivedPayloads;
    QList<quint16> receivedSerials;
    int connections = 0;

signals:
    void frameReceived(quint16 serial);

private slots:
    void onNewConnection();
    void onReadyRead();

private:
    void writeNextPiece();

    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
    QByteArray m_inbox;
    QByteArray m_outbox;
    QByteArray m_held;
    int m_heldCount = 0;
    bool m_writing = false;
    QByteArray m_sentinel;      // the payload of the sentinel awaited, empty when none
    int m_sentinels = 0;        // sentinels sent, so that each one is told from a late earlier one
    bool m_sentinelSeen = false;
    QEventLoop *m_sentinelLoop = nullptr;
};

#endif
