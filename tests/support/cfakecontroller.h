#ifndef CFAKECONTROLLER_H
#define CFAKECONTROLLER_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>

class QUdpSocket;

// A sign controller on UDP for tests: decodes each frame it receives, records it and answers
// discovery and commands with a chosen code, late or not at all.
class CFakeController : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        QByteArray code = "ok";     // text of the reply's "cmd" member
        int delayMs = 0;            // answer this late
        bool silent = false;        // never answer
        QByteArray extra;           // further members of the "ack" object, as JSON text
    };
    struct Received
    {
        quint16 serial = 0;
        bool encoded = false;
        QByteArray payload;
        QByteArray command;         // "get:devinfo", "plinfo", ...
        QHostAddress from;
        quint16 fromPort = 0;
    };

    explicit CFakeController(QObject *parent = nullptr);
    ~CFakeController() override;

    // Binds addr:port (port 0: a free port). Returns false when the bind fails.
    bool start(const QHostAddress &addr = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    quint16 port() const;

    // Sends a message of its own (a "cmd" payload such as {"cmd":{"notify":40}}).
    void sendMessage(const QByteArray &json, quint16 serial, const QHostAddress &to, quint16 toPort,
                     bool encode = true);

    QByteArray baId = "ABC123";
    QByteArray baName = "Hall";
    QByteArray baVersion = "V2.0";
    Answer defaultAnswer;
    QMap<QByteArray, Answer> answers;   // by command
    QList<Received> received;

    // The command of a payload: "get:<what>" for queries, else the first member of "cmd"; a
    // server envelope is unwrapped first.
    static QByteArray commandOf(const QByteArray &payload);

signals:
    void frameReceived(quint16 serial, QByteArray command);

private slots:
    void readPending();

private:
    QUdpSocket *m_socket = nullptr;
};

#endif
