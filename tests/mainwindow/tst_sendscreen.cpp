#include <QtTest>
#include <QtWidgets>

#include "busyguard.h"
#include "cformatthread.h"
#include "cledmedia.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "cdlgprogress.h"
#include "cfakecontroller.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledlinkdevice.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "leddownfolder.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "devicetreehelpers.h"
#include "downloadlist.h"
#include "filehelpers.h"
#include "projectfixture.h"
#include "promptbox.h"
#include "tallowd.h"
#include "ctableitemstate.h"
#include "ctransdevice.h"
#include "ctaskinfo.h"
#include "waittimes.h"

#include <QScopeGuard>
#include <QTcpSocket>

#include <QCryptographicHash>

// Sending a screen through the real main window to fake controllers on loopback addresses, which
// fetch the download files from the embedded FTP server with curl and check each file's MD5.
class tst_SendScreen : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void twoProgramsToTwoControllers();
    void eachDeviceHasItsOwnResult();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void failedExportSendsNothing_data();
    void failedExportSendsNothing();
    void sizeDifferenceAsksFirst_data();
    void sizeDifferenceAsksFirst();
    void sendDoesNotReenter();
    void waitOfSendKeepsTheDevices_data();
    void waitOfSendKeepsTheDevices();
    void manySignsSomeSilent();
    void lateResultReachesTheTaskTable();
    void lateAcknowledgementSendsNothing_data();
    void lateAcknowledgementSendsNothing();
    void signTurnedAwayByTheFtpServer();
    void musicLeftOutIsTold_data();
    void musicLeftOutIsTold();
    void picturesMadeBeforeTheExport();
    void textPictureMadeBeforeTheExport();
    void textRegionChangedDuringTheWait_data();
    void textRegionChangedDuringTheWait();

private:
    // A controller at addr (on the port of the first one) and its device record, selected.
    CFakeController *addController(const QByteArray &id, const QByteArray &name, const char *addr);
    // A project of 64 x 32 with two programs, each with a region and its own background picture.
    CLedScreen *makeProject();
    // The devices ticked now, and ticking them again for a project just chosen.
    static QList<CLED_device *> tickedDevices();
    static void tickForProject(CLedScreen *screen, const QList<CLED_device *> &ticked);
    // The files the download list names, and the list itself.
    QStringList listedFiles(const QString &list) const;

    MainWindow *m_w = nullptr;
    QList<CFakeController *> m_ctls;
    quint16 m_ctlPort = 0;
    // What the progress box showed when it closed.
    QStringList m_status;
    QList<int> m_bars;
    bool m_progressShown = false;
    bool m_silenceClosed = false;
    std::function<void()> m_whileProgress;
};

void tst_SendScreen::initTestCase()
{
    setUpSuite();
    // The controllers fetch with curl, which may take a while to start on a busy machine: the
    // silence that ends the progress box stays a few seconds.
    gWaitTimes.tickMs = 300;
    installHooks();
    gPromptDialog = [this](QDialog *dialog) {
        auto *box = qobject_cast<CDlgProgress *>(dialog);
        if (!box)
            return dialog->exec();
        m_progressShown = true;
        if (m_whileProgress)
            m_whileProgress();
        const int r = dialog->exec();
        m_status = box->lstStatus;
        m_bars.clear();
        for (int i = 0; i < box->entryCount(); ++i)
            m_bars << box->percent(i);
        m_silenceClosed = box->iTimeCount <= 0;
        return r;
    };
    // The device centre on the local network, on free loopback ports.
    gDMCenter->ftpStart = [] { return true; };
    gDMCenter->setLinkSvr(false);
    gDMCenter->iDevListenPort = 0;
    gDMCenter->strCurIP = QStringLiteral("127.0.0.1");
    QCOMPARE(gDMCenter->startNetwork(), ushort(0));
}

void tst_SendScreen::init()
{
    setUpCase();
    m_status.clear();
    m_bars.clear();
    m_progressShown = false;
    m_silenceClosed = false;
    m_whileProgress = nullptr;
    QVERIFY(QDir().mkpath("media") && QDir().mkpath("fetched"));
    // The embedded server as shipped, serving this case's download folder on a free port.
    stopFtpServer();
    QFile conf("Tallowd.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("BindInterface Local\nLookupHosts Off\n<User test>\n    Password \"pw-5521\"\n    Mount / "
               + QDir::current().absoluteFilePath("down").toUtf8() + "\n    Allow / Read List\n</User>\n");
    conf.close();
    QVERIFY(startFtpServer(QDir::current().absoluteFilePath("Tallowd.conf").toStdString(),
                           QDir::current().absoluteFilePath("Tallowd.log").toStdString(), 0));
    gDMCenter->strFtpPwd = QStringLiteral("pw-5521");
    gDMCenter->iFtpPort = ftpServerPort();
    m_ctlPort = 0;
    m_w = makeWindow();
}

void tst_SendScreen::cleanup()
{
    delete m_w;
    m_w = nullptr;
    runDeferredDeletes();
    qDeleteAll(m_ctls);
    m_ctls.clear();
    clearDeviceList();
    gDMCenter->selectDefaultDevice();
    stopFtpServer();
}

void tst_SendScreen::cleanupTestCase()
{
    tearDownSuite();
}

CFakeController *tst_SendScreen::addController(const QByteArray &id, const QByteArray &name, const char *addr)
{
    auto *ctl = new CFakeController;
    ctl->baId = id;
    ctl->baName = name;
    ctl->bDownload = true;
    ctl->strFetchDir = QDir::current().absoluteFilePath("fetched/" + QString::fromLatin1(id));
    QDir().mkpath(ctl->strFetchDir);
    if (!ctl->start(QHostAddress(QString::fromLatin1(addr)), m_ctlPort)) {
        delete ctl;
        return nullptr;
    }
    m_ctlPort = ctl->port();
    gDMCenter->iDevSendPort = m_ctlPort;
    m_ctls << ctl;
    auto *device = new CLED_device;
    device->baId = id;
    device->baName = name;
    device->addr = QHostAddress(QString::fromLatin1(addr));
    device->param.x1 = 0;
    device->param.y1 = 0;
    device->param.x2 = 63;
    device->param.y2 = 31;
    device->bSelected = true;
    gDeviceMap->insert(id, device);
    return ctl;
}

void tst_SendScreen::tickForProject(CLedScreen *screen, const QList<CLED_device *> &ticked)
{
    // Choosing a project selects the devices linked to it; the operator then ticks the devices
    // for it, which links them.
    for (CLED_device *device : ticked)
        device->bSelected = true;
    refreshLinkDevice(screen, nullptr);
}

