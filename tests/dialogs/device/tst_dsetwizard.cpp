#include <QtTest>

#include "dsettinglab.h"
#include "cdlgsetmap.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "cleddatadeal.h"
#include "ledframe.h"
#include "dsetting.h"
#include "dsettingform.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "waittimes.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>

#include "../../support/hostilebox.h"
#include "../../support/stallwatch.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// The smart-set wizard and the parameter files against the device centre's real senders, with a
// fake controller on loopback answering.
class tst_DSetWizard : public QObject, public DSettingLab
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scanChoices_data();
    void scanChoices();
    void scanChoicesReadBack();
    void stepFrames();
    void routingTooLarge();
    void autoFillAndUndo();
    void autoFillLeavingTheTable();
    void autoFillCompletingTheTable_data();
    void autoFillCompletingTheTable();
    void fullTableCancelled();
    void deletedWhileTheEndAsks_data();
    void deletedWhileTheEndAsks();
    void eventsDuringThePauses_data();
    void eventsDuringThePauses();
    void saveAndReplay();
    void savedNames_data();
    void savedNames();
    void garbageFile();
    void incompleteFileRefused_data();
    void incompleteFileRefused();
    void saveKeepsTheOldFileOnFailure();
    void fileOutsideSetRefused_data();
    void fileOutsideSetRefused();
    void loadedSetChain_data();
    void loadedSetChain();
    void routingScreenshots();

private:
    // The commands received so far ("step 6,3" for steps), and forgets them.
    QStringList takeCommands();
    // Lets the frames that follow from the event loop (answers, pauses) come: returns once none has
    // come for 400 ms.
    void settle();
    void startWizard(int moduleWidth, int groupHeight);
    void toRoutingStep();
    void click(int row, int column);

    dSetting *m_dlg = nullptr;
    QString m_saveAs;
    QString m_chosen;
};

QStringList tst_DSetWizard::takeCommands()
{
    m_ctl->waitForSentinel();
    QStringList out;
    for (const CFakeController::Received &r : m_ctl->received) {
        QString text = QString::fromLatin1(r.command);
        if (r.command == "step" || r.command == "pltmr") {
            const QJsonArray v = QJsonDocument::fromJson(r.payload).object().value("cmd").toObject().value(text).toArray();
            text += QStringLiteral(" %1,%2").arg(v.at(0).toInt()).arg(v.at(1).toInt());
        }
        out << text;
    }
    m_ctl->received.clear();
    return out;
}

void tst_DSetWizard::settle()
{
    // Until no frame has come for a while: several times the longest answer delay the cases set
    // (300 ms), so that a chain still waiting for an answer on a loaded machine is not taken for
    // one that is over. The cases that know how many frames they expect wait for them first.
    QElapsedTimer clock;
    clock.start();
    int seen = -1;
    qint64 since = 0;
    while (clock.elapsed() < 60000) {
        QTest::qWait(50);
        if (m_ctl->received.size() != seen) {
            seen = m_ctl->received.size();
            since = clock.elapsed();
        } else if (clock.elapsed() - since >= 2000) {
            return;
        }
    }
}

void tst_DSetWizard::startWizard(int moduleWidth, int groupHeight)
{
    CLED_device *d = addDevice("C01805060001");
    m_c->setCurDevice(d);
    m_dlg->show();
    m_dlg->showPage(4);
    m_dlg->ui->btnDeviceIntelligent->click();
    QCOMPARE(m_dlg->ui->swSet->currentWidget(), m_dlg->ui->pageSetIntelligent);
    QCOMPARE(m_dlg->ui->swSetIntelligent->currentIndex(), 0);
    m_dlg->ui->sbWidthModule->setValue(moduleWidth);
    m_dlg->ui->sbStatus_RGBGroupH->setValue(groupHeight);
}

void tst_DSetWizard::toRoutingStep()
{
    for (int i = 0; i < 6; ++i)
        m_dlg->ui->btnNext->click();
    QCOMPARE(m_dlg->ui->swSetIntelligent->currentIndex(), 6);
}

void tst_DSetWizard::click(int row, int column)
{
    m_dlg->ui->twModubleRouting->setCurrentCell(row, column);
}

