// The program tree: one top-level item per open project, its programs below it in play-list order
// and their regions below them in stacking order. Moving, deleting, copying and pasting keep the
// model and the tree in step, because the selection finds an item's object by these positions.
#include "mainwindow.h"

#include "appthreads.h"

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
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidgetItem>

#include <atomic>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

// The rich text of a held copy's text regions as it was when copied, by the file name the copy
// names. Texts of megabytes are read on the worker that writes the pastes' files; a paste made
// before that read ends is written after it, on the same worker, from what it read.
struct CopiedTexts
{
    QHash<QString, QByteArray> texts;
    // Too large to hold (kMaxTextFileBytes): not read, their file is copied as it is at each paste.
    QSet<QString> large;
    // A later copy replaced this one before its texts were read, and no paste waits for them.
    std::atomic<bool> cancelled{false};
    // The texts are in (set on the window's thread when the read ends).
    bool read = false;
    // Pastes made before the read ended: the read goes on to its end for them.
    int pastesWaiting = 0;
};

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

// A text region's file opened at the copy, read then or on the worker.
struct OpenedText
{
    QString name;
    int fd = -1;
};

// Opens the rich-text files a program node names, as they are now, and returns their bytes in
// all. Only a file of work/ itself is opened; a name that points elsewhere is not followed. A file
// not written yet (a text region nobody typed into) is left out: its copies start empty too. A
// file too large to read (kMaxTextFileBytes) is only named in copied->large. What an open file
// holds stays as it was: a save of the text puts a new file in its place, never into it.
qint64 openTextFiles(CFreeNode *programNode, CopiedTexts *copied, QVector<OpenedText> *opened)
{
    qint64 bytes = 0;
    QSet<QString> seen;
    const QString work = QFileInfo(QStringLiteral("work")).absoluteFilePath();
    forEachTextFileKey(programNode, [&](CFreeNode *key) {
        const QString name = key->text();
        const QFileInfo file(name);
        if (!file.isFile() || file.absolutePath() != work || seen.contains(name))
            return;
        seen.insert(name);
        QFile in(name);
        if (!openRegularFile(in)) {
            qDebug() << Q_FUNC_INFO << "the text could not be read:" << name;
            return;
        }
        if (in.size() > kMaxTextFileBytes) {
            copied->large.insert(name);
            return;
        }
        const int fd = ::fcntl(in.handle(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return;
        bytes += in.size();
        opened->append({name, fd});
    });
    return bytes;
}

// Reads the opened files into copied and closes them; once copied->cancelled is set they are
// closed unread.
void readOpenedTexts(CopiedTexts *copied, const QVector<OpenedText> &opened)
{
    for (const OpenedText &text : opened) {
        QFile in;
        if (!in.open(text.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(text.fd);
            continue;
        }
        if (copied->cancelled.load())
            continue;
        QByteArray bytes;
        switch (readTextFileBytes(in, &bytes)) {
        case TextFileBytes::Read:
            copied->texts.insert(text.name, bytes);
            break;
        case TextFileBytes::TooLarge:
            copied->large.insert(text.name);
            break;
        case TextFileBytes::Missing:
            qDebug() << Q_FUNC_INFO << "the text could not be read:" << text.name;
            break;
        }
    }
}

// One file a paste gives a text region: the text held since the copy, or, for a text too large to
// hold, the file it names copied as it is now.
struct TextFileWrite
{
    QString to;
    QString source; // the file the copy named
    QString from;   // copied when not empty
    QByteArray bytes;
};

// Held texts of more than this, in all, are read at a copy and written at a paste on a worker (a
// file too large to hold is always copied there): a few megabytes go to and from the disk in
// milliseconds, a copy of gigabytes takes seconds.
constexpr qint64 kPasteAtOnceBytes = 4 * 1024 * 1024;

// What a paste writes for one text region, from the texts of its copy: false when it writes
// nothing, the region getting a new name without a file, as it had none.
bool takeCopiedText(TextFileWrite *write, const CopiedTexts &copied)
{
    const auto text = copied.texts.constFind(write->source);
    if (text != copied.texts.constEnd())
        write->bytes = *text;
    else if (copied.large.contains(write->source))
        write->from = write->source;
    else
        return false;
    return true;
}

// Gives every text region of a program node a rich-text file of its own in work/, under a new
// name, and returns what each file is to hold: the text as it was copied; a text too large to
// hold is copied from its file as it is now. Nothing is written yet. While the copy's texts are
// still being read, every region's file is planned, told on the worker once they are.
QVector<TextFileWrite> planTextFiles(CFreeNode *programNode, const CopiedTexts &copied)
{
    QVector<TextFileWrite> writes;
    forEachTextFileKey(programNode, [&](CFreeNode *key) {
        TextFileWrite write;
        write.to = QStringLiteral("work/") + newId() + QStringLiteral(".html");
        write.source = key->text();
        if (!copied.read || takeCopiedText(&write, copied))
            writes.append(write);
        key->setText(write.to);
    });
    return writes;
}

bool writeAtOnce(const QVector<TextFileWrite> &writes, const CopiedTexts &copied)
{
    if (!copied.read)
        return false;
    qint64 held = 0;
    for (const TextFileWrite &write : writes) {
        if (!write.from.isEmpty())
            return false;
        held += write.bytes.size();
    }
    return held <= kPasteAtOnceBytes;
}

// This machine as a file name tells it: another editor may write into the same folder, from
// another machine whose process ids say nothing here.
QString hostTag()
{
    static const QString tag = [] {
        QString host = QSysInfo::machineHostName().left(64);
        for (QChar &c : host) {
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('.'))
                c = QLatin1Char('-');
        }
        return host.isEmpty() ? QStringLiteral("host") : host;
    }();
    return tag;
}

// The name a paste's file has until it is whole: a process killed meanwhile leaves a file that
// tells it is no text of any region, and whose it was (MainWindow::removeLeftPasteFiles).
QString partialName(const QString &to)
{
    return QStringLiteral("%1.%2@%3.part").arg(to).arg(QCoreApplication::applicationPid()).arg(hostTag());
}

// Writes one file whole, under its name only once it is; given up (and the part written removed)
// once *cancelled is set.
bool writeTextFile(const TextFileWrite &write, const std::atomic<bool> *cancelled)
{
    const QString partial = partialName(write.to);
    QFile out(partial);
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
    ok = ok && out.error() == QFileDevice::NoError
         && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(write.to).constData()) == 0;
    if (!ok)
        QFile::remove(partial);
    return ok;
}

// Writes the files of a paste. False when one could not be written (a full disk, a folder not
// writable) or the paste was given up: then none of them is left.
bool writeTextFiles(const QVector<TextFileWrite> &writes, const std::atomic<bool> *cancelled)
{
    bool ok = true;
    for (const TextFileWrite &write : writes) {
        ok = !(cancelled && cancelled->load()) && writeTextFile(write, cancelled);
        if (!ok) {
            if (!(cancelled && cancelled->load()))
                qDebug() << Q_FUNC_INFO << "the text could not be written:" << write.to;
            break;
        }
    }
    if (!ok) {
        for (const TextFileWrite &write : writes)
            QFile::remove(write.to);
    }
    return ok;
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
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(0, region->name);
    item->setIcon(0, QIcon(getTypeIcon(LED_Type_Edit(region->type))));
    return item;
}

QTreeWidgetItem *MainWindow::makeProgramItem(CLedProgram *program)
{
    auto *item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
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
        const int at = screen->programs->indexOf(program);
        const int current = screen->curProgramIndex;
        screen->programs->removeAll(program);
        program->hide();
        if (at == current) {
            // The program that takes its place (the one before it for the last) is shown in its
            // stead: left at the same index, the next program was current but hidden, and the
            // canvas showed nothing until another program was clicked.
            screen->curProgramIndex = -1;
            screen->setCurProgram(qMin(at, screen->programs->size() - 1));
        } else if (at < current) {
            screen->curProgramIndex = current - 1;
        }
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
        // Deleting the project's item closes the project; what it holds that is not saved is
        // the operator's to keep or let go, and its file stays where it is.
        if (!mayCloseProject(screen))
            return;
        const QString name = screen->Name;
        const QString onDisk = projectFileOnDisk(screen);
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
        statusBar()->showMessage(
            onDisk.isEmpty()
                ? langText(QStringLiteral("ProjectClosedNoFile"), QStringLiteral("\"%1\" is closed.")).arg(name)
                : langText(QStringLiteral("ProjectClosed"),
                           QStringLiteral("\"%1\" is closed. Its file stays at %2, where %3 finds it again."))
                      .arg(name, QDir::toNativeSeparators(onDisk), menuPath(ui->menu_F, ui->actionOpen)),
            ProjectClosedShownMs);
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
    takeCopiedTexts(node.get());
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
    takeCopiedTexts(copy);
}

namespace {
// The one worker that reads a copy's texts of megabytes and writes the pastes' files, in turn: a
// paste made before its copy's texts are read is written after them.
CWorkerPool gTextFilePool(1);
} // namespace

void MainWindow::onTextFileWorker(std::function<void()> job)
{
    // Without the worker (the application is ending) the job runs here; its answer is posted all
    // the same and never delivered.
    if (QThreadPool *pool = gTextFilePool.pool())
        pool->start(std::move(job));
    else
        job();
}

void MainWindow::takeCopiedTexts(CFreeNode *programNode)
{
    // The texts of a copy before, still being read, are no longer wanted, unless a paste waits.
    if (m_copied && !m_copied->read && m_copied->pastesWaiting == 0)
        m_copied->cancelled.store(true);
    auto copied = std::make_shared<CopiedTexts>();
    m_copied = copied;
    // The files are opened now, so that the copy holds them as they are at the click whenever
    // they are read; opening takes microseconds, reading 64 MiB tens of milliseconds or more.
    QVector<OpenedText> opened;
    const qint64 bytes = programNode ? openTextFiles(programNode, copied.get(), &opened) : 0;
    if (bytes <= kPasteAtOnceBytes) {
        readOpenedTexts(copied.get(), opened);
        copied->read = true;
        return;
    }
    // The answer goes to the window, as a paste's does (startPendingPaste).
    onTextFileWorker([this, copied, opened] {
        readOpenedTexts(copied.get(), opened);
        QMetaObject::invokeMethod(
            this, [copied] { copied->read = true; }, Qt::QueuedConnection);
    });
}

bool MainWindow::copyReadUnderWay() const
{
    return m_copied && !m_copied->read;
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
                 const QVector<TextFileWrite> &files, const std::shared_ptr<CopiedTexts> &texts)
        : screenId(screen), programId(program), node(copy), writes(files)
    {
        // Made before the copy's texts were read: what each file holds is told on the worker.
        if (!texts->read) {
            copied = texts;
            ++texts->pastesWaiting;
        }
    }
    QString screenId;
    QString programId; // the program a region goes into; empty: a program is pasted
    QString node;      // the held copy, its text regions naming their new files
    QVector<TextFileWrite> writes;
    std::shared_ptr<CopiedTexts> copied;
    std::atomic<bool> cancelled{false};
    bool written = false; // the worker is done with the files
    bool failed = false;  // one of them could not be written: none is left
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
    if (!m_copied)
        return;
    const QVector<TextFileWrite> writes = planTextFiles(&copy, *m_copied);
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
    if (!writeAtOnce(writes, *m_copied)) {
        startPendingPaste(std::make_shared<PendingPaste>(screen->ID, program->ID, copy.toString(), writes, m_copied));
        return;
    }
    if (!writeTextFiles(writes, nullptr)) {
        tellPasteNotWritten();
        return;
    }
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
    const bool musicOff = kind == LED_Type_Media && program->bg_musicPlay;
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
    const int regions = program->regions->size();
    AddNewItem(LED_Type_Edit(kind), region);
    if (musicOff && program->regions->size() > regions)
        tellMusicOffForVideo(program);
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
    if (!node || !m_copied)
        return;
    const QVector<TextFileWrite> writes = planTextFiles(node.get(), *m_copied);
    if (!writeAtOnce(writes, *m_copied)) {
        startPendingPaste(std::make_shared<PendingPaste>(screen->ID, QString(), copy.toString(), writes, m_copied));
        return;
    }
    if (!writeTextFiles(writes, nullptr)) {
        tellPasteNotWritten();
        return;
    }
    placePastedProgram(screen, node.get());
}

