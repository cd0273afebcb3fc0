// The firmware upgrade dialog: the file list and its empty state, the drive road (emptied folder,
// links not followed, cancelled folder choice, a full stick), and the network road to fake
// controllers that fetch the firmware from the embedded FTP server and check its MD5, with each
// device's result line; the server mode, and the pictures in both languages.

#include "devicesendfixture.h"

#include "busyguard.h"
#include "cdlgprogress.h"
#include "cdlgupgrade.h"
#include "cremovabledrives.h"
#include "downloadlist.h"
#include "tallowd.h"
#include "waittimes.h"

#include <QCryptographicHash>

#include "../../support/stallwatch.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/mount.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Firmware bytes that differ from file to file.
QByteArray firmware(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_CDlgUpgrade : public QObject, public DeviceSendFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void noUpgradeFile_data();
    void noUpgradeFile();
    void listsUpgradeFiles();
    void fileRemovedAfterListing();
    void upgradeFileThatIsNoFile_data();
    void upgradeFileThatIsNoFile();
    void driveRoad_data();
    void driveRoad();
    void fullStickKeepsNoCutFile();
    void oneRefusesOneFinishes();
    void progressResults_data();
    void progressResults();
    void doneBeforeTheBoxOpens();
    void dialogDeletedWhileTheProgressShows();
    void failedStoreInDownSendsNothing();
    void copyToDownReusesAndRepairs();
    void serverModeOffersOnlyTheDrive();
    void screenshots_data();
    void screenshots();

private:
    // upgrade/<name> with the bytes; the dialog's list refreshed.
    void addUpgradeFile(const QString &name, const QByteArray &bytes);
    void startFtp();

    QTemporaryDir *m_dir = nullptr;
    CDlgUpgrade *m_dlg = nullptr;
    QList<CRemovableDrive> m_drives;
    QStringList m_folderAnswers;
    int m_folderAsked = 0;
    QStringList m_titles;
    // The progress box: how the test plays the operator while it shows, and what it held.
    std::function<void(CDlgProgress *)> m_whileProgress;
    QStringList m_status;
    bool m_progressShown = false;
    bool m_namespace = false;
    QString m_namespaceError;
    CWaitTimes m_waits;
};

void tst_CDlgUpgrade::initTestCase()
{
    // A mount namespace of the test's own for the full stick: made first, while the process has
    // one thread.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        m_namespace = true;
    else
        m_namespaceError = QString::fromLocal8Bit(strerror(errno));
    setUpSuite();
    // The controllers fetch with curl, which may take a while to start on a busy machine: the
    // silence that ends the progress box stays a few seconds.
    m_waits = gWaitTimes;
    gWaitTimes.tickMs = 300;
    gWaitTimes.progressCloseMs = 50;
    setRemovableDriveLister([this]() { return m_drives; });
    gPromptFolder = [this](QWidget *, const QString &, const QString &) {
        ++m_folderAsked;
        return m_folderAnswers.isEmpty() ? QString() : m_folderAnswers.takeFirst();
    };
    gPromptInformation = [this](QWidget *, const QString &title, const QString &text) {
        m_titles << title;
        boxes << text;
    };
    gPromptDialog = [this](QDialog *d) {
        auto *box = qobject_cast<CDlgProgress *>(d);
        if (!box)
            return int(QDialog::Rejected);
        m_progressShown = true;
        if (m_whileProgress)
            m_whileProgress(box);
        const QPointer<CDlgProgress> alive(box);
        const int r = box->exec();
        if (alive)
            m_status = box->lstStatus;
        return r;
    };
}

void tst_CDlgUpgrade::cleanupTestCase()
{
    gWaitTimes = m_waits;
    setRemovableDriveLister({});
    resetPromptHooks();
    tearDownSuite();
}