void tst_DSetWizard::initTestCase()
{
    QVERIFY(setUpLab());
    gWaitTimes.paramWaitMs = 300;
    gPromptSaveFile = [this](QWidget *, const QString &, const QString &, const QString &) { return m_saveAs; };
    // The parameter-file map answers with the entry the test chose.
    gPromptDialog = [this](QDialog *dialog) {
        if (auto *map = qobject_cast<CDlgSetMap *>(dialog)) {
            map->strPath = m_chosen;
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
}

void tst_DSetWizard::init()
{
    QDir(QStringLiteral("set")).removeRecursively();
    QVERIFY(QDir().mkpath(QStringLiteral("set")));
    QVERIFY(startLab());
    m_dlg = new dSetting;
    m_saveAs.clear();
    m_chosen.clear();
}

void tst_DSetWizard::cleanup()
{
    delete m_dlg;
    m_dlg = nullptr;
    stopLab();
}

void tst_DSetWizard::scanChoices_data()
{
    QTest::addColumn<int>("groupHeight");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<bool>>("offered");
    QTest::newRow("16 lines") << 16 << QStringList{"1", "2", "4", "8"} << QList<bool>{true, true, true, true};
    QTest::newRow("12 lines: 8 scans would not divide") << 12 << QStringList{"1", "2", "4", "8"} << QList<bool>{true, true, true, false};
    QTest::newRow("4 lines") << 4 << QStringList{"1", "2", "4"} << QList<bool>{true, true, true};
    QTest::newRow("32 lines: one scan holds at most 16") << 32 << QStringList{"1", "2", "4", "8"} << QList<bool>{false, true, true, true};
}

void tst_DSetWizard::scanChoices()
{
    QFETCH(int, groupHeight);
    QFETCH(QStringList, entries);
    QFETCH(QList<bool>, offered);
    Ui_dSetting *ui = m_dlg->ui;
    ui->sbStatus_RGBGroupH->setValue(groupHeight);
    m_dlg->nextSmartStep();
    QStringList texts;
    QList<bool> enabled;
    auto *model = qobject_cast<QStandardItemModel *>(ui->cboStatus_RGBGroup_scan->model());
    for (int i = 0; i < ui->cboStatus_RGBGroup_scan->count(); ++i) {
        texts << ui->cboStatus_RGBGroup_scan->itemText(i);
        enabled << model->item(i)->isEnabled();
    }
    QCOMPARE(texts, entries);
    QCOMPARE(enabled, offered);
    QCOMPARE(ui->cboStatus_RGBGroup_scan->currentIndex(), offered.indexOf(true));
}

// Every scan offered for a group height is stored so that it reads back unchanged, and every one
// held back would not be.
void tst_DSetWizard::scanChoicesReadBack()
{
    Ui_dSetting *ui = m_dlg->ui;
    m_c->setCurDevice(nullptr);
    for (int height = 4; height <= 32; height += 4) {
        ui->sbStatus_RGBGroupH->setValue(height);
        m_dlg->nextSmartStep();
        auto *model = qobject_cast<QStandardItemModel *>(ui->cboStatus_RGBGroup_scan->model());
        const int count = ui->cboStatus_RGBGroup_scan->count();
        for (int k = 0; k < count; ++k) {
            gDefaultDevice.setScanInfo(height, k);
            m_dlg->showDeviceParam();
            const bool readsBack = ui->sbStatus_RGBGroupH->value() == height && ui->cboStatus_RGBGroup_scan->currentIndex() == k;
            ui->sbStatus_RGBGroupH->setValue(height);
            m_dlg->nextSmartStep();
            QVERIFY2(model->item(k)->isEnabled() == readsBack,
                     qPrintable(QStringLiteral("%1 lines, scan %2: offered %3, reads back %4")
                                    .arg(height).arg(k).arg(model->item(k)->isEnabled()).arg(readsBack)));
            if (!readsBack)
                continue;
            ui->cboStatus_RGBGroup_scan->setCurrentIndex(k);
            m_dlg->updateDeviceParam();
            ui->sbStatus_RGBGroupH->setValue(4);
            m_dlg->showDeviceParam();
            QCOMPARE(ui->sbStatus_RGBGroupH->value(), height);
            QCOMPARE(ui->cboStatus_RGBGroup_scan->currentIndex(), k);
        }
    }
}

// The frames of each step, in order, up to the routing table, and the routing of a 4 x 4 module.
void tst_DSetWizard::stepFrames()
{
    startWizard(4, 4);
    QVERIFY(takeCommands().isEmpty());
    m_dlg->ui->rbB_data->click();
    QCOMPARE(takeCommands(), QStringList{"step 1,1"});
    m_dlg->ui->btnNext->click();   // module width
    QCOMPARE(takeCommands(), QStringList({"plinfo", "step 1,1"}));
    m_dlg->ui->cboStatus_data->setCurrentIndex(1);
    m_dlg->ui->btnNext->click();   // data polarity
    QCOMPARE(takeCommands(), QStringList({"step 1,1", "plinfo", "step 2,0"}));
    m_dlg->ui->btnNext->click();   // OE polarity
    QCOMPARE(takeCommands(), QStringList({"step 2,0", "plinfo", "step 3,0"}));
    m_dlg->ui->rbRGB_C->click();
    QCOMPARE(takeCommands(), QStringList{"step 3,2"});
    m_dlg->ui->btnNext->click();   // colours
    QCOMPARE(takeCommands(), QStringList({"plinfo", "step 4,0"}));
    m_dlg->ui->btnNext->click();   // group height
    QCOMPARE(takeCommands(), QStringList{"step 5,0"});
    m_dlg->ui->btnNext->click();   // scan
    QCOMPARE(takeCommands(), QStringList({"plinfo", "step 6,0"}));
    QCOMPARE(m_c->p_curDevice->param.iPolarityData, quint8(1));
    QCOMPARE(m_dlg->ui->twModubleRouting->rowCount(), 4);
    QCOMPARE(m_dlg->ui->twModubleRouting->columnCount(), 4);
    QVERIFY(!m_dlg->ui->btnNext->isEnabled());
    // A numbered cell numbers nothing and sends nothing.
    click(0, 0);
    click(0, 1);
    click(0, 0);
    QCOMPARE(m_dlg->iRoutingNo, 2);
    QCOMPARE(takeCommands(), QStringList({"step 6,1", "step 6,2"}));
    m_dlg->ui->btnSendModuleRouting->click();
    QCOMPARE(m_boxes, QStringList{gSettingTexts.FinishTableBeforeSend});
    // Previous and back again: the routing step starts empty.
    m_dlg->ui->btnPrevious->click();
    QCOMPARE(m_dlg->size(), QSize(400, 320));
    QVERIFY(takeCommands().isEmpty());
}

void tst_DSetWizard::routingTooLarge()
{
    startWizard(32, 32);
    for (int i = 0; i < 5; ++i)
        m_dlg->ui->btnNext->click();
    m_dlg->ui->cboStatus_RGBGroup_scan->setCurrentIndex(1);
    takeCommands();
    m_dlg->ui->btnNext->click();
    QCOMPARE(m_boxes, QStringList{langText(QStringLiteral("RoutingTooLarge"), QStringLiteral("RoutingTooLarge!"))});
    QCOMPARE(m_dlg->ui->swSetIntelligent->currentIndex(), 5);
    QVERIFY(takeCommands().isEmpty());
}

void tst_DSetWizard::autoFillAndUndo()
{
    startWizard(8, 8);
    toRoutingStep();
    QCOMPARE(m_dlg->width(), 8 * 30 + 48 > 400 ? 8 * 30 + 48 : 400);
    // Points 1 to 16: the first two rows, left to right.
    for (int i = 0; i < 16; ++i)
        click(i / 8, i % 8);
    takeCommands();
    click(2, 0);
    // The group fills point by point from timers.
    QVERIFY(m_dlg->iRoutingNo < 32);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->iRoutingNo, 32, 5000);
    QCOMPARE(m_dlg->ui->twModubleRouting->item(3, 7)->text(), QStringLiteral("32"));
    QCOMPARE(m_dlg->p_lstRoutePoint->size(), 17);
    m_dlg->ui->btnGoBack->click();
    QCOMPARE(m_dlg->iRoutingNo, 16);
    for (int c = 0; c < 8; ++c) {
        QVERIFY(m_dlg->ui->twModubleRouting->item(2, c)->text().isEmpty());
        QVERIFY(m_dlg->ui->twModubleRouting->item(3, c)->text().isEmpty());
    }
    QCOMPARE(m_dlg->ui->twModubleRouting->item(1, 7)->text(), QStringLiteral("16"));
    const QStringList sent = takeCommands();
    QCOMPARE(sent.last(), QStringLiteral("step 6,16"));
    // Within the first group an undo takes one point.
    m_dlg->ui->btnGoBack->click();
    QCOMPARE(m_dlg->iRoutingNo, 15);
    QVERIFY(m_dlg->ui->twModubleRouting->item(1, 7)->text().isEmpty());
    m_dlg->ui->btnReset->click();
    QCOMPARE(m_dlg->iRoutingNo, 0);
    QCOMPARE(takeCommands().last(), QStringLiteral("step 6,0"));
}

void tst_DSetWizard::autoFillLeavingTheTable()
{
    startWizard(8, 8);
    toRoutingStep();
    for (int i = 0; i < 16; ++i)
        click(i / 8, i % 8);
    click(7, 0);   // the pattern's second row would lie below the table
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{gSettingTexts.FirstPointErr}, 5000);
    QCOMPARE(m_dlg->iRoutingNo, 24);
    QCOMPARE(m_dlg->ui->twModubleRouting->item(7, 7)->text(), QStringLiteral("24"));
}

