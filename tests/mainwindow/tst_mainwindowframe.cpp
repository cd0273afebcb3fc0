// The main window's frame: closing (a running video conversion, a failed save), the title per
// connection mode, the wiring the constructor makes (partner buttons, week days, enable links,
// status bar, the start timer), the dialog singletons and the destructor's order.
#include <QtTest>

#include "waittimes.h"
#include <QtWidgets>

#include "appglobals.h"
#include "cdlgupgrade.h"
#include "cdmcenter.h"
#include "cinisettings.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cvlc_sdlplayer.h"
#include "dabout.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "projectfixture.h"
#include "settinginfo.h"

#include <csignal>
#include <thread>

namespace {

// Stands in for the video conversion worker: runs an encoder-like child process until asked to
// stop, then kills it. With obeyStop false it ignores the request until released.
class FakeConversion : public QThread
{
public:
    bool obeyStop = true;
    QAtomicInt release{0};
    QAtomicInt childPid{0};

protected:
    void run() override
    {
        QProcess encoder;
        encoder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        if (!encoder.waitForStarted(5000))
            return;
        childPid = int(encoder.processId());
        while (!release) {
            if (obeyStop && isInterruptionRequested())
                break;
            msleep(10);
        }
        encoder.kill();
        encoder.waitForFinished(5000);
    }
};

bool processAlive(int pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

struct Question
{
    QString title;
    QString text;
    QStringList buttons;
};

} // namespace

class tst_MainWindowFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void closeWithoutConversionSavesWithoutAsking();
    void closeWithRunningConversion_data();
    void closeWithRunningConversion();
    void closeDoesNotHangOnAStubbornWorker();
    void failedSaveOnClose_data();
    void failedSaveOnClose();
    void title_data();
    void title();
    void partnerButtonsRunOneSlot_data();
    void partnerButtonsRunOneSlot();
    void weekDayMapper_data();
    void weekDayMapper();
    void enableLinks_data();
    void enableLinks();
    void constructorFillsListsAndStatusBar();
    void managementMenuAndInfoPageFollowTheMode_data();
    void managementMenuAndInfoPageFollowTheMode();
    void startTimerRunsOnce();
    void aboutBoxIsOneInstance();
    void upgradeDialogListsFilesAndIsReused();
    void updateActionPassesTheLanguage_data();
    void updateActionPassesTheLanguage();
    void taskMenuOnlyOnRightButton_data();
    void taskMenuOnlyOnRightButton();
    void taskMenuActsAfterThePress();
    void resizeRecentresEveryScreen();
    void everyActionDoesSomething();
    void playerReleasedAfterItsWidgets();
    void firstPlacement_data();
    void firstPlacement();
    void placementKeptAcrossRestarts();
    void panesDraggedAndKept_data();
    void panesDraggedAndKept();
    void undoAndRedoOnTheToolBar_data();
    void undoAndRedoOnTheToolBar();

private:
    MainWindow *makeWindow();
    // Shows the window with its task table in sight; false when it was never shown.
    static bool showTaskTable(MainWindow &w)
    {
        w.resize(1000, 700);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return false;
        w.ui->swShow->setCurrentWidget(w.ui->pageDevices);
        w.ui->swInfo->setCurrentWidget(w.ui->pgShowInfo);
        return true;
    }
    CLedScreen *addScreen(MainWindow *w, int width, int height);

    QTemporaryDir m_dir;
    QList<Question> m_questions;
    QList<int> m_answers;
};

void tst_MainWindowFrame::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    ProjectFixture::setUpSuite();
    gPromptQuestion = [this](QWidget *, const QString &title, const QString &text, const QStringList &buttons) {
        m_questions << Question{title, text, buttons};
        return m_answers.isEmpty() ? 0 : m_answers.takeFirst();
    };
    // The start timer's link-mode switch searches the local network; on a machine without an IPv4
    // address besides 127.0.0.1 it tells the operator so, which must not wait for a click here.
    gPromptInformation = [](QWidget *, const QString &, const QString &) {};
}

void tst_MainWindowFrame::init()
{
    m_questions.clear();
    m_answers.clear();
    gDMCenter->bLinkSvr = false;
    gDMCenter->bNetDirect = false;
    gTextMap->clear();
    QDir(QStringLiteral("work")).removeRecursively();
    QFile::remove(QStringLiteral("work"));
    QDir().mkpath(QStringLiteral("work"));
    QFile::remove(settingFile());
}

void tst_MainWindowFrame::cleanup()
{
    QCOMPARE(gScreenList->size(), 0);
}

void tst_MainWindowFrame::cleanupTestCase()
{
    ProjectFixture::tearDownSuite();
}

MainWindow *tst_MainWindowFrame::makeWindow()
{
    auto *w = new MainWindow(nullptr);
    w->loadLanguage();
    return w;
}

CLedScreen *tst_MainWindowFrame::addScreen(MainWindow *w, int width, int height)
{
    auto *screen = new CLedScreen(w->ui->scrollShow->widget(), quint16(width), quint16(height));
    gScreenList->append(screen);
    return screen;
}

void tst_MainWindowFrame::closeWithoutConversionSavesWithoutAsking()
{
    auto *w = makeWindow();
    w->show();
    CLedScreen *screen = addScreen(w, 64, 32);
    screen->Name = QStringLiteral("Shop");
    QVERIFY(w->close());
    QVERIFY(m_questions.isEmpty());
    QVERIFY(QFile::exists(QStringLiteral("work/") + screen->ID + QStringLiteral(".led")));
    CIniSettings ini(settingFile());
    QCOMPARE(ini.text(QStringLiteral("UnCloseProject/") + screen->ID + QStringLiteral(".led")), QStringLiteral("Shop"));
    QCOMPARE(ini.text(QStringLiteral("UnCloseProject/size")), QStringLiteral("0"));
    delete w;
}

