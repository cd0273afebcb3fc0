// A test program for tst_datagramfence: sends one datagram through the transport to the address in
// FENCE_TO (port FENCE_PORT, out of the interface FENCE_IF when set) and prints what the send gave.
// Its parent runs it in a network namespace that has an address outside the test networks but
// leads nowhere, so the fence has something to refuse and a datagram it let through is lost.
#include <QtTest>

#include <QNetworkInterface>

#include "ctransdevice.h"

#include <cstdio>

class FenceChild : public QObject
{
    Q_OBJECT
private slots:
    void sendOne()
    {
        CTransDevice t;
        QVERIFY(t.initSocket(QStringLiteral("0.0.0.0"), 0));
        QByteArray frame("a frame");
        const QHostAddress to(qEnvironmentVariable("FENCE_TO"));
        const quint16 port = quint16(qEnvironmentVariableIntValue("FENCE_PORT"));
        const QString via = qEnvironmentVariable("FENCE_IF");
        const qint64 sent = via.isEmpty()
            ? t.sendData(&frame, to, port)
            : t.sendDataVia(frame, to, port, QNetworkInterface::interfaceIndexFromName(via), QHostAddress());
        std::printf("sent %lld\n", static_cast<long long>(sent));
        std::fflush(stdout);
    }
};

QTEST_GUILESS_MAIN(FenceChild)
#include "fencechild_main.moc"
