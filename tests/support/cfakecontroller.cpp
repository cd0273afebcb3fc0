#include "cfakecontroller.h"

#include <QTimer>
#include <QUdpSocket>
#include <QNetworkDatagram>

#include "ledframe.h"

#include <cjson/cJSON.h>

CFakeController::CFakeController(QObject *parent)
    : QObject(parent)
{
}

CFakeController::~CFakeController()
{
    delete m_socket;
}

bool CFakeController::start(const QHostAddress &addr, quint16 port)
{
    delete m_socket;
    m_socket = new QUdpSocket;
    if (!m_socket->bind(addr, port))
        return false;
    connect(m_socket, &QUdpSocket::readyRead, this, &CFakeController::readPending);
    return true;
}

quint16 CFakeController::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

QByteArray CFakeController::commandOf(const QByteArray &payload)
{
    QByteArray result;
    cJSON *doc = cJSON_ParseWithLength(payload.constData(), size_t(payload.size()));
    if (!doc)
        return result;
    cJSON *root = doc;
    if (cJSON *content = cJSON_GetObjectItemCaseSensitive(doc, "taskContent"))
        root = content;
    cJSON *cmd = cJSON_GetObjectItemCaseSensitive(root, "cmd");
    if (cJSON_IsObject(cmd) && cmd->child && cmd->child->string) {
        cJSON *get = cJSON_GetObjectItemCaseSensitive(cmd, "get");
        if (cJSON_IsString(get))
            result = QByteArray("get:") + QByteArray(get->valuestring);
        else
            result = cmd->child->string;
    }
    cJSON_Delete(doc);
    return result;
}

void CFakeController::sendMessage(const QByteArray &json, quint16 serial, const QHostAddress &to, quint16 toPort,
                                  bool encode)
{
    if (m_socket)
        m_socket->writeDatagram(packFrame(json, serial, encode), to, toPort);
}

void CFakeController::readPending()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        const QByteArray bytes = datagram.data();
        qsizetype pos = 0;
        LedFrame frame;
        while (readFrame(bytes.constData(), bytes.size(), pos, frame) == LedFrameStatus::Frame) {
            Received r;
            r.serial = frame.serial;
            r.encoded = frame.encoded;
            r.payload = frame.payload;
            r.command = commandOf(frame.payload);
            r.from = datagram.senderAddress();
            r.fromPort = quint16(datagram.senderPort());
            received.append(r);
            emit frameReceived(r.serial, r.command);
            // Acknowledgements of our own messages are not answered.
            if (r.command.isEmpty())
                continue;
            const Answer answer = answers.value(r.command, defaultAnswer);
            if (answer.silent)
                continue;
            QByteArray ack = "{\"ack\":{\"cmd\":\"" + answer.code + "\"";
            if (r.command == "get:devinfo")
                ack += ",\"devinfo\":\"" + baVersion + ',' + baName + ',' + baId + "\"";
            if (!answer.extra.isEmpty())
                ack += ',' + answer.extra;
            ack += "}}";
            const QByteArray reply = packFrame(ack, r.serial, r.encoded);
            const QHostAddress to = r.from;
            const quint16 toPort = r.fromPort;
            if (answer.delayMs <= 0) {
                m_socket->writeDatagram(reply, to, toPort);
            } else {
                QTimer::singleShot(answer.delayMs, this, [this, reply, to, toPort]() {
                    if (m_socket)
                        m_socket->writeDatagram(reply, to, toPort);
                });
            }
        }
    }
}
