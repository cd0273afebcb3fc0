#include "mainwindow.h"
#include "filekind.h"
#include "cdlglog.h"

#include "waittimes.h"

#include "appglobals.h"
#include "busyguard.h"
#include "cdlgupdatewait.h"
#include "cdlgupgrade.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cledanimatecatalogue.h"
#include "effectcombo.h"
#include "cled_device.h"
#include "cledscreen.h"
#include "cvlc_sdlplayer.h"
#include "devicetreehelpers.h"
#include "dabout.h"
#include "dsendtousb.h"
#include "dsetting.h"
#include "language.h"
#include "localsearchrun.h"
#include "lunartext.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "filehelpers.h"
#include "picturereader.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalMapper>
#include <QThread>
#include <QTimer>
#include <utility>

dSetting *gDlgSetting = nullptr;
QDialog *gDlgSendToUsb = nullptr;
dAbout *gDlgAbout = nullptr;
CDlgUpgrade *gDlgUpgrade = nullptr;
CDlgLog *gDlgLog = nullptr;
QDialog *gDlgManage = nullptr;

std::function<void(int, int, int, const QString &)> MainWindow::autoUpdate;

namespace {

void makeRadioSet(QWidget *owner, std::initializer_list<QAbstractButton *> buttons)
{
    auto *group = new QButtonGroup(owner);
    group->setExclusive(true);
    for (QAbstractButton *b : buttons)
        group->addButton(b);
}

QLabel *makeStatusLabel(Qt::Alignment alignment)
{
    auto *label = new QLabel;
    label->setMinimumSize(label->sizeHint());
    label->setAlignment(alignment);
    return label;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    ui = new Ui_MainWindow;
    ui->setupUi(this);
    QCoreApplication::setApplicationVersion(gSetting.Version);
    refreshTitle();
    initLanguageMenu();
    connect(this, SIGNAL(updateLanguage()), this, SLOT(loadLanguage()));

    bFillingPage = false;
    p_mapLocalIp = nullptr;
    p_formatThread = nullptr;
    gCurScreenIndex = -1;

    ui->centralWidget->setLayout(ui->gridLayout);
    installPaneSplitters();
    ui->twProgram->setColumnCount(1);
    ui->twProgram->setHeaderHidden(true);
    installTreeRename();
    ui->twDevices->setColumnCount(2);
    ui->twDevices->setHeaderHidden(true);
    ui->twDevices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    fillBackground(ui->scrollShow, QColor(255, 255, 255, 255));
    p_copyProgram = nullptr;
    bSearchTimeOut = false;

    // Program page: the period switch enables the period box; each radio pair runs one slot.
    connect(ui->cbPeriod, SIGNAL(toggled(bool)), ui->gbPlayPeriod, SLOT(setEnabled(bool)));
    makeRadioSet(this, {ui->rbPlayTime, ui->rbPlayCount});
    makeRadioSet(this, {ui->rbBackground_Color, ui->rbBackground_Graphic});
    connect(ui->rbPlayTime, SIGNAL(clicked()), this, SLOT(on_rbPlayCount_clicked()));
    connect(ui->rbBackground_Graphic, SIGNAL(clicked()), this, SLOT(on_rbBackground_Color_clicked()));
    // The play length is a duration, not a time of day: hours, minutes and seconds in every
    // language, never a clock time with its AM or PM.
    ui->tePlayTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    // Week days: one slot, told the day by the mapper (Monday 0 ... Sunday 6).
    p_weekMapper = new QSignalMapper(this);
    const QList<QCheckBox *> days = {ui->cbMonday, ui->cbTuesday, ui->cbWednesday, ui->cbThursday,
                                     ui->cbFriday, ui->cbSaturday, ui->cbSunday};
    for (int i = 0; i < days.size(); ++i) {
        connect(days[i], SIGNAL(clicked()), p_weekMapper, SLOT(map()));
        p_weekMapper->setMapping(days[i], i);
    }
    connect(p_weekMapper, SIGNAL(mapped(int)), this, SLOT(WeekChanged(int)));
    ui->cbPeriod->toggle();

    // Text page.
    makeRadioSet(this, {ui->rbContinuous_ToLeft, ui->rbContinuous_ToTop, ui->rbContinuous_ToRight});
    fillNumberCombo(ui->cbbContinuous_Speed, 1, 10, 1);
    initTextPage();
    connectEffectPages();

    // Tables.
    ui->tableMedia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableMedia->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableMedia->resizeColumnsToContents();
    const int mediaWidths[] = {300, 200, 100, 60};
    for (int c = 0; c < 4; ++c)
        ui->tableMedia->setColumnWidth(c, mediaWidths[c]);
    ui->tableLinkDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableLinkDevice->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableLinkDevice->setColumnWidth(1, 90);
    ui->tableLinkDevice->setColumnWidth(2, 48);
    ui->tableLinkDevice->setColumnWidth(3, 48);
    ui->twTask_run->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->twTask_run->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->twTask_run->resizeColumnsToContents();
    const int taskWidths[] = {100, 160, 80, 200, 80, 80, 80};
    for (int c = 0; c < 7; ++c)
        ui->twTask_run->setColumnWidth(c, taskWidths[c]);

    CVLC_SDLPlayer::init();

    // Clock page: radio sets, the dial box follows the analog mode, the time line needs the text
    // mode, and each text line's check box enables that line's controls.
    makeRadioSet(this, {ui->rbClockAnalog, ui->rbClockText});
    makeRadioSet(this, {ui->rbClockPixmap, ui->rbClockTicks});
    makeRadioSet(this, {ui->rbClockAlignBottom, ui->rbClockAlignCenter, ui->rbClockAlignTop});
    connect(ui->rbClockAnalog, SIGNAL(toggled(bool)), ui->gbClockBackground, SLOT(setVisible(bool)));
    connect(ui->rbClockText, SIGNAL(toggled(bool)), ui->cbClockTime, SLOT(setEnabled(bool)));
    connect(ui->rbClockText, SIGNAL(clicked()), this, SLOT(on_rbClockAnalog_clicked()));
    connect(ui->rbClockPixmap, SIGNAL(clicked()), this, SLOT(on_rbClockTicks_clicked()));
    connect(ui->rbClockAlignTop, SIGNAL(clicked()), this, SLOT(on_rbClockAlignBottom_clicked()));
    connect(ui->rbClockAlignCenter, SIGNAL(clicked()), this, SLOT(on_rbClockAlignBottom_clicked()));
    struct ClockLine
    {
        QCheckBox *check;
        QList<QWidget *> controls;
    };
    const ClockLine lines[] = {
        {ui->cbLunar, {ui->cbb_sizeLunar, ui->cbb_font_lunar, ui->btn_colorLunar, ui->sb_clockSort_lunar}},
        {ui->cbClockDate, {ui->cbbFormatDate, ui->cbb_sizeClockDate, ui->cbb_font_date, ui->btn_colorDate, ui->sb_clockSort_date}},
        {ui->cbClockWeek, {ui->cbbFormatWeek, ui->cbb_sizeClockWeek, ui->cbb_font_week, ui->btn_colorWeek, ui->sb_clockSort_week}},
        {ui->cbClockTime, {ui->cbbFormatTime, ui->cbb_sizeClockTime, ui->cbb_font_time, ui->btn_colorTime, ui->sb_clockSort_time}},
    };
    for (const ClockLine &line : lines)
        for (QWidget *control : line.controls)
            connect(line.check, SIGNAL(toggled(bool)), control, SLOT(setEnabled(bool)));
    initFormatLists();
    showSignClockZone();

    // Count page: the partners of the direction, unit and scale controls share their slots.
    connect(ui->rbForword, SIGNAL(clicked()), this, SLOT(on_rbReverse_clicked()));
    connect(ui->cbHour, SIGNAL(clicked()), this, SLOT(on_cbDay_clicked()));
    connect(ui->cbMinute, SIGNAL(clicked()), this, SLOT(on_cbDay_clicked()));
    connect(ui->cbSecond, SIGNAL(clicked()), this, SLOT(on_cbDay_clicked()));
    connect(ui->rbFahrenheit, SIGNAL(clicked()), this, SLOT(on_rbCelsius_clicked()));
    connect(ui->dtTarget, SIGNAL(dateTimeChanged(QDateTime)), this, SLOT(on_dtTarget_editingFinished()));

    // Font sizes of the clock, counter and real-time pages.
    const QList<QComboBox *> sizeCombos = {ui->cbb_sizeClockDate, ui->cbb_sizeClockTime, ui->cbb_sizeClockWeek,
                                           ui->cbb_sizeLunar, ui->cbb_sizeScaleNumber, ui->cbb_sizeAppend_front,
                                           ui->cbb_sizeAppend_behind, ui->cbb_sizeNumber, ui->cbb_sizeUnit,
                                           ui->cbb_size_res};
    for (int size : QFontDatabase::standardSizes())
        for (QComboBox *combo : sizeCombos)
            combo->addItem(QString::number(size));

    // Real-time page.
    connect(ui->cbRectReset, SIGNAL(toggled(bool)), ui->gbRectReset, SLOT(setEnabled(bool)));
    connect(ui->cbPartRes, SIGNAL(toggled(bool)), ui->edtTask, SLOT(setEnabled(bool)));
    connect(ui->cbNo_stretch, SIGNAL(toggled(bool)), ui->gbAlign, SLOT(setEnabled(bool)));
    connect(ui->cbPlayTime_rt, SIGNAL(toggled(bool)), ui->sbPlayTime_rt, SLOT(setEnabled(bool)));
    // The page opens on its first tab, the resources the other two use.
    ui->twRTFresh->setCurrentIndex(0);

    gDlgSetting = nullptr;
    gDlgSendToUsb = nullptr;
    gDlgAbout = nullptr;
    gDlgUpgrade = nullptr;
    gDlgLog = nullptr;
    gDlgManage = nullptr;

    const bool server = gDMCenter && gDMCenter->bLinkSvr;
    ui->menu_M->setEnabled(server);
    if (gDMCenter)
        connect(gDMCenter, SIGNAL(connectChange()), this, SLOT(connectChange()));
    if (gDMCenter)
        connect(gDMCenter, SIGNAL(addTask(CTaskInfo*)), this, SLOT(addTaskInfo(CTaskInfo*)));
    // The list request of a search waits for the link being opened; a link that cannot be opened
    // ends the search's wait as a link that was down ends it. Told inside the socket's own error
    // signal: the wait's end (a box) follows from the event loop (svrLinkFailed).
    if (gDMCenter)
        connect(gDMCenter, &CDMCenter::linkFailed, this, &MainWindow::svrLinkFailed);
    ui->twTask_run->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->twTask_run, &QWidget::customContextMenuRequested, this, &MainWindow::taskMenuRequested);
    ui->twProgram->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->twProgram, &QWidget::customContextMenuRequested, this, &MainWindow::programMenuRequested);

    lbStatusInfo = makeStatusLabel(Qt::AlignCenter);
    ui->statusBar->addWidget(lbStatusInfo, 0);
    qApp->installEventFilter(this);
    lbStatusSize = makeStatusLabel(Qt::AlignCenter);
    ui->statusBar->addWidget(lbStatusSize, 0);
    lbStatusSelected = makeStatusLabel(Qt::AlignCenter);
    ui->statusBar->addWidget(lbStatusSelected, 0);
    lbStatusLink = makeStatusLabel(Qt::AlignRight | Qt::AlignVCenter);
    ui->statusBar->insertWidget(3, lbStatusLink, 4);

    p_mapDevItem = new QMap<QByteArray, QTreeWidgetItem *>;
    // The device tree's check boxes are the device selection; choosing a project selects the
    // devices linked to it.
    connectDeviceTree(true);
    installLinkSelection();
    ui->swInfo->setCurrentIndex(server ? 1 : 0);

    p_startTimer = new QTimer(this);
    p_startTimer->setSingleShot(true);
    connect(p_startTimer, SIGNAL(timeout()), this, SLOT(begin()));
    p_startTimer->start(1000);

    ui->actionRTFresh->setVisible(gSetting.ShowRT);
    bDhcpStarted = false;
    initRecentMenu();
    installPropertyScroll();
    markUnbuiltActions();
    initHistory();

    connect(CBusyState::instance(), &CBusyState::busyChanged, this, &MainWindow::setBusy);
    if (CBusyState::busy())
        setBusy(true);
    // No project is open yet: the pages wait for one.
    refreshOpenProjects();
    // A refusal may be noted deep inside opening a project or on a worker thread: the message
    // comes from the event loop, once for all refusals of that moment.
    setRefusedPictureListener(this, [this]() {
        QMetaObject::invokeMethod(this, "showRefusedPictures", Qt::QueuedConnection);
    });
}

