// The screen page's name and size, the program page, and the size text of the status bar.
#include "mainwindow.h"

#include <QTimer>

#include "cledlinkdevice.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtextwidget.h"
#include "dsetting.h"
#include "language.h"
#include "lastfolder.h"
#include "ledsizecache.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "pictureprep.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "timeperiod.h"
#include "uihelpers.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QTime>
#include <QTreeWidgetItem>

#include <exception>

QString MainWindow::sizeText(qint64 size)
{
    if (size > 1023)
        return QString::number(qint64(double(size) / 1024.0 + 0.5)) + QLatin1Char('K');
    return QString::number(size) + QLatin1Char('B');
}

void MainWindow::showSizeInfo(qint64 size, const QString &caption)
{
    // The size counts converted files: a video of the project not converted yet is queued, and
    // its result brings the size up to date.
    queueConversions(curScreen());
    lbStatusSize->setText(caption + QStringLiteral(": ") + sizeText(size));
}

void MainWindow::scheduleSizeInfo()
{
    if (!m_sizeTimer) {
        m_sizeTimer = new QTimer(this);
        m_sizeTimer->setSingleShot(true);
        m_sizeTimer->setInterval(400);
        connect(m_sizeTimer, &QTimer::timeout, this, &MainWindow::refreshSizeInfo);
    }
    m_sizeTimer->start();
}

void MainWindow::refreshSizeInfo()
{
    if (bFillingPage)
        return;
    QWidget *page = ui->swProgram->currentWidget();
    if (page == ui->pageElementParam) {
        if (CLedRegion *region = curRegion())
            showItemSize(region);
    } else if (page == ui->pagePragramParam) {
        if (CLedProgram *program = curProgram())
            showItemSize(program);
    } else if (page == ui->pageScreenParam) {
        startProjectSize(curScreen());
    }
}

