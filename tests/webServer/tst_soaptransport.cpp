// The management-service client's HTTP exchange as a raw peer on loopback sees it: the exact
// request bytes, and answers a hostile service would send (nested without end, a compressed bomb,
// a body that never ends, a redirect that carries an answer), each refused with "-1" while the
// client's memory stays bounded.
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/resource.h>
#include <zlib.h>

#include "cfakesoapservice.h"
#include "csoaptrans.h"
#include "loopwait.h"
#include "soapwire.h"
#include "waittimes.h"

namespace {

constexpr qint64 MB = 1024 * 1024;

// Peak resident memory of this process so far.
qint64 peakRss()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_maxrss) * 1024;
}

// A gzip body of about 1 MB that inflates to 1 GB: one deflate block of 1 MB of 'x' flushed so
// that it stands alone, repeated 1024 times.
QByteArray gzipBomb()
{
    const QByteArray piece(int(MB), 'x');
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray block(int(MB), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
    z.avail_in = uInt(piece.size());
    z.next_out = reinterpret_cast<Bytef *>(block.data());
    z.avail_out = uInt(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - int(z.avail_out));
    char end[64];
    z.next_out = reinterpret_cast<Bytef *>(end);
    z.avail_out = sizeof end;
    deflate(&z, Z_FINISH);
    const QByteArray last(end, int(sizeof end - z.avail_out));
    deflateEnd(&z);

    const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef *>(piece.constData()), uInt(piece.size()));
    uLong crc = 0;
    for (int i = 0; i < 1024; ++i)
        crc = crc32_combine(crc, pieceCrc, z_off_t(MB));
    QByteArray out = QByteArray::fromHex("1f8b0800000000000003") + block.repeated(1024) + last;
    for (quint32 v : {quint32(crc), quint32(1024 * MB)}) // 2^30 fits the size field as it is
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    return out;
}

// An HTTP peer that takes one request whole and answers with a scripted head and body, followed,
// when asked, by 1 MB chunks for as long as the client reads them.
class RawPeer : public QObject
{
public:
    QTcpServer server;
    QList<QByteArray> requests;
    QByteArray head;
    QByteArray body;
    int chunks = 0;       // 1 MB chunks to stream after head and body
    qint64 sent = 0;      // bytes of chunks handed to the socket

    bool start()
    {
        connect(&server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = server.nextPendingConnection())
                take(s);
        });
        return server.listen(QHostAddress::LocalHost, 0);
    }

private:
    void take(QTcpSocket *s)
    {
        auto *in = new QByteArray;
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QObject::destroyed, this, [in]() { delete in; });
        connect(s, &QTcpSocket::readyRead, this, [this, s, in]() {
            in->append(s->readAll());
            const int end = in->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            int length = 0;
            for (const QByteArray &line : in->left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toInt();
            }
            if (in->size() < end + 4 + length)
                return;
            requests << *in;
            in->clear();
            answer(s);
        });
    }

    void answer(QTcpSocket *s)
    {
        s->write(head + body);
        if (chunks == 0) {
            s->disconnectFromHost();
            return;
        }
        const QByteArray chunk = "100000\r\n" + QByteArray(int(MB), 'x') + "\r\n";
        auto left = std::make_shared<int>(chunks);
        auto pump = [this, s, chunk, left]() {
            while (*left > 0 && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * MB) {
                s->write(chunk);
                sent += chunk.size();
                if (--*left == 0) {
                    s->write("0\r\n\r\n");
                    s->disconnectFromHost();
                }
            }
        };
        connect(s, &QTcpSocket::bytesWritten, this, pump);
        pump();
    }
};

QByteArray envelopeStart()
{
    return "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><r><return>";
}

} // namespace

class tst_SoapTransport : public QObject
{
    Q_OBJECT
private:
    RawPeer *m_peer = nullptr;
    CSoapTrans *m_soap = nullptr;
    CWaitTimes m_saved;

    void answerWith(const QByteArray &head, const QByteArray &body, int chunks = 0)
    {
        m_peer->head = head;
        m_peer->body = body;
        m_peer->chunks = chunks;
    }

    // The answer of a system-info request, waited for in the test ("<none>" when none came).
    QString systemInfo()
    {
        QString answer = QStringLiteral("<none>");
        bool told = false;
        m_soap->getSystemInfo(this, [&](const QString &text) {
            answer = text;
            told = true;
        });
        loopUntil([&] { return told; }, 30000);
        return answer;
    }

private slots:
    void init()
    {
        m_saved = gWaitTimes;
        // A refused answer must be refused for what it is, never for taking long on a busy machine.
        gWaitTimes.soapReplyMs = 120000;
        m_peer = new RawPeer;
        QVERIFY(m_peer->start());
        m_soap = new CSoapTrans;
        m_soap->setWebServer(QStringLiteral("127.0.0.1"), m_peer->server.serverPort(),
                             QStringLiteral("/KV310WebService/IKv310"), QStringLiteral("urn:kv"),
                             QStringLiteral("user"), QStringLiteral("pw"));
    }
    void cleanup()
    {
        delete m_soap;
        delete m_peer;
        gWaitTimes = m_saved;
    }

