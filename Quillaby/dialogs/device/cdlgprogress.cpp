#include "cdlgprogress.h"

#include "waittimes.h"

#include "busyguard.h"
#include "cdmcenter.h"
#include "cdownloadrun.h"
#include "devicetreehelpers.h"
#include "language.h"
#include "promptbox.h"
#include "uihelpers.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <array>

namespace {

// Rows shown without scrolling; more scroll.
constexpr int VisibleRows = 12;
constexpr int BarWidth = 120;
constexpr int StateCount = int(CDlgProgress::Waiting) + 1;

bool showsAsBad(CDlgProgress::EntryState state)
{
    return state != CDlgProgress::Done && state != CDlgProgress::Fetching && state != CDlgProgress::Contacting
           && state != CDlgProgress::Waiting;
}

// The bar of a row, drawn by the style where the row has one; no widget per row.
class CProgressBarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant value = index.data(Qt::UserRole);
        if (!value.isValid())
            return;
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -4, -2);
        bar.state = option.state | QStyle::State_Horizontal;
        bar.direction = option.direction;
        bar.palette = option.palette;
        bar.fontMetrics = option.fontMetrics;
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = value.toInt();
        // The state column says the percent already: no text to lay out here.
        bar.textVisible = false;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    }
};

// The table of the box. When rows change, only their state and bar cells that can be seen are
// painted again: the names never change, and during a send to many signs the changed rows span
// the whole list, which a plain view answers by painting everything it shows.
class CProgressView : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) override
    {
        if (QAccessible::isActive() || !topLeft.isValid() || !bottomRight.isValid()) {
            QTableView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        // The corner cells span the band (mirrored columns included); rows scrolled away fall outside.
        const QRect first(columnViewportPosition(topLeft.column()), rowViewportPosition(topLeft.row()),
                          columnWidth(topLeft.column()), rowHeight(topLeft.row()));
        const QRect last(columnViewportPosition(bottomRight.column()), rowViewportPosition(bottomRight.row()),
                         columnWidth(bottomRight.column()), rowHeight(bottomRight.row()));
        const QRect changed = first.united(last).intersected(viewport()->rect());
        if (!changed.isEmpty())
            viewport()->update(changed);
    }
};

} // namespace

// The rows of the box as a table model over the box's own lists. Every text it hands out is made
// once when the box opens: a row's state text is one of a few dozen shared strings.
class CProgressModel : public QAbstractTableModel
{
public:
    explicit CProgressModel(CDlgProgress *box) : QAbstractTableModel(box), m_box(box)
    {
        for (int s = 0; s < StateCount; ++s)
            m_stateTexts[size_t(s)] = CDlgProgress::stateText(CDlgProgress::EntryState(s), 0);
        for (int p = 0; p <= 100; ++p)
            m_fetchTexts[size_t(p)] = CDlgProgress::stateText(CDlgProgress::Fetching, p);
        m_bad = QBrush(QColor(0xB0, 0x20, 0x20));
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_box->m_states.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int row = index.row();
        if (!index.isValid() || row < 0 || row >= m_box->m_states.size())
            return QVariant();
        switch (index.column()) {
        case 0:
            if (role == Qt::DisplayRole)
                return m_box->m_names.at(row);
            if (role == Qt::ToolTipRole)
                return m_box->m_ids.at(row);
            break;
        case 1:
            if (role == Qt::DisplayRole)
                return text(row);
            if (role == Qt::ForegroundRole && showsAsBad(shown(row)))
                return m_bad;
            break;
        case 2:
            if (role == Qt::UserRole && m_box->barShown(row))
                return m_box->percent(row);
            if (role == Qt::ToolTipRole)
                return m_box->m_ids.at(row);
            break;
        default:
            break;
        }
        return QVariant();
    }

    CDlgProgress::EntryState shown(int row) const
    {
        const CDlgProgress::EntryState state = m_box->m_states.at(row);
        // Turned away by the FTP server while it still may try again: said so until it reports.
        if (state == CDlgProgress::Fetching && m_box->m_ftpRefused.at(row))
            return CDlgProgress::FtpRefused;
        return state;
    }

    QString text(int row) const
    {
        const CDlgProgress::EntryState state = shown(row);
        if (state == CDlgProgress::Fetching)
            return m_fetchTexts[size_t(qBound(0, m_box->percent(row), 100))];
        return m_stateTexts[size_t(state)];
    }

    void rowsChanged(int from, int to) { emit dataChanged(index(from, 1), index(to, 2)); }

private:
    CDlgProgress *m_box;
    std::array<QString, StateCount> m_stateTexts;
    std::array<QString, 101> m_fetchTexts;
    QBrush m_bad;
};