void tst_MainWindowFrame::closeWithRunningConversion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("first button: stop the import and close") << 0 << true;
    QTest::newRow("second button: keep working") << 1 << false;
}

void tst_MainWindowFrame::closeWithRunningConversion()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    auto *w = makeWindow();
    w->show();
    CLedScreen *screen = addScreen(w, 64, 32);
    auto *worker = new FakeConversion;
    worker->start();
    QTRY_VERIFY(worker->childPid != 0);
    const int pid = worker->childPid;
    w->p_formatThread = worker;
    m_answers << answer;

    QCOMPARE(w->close(), closes);
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions[0].title, QStringLiteral("Warning"));
    QCOMPARE(m_questions[0].text, QString::fromUtf8("警告:视频正在导入,是否结束操作退出?"));
    QCOMPARE(m_questions[0].buttons, QStringList({"OK", "Cancel"}));
    const QString file = QStringLiteral("work/") + screen->ID + QStringLiteral(".led");
    QCOMPARE(QFile::exists(file), closes);
    QCOMPARE(w->isVisible(), !closes);
    QVERIFY(worker->isRunning());

    QPointer<QThread> guard(worker);
    // The worker ends only when asked to stop: the window's end waits for it (a minute here, far
    // beyond what a stop takes on any machine) and deletes it. A destructor that did not ask would
    // find it still running at the end of the wait and leave it.
    const int saved = gWaitTimes.formatThreadStopMs;
    gWaitTimes.formatThreadStopMs = 60000;
    delete w; // the destructor stops the conversion whatever the answer was
    gWaitTimes.formatThreadStopMs = saved;
    QVERIFY(!guard); // joined and deleted
    QTRY_VERIFY(!processAlive(pid));
}

void tst_MainWindowFrame::closeDoesNotHangOnAStubbornWorker()
{
    auto *w = makeWindow();
    auto *worker = new FakeConversion;
    worker->obeyStop = false;
    worker->start();
    QTRY_VERIFY(worker->childPid != 0);
    w->p_formatThread = worker;
    const int saved = gWaitTimes.formatThreadStopMs;
    gWaitTimes.formatThreadStopMs = 200;
    // The worker is let go by this helper a minute from now, or as soon as the window is gone: a
    // destructor that waited for the worker's end instead of its own short wait returns only once
    // the worker has ended, and the worker is then found ended.
    QSemaphore windowGone;
    std::thread releaser([&] {
        windowGone.tryAcquire(1, 60000);
        worker->release = 1;
    });
    delete w;
    const bool stillRunning = worker->isRunning();
    windowGone.release();
    releaser.join();
    gWaitTimes.formatThreadStopMs = saved;
    // The worker was left running rather than waited for or destroyed under itself.
    QVERIFY2(stillRunning, "closing waited for a worker that does not stop");
    QVERIFY(worker->wait(60000));
    delete worker;
}

void tst_MainWindowFrame::failedSaveOnClose_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("close anyway") << 0 << true;
    QTest::newRow("cancel the close") << 1 << false;
}

void tst_MainWindowFrame::failedSaveOnClose()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    // "work" is a file, so no project file can be written there.
    QDir(QStringLiteral("work")).removeRecursively();
    QFile blocker(QStringLiteral("work"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto *w = makeWindow();
    w->show();
    CLedScreen *screen = addScreen(w, 64, 32);
    screen->Name = QStringLiteral("Window display");
    m_answers << answer;
    QCOMPARE(w->close(), closes);
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions[0].title, QStringLiteral("Prompt"));
    QVERIFY(m_questions[0].text.startsWith(ProjectFailedSave));
    QVERIFY(m_questions[0].text.contains(QStringLiteral("Window display")));
    QVERIFY(m_questions[0].text.endsWith(ExitWithoutSaving));
    QCOMPARE(w->isVisible(), !closes);
    delete w;
}

void tst_MainWindowFrame::title_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("title");
    QTest::newRow("local network, no language file") << false << false << false << "Karvello V2.8    Local";
    QTest::newRow("direct cable, no language file") << false << true << false << "Karvello V2.8    Direct";
    QTest::newRow("server, no language file") << true << false << false << "Karvello V2.8    Server";
    QTest::newRow("server wins over direct") << true << true << false << "Karvello V2.8    Server";
    QTest::newRow("local network, translated") << false << false << true << "Karvello V2.8    LAN";
    QTest::newRow("direct cable, translated") << false << true << true << "Karvello V2.8    Cable";
    QTest::newRow("server, translated") << true << false << true << "Karvello V2.8    Server mode";
}

void tst_MainWindowFrame::title()
{
    QFETCH(bool, server);
    QFETCH(bool, direct);
    QFETCH(bool, translated);
    QFETCH(QString, title);
    gDMCenter->bLinkSvr = server;
    gDMCenter->bNetDirect = direct;
    if (translated) {
        gTextMap->insert(QStringLiteral("Local"), QStringLiteral("LAN"));
        gTextMap->insert(QStringLiteral("Direct"), QStringLiteral("Cable"));
        gTextMap->insert(QStringLiteral("Server"), QStringLiteral("Server mode"));
    }
    MainWindow w;
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("2.8"));
}

void tst_MainWindowFrame::partnerButtonsRunOneSlot_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    // The first button of each pair is wired to its partner's slot by the constructor, the second
    // runs its own slot (by name): both reach the same slot, which reads the pair.
    QTest::newRow("rbPlayTime runs on_rbPlayCount_clicked") << "rbPlayTime" << "playMode" << 1;
    QTest::newRow("rbPlayCount runs its own slot") << "rbPlayCount" << "playMode" << 0;
    QTest::newRow("rbBackground_Graphic runs on_rbBackground_Color_clicked") << "rbBackground_Graphic" << "bgModel" << 1;
    QTest::newRow("rbBackground_Color runs its own slot") << "rbBackground_Color" << "bgModel" << 0;
}