void tst_CDlgUpgrade::init()
{
    setUpCase();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(QDir().mkpath("down") && QDir().mkpath("upgrade") && QDir().mkpath("stick"));
    m_drives.clear();
    m_folderAnswers.clear();
    m_folderAsked = 0;
    m_titles.clear();
    m_whileProgress = nullptr;
    m_status.clear();
    m_progressShown = false;
    gDMCenter->setLinkSvr(false);
    m_dlg = new CDlgUpgrade(nullptr);
    m_dlg->loadLanguage();
}

void tst_CDlgUpgrade::cleanup()
{
    delete m_dlg;
    m_dlg = nullptr;
    tearDownCase();
    stopFtpServer();
    for (CFakeController *c : qAsConst(controllers))
        c->bDownload = false;
    gDMCenter->setCurDevice(nullptr);
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
    m_dir = nullptr;
}

void tst_CDlgUpgrade::addUpgradeFile(const QString &name, const QByteArray &bytes)
{
    QVERIFY(writeFile("upgrade/" + name, bytes));
    m_dlg->refreshList();
}

void tst_CDlgUpgrade::startFtp()
{
    // The embedded server as shipped, serving this case's download folder on a free port.
    QFile conf("Tallowd.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("BindInterface Local\nLookupHosts Off\n<User test>\n    Password \"pw-7731\"\n    Mount / "
               + QDir::current().absoluteFilePath("down").toUtf8() + "\n    Allow / Read List\n</User>\n");
    conf.close();
    QVERIFY(startFtpServer(QDir::current().absoluteFilePath("Tallowd.conf").toStdString(),
                           QDir::current().absoluteFilePath("Tallowd.log").toStdString(), 0));
    gDMCenter->strFtpPwd = QStringLiteral("pw-7731");
    gDMCenter->iFtpPort = ftpServerPort();
    for (int i = 0; i < controllers.size(); ++i) {
        controllers[i]->strFetchDir = QDir::current().absoluteFilePath(QStringLiteral("fetched%1").arg(i + 1));
        QVERIFY(QDir().mkpath(controllers[i]->strFetchDir));
    }
}

void tst_CDlgUpgrade::noUpgradeFile_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("folder");
    QTest::newRow("no upgrade folder") << QStringList() << false;
    QTest::newRow("empty upgrade folder") << QStringList() << true;
    QTest::newRow("only other and hidden files") << QStringList{"notes.txt", ".old.dvt", "fw.dvt.bak"} << true;
}

void tst_CDlgUpgrade::noUpgradeFile()
{
    QFETCH(QStringList, files);
    QFETCH(bool, folder);
    if (!folder)
        QVERIFY(QDir("upgrade").removeRecursively());
    for (const QString &name : files)
        QVERIFY(writeFile("upgrade/" + name, "x"));
    addDevices(true, false, false);
    m_dlg->refreshList();
    QCOMPARE(m_dlg->lwUpgradeFile->count(), 0);
    // The empty list says why it is empty.
    QVERIFY(!m_dlg->lbNoUpgradeFile->isHidden());
    QCOMPARE(m_dlg->lbNoUpgradeFile->text(), gNoUpgradeFileText);
    m_dlg->btnUpgrade->click();
    QCOMPARE(boxes, QStringList{gNoUpgradeFileText});
    QCOMPARE(m_titles, QStringList{QStringLiteral("Prompt")});
    flushControllers();
    QVERIFY(controllers[0]->received.isEmpty());
}

void tst_CDlgUpgrade::listsUpgradeFiles()
{
    for (const char *name : {"b.dvt", "A.DVT", "c.Dvt", "readme.txt", ".hidden.dvt"})
        QVERIFY(writeFile(QStringLiteral("upgrade/") + name, name));
    QVERIFY(QDir().mkpath("upgrade/folder.dvt"));
    m_dlg->refreshList();
    QStringList names;
    for (int i = 0; i < m_dlg->lwUpgradeFile->count(); ++i)
        names << m_dlg->lwUpgradeFile->item(i)->text();
    QCOMPARE(names, QStringList({"A.DVT", "b.dvt", "c.Dvt"}));
    QCOMPARE(m_dlg->lwUpgradeFile->currentRow(), 0);
    QCOMPARE(m_dlg->lwUpgradeFile->item(1)->data(Qt::ToolTipRole).toString(),
             QDir::current().absoluteFilePath("upgrade/b.dvt"));
    QVERIFY(m_dlg->lbNoUpgradeFile->isHidden());
}