void MainWindow::placePastedProgram(CLedScreen *screen, CFreeNode *node)
{
    installPlainRegionKinds();
    auto *program = new CLedProgram(screen);
    const QString freshId = program->ID;
    const int freshNo = program->No;
    program->loadFromXml(node);
    program->ID = freshId;
    // A copy is a program of its own: the next free number and a name that tells it from the
    // program it was copied from, which two alike in the tree and on the program page could not.
    program->No = freshNo;
    program->Name = getCopyProgramName(screen->programs, program->Name);
    addProgram(program);
}

void MainWindow::startPendingPaste(const std::shared_ptr<PendingPaste> &paste)
{
    // The window stays in use meanwhile; the cursor and the status bar tell that something is on
    // its way.
    if (m_pendingPastes.isEmpty()) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_pasteWaitShown = langText(QStringLiteral("PasteBeingWritten"), QStringLiteral("PasteBeingWritten!"));
        statusBar()->showMessage(m_pasteWaitShown);
    }
    m_pendingPastes.append(paste);
    ++m_pasteWrites;
    // The answer is posted to the window: the window waits for the worker before it goes
    // (dropAllPendingPastes), and an answer posted meanwhile goes with it, undelivered.
    onTextFileWorker([this, paste] {
        if (!paste->cancelled.load()) {
            // The copy's texts were read by the task before this one, on this thread.
            QVector<TextFileWrite> writes;
            for (TextFileWrite write : qAsConst(paste->writes)) {
                if (!paste->copied || takeCopiedText(&write, *paste->copied))
                    writes.append(write);
            }
            paste->failed = !writeTextFiles(writes, &paste->cancelled) && !paste->cancelled.load();
        }
        QMetaObject::invokeMethod(
            this,
            [this, paste] {
                --m_pasteWrites;
                paste->written = true;
                finishPendingPaste(paste);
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
    // A file could not be written and the worker removed them all: nothing of the paste goes in,
    // and the operator is told once the window is free.
    if (paste->failed) {
        if (QApplication::activeModalWidget() || CBusyState::busy()) {
            QTimer::singleShot(100, this, [this, paste] { finishPendingPaste(paste); });
            return;
        }
        dropPendingPaste(paste);
        tellPasteNotWritten();
        return;
    }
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
        endPasteWait();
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
        endPasteWait();
}

void MainWindow::endPasteWait()
{
    QApplication::restoreOverrideCursor();
    if (statusBar()->currentMessage() == m_pasteWaitShown)
        statusBar()->clearMessage();
    m_pasteWaitShown.clear();
}

void MainWindow::tellPasteNotWritten()
{
    promptInformation(this, gSetting.Prompt,
                      langText(QStringLiteral("PasteNotWritten"), QStringLiteral("PasteNotWritten!")) + QLatin1Char('\n')
                          + QDir::toNativeSeparators(QFileInfo(QStringLiteral("work")).absoluteFilePath()));
}

void MainWindow::removeLeftPasteFiles()
{
    static const QRegularExpression shape(QStringLiteral(
        "^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}\\.html\\.([0-9]{1,10})@([A-Za-z0-9.-]{1,64})\\.part$"));
    const QDir work(QStringLiteral("work"));
    const QStringList names = work.entryList({QStringLiteral("*.html.*.part")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = shape.match(name);
        const QFileInfo file(work.filePath(name));
        if (m.hasMatch() && m.captured(2) == hostTag() && processGone(m.captured(1).toLongLong()) && !file.isSymLink())
            QFile::remove(file.filePath());
    }
}

void MainWindow::dropAllPendingPastes()
{
    const auto pastes = m_pendingPastes;
    for (const std::shared_ptr<PendingPaste> &paste : pastes)
        paste->cancelled.store(true);
    if (m_copied && !m_copied->read)
        m_copied->cancelled.store(true);
    // The worker is every window's: what another window gave it is waited for as well.
    if (QThreadPool *pool = gTextFilePool.pool(false))
        pool->waitForDone();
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
    // A press in the tree brings the editing pages back; its context menu is asked for apart
    // (programMenuRequested), so that nothing it runs happens inside the press.
    if (ui->swShow->currentIndex() != 0)
        ui->swShow->setCurrentWidget(ui->pageProgramEdit);
}

namespace {

// A context menu is asked for by the right button alone, or by the keyboard: not by a right press
// while another button is held.
bool menuButtonsOnly()
{
    return (QGuiApplication::mouseButtons() & ~Qt::RightButton) == Qt::NoButton;
}

} // namespace

void MainWindow::taskMenuRequested(const QPoint &pos)
{
    if (!ui->twTask_run->itemAt(pos) || !menuButtonsOnly())
        return;
    promptActionMenu(ui->twTask_run, {ui->actionClear_task, ui->actionClearAll_task});
}

void MainWindow::programMenuRequested(const QPoint &pos)
{
    QTreeWidgetItem *item = ui->twProgram->itemAt(pos);
    if (!item || !menuButtonsOnly())
        return;
    if (ui->swShow->currentIndex() != 0)
        ui->swShow->setCurrentWidget(ui->pageProgramEdit);
    showProgramMenu(getItemLevel(item));
}

void MainWindow::showProgramMenu(int level)
{
    QList<QAction *> actions;
    switch (level) {
    case 0:
        actions = {ui->actionSend, ui->actionRename};
        break;
    case 1:
        actions = {ui->actionSendOne, actionCut, ui->actionCopy, ui->actionPaste, ui->actionRename};
        break;
    case 2:
        actions = {ui->actionUp, ui->actionDown, actionCut, ui->actionCopy, ui->actionPaste, ui->actionRename};
        break;
    default:
        break;
    }
    promptActionMenu(ui->twProgram, actions);
}
