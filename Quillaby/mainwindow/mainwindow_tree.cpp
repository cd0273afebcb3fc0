// The program tree: one top-level item per open project, its programs below it in play-list order
// and their regions below them in stacking order. Moving, deleting, copying and pasting keep the
// model and the tree in step, because the selection finds an item's object by these positions.
#include "mainwindow.h"

#include "busyguard.h"
#include "cfreenode.h"
#include "cledmedia.h"
#include "cledmediawidget.h"
#include "cledplainregion.h"
#include "cledprogram.h"
#include "cledregionfactory.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "filehelpers.h"
#include "language.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "richtextbytes.h"
#include "settinginfo.h"
#include "uihelpers.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidgetItem>

#include <atomic>
#include <memory>

namespace {

// The ID a project or program item keeps (a region item keeps none: the selection finds regions
// by their place). Items never keep a pointer: the objects may go while an item still shows them.
QString itemId(QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// The file name a text region's node keeps its rich text under, or a null node.
CFreeNode *textFileKey(CFreeNode *regionNode)
{
    std::unique_ptr<QList<CFreeNode *>> keys(regionNode->children(QStringLiteral("Attribute")));
    CFreeNode *found = nullptr;
    for (CFreeNode *key : *keys) {
        if (!found && key->attribute(QStringLiteral("Name")) == QLatin1String("TextEdit"))
            found = key;
        else
            delete key;
    }
    return found;
}

// Calls visit with the node that keeps each text region's rich-text file name, for every text
// region of a program node.
template <typename Visit>
void forEachTextFileKey(CFreeNode *programNode, Visit visit)
{
    std::unique_ptr<QList<CFreeNode *>> regions(programNode->children(QStringLiteral("Node")));
    for (CFreeNode *region : *regions) {
        std::unique_ptr<CFreeNode> owner(region);
        if (region->attribute(QStringLiteral("Type")) != QString::number(LED_Type_Text))
            continue;
        std::unique_ptr<CFreeNode> key(textFileKey(region));
        if (key)
            visit(key.get());
    }
}

// The bytes of the rich-text files a program node names, as they are now. Only a file of work/
// itself is read; a name that points elsewhere is not followed. A file not written yet (a text
// region nobody typed into) is left out: its copies start empty too. A file too large to read
// (kMaxTextFileBytes) is only named in *large.
QHash<QString, QByteArray> readTextFiles(CFreeNode *programNode, QSet<QString> *large)
{
    QHash<QString, QByteArray> texts;
    large->clear();
    const QString work = QFileInfo(QStringLiteral("work")).absoluteFilePath();
    forEachTextFileKey(programNode, [&](CFreeNode *key) {
        const QString name = key->text();
        const QFileInfo file(name);
        if (!file.isFile() || file.absolutePath() != work)
            return;
        QByteArray bytes;
        switch (readTextFileBytes(name, &bytes)) {
        case TextFileBytes::Read:
            texts.insert(name, bytes);
            break;
        case TextFileBytes::TooLarge:
            large->insert(name);
            break;
        case TextFileBytes::Missing:
            qDebug() << Q_FUNC_INFO << "the text could not be read:" << name;
            break;
        }
    });
    return texts;
}

// One file a paste gives a text region: the text held since the copy, or, for a text too large to
// hold, the file it names copied as it is now.
struct TextFileWrite
{
    QString to;
    QString from; // copied when not empty
    QByteArray bytes;
};

// Held texts of more than this, in all, are written on a worker (a file too large to hold always
// is): a few megabytes go to disk in milliseconds, a copy of gigabytes takes seconds.
constexpr qint64 kPasteAtOnceBytes = 4 * 1024 * 1024;

// Gives every text region of a program node a rich-text file of its own in work/, under a new
// name, and returns what each file is to hold: the text as it was copied; a text too large to
// hold is copied from its file as it is now. Nothing is written yet.
QVector<TextFileWrite> planTextFiles(CFreeNode *programNode, const QHash<QString, QByteArray> &texts,
                                     const QSet<QString> &large)
{
    QVector<TextFileWrite> writes;
    forEachTextFileKey(programNode, [&](CFreeNode *key) {
        TextFileWrite write;
        write.to = QStringLiteral("work/") + newId() + QStringLiteral(".html");
        const auto text = texts.constFind(key->text());
        const bool held = text != texts.constEnd();
        if (held)
            write.bytes = *text;
        else if (large.contains(key->text()))
            write.from = key->text();
        // A region whose file was not written yet gets a new name without a file, as it had none.
        if (held || !write.from.isEmpty())
            writes.append(write);
        key->setText(write.to);
    });
    return writes;
}

bool writeAtOnce(const QVector<TextFileWrite> &writes)
{
    qint64 held = 0;
    for (const TextFileWrite &write : writes) {
        if (!write.from.isEmpty())
            return false;
        held += write.bytes.size();
    }
    return held <= kPasteAtOnceBytes;
}

// Writes one file whole; given up (and the part written removed) once *cancelled is set.
bool writeTextFile(const TextFileWrite &write, const std::atomic<bool> *cancelled)
{
    QFile out(write.to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    bool ok = true;
    if (write.from.isEmpty()) {
        ok = out.write(write.bytes) == write.bytes.size();
    } else {
        // In slices, so that a paste given up stops soon.
        QFile in(write.from);
        ok = openRegularFile(in);
        constexpr qint64 slice = 4 * 1024 * 1024;
        while (ok && !in.atEnd()) {
            if (cancelled && cancelled->load())
                ok = false;
            const QByteArray bytes = ok ? in.read(slice) : QByteArray();
            ok = ok && !bytes.isEmpty() && out.write(bytes) == bytes.size();
        }
    }
    ok = out.flush() && ok;
    out.close();
    if (!ok)
        out.remove();
    return ok;
}

// Writes the files of a paste; one that could not be written leaves its region without a file
// (an empty text), as a text never typed into. Given up, every file written is removed again.
void writeTextFiles(const QVector<TextFileWrite> &writes, const std::atomic<bool> *cancelled)
{
    for (const TextFileWrite &write : writes) {
        if (cancelled && cancelled->load())
            break;
        if (!writeTextFile(write, cancelled) && !(cancelled && cancelled->load()))
            qDebug() << Q_FUNC_INFO << "the text could not be written:" << write.to;
    }
    if (cancelled && cancelled->load()) {
        for (const TextFileWrite &write : writes)
            QFile::remove(write.to);
    }
}

} // namespace

QString MainWindow::getTypeIcon(LED_Type_Edit type)
{
    switch (type) {
    case LED_Type_Media:
        return QStringLiteral(":/png48/images/48/media.png");
    case LED_Type_Text:
        return QStringLiteral(":/png48/images/48/text.png");
    case LED_Type_Clock:
        return QStringLiteral(":/png48/images/48/clock.png");
    case LED_Type_Graphic:
        return QStringLiteral(":/png48/images/48/pic.png");
    case LED_Type_Timing:
        return QStringLiteral(":/png48/images/48/timing.png");
    case LED_Type_Temp:
        return QStringLiteral(":/png48/images/48/temp.png");
    case LED_Type_Humid:
        return QStringLiteral(":/png48/images/48/humid.png");
    case LED_Type_Table:
        return QStringLiteral(":/png48/images/48/table.png");
    case LED_Type_RealTimeFresh:
        return QStringLiteral(":/png48/images/48/rtFresh.png");
    }
    return QString();
}

QTreeWidgetItem *MainWindow::makeRegionItem(CLedRegion *region)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, region->name);
    item->setIcon(0, QIcon(getTypeIcon(LED_Type_Edit(region->type))));
    return item;
}