void tst_MainWindowFrame::partnerButtonsRunOneSlot()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(int, value);
    MainWindow w;
    w.show();
    CLedScreen *screen = addScreen(&w, 64, 32);
    auto *program = new CLedProgram(screen);
    screen->programs->append(program);
    setCurScreen(0);
    screen->setCurProgram(0);
    quint8 &stored = field == QLatin1String("playMode") ? program->playMode : program->bgModel;
    stored = quint8(1 - value);
    auto *b = w.findChild<QAbstractButton *>(button);
    QVERIFY(b);
    b->click();
    QCOMPARE(int(stored), value);
    // Each pair is exclusive.
    QCOMPARE(w.ui->rbPlayTime->isChecked() && w.ui->rbPlayCount->isChecked(), false);
    QCOMPARE(w.ui->rbBackground_Color->isChecked() && w.ui->rbBackground_Graphic->isChecked(), false);
    if (field == QLatin1String("bgModel")) {
        QCOMPARE(w.ui->btBGColorEdit->isEnabled(), value == 0);
        QCOMPARE(w.ui->btBGGraphicSelect->isEnabled(), value == 1);
    }
}

void tst_MainWindowFrame::weekDayMapper_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("bit");
    const char *days[] = {"cbMonday", "cbTuesday", "cbWednesday", "cbThursday", "cbFriday", "cbSaturday", "cbSunday"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(days[i]) << days[i] << (0x80 >> i);
}

void tst_MainWindowFrame::weekDayMapper()
{
    QFETCH(QString, box);
    QFETCH(int, bit);
    MainWindow w;
    w.show();
    QSignalSpy mapped(w.p_weekMapper, SIGNAL(mapped(int)));
    CLedScreen *screen = addScreen(&w, 64, 32);
    auto *program = new CLedProgram(screen);
    screen->programs->append(program);
    setCurScreen(0);
    screen->setCurProgram(0);
    program->week = 0;
    auto *check = w.findChild<QCheckBox *>(box);
    QVERIFY(check);
    check->setChecked(false);
    check->click();
    QCOMPARE(mapped.size(), 1);
    QCOMPARE(0x80 >> mapped[0][0].toInt(), bit);
    QCOMPARE(int(program->week), bit);
    check->click();
    QCOMPARE(int(program->week), 0);
    // The week slot has no filling guard: filling sets the boxes without clicking them, so only
    // the operator's click reaches it.
    w.bFillingPage = true;
    check->click();
    QCOMPARE(int(program->week), bit);
}

void tst_MainWindowFrame::enableLinks_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<bool>("visibility");
    QTest::addColumn<QString>("partner");
    QTest::newRow("period switch") << "cbPeriod" << QStringList{"gbPlayPeriod"} << false << QString();
    // The lunar line's format list offers nothing to choose: it stays off (tst_clockpage).
    QTest::newRow("lunar line") << "cbLunar"
                                << QStringList{"cbb_sizeLunar", "cbb_font_lunar", "btn_colorLunar", "sb_clockSort_lunar"}
                                << false << QString();
    QTest::newRow("date line") << "cbClockDate"
                               << QStringList{"cbbFormatDate", "cbb_sizeClockDate", "cbb_font_date", "btn_colorDate", "sb_clockSort_date"}
                               << false << QString();
    QTest::newRow("week line") << "cbClockWeek"
                               << QStringList{"cbbFormatWeek", "cbb_sizeClockWeek", "cbb_font_week", "btn_colorWeek", "sb_clockSort_week"}
                               << false << QString();
    QTest::newRow("time line") << "cbClockTime"
                               << QStringList{"cbbFormatTime", "cbb_sizeClockTime", "cbb_font_time", "btn_colorTime", "sb_clockSort_time"}
                               << false << QString();
    QTest::newRow("text clock enables the time line") << "rbClockText" << QStringList{"cbClockTime"} << false << "rbClockAnalog";
    QTest::newRow("analog clock shows the dial box") << "rbClockAnalog" << QStringList{"gbClockBackground"} << true << "rbClockText";
    QTest::newRow("rectangle reset") << "cbRectReset" << QStringList{"gbRectReset"} << false << QString();
    QTest::newRow("part of a resource") << "cbPartRes" << QStringList{"edtTask"} << false << QString();
    QTest::newRow("no stretch") << "cbNo_stretch" << QStringList{"gbAlign"} << false << QString();
    QTest::newRow("play time") << "cbPlayTime_rt" << QStringList{"sbPlayTime_rt"} << false << QString();
}

void tst_MainWindowFrame::enableLinks()
{
    QFETCH(QString, source);
    QFETCH(QStringList, targets);
    QFETCH(bool, visibility);
    QFETCH(QString, partner);
    MainWindow w;
    auto *s = w.findChild<QAbstractButton *>(source);
    QVERIFY(s);
    for (bool on : {true, false, true}) {
        if (!on && !partner.isEmpty()) {
            // A radio button of a set is switched off through its partner.
            auto *p = w.findChild<QAbstractButton *>(partner);
            QVERIFY(p);
            p->setChecked(true);
        } else {
            s->setChecked(on);
        }
        QCOMPARE(s->isChecked(), on);
        for (const QString &t : targets) {
            QWidget *target = w.findChild<QWidget *>(t);
            QVERIFY2(target, qPrintable(t));
            if (visibility)
                QCOMPARE(target->isVisibleTo(target->parentWidget()), on);
            else
                QCOMPARE(target->isEnabledTo(target->parentWidget()), on);
        }
    }
}