QList<CLED_device *> tst_SendScreen::tickedDevices()
{
    QList<CLED_device *> ticked;
    for (CLED_device *device : qAsConst(*gDeviceMap)) {
        if (device->bSelected)
            ticked << device;
    }
    return ticked;
}

CLedScreen *tst_SendScreen::makeProject()
{
    const QList<CLED_device *> ticked = tickedDevices();
    m_w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->Name = QStringLiteral("front");
    screen->setScreenSize(64, 32);
    const QList<QColor> colours = {Qt::darkCyan, Qt::darkMagenta};
    for (int i = 0; i < 2; ++i) {
        m_w->addProgram();
        m_w->ui->actionClock->trigger();
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(colours[i]);
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("media/bg%1.png").arg(i));
        picture.save(path);
        CLedProgram *program = screen->programs->last();
        program->bgModel = 1;
        program->bg_graphicName = path;
    }
    tickForProject(screen, ticked);
    // Made ahead as an edit of the background makes them, so the Send finds them made and runs at
    // once (picturesMadeBeforeTheExport is the Send that waits).
    CPicturePrep *prep = CPicturePrep::instance();
    prep->prepareScreen(screen);
    QElapsedTimer made;
    made.start();
    while (prep->pending() > 0 && made.elapsed() < 60000)
        QTest::qWait(5);
    return screen;
}

QStringList tst_SendScreen::listedFiles(const QString &list) const
{
    QString names;
    qint64 size = 0;
    loadDownLoadList(QStringLiteral("down/") + list, names, &size);
    return names.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void tst_SendScreen::twoProgramsToTwoControllers()
{
    CFakeController *hall = addController("A00001", "Hall", "127.0.0.1");
    CFakeController *dock = addController("B00002", "Dock", "127.0.0.2");
    QVERIFY(hall && dock);
    CLedScreen *screen = makeProject();
    answers << 0; // two devices: go on
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow"));
    m_whileProgress = [this] {
        // A picture of the box while it runs.
        QTimer::singleShot(300, m_w, [this] {
            if (auto *box = m_w->findChild<CDlgProgress *>())
                box->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/mainwindow/send_progress.png"));
        });
    };

    m_w->ui->actionSend->trigger();

    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].text, CountOfSelectedDev + QStringLiteral("2"));
    QVERIFY(m_progressShown);
    QCOMPARE(m_status, QStringList({"Hall:100", "Dock:100"}));
    QCOMPARE(m_bars, QList<int>({100, 100}));
    QVERIFY(!m_silenceClosed);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, QStringLiteral("Prompt"));
    QCOMPARE(messages[0].text, QStringLiteral("2 succeeded\nHall:SendSucc\nDock:SendSucc\n"));
    QVERIFY(!CBusyState::busy());

    // The project was saved, both programs went out, and each controller fetched every listed file
    // unchanged (the controller checks each MD5 against the file's name).
    QVERIFY(QFile::exists(ledPath(screen)));
    QVERIFY(screen->programs->at(0)->checked && screen->programs->at(1)->checked);
    const QString list = hall->received.value(1).command == "txStart"
                             ? CFakeController::cmdText(hall->received[1].payload, "txStart")
                             : QString();
    QVERIFY(!list.isEmpty());
    const QStringList files = listedFiles(list);
    QVERIFY2(files.size() >= 3, qPrintable(files.join(',')));
    for (CFakeController *ctl : {hall, dock}) {
        QVERIFY2(ctl->strError.isEmpty(), qPrintable(ctl->strError));
        QCOMPARE(ctl->fetched, QStringList{list} + files);
        for (const QString &name : files)
            QCOMPARE(readAll(ctl->strFetchDir + "/" + name), readAll("down/" + name));
    }
    // Two programs: two picture files of different content among them.
    int pictures = 0;
    for (const QString &name : files)
        pictures += name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? 1 : 0;
    QVERIFY2(pictures >= 2, qPrintable(files.join(',')));

    // The never-saved project's file came from Send: it is the project's own, and Save replaces
    // it without asking.
    questions.clear();
    messages.clear();
    m_w->ui->actionSave->trigger();
    QVERIFY2(questions.isEmpty(), qPrintable(questions.value(0).text));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).text));
    QVERIFY(QFile::exists(ledPath(screen)));
}

void tst_SendScreen::eachDeviceHasItsOwnResult()
{
    QVERIFY(addController("A00001", "Hall", "127.0.0.1"));
    CFakeController *refuses = addController("B00002", "Gate", "127.0.0.3");
    CFakeController *silent = addController("C00003", "Mute", "127.0.0.4");
    CFakeController *idle = addController("D00004", "Yard", "127.0.0.5");
    QVERIFY(addController("E00005", "Dock", "127.0.0.2"));
    QVERIFY(refuses && silent && idle);
    refuses->answers.insert("url", CFakeController::Answer{"error", 0, false, {}});
    silent->defaultAnswer.silent = true;
    // Takes the transfer but never fetches nor reports.
    idle->bDownload = false;
    makeProject();
    answers << 0;

    m_w->ui->actionSend->trigger();

    // Every device has its row from the start; the silence of the one that took the transfer
    // and then said nothing times it out alone.
    QCOMPARE(m_status, QStringList({"Hall:100", "B00002:0", "C00003:0", "D00004:0", "Dock:100"}));
    QVERIFY(m_silenceClosed);
    QCOMPARE(messages.size(), 1);
    // The summary first, then the failures, then the successes.
    QCOMPARE(messages[0].text, QStringLiteral("2 succeeded, 1 no answer, 1 refused, 1 timed out\n"
                                              "Gate:TimeOutOrOtherRev!\nMute:TimeOutOrOtherRev!\nYard:SendTimeOut\n"
                                              "Hall:SendSucc\nDock:SendSucc\n"));
    QVERIFY(refuses->fetched.isEmpty());
    QVERIFY(silent->fetched.isEmpty());
    QCOMPARE(silent->received.size(), 1);
    QCOMPARE(silent->received[0].command, QByteArray("url"));
}