void MainWindow::showRefusedPictures()
{
    // A preview that comes back to a refused picture, or a size counted again, names it anew: the
    // operator hears of a file once, and again only once it changed.
    static const QRegularExpression sizeTail(QStringLiteral(" \\(\\d+ x \\d+\\)$"));
    QStringList refused;
    for (const QString &line : takeRefusedPictures()) {
        QString path = line;
        path.remove(sizeTail);
        const FileStamp stamp = fileStampThroughLinks(path);
        if (stamp.size >= 0) {
            const auto told = m_toldRefusals.constFind(line);
            if (told != m_toldRefusals.constEnd() && *told == stamp)
                continue;
            m_toldRefusals.insert(line, stamp);
        }
        refused << line;
    }
    if (refused.isEmpty())
        return;
    const QString text = langText(QStringLiteral("PictureTooLarge"), QStringLiteral("PictureTooLarge!"))
                             .arg(kMaxPictureSide)
                         + QLatin1Char('\n') + printableLines(refused);
    promptInformation(this, gSetting.Prompt, text);
}

MainWindow::~MainWindow()
{
    // An undo or redo still reading its lines is given up: its worker lets them go.
    if (m_pendingRestore.abandoned)
        m_pendingRestore.abandoned->store(true);
    // A search or network restart still waiting ends with the window: its busy state is released
    // while the window can still follow it, and none of its timers finds it afterwards.
    m_localSearch.reset();
    m_netRestart.reset();
    // A Save still waiting for its pictures is made now rather than lost with the window.
    if (std::exchange(m_saveWait, 0))
        saveAllProjects();
    // A project file a Send handed to the writer thread is on disk before the program may end.
    waitForProjectWrites();
    // A paste still writing its files never goes in: its worker stops, and nothing it wrote stays.
    dropAllPendingPastes();
    dropRefusedPictureListener(this);
    // A child of the window, deleted with it.
    gDlgUpdateWait = nullptr;
    if (p_mapDevItem) {
        p_mapDevItem->clear();
        delete p_mapDevItem;
        p_mapDevItem = nullptr;
    }
    if (p_startTimer) {
        p_startTimer->stop();
        delete p_startTimer;
        p_startTimer = nullptr;
    }
    stopFormatThread();
    // The clocks' lunar calendar; a later lunar date makes a new one.
    deleteCalendar();
    delete p_copyProgram;
    p_copyProgram = nullptr;
    delete p_copyRegion;
    p_copyRegion = nullptr;
    if (p_mapLocalIp) {
        p_mapLocalIp->clear();
        delete p_mapLocalIp;
        p_mapLocalIp = nullptr;
    }
    // The event loop has ended when the window goes: a deferred deletion would never run, so the
    // dialogs are deleted here, and the pointers cleared so that nothing reaches a deleted dialog.
    delete gDlgSetting;
    gDlgSetting = nullptr;
    delete gDlgSendToUsb;
    gDlgSendToUsb = nullptr;
    delete gDlgAbout;
    gDlgAbout = nullptr;
    delete gDlgUpgrade;
    gDlgUpgrade = nullptr;
    delete gDlgLog;
    gDlgLog = nullptr;
    delete gDlgManage;
    gDlgManage = nullptr;
    // Work of this window still waiting for an answer lets its busy state go when the window's
    // end is announced, after this body: the window no longer follows the state then.
    disconnect(CBusyState::instance(), nullptr, this, nullptr);
    releasePlayerAfterWidgets();
    delete ui;
    ui = nullptr;
}