void tst_DSetWizard::autoFillCompletingTheTable_data()
{
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("saved") << "set/part" << QStringList();
    QTest::newRow("not saved") << "" << QStringList{gSettingTexts.NoSaveSmartSet};
}

// A table of 24 cells: the fill of the second group numbers its last cell halfway through the
// pattern. That point stores, sends and offers to save the table (questions, the parameter wait,
// the wizard's end frames): the fill ends there, and no point of the pattern is tried after it.
void tst_DSetWizard::autoFillCompletingTheTable()
{
    QFETCH(QString, saveAs);
    QFETCH(QStringList, boxes);
    m_saveAs = saveAs.isEmpty() ? QString() : QDir::current().filePath(saveAs);
    startWizard(4, 6);
    toRoutingStep();
    QCOMPARE(m_dlg->ui->twModubleRouting->rowCount() * m_dlg->ui->twModubleRouting->columnCount(), 24);
    for (int i = 0; i < 16; ++i)
        click(i / 4, i % 4);
    takeCommands();
    click(4, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->iRoutingNo, 24, 5000);
    settle();
    QCOMPARE(m_dlg->ui->twModubleRouting->item(5, 3)->text(), QStringLiteral("24"));
    QCOMPARE(m_questions, QStringList{gSettingTexts.BeSurePlotPointAndSave});
    QCOMPARE(m_boxes, boxes);
    QCOMPARE(QFileInfo::exists(QStringLiteral("set/part.mrl")), !saveAs.isEmpty());
    QCOMPARE(m_dlg->ui->swSet->currentWidget() == m_dlg->ui->pageSetAdvanced, !saveAs.isEmpty());
    // The table was sent once, with its last point.
    const QStringList sent = takeCommands();
    QCOMPARE(sent.count(QStringLiteral("plscan")), 1);
    QCOMPARE(sent.mid(0, sent.indexOf(QStringLiteral("plscan"))).last(), QStringLiteral("step 6,23"));
}