void tst_SendScreen::checksBeforeSending_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("emptyProject");
    // Media regions of the first program, one text each, one digit per video: 0 still being
    // converted, 1 converted, 2 failed. Video i of region r is media/vR-I.avi. The window makes
    // one media region; a project file may hold more.
    QTest::addColumn<QStringList>("videos");
    // Every box the operator sees, in order: the device check's and the window's alike.
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("no device selected") << 0 << false << QStringList{} << QStringList{"PleaseChooseDevice!"};
    QTest::newRow("nothing to send") << 1 << true << QStringList{} << QStringList{"EmptyProject!"};
    QTest::newRow("a video being converted") << 1 << false << QStringList{"10"} << QStringList{"WaitFileReady!"};
    // Waiting never helps: the video is named instead.
    QTest::newRow("a video that failed") << 1 << false << QStringList{"12"}
                                         << QStringList{"MediaConvertFailed!\n\"media/v0-1.avi\""};
    QTest::newRow("failed beside one being converted")
        << 1 << false << QStringList{"02"} << QStringList{"MediaConvertFailed!\n\"media/v0-1.avi\""};
    QTest::newRow("second region being converted") << 1 << false << QStringList{"1", "0"}
                                                   << QStringList{"WaitFileReady!"};
    QTest::newRow("second region failed") << 1 << false << QStringList{"", "12"}
                                          << QStringList{"MediaConvertFailed!\n\"media/v1-1.avi\""};
}

void tst_SendScreen::checksBeforeSending()
{
    QFETCH(int, devices);
    QFETCH(bool, emptyProject);
    QFETCH(QStringList, videos);
    QFETCH(QStringList, shown);
    CFakeController *ctl = addController("A00001", "Hall", "127.0.0.1");
    if (devices == 0)
        gDeviceMap->value("A00001")->bSelected = false;
    if (emptyProject) {
        const QList<CLED_device *> ticked = tickedDevices();
        m_w->openProject(QString());
        tickForProject(gScreenList->last(), ticked);
    }
    QList<CLedMediaInfo *> items;
    if (!emptyProject) {
        CLedProgram *program = makeProject()->programs->first();
        for (int r = 0; r < videos.size(); ++r) {
            auto *region = new CLedMedia(program, 0, 0, 31, 15);
            program->regions->append(region);
            for (int i = 0; i < videos[r].size(); ++i) {
                CLedMediaInfo *item = region->mediaWidget()->addMedia(QStringLiteral("media/v%1-%2.avi").arg(r).arg(i));
                // No conversion is queued here: the state is the one the worker left.
                QMutexLocker locker(&CFormatThread::queueMutex);
                item->State = videos[r].mid(i, 1).toInt();
                items << item;
            }
        }
    }
    {
        // The videos the Send queues have no source, and a worker that got to one before the
        // Send's own check read the states would name it failed: the worker waits on the queue's
        // lock until the check is done.
        QMutexLocker holdTheWorker(&CFormatThread::queueMutex);
        m_w->ui->actionSend->trigger();
    }
    QStringList texts;
    for (const Shown &s : messages)
        texts << s.text;
    QCOMPARE(texts, shown);
    // Send has queued the videos still to convert, though their region's page was never shown
    // (these sources do not exist: the worker ends them as failed).
    const auto waiting = [&items]() {
        int n = 0;
        for (const CLedMediaInfo *item : qAsConst(items))
            n += item->state() == 0 && !item->isQueued() ? 1 : 0;
        return n;
    };
    QCOMPARE(waiting(), 0);
    QVERIFY(questions.isEmpty()); // one device: no question
    QVERIFY(!m_progressShown);
    QVERIFY(ctl->waitForSentinel());
    QVERIFY(ctl->received.isEmpty());
    QVERIFY(!CBusyState::busy());
}

void tst_SendScreen::failedExportSendsNothing_data()
{
    // How the download folder fails the export: it cannot hold files at all, or the file list
    // cannot be written in its place.
    QTest::addColumn<QString>("broken");
    QTest::newRow("down is a file") << "file";
    QTest::newRow("a folder where the list goes") << "list";
}

void tst_SendScreen::failedExportSendsNothing()
{
    QFETCH(QString, broken);
    CFakeController *ctl = addController("A00001", "Hall", "127.0.0.1");
    CLedScreen *screen = makeProject();
    if (broken == QLatin1String("file")) {
        // (The test runs as root, for whom no permission bit closes a folder.)
        QVERIFY(QDir("down").removeRecursively());
        QFile file("down");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
    } else {
        // An earlier export's file list whose name a folder took since: the list cannot be
        // written again, and a folder is no list.
        screen->setSendAll(true);
        const QString list = screen->formatForDownLoad();
        QVERIFY(!list.isEmpty());
        QVERIFY(QFile::remove("down/" + list));
        QVERIFY(QDir().mkpath("down/" + list + "/x"));
    }

    // The failed export is over before its message waits for the operator: nothing it kept
    // (copy buffers, what it found about files) is held while the message shows.
    bool exportHeldAtMessage = false;
    const auto recordMessage = gPromptInformation;
    gPromptInformation = [&](QWidget *parent, const QString &title, const QString &text) {
        exportHeldAtMessage = exportHeldAtMessage || ExportScope::running();
        recordMessage(parent, title, text);
    };
    const auto restoreHook = qScopeGuard([&]() { gPromptInformation = recordMessage; });
    m_w->ui->actionSend->trigger();
    // The backgrounds' files went with down/: the Send waits for them to be made again first.
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 20000);

    QStringList texts;
    for (const Shown &s : messages)
        texts << s.text;
    QCOMPARE(texts, QStringList{"ExportFailed!"});
    QVERIFY(!exportHeldAtMessage);
    QVERIFY(!m_progressShown);
    QVERIFY(ctl->waitForSentinel());
    QVERIFY(ctl->received.isEmpty());
    QVERIFY(!CBusyState::busy());
}

void tst_SendScreen::sizeDifferenceAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("width");      // the device's width afterwards
    QTest::addColumn<QString>("matches"); // the link table's yes/no afterwards
    QTest::addColumn<bool>("sizeSilent"); // the sign never answers the screen size
    QTest::newRow("refused") << 2 << false << 128 << QStringLiteral("否") << false;
    QTest::newRow("ignored") << 1 << true << 128 << QStringLiteral("否") << false;
    QTest::newRow("with the screen size") << 0 << true << 64 << QStringLiteral("是") << false;
    QTest::newRow("with the screen size, not answered") << 0 << true << 64 << QStringLiteral("是") << true;
}

