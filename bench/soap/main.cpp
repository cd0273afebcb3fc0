// bench_soap [calls]: the client's time per getRecordList call against the fake service on
// loopback (the envelope written, posted, checked by the service and read back), and the time to
// read an answer of 5,000 device records into tree nodes and of 5,000 FTP-server records.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>

#include <cjson/cJSON.h>

#include "cdmcenter.h"
#include "cfakesoapservice.h"
#include "csoaptrans.h"

namespace {
QByteArray deviceRecords(int n)
{
    QByteArray out = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ',';
        out += "{\"deviceId\":\"D" + QByteArray::number(100000 + i) + "\",\"deviceName\":\"Sign " + QByteArray::number(i)
            + "\",\"width\":192,\"height\":96,\"color\":2,\"cardType\":\"K3\",\"version\":\"1.2\",\"groupId\":7}";
    }
    return out + "]";
}

QByteArray ftpRecords(int n)
{
    QByteArray out = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ',';
        out += "{\"id\":\"" + QByteArray::number(i) + "\",\"ip\":\"10.0.0.5\",\"port\":21,\"userName\":\"u\","
               "\"password\":\"p\",\"path\":\"store\",\"maxSize\":1000000,\"resSize\":5,\"resCount\":3}";
    }
    return out + "]";
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The client's one line per request would drown the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int calls = argc > 1 ? qMax(1, atoi(argv[1])) : 500;
    QTextStream out(stdout);

    CFakeSoapService service;
    if (!service.start()) {
        out << "could not start the fake service\n";
        return 1;
    }
    const QByteArray small = deviceRecords(10);
    service.setReply(QStringLiteral("getRecordList"), CSoapReply::ret(QString::fromUtf8(small)));
    CSoapTrans soap;
    soap.setWebServer(QStringLiteral("127.0.0.1"), service.port(), service.expectedPath, service.expectedNameSpace,
                      service.expectedUser, service.expectedPwd);
    // The calls go one after the other, each from the answer of the one before, as the program's
    // tree loads ask; the event loop runs them.
    QElapsedTimer clock;
    double perCall = 0;
    double bigCall = 0;
    const QByteArray big = deviceRecords(5000);
    int done = 0;
    std::function<void()> next = [&] {
        if (done == calls) {
            perCall = double(clock.nsecsElapsed()) / 1e6 / calls;
            // A large answer through the whole road.
            service.setReply(QStringLiteral("getRecordList"), CSoapReply::ret(QString::fromUtf8(big)));
            clock.restart();
            soap.getRecordList(QStringLiteral("{}"), 1, 5000, 5, nullptr, [&](const QString &) {
                bigCall = double(clock.nsecsElapsed()) / 1e6;
                app.quit();
            });
            return;
        }
        soap.getRecordList(CSoapTrans::makeCondition("groupId", "value", QString::number(done)), 1, 500, 5, nullptr,
                           [&](const QString &) {
                               ++done;
                               next();
                           });
    };
    clock.start();
    next();
    app.exec();
    out << "calls: " << calls << ", answer " << small.size() << " bytes, problems " << service.problems().size()
        << "\n";
    out << "time per call: " << QString::number(perCall, 'f', 3) << " ms\n";
    out << "one call with 5,000 device records (" << big.size() << " bytes): " << QString::number(bigCall, 'f', 2)
        << " ms\n";

    gDeviceMap = new QMap<QByteArray, CLED_device *>;
    cJSON *parent = cJSON_Parse("{\"id\":7,\"name\":\"g\",\"type\":3}");
    int count = 0;
    clock.restart();
    CSoapTrans::parseData_child(big.constData(), parent, 5, count);
    const double nodes = double(clock.nsecsElapsed()) / 1e6;
    out << "parse 5,000 device records into nodes and device records: " << QString::number(nodes, 'f', 2)
        << " ms (" << count << " records, " << gDeviceMap->size() << " devices)\n";
    cJSON_Delete(parent);
    clearDeviceList();

    const QByteArray ftp = ftpRecords(5000);
    QMap<QString, CFtpSvrInfo *> map;
    clock.restart();
    CSoapTrans::parseData_ftpSvr(ftp.constData(), &map);
    out << "parse 5,000 FTP-server records: " << QString::number(double(clock.nsecsElapsed()) / 1e6, 'f', 2)
        << " ms (" << map.size() << " stored)\n";
    qDeleteAll(map);
    return 0;
}