CDlgProgress::CDlgProgress(QWidget *parent, QStringList *ids, int width, int height)
    : QDialog(parent)
{
    m_ids = ids ? *ids : QStringList{QStringLiteral("send:")};
    const int count = int(m_ids.size());
    lstStatus.reserve(count);
    m_names.reserve(count);
    for (int i = 0; i < count; ++i) {
        lstStatus << m_ids.at(i) + QStringLiteral(":0");
        m_index.insert(m_ids.at(i), i);
        m_states << Fetching;
        m_percent << 0;
        m_due << gWaitTimes.progressSilenceTicks;
        ++m_dueCount[gWaitTimes.progressSilenceTicks];
        ++m_unfinished;
        m_ftpRefused << false;
        // A device no longer listed is shown by its id rather than by an empty row.
        QString shownName = getDeviceName(m_ids.at(i));
        if (shownName.isEmpty() && ids)
            shownName = m_ids.at(i);
        m_names << shownName;
    }
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    m_countLine = new QLabel(this);
    m_countLine->setObjectName(QStringLiteral("lbCount"));
    layout->addWidget(m_countLine);
    m_model = new CProgressModel(this);
    m_table = new CProgressView(this);
    m_table->setObjectName(QStringLiteral("twProgress"));
    m_table->setModel(m_model);
    m_table->setItemDelegateForColumn(2, new CProgressBarDelegate(m_table));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every size is fixed here, once: nothing is measured again when a row changes.
    const int rowHeight = qMax(height, fontMetrics().height()) + 6;
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    int stateWidth = 0;
    for (int s = 0; s < StateCount; ++s)
        stateWidth = qMax(stateWidth, fontMetrics().horizontalAdvance(stateText(EntryState(s), 100)));
    stateWidth += 24;
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_table->setColumnWidth(1, stateWidth);
    m_table->setColumnWidth(2, BarWidth);
    layout->addWidget(m_table, 1);
    m_countLine->setText(countText(m_states));

    // Wide enough for a name, the longest state text and the bar; tall enough for a dozen rows.
    const int boxWidth = qMax(width, 200 + stateWidth + BarWidth);
    const int rows = qMin(count, VisibleRows);
    const int tableHeight = rows * rowHeight + 2 * m_table->frameWidth() + 2;
    if (count <= VisibleRows)
        m_table->setFixedHeight(tableHeight);
    else
        m_table->setMinimumHeight(tableHeight);
    resize(boxWidth, layout->sizeHint().height());
    QSize outer;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        outer = screen->availableGeometry().size();
    move((outer.width() - this->width()) / 2, (outer.height() - this->height()) / 2 - 20);

    m_viewTimer.setSingleShot(true);
    m_viewTimer.setInterval(ViewUpdateMs);
    connect(&m_viewTimer, &QTimer::timeout, this, &CDlgProgress::viewPeriodEnded);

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
    lstStatus.clear();
}

bool CDlgProgress::isFinal(EntryState state)
{
    return state != Contacting && state != Fetching && state != Waiting;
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
    case Waiting:
        return langText(QStringLiteral("ProgWaiting"), QStringLiteral("waiting its turn"));
    }
    return QString();
}

QString CDlgProgress::countText(const QList<EntryState> &states)
{
    // The words of the rows and of the result: a sign that never answered is "no answer", one
    // turned away (by itself or by the FTP server) "refused", any other end but done "failed".
    int done = 0;
    int noAnswer = 0;
    int refused = 0;
    int failed = 0;
    for (EntryState s : states) {
        switch (s) {
        case Done:
            ++done;
            break;
        case NoAnswer:
            ++noAnswer;
            break;
        case Refused:
        case FtpRefused:
            ++refused;
            break;
        case Failed:
        case FullDisk:
        case TimedOut:
            ++failed;
            break;
        case Contacting:
        case Fetching:
        case Waiting:
            break;
        }
    }
    const int running = int(states.size()) - done - noAnswer - refused - failed;
    return langText(QStringLiteral("ProgCounts"),
                    QStringLiteral("Signs: %1; done: %2, no answer: %3, refused: %4, failed: %5, under way: %6"))
        .arg(states.size())
        .arg(done)
        .arg(noAnswer)
        .arg(refused)
        .arg(failed)
        .arg(running);
}

CDlgProgress::EntryState CDlgProgress::entryState(int index) const
{
    return m_states.value(index, Failed);
}

bool CDlgProgress::barShown(int index) const
{
    if (index < 0 || index >= m_states.size())
        return false;
    const EntryState state = m_states.at(index);
    return state == Fetching || state == Done || state == TimedOut
           || ((state == Failed || state == FullDisk || state == FtpRefused) && m_percent.at(index) > 0);
}

QString CDlgProgress::entryText(int index) const
{
    if (index < 0 || index >= m_states.size())
        return QString();
    return m_model->text(index);
}