void tst_SendScreen::sizeDifferenceAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, sent);
    QFETCH(int, width);
    QFETCH(QString, matches);
    QFETCH(bool, sizeSilent);
    CFakeController *ctl = addController("A00001", "Hall", "127.0.0.1");
    ctl->answers["plinfo"].silent = sizeSilent;
    CLED_device *device = gDeviceMap->value("A00001");
    device->param.x2 = 127; // a sign of 128 x 32
    CLedScreen *screen = makeProject();
    refreshLinkDevice(screen, device);
    CLedLinkDevice *entry = screen->findLinkDevice(QStringLiteral("A00001"));
    QVERIFY(entry && entry->linked && !entry->sizeMatches);
    m_w->refreshTableLinkDevice(QString());
    QCOMPARE(m_w->ui->tableLinkDevice->rowCount(), 1);
    QCOMPARE(m_w->ui->tableLinkDevice->item(0, 1)->text(), QStringLiteral("否"));
    answers << answer;

    m_w->ui->actionSend->trigger();
    // With the screen size, the send goes on once the sign has taken it: from the event loop,
    // with the send's busy state held until its end.
    if (answer == 0)
        QVERIFY(CBusyState::running(BusyWork::Send));
    QTRY_VERIFY_WITH_TIMEOUT(!CBusyState::busy(), 20000);

    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].text, InconsistencySizeForSend);
    QCOMPARE(device->param.x2 - device->param.x1 + 1, width);
    // The whole row shows the size the sign has now.
    QCOMPARE(m_w->ui->tableLinkDevice->rowCount(), 1);
    QCOMPARE(m_w->ui->tableLinkDevice->item(0, 1)->text(), matches);
    QCOMPARE(m_w->ui->tableLinkDevice->item(0, 2)->text(), QString::number(width));
    QCOMPARE(m_w->ui->tableLinkDevice->item(0, 3)->text(), QStringLiteral("32"));
    QCOMPARE(m_progressShown, sent);
    if (!sent) {
        QVERIFY(ctl->waitForSentinel());
        QVERIFY(ctl->received.isEmpty());
        QVERIFY(messages.isEmpty());
        return;
    }
    QCOMPARE(messages.value(0).text, QStringLiteral("1 succeeded\nHall:SendSucc\n"));
    QStringList commands;
    for (const CFakeController::Received &r : ctl->received)
        commands << QString::fromLatin1(r.command);
    // With the screen size, the screen parameters go first.
    QCOMPARE(commands.first(), answer == 0 ? QStringLiteral("plinfo") : QStringLiteral("url"));
    QVERIFY(commands.contains(QStringLiteral("txStart")));
}

void tst_SendScreen::sendDoesNotReenter()
{
    CFakeController *a = addController("A00001", "Hall", "127.0.0.1");
    CFakeController *b = addController("B00002", "Dock", "127.0.0.2");
    makeProject();
    // While the operator is asked, the Send action is triggered again: it is refused and starts
    // nothing.
    MainWindow *w = m_w;
    const auto ask = gPromptQuestion;
    gPromptQuestion = [this, w](QWidget *, const QString &title, const QString &text, const QStringList &) {
        questions << Shown{title, text};
        w->ui->actionSend->trigger();
        return 1;
    };
    m_w->ui->actionSend->trigger();
    gPromptQuestion = ask;
    QCOMPARE(questions.size(), 1);
    QVERIFY(!m_progressShown);
    QVERIFY(!CBusyState::busy());

    // Again while the progress box runs: one send.
    answers << 0;
    m_whileProgress = [w] { w->ui->actionSend->trigger(); };
    m_w->ui->actionSend->trigger();
    QCOMPARE(questions.size(), 2);
    // The two triggers from inside were refused with a message; the send itself ended with one.
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages[0].text, QStringLiteral("BusyNow!"));
    QCOMPARE(messages[1].text, QStringLiteral("BusyNow!"));
    QCOMPARE(messages[2].text, QStringLiteral("2 succeeded\nHall:SendSucc\nDock:SendSucc\n"));
    QCOMPARE(a->fetched.size(), b->fetched.size());
    int urls = 0;
    for (const CFakeController::Received &r : a->received)
        urls += r.command == "url" ? 1 : 0;
    QCOMPARE(urls, 1);
}

void tst_SendScreen::waitOfSendKeepsTheDevices_data()
{
    // What happens while the send waits for the first controller, which takes the FTP address
    // only after 0.6 s (of the 1 s it is given).
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("search pressed") << "press";
    QTest::newRow("search called") << "call";
    QTest::newRow("device list made anew") << "rebuild";
}