QTreeWidgetItem *MainWindow::makeProgramItem(CLedProgram *program)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, program->Name);
    item->setData(0, Qt::UserRole, program->ID);
    item->setIcon(0, QIcon(QStringLiteral(":/png48/images/48/program.png")));
    for (CLedRegion *region : *program->regions)
        item->addChild(makeRegionItem(region));
    return item;
}

void MainWindow::connectTreeSelection(bool on)
{
    const char *signal = SIGNAL(currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *));
    const char *slot = SLOT(on_twProgram_currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *));
    if (on)
        connect(ui->twProgram, signal, this, slot, Qt::UniqueConnection);
    else
        disconnect(ui->twProgram, signal, this, slot);
}

void MainWindow::sortProgramItems(int index)
{
    QTreeWidgetItem *project = ui->twProgram->topLevelItem(index);
    CLedScreen *screen = project ? findScreen(itemId(project)) : nullptr;
    if (index < 0 || !screen || project->childCount() < 2)
        return;
    // Insertion sort: a child moves up while the one above has a strictly greater number, so
    // equal numbers keep their order.
    for (int p = 1; p < project->childCount(); ++p) {
        for (int q = p; q > 0; --q) {
            CLedProgram *above = screen->findProgram(itemId(project->child(q - 1)));
            CLedProgram *here = screen->findProgram(itemId(project->child(q)));
            if (!above || !here || above->No <= here->No)
                break;
            const bool expanded = project->child(q)->isExpanded();
            QTreeWidgetItem *moved = project->takeChild(q);
            project->insertChild(q - 1, moved);
            moved->setExpanded(expanded);
        }
    }
}