void tst_MainWindowFrame::constructorFillsListsAndStatusBar()
{
    MainWindow w;
    // The period switch ends up on, and with it the period box.
    QVERIFY(w.ui->cbPeriod->isChecked());
    QVERIFY(w.ui->gbPlayPeriod->isEnabled());
    QCOMPARE(w.ui->cbbContinuous_Speed->count(), 10);
    QCOMPARE(w.ui->cbbContinuous_Speed->itemText(0), QStringLiteral("1"));
    QCOMPARE(w.ui->cbbContinuous_Speed->itemText(9), QStringLiteral("10"));
    QVERIFY(!w.ui->cbbContinuous_Speed->itemData(0).isValid());
    QCOMPARE(w.ui->cbbEffective_In->count(), 89);
    QCOMPARE(w.ui->cbbEffective_Out->count(), 90);
    QCOMPARE(w.ui->cbbEffective_Out->itemData(89).toInt(), -1);
    QCOMPARE(w.ui->cbbEffective_In_Graphic->count(), 89);
    QCOMPARE(w.ui->cbbEffective_Out_Graphic->count(), 90);
    QCOMPARE(w.ui->cbbEffective_In_table->count(), 89);
    QCOMPARE(w.ui->cbbEffective_Out_table->count(), 90);
    QCOMPARE(w.ui->cbbEffective_Out_table->itemData(89).toInt(), -1);

    const QList<int> sizes = QFontDatabase::standardSizes();
    for (QComboBox *c : {w.ui->cbb_sizeClockDate, w.ui->cbb_sizeLunar, w.ui->cbb_sizeUnit, w.ui->cbb_size_res}) {
        QCOMPARE(c->count(), sizes.size());
        QCOMPARE(c->itemText(0), QString::number(sizes.first()));
    }
    QCOMPARE(w.ui->tableMedia->columnWidth(0), 300);
    QCOMPARE(w.ui->tableMedia->columnWidth(3), 60);
    QCOMPARE(w.ui->tableLinkDevice->columnWidth(1), 90);
    QCOMPARE(w.ui->twTask_run->columnWidth(3), 200);
    QCOMPARE(w.ui->twProgram->columnCount(), 1);
    QVERIFY(w.ui->twProgram->isHeaderHidden());
    QCOMPARE(w.ui->twDevices->columnCount(), 2);
    QCOMPARE(w.ui->scrollShow->palette().color(w.ui->scrollShow->backgroundRole()), QColor(Qt::white));
    QVERIFY(w.ui->scrollShow->autoFillBackground());

    // Status bar: info, size, selected, then the connection label taking the free width.
    QList<QLabel *> labels = w.ui->statusBar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    labels.erase(std::remove_if(labels.begin(), labels.end(),
                                [&](QLabel *l) {
                                    return l != w.lbStatusInfo && l != w.lbStatusSize && l != w.lbStatusSelected
                                           && l != w.lbStatusLink;
                                }),
                 labels.end());
    QCOMPARE(labels.size(), 4);
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.lbStatusInfo->x() < w.lbStatusSize->x());
    QVERIFY(w.lbStatusSize->x() < w.lbStatusSelected->x());
    QVERIFY(w.lbStatusSelected->x() < w.lbStatusLink->x());
    QVERIFY(w.lbStatusLink->width() > w.width() / 2);
    QCOMPARE(w.lbStatusLink->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(w.lbStatusInfo->alignment(), Qt::Alignment(Qt::AlignCenter));

    // Editing widgets switch together.
    w.setEditEnabled(false);
    QVERIFY(!w.ui->twDevices->isEnabled() && !w.ui->twProgram->isEnabled() && !w.ui->swShow->isEnabled());
    w.setEditEnabled(true);
    QVERIFY(w.ui->twDevices->isEnabled() && w.ui->twProgram->isEnabled() && w.ui->swShow->isEnabled());
    QCOMPARE(gCurScreenIndex, -1);
}

void tst_MainWindowFrame::managementMenuAndInfoPageFollowTheMode_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("showRT");
    QTest::newRow("local network") << false << false;
    QTest::newRow("server, real-time shown") << true << true;
}

void tst_MainWindowFrame::managementMenuAndInfoPageFollowTheMode()
{
    QFETCH(bool, server);
    QFETCH(bool, showRT);
    gDMCenter->bLinkSvr = server;
    gSetting.ShowRT = showRT;
    MainWindow w;
    gSetting.ShowRT = false;
    QCOMPARE(w.ui->menu_M->isEnabled(), server);
    QCOMPARE(w.ui->swInfo->currentIndex(), server ? 1 : 0);
    QCOMPARE(w.ui->actionRTFresh->isVisible(), showRT);
    w.loadLanguage();
    QCOMPARE(w.ui->actionSearch->text(), server ? QStringLiteral("Update") : QStringLiteral("Search"));
}

void tst_MainWindowFrame::startTimerRunsOnce()
{
    MainWindow w;
    QVERIFY(w.p_startTimer->isActive());
    QCOMPARE(w.p_startTimer->interval(), 1000);
    // What matters below is that it fires once: a shorter interval (the timer starts again with
    // it) spares the case a second, and "not again" is then several intervals long.
    const int interval = 40;
    w.p_startTimer->setInterval(interval);
    w.lbStatusLink->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!w.p_startTimer->isActive(), 3000);
    // begin() has run: the connection text is there, and the timer does not fire again.
    QCOMPARE(w.lbStatusLink->text(), QStringLiteral("Local:") + gDMCenter->strLocalIP);
    w.lbStatusLink->clear();
    QTest::qWait(5 * interval);
    QVERIFY(w.lbStatusLink->text().isEmpty());
}

