// bench_servertree [delay ms]: the device centre loads the unit tree of 20 units (one root and 19
// sub-units), 10 groups each and 50 devices per group (10,000 devices) from the fake management
// service on loopback, every answer held back by the delay (default 5 ms); prints the requests,
// the wall time and the process's peak memory before and after.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

#include <cjson/cJSON.h>

#include "cdmcenter.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "csoapsession.h"
#include "ledframe.h"
#include "svrreplies.h"
#include "waittimes.h"

namespace {
long peakKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int delay = argc > 1 ? qMax(0, atoi(argv[1])) : 5;
    QTextStream out(stdout);

    CFakeSoapService service;
    if (!service.start()) {
        out << "could not start the fake service\n";
        return 1;
    }
    CFakeSvrDirectory dir;
    dir.addUnit(1, -1, QStringLiteral("Root"));
    for (int u = 2; u <= 20; ++u)
        dir.addUnit(u, 1, QStringLiteral("Unit %1").arg(u));
    int device = 0;
    for (int u = 1; u <= 20; ++u) {
        for (int g = 0; g < 10; ++g) {
            const int group = u * 100 + g;
            dir.addGroup(group, u, -1, QStringLiteral("Group %1").arg(group));
            for (int d = 0; d < 50; ++d)
                dir.addDevice(QStringLiteral("D%1").arg(device++, 6, 16, QLatin1Char('0')).toUpper(), group,
                              QStringLiteral("Sign %1").arg(device));
        }
    }
    dir.install(&service);

    CDMCenter centre;
    centre.strUser = dir.user;
    centre.strPwd = dir.password;
    centre.p_svrSession = new CSoapSession(&centre);
    centre.p_svrSession->setWebServer(QStringLiteral("127.0.0.1"), service.port(), service.expectedPath,
                                      service.expectedNameSpace, service.expectedUser, service.expectedPwd);
    // Each step goes on from the answer of the one before; the process's own loop runs them.
    auto waitFor = [](const bool &told) {
        while (!told)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    int loginResult = -1;
    bool loginTold = false;
    centre.login(&centre, [&](int result) {
        loginResult = result;
        loginTold = true;
    });
    waitFor(loginTold);
    if (loginResult != 0) {
        out << "login failed\n";
        return 1;
    }
    cJSON *unit = nullptr;
    bool unitTold = false;
    centre.getUnit(&centre, [&](bool, cJSON *tree) {
        unitTold = true;
        unit = tree;
    });
    waitFor(unitTold);
    centre.strUnitTree = jsonToString(unit);
    cJSON_Delete(unit);

    service.clearRequests();
    service.delayMs = delay;
    const long before = peakKb();
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    bool loaded = false;
    centre.updateDevTree_svr(&centre, [&](bool whole) {
        ok = whole;
        loaded = true;
    });
    waitFor(loaded);
    const qint64 ms = clock.elapsed();
    out << "tree: 20 units x 10 groups x 50 devices, reply delay " << delay << " ms, loaded "
        << (ok ? "whole" : "with a failed level") << "\n";
    out << "requests: " << service.requests.size() << " (" << service.problems().size() << " with problems)\n";
    out << "devices listed: " << (gDeviceMap ? gDeviceMap->size() : 0) << "\n";
    out << "wall time: " << ms << " ms (" << QString::number(double(ms) / qMax(1, service.requests.size()), 'f', 2)
        << " ms per request)\n";
    out << "peak memory: " << before / 1024 << " MB before the load, " << peakKb() / 1024 << " MB after\n";
    return ok ? 0 : 1;
}