void MainWindow::sortAllProgramItems()
{
    for (int i = 0; i < gScreenList->size(); ++i)
        sortProgramItems(i);
}

void MainWindow::resortPrograms(CLedProgram *program)
{
    if (!program || !program->screen)
        return;
    if (!program->screen->sortPrograms())
        return;
    connectTreeSelection(false);
    QTreeWidgetItem *current = ui->twProgram->currentItem();
    sortProgramItems(gScreenList->indexOf(program->screen));
    ui->twProgram->setCurrentItem(current);
    connectTreeSelection(true);
}

void MainWindow::moveCurrentRegion(bool up)
{
    if (bFillingPage)
        return;
    QTreeWidgetItem *item = ui->twProgram->currentItem();
    QTreeWidgetItem *parent = item ? item->parent() : nullptr;
    if (!parent)
        return;
    const int i = parent->indexOfChild(item);
    if (up ? i <= 0 : i + 1 >= parent->childCount())
        return;
    CLedProgram *program = curProgram();
    if (getItemLevel(item) != 2 || !program)
        return;
    const int j = up ? i - 1 : i + 1;
    if (i >= program->regions->size() || j >= program->regions->size())
        return;
    program->regions->move(i, j);
    program->raiseRegionWidgets();
    connectTreeSelection(false);
    parent->takeChild(i);
    parent->insertChild(j, item);
    connectTreeSelection(true);
    ui->twProgram->setCurrentItem(item);
}

void MainWindow::on_actionUp_triggered()
{
    moveCurrentRegion(true);
}

void MainWindow::on_actionDown_triggered()
{
    moveCurrentRegion(false);
}

