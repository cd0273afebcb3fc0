/*
 * Turns the replies, progress reports and timeouts of one task into state changes and signals, and
 * builds the texts shown for it. dealReply() and dealTimeOut() change iState and stamp dtDeal when
 * the task ends, while dealProgress() only emits. When a reply or a timeout ends the task, the
 * signals go out as end time, outcome, state, so a slot on stateChange finds dtDeal and iState
 * already set. Names come from small tables that pair a number with its language key.
 */
#include "ctaskinfo.h"

#include <QDebug>
#include <QLocale>

#include "cdmcenter.h"
#include "cled_device.h"
#include "language.h"

namespace {

struct Named
{
    int value;
    const char *name;
};

const Named kTypeNames[] = {
    {TaskTypes::SetPower, "SetPower"},       {TaskTypes::ClearScreen, "ClearScreen"},
    {TaskTypes::Timing, "Timing"},           {TaskTypes::SetBright, "SetBright"},
    {TaskTypes::SetAlias, "SetAlias"},       {TaskTypes::SetDevParam, "SetDevParam"},
    {TaskTypes::SetGamma, "SetGamma"},       {TaskTypes::GetBright, "GetBright"},
    {TaskTypes::GetDevParam, "GetDevParam"}, {TaskTypes::SetScan, "SetScan"},
    {TaskTypes::GetVersion, "GetVersion"},   {TaskTypes::GetPower, "GetPower"},
    {TaskTypes::SetWifi, "SetWifi"},         {TaskTypes::SetAPN, "SetAPN"},
    {TaskTypes::Reboot, "Reboot"},           {TaskTypes::SetID, "SetID"},
    {TaskTypes::SetHeart, "SetHeart"},       {TaskTypes::SetNet, "SetNet"},
    {TaskTypes::GetAPN, "GetAPN"},           {TaskTypes::GetHeart, "GetHeart"},
    {TaskTypes::Upgrade, "Upgrade"},         {TaskTypes::Upload, "Upload"},
    {TaskTypes::Download, "Download"},       {TaskTypes::Send, "Send"},
};

const Named kStateNames[] = {
    {TaskStates::WaitCensor, "WaitCensor"}, {TaskStates::WaitReSend, "WaitReSend"},
    {TaskStates::Fail, "Fail"},             {TaskStates::WaitSend, "WaitSend"},
    {TaskStates::Sending, "Sending"},       {TaskStates::Succ, "Succ"},
};

const Named kStatusNames[] = {
    {TaskStatuses::WaitSend, "WaitSend"},         {TaskStatuses::Sending, "Sending"},
    {TaskStatuses::WaitCensor, "WaitCensor"},     {TaskStatuses::CensorFailed, "CensorFailed"},
    {TaskStatuses::SendSucc, "SendSucc"},         {TaskStatuses::SendFailed, "SendFailed"},
};

// Taking the array by reference lets N follow the table's length, so a new row needs no other
// change here. A value without a row gives an empty string, which getTypeText() and
// getStatusText() test for.
template <size_t N>
QString nameOf(const Named (&table)[N], int value)
{
    for (const Named &one : table) {
        if (one.value == value)
            return QLatin1String(one.name);
    }
    return QString();
}

} // namespace

QString taskTypeName(int type)
{
    return nameOf(kTypeNames, type);
}

QString taskStateName(int state)
{
    return nameOf(kStateNames, state);
}

QString taskStatusName(int status)
{
    return nameOf(kStatusNames, status);
}

QString urlWithoutPassword(const QString &url)
{
    QString s = url;
    const int scheme = s.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return s;
    // The last "@": a password may hold "@" or "/" itself. Should a path hold one, more than the
    // password is hidden, which costs a debug line nothing.
    const int at = s.lastIndexOf(QLatin1Char('@'));
    // Also true when there is no "@" at all, as at is then -1.
    if (at < scheme + 3)
        return s;
    const int colon = s.indexOf(QLatin1Char(':'), scheme + 3);
    if (colon >= 0 && colon < at)
        s.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
    return s;
}