void tst_SendScreen::waitOfSendKeepsTheDevices()
{
    QFETCH(QString, meanwhile);
    CFakeController *hall = addController("A00001", "Hall", "127.0.0.1");
    CFakeController *dock = addController("B00002", "Dock", "127.0.0.2");
    QVERIFY(hall && dock);
    // Hall takes the address late; the operator acts while the send waits for it.
    hall->answers.insert("url", CFakeController::Answer{"ok", 100, false, {}});
    makeProject();
    answers << 0;
    bool fired = false;
    bool searchEnabled = true;
    bool sending = false;
    QMetaObject::Connection meanwhileConnection;
    meanwhileConnection = connect(hall, &CFakeController::frameReceived, m_w, [&](quint16, const QByteArray &command) {
        if (command != "url")
            return;
        QObject::disconnect(meanwhileConnection);
        fired = true;
        searchEnabled = m_w->ui->actionSearch->isEnabled();
        sending = CBusyState::running(BusyWork::Send);
        if (meanwhile == QLatin1String("press")) {
            // The operator's press on the tool button (a disabled button takes none).
            QWidget *button = m_w->ui->mainToolBar->widgetForAction(m_w->ui->actionSearch);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (meanwhile == QLatin1String("call")) {
            QVERIFY(QMetaObject::invokeMethod(m_w, "on_actionSearch_triggered"));
        } else {
            // As a search would: every record freed, the same controllers found again.
            clearDeviceList();
            for (int i = 0; i < m_ctls.size(); ++i) {
                auto *device = new CLED_device;
                device->baId = m_ctls[i]->baId;
                device->baName = m_ctls[i]->baName;
                device->addr = QHostAddress(i == 0 ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.2"));
                device->bSelected = true;
                gDeviceMap->insert(device->baId, device);
            }
        }
    });

    m_w->ui->actionSend->trigger();

    QVERIFY(fired);
    QVERIFY(sending);
    QVERIFY(!searchEnabled);
    QVERIFY(!CBusyState::busy());
    QVERIFY(m_w->ui->actionSearch->isEnabled());
    QVERIFY(m_w->ui->actionSend->isEnabled());
    // The search did not run: the records the send started with are the ones it finished with.
    if (meanwhile != QLatin1String("rebuild"))
        QCOMPARE(gDeviceMap->keys(), QList<QByteArray>({"A00001", "B00002"}));
    // Only the direct call reaches the action, which refuses with a message.
    const QString busy = QStringLiteral("BusyNow!");
    QCOMPARE(messages.size(), meanwhile == QLatin1String("call") ? 2 : 1);
    if (meanwhile == QLatin1String("call"))
        QCOMPARE(messages.first().text, busy);
    QCOMPARE(messages.last().text, QStringLiteral("2 succeeded\nHall:SendSucc\nDock:SendSucc\n"));
    // Each controller was told to fetch at its own address, once, after taking the address.
    for (CFakeController *ctl : {hall, dock}) {
        QStringList commands;
        for (const CFakeController::Received &r : ctl->received) {
            commands << QString::fromLatin1(r.command);
            QVERIFY(r.from.isLoopback());
        }
        QCOMPARE(commands.filter(QStringLiteral("url")).size(), 1);
        QCOMPARE(commands.filter(QStringLiteral("txStart")).size(), 1);
        QVERIFY2(ctl->strError.isEmpty(), qPrintable(ctl->strError));
        QVERIFY(!ctl->fetched.isEmpty());
    }
}

// Fifty signs, ten of them off-line: the forty are served, the ten cost one deadline between
// them, and the result names the silent ones first.
void tst_SendScreen::manySignsSomeSilent()
{
    // The signs fetch with curl, forty at once, each list's files in one run: on a loaded machine
    // each gets twenty seconds of silence.
    gWaitTimes.tickMs = 2000;
    gWaitTimes.urlAckWaitMs = 1000;
    stopFtpServer();
    QFile conf("Tallowd.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("BindInterface Local\nLookupHosts Off\nMaxConnections 250\n<User test>\n    Password \"pw-5521\"\n"
               "    Mount / " + QDir::current().absoluteFilePath("down").toUtf8() + "\n    Allow / Read List\n</User>\n");
    conf.close();
    QVERIFY(startFtpServer(QDir::current().absoluteFilePath("Tallowd.conf").toStdString(),
                           QDir::current().absoluteFilePath("Tallowd.log").toStdString(), 0));
    gDMCenter->iFtpPort = ftpServerPort();
    QList<CFakeController *> signs;
    for (int i = 0; i < 50; ++i) {
        const QByteArray id = QByteArray("N") + QByteArray::number(1000 + i);
        const QString addr = QHostAddress(QHostAddress(QStringLiteral("127.0.0.100")).toIPv4Address() + quint32(i)).toString();
        CFakeController *sign = addController(id, "Sign" + QByteArray::number(i), qPrintable(addr));
        QVERIFY(sign);
        sign->defaultAnswer.silent = i % 5 == 4;
        sign->bOneSession = true;
        signs << sign;
    }
    makeProject();
    answers << 0;
    QElapsedTimer clock;
    clock.start();
    m_w->ui->actionSend->trigger();
    const qint64 took = clock.elapsed();

    QCOMPARE(messages.size(), 1);
    const QStringList lines = messages[0].text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("40 succeeded, 10 no answer"));
    QCOMPARE(lines.size(), 51);
    for (int i = 1; i <= 10; ++i)
        QVERIFY2(lines[i].endsWith(QLatin1String(":TimeOutOrOtherRev!")), qPrintable(lines[i]));
    for (int i = 11; i <= 50; ++i)
        QVERIFY2(lines[i].endsWith(QLatin1String(":SendSucc")), qPrintable(lines[i]));
    const QString list = CFakeController::cmdText(signs[0]->received.value(1).payload, "txStart");
    QVERIFY(!list.isEmpty());
    const QStringList files = listedFiles(list);
    for (int i = 0; i < signs.size(); ++i) {
        CFakeController *sign = signs[i];
        if (i % 5 == 4) {
            QCOMPARE(sign->received.size(), 1);
            QCOMPARE(sign->received[0].command, QByteArray("url"));
            QVERIFY(sign->fetched.isEmpty());
        } else {
            QVERIFY2(sign->strError.isEmpty(), qPrintable(sign->strError));
            QCOMPARE(sign->fetched, QStringList{list} + files);
        }
    }
    // Ten silent signs one after the other would have taken ten deadlines before the box.
    qDebug() << "fifty signs, ten silent:" << took << "ms";
    QVERIFY(!CBusyState::busy());
}

// A sign that took the transfer and then went silent is timed out in the box; its txOK that
// comes after the box has closed still ends its row of the task table with success.
void tst_SendScreen::lateAcknowledgementSendsNothing_data()
{
    // Times in milliseconds after the deadline of the acknowledgements; the box's closing pause
    // follows the deadline at once, since no sign answered in time.
    QTest::addColumn<int>("afterDeadline");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("0.3 s late, in the closing pause") << 300 << 1 << QByteArray("ok");
    QTest::newRow("in the closing pause, twice") << 300 << 2 << QByteArray("ok");
    QTest::newRow("in the closing pause, exec") << 300 << 1 << QByteArray("exec");
    QTest::newRow("in the closing pause, with error") << 300 << 1 << QByteArray("error");
    QTest::newRow("after the box closed") << 1500 << 1 << QByteArray("ok");
    QTest::newRow("after the box closed, twice") << 1500 << 2 << QByteArray("ok");
}

// Signs that acknowledge the FTP address after the send's deadline, as a sign on a slow link
// does: they were reported as not answering, so they get nothing more, whenever their answer
// comes (while the box makes its closing pause, or after it closed).
void tst_SendScreen::lateAcknowledgementSendsNothing()
{
    QFETCH(int, afterDeadline);
    QFETCH(int, copies);
    QFETCH(QByteArray, code);
    const CWaitTimes saved = gWaitTimes;
    const auto restore = qScopeGuard([saved] { gWaitTimes = saved; });
    gWaitTimes.urlAckWaitMs = 400;
    gWaitTimes.progressCloseMs = 800;
    const QList<QByteArray> ids = {"L00001", "L00002", "L00003"};
    QList<CFakeController *> signs;
    for (int i = 0; i < ids.size(); ++i) {
        const QString addr = QStringLiteral("127.0.0.%1").arg(40 + i);
        CFakeController *sign = addController(ids[i], "Late" + QByteArray::number(i), qPrintable(addr));
        QVERIFY(sign);
        sign->answers["url"].delayMs = gWaitTimes.urlAckWaitMs + afterDeadline + 40 * i;
        sign->answers["url"].repeat = copies;
        sign->answers["url"].code = code;
        signs << sign;
    }
    makeProject();
    answers << 0;
    QSignalSpy kept(gDMCenter, &CDMCenter::replyKept);
    m_w->ui->actionSend->trigger();

    QVERIFY(m_progressShown);
    QCOMPARE(messages.size(), 1);
    const QStringList lines = messages[0].text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("3 no answer"));
    QCOMPARE(lines.size(), 4);
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(lines[i].endsWith(QLatin1String(":TimeOutOrOtherRev!")), qPrintable(lines[i]));
    // Every late answer has come in (the editor lives through it), and then nothing went out.
    QSet<quint16> urlSerials;
    for (CFakeController *sign : qAsConst(signs)) {
        QVERIFY(!sign->received.isEmpty());
        urlSerials.insert(sign->received[0].serial);
    }
    const auto lateAnswers = [&]() {
        int n = 0;
        for (const QList<QVariant> &one : qAsConst(kept))
            n += urlSerials.contains(quint16(one.at(0).toUInt())) ? 1 : 0;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(lateAnswers(), copies * int(signs.size()), 10000);
    for (CFakeController *sign : qAsConst(signs)) {
        QVERIFY(sign->waitForSentinel());
        QStringList commands;
        for (const CFakeController::Received &r : qAsConst(sign->received))
            commands << QString::fromLatin1(r.command);
        QCOMPARE(commands, QStringList{"url"});
    }
    QVERIFY(!CBusyState::busy());
}

void tst_SendScreen::lateResultReachesTheTaskTable()
{
    CFakeController *slow = addController("A00001", "Hall", "127.0.0.1");
    QVERIFY(slow);
    slow->bDownload = false; // takes the transfer, reports nothing
    makeProject();
    m_w->ui->actionSend->trigger();
    QVERIFY(m_silenceClosed);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("1 timed out\nHall:SendTimeOut\n"));
    QTableWidget *table = m_w->ui->twTask_run;
    QCOMPARE(table->rowCount(), 1);
    QVERIFY(table->item(0, 1)->text().contains(QLatin1String("Hall")));
    auto *state = qobject_cast<CTableItemState *>(table->cellWidget(0, 2));
    QVERIFY(state);
    QCOMPARE(state->text(), QStringLiteral("sending.."));
    CTaskInfo *task = m_w->taskOfRow(0);
    QVERIFY(task);
    QCOMPARE(task->iState, int(TaskStates::Sending));
    // The sign finishes late.
    const CFakeController::Received tx = slow->received.value(1);
    QCOMPARE(tx.command, QByteArray("txStart"));
    slow->sendMessage("{\"cmd\":{\"notify\":50}}", 2000, QHostAddress::LocalHost, gDMCenter->p_transDevice->localPort());
    slow->sendMessage("{\"cmd\":{\"txOK\":1}}", 2001, QHostAddress::LocalHost, gDMCenter->p_transDevice->localPort());
    QTRY_COMPARE_WITH_TIMEOUT(task->iState, int(TaskStates::Succ), 5000);
    QCOMPARE(state->text(), QStringLiteral("SUCC!"));
    // A second txOK finds no task waiting for it.
    slow->sendMessage("{\"cmd\":{\"txOK\":1}}", 2002, QHostAddress::LocalHost, gDMCenter->p_transDevice->localPort());
    QVERIFY(slow->waitForSentinel());
    QCOMPARE(table->rowCount(), 1);
}