bool MainWindow::itemPicturesMade(int making, const QString &caption)
{
    const quint64 wait = ++m_itemSizeWait;
    if (making == 0)
        return true;
    CPicturePrep *prep = CPicturePrep::instance();
    // Counted once they are made, for what is selected then; a later selection's wait, or the
    // project page, replaces this one.
    lbStatusSize->setText(caption + QStringLiteral(": ")
                          + langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…")));
    prep->whenDone(this, [this, wait] {
        if (wait == m_itemSizeWait)
            refreshSizeInfo();
    });
    return false;
}

void MainWindow::showItemSize(CLedProgram *program)
{
    if (!program)
        return;
    // Its background and its pictures, made off the window's thread when they are not yet, or
    // waited for while a large text's is being made (right after an open, say): counted now, it
    // would be read, laid out and drawn on the window's thread all the same.
    if (itemPicturesMade(CPicturePrep::instance()->prepareProgram(program) + largeTextPicturesBeingMade(program),
                         program->Name))
        showSizeInfo(cachedDownFilesSize(program), program->Name);
}

void MainWindow::showItemSize(CLedRegion *region)
{
    if (!region)
        return;
    if (itemPicturesMade(CPicturePrep::instance()->prepareRegion(region) + largeTextPicturesBeingMade(region), region->name))
        showSizeInfo(cachedDownFilesSize(region), region->name);
}

void MainWindow::startProjectSize(CLedScreen *screen)
{
    if (!screen)
        return;
    if (!m_projectSizeTimer) {
        m_projectSizeTimer = new QTimer(this);
        m_projectSizeTimer->setSingleShot(true);
        connect(m_projectSizeTimer, &QTimer::timeout, this, &MainWindow::continueProjectSize);
    }
    // A program's or region's page left waiting for its pictures has no size to show here: the
    // count waits for every picture of the project itself. Let through, its end would start the
    // project over, dropping the size shown or the count under way, and, coming between a click
    // and the click's record, count it from no recorded text, so that nothing is kept.
    ++m_itemSizeWait;
    // Nothing the last count of this project was made from changed: its size stands, and nothing
    // is exported again (a large project's count takes seconds of the window's time in slices).
    const qint64 kept = m_projectSizeMemo.find(screen, projectSizeBasis(screen));
    if (kept >= 0) {
        m_projectSize.reset();
        ++m_projectSizeRunNo;
        m_projectSizeTimer->stop();
        // As a count does: the size is that of a send with every program ticked. The project's
        // own send choice (the file's SendAll) is the operator's, left as it is: a count changes
        // nothing a save writes.
        for (CLedProgram *p : qAsConst(*screen->programs))
            p->checked = true;
        m_shownProjectSize = kept;
        showSizeInfo(kept, screen->Name);
        return;
    }
    // A count of the same project from the same recorded text is under way (the page's refresh
    // after a click or the focus leaving a field comes while it runs): it goes on, as a count
    // begun again would come to the same size after exporting the programs counted already.
    const QString basis = projectSizeBasis(screen);
    if (m_projectSize && m_projectSize->screen() == screen && m_projectSizeMemo.runsFrom(screen, basis)) {
        showProjectSizeCaption(screen);
        return;
    }
    countProjectSize(screen);
}

QString MainWindow::projectSizeBasis(CLedScreen *screen) const
{
    CProjectHistory *h = history(screen);
    // A change not recorded yet is not in the text: no count is kept or taken for it. Nor are
    // heights being taken beside the window.
    if (!h || screen != curScreen() || m_typing || m_wideChange || (m_wideRecord.active && !m_wideRecord.check)
        || (m_recordTimer && m_recordTimer->isActive()) || m_pendingSettle.watcher)
        return QString();
    return h->settled;
}

void MainWindow::countProjectSize(CLedScreen *screen)
{
    m_projectSize = std::make_unique<ProjectSizeRun>(screen);
    ++m_projectSizeRunNo;
    m_projectSizePicturesMade = false;
    m_shownProjectSize = -1;
    m_projectSizeMemo.begin(screen, projectSizeBasis(screen));
    queueConversions(screen);
    showProjectSizeCaption(screen);
    m_projectSizeTimer->start(0);
}

void MainWindow::showProjectSizeCaption(CLedScreen *screen)
{
    const QString size = m_shownProjectSize < 0 ? langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"))
                                                : sizeText(m_shownProjectSize);
    lbStatusSize->setText(screen->Name + QStringLiteral(": ") + size);
}

void MainWindow::continueProjectSize()
{
    if (!m_projectSize)
        return;
    CLedScreen *screen = m_projectSize->screen();
    if (!screen || screen != curScreen() || ui->swProgram->currentWidget() != ui->pageScreenParam) {
        m_projectSize.reset();
        return;
    }
    // A Send's export writes the same files a slice at a time: the count waits for its end rather
    // than doing its work again between its slices.
    if (m_sendExport) {
        m_projectSizeTimer->start(200);
        return;
    }
    // A dialog may tick programs for its own send and change them; the count starts over after it.
    if (QApplication::activeModalWidget()) {
        m_projectSize = std::make_unique<ProjectSizeRun>(screen);
        ++m_projectSizeRunNo;
        m_projectSizePicturesMade = false;
        m_projectSizeMemo.begin(screen, QString());
        m_projectSizeTimer->start(200);
        return;
    }
    // The pictures a count would otherwise make on the window's thread (a photograph of the
    // largest screen takes seconds) are made off it first; the count goes on when they are.
    if (!m_projectSizePicturesMade) {
        CPicturePrep *prep = CPicturePrep::instance();
        m_projectSizePicturesMade = true;
        if (prep->prepareScreen(screen) > 0) {
            const quint64 run = m_projectSizeRunNo;
            prep->whenDone(this, [this, run] {
                if (run == m_projectSizeRunNo && m_projectSize)
                    m_projectSizeTimer->start(0);
            });
            return;
        }
    }
    // Short slices: input waiting meanwhile is handled between them. Only what a slice reads is
    // the count's: the log is open for the slice alone.
    bool counted = false;
    {
        const CProjectSizeMemo::SliceLog slice(m_projectSizeMemo);
        counted = m_projectSize->step(20);
    }
    if (!counted) {
        m_projectSizeTimer->start(0);
        return;
    }
    const qint64 size = m_projectSize->size();
    m_projectSize.reset();
    m_projectSizeMemo.end(screen, projectSizeBasis(screen), size);
    m_shownProjectSize = size;
    showSizeInfo(size, screen->Name);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only what the operator does on the property pages; the filter sees the whole program's
    // events and must stay cheap for all the others.
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease || type == QEvent::FocusOut)
        && watched->isWidgetType() && ui->swProgram->isAncestorOf(static_cast<QWidget *>(watched)))
        scheduleSizeInfo();
    if (!noticeInput(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

QString MainWindow::dialogFolder(const QString &current) const
{
    return chooserFolder(current);
}

void MainWindow::rememberFolder(const QString &path)
{
    // The folder, not the file: the next chooser of another kind must not start with this file's
    // name filled in.
    rememberChosenPath(QFileInfo(path).absolutePath());
}

// ---- screen page -------------------------------------------------------------------------------

void MainWindow::ShowScreenParam(CLedScreen *screen)
{
    if (!screen)
        return;
    // The screen's current program stays: deleting a program shows the project page while the
    // program before it remains the one on the canvas.
    ui->swProgram->setCurrentWidget(ui->pageScreenParam);
    ui->ledtName_project->setText(screen->Name);
    showTextStart(ui->ledtName_project);
    ui->lbWHValue_project->setText(QString::number(screen->Width) + QLatin1Char('*') + QString::number(screen->Height));
    ui->gbLinkDevices->setToolTip(screen->Name + ui->gbLinkDevices->title());
    refreshTableLinkDevice(QString());
    // Counting a large project's size takes long: the page is shown first.
    startProjectSize(screen);
}

void MainWindow::refreshTableLinkDevice_match(CLedScreen *screen)
{
    if (!screen)
        return;
    QTableWidget *table = ui->tableLinkDevice;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem *idItem = table->item(row, 4);
        if (!idItem) {
            qDebug() << "-----refreshTableLinkDevice_match item err!";
            continue;
        }
        qDebug() << Q_FUNC_INFO << idItem->text();
        CLedLinkDevice *entry = screen->findLinkDevice(idItem->text());
        if (!entry) {
            qDebug() << "-----refreshTableLinkDevice_match err!";
            continue;
        }
        const QString text = sizeMatchText(entry->sizeMatches);
        if (QTableWidgetItem *match = table->item(row, 1))
            match->setText(text);
        else
            table->setItem(row, 1, new QTableWidgetItem(text));
    }
}

void MainWindow::on_ledtName_project_editingFinished()
{
    if (bFillingPage)
        return;
    CLedScreen *screen = curScreen();
    if (!screen)
        return;
    const QString text = ui->ledtName_project->text();
    if (text.isEmpty()) {
        ui->ledtName_project->setText(screen->Name);
        showTextStart(ui->ledtName_project);
        return;
    }
    screen->Name = text;
    QTreeWidgetItem *item = ui->twProgram->currentItem();
    if (item && !item->parent())
        item->setText(0, text);
    // The status bar names the project beside its size: the new name at once, not once a count
    // under way ends. The name leads the program document, so the size is counted again.
    if (ui->swProgram->currentWidget() == ui->pageScreenParam) {
        if (m_projectSize)
            showProjectSizeCaption(screen);
        else
            startProjectSize(screen);
    }
}

void MainWindow::on_btnSetScreenParam_clicked()
{
    CLedScreen *screen = curScreen();
    if (!screen)
        return;
    if (!gDlgSetting) {
        gDlgSetting = new dSetting(this);
        connect(this, SIGNAL(updateLanguage()), gDlgSetting, SLOT(loadLanguage()));
        gDlgSetting->loadLanguage();
    }
    gDlgSetting->setProjectSize(screen->Width, screen->Height);
    gDlgSetting->showPage(5);
    promptDialog(gDlgSetting);
    // The dialog may have been released while it ran (the window closing); the screen stays.
    if (!gDlgSetting)
        return;
    screen->setScreenSize(gDlgSetting->iProjectWidth, gDlgSetting->iProjectHeight);
    ui->ledtName_project->setText(screen->Name);
    showTextStart(ui->ledtName_project);
    ui->lbWHValue_project->setText(QString::number(screen->Width) + QLatin1Char('*') + QString::number(screen->Height));
    refreshTableLinkDevice_match(screen);
}

void MainWindow::on_actionSetting_triggered()
{
    on_btnSetScreenParam_clicked();
}

// ---- program page ------------------------------------------------------------------------------

void MainWindow::ShowProgramParam(CLedProgram *program)
{
    if (!program)
        return;
    try {
        program->setCurRegion(-1);
        ui->ledtProgram_name->setText(program->Name);
        showTextStart(ui->ledtProgram_name);
        ui->sbProgram_No->setValue(program->No);
        ui->sbPlayCount->setValue(program->playCount);
        ui->tePlayTime->setTime(program->playTime);
        fillBackground(ui->lbBGColor, program->bgColor);

        showPath(ui->edtBGGraphicPath, program->bg_graphicName);
        // Rounded, not truncated: a float opacity of 0.29 is held just below 0.29, and the page
        // must show the percentage that was set, or a later edit would store a smaller one.
        ui->hSliderBGTransparency->setValue(qRound(program->bgAlpha * 100.0));
        showPath(ui->edtBGMusicPath, program->bgMusicPath());
        ui->hSliderBGVolume->setValue(program->bg_musicVolume);
        // A slider that already had the value sends no change; its label is set here as well.
        ui->lbBGTransparency100->setText(QString::number(ui->hSliderBGTransparency->value()) + QLatin1Char('%'));
        ui->lbBGVolume100->setText(QString::number(ui->hSliderBGVolume->value()) + QLatin1Char('%'));

        ui->dateEdit_Begin->setDate(program->dateBegin);
        ui->dateEdit_End->setDate(program->dateEnd);
        const QList<QCheckBox *> days = {ui->cbMonday, ui->cbTuesday, ui->cbWednesday, ui->cbThursday,
                                         ui->cbFriday, ui->cbSaturday, ui->cbSunday};
        for (int i = 0; i < days.size(); ++i)
            days[i]->setChecked(program->week & (0x80 >> i));

        ui->lstPeriod->clear();
        for (const TimePeriod *p : *program->PeriodList)
            ui->lstPeriod->addItem(p->toString());
        // The editors of a new period start over for each program: times typed for another
        // program are not this one's.
        ui->tedtTimeOpen->setTime(QTime(0, 0));
        ui->tedtTimeClose->setTime(QTime(23, 59));
        ui->cbPeriod->setChecked(program->usePeriod);

        ui->swProgram->setCurrentWidget(ui->pagePragramParam);

        if (program->playMode == 0)
            ui->rbPlayCount->click();
        else if (program->playMode == 1)
            ui->rbPlayTime->click();
        if (program->bgModel != 0) {
            ui->rbBackground_Graphic->setChecked(true);
            ui->rbBackground_Graphic->click();
        } else {
            ui->rbBackground_Color->setChecked(true);
            ui->rbBackground_Color->click();
        }

        ui->cbBGMusic->setEnabled(!program->hasMediaRegion());
        ui->cbBGMusic->setChecked(program->bg_musicPlay);
        // The toggle slot enables these only on a change; a page shown first with music off keeps
        // the form's state otherwise.
        ui->btBGMusic->setEnabled(ui->cbBGMusic->isChecked());
        ui->hSliderBGVolume->setEnabled(ui->cbBGMusic->isChecked());
        showMusicLeftOut(program);

        showItemSize(program);
    } catch (...) {
        qDebug() << "ShowProgramParam err!!!!!!!!!!!!!";
    }
}

void MainWindow::on_ledtProgram_name_editingFinished()
{
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    program->Name = ui->ledtProgram_name->text();
    if (QTreeWidgetItem *item = ui->twProgram->currentItem())
        item->setText(0, program->Name);
}

void MainWindow::on_sbProgram_No_editingFinished()
{
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    program->No = ui->sbProgram_No->value();
    resortPrograms(program);
}

void MainWindow::on_rbPlayCount_clicked()
{
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    if (ui->rbPlayCount->isChecked())
        program->playMode = 0;
    else if (ui->rbPlayTime->isChecked())
        program->playMode = 1;
}

void MainWindow::on_sbPlayCount_editingFinished()
{
    if (bFillingPage)
        return;
    if (CLedProgram *program = curProgram())
        program->playCount = quint8(ui->sbPlayCount->value());
}

void MainWindow::on_tePlayTime_editingFinished()
{
    if (bFillingPage)
        return;
    if (CLedProgram *program = curProgram())
        program->playTime = ui->tePlayTime->time();
}

void MainWindow::on_rbBackground_Color_clicked()
{
    ui->btBGColorEdit->setEnabled(ui->rbBackground_Color->isChecked());
    ui->btBGGraphicSelect->setEnabled(ui->rbBackground_Graphic->isChecked());
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    program->bgModel = ui->rbBackground_Color->isChecked() ? 0 : 1;
    program->refreshBackground(QString());
}

void MainWindow::on_hSliderBGTransparency_valueChanged(int value)
{
    ui->lbBGTransparency100->setText(QString::number(value) + QLatin1Char('%'));
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    program->bgAlpha = float(value / 100.0);
    program->update();
}

void MainWindow::on_btBGColorEdit_clicked()
{
    const QColor colour = promptColor(this, buttonColor(ui->lbBGColor));
    if (!colour.isValid())
        return;
    setButtonColor(ui->lbBGColor, colour);
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    program->bgColor = colour;
    program->refreshBackground(QString());
}

void MainWindow::on_btBGGraphicSelect_clicked()
{
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    const QString path = promptOpenFile(this, ChooseBGPic, dialogFolder(program->bg_graphicName),
                                        langText(QStringLiteral("ImageFiles"), QStringLiteral("Image Files")) + gSetting.SuffixBgPic);
    if (path.isEmpty())
        return;
    rememberFolder(path);
    program->setBackgroundPicture(path);
    showPath(ui->edtBGGraphicPath, program->bg_graphicName);
}

void MainWindow::showMusicLeftOut(CLedProgram *program)
{
    // Music that the send would leave out is said on the page, the whole sentence on hovering.
    const QString words = program ? program->musicLeftOutWords() : QString();
    ui->lbBGMusicLeftOut->setText(words);
    ui->lbBGMusicLeftOut->setToolTip(words.isEmpty() ? QString() : program->musicLeftOutText());
    ui->lbBGMusicLeftOut->setVisible(!words.isEmpty());
}

void MainWindow::tellMusicOffForVideo(CLedProgram *program)
{
    const QString music = QFileInfo(program->bg_musicName).fileName();
    promptInformation(this, gSetting.Prompt,
                      langText(QStringLiteral("MusicOffForVideo"),
                               QStringLiteral("Program \"%1\" now plays a video, so its background music \"%2\" is "
                                              "switched off: a program plays a video or music, not both. The music "
                                              "stays chosen; delete the video and tick %3 to play it again."))
                          .arg(program->Name, music, plainTitle(ui->cbBGMusic->text())));
}

void MainWindow::on_cbBGMusic_toggled(bool on)
{
    ui->btBGMusic->setEnabled(on);
    ui->hSliderBGVolume->setEnabled(on);
    if (bFillingPage)
        return;
    if (CLedProgram *program = curProgram()) {
        program->setBgMusicPlay(on);
        showMusicLeftOut(program);
    }
}

void MainWindow::on_hSliderBGVolume_valueChanged(int value)
{
    ui->lbBGVolume100->setText(QString::number(value) + QLatin1Char('%'));
    if (bFillingPage)
        return;
    if (CLedProgram *program = curProgram())
        program->setBgMusicVolume(value);
}

void MainWindow::on_btBGMusic_clicked()
{
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    // A program plays either its video or background music, never both.
    if (program->hasMediaRegion()) {
        promptInformation(this, gSetting.Prompt, WarningHasMediaOrMusic);
        return;
    }
    const QString path = promptOpenFile(this, ChooseBGMusic, dialogFolder(program->bgMusicPath()),
                                        langText(QStringLiteral("MusicFiles"), QStringLiteral("Music Files")) + gSetting.SuffixMusic);
    if (path.isEmpty())
        return;
    rememberFolder(path);
    program->setBgMusic(path);
    showPath(ui->edtBGMusicPath, program->bgMusicPath());
    showMusicLeftOut(program);
}

void MainWindow::on_cbPeriod_clicked()
{
    if (bFillingPage)
        return;
    if (CLedProgram *program = curProgram())
        program->usePeriod = ui->cbPeriod->isChecked();
}

void MainWindow::on_dateEdit_Begin_editingFinished()
{
    if (bFillingPage)
        return;
    if (CLedProgram *program = curProgram())
        program->dateBegin = ui->dateEdit_Begin->date();
}

void MainWindow::on_dateEdit_End_editingFinished()
{
    if (bFillingPage)
        return;
    if (CLedProgram *program = curProgram())
        program->dateEnd = ui->dateEdit_End->date();
}

void MainWindow::WeekChanged(int tag)
{
    CLedProgram *program = curProgram();
    if (!program)
        return;
    const QList<QCheckBox *> days = {ui->cbMonday, ui->cbTuesday, ui->cbWednesday, ui->cbThursday,
                                     ui->cbFriday, ui->cbSaturday, ui->cbSunday};
    if (tag < 0 || tag >= days.size())
        tag = 0;
    const quint8 bit = quint8(0x80 >> tag);
    if (days[tag]->isChecked())
        program->week |= bit;
    else
        program->week &= quint8(~bit);
}

void MainWindow::on_btAddPeriod_clicked()
{
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    if (program->PeriodList->size() >= 15) {
        promptInformation(this, gSetting.Prompt, langMessage("FullPeriod"));
        return;
    }
    const QString text = QStringLiteral("%1-%2").arg(ui->tedtTimeOpen->time().toString(QStringLiteral("hh:mm")),
                                                     ui->tedtTimeClose->time().toString(QStringLiteral("hh:mm")));
    for (const TimePeriod *p : *program->PeriodList) {
        if (p->toString() == text) {
            promptInformation(this, gSetting.Prompt, langMessage("ExistPeriod"));
            return;
        }
    }
    auto *period = new TimePeriod(text);
    if (program->hasOverlappingPeriod(*period)) {
        delete period;
        promptInformation(this, gSetting.Prompt, langMessage("OverlapPeriod"));
        return;
    }
    ui->lstPeriod->addItem(text);
    program->PeriodList->append(period);
}

void MainWindow::on_btDeletePeriod_clicked()
{
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    QListWidgetItem *row = ui->lstPeriod->currentItem();
    if (!program || !row)
        return;
    const QString text = row->text();
    for (int i = 0; i < program->PeriodList->size(); ++i) {
        if (program->PeriodList->at(i)->toString() == text) {
            delete program->PeriodList->takeAt(i);
            break;
        }
    }
    delete row;
}
