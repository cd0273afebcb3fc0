// Projects: new, open, save, save as, and reopening at start the projects open at the last save.
// The Open dialog and the Recent menu are in mainwindow_recent.cpp.
#include "mainwindow.h"

#include "busyguard.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cinisettings.h"
#include "cled_device.h"
#include "cledplainregion.h"
#include "cledprogram.h"
#include "cledcanvasview.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledregion.h"
#include "leddownfolder.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "cledscreen.h"
#include "cledscreencontrol.h"
#include "cmyrichedit.h"
#include "filehelpers.h"
#include "language.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "projecthistory.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QUuid>
#include <QXmlStreamReader>

#include <memory>

namespace {

const QString ReopenGroup = QStringLiteral("UnCloseProject");

QString standardProjectPath(const CLedScreen *screen)
{
    return QStringLiteral("work/") + screen->ID + QStringLiteral(".led");
}

// The number of the first program of the project document with more regions than the editor
// holds (CLedProgram::MaxRegions), from 1, with that count; 0 when there is none.
int crowdedProgram(CFreeNode *doc, int *regions)
{
    std::unique_ptr<QList<CFreeNode *>> programs(doc->children(QStringLiteral("Node")));
    int found = 0;
    for (int i = 0; i < programs->size(); ++i) {
        if (!found) {
            std::unique_ptr<QList<CFreeNode *>> nodes(programs->at(i)->children(QStringLiteral("Node")));
            if (nodes->size() > CLedProgram::MaxRegions) {
                found = i + 1;
                *regions = nodes->size();
            }
            qDeleteAll(*nodes);
        }
        delete programs->at(i);
    }
    return found;
}

// The same count read from the file as it streams by, before any document is built: a program
// over the limit is found without holding the whole project in memory (hundreds of megabytes for
// a project of many thousand regions), and the rest of the file is not read. 0 when no program is
// over the limit, or when the file cannot be read this way (opening the document then says why).
int crowdedProgramInFile(const QString &path, int *regions)
{
    QFile file(path);
    if (!openRegularFile(file) || file.size() > CFreeNode::MaxFileBytes)
        return 0;
    QXmlStreamReader xml(&file);
    int depth = 0;
    int program = 0;
    int inProgram = 0;
    bool programOpen = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // A document with a DOCTYPE is refused by the document reader.
            return 0;
        case QXmlStreamReader::StartElement: {
            ++depth;
            const bool node = xml.name() == QLatin1String("Node");
            if (depth == 2 && node) {
                ++program;
                programOpen = true;
                inProgram = 0;
            } else if (depth == 3 && node && programOpen && ++inProgram > CLedProgram::MaxRegions) {
                // Counted to the program's end, for the message; nothing after it is read.
                int more = 0;
                while (!xml.atEnd() && depth >= 2) {
                    const QXmlStreamReader::TokenType t = xml.readNext();
                    if (t == QXmlStreamReader::StartElement && ++depth == 3 && xml.name() == QLatin1String("Node"))
                        ++more;
                    else if (t == QXmlStreamReader::EndElement)
                        --depth;
                }
                if (xml.hasError())
                    return 0;
                *regions = inProgram + more;
                return program;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (depth == 2)
                programOpen = false;
            --depth;
            break;
        default:
            break;
        }
    }
    return 0;
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString MainWindow::getNewProjectName(QList<CLedScreen *> *screens)
{
    const QString base = langText(QStringLiteral("Project"), QStringLiteral("Project"));
    const int count = screens ? screens->size() : 0;
    for (int n = 1; n <= count; ++n) {
        const QString name = base + QString::number(n);
        bool taken = false;
        for (const CLedScreen *s : *screens) {
            if (s->Name == name) {
                taken = true;
                break;
            }
        }
        if (!taken)
            return name;
    }
    return base + QString::number(count + 1);
}

void MainWindow::openProject(const QString &path)
{
    // Every region kind can be read: a kind without a class of its own keeps its base.
    installPlainRegionKinds();
    // A paste cut off by the end of its process (a kill, a crash) left its file half-written.
    removeLeftPasteFiles();
    std::unique_ptr<CFreeNode> doc;
    if (!path.isEmpty()) {
        if (!QFileInfo(path).isFile())
            return;
        // Each region is a widget on the canvas: a program of many thousands would keep the
        // window busy while it merely shows, and take long to open and close.
        int regions = 0;
        int program = crowdedProgramInFile(path, &regions);
        if (program) {
            refuseCrowdedProject(path, program, regions);
            return;
        }
        doc.reset(new CFreeNode(QStringLiteral("Node")));
        // A file that cannot be read as XML is refused: an empty project under its name would
        // later be saved in its place.
        if (!doc->loadFile(path)) {
            qDebug() << Q_FUNC_INFO << "not a readable project file:" << path;
            promptInformation(this, gSetting.Prompt,
                        langText(QStringLiteral("ProjectFailedOpen"), QStringLiteral("ProjectFailedOpen!"))
                            + QLatin1Char('\n') + QDir::toNativeSeparators(path));
            return;
        }
        // The file may have changed since it was scanned: the document read is counted again.
        program = crowdedProgram(doc.get(), &regions);
        if (program) {
            doc.reset();
            refuseCrowdedProject(path, program, regions);
            return;
        }
        // The ID names the project's file in work/; anything but a braced UUID could point
        // elsewhere, so such a project is opened under a fresh ID.
        QString id = doc->attribute(QStringLiteral("ID"));
        if (!isBracedUuid(id)) {
            qDebug() << Q_FUNC_INFO << "project ID is no braced UUID, a new one is given:" << id;
            id = newId();
            doc->setAttribute(QStringLiteral("ID"), id);
        }
        for (const CLedScreen *s : *gScreenList) {
            if (s->ID == id) {
                promptInformation(this, gSetting.Prompt,
                            langText(QStringLiteral("Project"), QStringLiteral("Project"))
                                + langText(QStringLiteral("Exist"), QStringLiteral("Exist")));
                return;
            }
        }
    }

    const CLED_device *device = (gDMCenter && gDMCenter->p_curDevice) ? gDMCenter->p_curDevice : &gDefaultDevice;
    const int width = qMax(1, int(device->param.x2) - int(device->param.x1) + 1);
    const int height = qMax(1, int(device->param.y2) - int(device->param.y1) + 1);
    // Without a parent: the canvas takes the screen in once it is read.
    auto *screen = new CLedScreen(nullptr, quint16(width), quint16(height));
    if (doc) {
        if (!screen->loadFromXml(doc.get())) {
            qDebug() << Q_FUNC_INFO << "not a project file:" << path;
            delete screen;
            promptInformation(this, gSetting.Prompt,
                        langText(QStringLiteral("ProjectFailedOpen"), QStringLiteral("ProjectFailedOpen!"))
                            + QLatin1Char('\n') + QDir::toNativeSeparators(path));
            return;
        }
        // Remembered so that Save can tell the project's own file from another one of its ID.
        screen->setProperty(ScreenFileProperty, QFileInfo(path).absoluteFilePath());
    } else {
        screen->Name = getNewProjectName(gScreenList);
    }
    const bool isNew = !doc;
    doc.reset();
    // A file made elsewhere may give a program a video and background music: it plays the video
    // only, as the sign would. The music is switched off here, where the operator is told, not
    // silently the first time the program is looked at.
    QStringList musicOff;
    const QString musicOffItem = langText(QStringLiteral("MusicOffInFileItem"), QStringLiteral("\"%1\" (\"%2\")"));
    for (CLedProgram *program : *screen->programs) {
        if (program->bg_musicPlay && program->hasMediaRegion())
            musicOff << musicOffItem.arg(program->Name, QFileInfo(program->bg_musicName).fileName());
    }
    startHistory(screen);
    canvas->addScreen(screen);

    connect(screen->control, SIGNAL(ControlChanged()), this, SLOT(ItemChanged()));
    connect(screen->control, SIGNAL(rectChanged()), this, SLOT(ItemRectChanged()));
    gScreenList->append(screen);
    screen->setVisible(isNew);

    auto *projectItem = new QTreeWidgetItem;
    projectItem->setFlags(projectItem->flags() | Qt::ItemIsEditable);
    projectItem->setText(0, screen->Name);
    // The item keeps the project's ID, never the object.
    projectItem->setData(0, Qt::UserRole, screen->ID);
    projectItem->setIcon(0, QIcon(QStringLiteral(":/png48/images/48/programs.png")));
    for (CLedProgram *program : *screen->programs)
        projectItem->addChild(makeProgramItem(program));
    ui->twProgram->addTopLevelItem(projectItem);
    projectItem->setExpanded(true);

    if (isNew)
        ui->twProgram->setCurrentItem(projectItem);
    else
        queueConversions(screen); // the regions on the canvas have their sizes now
    refreshOpenProjects();
    if (!musicOff.isEmpty()) {
        promptInformation(this, gSetting.Prompt,
                          langText(QStringLiteral("MusicOffInFile"),
                                   QStringLiteral("In \"%1\", a program with a video plays no background music: the "
                                                  "music of %2 is switched off. It stays chosen; delete the video and "
                                                  "tick %3 to play it again."))
                              .arg(screen->Name, musicOff.join(QStringLiteral(", ")), plainTitle(ui->cbBGMusic->text())));
    }
}

void MainWindow::refuseCrowdedProject(const QString &path, int program, int regions)
{
    m_crowdedRefused = path;
    qDebug() << Q_FUNC_INFO << "program" << program << "holds" << regions << "regions:" << path;
    promptInformation(this, gSetting.Prompt,
                      langText(QStringLiteral("ProjectTooManyRegions"),
                               QStringLiteral("The project cannot be opened: its program %1 holds %2 regions, and "
                                              "a program holds at most %3 in the editor. The command line "
                                              "(--export, --usb) still exports it."))
                              .arg(program)
                              .arg(regions)
                              .arg(CLedProgram::MaxRegions)
                          + QLatin1Char('\n') + QDir::toNativeSeparators(path));
}

QString MainWindow::noProjectText() const
{
    if (!gScreenList || gScreenList->isEmpty())
        return langText(QStringLiteral("EmptyCanvas"), QString::fromUtf8("没有打开的项目：文件，打开 或 新建项目"));
    return langText(QStringLiteral("EmptyPages"), QString::fromUtf8("未选择：请在左侧列表中选择项目、节目或区域"));
}

QList<QAction *> MainWindow::projectActions() const
{
    // To USB stays: its device commands go onto a stick without a project.
    return {ui->actionSave, ui->actionSaveAs, ui->actionSetting, ui->actionProgram, ui->actionDelete, actionCut,
            ui->actionCopy, ui->actionPaste, ui->actionUp, ui->actionDown, ui->actionSend};
}

void MainWindow::applyProjectActions()
{
    const bool open = gScreenList && !gScreenList->isEmpty();
    // While a wait runs the busy state holds its actions off; its end sets them again.
    const QList<QAction *> held = CBusyState::busy() ? busyActions() : QList<QAction *>();
    for (QAction *action : projectActions()) {
        if (action)
            action->setEnabled(open && !held.contains(action));
    }
}

void MainWindow::refreshOpenProjects()
{
    if (!ui || !m_pageNoProject)
        return;
    const bool open = gScreenList && !gScreenList->isEmpty();
    // The canvas says the same while it shows no project: open ones may be waiting to be chosen.
    if (canvas)
        canvas->setEmptyText(noProjectText());
    if (!open || !ui->twProgram->currentItem()) {
        m_lbNoProject->setText(noProjectText());
        ui->swProgram->setCurrentWidget(m_pageNoProject);
    }
    if (!open) {
        // The size of a project that is gone is not shown beside nothing, and the text editor no
        // longer names the file of a text region that went with it.
        if (lbStatusSize)
            lbStatusSize->clear();
        if (p_richEdit)
            p_richEdit->fileName.clear();
        // Asked with projects open, the history would make the first one current.
        if (actionUndo)
            refreshEditActions();
    }
    applyProjectActions();
}

CLedScreen *MainWindow::openProjectOfFile(const QString &path) const
{
    if (!gScreenList)
        return nullptr;
    for (CLedScreen *screen : *gScreenList) {
        const QString origin = screen->property(ScreenFileProperty).toString();
        if ((!origin.isEmpty() && sameFile(path, origin)) || sameFile(path, standardProjectPath(screen)))
            return screen;
    }
    return nullptr;
}

void MainWindow::showOpenProject(CLedScreen *screen)
{
    const int index = gScreenList ? gScreenList->indexOf(screen) : -1;
    QTreeWidgetItem *item = index >= 0 ? ui->twProgram->topLevelItem(index) : nullptr;
    if (!item)
        return;
    ui->swShow->setCurrentWidget(ui->pageProgramEdit);
    ui->twProgram->setCurrentItem(item);
    ui->twProgram->scrollToItem(item);
    ui->twProgram->setFocus();
}

void MainWindow::reopenProjects()
{
    setEditEnabled(false);
    // Every file tried, opened or refused: the scan of work/ below tries none of them again, so a
    // refused project is named once. Whether a project of more regions than the editor holds was
    // refused: it is the operator's, and no empty project is made in its stead.
    QSet<QString> tried;
    bool crowded = false;
    const auto tryOpen = [this, &tried, &crowded](const QString &path) {
        const QFileInfo file(path);
        const QString canonical = file.canonicalFilePath();
        if (!file.isFile() || canonical.isEmpty() || tried.contains(canonical))
            return true;
        tried.insert(canonical);
        m_crowdedRefused.clear();
        openProject(path);
        if (m_crowdedRefused.isEmpty())
            return true;
        crowded = true;
        return false;
    };
    m_keptReopenEntries.clear();
    {
        CIniSettings ini(settingFile());
        ini.beginGroup(ReopenGroup);
        const QStringList keys = ini.childKeys();
        QHash<QString, QString> names;
        for (const QString &key : keys)
            names.insert(key, ini.value(key).toString());
        ini.endGroup();
        const QString work = QDir::currentPath() + QStringLiteral("/work/");
        for (const QString &key : keys) {
            if (key == QLatin1String("size") || key.right(4) != QLatin1String(".led"))
                continue;
            // The key is a file name inside work/; one that reaches elsewhere is not followed.
            if (key.contains(QLatin1Char('/')) || key.contains(QLatin1Char('\\')) || key.startsWith(QLatin1Char('.')))
                continue;
            // A project of the list that the editor cannot hold (too many regions) stays in the
            // list: the operator left it open, and the command line still exports it. A file that
            // is no project drops out.
            if (!tryOpen(work + key))
                m_keptReopenEntries.append({key, names.value(key)});
        }
    }
    if (gScreenList->isEmpty()) {
        const QFileInfoList files = QDir(QDir::currentPath() + QStringLiteral("/work"))
                                        .entryInfoList({QStringLiteral("*.led")}, QDir::Files,
                                                       QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &file : files)
            tryOpen(file.absoluteFilePath());
    }
    ui->twProgram->expandAll();
    if (gScreenList->isEmpty()) {
        // A project too large for the editor is not replaced by a new empty one, which the next
        // save would write into work/ beside it: the operator chooses what to open or make.
        if (!crowded)
            openProject(QString());
    } else {
        QTreeWidgetItem *item = ui->twProgram->topLevelItem(0);
        while (item && item->childCount() > 0)
            item = item->child(0);
        ui->twProgram->setCurrentItem(item);
    }
    setEditEnabled(true);
}

void MainWindow::begin()
{
    p_startTimer->stop();
    reopenProjects();
    refreshLinkMode();
}

void MainWindow::on_actionNew_triggered()
{
    openProject(QString());
}

bool MainWindow::mayWriteStandardFile(CLedScreen *screen)
{
    const QString standard = standardProjectPath(screen);
    if (!QFileInfo(standard).isFile())
        return true;
    const QString origin = screen->property(ScreenFileProperty).toString();
    if (!origin.isEmpty() && sameFile(origin, standard))
        return true;
    // Another file of this ID lies in work/ (a Save As copy keeps the ID, and this project may be
    // that copy, opened from elsewhere): the operator decides whether it is replaced.
    const QString text = langText(QStringLiteral("ProjectFileReplace"), QStringLiteral("ProjectFileReplace!"))
                         + QLatin1Char('\n') + screen->Name + QLatin1Char('\n')
                         + QDir::toNativeSeparators(QFileInfo(standard).absoluteFilePath());
    return promptChoice(this, gSetting.Prompt, text, {gSetting.OK, gSetting.Cancel}) == 0;
}

bool MainWindow::saveToStandardFile(CLedScreen *screen, bool offThread, bool *declined)
{
    if (declined)
        *declined = false;
    if (!mayWriteStandardFile(screen)) {
        qDebug() << Q_FUNC_INFO << "project not saved, its file in work/ kept:" << screen->Name;
        if (declined)
            *declined = true;
        return false;
    }
    // The current project is recorded first, and the file is then made of the programs' parts of
    // the history text instead of writing every program again, around the skeleton the record
    // made.
    ProjectSkeleton skeleton;
    const bool recorded = recordForSave(screen, true, &skeleton);
    return writeStandardFile(screen, recorded, offThread, skeleton);
}

bool MainWindow::writeStandardFile(CLedScreen *screen, bool recorded, bool offThread, const ProjectSkeleton &skeleton,
                                   const QByteArray *made)
{
    QString path;
    if (offThread) {
        // Marked saved as it is handed on, with the state it was made of; a write that fails
        // after all marks the project unsaved again, unless it was saved since.
        const QString screenId = screen->ID;
        const quint64 save = ++m_offThreadSaves[screenId];
        const bool handed = screen->saveProjectOffThread(path, recorded, this, [this, screenId, save](bool ok) {
            CLedScreen *written = findScreen(screenId);
            CProjectHistory *h = written ? history(written) : nullptr;
            if (ok || !h || m_offThreadSaves.value(screenId) != save)
                return;
            qDebug() << "saveToStandardFile: project not saved:" << written->Name;
            h->resetClean();
            refreshEditActions();
        }, skeleton, made);
        if (!handed) {
            qDebug() << Q_FUNC_INFO << "project not saved:" << screen->Name << path;
            return false;
        }
        markSaved(screen, recorded);
        return true;
    }
    ++m_offThreadSaves[screen->ID];
    if (!screen->saveProject(path, recorded, skeleton)) {
        qDebug() << Q_FUNC_INFO << "project not saved:" << screen->Name << path;
        return false;
    }
    markSaved(screen, recorded);
    return true;
}

bool MainWindow::saveAllProjects(QStringList *failed, QStringList *declined)
{
    // A field still being typed in hands its value to the project first: closing the window by
    // its frame is no click or key of the window's, and would otherwise save the project without
    // it (and mark the history saved with it).
    if (m_typing)
        recordPending();
    bool ok = true;
    QList<CLedScreen *> saved;
    {
        CIniSettings ini(settingFile());
        ini.remove(ReopenGroup);
        ini.beginGroup(ReopenGroup);
        if (gScreenList) {
            for (CLedScreen *screen : *gScreenList) {
                // A project whose file could not be written stays in the reopen list: its previous
                // file, if any, is still there.
                ini.setValue(screen->ID + QStringLiteral(".led"), screen->Name);
                bool kept = false;
                if (saveToStandardFile(screen, false, &kept)) {
                    saved << screen;
                } else {
                    ok = false;
                    // Keeping the other file is the operator's answer, not a failure to report.
                    QStringList *list = kept ? declined : failed;
                    if (list)
                        *list << screen->Name;
                }
            }
        }
        // Projects left open that could not be opened at start stay listed while their files are
        // in work/ (one opened since has its entry above already).
        for (const auto &kept : qAsConst(m_keptReopenEntries)) {
            if (!ini.contains(kept.first) && QFileInfo(QStringLiteral("work/") + kept.first).isFile())
                ini.setValue(kept.first, kept.second);
        }
        ini.setValue(QStringLiteral("size"), 0);
        ini.endGroup();
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            qDebug() << Q_FUNC_INFO << "settings file not written:" << ini.fileName();
            ok = false;
            if (failed)
                *failed << ini.fileName();
        }
    }
    // The project being edited heads the recent list, the others follow in the tree's order.
    if (CLedScreen *current = curScreen()) {
        if (saved.removeOne(current))
            saved.prepend(current);
    }
    rememberRecent(saved);
    return ok;
}

QString MainWindow::menuPath(const QMenu *menu, const QAction *action)
{
    return plainTitle(menu->title()) + QString::fromUtf8(" \u203a ") + plainTitle(action->text());
}

QString MainWindow::projectFileOnDisk(const CLedScreen *screen) const
{
    const QFileInfo standard(standardProjectPath(screen));
    if (standard.isFile())
        return standard.absoluteFilePath();
    const QFileInfo origin(screen->property(ScreenFileProperty).toString());
    return !origin.filePath().isEmpty() && origin.isFile() ? origin.absoluteFilePath() : QString();
}

bool MainWindow::mayCloseProject(CLedScreen *screen)
{
    // What was typed or done last is a step of the history before the history is asked whether
    // the project is as saved.
    if (m_typing)
        recordPending();
    recordForSave(screen, false);
    CProjectHistory *h = history(screen);
    if (!h || h->isClean())
        return true;
    const QString open = menuPath(ui->menu_F, ui->actionOpen);
    const QString onDisk = projectFileOnDisk(screen);
    const QString text =
        onDisk.isEmpty()
            ? langText(QStringLiteral("CloseProjectNeverSaved"),
                       QStringLiteral("\"%1\" has never been saved: closed without saving, it is gone. Save it "
                                      "before it closes?\nSaved, its file is where %3 finds it again:\n%2"))
                  .arg(screen->Name,
                       QDir::toNativeSeparators(QFileInfo(standardProjectPath(screen)).absoluteFilePath()), open)
            : langText(QStringLiteral("CloseProjectUnsaved"),
                       QStringLiteral("\"%1\" has changes that are not saved. Save them before it closes?\n"
                                      "Its file stays where %3 finds it again:\n%2"))
                  .arg(screen->Name, QDir::toNativeSeparators(onDisk), open);
    const int answer = promptChoice(this, gSetting.Prompt, text,
                                    {langText(QStringLiteral("Save"), QStringLiteral("Save")),
                                     langText(QStringLiteral("DontSave"), QStringLiteral("Don't save")), gSetting.Cancel});
    if (answer == 1)
        return true;
    if (answer != 0)
        return false;
    bool declined = false;
    if (!saveToStandardFile(screen, false, &declined)) {
        if (declined)
            showSaveDeclined({screen->Name});
        else
            promptInformation(this, gSetting.Prompt, ProjectFailedSave + QLatin1Char('\n') + screen->Name);
        return false;
    }
    rememberRecent({screen});
    return true;
}

QStringList MainWindow::askSlowPicturesForSave()
{
    QStringList asked;
    CPicturePrep *prep = CPicturePrep::instance();
    const auto ask = [&](const QString &source, const QSize &bound, QObject *owner) {
        if (source.isEmpty() || !bound.isValid() || !isSlowPicture(probePicture(source)))
            return;
        if (!preparedPictureOf(source, bound, gDownDir).isEmpty())
            return;
        prep->prepare(source, bound, owner);
        const QString name = QFileInfo(source).fileName();
        if (!asked.contains(name))
            asked << name;
    };
    for (CLedScreen *screen : qAsConst(*gScreenList)) {
        for (CLedProgram *program : qAsConst(*screen->programs)) {
            if (program->bgModel == 1 && renderedFromSource(program->bg_graphicName, program->size(), gDownDir).isEmpty())
                ask(program->bg_graphicName, program->size(), program);
            for (CLedRegion *region : qAsConst(*program->regions)) {
                auto *pictures = region->type == LED_Type_Graphic ? qobject_cast<CLedGraphicWidget *>(region->itemWidget) : nullptr;
                if (!pictures)
                    continue;
                const QSize bound = pictures->downBound();
                for (CLedGraphicInfo *info : qAsConst(*pictures->graphicList)) {
                    if (info->madeFor != bound)
                        ask(info->SrcFile, bound, pictures);
                }
            }
        }
    }
    return asked;
}

void MainWindow::on_actionSave_triggered()
{
    // A save names each picture's copy for down/: one that decodes slowly and is not made yet (a
    // large photo just added) is made first, off the window's thread, so that the file never
    // names a stale copy or none. The window answers meanwhile; a second Save joins the wait.
    if (m_saveWait)
        return;
    saveOncePicturesMade();
}

void MainWindow::saveOncePicturesMade()
{
    m_saveWaitFiles = gScreenList ? askSlowPicturesForSave() : QStringList();
    if (!m_saveWaitFiles.isEmpty()) {
        saveWhenPicturesMade();
        return;
    }
    QStringList failed;
    QStringList declined;
    saveAllProjects(&failed, &declined);
    if (!declined.isEmpty())
        showSaveDeclined(declined);
    if (!failed.isEmpty())
        promptInformation(this, gSetting.Prompt, ProjectFailedSave + QLatin1Char('\n') + failed.join(QLatin1Char('\n')));
}

void MainWindow::showSaveDeclined(const QStringList &names)
{
    statusBar()->showMessage(langText(QStringLiteral("ProjectSaveDeclined"),
                                      QStringLiteral("Not saved: %1. The other project file in work/ was kept."))
                                 .arg(names.join(QStringLiteral(", "))),
                             ProjectClosedShownMs);
}

void MainWindow::saveWhenPicturesMade()
{
    static quint64 waits = 0;
    const quint64 wait = ++waits;
    m_saveWait = wait;
    // Past a second the status bar says what the save waits for.
    QTimer::singleShot(saveWaitWordsMs, this, [this, wait] {
        if (m_saveWait != wait)
            return;
        m_saveWaitShown = langText(QStringLiteral("SaveMakingPictures"), QStringLiteral("Making %1 for the save…"))
                              .arg(m_saveWaitFiles.join(QStringLiteral(", ")));
        statusBar()->showMessage(m_saveWaitShown);
    });
    CPicturePrep::instance()->whenDone(this, [this, wait] {
        if (m_saveWait != wait)
            return;
        m_saveWait = 0;
        if (!m_saveWaitShown.isEmpty() && statusBar()->currentMessage() == m_saveWaitShown)
            statusBar()->clearMessage();
        m_saveWaitShown.clear();
        // Asked again: a picture added meanwhile is made before the save too.
        saveOncePicturesMade();
    });
}

void MainWindow::on_actionSaveAs_triggered()
{
    CLedScreen *screen = curScreen();
    if (!screen)
        return;
    QString file = promptSaveFile(this, langText(QStringLiteral("SaveFile"), QStringLiteral("SaveFile")),
                                  QStringLiteral("set/"), tr("(*.led)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix() != QLatin1String("led"))
        file += QStringLiteral(".led");
    if (!screen->saveProject(file))
        promptInformation(this, gSetting.Prompt,
                    ProjectFailedSave + QLatin1Char('\n') + screen->Name + QLatin1Char('\n')
                        + QDir::toNativeSeparators(file));
    else
        rememberRecent({screen}, file);
}