void tst_DSetWizard::fullTableCancelled()
{
    startWizard(4, 4);
    toRoutingStep();
    takeCommands();
    m_answer = 1;
    for (int i = 0; i < 16; ++i)
        click(i / 4, i % 4);
    // Asked once the click on the last cell has returned.
    QTRY_COMPARE(m_questions, QStringList{gSettingTexts.BeSurePlotPointAndSave});
    QCOMPARE(m_dlg->iRoutingNo, 0);
    const QTableWidgetItem *first = m_dlg->ui->twModubleRouting->item(0, 0);
    QVERIFY(!first || first->text().isEmpty());
    QCOMPARE(takeCommands().last(), QStringLiteral("step 6,0"));
}

void tst_DSetWizard::deletedWhileTheEndAsks_data()
{
    QTest::addColumn<QString>("road");   // "click": the operator numbers the last cell; "fill": the auto fill does
    QTest::addColumn<QString>("during"); // the box the dialog is deleted under
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAs");
    QTest::newRow("click, the question, answered store") << "click" << "question" << 0 << "set/part";
    QTest::newRow("click, the question, answered cancel") << "click" << "question" << 1 << "set/part";
    QTest::newRow("click, the file chooser") << "click" << "chooser" << 0 << "set/part";
    QTest::newRow("click, not saved") << "click" << "NoSaveSmartSet" << 0 << "";
    QTest::newRow("click, the save failed") << "click" << "FailedSavePleaseCheck" << 0 << "set/none/part";
    QTest::newRow("fill, the question") << "fill" << "question" << 0 << "set/part";
    QTest::newRow("fill, not saved") << "fill" << "NoSaveSmartSet" << 0 << "";
}