// The embedded FTP server's login limit is taken by someone else: the sign's login is refused,
// and the boxes name it as turned away by the FTP server, not as a plain failure.
void tst_SendScreen::signTurnedAwayByTheFtpServer()
{
    stopFtpServer();
    QFile conf("Tallowd.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("BindInterface Local\nLookupHosts Off\nMaxConnections 1\n<User test>\n    Password \"pw-5521\"\n"
               "    Mount / " + QDir::current().absoluteFilePath("down").toUtf8() + "\n    Allow / Read List\n</User>\n");
    conf.close();
    QVERIFY(startFtpServer(QDir::current().absoluteFilePath("Tallowd.conf").toStdString(),
                           QDir::current().absoluteFilePath("Tallowd.log").toStdString(), 0));
    gDMCenter->iFtpPort = ftpServerPort();
    // The one login slot is held.
    QTcpSocket holder;
    holder.connectToHost(QHostAddress::LocalHost, ftpServerPort());
    QVERIFY(holder.waitForConnected(5000));
    // The last line of a reply (a multi-line reply ends with "<code> ").
    auto line = [&holder]() {
        for (;;) {
            while (!holder.canReadLine())
                if (!holder.waitForReadyRead(5000))
                    return QByteArray();
            const QByteArray l = holder.readLine().trimmed();
            if (l.size() < 4 || l[3] != '-')
                return l;
        }
    };
    QVERIFY(line().startsWith("220"));
    holder.write("USER test\r\nPASS pw-5521\r\n");
    QVERIFY(line().startsWith("331"));
    QVERIFY(line().startsWith("230"));

    QVERIFY(addController("A00001", "Hall", "127.0.0.7"));
    makeProject();
    m_w->ui->actionSend->trigger();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("1 refused by the FTP server\nHall:refused by the FTP server\n"));
    QVERIFY(!m_silenceClosed);
}

// Music that is not audio the sign plays, or a region with nothing to play, stays out of the send,
// and the operator is told so in the language of the window, naming the program, the file or the
// region as the tree shows it and why, before the send goes on as usual; the sign fetches no
// music. A project left with nothing to send says so and names what left it empty.
void tst_SendScreen::musicLeftOutIsTold_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("leftOut");
    for (const char *language : {"english", "chinese"}) {
        for (const char *leftOut : {"music", "a picture region", "music and a text region", "nothing else to send"})
            QTest::addRow("%s, %s", language, leftOut) << language << leftOut;
    }
}