CTaskInfo::CTaskInfo(QObject *parent)
    : QObject(parent)
    , strText(QLatin1String(""))
    , strPara1(QLatin1String(""))
    , strPara2(QLatin1String(""))
    , strPara3(QLatin1String(""))
{
    iState = TaskStates::WaitSend;
}

CTaskInfo::~CTaskInfo() = default;

QString CTaskInfo::getTypeText() const
{
    QString name = taskTypeName(iType);
    // A type without a name, such as 5, is shown as its number.
    if (name.isEmpty())
        name = QString::number(iType);
    return langText(name, name) + QLatin1Char(':') + strContent;
}

QString CTaskInfo::getStatusText() const
{
    // Reads iState in the TaskStatuses numbering, not in the TaskStates one that dealReply() uses:
    // 0 is WaitSend here but Succ there. Negative values give an empty text.
    const QString name = taskStatusName(iState);
    if (iState < TaskStatuses::WaitSend || iState > TaskStatuses::SendFailed || name.isEmpty())
        return QString();
    return langText(name, name + QLatin1Char('!'));
}

QString CTaskInfo::getTarget() const
{
    const bool ftp = strTarget.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive);
    // An FTP target may carry a password, so the log line gets the masked form.
    qDebug() << Q_FUNC_INFO << ('"' + (ftp ? urlWithoutPassword(strTarget) : strTarget) + '"');
    if (ftp)
        return langText(QStringLiteral("Server"), QStringLiteral("Server"));
    if (const CLED_device *device = findDevice(strTarget.toLatin1())) {
        return device->nameText() + QLatin1String("  ") + device->idText();
    }
    return strTarget;
}

QString CTaskInfo::dealTimeText() const
{
    return QLocale::system().toString(dtDeal, QLocale::ShortFormat);
}

void CTaskInfo::finish(bool ok)
{
    // Stamped before the signals, so that slots reading dtDeal get the end time.
    dtDeal = QDateTime::currentDateTime();
    emit dealTimeChange(dealTimeText());
    emit taskResult(ok);
}

bool CTaskInfo::dealReply(ushort AerrID, const std::function<void()> &onSuccess)
{
    bool succeeded = false;
    if (AerrID == 0) {
        // An ok reply moves one step along the numbering: WaitSend (-2) to Sending (-1), then
        // Sending to Succ (0), so a new task needs two of them to end. WaitCensor (-5) and
        // WaitReSend (-4) go straight to WaitSend, and Fail (-3) steps there too.
        if (iState < TaskStates::Fail)
            iState = TaskStates::WaitSend;
        else
            ++iState;
        if (iState == TaskStates::Succ) {
            finish(true);
            succeeded = true;
            if (onSuccess)
                onSuccess();
        }
    } else if (AerrID == 0x8000) {
        // From here the next ok reply steps from -1 to 0 and ends the task.
        iState = TaskStates::Sending;
    } else {
        qDebug() << "~~~~~~~~~~~~~~~~~~~updateRes_dealTask" << AerrID;
        iState = TaskStates::Fail;
        finish(false);
    }
    emit stateChange(iState);
    return succeeded;
}

void CTaskInfo::dealTimeOut()
{
    // Unlike a failure reply, a timeout emits taskTimedOut in place of taskResult(false), so a
    // listener that must notice both kinds of failure needs both signals or stateChange.
    iState = TaskStates::Fail;
    dtDeal = QDateTime::currentDateTime();
    emit dealTimeChange(dealTimeText());
    emit taskTimedOut();
    emit stateChange(iState);
}

void CTaskInfo::dealProgress(int AiValue)
{
    emit taskProcess(AiValue);
    // Even at 100, dtDeal is not stamped and no dealTimeChange goes out.
    if (AiValue == 100) {
        emit taskResult(true);
        emit stateChange(TaskStates::Succ);
    }
}