// Numbering the last cell asks to store the table, then for a file to save it in, and tells what
// came of it: each box runs the event loop until it is answered, and the dialog deleted meanwhile
// is not touched again (nor is the table reset, the file written or the wizard left on it).
void tst_DSetWizard::deletedWhileTheEndAsks()
{
    QFETCH(QString, road);
    QFETCH(QString, during);
    QFETCH(int, answer);
    QFETCH(QString, saveAs);
    m_saveAs = saveAs.isEmpty() ? QString() : QDir::current().filePath(saveAs);
    QPointer<dSetting> dlg(m_dlg);
    const auto chooser = gPromptSaveFile;
    const auto restore = qScopeGuard([this, chooser] {
        gPromptSaveFile = chooser;
        m_dlg = nullptr;
    });
    if (road == QLatin1String("click"))
        startWizard(4, 4);
    else
        startWizard(4, 6);
    toRoutingStep();
    const int cells = m_dlg->ui->twModubleRouting->rowCount() * m_dlg->ui->twModubleRouting->columnCount();
    QString expectedText;
    if (during == QLatin1String("NoSaveSmartSet"))
        expectedText = gSettingTexts.NoSaveSmartSet;
    else if (during == QLatin1String("FailedSavePleaseCheck"))
        expectedText = langMessage("FailedSavePleaseCheck");
    HostileBoxes boxes({}, answer);
    boxes.everyBox = true;
    boxes.setAction([&] {
        const HostileBoxes::Shown &now = boxes.shown.last();
        if ((during == QLatin1String("question") && now.kind == QLatin1String("question"))
            || (!expectedText.isEmpty() && now.text == expectedText))
            delete dlg.data();
    });
    boxes.everyBox = true;
    bool chose = false;
    if (during == QLatin1String("chooser")) {
        gPromptSaveFile = [&](QWidget *, const QString &, const QString &, const QString &) {
            chose = true;
            delete dlg.data();
            return m_saveAs;
        };
    }
    if (road == QLatin1String("click")) {
        for (int i = 0; i < cells; ++i) {
            click(i / 4, i % 4);
            if (!dlg)
                break;
        }
    } else {
        for (int i = 0; i < 16; ++i)
            click(i / 4, i % 4);
        click(4, 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dlg, 10000);
    QTRY_COMPARE(boxes.open(), 0);
    // Nothing more was asked or told after the box the dialog went under.
    if (during == QLatin1String("chooser")) {
        QVERIFY(chose);
        QCOMPARE(boxes.shown.size(), 1);
    } else {
        QVERIFY(!boxes.shown.isEmpty());
        QVERIFY(!boxes.shown.last().parentOutlived);
        QCOMPARE(boxes.shown.size(), during == QLatin1String("question") ? 1 : 2);
    }
    QCOMPARE(boxes.shown.first().kind, QStringLiteral("question"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("set/part.mrl")));
}

void tst_DSetWizard::eventsDuringThePauses_data()
{
    QTest::addColumn<QString>("pause");   // "fill": the auto fill's; "end": the end frames'
    QTest::addColumn<QString>("click");
    QTest::newRow("fill, a point taken back") << "fill" << "btnGoBack";
    QTest::newRow("fill, the table reset") << "fill" << "btnReset";
    QTest::newRow("fill, the dialog closed") << "fill" << "close";
    QTest::newRow("fill, Escape pressed") << "fill" << "escape";
    QTest::newRow("fill, the dialog deleted") << "fill" << "delete";
    QTest::newRow("end, back pressed again") << "end" << "btnBack";
    QTest::newRow("end, the dialog closed") << "end" << "close";
    QTest::newRow("end, Escape pressed") << "end" << "escape";
    QTest::newRow("end, the dialog deleted") << "end" << "delete";
}

// The wizard's pauses are timers: the call that starts them returns at once, and a device's
// answer and a click that changes what they work on (the routing table, the dialog itself) come
// before the first pause is over. The auto fill stops on the table as the click left it; the end
// frames go out once, in their order, whatever the click did, also when the dialog is gone.
void tst_DSetWizard::eventsDuringThePauses()
{
    QFETCH(QString, pause);
    QFETCH(QString, click);
    startWizard(8, 8);
    toRoutingStep();
    if (pause == QLatin1String("fill")) {
        for (int i = 0; i < 16; ++i)
            this->click(i / 8, i % 8);
    }
    takeCommands();

    QStringList happened;
    int afterClick = -1;
    // Both due before the first pause ends.
    QTimer::singleShot(0, this, [&] {
        happened << QStringLiteral("timer");
        QByteArray frame = packFrame(R"({"ack":{"cmd":"ok"}})", m_c->iSno, true);
        m_c->p_dataDeal->dealData(&frame, QHostAddress(QHostAddress::LocalHost), m_ctl->port());
        happened << QStringLiteral("reply");
    });
    QTimer::singleShot(0, this, [&] {
        afterClick = m_dlg->iRoutingNo;
        if (click == QLatin1String("close")) {
            m_dlg->close();
        } else if (click == QLatin1String("escape")) {
            QTest::keyClick(m_dlg, Qt::Key_Escape);
        } else if (click == QLatin1String("delete")) {
            delete m_dlg;
            m_dlg = nullptr;
        } else {
            QTest::mouseClick(m_dlg->findChild<QPushButton *>(click), Qt::LeftButton);
            afterClick = m_dlg->iRoutingNo;
        }
        happened << QStringLiteral("click");
    });

    if (pause == QLatin1String("fill"))
        this->click(2, 0);   // starts the second group: 15 points follow, one per pause
    else
        m_dlg->ui->btnBack->click();
    happened << QStringLiteral("returned");
    QTRY_COMPARE_WITH_TIMEOUT(happened.size(), 4, 5000);
    settle();

    // Nothing ran inside the call.
    QCOMPARE(happened, (QStringList{"returned", "timer", "reply", "click"}));
    const QStringList sent = takeCommands();
    const QStringList endFrames{"pltmr 0,2", "step 99,0", "plinfo", "pltmr 0,3"};
    if (pause == QLatin1String("end")) {
        QCOMPARE(sent, endFrames);
        if (m_dlg) {
            QCOMPARE(m_dlg->ui->swSet->currentWidget(), m_dlg->ui->pageSetAdvanced);
            QCOMPARE(m_dlg->isVisible(), click == QLatin1String("btnBack"));
        }
        return;
    }
    // Nothing was numbered after the click: the counter, the table and the frames agree.
    QCOMPARE(afterClick, click == QLatin1String("btnGoBack") ? 16 : click == QLatin1String("btnReset") ? 0 : 17);
    for (const QString &frame : sent) {
        if (frame.startsWith(QLatin1String("step 6,")))
            QVERIFY2(frame.mid(7).toInt() <= 17, qPrintable(frame));
    }
    if (!m_dlg) {
        // Gone without a close: not a frame after the click's own point.
        QCOMPARE(sent, QStringList{"step 6,17"});
        return;
    }
    QCOMPARE(m_dlg->iRoutingNo, afterClick);
    int numbered = 0;
    int highest = 0;
    const QTableWidget *table = m_dlg->ui->twModubleRouting;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem *item = table->item(r, c);
            if (item && !item->text().isEmpty()) {
                ++numbered;
                highest = qMax(highest, item->text().toInt());
            }
        }
    }
    QCOMPARE(numbered, afterClick);
    QCOMPARE(highest, afterClick);
    QVERIFY(!sent.isEmpty());
    if (click == QLatin1String("close") || click == QLatin1String("escape")) {
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(sent.mid(sent.size() - 4), endFrames);
    } else {
        QCOMPARE(sent.last(), QStringLiteral("step 6,%1").arg(afterClick));
    }
}

// The wizard's last cell stores, sends and saves the table; the file replays into the default record
// and every selected one and is sent again with the device page's load button.
void tst_DSetWizard::saveAndReplay()
{
    startWizard(4, 4);
    toRoutingStep();
    takeCommands();
    m_saveAs = QDir::current().filePath(QStringLiteral("set/hall"));
    // Column by column.
    for (int i = 0; i < 16; ++i)
        click(i % 4, i / 4);
    settle();
    CLED_device *d = m_c->p_curDevice;
    QCOMPARE(int(d->param.scanTable[1]), 4);   // row 0, column 1 was the 5th point
    QCOMPARE(int(d->param.scanTable[4]), 1);
    const QStringList sent = takeCommands();
    QCOMPARE(sent.mid(sent.indexOf(QStringLiteral("plscan"))),
             QStringList({"plscan", "pltmr 0,2", "step 7,0", "plinfo", "gamma", "pltmr 0,3",
                          "pltmr 0,2", "step 99,0", "plinfo", "pltmr 0,3"}));
    QVERIFY(QFileInfo::exists(QStringLiteral("set/hall.mrl")));
    QCOMPARE(m_dlg->ui->swSet->currentWidget(), m_dlg->ui->pageSetAdvanced);

    // Replayed with nothing selected: into the default record only, nothing sent.
    d->bSelected = false;
    std::fill(std::begin(gDefaultDevice.param.scanTable), std::end(gDefaultDevice.param.scanTable), quint16(0));
    m_chosen = QStringLiteral("hall.mrl");
    m_dlg->showPage(0);
    m_dlg->ui->btnLoad->click();
    QCOMPARE(int(gDefaultDevice.param.scanTable[1]), 4);
    QCOMPARE(int(gDefaultDevice.param.iModuleWidth), 4);
    QVERIFY(m_dlg->bParamLoaded);
    QVERIFY(takeCommands().isEmpty());
    // With the device selected it is sent at once, step by step.
    d->bSelected = true;
    m_dlg->ui->btnLoad->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.isEmpty(), 10000);
    QCOMPARE(m_boxes.last(), langText(QStringLiteral("SetSucc"), QStringLiteral("SetSucc!")));
    QCOMPARE(takeCommands(), QStringList({"pltmr 0,2", "plscan", "plinfo", "gamma", "pltmr 0,3"}));
}