void tst_CDlgUpgrade::fileRemovedAfterListing()
{
    addDevices(true, false, false);
    addUpgradeFile("fw.dvt", firmware(1000, 1));
    QVERIFY(QFile::remove("upgrade/fw.dvt"));
    for (bool usb : {false, true}) {
        boxes.clear();
        (usb ? m_dlg->rbUSB : m_dlg->rbDirect)->setChecked(true);
        m_dlg->btnUpgrade->click();
        QCOMPARE(boxes, QStringList{QStringLiteral("FileNoExist")});
    }
    QCOMPARE(entriesOf("down"), QStringList());
    QCOMPARE(m_folderAsked, 0);
    flushControllers();
    QVERIFY(controllers[0]->received.isEmpty());
}

void tst_CDlgUpgrade::upgradeFileThatIsNoFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("listed");
    QTest::newRow("a pipe nobody writes") << "" << false;
    QTest::newRow("a link to a pipe") << "pipe" << true;
    QTest::newRow("a link to an endless device") << "/dev/zero" << true;
}

// An upgrade file that is a pipe, or a link to a pipe or a device, is never read: a pipe is not
// listed, a link is refused on either road as a file that does not exist, and nothing waits.
void tst_CDlgUpgrade::upgradeFileThatIsNoFile()
{
    QFETCH(QString, target);
    QFETCH(bool, listed);
    addDevices(true, false, false);
    const QString pipe = QDir::current().absoluteFilePath(target.isEmpty() ? "upgrade/fw.dvt" : "stalled.dvt");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    if (!target.isEmpty())
        QVERIFY(QFile::link(target == QLatin1String("pipe") ? pipe : target, "upgrade/fw.dvt"));
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {pipe});
    m_dlg->refreshList();
    const int count = m_dlg->lwUpgradeFile->count();
    QStringList said;
    for (bool usb : {false, true}) {
        boxes.clear();
        (usb ? m_dlg->rbUSB : m_dlg->rbDirect)->setChecked(true);
        m_dlg->btnUpgrade->click();
        said << boxes;
    }
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QCOMPARE(count, listed ? 1 : 0);
    const QString refusal = listed ? QStringLiteral("FileNoExist") : gNoUpgradeFileText;
    QCOMPARE(said, QStringList({refusal, refusal}));
    QCOMPARE(entriesOf("down"), QStringList());
    QCOMPARE(m_folderAsked, 0);
    flushControllers();
    QVERIFY(controllers[0]->received.isEmpty());
}

void tst_CDlgUpgrade::driveRoad_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");   // the box's text, or empty for none
    QTest::addColumn<QString>("written");    // where the firmware must lie afterwards, or empty

    QTest::newRow("drive listed, older files go") << "drive+old" << "SaveSucc!" << "stick/DorvLEDUpgrade";
    QTest::newRow("no drive, folder chosen") << "folder" << "SaveSucc!" << "chosen/DorvLEDUpgrade";
    QTest::newRow("no drive, choice cancelled: nothing written") << "cancel" << "" << "";
    QTest::newRow("a link of the folder's name is not followed") << "drive+link" << "SaveSucc!" << "stick/DorvLEDUpgrade";
    QTest::newRow("a file of the folder's name is replaced") << "drive+file" << "SaveSucc!" << "stick/DorvLEDUpgrade";
    QTest::newRow("drive gone: the folder cannot be made") << "gone" << "FailedSavePleaseCheck!" << "";
}

