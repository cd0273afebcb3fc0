#ifndef CFAKECONTROLLER_H
#define CFAKECONTROLLER_H

#include <atomic>
#include <thread>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>

class QNetworkDatagram;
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
        int repeat = 1;             // send the answer this many times (duplicates follow 20 ms apart)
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

    // Binds addr:port (port 0: a free port). Returns false when the bind fails. With bShareAddress
    // set first, the port may be shared with a socket on every address (one that takes in
    // broadcasts for several controllers).
    bool bShareAddress = false;
    bool start(const QHostAddress &addr = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    quint16 port() const;

    // Sends a sentinel frame to this controller from another socket and waits until it has arrived:
    // every frame sent to the controller before the call has then been received, so a test can
    // tell that nothing else came without sleeping. The sentinel is not kept in `received`. False
    // when it did not arrive within timeoutMs.
    bool waitForSentinel(int timeoutMs = 5000);

    // Takes a datagram as if it had come to this controller's own socket: a broadcast that one
    // socket received for several controllers. The answers go out of the controller's own socket.
    void handleDatagram(const QNetworkDatagram &datagram);

    // Sends a message of its own (a "cmd" payload such as {"cmd":{"notify":40}}).
    void sendMessage(const QByteArray &json, quint16 serial, const QHostAddress &to, quint16 toPort,
                     bool encode = true);

    QByteArray baId = "ABC123";
    QByteArray baName = "Hall";
    QByteArray baVersion = "V2.0";
    Answer defaultAnswer;
    QMap<QByteArray, Answer> answers;   // by command
    QList<Received> received;
    // Answers sent so far, and those decided on (sent, or waiting for their delay or repeat): a
    // test that waits until the two are equal and the program has taken that many in knows that
    // no answer of this controller is still to come.
    int answersSent = 0;
    int answersDue = 0;

    // The command of a payload: "get:<what>" for queries, else the first member of "cmd"; a
    // server envelope is unwrapped first.
    static QByteArray commandOf(const QByteArray &payload);
    // The text value of member `name` of the payload's "cmd" object (after the envelope).
    static QString cmdText(const QByteArray &payload, const char *name);

    // Download role. With bDownload set, the controller keeps the address of the last "url"
    // command it accepted and, on "txStart", "txInsert" or "txUpgrade", fetches the named file from
    // that address with curl; when the file is a download list (an XML file list) it fetches every
    // file the list names too and checks that each file's MD5 is its name. It reports progress to
    // the sender of the transfer command as "notify" messages (percent of files done) and the end
    // as "txOK", or "txErr" with the number of the first file that failed (counting from 1).
    bool bDownload = false;
    QString strCurl = QStringLiteral("curl");
    // Fetch every file a download list names in one curl run (one login), as a controller that
    // keeps its session; otherwise one run per file.
    bool bOneSession = false;
    // Fetch with libcurl on a thread of the controller's own instead of curl runs: one login for the
    // list and its files, and no process started per sign, so hundreds of signs in one process do
    // not cost the machine a process start each (set before the first transfer).
    bool bInProcess = false;
    QString strFetchDir;            // where fetched files go (a folder the test owns)
    QStringList fetched;            // file names fetched and verified, in order
    QString strError;               // why the last transfer failed, empty when it did not
    bool bTransferDone = false;     // the last transfer ended (either way)

signals:
    void frameReceived(quint16 serial, QByteArray command);
    void transferFinished(bool ok);

private slots:
    void readPending();

private:
    void startTransfer(const QString &file, const QHostAddress &to, quint16 toPort);
    void fetchNext();
    void fetchDone(bool ok);
    void endTransfer(bool ok, int failedIndex, const QString &why);
    void fetchInProcess(const QString &file);
    // What a fetched file says: empty when its MD5 is its name; the files a download list names
    // are added to `listed`.
    static QString checkFetched(const QString &name, const QByteArray &content, bool isFirst, QStringList *listed);

    QUdpSocket *m_socket = nullptr;
    QString m_url;                  // accepted FTP address
    QStringList m_queue;            // files still to fetch in this transfer
    QStringList m_batch;            // fetched in the last run, still to be checked
    QString m_current;
    int m_total = 0;
    int m_done = 0;
    bool m_listPending = false;     // the file being fetched is the transfer's first (maybe a list)
    QHostAddress m_reportTo;
    quint16 m_reportPort = 0;
    quint16 m_msgSerial = 1000;
    std::thread m_worker;           // the in-process fetch
    std::atomic<bool> m_stop{false};
};

#endif
