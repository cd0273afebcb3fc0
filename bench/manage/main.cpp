// bench_manage [rounds]: the management dialog's device page over a unit tree of 20 units, 10
// groups each and 50 devices per group (10,000 devices). Prints the best time of the rounds for a
// filter keystroke (from the typed text to the rebuilt tree), for clearing the filter, and for
// checking the top unit (the check passed to every item below; the selection follows only items
// below the top level, as the top unit stands for the whole tree).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextStream>
#include <QTreeWidget>

#include <cjson/cJSON.h>

#include "appglobals.h"
#include "cdlgmanage.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "cwfilter.h"
#include "language.h"

namespace {

cJSON *record(int type, const QString &id, const QString &name, bool numericId)
{
    cJSON *r = cJSON_CreateObject();
    if (numericId)
        cJSON_AddNumberToObject(r, "id", id.toInt());
    else
        cJSON_AddStringToObject(r, "id", id.toLatin1().constData());
    cJSON_AddStringToObject(r, "name", name.toUtf8().constData());
    cJSON_AddNumberToObject(r, "type", type);
    cJSON_AddItemToObject(r, "child", cJSON_CreateArray());
    return r;
}

void addChild(cJSON *parent, cJSON *child)
{
    cJSON_AddItemToArray(cJSON_GetObjectItem(parent, "child"), child);
}

// 20 units (a root and 19 below it), 10 groups each, 50 devices per group; the devices are listed.
cJSON *buildTree()
{
    cJSON *root = record(1, "1", "Root", true);
    int device = 0;
    for (int u = 1; u <= 20; ++u) {
        cJSON *unit = u == 1 ? root : record(1, QString::number(u), QStringLiteral("Unit %1").arg(u), true);
        if (u != 1)
            addChild(root, unit);
        for (int g = 0; g < 10; ++g) {
            const int gid = u * 100 + g;
            cJSON *group = record(3, QString::number(gid), QStringLiteral("Group %1").arg(gid), true);
            addChild(unit, group);
            for (int d = 0; d < 50; ++d) {
                const QString id = QStringLiteral("D%1").arg(device++, 7, 16, QLatin1Char('0')).toUpper();
                addChild(group, record(5, id, QStringLiteral("Sign %1").arg(device), false));
                auto *dev = new CLED_device;
                dev->baId = id.toLatin1();
                gDeviceMap->insert(dev->baId, dev);
            }
        }
    }
    return root;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    QTextStream out(stdout);

    CDMCenter centre;
    centre.bLinkSvr = true;
    initGlobals();
    gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml"));
    loadGlobalText();
    gUnitTree = buildTree();

    CDlgManage dialog;
    dialog.loadLanguage();
    dialog.setManageMode(1);
    dialog.on_btnSearch_clicked();
    QLineEdit *text = dialog.p_filter->p_ledtText;

    qint64 keystroke = -1;
    qint64 clear = -1;
    qint64 check = -1;
    int shown = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        text->setText(QStringLiteral("Sign 12"));
        qint64 ns = t.nsecsElapsed();
        keystroke = keystroke < 0 ? ns : qMin(keystroke, ns);
        shown = 0;
        for (QTreeWidgetItemIterator it(dialog.twDevice); *it; ++it)
            ++shown;

        t.restart();
        text->clear();
        ns = t.nsecsElapsed();
        clear = clear < 0 ? ns : qMin(clear, ns);

        QTreeWidgetItem *top = dialog.twDevice->topLevelItem(0);
        t.restart();
        top->setCheckState(0, Qt::Checked);
        ns = t.nsecsElapsed();
        check = check < 0 ? ns : qMin(check, ns);
    }
    int items = 0;
    for (QTreeWidgetItemIterator it(dialog.twDevice); *it; ++it)
        ++items;

    out << "devices: " << gDeviceMap->size() << ", tree items: " << items << ", rounds: " << rounds << "\n";
    out << "filter keystroke (\"Sign 12\", " << shown << " items shown): " << keystroke / 1000 << " us\n";
    out << "filter cleared (whole tree rebuilt): " << clear / 1000 << " us\n";
    out << "check propagation (the top unit, " << items - 1 << " items below it): "
        << check / 1000 << " us\n";
    cJSON_Delete(gUnitTree);
    gUnitTree = nullptr;
    return 0;
}