void tst_CDlgUpgrade::driveRoad()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    QFETCH(QString, written);
    const QByteArray bytes = firmware(300000, 2);
    QVERIFY(writeFile("upgrade/fw.dvt", bytes));
    QVERIFY(QDir().mkpath("outside"));
    QVERIFY(writeFile("outside/keep.dvt", "keep"));
    if (setup.startsWith("drive"))
        m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    if (setup == "gone")
        m_drives << CRemovableDrive{"GONE", QDir::current().absoluteFilePath("unplugged")};
    if (setup == "drive+old") {
        QVERIFY(QDir().mkpath("stick/DorvLEDUpgrade/sub/deeper"));
        for (const char *name : {"old.dvt", ".hidden", "sub/deeper/x.dvt"})
            QVERIFY(writeFile(QStringLiteral("stick/DorvLEDUpgrade/") + name, "old"));
        // A link inside is removed as a link: what it points at stays.
        QVERIFY(QFile::link(QDir::current().absoluteFilePath("outside"), "stick/DorvLEDUpgrade/out"));
    }
    if (setup == "drive+link")
        QVERIFY(QFile::link(QDir::current().absoluteFilePath("outside"), "stick/DorvLEDUpgrade"));
    if (setup == "drive+file")
        QVERIFY(writeFile("stick/DorvLEDUpgrade", "not a folder"));
    if (setup == "folder") {
        QVERIFY(QDir().mkpath("chosen"));
        m_folderAnswers << QDir::current().absoluteFilePath("chosen");
    }
    m_dlg->refreshList();
    if (m_drives.isEmpty()) {
        QVERIFY(m_dlg->cbbUSB->isEditable());
        QCOMPARE(m_dlg->cbbUSB->currentText(), QStringLiteral("FindNoUSB!"));
    } else {
        QVERIFY(!m_dlg->cbbUSB->isEditable());
        QCOMPARE(m_dlg->cbbUSB->currentText(), "(" + m_drives.first().name + ")");
    }
    QVERIFY(!m_dlg->cbbUSB->isEnabled());
    m_dlg->rbUSB->setChecked(true);
    QVERIFY(m_dlg->cbbUSB->isEnabled());
    m_dlg->btnUpgrade->click();

    QCOMPARE(m_folderAsked, m_drives.isEmpty() ? 1 : 0);
    QCOMPARE(boxes, expected.isEmpty() ? QStringList() : QStringList{expected});
    if (!expected.isEmpty())
        QCOMPARE(m_titles, QStringList{m_dlg->windowTitle() + "-USB"});
    if (!written.isEmpty()) {
        QVERIFY(!QFileInfo(written).isSymLink());
        QCOMPARE(entriesOf(written), QStringList{"fw.dvt"});
        QVERIFY(readAll(written + "/fw.dvt") == bytes);
    }
    QCOMPARE(entriesOf("outside"), QStringList{"keep.dvt"});
    if (setup == "cancel") {
        QCOMPARE(entriesOf("."), QStringList({"down", "outside", "stick", "upgrade"}));
        QCOMPARE(entriesOf("stick"), QStringList());
    }
    // Nothing goes into down/ on this road.
    QCOMPARE(entriesOf("down"), QStringList());
}

void tst_CDlgUpgrade::fullStickKeepsNoCutFile()
{
    QVERIFY2(m_namespace, qPrintable("no mount namespace for a tmpfs stick: " + m_namespaceError));
    QVERIFY(::mount("karvello-stick", "stick", "tmpfs", 0, "size=64k") == 0);
    QVERIFY(QDir().mkpath("stick/DorvLEDUpgrade"));
    QVERIFY(writeFile("stick/DorvLEDUpgrade/old.dvt", firmware(40000, 3)));
    QVERIFY(writeFile("upgrade/fw.dvt", firmware(200000, 4)));
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    m_dlg->rbUSB->setChecked(true);
    m_dlg->btnUpgrade->click();
    // The old file went, and no cut copy (nor a temporary file) is left for the controller.
    const QStringList left = entriesOf("stick/DorvLEDUpgrade");
    ::umount2(QFile::encodeName(QDir::current().absoluteFilePath("stick")).constData(), MNT_DETACH);
    QCOMPARE(boxes, QStringList{"FailedSavePleaseCheck!"});
    QCOMPARE(left, QStringList());
}