void tst_MainWindowFrame::aboutBoxIsOneInstance()
{
    auto *w = makeWindow();
    QVERIFY(!gDlgAbout);
    w->ui->actionAbout->trigger();
    QVERIFY(gDlgAbout);
    dAbout *first = gDlgAbout;
    QVERIFY(first->isVisible());
    QCOMPARE(first->parentWidget(), w);
    QCOMPARE(first->windowTitle(), QStringLiteral("About"));
    QCOMPARE(first->btnOK->text(), QStringLiteral("OK"));
    QCOMPARE(first->lbInfo->text(), QStringLiteral("Karvello V2.8"));
    QCOMPARE(first->size(), QSize(320, 200));
    QVERIFY(!first->lbIcon->autoFillBackground()); // no images/logo.png here: no picture
    first->btnOK->click();
    QVERIFY(!first->isVisible());
    w->ui->actionAbout->trigger();
    QCOMPARE(gDlgAbout, first);
    QVERIFY(first->isVisible());
    // A language switch reaches the open box at once.
    gTextMap->insert(QStringLiteral("About"), QString::fromUtf8("关于"));
    gTextMap->insert(QStringLiteral("OK"), QString::fromUtf8("确定"));
    emit w->updateLanguage();
    QCOMPARE(first->windowTitle(), QString::fromUtf8("关于"));
    QCOMPARE(first->btnOK->text(), QString::fromUtf8("确定"));
    QPointer<dAbout> guard(first);
    delete w;
    QVERIFY(!guard);
    QVERIFY(!gDlgAbout);

    // With the shipped logo the icon label is filled with it, scaled to the label.
    QDir().mkpath(QStringLiteral("images"));
    QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/images/logo.png"), QStringLiteral("images/logo.png")));
    dAbout box;
    QVERIFY(box.lbIcon->autoFillBackground());
    const QBrush brush = box.lbIcon->palette().brush(QPalette::Inactive, box.lbIcon->backgroundRole());
    QCOMPARE(brush.texture().size(), QSize(64, 64));
    QVERIFY(box.isModal());
    QDir(QStringLiteral("images")).removeRecursively();
}

void tst_MainWindowFrame::upgradeDialogListsFilesAndIsReused()
{
    QDir().mkpath(QStringLiteral("upgrade"));
    for (const char *name : {"b.dvt", "A.DVT", "c.txt"}) {
        QFile f(QStringLiteral("upgrade/") + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto *w = makeWindow();
    QStringList seen;
    int opened = 0;
    // The operator reads the list and leaves with Exit.
    const auto savedDialog = gPromptDialog;
    gPromptDialog = [&](QDialog *d) {
        auto *dialog = qobject_cast<CDlgUpgrade *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        ++opened;
        seen.clear();
        for (int i = 0; i < dialog->lwUpgradeFile->count(); ++i)
            seen << dialog->lwUpgradeFile->item(i)->text();
        dialog->btnExit->click();
        return dialog->result();
    };
    w->ui->actionUpgrade->trigger();
    QCOMPARE(opened, 1);
    QCOMPARE(seen, QStringList({"A.DVT", "b.dvt"}));
    CDlgUpgrade *first = gDlgUpgrade;
    QVERIFY(!first->parentWidget());
    QCOMPARE(first->lwUpgradeFile->currentRow(), 0);
    QCOMPARE(first->lwUpgradeFile->item(0)->toolTip(), QDir::current().absoluteFilePath(QStringLiteral("upgrade/A.DVT")));

    // Reused, and its lists are refreshed at every opening.
    QFile::remove(QStringLiteral("upgrade/b.dvt"));
    w->ui->actionUpgrade->trigger();
    QCOMPARE(opened, 2);
    QCOMPARE(gDlgUpgrade, first);
    QCOMPARE(seen, QStringList({"A.DVT"}));
    QVERIFY(!first->isVisible());
    gPromptDialog = savedDialog;
    QPointer<CDlgUpgrade> guard(first);
    delete w;
    QVERIFY(!guard);
    QDir(QStringLiteral("upgrade")).removeRecursively();
}

void tst_MainWindowFrame::updateActionPassesTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("updater");
    QTest::addColumn<int>("third"); // -1: the updater is not started, the operator is told why
    QTest::newRow("chinese") << "chinese" << "AutoUpdate" << 1;
    QTest::newRow("english") << "english" << "AutoUpdate" << 0;
    QTest::newRow("Chinese differs in case") << "Chinese" << "AutoUpdate" << 0;
    QTest::newRow("no updater set") << "english" << "" << -1;
}

void tst_MainWindowFrame::updateActionPassesTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, updater);
    QFETCH(int, third);
    QList<QVariantList> calls;
    MainWindow::autoUpdate = [&](int a, int b, int c, const QString &folder) { calls << QVariantList{a, b, c, folder}; };
    QStringList told;
    const auto savedShow = gPromptInformation;
    gPromptInformation = [&told](QWidget *, const QString &, const QString &text) { told << text; };
    const QString saved = gSetting.Language;
    const QString savedUpdater = gSetting.Updater;
    gSetting.Language = language;
    gSetting.Updater = updater;
    MainWindow w;
    w.ui->actionUpdate->trigger();
    gSetting.Language = saved;
    gSetting.Updater = savedUpdater;
    gPromptInformation = savedShow;
    MainWindow::autoUpdate = nullptr;
    if (third < 0) {
        QVERIFY(calls.isEmpty());
        QCOMPARE(told, QStringList{langText(QStringLiteral("NoUpdater"), QStringLiteral("NoUpdater"))});
        return;
    }
    QVERIFY(told.isEmpty());
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0], (QVariantList{0, 1, third, QString()}));
}

void tst_MainWindowFrame::taskMenuOnlyOnRightButton_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("menu");
    QTest::newRow("left button") << int(Qt::LeftButton) << false;
    QTest::newRow("right button") << int(Qt::RightButton) << true;
    QTest::newRow("left and right together") << int(Qt::LeftButton | Qt::RightButton) << false;
}