void MainWindow::on_actionDelete_triggered()
{
    // A Send's export reads the programs a slice at a time: none of them goes until it is over (a
    // wait for the signs or the service finds its project again by its ID afterwards).
    if (m_sendExport) {
        promptInformation(this, gSetting.Prompt, langText(QStringLiteral("BusyNow"), QStringLiteral("BusyNow!")));
        return;
    }
    QTreeWidgetItem *item = ui->twProgram->currentItem();
    CLedScreen *screen = curScreen();
    if (!item || !screen)
        return;
    switch (getItemLevel(item)) {
    case 1: {
        CLedProgram *program = curProgram();
        if (!program)
            return;
        screen->programs->removeAll(program);
        if (screen->curProgramIndex >= screen->programs->size())
            screen->setCurProgram(screen->programs->size() - 1);
        program->hide();
        program->deleteLater();
        QTreeWidgetItem *project = item->parent();
        connectTreeSelection(false);
        ui->twProgram->setCurrentItem(nullptr);
        delete project->takeChild(project->indexOfChild(item));
        connectTreeSelection(true);
        ui->twProgram->setCurrentItem(project);
        ui->twProgram->setFocus();
        break;
    }
    case 2: {
        CLedRegion *region = curRegion();
        CLedProgram *program = curProgram();
        if (!region || !program)
            return;
        program->regions->removeAll(region);
        program->curRegionIndex = -1;
        delete region;
        QTreeWidgetItem *programItem = item->parent();
        connectTreeSelection(false);
        ui->twProgram->setCurrentItem(nullptr);
        delete programItem->takeChild(programItem->indexOfChild(item));
        connectTreeSelection(true);
        ui->twProgram->setCurrentItem(programItem);
        ui->twProgram->setFocus();
        break;
    }
    case 0: {
        const int index = gScreenList->indexOf(screen);
        gScreenList->removeAll(screen);
        screen->hide();
        screen->deleteLater();
        connectTreeSelection(false);
        ui->twProgram->setCurrentItem(nullptr);
        delete ui->twProgram->takeTopLevelItem(index);
        connectTreeSelection(true);
        int g = index;
        if (g >= ui->twProgram->topLevelItemCount())
            g -= 1;
        // The deleted screen may have held index g: with -1 the next selection switches fully
        // to the screen now at g (hiding nothing, showing it).
        gCurScreenIndex = -1;
        if (g >= 0) {
            ui->twProgram->setCurrentItem(ui->twProgram->topLevelItem(g));
            gCurScreenIndex = -1;
            setCurScreen(g);
        }
        // With the last project gone the pages it filled are put away.
        refreshOpenProjects();
        ui->twProgram->setFocus();
        break;
    }
    default:
        break;
    }
    // A paste still writing its files into what went is dropped with them.
    dropOrphanPastes();
}