void tst_SendScreen::musicLeftOutIsTold()
{
    QFETCH(QString, language);
    QFETCH(QString, leftOut);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"));
    loadGlobalText();
    m_w->loadLanguage();
    const auto restore = qScopeGuard([this] {
        gLanguageDoc->setContent(QStringLiteral("<Language/>"));
        loadGlobalText();
        m_w->loadLanguage();
    });
    const auto text = [](const QString &key) {
        std::unique_ptr<CFreeNode> node(gLanguageDoc->findPath(QStringLiteral("Global/") + key));
        return node ? node->text() : QString();
    };
    // The region just added to the current program, named as its item in the tree, once what the
    // page made ahead for it is done (the Send would wait for it).
    const auto added = [this](LED_Type_Edit type) {
        m_w->AddNewItem(type);
        CPicturePrep *prep = CPicturePrep::instance();
        QElapsedTimer made;
        made.start();
        while (prep->pending() > 0 && made.elapsed() < 60000)
            QTest::qWait(5);
        CLedRegion *region = curRegion();
        QTreeWidgetItem *item = m_w->ui->twProgram->currentItem();
        return item && region && item->text(0) == region->name ? region : nullptr;
    };
    CFakeController *hall = addController("A00001", "Hall", "127.0.0.1");
    QVERIFY(hall);
    // The operator's sentences, each in English word for word, and in Chinese its own.
    QStringList said;
    QStringList english;
    const auto expect = [&](const QString &key, int program, const QString &name, const QString &reasonKey,
                            const QString &inEnglish) {
        said << text(key).arg(QString::number(program), name, text(reasonKey));
        QVERIFY(!text(key).isEmpty() && !text(reasonKey).isEmpty() && said.last().contains(name));
        english << inEnglish.arg(program).arg(name);
    };
    const QString pictureGone =
        QStringLiteral("Program %1: the region \"%2\" is left out of the send: its picture files cannot be found.");
    if (leftOut == "nothing else to send") {
        const QList<CLED_device *> ticked = tickedDevices();
        m_w->openProject(QString());
        CLedScreen *screen = gScreenList->last();
        screen->setScreenSize(64, 32);
        tickForProject(screen, ticked);
        m_w->addProgram();
        auto *photos = dynamic_cast<CLedGraphic *>(added(LED_Type_Graphic));
        QVERIFY(photos);
        photos->graphicWidget()->graphicList->append(new CLedGraphicInfo(QDir::current().absoluteFilePath("media/gone.png")));
        expect("RegionLeftOut", screen->programs->first()->No, photos->name, "RegionPicturesGone", pictureGone);

        m_w->ui->actionSend->trigger();

        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, text("EmptyProject") + '\n' + said.join('\n'));
        if (language == "english")
            QCOMPARE(messages[0].text, "The project has nothing to send!\n" + english.join('\n'));
        QVERIFY(!m_progressShown);
        QVERIFY(hall->waitForSentinel());
        QVERIFY(hall->received.isEmpty());
        QVERIFY(!CBusyState::busy());
        return;
    }
    CLedScreen *screen = makeProject();
    CLedProgram *second = screen->programs->at(1);
    if (leftOut.startsWith("music")) {
        QFile notes("media/menu.mp3");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("Soup of the day: tomato\n");
        notes.close();
        second->bg_musicPlay = true;
        second->bg_musicName = QDir::current().absoluteFilePath("media/menu.mp3");
        expect("MusicLeftOut", second->No, "menu.mp3", "MusicNotAudio",
               "Program %1: the background music \"%2\" is left out of the send: it is not audio the sign plays (MP3, "
               "WAV or WMA).");
    }
    QCOMPARE(curProgram(), second);
    if (leftOut == "a picture region") {
        auto *photos = dynamic_cast<CLedGraphic *>(added(LED_Type_Graphic));
        QVERIFY(photos);
        photos->graphicWidget()->graphicList->append(new CLedGraphicInfo(QDir::current().absoluteFilePath("media/gone.png")));
        expect("RegionLeftOut", second->No, photos->name, "RegionPicturesGone", pictureGone);
    } else if (leftOut == "music and a text region") {
        // Added and never written: it has no file.
        auto *welcome = dynamic_cast<CLedText *>(added(LED_Type_Text));
        QVERIFY(welcome);
        QVERIFY(!QFileInfo::exists(welcome->textWidget()->m_TextFile));
        expect("RegionLeftOut", second->No, welcome->name, "RegionTextMissing",
               "Program %1: the region \"%2\" is left out of the send: its text file cannot be found.");
    }

    m_w->ui->actionSend->trigger();

    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].text, said.join('\n'));
    if (language == "english")
        QCOMPARE(messages[0].text, english.join('\n'));
    else
        QVERIFY2(!messages[0].text.contains("left out"), qPrintable(messages[0].text));
    // Then the send's own result: the sign took the programs, without any music.
    QCOMPARE(m_status, QStringList{"Hall:100"});
    QVERIFY(messages[1].text.startsWith(text("SumSucc").arg(1)));
    QVERIFY2(hall->strError.isEmpty(), qPrintable(hall->strError));
    QVERIFY(!hall->fetched.isEmpty());
    for (const QString &name : hall->fetched)
        QVERIFY2(!name.endsWith(QLatin1String(".mp3")), qPrintable(name));
    QVERIFY(!CBusyState::busy());
}

QTEST_MAIN(tst_SendScreen)
#include "tst_sendscreen.moc"

void tst_SendScreen::picturesMadeBeforeTheExport()
{
    CFakeController *hall = addController("A00001", "Hall", "127.0.0.1");
    QVERIFY(hall);
    CLedScreen *screen = makeProject();
    // A photograph in a picture region of the first program, larger than the screen.
    QImage photo(640, 320, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * y) & 0xFF));
    }
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("media/photo.jpg"));
    QVERIFY(photo.save(path, "JPG", 90));
    CLedProgram *program = screen->programs->at(0);
    auto *region = new CLedGraphic(program, 0, 0, 31, 15);
    program->regions->append(region);
    region->graphicWidget()->graphicList->append(new CLedGraphicInfo(path));
    CPicturePrep *prep = CPicturePrep::instance();
    prep->forget();

    m_w->ui->actionSend->trigger();
    // The window is free while the photograph is made: the trigger has returned, the send waits
    // for it, holding the Send, and has exported and sent nothing yet.
    // The photograph, the two programs' background pictures and their clocks' pictures.
    QCOMPARE(prep->pending(), 5);
    QVERIFY(CBusyState::running(BusyWork::Send));
    QVERIFY(messages.isEmpty());
    QVERIFY(hall->received.isEmpty());
    QCOMPARE(m_w->statusBar()->currentMessage(), QStringLiteral("PicturesBeingMade!"));
    // Another Send meanwhile is refused.
    m_w->ui->actionSend->trigger();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QStringLiteral("BusyNow!"));
    QTRY_VERIFY_WITH_TIMEOUT(messages.size() == 2, 60000);
    QCOMPARE(messages[1].text, QStringLiteral("1 succeeded\nHall:SendSucc\n"));
    QVERIFY(!CBusyState::busy());
    QVERIFY(m_w->statusBar()->currentMessage().isEmpty());

    // The photograph went out under the name and with the bytes the export makes of it itself.
    const QString name = region->graphicWidget()->graphicList->at(0)->FileMD5;
    const QString list = hall->received.value(1).command == "txStart"
                             ? CFakeController::cmdText(hall->received[1].payload, "txStart")
                             : QString();
    QVERIFY(listedFiles(list).contains(name));
    QVERIFY2(hall->strError.isEmpty(), qPrintable(hall->strError));
    const QByteArray sent = readAll(hall->strFetchDir + "/" + name);
    QVERIFY(!sent.isEmpty());
    prep->forget();
    closeFileRecords();
    clearPictureCache();
    QVERIFY(QFile::remove("down/" + name));
    CLedGraphicInfo direct(path);
    QVERIFY(direct.prepareDownFile(screen->Width, screen->Height));
    QCOMPARE(direct.FileMD5, name);
    QCOMPARE(readAll("down/" + name), sent);
    // So did the background picture made ahead beside it.
    const QString background = program->bg_graphicMD5;
    QVERIFY(listedFiles(list).contains(background));
    const QByteArray sentBackground = readAll(hall->strFetchDir + "/" + background);
    QVERIFY(!sentBackground.isEmpty());
    QVERIFY(QFile::remove("down/" + background));
    program->bg_graphicMD5.clear();
    QVERIFY(program->storeBackgroundInDown());
    QCOMPARE(program->bg_graphicMD5, background);
    QCOMPARE(readAll("down/" + background), sentBackground);
}