void tst_MainWindowFrame::taskMenuOnlyOnRightButton()
{
    QFETCH(int, buttons);
    QFETCH(bool, menu);
    MainWindow w;
    QVERIFY(showTaskTable(w));
    w.ui->twTask_run->setRowCount(1);
    auto *item = new QTableWidgetItem(QStringLiteral("task"));
    w.ui->twTask_run->setItem(0, 0, item);

    QStringList shown;
    const auto savedMenu = gPromptMenu;
    gPromptMenu = [&](QMenu *popup) {
        for (QAction *a : popup->actions())
            shown << a->objectName();
        QCOMPARE(popup->parentWidget(), static_cast<QWidget *>(w.ui->twTask_run));
    };
    // Presses go through the window, so the application's button state is what a real press gives.
    QWindow *window = w.windowHandle();
    const QPoint at = w.ui->twTask_run->viewport()->mapTo(&w, w.ui->twTask_run->visualItemRect(item).center());
    QSignalSpy pressSpy(w.ui->twTask_run, SIGNAL(itemPressed(QTableWidgetItem *)));
    QList<Qt::MouseButton> pressed;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
        if (buttons & b) {
            QTest::mousePress(window, b, Qt::NoModifier, at);
            pressed << b;
        }
    }
    QCOMPARE(pressSpy.size(), pressed.size());
    for (Qt::MouseButton b : pressed)
        QTest::mouseRelease(window, b, Qt::NoModifier, at);
    if (menu)
        QCOMPARE(shown, QStringList({"actionClear_task", "actionClearAll_task"}));
    else
        QVERIFY(shown.isEmpty());
    // No item: no menu either.
    shown.clear();
    emit w.ui->twTask_run->customContextMenuRequested(QPoint(1, w.ui->twTask_run->viewport()->height() - 2));
    QVERIFY(shown.isEmpty());
    QVERIFY(!QApplication::activePopupWidget());
    gPromptMenu = savedMenu;
}

// Clear takes away the row that was pressed: it runs once the press and the menu are over, not
// from inside the press (the table's item would go while its own press is handed out).
void tst_MainWindowFrame::taskMenuActsAfterThePress()
{
    MainWindow w;
    QVERIFY(showTaskTable(w));
    w.ui->twTask_run->setRowCount(2);
    w.ui->twTask_run->setItem(0, 0, new QTableWidgetItem(QStringLiteral("first")));
    w.ui->twTask_run->setItem(1, 0, new QTableWidgetItem(QStringLiteral("second")));
    QTableWidgetItem *pressed = w.ui->twTask_run->item(1, 0);

    int rowsInMenu = -1;
    const auto savedMenu = gPromptMenu;
    gPromptMenu = [&](QMenu *popup) {
        rowsInMenu = w.ui->twTask_run->rowCount();
        for (QAction *a : popup->actions()) {
            if (a->objectName() == QLatin1String("actionClear_task"))
                a->trigger();
        }
    };
    QSignalSpy cleared(w.ui->actionClear_task, &QAction::triggered);
    // The right press makes the row current, then the window hands the table the context-menu
    // request, as the platform's window does after a right press.
    QWidget *viewport = w.ui->twTask_run->viewport();
    const QPoint at = w.ui->twTask_run->visualItemRect(pressed).center();
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &request);
    // The menu was chosen inside the request; its action has not run yet.
    QCOMPARE(rowsInMenu, 2);
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(w.ui->twTask_run->rowCount(), 2);
    QCOMPARE(w.ui->twTask_run->item(1, 0), pressed);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
    QTRY_COMPARE(cleared.count(), 1);
    QCOMPARE(w.ui->twTask_run->rowCount(), 1);
    QCOMPARE(w.ui->twTask_run->item(0, 0)->text(), QStringLiteral("first"));
    gPromptMenu = savedMenu;
}

void tst_MainWindowFrame::resizeRecentresEveryScreen()
{
    auto *w = makeWindow();
    w->resize(900, 600);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QWidget *area = w->ui->scrollShow->widget();
    area->resize(600, 400);
    CLedScreen *a = addScreen(w, 64, 32);
    CLedScreen *b = addScreen(w, 128, 64);
    a->move(0, 0);
    b->move(0, 0);
    w->resize(1000, 700);
    QTRY_COMPARE(a->pos(), QPoint((area->width() - a->width()) / 2, (area->height() - a->height()) / 2));
    QCOMPARE(b->pos(), QPoint((area->width() - b->width()) / 2, (area->height() - b->height()) / 2));
    delete w;
}

void tst_MainWindowFrame::playerReleasedAfterItsWidgets()
{
    auto *w = makeWindow();
    QVERIFY(gVlcInstance);
    CLedScreen *screen = addScreen(w, 64, 32);
    auto *player = new CVLC_SDLPlayer(screen->displayArea);
    bool stateAliveWhenWidgetWent = false;
    connect(player, &QObject::destroyed, [&]() { stateAliveWhenWidgetWent = gVlcInstance != nullptr; });
    delete w;
    QVERIFY(stateAliveWhenWidgetWent);
    QVERIFY(!gVlcInstance);
    QVERIFY(gScreenList->isEmpty());
}

