#include "messagetexts.h"

// Each list holds a group's keys with their built-in texts, in the group's fixed order.
#define KARV_STARTUP_TEXTS(X) \
    X(IsContinueAsLocalNetErr, "本地连接存在问题!是否继续?") \
    X(CheckAsLinkDBFailed, "连接数据库失败!请检查!") \
    X(DevSvrDisconnected, "连接设备服务器失败,请检查网络或联系管理员!") \
    X(UserUnexist, "用户不存在") \
    X(PasswordError, "密码错误") \
    X(FtpSvrFailed, "ftp服务开启失败,请检测杀毒软件或防火墙!") \
    X(IsContinueAsLinkFailedToDevicesSvr, "连接设备服务器失败!是否继续?") \
    X(IsContinueAsGetNoResSvr, "获取资源服务器失败!是否继续?")

#define KARV_MAINWINDOW_TEXTS(X) \
    X(PleaseCreateProject, "请先创建项目!") \
    X(PleaseChooseProgram, "请指定节目!") \
    X(WarningExitWhenLoadingMedia, "警告:视频正在导入,是否结束操作退出?") \
    X(InconsistencySizeForSend, "项目和设备大小不一致,是否带屏参发送?") \
    X(NoNICCheck, "未检测到网卡,请检测!(使用直连模式请设置固定IP)") \
    X(GetList, "获取列表") \
    X(UpdateList, "刷新列表") \
    X(UpdateOnline, "刷新在线设备") \
    X(FindNoDevice, "没找到设备!") \
    X(ProjectFailedSave, "项目保存失败,请联系管理员!") \
    X(InconsistencySizeForCopy, "节目和项目的大小不匹配,粘贴失败!") \
    X(ChooseBGPic, "选择背景图片") \
    X(ChooseBGMusic, "选择背景音乐") \
    X(WarningHasMediaOrMusic, "一个节目只能存在一个音频或视频!") \
    X(CountOfSelectedDev, "当前选中设备数:")

// Literal initialisers: the texts hold their built-in values before any code runs, whatever the
// order of other files' initialisers.
#define KARV_DEFINE_TEXT(key, builtIn) QString key = QStringLiteral(builtIn);
KARV_STARTUP_TEXTS(KARV_DEFINE_TEXT)
KARV_MAINWINDOW_TEXTS(KARV_DEFINE_TEXT)

QString gLastDir;

#define KARV_TEXT_ROW(key, builtIn) {#key, &key, builtIn},

const QList<MessageText> &startupMessageTexts()
{
    static const QList<MessageText> table = {KARV_STARTUP_TEXTS(KARV_TEXT_ROW)};
    return table;
}

const QList<MessageText> &mainWindowMessageTexts()
{
    static const QList<MessageText> table = {KARV_MAINWINDOW_TEXTS(KARV_TEXT_ROW)};
    return table;
}

void resetMessageTexts(const QList<MessageText> &texts)
{
    for (const MessageText &m : texts)
        *m.text = QString::fromUtf8(m.builtIn);
}