void tst_DSetWizard::savedNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "set/a" << "set/a.mrl";
    QTest::newRow("suffix kept") << "set/b.mrl" << "set/b.mrl";
    QTest::newRow("upper-case suffix is another") << "set/c.MRL" << "set/c.MRL.mrl";
    QTest::newRow("nothing chosen") << "" << "";
}

void tst_DSetWizard::savedNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    startWizard(4, 4);
    toRoutingStep();
    m_saveAs = chosen;
    for (int i = 0; i < 16; ++i)
        click(i / 4, i % 4);
    // The table's end runs once the last click has returned.
    if (written.isEmpty()) {
        QTRY_COMPARE(m_boxes, QStringList{gSettingTexts.NoSaveSmartSet});
        QCOMPARE(m_dlg->ui->swSetIntelligent->currentIndex(), 6);
        QCOMPARE(QDir(QStringLiteral("set")).entryList(QDir::Files), QStringList());
    } else {
        QTRY_VERIFY(QFileInfo::exists(written));
        QCOMPARE(QDir(QStringLiteral("set")).entryList(QDir::Files).size(), 1);
    }
}

void tst_DSetWizard::garbageFile()
{
    QFile file(QStringLiteral("set/garbage.mrl"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) & 0xff));
    file.write(junk);
    file.close();
    gDefaultDevice.param.iModuleWidth = 16;
    gDefaultDevice.param.scanTable[3] = 77;
    m_chosen = QStringLiteral("garbage.mrl");
    m_dlg->ui->btnLoad->click();
    QCOMPARE(int(gDefaultDevice.param.iModuleWidth), 16);
    QCOMPARE(int(gDefaultDevice.param.scanTable[3]), 77);
    QVERIFY(takeCommands().isEmpty());
}

void tst_DSetWizard::incompleteFileRefused_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("taken");
    QTest::newRow("whole") << "whole" << true;
    QTest::newRow("first half") << "half" << false;
    QTest::newRow("last byte missing") << "short1" << false;
    QTest::newRow("scan table alone") << "scan" << false;
    QTest::newRow("parameters before the scan table") << "swapped" << false;
    QTest::newRow("a third frame after them") << "extra" << false;
    QTest::newRow("bytes before the first frame") << "lead" << false;
    QTest::newRow("parameters with a value short") << "shortlist" << false;
    QTest::newRow("empty") << "empty" << false;
}

// Only a whole parameter file is replayed and sent; any other file is refused with the open
// failure, leaves every record as it was and sends the sign nothing.
void tst_DSetWizard::incompleteFileRefused()
{
    QFETCH(QString, shape);
    QFETCH(bool, taken);
    CLED_device *d = addDevice("C01805060001");
    d->bSelected = true;
    m_c->setCurDevice(d);
    // The frames as the wizard writes them, from a record with known values.
    CLED_device source;
    source.param.iModuleWidth = 8;
    source.param.scanTable[2] = 41;
    const auto frames = [&](const std::function<void()> &write) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        CLED_device *was = m_c->p_curDevice;
        m_c->p_curDevice = &source;
        m_c->p_outStream = &stream;
        write();
        m_c->p_outStream = nullptr;
        m_c->p_curDevice = was;
        return bytes;
    };
    const QByteArray whole = frames([&] { m_c->writeCmdSmartSet(); });
    const QByteArray scan = frames([&] { m_c->writeCmdScan(); });
    const QByteArray params = frames([&] { m_c->writeCmdDevParamEx(false); });
    QByteArray bytes;
    if (shape == "whole")
        bytes = whole;
    else if (shape == "half")
        bytes = whole.left(whole.size() / 2);
    else if (shape == "short1")
        bytes = whole.left(whole.size() - 1);
    else if (shape == "scan")
        bytes = scan;
    else if (shape == "swapped")
        bytes = params + scan;
    else if (shape == "extra")
        bytes = whole + frames([&] { m_c->writeCmdClearScreen(); });
    else if (shape == "lead")
        bytes = "\n" + whole;
    else if (shape == "shortlist")
        bytes = scan + frames([&] { m_c->writeCmdDevParam(); });
    QVERIFY(CDMCenter::isParamFileData(whole));
    QFile file(QStringLiteral("set/probe.mrl"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    gDefaultDevice.param.iModuleWidth = 16;
    gDefaultDevice.param.scanTable[2] = 77;
    d->param.iModuleWidth = 16;
    m_chosen = QStringLiteral("probe.mrl");
    m_dlg->showPage(0);
    m_dlg->ui->btnLoad->click();
    QCOMPARE(m_dlg->bParamLoaded, taken);
    if (taken) {
        QCOMPARE(int(gDefaultDevice.param.scanTable[2]), 41);
        QCOMPARE(int(d->param.iModuleWidth), 8);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 10000);
        QCOMPARE(m_boxes.last(), langText(QStringLiteral("SetSucc"), QStringLiteral("SetSucc!")));
        QCOMPARE(takeCommands(), QStringList({"pltmr 0,2", "plscan", "plinfo", "gamma", "pltmr 0,3"}));
    } else {
        QCOMPARE(m_boxes, QStringList{langText(QStringLiteral("FailedOpenFile"), QStringLiteral("FailedOpenFile!"))});
        QCOMPARE(int(gDefaultDevice.param.scanTable[2]), 77);
        QCOMPARE(int(gDefaultDevice.param.iModuleWidth), 16);
        QCOMPARE(int(d->param.iModuleWidth), 16);
        QVERIFY(takeCommands().isEmpty());
    }
}