void CDlgProgress::startContacting()
{
    for (int i = 0; i < m_states.size(); ++i)
        setState(i, Contacting);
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
    const EntryState was = m_states.at(index);
    if (was == Fetching) {
        const auto due = m_dueCount.find(m_due.at(index));
        if (due != m_dueCount.end() && --due->second <= 0)
            m_dueCount.erase(due);
    }
    m_unfinished += int(!isFinal(state)) - int(!isFinal(was));
    m_states[index] = state;
    if (state == Fetching) {
        m_due[index] = m_ticks + gWaitTimes.progressSilenceTicks;
        ++m_dueCount[m_due.at(index)];
    }
    m_countChanged = true;
    markChanged(index);
}

void CDlgProgress::markChanged(int index)
{
    m_changedFrom = m_changedFrom < 0 ? index : qMin(m_changedFrom, index);
    m_changedTo = qMax(m_changedTo, index);
    // The first change after a quiet spell shows at once; what follows within the period waits
    // for its end and shows together.
    if (!m_viewTimer.isActive()) {
        flushView();
        m_viewTimer.start();
    }
}

void CDlgProgress::viewPeriodEnded()
{
    if (m_changedFrom < 0 && !m_countChanged)
        return;
    flushView();
    m_viewTimer.start();
}

void CDlgProgress::flushView()
{
    // One notice for the rows changed since the last one: the view repaints the few it shows.
    if (m_changedFrom >= 0)
        m_model->rowsChanged(m_changedFrom, m_changedTo);
    m_changedFrom = m_changedTo = -1;
    if (m_countChanged)
        m_countLine->setText(countText(m_states));
    m_countChanged = false;
}

void CDlgProgress::updateTimeCount()
{
    if (m_anyTimedOut) {
        iTimeCount = 0;
        return;
    }
    int least = gWaitTimes.progressSilenceTicks;
    if (!m_dueCount.empty())
        least = qMin(least, m_dueCount.begin()->first - m_ticks);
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
        updateTimeCount();
        checkFinish();
        return;
    }
    m_ftpRefused[index] = false;
    // 100 stands for anything above.
    m_percent[index] = qMin(AiValue, 100);
    setState(index, AiValue >= 100 ? Done : Fetching);
    updateTimeCount();
    if (AiValue >= 100)
        pbChange(AiValue);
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
    const EntryState now = m_states.at(index);
    // Progress may have come before the contact's news was counted: keep what it said.
    const bool waiting = now == Contacting || now == Waiting;
    switch (AiRunState) {
    case CDownLoadRun::Accepted:
        if (waiting)
            setState(index, Fetching);
        break;
    case CDownLoadRun::Queued:
        if (now == Contacting)
            setState(index, Waiting);
        break;
    case CDownLoadRun::NoAnswer:
        if (waiting)
            setState(index, NoAnswer);
        break;
    case CDownLoadRun::Refused:
    case CDownLoadRun::NoRoute:
        if (waiting)
            setState(index, Refused);
        break;
    default:
        break;
    }
    updateTimeCount();
    checkFinish();
}

void CDlgProgress::ftpRefused(QString AiID)
{
    const int index = m_index.value(AiID, -1);
    if (index < 0)
        return;
    const EntryState now = m_states.at(index);
    // The notice comes from the server's threads by way of the event loop, and may come after the
    // device itself reported its failure (or after it went silent): the refusal is still why.
    if (now == Failed || now == TimedOut) {
        setState(index, FtpRefused);
        return;
    }
    if (isFinal(now))
        return;
    m_ftpRefused[index] = true;
    markChanged(index);
}

int CDlgProgress::runSend(CDownLoadRun *run, CDMCenter *center)
{
    follow(run, center);
    QTimer::singleShot(0, run, &CDownLoadRun::start);
    const QPointer<CDlgProgress> self(this);
    const int result = promptDialog(this);
    if (!self) {
        // Deleted while it showed, with the dialog or window it was shown for: nothing more goes
        // out, and nothing of the box is touched.
        run->cancel();
        return QDialog::Rejected;
    }
    // Closed by the operator while devices were still being contacted or waited for their turn:
    // nothing more goes out, and those still being contacted count as not answering.
    unfollow(run, center);
    run->cancel();
    return result;
}

void CDlgProgress::checkFinish()
{
    // Progress that arrives during the closing pause may ask again: one pause is enough.
    if (m_finishing || bDone || m_unfinished > 0)
        return;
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
    // Each device fetching is watched on its own: its silence ends it alone. Only a tick on which
    // some silence runs out walks the entries.
    ++m_ticks;
    bool ended = false;
    if (!m_dueCount.empty() && m_dueCount.begin()->first <= m_ticks) {
        for (int i = 0; i < m_states.size(); ++i) {
            if (m_states.at(i) != Fetching || silenceLeft(i) > 0)
                continue;
            m_anyTimedOut = true;
            setState(i, m_ftpRefused.at(i) ? FtpRefused : TimedOut);
            ended = true;
        }
    }
    updateTimeCount();
    if (!ended || m_unfinished > 0)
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
    // What changed before the box showed is in its first picture.
    flushView();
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