void MainWindow::stopFormatThread()
{
    if (!p_formatThread)
        return;
    // The worker takes the interruption request as its stop flag: it drops its queue and kills a
    // running encoder. A worker that still does not end is left to the process's exit rather than
    // blocking it; a QThread must not be destroyed while it runs.
    p_formatThread->requestInterruption();
    if (p_formatThread->wait(gWaitTimes.formatThreadStopMs)) {
        delete p_formatThread;
        qDebug() << Q_FUNC_INFO << "p_formatThread close!";
    } else {
        qDebug() << Q_FUNC_INFO << "p_formatThread did not stop in" << gWaitTimes.formatThreadStopMs << "ms; left running";
    }
    p_formatThread = nullptr;
}

void MainWindow::releasePlayerAfterWidgets()
{
    // Every player widget lives below this window (the screens' media regions); the player's
    // shared state may only go once they are all gone. The screens were widgets of this window,
    // so the open-project list keeps no pointer to them.
    if (gScreenList) {
        const QList<CLedScreen *> screens = *gScreenList;
        gScreenList->clear();
        qDeleteAll(screens);
    }
    gCurScreenIndex = -1;
    const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
    CVLC_SDLPlayer::release();
}

void MainWindow::refreshTitle()
{
    QString mode = QStringLiteral("Local");
    if (gDMCenter && gDMCenter->bLinkSvr)
        mode = QStringLiteral("Server");
    else if (gDMCenter && gDMCenter->bNetDirect)
        mode = QStringLiteral("Direct");
    // A star in front while an open project has changes that are not saved.
    setWindowTitle((m_unsaved ? QStringLiteral("* ") : QString()) + gSetting.Title + QStringLiteral(" V")
                   + gSetting.Version + QStringLiteral("    ") + langText(mode, mode));
}

