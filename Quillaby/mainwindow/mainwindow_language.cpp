// The Language menu, the language switch and the main window's texts.
#include "mainwindow.h"

#include "appglobals.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cled_device.h"
#include "cledcanvasview.h"
#include "cledscreen.h"
#include "ctableitemprogressbar.h"
#include "devicetreehelpers.h"
#include "emptyhint.h"
#include "languagewidgets.h"
#include "mainwindowform.h"
#include "promptbox.h"
#include "uihelpers.h"
#include "messagetexts.h"
#include "settinginfo.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStatusBar>
#include <QFileInfo>

#include <memory>

QString ExitWithoutSaving = QString::fromUtf8("仍然退出吗？");

namespace {

using NodePtr = std::unique_ptr<CFreeNode>;

// Texts the frame adds to the window's messages (same "Prompt" element, same rules).
const QList<MessageText> &frameMessageTexts()
{
    static const QList<MessageText> table = {
        {"ExitWithoutSaving", &ExitWithoutSaving, "仍然退出吗？"},
    };
    return table;
}

} // namespace

void MainWindow::initLanguageMenu()
{
    QDir dir(QStringLiteral("language"));
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.xml")},
                                                    QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries)
        addLanguageAction(entry.absoluteFilePath());
}

void MainWindow::addLanguageAction(const QString &path)
{
    const QString baseName = QFileInfo(path).baseName();
    CFreeNode doc(QStringLiteral("Language"));
    doc.loadFile(path);
    if (!doc.hasAttribute(QStringLiteral("Name")) || !doc.hasAttribute(QStringLiteral("Index")))
        return;
    auto *action = new QAction(QIcon(QStringLiteral(":/png/images/language/") + doc.attribute(QStringLiteral("Index"))
                                     + QStringLiteral(".png")),
                               doc.attribute(QStringLiteral("Name")), ui->menu_L);
    connect(action, SIGNAL(triggered()), this, SLOT(languageChange()));
    action->setData(baseName);
    ui->menu_L->addAction(action);
}

void MainWindow::languageChange()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString name = action->data().toString();
    const QString path = languageFilePath(name);
    if (!QFile::exists(path) || name == gSetting.Language)
        return;
    // A file spoilt since the menu was built is not taken: the texts stay, and the setting keeps
    // naming a language that the next start can read.
    if (!gLanguageDoc->loadFile(path)) {
        qDebug() << Q_FUNC_INFO << "language file not readable:" << path;
        return;
    }
    gSetting.Language = name;
    loadGlobalText();
    emit updateLanguage();
}