void MainWindow::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && (ui->twProgram->hasFocus() || ui->scrollShow->hasFocus())) {
        on_actionDelete_triggered();
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

void MainWindow::on_actionCopy_triggered()
{
    if (bFillingPage)
        return;
    QTreeWidgetItem *item = ui->twProgram->currentItem();
    const int level = item ? getItemLevel(item) : -1;
    if (level == 2) {
        copyRegion();
        return;
    }
    CLedProgram *program = curProgram();
    if (level != 1 || !program)
        return;
    delete p_copyProgram;
    delete p_copyRegion;
    p_copyRegion = nullptr;
    p_copyProgram = program->copyToXml();
    std::unique_ptr<CFreeNode> node(p_copyProgram->findPath(QStringLiteral("Node")));
    m_copiedLargeTexts.clear();
    m_copiedTexts = node ? readTextFiles(node.get(), &m_copiedLargeTexts) : QHash<QString, QByteArray>();
}

void MainWindow::copyRegion()
{
    CLedRegion *region = curRegion();
    if (!region)
        return;
    // The region's project node as the project file has it, inside a program node of its own.
    auto *copy = new CFreeNode(QStringLiteral("Node"));
    const int before = copy->childCount();
    region->saveToXml(copy);
    if (copy->childCount() != before + 1) {
        delete copy;
        return;
    }
    std::unique_ptr<CFreeNode> written(copy->childAt(before));
    region->restoreProjectNode(written.get());
    delete p_copyProgram;
    p_copyProgram = nullptr;
    delete p_copyRegion;
    p_copyRegion = copy;
    m_copiedTexts = readTextFiles(copy, &m_copiedLargeTexts);
}

void MainWindow::cutSelection()
{
    QTreeWidgetItem *item = ui->twProgram->currentItem();
    const int level = item ? getItemLevel(item) : -1;
    if (bFillingPage || (level != 1 && level != 2))
        return;
    on_actionCopy_triggered();
    if (p_copyProgram || p_copyRegion)
        on_actionDelete_triggered();
}

struct MainWindow::PendingPaste
{
    PendingPaste(const QString &screen, const QString &program, const QString &copy,
                 const QVector<TextFileWrite> &files)
        : screenId(screen), programId(program), node(copy), writes(files)
    {
    }
    QString screenId;
    QString programId; // the program a region goes into; empty: a program is pasted
    QString node;      // the held copy, its text regions naming their new files
    QVector<TextFileWrite> writes;
    std::atomic<bool> cancelled{false};
    bool written = false; // the worker is done with the files
};

void MainWindow::pasteRegion()
{
    CLedScreen *screen = curScreen();
    QTreeWidgetItem *item = ui->twProgram->currentItem();
    CLedProgram *program = curProgram();
    if (!screen || !item || !p_copyRegion)
        return;
    if (getItemLevel(item) == 0 || !program) {
        promptInformation(this, gSetting.Prompt, PleaseChooseProgram);
        return;
    }
    // The held copy stays as it is, so Paste can be repeated; each paste reads a copy of it in
    // which a text region has a file of its own.
    CFreeNode copy(QStringLiteral("Node"));
    if (!copy.setContent(p_copyRegion->toString()))
        return;
    const QVector<TextFileWrite> writes = planTextFiles(&copy, m_copiedTexts, m_copiedLargeTexts);
    std::unique_ptr<CFreeNode> node(copy.findPath(QStringLiteral("Node")));
    if (!node)
        return;
    bool ok = false;
    const int kind = node->attribute(QStringLiteral("Type")).toInt(&ok, 10);
    if (!ok)
        return;
    // A program plays one video at most, as when a media region is added.
    if (kind == LED_Type_Media && program->hasMediaRegion()) {
        promptInformation(this, gSetting.Prompt, WarningHasMediaOrMusic);
        return;
    }
    if (!writeAtOnce(writes)) {
        startPendingPaste(std::make_shared<PendingPaste>(screen->ID, program->ID, copy.toString(), writes));
        return;
    }
    writeTextFiles(writes, nullptr);
    placePastedRegion(program, node.get(), kind);
}

void MainWindow::placePastedRegion(CLedProgram *program, CFreeNode *node, int kind)
{
    CLedScreen *screen = program->screen;
    installPlainRegionKinds();
    CLedRegion *region = createRegion(kind, program);
    if (!region)
        return;
    region->keepProjectNode(node);
    region->loadFromXml(node);
    if (kind == LED_Type_Media)
        program->setBgMusicPlay(false);

    // Off the regions of the same place, so that the copy is seen; inside the screen as a drag
    // leaves a region (one larger than the screen is cut to it).
    const int W = screen->Width, H = screen->Height;
    const int step = qMax(2, qMin(W, H) / 16);
    auto inside = [W, H](QRect r) {
        r.setWidth(qMin(r.width(), W));
        r.setHeight(qMin(r.height(), H));
        r.moveLeft(qBound(0, r.left(), W - r.width()));
        r.moveTop(qBound(0, r.top(), H - r.height()));
        return r;
    };
    QRect r = inside(region->rectFromWidget());
    for (int tries = 0; tries < 16; ++tries) {
        bool taken = false;
        for (CLedRegion *other : *program->regions)
            taken = taken || other->rectFromWidget() == r;
        if (!taken)
            break;
        const QRect next = inside(r.translated(step, step));
        r = next == r ? inside(r.translated(-step * (tries + 1), step)) : next;
    }
    const QSize loadedSize = region->rectFromWidget().size();
    region->setRect(r.left(), r.top(), r.right(), r.bottom());
    // Videos are converted for their region's size: one cut to this screen needs its own.
    if (kind == LED_Type_Media && region->rectFromWidget().size() != loadedSize) {
        if (CLedMediaWidget *videos = static_cast<CLedMedia *>(region)->mediaWidget())
            videos->findConversions();
    }
    // The copy's own name: its name again while the program has none of it, else the next free one.
    bool nameTaken = false;
    for (CLedRegion *other : *program->regions)
        nameTaken = nameTaken || other->name == region->name;
    if (nameTaken) {
        QString base = region->name;
        while (!base.isEmpty() && base.at(base.size() - 1).isDigit())
            base.chop(1);
        region->name = getNewRegionName(program->regions, base);
    }
    AddNewItem(LED_Type_Edit(kind), region);
}

void MainWindow::on_actionPaste_triggered()
{
    if (p_copyRegion) {
        pasteRegion();
        return;
    }
    CLedScreen *screen = curScreen();
    if (!p_copyProgram || !screen)
        return;
    int width = -1, height = -1;
    {
        std::unique_ptr<QList<CFreeNode *>> keys(p_copyProgram->children(QStringLiteral("Attribute")));
        for (CFreeNode *key : *keys) {
            bool ok = false;
            const int value = key->text().toInt(&ok, 10);
            const QString name = key->attribute(QStringLiteral("Name"));
            if (name == QLatin1String("Width") && width == -1)
                width = ok ? value : -1;
            else if (name == QLatin1String("Height") && height == -1)
                height = ok ? value : -1;
            delete key;
        }
    }
    if (width != screen->Width || height != screen->Height) {
        promptInformation(this, gSetting.Prompt, InconsistencySizeForCopy);
        return;
    }
    // The held copy stays as it is, so Paste can be repeated: the pasted program is read from a
    // copy of it in which each text region has a file of its own.
    CFreeNode copy(QStringLiteral("Node"));
    if (!copy.setContent(p_copyProgram->toString()))
        return;
    std::unique_ptr<CFreeNode> node(copy.findPath(QStringLiteral("Node")));
    if (!node)
        return;
    const QVector<TextFileWrite> writes = planTextFiles(node.get(), m_copiedTexts, m_copiedLargeTexts);
    if (!writeAtOnce(writes)) {
        startPendingPaste(std::make_shared<PendingPaste>(screen->ID, QString(), copy.toString(), writes));
        return;
    }
    writeTextFiles(writes, nullptr);
    placePastedProgram(screen, node.get());
}

void MainWindow::placePastedProgram(CLedScreen *screen, CFreeNode *node)
{
    installPlainRegionKinds();
    auto *program = new CLedProgram(screen);
    const QString freshId = program->ID;
    program->loadFromXml(node);
    program->ID = freshId;
    addProgram(program);
}

void MainWindow::startPendingPaste(const std::shared_ptr<PendingPaste> &paste)
{
    if (!m_pastePool) {
        m_pastePool = new QThreadPool(this);
        m_pastePool->setMaxThreadCount(1);
    }
    // The window stays in use meanwhile; the cursor tells that something is on its way.
    if (m_pendingPastes.isEmpty())
        QApplication::setOverrideCursor(Qt::BusyCursor);
    m_pendingPastes.append(paste);
    ++m_pasteWrites;
    // The answer goes through the pool, a child of the window: the window waits for the worker
    // before it goes (dropAllPendingPastes), and an answer posted meanwhile goes with it.
    QThreadPool *pool = m_pastePool;
    pool->start([paste, pool] {
        if (!paste->cancelled.load())
            writeTextFiles(paste->writes, &paste->cancelled);
        QMetaObject::invokeMethod(
            pool,
            [paste, pool] {
                auto *window = qobject_cast<MainWindow *>(pool->parent());
                if (!window)
                    return;
                --window->m_pasteWrites;
                paste->written = true;
                window->finishPendingPaste(paste);
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::finishPendingPaste(const std::shared_ptr<PendingPaste> &paste)
{
    if (!m_pendingPastes.contains(paste)) {
        // Given up while the worker wrote on: what it wrote goes too.
        if (paste->written && paste->cancelled.load()) {
            for (const TextFileWrite &write : qAsConst(paste->writes))
                QFile::remove(write.to);
        }
        return;
    }
    if (!paste->written)
        return;
    CLedScreen *screen = findScreen(paste->screenId);
    CLedProgram *program = screen && !paste->programId.isEmpty() ? screen->findProgram(paste->programId) : nullptr;
    if (paste->cancelled.load() || !screen || (!paste->programId.isEmpty() && !program)) {
        dropPendingPaste(paste);
        return;
    }
    // Not in the middle of another action, a dialog, a wait, a Send's export or an undo: the paste
    // goes in as its own step once they are over.
    if (bFillingPage || QApplication::activeModalWidget() || CBusyState::busy() || m_sendExport || m_restoring
        || m_pendingRestore.watcher) {
        QTimer::singleShot(100, this, [this, paste] { finishPendingPaste(paste); });
        return;
    }
    CFreeNode copy(QStringLiteral("Node"));
    std::unique_ptr<CFreeNode> node(copy.setContent(paste->node) ? copy.findPath(QStringLiteral("Node")) : nullptr);
    bool ok = node != nullptr;
    const int kind = node && program ? node->attribute(QStringLiteral("Type")).toInt(&ok, 10) : 0;
    // The program was given a video meanwhile: it plays one at most.
    if (ok && program && kind == LED_Type_Media && program->hasMediaRegion()) {
        promptInformation(this, gSetting.Prompt, WarningHasMediaOrMusic);
        ok = false;
    }
    if (!ok) {
        dropPendingPaste(paste);
        return;
    }
    // Into the program or project it was pasted to, which is selected as at the paste.
    QTreeWidgetItem *projectItem = ui->twProgram->topLevelItem(gScreenList->indexOf(screen));
    QTreeWidgetItem *target = program ? nullptr : projectItem;
    for (int i = 0; program && projectItem && i < projectItem->childCount(); ++i) {
        if (itemId(projectItem->child(i)) == program->ID)
            target = projectItem->child(i);
    }
    if (!target) {
        dropPendingPaste(paste);
        return;
    }
    m_pendingPastes.removeAll(paste);
    if (m_pendingPastes.isEmpty())
        QApplication::restoreOverrideCursor();
    ui->twProgram->setCurrentItem(target);
    if (program)
        placePastedRegion(program, node.get(), kind);
    else
        placePastedProgram(screen, node.get());
    // The paste is a step of its own, as one done at once.
    recordChange(QString(), true);
}

void MainWindow::dropPendingPaste(const std::shared_ptr<PendingPaste> &paste)
{
    paste->cancelled.store(true);
    // The worker removes what it wrote once it sees the paste given up; written already, the
    // files are removed here.
    if (paste->written) {
        for (const TextFileWrite &write : qAsConst(paste->writes))
            QFile::remove(write.to);
    }
    if (m_pendingPastes.removeAll(paste) && m_pendingPastes.isEmpty())
        QApplication::restoreOverrideCursor();
}

void MainWindow::dropAllPendingPastes()
{
    const auto pastes = m_pendingPastes;
    for (const std::shared_ptr<PendingPaste> &paste : pastes)
        paste->cancelled.store(true);
    if (m_pastePool)
        m_pastePool->waitForDone();
    // The worker's answers are never delivered now: a paste it finished leaves its files here.
    for (const std::shared_ptr<PendingPaste> &paste : pastes) {
        for (const TextFileWrite &write : qAsConst(paste->writes))
            QFile::remove(write.to);
    }
    if (!m_pendingPastes.isEmpty())
        QApplication::restoreOverrideCursor();
    m_pendingPastes.clear();
}

void MainWindow::dropOrphanPastes()
{
    const auto pastes = m_pendingPastes;
    for (const std::shared_ptr<PendingPaste> &paste : pastes) {
        CLedScreen *screen = findScreen(paste->screenId);
        if (!screen || (!paste->programId.isEmpty() && !screen->findProgram(paste->programId)))
            dropPendingPaste(paste);
    }
}

void MainWindow::on_twProgram_itemPressed(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column);
    if (!item)
        return;
    if (ui->swShow->currentIndex() != 0)
        ui->swShow->setCurrentWidget(ui->pageProgramEdit);
    if (QApplication::mouseButtons() == Qt::RightButton)
        showProgramMenu(getItemLevel(item));
}

void MainWindow::showProgramMenu(int level)
{
    QMenu menu(ui->twProgram);
    switch (level) {
    case 0:
        menu.addAction(ui->actionSend);
        break;
    case 1:
        menu.addAction(ui->actionSendOne);
        menu.addAction(actionCut);
        menu.addAction(ui->actionCopy);
        menu.addAction(ui->actionPaste);
        break;
    case 2:
        menu.addAction(ui->actionUp);
        menu.addAction(ui->actionDown);
        menu.addAction(actionCut);
        menu.addAction(ui->actionCopy);
        menu.addAction(ui->actionPaste);
        break;
    default:
        break;
    }
    promptMenu(&menu);
}