void MainWindow::setEditEnabled(bool enabled)
{
    m_editEnabled = enabled;
    applyTreesEnabled();
    ui->swShow->setEnabled(enabled);
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    if (!gScreenList)
        return;
    for (CLedScreen *screen : *gScreenList)
        screen->centerInParent();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A wait is under way below this call: the window and everything it owns must outlive it.
    if (CBusyState::busy()) {
        event->ignore();
        return;
    }
    // An undo or redo still reading its tables' lines is made first: the projects are saved as
    // the history has them.
    finishRestore();
    if (p_formatThread && p_formatThread->isRunning()) {
        const int answer = promptChoice(this, langText(QStringLiteral("Warning"), QStringLiteral("Warning")),
                                       WarningExitWhenLoadingMedia, {gSetting.OK, gSetting.Cancel});
        if (answer != 0) {
            event->ignore();
            return;
        }
    }
    QStringList failed;
    QStringList declined;
    // This save stands for a Save still waiting for its pictures too.
    m_saveWait = 0;
    if (!saveAllProjects(&failed, &declined) && !declined.isEmpty()) {
        // Cancel to replacing another project's file: the window stays open with the project, which
        // would otherwise be lost with it. A failure beside it is still said.
        if (!failed.isEmpty())
            promptInformation(this, gSetting.Prompt, ProjectFailedSave + QLatin1Char('\n') + failed.join(QLatin1Char('\n')));
        showSaveDeclined(declined);
        event->ignore();
        return;
    }
    if (!failed.isEmpty()) {
        // A project that could not be written would be lost with the window: the operator decides.
        const QString text = ProjectFailedSave + QLatin1Char('\n') + failed.join(QLatin1Char('\n'))
                             + QLatin1Char('\n') + ExitWithoutSaving;
        if (promptChoice(this, gSetting.Prompt, text, {gSetting.OK, gSetting.Cancel}) != 0) {
            event->ignore();
            return;
        }
    }
    // The next session opens the window where and as large as the operator left it.
    saveWindowPlacement();
    event->accept();
}