void tst_SendScreen::textPictureMadeBeforeTheExport()
{
    CFakeController *hall = addController("A00001", "Hall", "127.0.0.1");
    QVERIFY(hall);
    CLedScreen *screen = makeProject();
    // A text region of several pages in the first program, its text as the editor writes it.
    CLedProgram *program = screen->programs->at(0);
    auto *region = new CLedText(program, 0, 0, 63, 31);
    program->regions->append(region);
    CLedTextWidget *text = region->textWidget();
    QFile file(text->m_TextFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body><p style=\"font-size:14px; color:#ff0000\">First line</p>"
               "<p style=\"font-size:14px; color:#00ff00\">Second line</p>"
               "<p style=\"font-size:14px; color:#0000ff\">Third line</p></body></html>");
    file.close();
    text->setContinue(false);
    text->reformat(false);
    CPicturePrep *prep = CPicturePrep::instance();
    prep->forget();
    const int drawn = textExportPictureCount();

    m_w->ui->actionSend->trigger();
    // The text's picture, the two programs' background pictures and their clocks' pictures are
    // made off the window's thread; the send waits for them, holding the Send.
    QCOMPARE(prep->pending(), 5);
    QVERIFY(CBusyState::running(BusyWork::Send));
    QVERIFY(hall->received.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(messages.size() == 1, 60000);
    QCOMPARE(messages[0].text, QStringLiteral("1 succeeded\nHall:SendSucc\n"));
    QVERIFY(!CBusyState::busy());
    // The export named the picture made ahead: it drew none itself.
    QCOMPARE(textExportPictureCount(), drawn);

    // The text went out under the name and with the bytes the export makes of it itself.
    const QString name = text->m_DownFile;
    QVERIFY(!name.isEmpty());
    const QString list = hall->received.value(1).command == "txStart"
                             ? CFakeController::cmdText(hall->received[1].payload, "txStart")
                             : QString();
    QVERIFY(listedFiles(list).contains(name));
    QVERIFY2(hall->strError.isEmpty(), qPrintable(hall->strError));
    const QByteArray sent = readAll(hall->strFetchDir + "/" + name);
    QVERIFY(!sent.isEmpty());
    prep->forget();
    closeFileRecords();
    QVERIFY(QFile::remove("down/" + name));
    text->prepareDownFile();
    QCOMPARE(textExportPictureCount(), drawn + 1);
    QCOMPARE(text->m_DownFile, name);
    QCOMPARE(readAll("down/" + name), sent);
}

void tst_SendScreen::textRegionChangedDuringTheWait_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("text rewritten") << false;
    QTest::newRow("region deleted") << true;
}

void tst_SendScreen::textRegionChangedDuringTheWait()
{
    QFETCH(bool, deleted);
    CFakeController *hall = addController("A00001", "Hall", "127.0.0.1");
    QVERIFY(hall);
    CLedScreen *screen = makeProject();
    CLedProgram *program = screen->programs->at(0);
    auto *region = new CLedText(program, 0, 0, 63, 31);
    program->regions->append(region);
    CLedTextWidget *text = region->textWidget();
    const auto write = [text](const QByteArray &line) {
        QFile file(text->m_TextFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p style=\"font-size:14px; color:#ff0000\">" + line + "</p></body></html>");
    };
    write("Before the change");
    text->reformat(false);
    CPicturePrep *prep = CPicturePrep::instance();
    prep->forget();

    m_w->ui->actionSend->trigger();
    QVERIFY(prep->pending() > 0);
    QVERIFY(CBusyState::running(BusyWork::Send));
    // While the old text's picture is made, the operator's edit lands, or the region goes.
    if (deleted) {
        program->regions->removeOne(region);
        delete region;
    } else {
        write("After the change");
        text->reformat(false);
    }
    QTRY_VERIFY_WITH_TIMEOUT(messages.size() == 1, 60000);
    QCOMPARE(messages[0].text, QStringLiteral("1 succeeded\nHall:SendSucc\n"));
    QVERIFY(!CBusyState::busy());
    const QString list = hall->received.value(1).command == "txStart"
                             ? CFakeController::cmdText(hall->received[1].payload, "txStart")
                             : QString();
    const QStringList sent = listedFiles(list);
    QVERIFY(!sent.isEmpty());

    // What the sign got is the export of the text as it is now, never the picture made for the old
    // one: the same text in a region of its own, exported directly, gives its name.
    auto *check = new CLedText(program, 0, 0, 63, 31);
    program->regions->append(check);
    QFile old(QStringLiteral("check.html"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("<html><body><p style=\"font-size:14px; color:#ff0000\">Before the change</p></body></html>");
    old.close();
    QFile::remove(check->textWidget()->m_TextFile);
    QVERIFY(QFile::copy(QStringLiteral("check.html"), check->textWidget()->m_TextFile));
    check->textWidget()->reformat(false);
    check->textWidget()->prepareDownFile();
    const QString before = check->textWidget()->m_DownFile;
    QVERIFY(!before.isEmpty());
    QVERIFY(!sent.contains(before));
    if (!deleted) {
        QVERIFY(sent.contains(text->m_DownFile));
        QVERIFY(text->m_DownFile != before);
        QVERIFY(QFile::remove(check->textWidget()->m_TextFile));
        QVERIFY(QFile::copy(text->m_TextFile, check->textWidget()->m_TextFile));
        check->textWidget()->reformat(false);
        check->textWidget()->prepareDownFile();
        QCOMPARE(check->textWidget()->m_DownFile, text->m_DownFile);
        QCOMPARE(readAll(hall->strFetchDir + "/" + text->m_DownFile), readAll("down/" + text->m_DownFile));
    }
    program->regions->removeOne(check);
    delete check;
}