// A save that cannot be completed leaves the parameter file that was there before.
void tst_DSetWizard::saveKeepsTheOldFileOnFailure()
{
    CLED_device *d = addDevice("C01805060001");
    m_c->setCurDevice(d);
    d->param.scanTable[5] = 9;
    QVERIFY(m_dlg->saveParamFile(QStringLiteral("set/kept.mrl")));
    QFile saved(QStringLiteral("set/kept.mrl"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    QVERIFY(CDMCenter::isParamFileData(before));
    // The disk takes no more than a few hundred bytes of any file (as a full one would): the new
    // parameter set cannot be written whole.
    d->param.scanTable[5] = 10;
    struct rlimit was;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit tight = was;
    tight.rlim_cur = 512;
    const sighandler_t handler = ::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool written = m_dlg->saveParamFile(QStringLiteral("set/kept.mrl"));
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::signal(SIGXFSZ, handler);
    QVERIFY(!written);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), before);
    saved.close();
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(QStringLiteral("set")).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.mrl"});
}

void tst_DSetWizard::fileOutsideSetRefused_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("message");
    QTest::newRow("up and out") << "../outside.mrl" << "FileOutsideSet";
    QTest::newRow("absolute elsewhere") << "OUTSIDE" << "FileOutsideSet";
    QTest::newRow("a link in set/ to elsewhere") << "link.mrl" << "FileOutsideSet";
    QTest::newRow("missing") << "none.mrl" << "FailedOpenFile";
    // Never opened, so the dialog does not wait for a writer or read without end.
    QTest::newRow("a pipe in set/ nobody writes") << "stalled.mrl" << "FailedOpenFile";
    QTest::newRow("a link in set/ to a pipe in set/") << "pipelink.mrl" << "FailedOpenFile";
    QTest::newRow("a link in set/ to an endless device") << "zeros.mrl" << "FileOutsideSet";
}

void tst_DSetWizard::fileOutsideSetRefused()
{
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    QFile outside(QStringLiteral("outside.mrl"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("x");
    outside.close();
    QFile::link(QDir::current().filePath(QStringLiteral("outside.mrl")), QStringLiteral("set/link.mrl"));
    if (chosen == QLatin1String("OUTSIDE"))
        chosen = QDir::current().filePath(QStringLiteral("outside.mrl"));
    const QString pipe = QDir::current().filePath(QStringLiteral("set/stalled.mrl"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QFile::link(pipe, QStringLiteral("set/pipelink.mrl")));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QStringLiteral("set/zeros.mrl")));
    m_chosen = chosen;
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {pipe});
    m_dlg->ui->btnLoad->click();
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QCOMPARE(m_boxes, QStringList{langText(message, message + QLatin1Char('!'))});
    QVERIFY(!m_dlg->bParamLoaded);
    // A file inside set/, also in a folder below it, is taken.
    QVERIFY(QDir().mkpath(QStringLiteral("set/sub")));
    QVERIFY(QFile::copy(QStringLiteral("outside.mrl"), QStringLiteral("set/sub/in.mrl")));
    QVERIFY(!dSetting::paramFilePath(QStringLiteral("sub/in.mrl")).isEmpty());
}

void tst_DSetWizard::loadedSetChain_data()
{
    QTest::addColumn<QString>("answers");      // command=code pairs ("-" silent), the rest "ok"
    QTest::addColumn<QString>("meanwhile");    // "", "close", "escape" or "delete" while "plscan" is awaited
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QString>("box");          // "" for none
    const QStringList all{"pltmr 0,2", "plscan", "plinfo", "gamma", "pltmr 0,3"};
    QTest::newRow("every step taken") << "" << "" << all << "SetSucc";
    QTest::newRow("scan refused: switched on, no further step")
        << "plscan=4" << "" << QStringList{"pltmr 0,2", "plscan", "pltmr 0,3"} << "SetFailed";
    QTest::newRow("parameters refused: no gamma table")
        << "plinfo=1" << "" << QStringList{"pltmr 0,2", "plscan", "plinfo", "pltmr 0,3"} << "SetFailed";
    QTest::newRow("gamma table refused") << "gamma=3" << ""
                                         << QStringList{"pltmr 0,2", "plscan", "plinfo", "gamma", "pltmr 0,3"}
                                         << "SetFailed";
    QTest::newRow("switch-off silent: sent once more, then timed out")
        << "pltmr=-" << "" << QStringList{"pltmr 0,2", "pltmr 0,2", "pltmr 0,3"} << "TimeOut";
    QTest::newRow("dialog closed during the scan: the sign switched on, nothing more")
        << "" << "close" << QStringList{"pltmr 0,2", "plscan", "pltmr 0,3"} << "";
    QTest::newRow("dialog deleted during the scan: the sign switched on, nothing more")
        << "" << "delete" << QStringList{"pltmr 0,2", "plscan", "pltmr 0,3"} << "";
    QTest::newRow("Escape during the scan: the sign switched on, nothing more")
        << "" << "escape" << QStringList{"pltmr 0,2", "plscan", "pltmr 0,3"} << "";
}

