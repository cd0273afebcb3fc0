#include "cdlgprogress.h"

#include "waittimes.h"

#include "busyguard.h"
#include "cdmcenter.h"
#include "cdownloadrun.h"
#include "devicetreehelpers.h"
#include "language.h"
#include "uihelpers.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rows shown without scrolling; more scroll.
constexpr int VisibleRows = 12;
constexpr int BarWidth = 120;

} // namespace

CDlgProgress::CDlgProgress(QWidget *parent, QStringList *ids, int width, int height)
    : QDialog(parent)
{
    m_ids = ids ? *ids : QStringList{QStringLiteral("send:")};
    for (int i = 0; i < m_ids.size(); ++i) {
        lstStatus << m_ids.at(i) + QStringLiteral(":0");
        m_index.insert(m_ids.at(i), i);
        m_states << Fetching;
        m_silence << gWaitTimes.progressSilenceTicks;
        m_ftpRefused << false;
    }
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    m_countLine = new QLabel(this);
    m_countLine->setObjectName(QStringLiteral("lbCount"));
    layout->addWidget(m_countLine);
    m_table = new QTableWidget(m_ids.size(), 3, this);
    m_table->setObjectName(QStringLiteral("twProgress"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int rowHeight = qMax(height, fontMetrics().height()) + 6;
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_table->setColumnWidth(2, BarWidth);
    layout->addWidget(m_table, 1);
    for (int i = 0; i < m_ids.size(); ++i) {
        // A device no longer listed is shown by its id rather than by an empty row.
        QString shownName = getDeviceName(m_ids.at(i));
        if (shownName.isEmpty() && ids)
            shownName = m_ids.at(i);
        auto *name = new QTableWidgetItem(shownName);
        name->setToolTip(m_ids.at(i));
        m_table->setItem(i, 0, name);
        m_table->setItem(i, 1, new QTableWidgetItem);
        auto *bar = new QProgressBar;
        bar->setValue(0);
        bar->setToolTip(m_ids.at(i));
        bar->setMaximumHeight(height);
        auto *cell = new QWidget;
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(2, 0, 4, 0);
        cellLayout->addWidget(bar);
        m_table->setCellWidget(i, 2, cell);
        connect(bar, SIGNAL(valueChanged(int)), this, SLOT(pbChange(int)));
        lstProgressBar << bar;
        showEntry(i);
    }
    showCount();

    // Wide enough for a name, the longest state text and the bar; tall enough for a dozen rows.
    const int stateWidth = fontMetrics().horizontalAdvance(stateText(FtpRefused, 0)) + 24;
    const int boxWidth = qMax(width, 200 + stateWidth + BarWidth);
    const int rows = qMin(m_ids.size(), VisibleRows);
    const int tableHeight = rows * rowHeight + 2 * m_table->frameWidth() + 2;
    if (m_ids.size() <= VisibleRows)
        m_table->setFixedHeight(tableHeight);
    else
        m_table->setMinimumHeight(tableHeight);
    resize(boxWidth, layout->sizeHint().height());
    QSize outer;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        outer = screen->availableGeometry().size();
    move((outer.width() - this->width()) / 2, (outer.height() - this->height()) / 2 - 20);

    iTimeCount = gWaitTimes.progressSilenceTicks;
    p_timer = new QTimer;
    connect(p_timer, SIGNAL(timeout()), this, SLOT(timeOut()));
    p_timer->start(gWaitTimes.tickMs);
    bDone = false;
}

CDlgProgress::~CDlgProgress()
{
    if (p_timer) {
        p_timer->stop();
        delete p_timer;
        p_timer = nullptr;
    }
    lstProgressBar.clear();
    lstStatus.clear();
}

bool CDlgProgress::isFinal(EntryState state)
{
    return state != Contacting && state != Fetching;
}

QString CDlgProgress::stateText(EntryState state, int percent)
{
    switch (state) {
    case Contacting:
        return langText(QStringLiteral("ProgContacting"), QStringLiteral("contacting"));
    case NoAnswer:
        return langText(QStringLiteral("ProgNoAnswer"), QStringLiteral("no answer"));
    case Refused:
        return langText(QStringLiteral("ProgRefused"), QStringLiteral("refused"));
    case Fetching:
        return langText(QStringLiteral("ProgFetching"), QStringLiteral("fetching %1%")).arg(percent);
    case Done:
        return langText(QStringLiteral("ProgDone"), QStringLiteral("done"));
    case Failed:
        return langText(QStringLiteral("ProgFailed"), QStringLiteral("failed"));
    case FullDisk:
        return langText(QStringLiteral("FullDisk"), QStringLiteral("the disk is full"));
    case FtpRefused:
        return langText(QStringLiteral("ProgFtpRefused"), QStringLiteral("refused by the FTP server"));
    case TimedOut:
        return langText(QStringLiteral("ProgTimedOut"), QStringLiteral("timed out"));
    }
    return QString();
}

QString CDlgProgress::countText(const QList<EntryState> &states)
{
    int done = 0;
    int failed = 0;
    for (EntryState s : states) {
        if (s == Done)
            ++done;
        else if (isFinal(s))
            ++failed;
    }
    const int running = int(states.size()) - done - failed;
    return langText(QStringLiteral("ProgCount"), QStringLiteral("Signs: %1; done: %2, failed: %3, under way: %4"))
        .arg(states.size())
        .arg(done)
        .arg(failed)
        .arg(running);
}

CDlgProgress::EntryState CDlgProgress::entryState(int index) const
{
    return m_states.value(index, Failed);
}

void CDlgProgress::startContacting()
{
    for (int i = 0; i < m_states.size(); ++i)
        setState(i, Contacting);
    showCount();
}

void CDlgProgress::follow(CDownLoadRun *run, CDMCenter *center)
{
    startContacting();
    if (run)
        connect(run, &CDownLoadRun::signChanged, this, &CDlgProgress::contactChange);
    if (center) {
        connect(center, SIGNAL(taskProgress(int,QString)), this, SLOT(pbChange(int,QString)));
        connect(center, &CDMCenter::ftpRefused, this, &CDlgProgress::ftpRefused);
    }
}

void CDlgProgress::unfollow(CDownLoadRun *run, CDMCenter *center)
{
    if (run)
        disconnect(run, nullptr, this, nullptr);
    if (center)
        disconnect(center, nullptr, this, nullptr);
}

void CDlgProgress::setState(int index, EntryState state)
{
    if (index < 0 || index >= m_states.size())
        return;
    m_states[index] = state;
    if (state == Fetching)
        m_silence[index] = gWaitTimes.progressSilenceTicks;
    showEntry(index);
}

void CDlgProgress::showEntry(int index)
{
    const EntryState state = m_states.at(index);
    QProgressBar *bar = lstProgressBar.value(index);
    const int percent = bar ? bar->value() : 0;
    EntryState shown = state;
    // Turned away by the FTP server while it still may try again: said so until it reports.
    if (state == Fetching && m_ftpRefused.at(index))
        shown = FtpRefused;
    if (QTableWidgetItem *item = m_table->item(index, 1)) {
        item->setText(stateText(shown, percent));
        const bool bad = shown != Done && shown != Fetching && shown != Contacting;
        item->setForeground(bad ? QBrush(QColor(0xB0, 0x20, 0x20)) : QBrush());
    }
    // A bar only where something was fetched: a device that never got so far shows its state
    // alone. (The bar, not its cell: the table shows its cell widgets again whenever it lays out.)
    if (bar)
        bar->setVisible(state == Fetching || state == Done || state == TimedOut
                        || ((state == Failed || state == FullDisk) && percent > 0));
}

void CDlgProgress::showCount()
{
    m_countLine->setText(countText(m_states));
}

void CDlgProgress::updateTimeCount()
{
    if (m_anyTimedOut) {
        iTimeCount = 0;
        return;
    }
    int least = gWaitTimes.progressSilenceTicks;
    for (int i = 0; i < m_states.size(); ++i) {
        if (m_states.at(i) == Fetching)
            least = qMin(least, m_silence.at(i));
    }
    iTimeCount = least;
}

void CDlgProgress::pbChange(int AiValue, QString AiID)
{
    const int index = m_index.value(AiID, -1);
    if (index < 0)
        return;
    lstStatus[index] = getDeviceName(AiID) + QLatin1Char(':') + QString::number(AiValue);
    if (AiValue < 0) {
        EntryState end = AiValue == -2 ? FullDisk : Failed;
        if (m_ftpRefused.at(index) && end == Failed)
            end = FtpRefused;
        setState(index, end);
        showCount();
        updateTimeCount();
        checkFinish();
        return;
    }
    m_ftpRefused[index] = false;
    // The bar ignores values beyond its range; 100 stands for anything above.
    QProgressBar *bar = lstProgressBar.at(index);
    bar->setValue(qMin(AiValue, bar->maximum()));
    setState(index, AiValue >= 100 ? Done : Fetching);
    showCount();
    updateTimeCount();
    if (AiValue >= 100)
        checkFinish();
}

void CDlgProgress::pbChange(int AiValue)
{
    if (AiValue >= 100)
        checkFinish();
}

void CDlgProgress::contactChange(QString AiID, int AiRunState)
{
    const int index = m_index.value(AiID, -1);
    if (index < 0)
        return;
    switch (AiRunState) {
    case CDownLoadRun::Accepted:
        // Progress may have come before the transfer command was counted: keep what it said.
        if (m_states.at(index) == Contacting)
            setState(index, Fetching);
        break;
    case CDownLoadRun::NoAnswer:
        if (m_states.at(index) == Contacting)
            setState(index, NoAnswer);
        break;
    case CDownLoadRun::Refused:
    case CDownLoadRun::NoRoute:
        if (m_states.at(index) == Contacting)
            setState(index, Refused);
        break;
    default:
        break;
    }
    showCount();
    updateTimeCount();
    checkFinish();
}

void CDlgProgress::ftpRefused(QString AiID)
{
    const int index = m_index.value(AiID, -1);
    if (index < 0 || isFinal(m_states.at(index)))
        return;
    m_ftpRefused[index] = true;
    showEntry(index);
}

void CDlgProgress::checkFinish()
{
    // Progress that arrives during the closing pause may ask again: one pause is enough.
    if (m_finishing || bDone)
        return;
    for (EntryState state : qAsConst(m_states)) {
        if (!isFinal(state))
            return;
    }
    m_finishing = true;
    p_timer->stop();
    // The pause is a timer, not a wait inside this call: whoever told the box of the last end
    // (a contact settling every sign in turn, a progress report) carries on at once, and the box
    // closes when the pause is over.
    if (!m_closeTimer) {
        m_closeTimer = new QTimer(this);
        m_closeTimer->setSingleShot(true);
        m_closeTimer->setTimerType(Qt::PreciseTimer);
        connect(m_closeTimer, &QTimer::timeout, this, [this]() {
            m_finishing = false;
            bDone = true;
            close();
        });
    }
    m_closeTimer->start(gWaitTimes.progressCloseMs);
}

bool CDlgProgress::closing() const
{
    return m_finishing;
}

void CDlgProgress::timeOut()
{
    // Each device fetching is watched on its own: its silence ends it alone.
    bool ended = false;
    for (int i = 0; i < m_states.size(); ++i) {
        if (m_states.at(i) != Fetching)
            continue;
        if (--m_silence[i] > 0)
            continue;
        m_anyTimedOut = true;
        setState(i, m_ftpRefused.at(i) ? FtpRefused : TimedOut);
        ended = true;
    }
    updateTimeCount();
    if (!ended)
        return;
    showCount();
    bool all = true;
    for (EntryState state : qAsConst(m_states))
        all = all && isFinal(state);
    if (!all)
        return;
    // The last device went silent: no closing pause, the silence was the wait.
    p_timer->stop();
    bDone = true;
    close();
}

void CDlgProgress::showEvent(QShowEvent *event)
{
    if (!m_busy)
        m_busy.reset(new CBusyGuard);
    QDialog::showEvent(event);
}

void CDlgProgress::hideEvent(QHideEvent *event)
{
    // Closed by the operator during the closing pause: nothing is left to close.
    if (m_closeTimer && m_closeTimer->isActive()) {
        m_closeTimer->stop();
        m_finishing = false;
    }
    m_busy.reset();
    QDialog::hideEvent(event);
}