// Every action of the form answers when chosen: its own handler, or a short word that it is not
// there yet (shown once, titled with the action's text, in the language file's words).
void tst_MainWindowFrame::everyActionDoesSomething()
{
    struct ReceiverCount : QObject
    {
        static int of(const QObject *o, const char *signal) { return (o->*(&ReceiverCount::receivers))(signal); }
    };
    std::unique_ptr<MainWindow> w(makeWindow());
    QVERIFY(w);
    int actions = 0;
    for (QAction *a : w->findChildren<QAction *>()) {
        if (!a->objectName().startsWith(QLatin1String("action")) || a->menu())
            continue;
        ++actions;
        QVERIFY2(ReceiverCount::of(a, SIGNAL(triggered(bool))) + ReceiverCount::of(a, SIGNAL(toggled(bool))) > 0,
                 qPrintable(a->objectName()));
    }
    QVERIFY(actions > 50);

    // An action without a handler gets the word; marking again adds nothing to any action.
    auto *probe = new QAction(QStringLiteral("&Probe"), w.get());
    probe->setObjectName(QStringLiteral("actionProbe"));
    const int saveReceivers = ReceiverCount::of(w->ui->actionSave, SIGNAL(triggered(bool)));
    w->markUnbuiltActions();
    w->markUnbuiltActions();
    QList<Question> shown;
    const auto savedShow = gPromptInformation;
    gPromptInformation = [&shown](QWidget *, const QString &title, const QString &text) {
        shown << Question{title, text, {}};
    };
    probe->trigger();
    // Recent projects is a menu of its own now, not an entry without a function.
    w->ui->actionReopen->trigger();
    gPromptInformation = savedShow;
    QVERIFY(w->ui->actionReopen->menu());
    QCOMPARE(shown.size(), 1);
    // The title is the entry's text without its mnemonic.
    QCOMPARE(shown[0].title, QStringLiteral("Probe"));
    QCOMPARE(shown[0].text, langText(QStringLiteral("NotBuilt"), QStringLiteral("NotBuilt")));
    QCOMPARE(ReceiverCount::of(w->ui->actionSave, SIGNAL(triggered(bool))), saveReceivers);
}

void tst_MainWindowFrame::firstPlacement_data()
{
    QTest::addColumn<QSize>("least");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QRect>("geometry");
    const QSize least(1058, 642);
    QTest::newRow("1600x1000 screen: four fifths, centred")
        << least << QRect(0, 0, 1600, 960) << false << QRect(160, 96, 1280, 768);
    QTest::newRow("screen right of another") << least << QRect(1920, 0, 1600, 960) << false << QRect(2080, 96, 1280, 768);
    QTest::newRow("4K screen") << least << QRect(0, 0, 3840, 2110) << false << QRect(384, 211, 3072, 1688);
    QTest::newRow("1366x768 laptop: maximised") << least << QRect(0, 0, 1366, 738) << true << QRect(0, 0, 1366, 738);
    QTest::newRow("1024x768: maximised") << least << QRect(0, 0, 1024, 740) << true << QRect(0, 0, 1024, 740);
    QTest::newRow("wide but low: maximised") << least << QRect(0, 0, 2560, 760) << true << QRect(0, 0, 2560, 760);
    QTest::newRow("no screen known") << least << QRect() << false << QRect(QPoint(0, 0), least);
}

// The first start on a screen: most of a large screen, centred; all of a small one.
void tst_MainWindowFrame::firstPlacement()
{
    QFETCH(QSize, least);
    QFETCH(QRect, available);
    QFETCH(bool, maximised);
    QFETCH(QRect, geometry);
    const MainWindow::FirstPlacement placement = MainWindow::firstPlacement(least, available);
    QCOMPARE(placement.maximised, maximised);
    QCOMPARE(placement.geometry, geometry);
    if (!available.isEmpty())
        QVERIFY(available.contains(placement.geometry));
    QVERIFY(placement.geometry.width() >= least.width() || maximised);
}

// The window opens where and as large as the last session left it, maximised if it was, with its
// tool bars where they were; the first start, with nothing kept, fits it to its screen.
void tst_MainWindowFrame::placementKeptAcrossRestarts()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect available = screen->availableGeometry();
    // The settings are kept in a file that is there (none is made).
    {
        QFile ini(settingFile());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[setting]\nLanguage=english\n");
    }

    std::unique_ptr<MainWindow> w(makeWindow());
    w->restoreWindowPlacement();
    const MainWindow::FirstPlacement first =
        MainWindow::firstPlacement(w->size().expandedTo(w->minimumSizeHint()), available);
    QCOMPARE(bool(w->windowState() & Qt::WindowMaximized), first.maximised);
    if (!first.maximised)
        QCOMPARE(w->geometry(), first.geometry);

    // A size and place of the operator's: the window at its least size, a little off the screen's
    // corner, below where a title bar goes (the test's screen is hardly larger than that).
    w->setWindowState(Qt::WindowNoState);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    w->setGeometry(QRect(available.topLeft() + QPoint(7, 31), least));
    QTRY_COMPARE(w->geometry().topLeft(), available.topLeft() + QPoint(7, 31));
    const QRect chosen = w->geometry();
    QVERIFY(chosen.intersects(available));
    w->addToolBar(Qt::LeftToolBarArea, w->toolBarEdit);
    QVERIFY(w->close());
    {
        CIniSettings ini(settingFile());
        QVERIFY(!ini.text(QStringLiteral("setting/WindowGeometry")).isEmpty());
        QVERIFY(!ini.text(QStringLiteral("setting/WindowState")).isEmpty());
    }
    w.reset();

    w.reset(makeWindow());
    w->restoreWindowPlacement();
    QVERIFY(!(w->windowState() & Qt::WindowMaximized));
    QCOMPARE(w->geometry(), chosen);
    QCOMPARE(w->toolBarArea(w->toolBarEdit), Qt::LeftToolBarArea);

    // Maximised, it comes back maximised.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // (The tool bar at the side makes the least width larger: the window grows to it.)
    const QRect beforeMaximised = w->geometry();
    w->showMaximized();
    QTRY_VERIFY(w->isMaximized());
    QVERIFY(w->close());
    w.reset();
    w.reset(makeWindow());
    w->restoreWindowPlacement();
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    // Leaving the maximised state gives back the size and place the operator had chosen.
    QCOMPARE(w->normalGeometry(), beforeMaximised);
    w->show();
    QTRY_VERIFY(w->isMaximized());
}

