#include "cdlglog.h"

#include "appglobals.h"
#include "cdlgupdatewait.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "ctaskinfo.h"
#include "language.h"
#include "languagewidgets.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QDateEdit>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

const char CDlgLog::ConditionTemplate[] = R"({"createTime":{"min":"%1","max":"%2"},"creator":{"value":"%3"}})";

// Every user of the logged-in user's units, one request each (the creator left empty).
std::function<void(quint8, const QString &, QObject *, CDlgLog::HistoryDone)> CDlgLog::queryHistory =
    [](quint8 kind, const QString &condition, QObject *context, HistoryDone done) {
        if (!gDMCenter) {
            QMetaObject::invokeMethod(context, [done] { done(false, {}); }, Qt::QueuedConnection);
            return;
        }
        gDMCenter->getTaskHistory_svr(kind, condition, QString(), QString(), context, std::move(done));
    };

namespace {

constexpr int NotSearched = -2;
constexpr int QueryFailed = -1;
const char TimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// The dialog's own texts that the language file replaces ("Prompt" children).
struct LogTexts
{
    QString notSearched = QString::fromUtf8("请选择时间段后点击搜索");
    QString records = QString::fromUtf8("记录数：");
    QString none = QString::fromUtf8("该时间段内没有记录");
    QString failed = QString::fromUtf8("查询历史记录失败，请检查网络或重新登录！");
};
LogTexts gLogTexts;

QTableWidget *makeTable(QWidget *tab, const char *name, const char *layoutName)
{
    auto *layout = new QVBoxLayout(tab);
    layout->setObjectName(QLatin1String(layoutName));
    auto *table = new QTableWidget(tab);
    table->setObjectName(QLatin1String(name));
    table->setColumnCount(7);
    table->setHorizontalHeaderLabels({QString::fromUtf8("内容"), QString::fromUtf8("目标"), QString::fromUtf8("状态"),
                                      QString::fromUtf8("反馈信息"), QString::fromUtf8("发送者"),
                                      QString::fromUtf8("提交时间"), QString::fromUtf8("处理时间")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);
    return table;
}

} // namespace

CDlgLog::CDlgLog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgLog"));
    setFixedSize(800, 600);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    twHistory = new QTabWidget(this);
    twHistory->setObjectName(QStringLiteral("twHistory"));
    tabHistory_pro_sending = new QWidget;
    tabHistory_pro_sending->setObjectName(QStringLiteral("tabHistory_pro_sending"));
    twLog_proSend = makeTable(tabHistory_pro_sending, "twLog_proSend", "verticalLayout");
    twHistory->addTab(tabHistory_pro_sending, QString::fromUtf8("发送中的项目"));
    tabHistory_pro = new QWidget;
    tabHistory_pro->setObjectName(QStringLiteral("tabHistory_pro"));
    twLog_pro = makeTable(tabHistory_pro, "twLog_pro", "verticalLayout_2");
    twHistory->addTab(tabHistory_pro, QString::fromUtf8("节目发送历史"));
    tabHistory_cmd = new QWidget;
    tabHistory_cmd->setObjectName(QStringLiteral("tabHistory_cmd"));
    twLog_cmd = makeTable(tabHistory_cmd, "twLog_cmd", "verticalLayout_3");
    twHistory->addTab(tabHistory_cmd, QString::fromUtf8("指令发送历史"));

