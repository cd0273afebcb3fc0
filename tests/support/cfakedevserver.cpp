/*
 * Serves one client at a time on the loopback address: it cuts the incoming byte stream into
 * frames, records them and packs an answer under the serial of the frame it answers. Bytes enter
 * through onReadyRead, answers gather in m_held until iCoalesce of them are ready, and sendBytes
 * writes them whole or lets writeNextPiece drain m_outbox on a timer. Sentinel frames leave that
 * path early and only wake waitForSentinel, which needs start to have been called first.
 */
#include "cfakedevserver.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "cdmcenter.h"
#include "ledframe.h"

namespace {
const QByteArray SentinelPrefix("{\"cmd\":{\"sentinel\":");
const quint16 SentinelSerial = 0xFFFE;
}

CFakeDevServer::CFakeDevServer(QObject *parent)
    : QObject(parent)
{
}

CFakeDevServer::~CFakeDevServer()
{
    stop();
}

bool CFakeDevServer::start(quint16 port)
{
    stop();
    m_server = new QTcpServer;
    connect(m_server, &QTcpServer::newConnection, this, &CFakeDevServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 CFakeDevServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void CFakeDevServer::stop()
{
    dropClient();
    delete m_server;
    m_server = nullptr;
}

void CFakeDevServer::dropClient()
{
    if (m_client) {
        m_client->abort();
        m_client->deleteLater();
        m_client = nullptr;
    }
    m_inbox.clear();
    m_outbox.clear();
}

void CFakeDevServer::onNewConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        // A newer connection replaces the current one, so replies and sendBytes go to the latest
        // client.
        if (m_client) {
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = s;
        ++connections;
        m_inbox.clear();
        connect(s, &QTcpSocket::readyRead, this, &CFakeDevServer::onReadyRead);
    }
}

void CFakeDevServer::onReadyRead()
{
    if (!m_client)
        return;
    m_inbox.append(m_client->readAll());
    qsizetype pos = 0;
    LedFrame frame;
    while (readFrame(m_inbox.constData(), m_inbox.size(), pos, frame) == LedFrameStatus::Frame) {
        if (frame.payload.startsWith(SentinelPrefix)) {
            // A sentinel left over from a wait that timed out carries another number, so it is
            // swallowed here without ending the present wait.
            m_sentinelSeen = m_sentinelSeen || frame.payload == m_sentinel;
            if (m_sentinelSeen && m_sentinelLoop)
                m_sentinelLoop->quit();
            continue;
        }
        receivedPayloads.append(frame.payload);
        receivedSerials.append(frame.serial);
        emit frameReceived(frame.serial);
        if (!bAnswer)
            continue;
        const QByteArray reply = "{\"deviceIds\":\"" + baDeviceId + "\",\"result\":{\"ack\":{\"cmd\":\"" + baAckCode
                                 + "\"}}}";
        m_held += packFrame(reply, frame.serial, frame.encoded);
        // With iCoalesce at 3, two replies stay in m_held and the third sends all three in one
        // write.
        if (++m_heldCount >= iCoalesce) {
            sendBytes(m_held);
            m_held.clear();
            m_heldCount = 0;
        }
    }
    m_inbox.remove(0, int(pos));
}

void CFakeDevServer::sendBytes(const QByteArray &bytes)
{
    if (!m_client)
        return;
    if (iChunk <= 0) {
        m_client->write(bytes);
        m_client->flush();
        return;
    }
    m_outbox += bytes;
    // While m_writing is set a timer is pending and will take up the bytes just appended; a second
    // chain would break the spacing between pieces.
    if (!m_writing)
        writeNextPiece();
}

void CFakeDevServer::writeNextPiece()
{
    if (!m_client || m_outbox.isEmpty()) {
        m_writing = false;
        return;
    }
    m_writing = true;
    // With iChunk 4, ten bytes leave as 4, 4 and 2; one more timer call then finds m_outbox empty
    // and clears m_writing.
    m_client->write(m_outbox.left(iChunk));
    m_client->flush();
    m_outbox.remove(0, iChunk);
    QTimer::singleShot(iDelayMs, this, &CFakeDevServer::writeNextPiece);
}

bool CFakeDevServer::waitForSentinel(const std::function<void(QByteArray &frame)> &send, int timeoutMs)
{
    if (!m_server || !send)
        return false;
    m_sentinel = SentinelPrefix + QByteArray::number(++m_sentinels) + "}}";
    m_sentinelSeen = false;
    QByteArray frame = packFrame(m_sentinel, SentinelSerial, false);
    send(frame);
    // The sentinel may arrive while send is still running, before there is a loop to quit, so the
    // flag is checked before waiting.
    if (!m_sentinelSeen) {
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        m_sentinelLoop = &loop;
        loop.exec();
        m_sentinelLoop = nullptr;
    }
    const bool seen = m_sentinelSeen;
    m_sentinel.clear();
    m_sentinelSeen = false;
    return seen;
}

bool CFakeDevServer::waitForSentinel(CDMCenter *center, int timeoutMs)
{
    if (!center)
        return false;
    return waitForSentinel([center](QByteArray &frame) { center->sendData(&frame, QHostAddress(), 0); }, timeoutMs);
}