// Drags the splitter's handle before the pane at index by delta pixels along the splitter, as the
// operator's mouse does: a press on the handle, moves with the button held, a release. The mouse
// moves over the screen; the handle follows it.
static void dragHandle(QSplitter *splitter, int index, int delta)
{
    QSplitterHandle *handle = splitter->handle(index);
    const QPoint from = handle->rect().center();
    const QPoint start = handle->mapToGlobal(from);
    const bool across = splitter->orientation() == Qt::Horizontal;
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = start + (across ? QPoint(delta * i / steps, 0) : QPoint(0, delta * i / steps));
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    const QPoint to = start + (across ? QPoint(delta, 0) : QPoint(0, delta));
    QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(to), to, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

void tst_MainWindowFrame::panesDraggedAndKept_data()
{
    // Which splitter (0 the trees and the canvas side by side, 1 the canvas over the property
    // strip), the handle dragged (the one before the pane of that index), how far (pixels, or
    // eighths of the strip's height for the strip), and what each pane gains.
    QTest::addColumn<int>("splitter");
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QList<int>>("gain");
    QTest::newRow("program tree wider") << 0 << 1 << 90 << QList<int>{90, -90, 0};
    QTest::newRow("program tree narrower") << 0 << 1 << -60 << QList<int>{-60, 60, 0};
    QTest::newRow("device tree wider") << 0 << 2 << -70 << QList<int>{0, -70, 70};
    // Past its least width a tree stops there: it never goes out of sight.
    QTest::newRow("program tree dragged past its least width") << 0 << 1 << -400 << QList<int>{-100, 100, 0};
    // The strip dragged down a little stays whole; past half of it, it is put away and the
    // canvas takes its height.
    QTest::newRow("strip dragged a little") << 1 << 1 << 2 << QList<int>{0, 0};
    QTest::newRow("strip put away") << 1 << 1 << 6 << QList<int>{1, -1};
}

// The operator drags the panes' borders; the window closes and opens again with the sizes given.
void tst_MainWindowFrame::panesDraggedAndKept()
{
    QFETCH(int, splitter);
    QFETCH(int, handle);
    QFETCH(int, delta);
    QFETCH(QList<int>, gain);
    {
        QFile ini(settingFile());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[setting]\nLanguage=english\n");
    }
    std::unique_ptr<MainWindow> w(makeWindow());
    w->restoreWindowPlacement();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const auto splitterOf = [splitter](MainWindow *window) {
        return splitter == 0 ? window->paneSplitter() : window->stripSplitter();
    };
    const auto otherOf = [splitter](MainWindow *window) {
        return splitter == 0 ? window->stripSplitter() : window->paneSplitter();
    };
    // The trees start as wide as the first start makes them.
    QCOMPARE(w->paneSplitter()->sizes().first(), 200);
    QCOMPARE(w->paneSplitter()->sizes().last(), 200);
    QSplitter *s = splitterOf(w.get());
    const QList<int> before = s->sizes();
    QVERIFY(before.at(1) > 0);
    if (splitter == 1)
        delta = before.at(1) * delta / 8;
    QList<int> expected = before;
    if (splitter == 1 && gain.at(1) < 0) {
        expected = {before.at(0) + before.at(1), 0};
    } else {
        for (int i = 0; i < gain.size(); ++i)
            expected[i] += gain.at(i);
    }
    dragHandle(s, handle, delta);
    const QList<int> dragged = s->sizes();
    QCOMPARE(dragged, expected);
    const QList<int> otherBefore = otherOf(w.get())->sizes();
    QVERIFY(w->close());
    w.reset();

    w.reset(makeWindow());
    w->restoreWindowPlacement();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_COMPARE(splitterOf(w.get())->sizes(), dragged);
    QCOMPARE(otherOf(w.get())->sizes(), otherBefore);
}

void tst_MainWindowFrame::undoAndRedoOnTheToolBar_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

// Undo and redo are tool-bar buttons like the others of the top row, named under their icons in
// the window's language; their keys stay theirs.
void tst_MainWindowFrame::undoAndRedoOnTheToolBar()
{
    QFETCH(QString, language);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    loadGlobalText();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QToolBar *bar = w->toolBarEdit;
    QVERIFY(bar);
    QCOMPARE(w->toolBarArea(bar), Qt::TopToolBarArea);
    QVERIFY(!w->statusBar()->isAncestorOf(bar));
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(bar->iconSize(), w->ui->toolBar->iconSize());
    std::unique_ptr<CFreeNode> words(gLanguageDoc->findPath(QStringLiteral("MainWindow")));
    QVERIFY(words);
    for (QAction *action : {w->actionUndo, w->actionRedo}) {
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
        QVERIFY2(button && button->isVisible(), qPrintable(action->objectName()));
        std::unique_ptr<CFreeNode> word(words->findPath(action->objectName()));
        QVERIFY(word);
        QCOMPARE(button->text(), word->attribute(QStringLiteral("text")));
        QVERIFY(button->height() >= 48);
    }
    QVERIFY(w->actionUndo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
    QVERIFY(w->actionRedo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
    // Nothing of the row is folded away at the default size.
    for (QToolBar *top : w->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->toolBarArea(top) != Qt::TopToolBarArea)
            continue;
        for (QAction *a : top->actions()) {
            if (a->isVisible() && !a->isSeparator())
                QVERIFY2(top->widgetForAction(a)->isVisible(), qPrintable(a->objectName()));
        }
    }
    gLanguageDoc->setContent(QStringLiteral("<Language/>"));
    loadGlobalText();
}

QTEST_MAIN(tst_MainWindowFrame)
#include "tst_mainwindowframe.moc"