// A loaded parameter set goes out step by step: each step only once the sign has taken the one
// before (every answer here comes 300 ms late), the first failure ends the chain with today's
// message and the sign switched on again, and a dialog closed or deleted meanwhile drops the
// chain with nothing more than the switch-on.
void tst_DSetWizard::loadedSetChain()
{
    QFETCH(QString, answers);
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, frames);
    QFETCH(QString, box);
    // Late answers, but within the parameters' own deadline.
    const int paramWait = gWaitTimes.paramWaitMs;
    gWaitTimes.paramWaitMs = 2000;
    const auto restore = qScopeGuard([paramWait] { gWaitTimes.paramWaitMs = paramWait; });
    m_ctl->defaultAnswer.delayMs = 300;
    for (const QString &pair : answers.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        CFakeController::Answer answer;
        answer.delayMs = 300;
        const QString code = pair.section(QLatin1Char('='), 1);
        if (code == QLatin1String("-"))
            answer.silent = true;
        else
            answer.code = code.toLatin1();
        m_ctl->answers.insert(pair.section(QLatin1Char('='), 0, 0).toLatin1(), answer);
    }
    CLED_device *d = addDevice("C01805060001");
    m_c->setCurDevice(d);
    m_dlg->showPage(0);
    m_dlg->show();
    m_dlg->bParamLoaded = true;
    m_dlg->ui->btnSetByLoad->setEnabled(true);
    bool dueAtOnce = false;
    QTimer::singleShot(0, this, [&dueAtOnce] { dueAtOnce = true; });
    QElapsedTimer clock;
    clock.start();
    m_dlg->on_btnSetByLoad_clicked();
    QVERIFY2(!dueAtOnce, "the event loop ran inside the call");
    // While the chain runs its buttons are closed to a second chain.
    QVERIFY(!m_dlg->ui->btnLoad->isEnabled());
    QVERIFY(!m_dlg->ui->btnSetByLoad->isEnabled());
    m_dlg->on_btnSetByLoad_clicked();
    // Only the first step is out until its answer has come (300 ms later): the frames come one
    // by one, never two at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 1, 30000);
    if (!meanwhile.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(m_ctl->received.size(), 2, 30000);
        if (meanwhile == QLatin1String("close")) {
            m_dlg->close();
        } else if (meanwhile == QLatin1String("escape")) {
            QTest::keyClick(m_dlg, Qt::Key_Escape);
        } else {
            delete m_dlg;
            m_dlg = nullptr;
        }
    }
    if (!box.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(m_ctl->received.size() >= frames.size(), 60000);
    settle();
    QCOMPARE(takeCommands(), frames);
    if (box.isEmpty()) {
        QVERIFY(m_boxes.isEmpty());
    } else {
        QCOMPARE(m_boxes, QStringList{langText(box, box + QLatin1Char('!'))});
        // Every step waited for its answer: no two went out closer than the answer's delay.
        QVERIFY(clock.elapsed() >= 300 * (frames.size() - 1));
    }
    if (m_dlg) {
        QVERIFY(m_dlg->ui->btnLoad->isEnabled());
        // A new chain may start once the last is over.
        m_boxes.clear();
        m_dlg->bParamLoaded = false;
        m_dlg->on_btnSetByLoad_clicked();
        QCOMPARE(m_boxes, QStringList{gSettingTexts.PleaseLoadSetFile});
    }
}

void tst_DSetWizard::routingScreenshots()
{
    const QString artifacts = QStringLiteral(KARVELLO_ARTIFACTS "/dsetting");
    QDir().mkpath(artifacts);
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    startWizard(16, 8);
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
        loadGlobalText();
        m_dlg->loadLanguage();
        m_dlg->ui->btnDeviceIntelligent->click();
        toRoutingStep();
        for (int i = 0; i < 20; ++i)
            click(i % 8, i / 8);
        QTest::qWait(20);
        // The dialog widens to the 16 columns of 30 pixels; 8 rows fit its least height.
        QCOMPARE(m_dlg->size(), QSize(16 * 30 + 48, 320));
        QVERIFY(m_dlg->grab().save(artifacts + QStringLiteral("/wizard6_") + language + QStringLiteral(".png")));
        for (QAbstractButton *b : m_dlg->ui->pageSetIntelligent->findChildren<QAbstractButton *>()) {
            if (b->isVisibleTo(m_dlg) && !b->text().isEmpty())
                QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= b->width() - 4, qPrintable(b->text()));
        }
        m_dlg->ui->btnBack->click();
    }
}

QTEST_MAIN(tst_DSetWizard)
#include "tst_dsetwizard.moc"