void tst_CDlgUpgrade::oneRefusesOneFinishes()
{
    startFtp();
    addDevices(true, true, false);
    controllers[0]->bDownload = true;
    // Yard refuses the FTP address.
    controllers[1]->answers.insert("url", CFakeController::Answer{"err"});
    const QByteArray bytes = firmware(2 * 1024 * 1024 + 17, 5);
    addUpgradeFile("Hall-2.1.dvt", bytes);
    m_dlg->btnUpgrade->click();

    QVERIFY(m_progressShown);
    QCOMPARE(boxes, QStringList{QString::fromUtf8("Hall:SendSucc\nYard:发送超时或正在接收其他节目!\n\n")});
    QCOMPARE(m_titles, QStringList{"Prompt"});
    QVERIFY(!CBusyState::busy());

    // The firmware went into down/ under the MD5 of its bytes, with a list naming it alone; Hall
    // was told to fetch that list as an upgrade, fetched both and found the firmware whole.
    const QString name = md5Hex(bytes) + ".dvt";
    QVERIFY(readAll("down/" + name) == bytes);
    CFakeController *hall = controllers[0];
    QVERIFY2(hall->strError.isEmpty(), qPrintable(hall->strError));
    // The commands Hall got (acknowledgements of its own reports left out).
    QList<CFakeController::Received> commands;
    for (const CFakeController::Received &r : hall->received) {
        if (!r.command.isEmpty())
            commands << r;
    }
    QCOMPARE(commands.size(), 2);
    QCOMPARE(commands[0].command, QByteArray("url"));
    QCOMPARE(commands[1].command, QByteArray("txUpgrade"));
    const QString list = CFakeController::cmdText(commands[1].payload, "txUpgrade");
    QString names;
    qint64 size = 0;
    QVERIFY(loadDownLoadList("down/" + list, names, &size));
    QCOMPARE(names, name);
    QCOMPARE(size, qint64(bytes.size()));
    QCOMPARE(hall->fetched, QStringList({list, name}));
    QVERIFY(readAll(hall->strFetchDir + "/" + name) == bytes);
    // Both got the address at once, in id order, before any upgrade command: Hall's command
    // followed its own acknowledgement; Yard got none.
    flushControllers();
    QStringList frames;
    for (const QString &frame : framesBySerial()) {
        if (!frame.contains("\"ack\""))
            frames << frame;
    }
    QCOMPARE(frames.size(), 3);
    QVERIFY(frames[0].startsWith("127.0.0.1 ") && frames[0].contains("\"url\""));
    QVERIFY(frames[1].startsWith("127.0.0.2 ") && frames[1].contains("\"url\""));
    QVERIFY(frames[2].startsWith("127.0.0.1 ") && frames[2].contains("txUpgrade"));
}

void tst_CDlgUpgrade::progressResults_data()
{
    QTest::addColumn<QByteArrayList>("reports");   // messages Hall sends once told to upgrade
    QTest::addColumn<bool>("operatorCloses");      // the operator closes the box after the reports
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<QString>("result");
    QTest::newRow("finished") << QByteArrayList{"{\"cmd\":{\"notify\":40}}", "{\"cmd\":{\"txOK\":1}}"} << false << 300
                              << "Hall:SendSucc\n";
    QTest::newRow("disk full (-2)") << QByteArrayList{"{\"cmd\":{\"txErr\":2}}"} << false << 300 << "Hall:FullDisk!\n";
    QTest::newRow("another failure (-3)") << QByteArrayList{"{\"cmd\":{\"txErr\":3}}"} << false << 300
                                          << "Hall:SendFailed\n";
    QTest::newRow("stalled at 50, the box closed itself") << QByteArrayList{"{\"cmd\":{\"notify\":50}}"} << false << 60
                                                           << "Hall:TimeOut\n";
    QTest::newRow("stalled at 50, the operator closed the box") << QByteArrayList{"{\"cmd\":{\"notify\":50}}"} << true
                                                                 << 300 << "Hall:SendFailed\n";
}

