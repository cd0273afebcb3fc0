// Test peer program: "karv_fakepeer controller [--bind ADDR] [--port N] [--id ID] [--name NAME]
// [--version TEXT] [--code CODE] [--delay MS] [--silent] [--download DIR] [--plinfo W,H,DATA,OE]"
// runs a fake sign controller until it is terminated; it prints "READY <port>" once it listens.
// With --download it fetches the files that transfer commands name into DIR (see CFakeController's
// download role); --plinfo gives the screen parameters it answers to a parameter query.
// "karv_fakepeer controllers --bind FIRST --count N [--silent-count S] [--port N] [--download DIR]"
// runs N controllers in one process on N consecutive IPv4 addresses from FIRST (ids S0001...,
// names "Sign 1"..., or numbered from --number-from K), the last S of them silent; with
// --answer-broadcast they also answer what is broadcast to their port (a search), each from its own
// address; with --download each fetches into DIR/<its address>
// (with --one-session the files of a list in one curl run; with --in-process by libcurl on a thread
// of the sign's own, one login for the list and its files, without starting a process).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTextStream>
#include <QUdpSocket>

#include "cfakecontroller.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("role"), QStringLiteral("controller"));
    parser.addOption({QStringLiteral("bind"), QStringLiteral("address"), QStringLiteral("addr"), QStringLiteral("0.0.0.0")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("id"), QStringLiteral("device id"), QStringLiteral("id"), QStringLiteral("ABC123")});
    parser.addOption({QStringLiteral("name"), QStringLiteral("device name"), QStringLiteral("name"), QStringLiteral("Hall")});
    parser.addOption({QStringLiteral("version"), QStringLiteral("version"), QStringLiteral("text"), QStringLiteral("V2.0")});
    parser.addOption({QStringLiteral("code"), QStringLiteral("reply code"), QStringLiteral("code"), QStringLiteral("ok")});
    parser.addOption({QStringLiteral("delay"), QStringLiteral("reply delay"), QStringLiteral("ms"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("silent"), QStringLiteral("never answer")});
    parser.addOption({QStringLiteral("download"), QStringLiteral("fetch transfers into this folder"), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("one-session"), QStringLiteral("fetch a list's files in one curl run")});
    parser.addOption({QStringLiteral("in-process"), QStringLiteral("fetch with libcurl, one login per transfer")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("controllers at consecutive addresses"), QStringLiteral("n"),
                      QStringLiteral("1")});
    parser.addOption({QStringLiteral("number-from"), QStringLiteral("number of the first controller"), QStringLiteral("n"),
                      QStringLiteral("1")});
    parser.addOption({QStringLiteral("answer-broadcast"), QStringLiteral("answer broadcasts to the port too")});
    parser.addOption({QStringLiteral("silent-count"), QStringLiteral("how many of them never answer"),
                      QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("plinfo"), QStringLiteral("screen parameters answered to get:plinfo"),
                      QStringLiteral("values")});
    parser.process(app);
    if (parser.positionalArguments().value(0) == QLatin1String("controllers")) {
        const int count = parser.value(QStringLiteral("count")).toInt();
        const int silent = parser.value(QStringLiteral("silent-count")).toInt();
        const quint32 first = QHostAddress(parser.value(QStringLiteral("bind"))).toIPv4Address();
        quint16 port = quint16(parser.value(QStringLiteral("port")).toUInt());
        const int numberFrom = qMax(1, parser.value(QStringLiteral("number-from")).toInt());
        QList<CFakeController *> all;
        for (int i = 0; i < count; ++i) {
            auto *c = new CFakeController(&app);
            c->baId = QByteArray("S") + QByteArray::number(numberFrom + i).rightJustified(4, '0');
            c->baName = "Sign " + QByteArray::number(numberFrom + i);
            c->defaultAnswer.silent = i >= count - silent;
            c->bShareAddress = parser.isSet(QStringLiteral("answer-broadcast"));
            if (parser.isSet(QStringLiteral("download"))) {
                c->bDownload = true;
                c->bOneSession = parser.isSet(QStringLiteral("one-session"));
                c->bInProcess = parser.isSet(QStringLiteral("in-process"));
                // By address: the ids restart at S0001 in every process, and signs sharing a folder
                // would write into each other's files.
                c->strFetchDir = QDir(parser.value(QStringLiteral("download")))
                                     .filePath(QHostAddress(first + quint32(i)).toString());
                QDir().mkpath(c->strFetchDir);
            }
            if (!c->start(QHostAddress(first + quint32(i)), port)) {
                QTextStream(stderr) << "bind failed\n";
                return 1;
            }
            port = c->port();
            // Why a sign's fetch failed, on the error channel the caller may keep.
            const QString address = QHostAddress(first + quint32(i)).toString();
            QObject::connect(c, &CFakeController::transferFinished, c, [c, address](bool ok) {
                if (!ok)
                    QTextStream(stderr) << "sign " << address << " failed: " << c->strError << '\n';
            });
            all << c;
        }
        if (parser.isSet(QStringLiteral("answer-broadcast"))) {
            // A socket on the port of every address takes in the broadcasts (a socket bound to one
            // address never sees them) and hands each to every controller of the process.
            auto *broadcast = new QUdpSocket(&app);
            if (!broadcast->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
                QTextStream(stderr) << "broadcast bind failed\n";
                return 1;
            }
            QObject::connect(broadcast, &QUdpSocket::readyRead, broadcast, [broadcast, all] {
                while (broadcast->hasPendingDatagrams()) {
                    const QNetworkDatagram datagram = broadcast->receiveDatagram();
                    for (CFakeController *c : all)
                        c->handleDatagram(datagram);
                }
            });
        }
        QTextStream out(stdout);
        out << "READY " << port << '\n';
        out.flush();
        return app.exec();
    }
    if (parser.positionalArguments().value(0) != QLatin1String("controller")) {
        QTextStream(stderr) << "unknown role\n";
        return 2;
    }
    CFakeController controller;
    controller.baId = parser.value(QStringLiteral("id")).toLatin1();
    controller.baName = parser.value(QStringLiteral("name")).toUtf8();
    controller.baVersion = parser.value(QStringLiteral("version")).toUtf8();
    controller.defaultAnswer.code = parser.value(QStringLiteral("code")).toLatin1();
    controller.defaultAnswer.delayMs = parser.value(QStringLiteral("delay")).toInt();
    controller.defaultAnswer.silent = parser.isSet(QStringLiteral("silent"));
    if (parser.isSet(QStringLiteral("download"))) {
        controller.bDownload = true;
        controller.strFetchDir = parser.value(QStringLiteral("download"));
    }
    if (parser.isSet(QStringLiteral("plinfo"))) {
        CFakeController::Answer plinfo = controller.defaultAnswer;
        plinfo.extra = "\"plinfo\":[" + parser.value(QStringLiteral("plinfo")).toLatin1() + ']';
        controller.answers.insert("get:plinfo", plinfo);
    }
    if (!controller.start(QHostAddress(parser.value(QStringLiteral("bind"))),
                          quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        QTextStream(stderr) << "bind failed\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "READY " << controller.port() << '\n';
    out.flush();
    return app.exec();
}