    gbPro = new QGroupBox(this);
    gbPro->setObjectName(QStringLiteral("gbPro"));
    gbPro->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(gbPro);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(4);
    row->setContentsMargins(0, 0, 0, 0);
    lbBegin = new QLabel(QString::fromUtf8("起始时间:"), gbPro);
    lbBegin->setObjectName(QStringLiteral("lbBegin"));
    dtBegin = new QDateEdit(gbPro);
    dtBegin->setObjectName(QStringLiteral("dtBegin"));
    dtBegin->setContextMenuPolicy(Qt::NoContextMenu);
    dtBegin->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    lbEnd = new QLabel(QString::fromUtf8("截止时间:"), gbPro);
    lbEnd->setObjectName(QStringLiteral("lbEnd"));
    dtEnd = new QDateEdit(gbPro);
    dtEnd->setObjectName(QStringLiteral("dtEnd"));
    dtEnd->setContextMenuPolicy(Qt::NoContextMenu);
    dtEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtEnd->setTime(QTime(23, 59, 59));
    btnSearch = new QPushButton(QString::fromUtf8("搜索"), gbPro);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    for (QWidget *w : std::initializer_list<QWidget *>{lbBegin, dtBegin, lbEnd, dtEnd, btnSearch})
        row->addWidget(w);
    lbState = new QLabel(this);
    lbState->setObjectName(QStringLiteral("lbState"));
    // The period and the search above the tabs, what the table shows on their left: a language
    // with longer tab captions never runs under them.
    auto *column = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(lbState, 1);
    top->addWidget(gbPro);
    column->addLayout(top);
    column->addWidget(twHistory, 1);
    twHistory->setCurrentIndex(2);
    // The focus starts where the operator reads first, on the period: Tab then goes on to the
    // search and the tabs.
    setTabOrder(dtBegin, dtEnd);
    setTabOrder(dtEnd, btnSearch);
    dtBegin->setFocus();
    QMetaObject::connectSlotsByName(this);

    setWindowTitle(QStringLiteral("log"));
    dtBegin->setDate(QDate::currentDate());
    dtEnd->setDate(QDate::currentDate());
    updateCondition();
    connect(dtBegin, &QDateEdit::editingFinished, this, &CDlgLog::updateCondition);
    connect(dtEnd, &QDateEdit::editingFinished, this, &CDlgLog::updateCondition);
    for (QTableWidget *table : {twLog_pro, twLog_cmd, twLog_proSend}) {
        table->setColumnWidth(1, 160);
        m_state.insert(table, NotSearched);
    }
    connect(twHistory, &QTabWidget::currentChanged, this, &CDlgLog::showState);
    showState();
}

CDlgLog::~CDlgLog()
{
    // The children go after this body: a date edit that holds the focus finishes its edit as it
    // goes, and its signal must not reach the members already gone.
    for (QObject *sender : std::initializer_list<QObject *>{dtBegin, dtEnd, twHistory})
        disconnect(sender, nullptr, this, nullptr);
}

void CDlgLog::loadLanguage()
{
    if (!gLanguageDoc)
        return;
    std::unique_ptr<CFreeNode> element(gLanguageDoc->findPath(objectName()));
    if (element) {
        applyLanguage(this, element.get());
        if (element->hasAttribute(QStringLiteral("text")))
            setWindowTitle(element->attribute(QStringLiteral("text")));
    }
    const char *tabKeys[] = {"ProjectSending", "HistoryProjectSend", "HistoryCmdSend"};
    for (int i = 0; i < 3; ++i)
        twHistory->setTabText(i, promptText(tabKeys[i], twHistory->tabText(i)));
    std::unique_ptr<CFreeNode> headers(gLanguageDoc->findPath(QStringLiteral("Set/TableTask")));
    setTableHeaders({twLog_cmd, twLog_pro, twLog_proSend}, headers.get());
    gLogTexts.notSearched = promptText("HistoryNotSearched", gLogTexts.notSearched);
    gLogTexts.records = promptText("HistoryRecords", gLogTexts.records);
    gLogTexts.none = promptText("HistoryNone", gLogTexts.none);
    gLogTexts.failed = promptText("HistoryQueryFailed", gLogTexts.failed);
    showState();
}

void CDlgLog::updateCondition()
{
    const QString begin = dtBegin->dateTime().toString(QLatin1String(TimeFormat));
    const QString end = dtEnd->dateTime().toString(QLatin1String(TimeFormat));
    // Replaced one at a time, so "%3" stays for the creator.
    strCondition = QString::fromLatin1(ConditionTemplate)
                       .replace(QLatin1String("%1"), begin)
                       .replace(QLatin1String("%2"), end);
    qDebug() << "history condition" << strCondition;
}

void CDlgLog::on_btnSearch_clicked()
{
    refreshLog();
}

void CDlgLog::refreshLog()
{
    // One query at a time: a second click meanwhile starts nothing.
    if (m_bSearching)
        return;
    switch (twHistory->currentIndex()) {
    case 0:
        refresh_history(2, twLog_proSend);
        break;
    case 1:
        refresh_history(1, twLog_pro);
        break;
    case 2:
        refresh_history(0, twLog_cmd);
        break;
    default:
        break;
    }
}