void MainWindow::loadLanguage()
{
    // 1. Captions by object name.
    {
        NodePtr windowElement(gLanguageDoc ? gLanguageDoc->findPath(objectName()) : nullptr);
        applyLanguage(this, windowElement.get());
    }

    // 2. Menu titles.
    const struct
    {
        QMenu *menu;
        const char *key;
        const char *suffix;
    } menus[] = {
        {ui->menu_F, "File", "(&F)"},     {ui->menu_S, "Set", "(&S)"},      {ui->menu_O, "Operate", "(&O)"},
        {ui->menu_M, "Manage", "(&M)"},   {ui->menu_L, "Language", "(&L)"}, {ui->menu_A, "About", "(&A)"},
    };
    for (const auto &m : menus) {
        const QString key = QLatin1String(m.key);
        m.menu->setTitle(langText(key, key) + QLatin1String(m.suffix));
    }

    loadEditTexts();

    // 3. Insert actions.
    const struct
    {
        QAction *action;
        const char *key;
    } inserts[] = {
        {ui->actionProgram, "Program"}, {ui->actionMedia, "Media"},
        {ui->actionText, "Text"},       {ui->actionPic, "Pic"},
        {ui->actionClock, "Clock"},     {ui->actionTime, "Time"},
        {ui->actionTemperature, "Temperature"}, {ui->actionHumid, "Humid"},
        {ui->actionTable, "Table"},
    };
    for (const auto &a : inserts) {
        const QString key = QLatin1String(a.key);
        a.action->setText(langText(key, key));
    }
    ui->actionRTFresh->setText(langText(QStringLiteral("RTFresh"), QStringLiteral("PlayRuntime")));

    // The form gives New a tip of its own words; it names the action as its text now does.
    ui->actionNew->setToolTip(plainTitle(ui->actionNew->text()));

    // 4. Page buttons follow their actions.
    ui->btnSetPower->setText(ui->actionSetPower->text());
    ui->btnSetLight->setText(ui->actionSetLight->text());
    ui->btnSetDeviceParam->setText(ui->actionDeviceSet->text());
    ui->btnSetScreenParam->setText(ui->actionSetting->text());
    ui->btnSend_rt->setText(ui->actionSend->text());

    // 5. Shared captions.
    const struct
    {
        const char *key;
        const char *fallback;
        QList<QWidget *> widgets;
    } shared[] = {
        {"Height", "H", {ui->lbElementHeight, ui->cbHeight_cell, ui->lbHeight_rt_edit, ui->lbHeight_rt_task}},
        {"Width", "W", {ui->lbElementWidth, ui->cbWidth_cell, ui->lbWidth_rt_edit, ui->lbWidth_rt_task}},
        {"PosX", "PosX", {ui->lbPosX, ui->lbPosX_rt_edit, ui->lbPosX_rt_task}},
        {"PosY", "PosY", {ui->lbPosY, ui->lbPosY_rt_edit, ui->lbPosY_rt_task}},
        {"Sec01", "0.1S",
         {ui->lbSec_In, ui->lbSec_In_Graphic, ui->lbSec_Out, ui->lbSec_Out_Graphic, ui->lbSec_Stay,
          ui->lbSec_Stay_Graphic, ui->lbSec_In_table, ui->lbSec_Out_table, ui->lbSec_Stay_table}},
        {"NoEffective", "NoEffective", {ui->btNoEffective, ui->btNoEffective_Graphic, ui->btNoEffective_table}},
        {"Random", "Random", {ui->btEffectiveRandom, ui->btEffectiveRandom_Graphic, ui->btEffectiveRandom_table}},
        {"In", "In", {ui->lbIn, ui->lbIn_Graphic, ui->lbIn_table}},
        {"Out", "Out", {ui->lbOut, ui->lbOut_Graphic, ui->lbOut_table}},
        {"Stay", "Stay", {ui->lbStay, ui->lbStay_Graphic, ui->lbStay_table}},
    };
    for (const auto &s : shared) {
        const QString text = langText(QLatin1String(s.key), QLatin1String(s.fallback));
        for (QWidget *w : s.widgets)
            w->setProperty("text", text);
    }

    // 6. Tabs of the real-time page.
    ui->twRTFresh->setTabText(0, langText(QStringLiteral("EditRes"), QStringLiteral("EditRes")));
    ui->twRTFresh->setTabText(1, langText(QStringLiteral("EditRect"), QStringLiteral("EditRect")));
    ui->twRTFresh->setTabText(2, langText(QStringLiteral("EditTask"), QStringLiteral("EditTask")));

    // 7. Device side by connection mode.
    if (gDMCenter && gDMCenter->bLinkSvr) {
        ui->actionSearch->setText(langText(QStringLiteral("Update"), QStringLiteral("Update")));
    } else {
        if (ui->twDevices->topLevelItemCount() > 0)
            ui->twDevices->topLevelItem(0)->setText(0, langText(QStringLiteral("AllDevices"), QStringLiteral("AllDevices")));
        ui->actionSearch->setText(langText(QStringLiteral("Search"), QStringLiteral("Search")));
    }

    // 8. Title, with its mode word.
    refreshTitle();
    // The program page's word on music a send leaves out, in the new language.
    if (ui->swProgram->currentWidget() == ui->pagePragramParam)
        showMusicLeftOut(curProgram());

    // 9. Messages.
    loadMessageTexts(gLanguageDoc, mainWindowMessageTexts());
    loadMessageTexts(gLanguageDoc, frameMessageTexts());

    // 10-12. Lists and column headers.
    NodePtr set(gLanguageDoc ? gLanguageDoc->findPath(QStringLiteral("Set")) : nullptr);
    if (set) {
        const struct
        {
            const char *list;
            QList<QComboBox *> combos;
        } lists[] = {
            {"AnimateIn", {ui->cbbEffective_In, ui->cbbEffective_In_Graphic, ui->cbbEffective_In_table}},
            {"AnimateOut", {ui->cbbEffective_Out, ui->cbbEffective_Out_Graphic, ui->cbbEffective_Out_table}},
            {"TimeZone", {ui->cbbTimeZone}},
            {"DateFormat", {ui->cbbFormatDate}},
            {"WeekFormat", {ui->cbbFormatWeek}},
            {"TimeFormat", {ui->cbbFormatTime}},
            {"ScaleHour", {ui->cbbScaleTypeHour}},
            {"ScaleMinute", {ui->cbbScaleTypeMinute}},
            {"FormatTime", {ui->cbbFormat_timing}},
            {"AlignH", {ui->cbbAlign_h, ui->cbbHorizontal, ui->cbbAlign_h_table}},
            {"AlignV", {ui->cbbAlign_v, ui->cbbVertical, ui->cbbAlign_v_table}},
        };
        // Refilling a list passes through other items; none of that is the operator's choice, so
        // the page slots must not write it into the selected region.
        const bool wasFilling = bFillingPage;
        bFillingPage = true;
        for (const auto &l : lists) {
            NodePtr listElement(set->findPath(QLatin1String(l.list)));
            QMap<QComboBox *, int> combos;
            for (QComboBox *c : l.combos)
                combos.insert(c, 0);
            loadComboItems(combos, listElement.get());
            // A list in a layout takes the width of its longest item in this language (the
            // layout moves its neighbours); the lists at fixed spots are sized by the form.
            for (QComboBox *c : l.combos) {
                if (c->parentWidget() && c->parentWidget()->layout())
                    fitComboToItems(c);
            }
        }
        applyFormatPatterns();
        // The format lists were refilled: show the region's own format again.
        CLedRegion *region = curRegion();
        if (region && region->type == LED_Type_Clock && ui->swElement->currentWidget() == ui->pageClock)
            ShowClockParam(region);
        if (region && region->type == LED_Type_Timing && ui->swElement->currentWidget() == ui->pageCount)
            ShowTimingParam(region);
        bFillingPage = wasFilling;
        const struct
        {
            const char *list;
            QTableWidget *table;
        } headers[] = {
            {"TableLinkDevice", ui->tableLinkDevice},
            {"TableMedia", ui->tableMedia},
            {"TableTask", ui->twTask_run},
        };
        for (const auto &h : headers) {
            NodePtr listElement(set->findPath(QLatin1String(h.list)));
            setTableHeaders({h.table}, listElement.get());
        }
    }

    // The time-zone list, refilled or not, and its tip naming the menus in this language.
    showSignClockZone();

    // The result words of the conversion and task cells.
    for (CTableItemProgressBar *cell : findChildren<CTableItemProgressBar *>())
        cell->retranslate();

    // 13. Status-bar words, and the words of the link table's rows.
    connectChange();
    refreshSelectedCount();
    if (m_statusInfo)
        lbStatusInfo->setText(m_statusInfo());
    if (!m_pasteWaitShown.isEmpty() && statusBar()->currentMessage() == m_pasteWaitShown) {
        m_pasteWaitShown = langText(QStringLiteral("PasteBeingWritten"), QStringLiteral("PasteBeingWritten!"));
        statusBar()->showMessage(m_pasteWaitShown);
    }
    refreshTableLinkDevice(QString());

    // The polarity words of the device page in the new language: those of the device shown,
    // or the form's "high" while no device is.
    {
        QTreeWidgetItem *item = ui->twDevices->currentItem();
        const CLED_device *shown = item ? getItemDevice(item) : nullptr;
        const QString high = langText(QStringLiteral("High"), QStringLiteral("High"));
        const QString low = langText(QStringLiteral("Low"), QStringLiteral("Low"));
        ui->lbShowDevice_polarityData->setText(!shown || shown->param.iPolarityData != 0 ? high : low);
        ui->lbShowDevice_polarityOE->setText(!shown || shown->param.iPolarityOE != 0 ? high : low);
    }

    // 14. Words in the lists that hold nothing yet, so an empty list says what goes there.
    const struct
    {
        QAbstractItemView *view;
        const char *key;
        const char *fallback;
    } hints[] = {
        {ui->twProgram, "EmptyProjects", "没有打开的项目：文件，新建项目"},
        {ui->tableLinkDevice, "EmptyLinkDevices", "尚无显示本项目的屏：请在设备列表中勾选"},
        {ui->lstPeriod, "EmptyPeriods", "暂无播放时段"},
        {ui->tableMedia, "EmptyVideos", "暂无视频"},
        {ui->listWidgetRTRes, "EmptyResources", "暂无资源"},
        {ui->listWidgetRTRect, "EmptyRects", "暂无矩形"},
        {ui->listWidgetRTTask, "EmptyRTTasks", "暂无任务"},
        {ui->twTask_run, "EmptyTasks", "暂无已发送的任务"},
    };
    for (const auto &h : hints)
        CEmptyHint::set(h.view, langText(QLatin1String(h.key), QString::fromUtf8(h.fallback)));
    if (m_lbNoProject)
        m_lbNoProject->setText(noProjectText());
    if (canvas)
        canvas->setEmptyText(noProjectText());
    // The device tree names the action that fills it (a search, or the server's list).
    QString search = ui->actionSearch->text();
    search.remove(QLatin1Char('&'));
    CEmptyHint::set(ui->twDevices,
                    langText(QStringLiteral("EmptyDevices"), QString::fromUtf8("尚无屏：请点击%1")).arg(search));

    // Dates and times in the language's own order and words: the widgets take the default locale
    // that the language set, and the timer's target shows its seconds.
    setLocale(QLocale());
    ui->dtTarget->setDisplayFormat(uiDateTimeFormat());
    if (m_recentMenu)
        fillRecentMenu();

    // 15. Room for the new texts.
    fitCaptions();
    fitToolBars();
}