    // An HTTP/1.0 POST with no header of the client's own beyond the content type and the empty
    // SOAPAction: no keep-alive, no compression asked for, no language, no agent.
    void requestBytes()
    {
        const QByteArray answer = CFakeSoapService::returnEnvelope(QStringLiteral("login"), QStringLiteral("ok"));
        answerWith("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                       + QByteArray::number(answer.size()) + "\r\n\r\n",
                   answer);
        QString answered;
        m_soap->login(QStringLiteral("ann"), QStringLiteral("d1g"), this, [&](const QString &a) { answered = a; });
        QVERIFY(loopUntil([&] { return !answered.isEmpty(); }));
        QCOMPARE(answered, QStringLiteral("ok"));
        QCOMPARE(m_peer->requests.size(), 1);

        const QByteArray body = buildSoapRequest(QStringLiteral("login"), QStringLiteral("urn:kv"),
                                                 QStringLiteral("user"), QStringLiteral("pw"),
                                                 {{QStringLiteral("password"), QStringLiteral("d1g")},
                                                  {QStringLiteral("userName"), QStringLiteral("ann")}});
        const QByteArray request = m_peer->requests.first();
        const int end = request.indexOf("\r\n\r\n");
        QVERIFY(end > 0);
        QCOMPARE(request.mid(end + 4), body);
        // Every line ends in CR LF: no bare LF or CR stays once they are taken away.
        QByteArray head = request.left(end + 2);
        head.replace("\r\n", "\n");
        QVERIFY(!head.contains('\r'));
        head.chop(1);
        QList<QByteArray> lines = head.split('\n');
        QCOMPARE(lines.takeFirst(), QByteArray("POST /KV310WebService/IKv310 HTTP/1.0"));
        std::sort(lines.begin(), lines.end());
        QList<QByteArray> expected{"Content-Length: " + QByteArray::number(body.size()),
                                   "Content-Type: text/xml;charset=utf-8",
                                   "Host: 127.0.0.1:" + QByteArray::number(m_peer->server.serverPort()),
                                   "SOAPAction:"};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(lines, expected);
    }

    // Only a 2xx answer is taken, and one whose elements nest deeper than any answer of the
    // service is refused without reading it through.
    void statusAndShape_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        const QByteArray answer = CFakeSoapService::returnEnvelope(QStringLiteral("getSystemInfo"),
                                                                   QStringLiteral("9000"));
        QTest::newRow("301 carrying an answer") << QByteArray("301 Moved Permanently") << answer << "-1";
        QTest::newRow("302 carrying an answer") << QByteArray("302 Found") << answer << "-1";
        QTest::newRow("404 carrying an answer") << QByteArray("404 Not Found") << answer << "-1";
        QTest::newRow("201 is a success") << QByteArray("201 Created") << answer << "9000";
        QTest::newRow("answer nested 100,000 deep")
            << QByteArray("200 OK")
            << envelopeStart() + QByteArray("<a>").repeated(100000) + "x" + QByteArray("</a>").repeated(100000)
                   + "</return></r></e:Body></e:Envelope>"
            << "-1";
        QTest::newRow("fault nested 100,000 deep")
            << QByteArray("200 OK")
            << "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><e:Fault><faultstring>"
                   + QByteArray("<b>").repeated(100000) + QByteArray("</b>").repeated(100000)
                   + "</faultstring></e:Fault></e:Body></e:Envelope>"
            << "-1";
    }
    void statusAndShape()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        answerWith("HTTP/1.1 " + status + "\r\nLocation: http://127.0.0.1:9/elsewhere\r\n"
                       "Content-Type: text/xml; charset=utf-8\r\nContent-Length: "
                       + QByteArray::number(body.size()) + "\r\n\r\n",
                   body);
        QCOMPARE(systemInfo(), result);
        QCOMPARE(m_peer->requests.size(), 1); // a redirect is not followed
        QCOMPARE(m_soap->pendingRequests(), 0);
    }

    // A compressed body is neither asked for nor inflated: 1 MB that would inflate to 1 GB is
    // taken as the 1 MB it is, which is no answer.
    void gzipBombIsNotInflated()
    {
        const QByteArray bomb = gzipBomb();
        QVERIFY(bomb.size() < 2 * MB);
        answerWith("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Encoding: gzip\r\n"
                   "Content-Length: " + QByteArray::number(bomb.size()) + "\r\n\r\n",
                   bomb);
        const qint64 before = peakRss();
        QCOMPARE(systemInfo(), QStringLiteral("-1"));
        QVERIFY2(peakRss() - before < 200 * MB, qPrintable(QString::number((peakRss() - before) / MB)));
        QVERIFY(!m_peer->requests.value(0).toLower().contains("accept-encoding"));
    }

    // A body that would go on for 1 GB is cut off at the size limit while it arrives.
    void endlessChunkedAnswerIsCutOff()
    {
        answerWith("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n",
                   QByteArray::number(envelopeStart().size(), 16) + "\r\n" + envelopeStart() + "\r\n", 1024);
        const qint64 before = peakRss();
        QCOMPARE(systemInfo(), QStringLiteral("-1"));
        QVERIFY2(peakRss() - before < 400 * MB, qPrintable(QString::number((peakRss() - before) / MB)));
        // The client stopped reading long before the end.
        QVERIFY2(m_peer->sent < 256 * MB, qPrintable(QString::number(m_peer->sent / MB)));
    }
};

QTEST_MAIN(tst_SoapTransport)
#include "tst_soaptransport.moc"