void CDlgLog::refresh_history(uchar AType, QTableWidget *ApTw)
{
    if (!ApTw || m_bSearching)
        return;
    for (int row = ApTw->rowCount() - 1; row >= 0; --row)
        ApTw->removeRow(row);
    m_bSearching = true;
    m_queryTable = ApTw;
    btnSearch->setEnabled(false);
    auto *box = new CDlgUpdateWait(this, QString(), 400, 20);
    m_waitBox = box;
    box->show();
    const quint64 queryNo = ++m_queryNo;
    // The dialog is the query's context: once it is gone, its answers reach nobody. The table is
    // the one of the tab that was searched, whichever tab shows when the answers come.
    const auto done = [this, queryNo, ApTw](bool ok, const QMap<int, CTaskInfo *> &tasks) {
        showHistory(queryNo, ApTw, ok, tasks);
    };
    if (queryHistory)
        queryHistory(quint8(AType), strCondition, this, done);
    else
        QMetaObject::invokeMethod(this, [done] { done(false, {}); }, Qt::QueuedConnection);
}

void CDlgLog::showHistory(quint64 queryNo, QTableWidget *table, bool ok, const QMap<int, CTaskInfo *> &tasks)
{
    // A query the closing of the dialog ended (or one before it) fills nothing.
    if (!m_bSearching || queryNo != m_queryNo)
        return;
    endQuery();
    // A failed query shows nothing of what may have come before the failure: a partial list
    // would read as the whole history of the period.
    if (ok) {
        for (CTaskInfo *task : tasks)
            addTaskRow(table, task, -1);
    }
    table->resizeColumnsToContents();
    table->setColumnWidth(1, qMax(160, table->columnWidth(1)));
    m_state[table] = ok ? table->rowCount() : QueryFailed;
    showState();
    if (!ok)
        promptInformation(this, gSetting.Prompt, gLogTexts.failed);
}

void CDlgLog::endQuery()
{
    m_bSearching = false;
    if (m_waitBox) {
        m_waitBox->close();
        m_waitBox->deleteLater();
    }
    m_waitBox = nullptr;
    btnSearch->setEnabled(true);
}

void CDlgLog::done(int result)
{
    if (m_bSearching) {
        // Its table was emptied for the answers that now never come.
        m_state[m_queryTable] = NotSearched;
        endQuery();
        showState();
    }
    QDialog::done(result);
}

void CDlgLog::addTaskRow(QTableWidget *ApTw, CTaskInfo *task, int row)
{
    if (!ApTw || !task)
        return;
    const QString caption = task->getTypeText();
    if (caption.isEmpty())
        return;
    if (row < 0 || row > ApTw->rowCount())
        row = ApTw->rowCount();
    ApTw->insertRow(row);
    ApTw->setRowHeight(row, 20);
    auto *first = new QTableWidgetItem(caption);
    first->setData(Qt::UserRole, QVariant::fromValue<quint16>(task->iSno));
    ApTw->setItem(row, 0, first);
    // In the language of the window (the default locale), not the system's.
    const QLocale locale;
    const QString status = task->getStatusText();
    const QStringList cells{task->getTarget(), status, status, task->strCreator,
                            locale.toString(task->dtCreate, QLocale::ShortFormat),
                            task->dtDeal.isValid() ? locale.toString(task->dtDeal, QLocale::ShortFormat) : QString()};
    for (int column = 1; column <= cells.size(); ++column)
        ApTw->setItem(row, column, new QTableWidgetItem(cells[column - 1]));
}

void CDlgLog::showState()
{
    QTableWidget *tables[] = {twLog_proSend, twLog_pro, twLog_cmd};
    const int tab = twHistory->currentIndex();
    const int state = tab >= 0 && tab < 3 ? m_state.value(tables[tab], NotSearched) : NotSearched;
    if (state == NotSearched)
        lbState->setText(gLogTexts.notSearched);
    else if (state == QueryFailed)
        lbState->setText(gLogTexts.failed);
    else if (state == 0)
        lbState->setText(gLogTexts.none);
    else
        lbState->setText(gLogTexts.records + QString::number(state));
}