void tst_CDlgUpgrade::progressResults()
{
    QFETCH(QByteArrayList, reports);
    QFETCH(bool, operatorCloses);
    QFETCH(int, tickMs);
    QFETCH(QString, result);
    startFtp();
    gWaitTimes.tickMs = tickMs;
    addDevices(true, false, false);
    CFakeController *hall = controllers[0];
    QObject context;
    connect(hall, &CFakeController::frameReceived, &context, [&](quint16 serial, QByteArray command) {
        if (command != "txUpgrade")
            return;
        const CFakeController::Received r = hall->received.last();
        quint16 s = quint16(serial + 100);
        for (const QByteArray &report : reports)
            hall->sendMessage(report, s++, r.from, r.fromPort);
    });
    if (operatorCloses) {
        m_whileProgress = [](CDlgProgress *box) {
            // The operator closes the box once the device's report shows.
            auto *poll = new QTimer(box);
            connect(poll, &QTimer::timeout, box, [box]() {
                if (box->entryCount() > 0 && box->percent(0) == 50)
                    box->close();
            });
            poll->start(10);
        };
    }
    addUpgradeFile("fw.dvt", firmware(5000, 6));
    m_dlg->btnUpgrade->click();
    gWaitTimes.tickMs = 300;
    QVERIFY(m_progressShown);
    QCOMPARE(boxes, QStringList{result});
}

void tst_CDlgUpgrade::doneBeforeTheBoxOpens()
{
    startFtp();
    addDevices(true, true, false);
    // Hall finishes at once; Yard takes its time over the address, so Hall's end comes while the
    // loop still waits for Yard, before the progress box exists.
    controllers[1]->answers.insert("url", CFakeController::Answer{"ok", 400});
    QObject context;
    for (CFakeController *c : {controllers[0], controllers[1]}) {
        connect(c, &CFakeController::frameReceived, &context, [c](quint16 serial, QByteArray command) {
            if (command != "txUpgrade")
                return;
            const CFakeController::Received r = c->received.last();
            c->sendMessage("{\"cmd\":{\"txOK\":1}}", quint16(serial + 100), r.from, r.fromPort);
        });
    }
    addUpgradeFile("fw.dvt", firmware(3000, 10));
    m_dlg->btnUpgrade->click();
    QVERIFY(m_progressShown);
    QCOMPARE(m_status, QStringList({"Hall:100", "Yard:100"}));
    QCOMPARE(boxes, QStringList{"Hall:SendSucc\nYard:SendSucc\n"});
}

// The progress box runs the event loop while the devices fetch; the upgrade dialog deleted
// meanwhile (from the loop, as the window's end would) takes the box with it. The upgrade goes on
// with nothing of either: no summary, nothing more sent, the busy state released.
void tst_CDlgUpgrade::dialogDeletedWhileTheProgressShows()
{
    startFtp();
    addDevices(true, false, false);
    // Hall takes the address but never reports: the box would wait for it.
    m_whileProgress = [this](CDlgProgress *box) {
        QTimer::singleShot(100, box, [this] {
            delete m_dlg;
            m_dlg = nullptr;
        });
    };
    addUpgradeFile("fw.dvt", firmware(3000, 11));
    const QPointer<CDlgUpgrade> dialog(m_dlg);
    m_dlg->btnUpgrade->click();
    QVERIFY(m_progressShown);
    QVERIFY(!dialog);
    QCOMPARE(boxes, QStringList());
    QVERIFY(!CBusyState::busy());
    flushControllers();
    const int sent = framesBySerial().size();
    // Every answer still to come has been dealt with and the loop has turned after them: nothing
    // they could set off went out.
    settleAnswers();
    flushControllers();
    QCOMPARE(framesBySerial().size(), sent);
}