void MainWindow::on_actionExit_triggered()
{
    close();
}

void MainWindow::on_actionAbout_triggered()
{
    if (gDlgAbout) {
        gDlgAbout->show();
        return;
    }
    gDlgAbout = new dAbout(this);
    connect(this, SIGNAL(updateLanguage()), gDlgAbout, SLOT(loadLanguage()));
    gDlgAbout->loadLanguage();
    gDlgAbout->show();
}

void MainWindow::on_actionUpgrade_triggered()
{
    if (gDMCenter)
        gDMCenter->setCurFirstSelDevice();
    if (!gDlgUpgrade) {
        gDlgUpgrade = new CDlgUpgrade(nullptr);
        connect(this, SIGNAL(updateLanguage()), gDlgUpgrade, SLOT(loadLanguage()));
        gDlgUpgrade->loadLanguage();
    }
    gDlgUpgrade->refreshList();
    promptDialog(gDlgUpgrade);
}

void MainWindow::on_actionExportToUSB_triggered()
{
    // The keyboard focus leaves whatever editor had it, so a pending edit is finished first.
    if (ui->swShow->currentIndex() != 0)
        ui->twDevices->setFocus(Qt::OtherFocusReason);
    else
        ui->twProgram->setFocus(Qt::OtherFocusReason);
    if (!gDlgSendToUsb) {
        auto *dialog = new dSendToUsb(this);
        connect(this, SIGNAL(updateLanguage()), dialog, SLOT(loadLanguage()));
        dialog->loadLanguage();
        gDlgSendToUsb = dialog;
    }
    auto *dialog = static_cast<dSendToUsb *>(gDlgSendToUsb);
    // The stick gets converted videos: those still to convert are on their way while the dialog
    // is open.
    queueConversions(curScreen());
    dialog->refreshList();
    // The stick's settings are those stored for it in the default record. The device current
    // before is found again by id afterwards: its record may not outlive the dialog.
    const QByteArray previous = gDMCenter && gDMCenter->p_curDevice && gDMCenter->p_curDevice != &gDefaultDevice
                                    ? gDMCenter->p_curDevice->baId
                                    : QByteArray();
    if (gDMCenter)
        gDMCenter->setCurDevice(nullptr);
    // What the operator changed before is recorded now, as a Save records it, so that the dialog's
    // save makes the project file of the programs' kept parts (a large project's programs written
    // anew held the window for a second).
    CLedScreen *screen = curScreen();
    dialog->recordedScreen = screen && !CBusyState::busy() && recordForSave(screen, false) ? screen : nullptr;
    promptDialog(dialog);
    dialog->recordedScreen = nullptr;
    if (gDMCenter)
        gDMCenter->setCurDevice(previous.isEmpty() ? nullptr : findDevice(previous));
}

void MainWindow::on_actionUpdate_triggered()
{
    // Without an updater named in the settings file nothing would run: the operator is told so
    // instead of waiting for a program that never comes.
    if (gSetting.Updater.trimmed().isEmpty() || !autoUpdate) {
        promptInformation(this, ui->actionUpdate->text(), langText(QStringLiteral("NoUpdater"), QStringLiteral("NoUpdater")));
        return;
    }
    autoUpdate(0, 1, updaterLanguageFlag(), QString());
}

void MainWindow::on_actionExpandHorizontal_triggered() {}
void MainWindow::on_actionExpandVertical_triggered() {}
void MainWindow::on_actionExpandAll_triggered() {}