void tst_CDlgUpgrade::failedStoreInDownSendsNothing()
{
    addDevices(true, true, false);
    addUpgradeFile("fw.dvt", firmware(5000, 7));
    // The download folder is no folder: the copy cannot be made.
    QVERIFY(QDir("down").removeRecursively());
    QVERIFY(writeFile("down", "a file"));
    m_dlg->btnUpgrade->click();
    QCOMPARE(boxes, QStringList{"UpgradeCopyFailed!"});
    QVERIFY(!m_progressShown);
    flushControllers();
    QVERIFY(controllers[0]->received.isEmpty());
    QVERIFY(controllers[1]->received.isEmpty());
}

void tst_CDlgUpgrade::copyToDownReusesAndRepairs()
{
    const QByteArray bytes = firmware(70000, 8);
    QVERIFY(writeFile("upgrade/fw.DVT", bytes));
    const QString path = QDir::current().absoluteFilePath("upgrade/fw.DVT");
    const QString name = md5Hex(bytes) + ".DVT";
    const QString list = m_dlg->copyToDown(path);
    QVERIFY(!list.isEmpty());
    QVERIFY(readAll("down/" + name) == bytes);
    // The same file gives the same list; a damaged copy under the name is replaced.
    QCOMPARE(m_dlg->copyToDown(path), list);
    QByteArray damaged = bytes;
    damaged[100] = char(damaged[100] ^ 0x55);
    QVERIFY(writeFile("down/" + name, damaged));
    QCOMPARE(m_dlg->copyToDown(path), list);
    QVERIFY(readAll("down/" + name) == bytes);
    QStringList expected{list, name};
    expected.sort();
    QCOMPARE(entriesOf("down"), expected);
    // A file that cannot be read gives no list.
    QCOMPARE(m_dlg->copyToDown(QDir::current().absoluteFilePath("upgrade/none.dvt")), QString());
}

void tst_CDlgUpgrade::serverModeOffersOnlyTheDrive()
{
    addUpgradeFile("fw.dvt", firmware(100, 9));
    QVERIFY(m_dlg->rbDirect->isEnabled() && m_dlg->rbDirect->isChecked());
    gDMCenter->setLinkSvr(true);
    m_dlg->refreshList();
    QVERIFY(!m_dlg->rbDirect->isEnabled());
    QVERIFY(m_dlg->rbUSB->isChecked());
    QVERIFY(m_dlg->cbbUSB->isEnabled());
    gDMCenter->setLinkSvr(false);
    m_dlg->refreshList();
    QVERIFY(m_dlg->rbDirect->isEnabled());
}

void tst_CDlgUpgrade::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "english";
    QTest::newRow("Chinese") << "chinese";
}

void tst_CDlgUpgrade::screenshots()
{
    QFETCH(QString, language);
    loadShippedLanguage(language);
    m_dlg->loadLanguage();
    m_dlg->refreshList();
    QVERIFY(!m_dlg->lbNoUpgradeFile->isHidden());
    QVERIFY(!m_dlg->lbNoUpgradeFile->text().isEmpty());
    screenshot(m_dlg, "cdlgupgrade-empty-" + language);
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    for (const char *name : {"K300-2.4.1.dvt", "K300-2.5.0.dvt"})
        QVERIFY(writeFile(QStringLiteral("upgrade/") + name, name));
    m_dlg->refreshList();
    m_dlg->rbUSB->setChecked(true);
    screenshot(m_dlg, "cdlgupgrade-" + language);
    dropLanguage();
    gNoUpgradeFileText = QString::fromUtf8("当前无升级文件!");
}

QTEST_MAIN(tst_CDlgUpgrade)
#include "tst_cdlgupgrade.moc"
