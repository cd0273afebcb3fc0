// Copy and paste as an operator uses them, through the real main window: a paste gives what was
// copied, whatever happens to the original afterwards, and the two never share a file; a pasted
// region exports as its original; a paste into a screen of another size leaves the region inside
// it with its videos converted for its new size; Paste with nothing held, or after the source
// project was closed, does no harm.
#include "projectfixture.h"

#include "cformatthread.h"
#include "cledmedia.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "ledrichtext.h"
#include "richtextbytes.h"
#include "textheight.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QList<LED_Type_Edit> AllKinds = {LED_Type_Media, LED_Type_Text, LED_Type_Clock, LED_Type_Graphic, LED_Type_Timing,
                                       LED_Type_Temp,  LED_Type_Humid, LED_Type_Table, LED_Type_RealTimeFresh};

QString kindName(LED_Type_Edit kind)
{
    static const char *names[] = {"media", "text", "clock", "picture", "timing", "temperature", "humidity", "table", "real-time"};
    return QLatin1String(names[kind]);
}

CLedTextWidget *textOf(CLedRegion *region)
{
    return region ? qobject_cast<CLedTextWidget *>(region->itemWidget) : nullptr;
}

// The plain text a text region's file holds, as the editor reads it.
QString plainTextOf(CLedRegion *region)
{
    CLedTextWidget *text = textOf(region);
    if (!text)
        return QStringLiteral("<no text region>");
    if (!QFileInfo::exists(text->m_TextFile))
        return QString();
    QTextEdit reader;
    return loadTextFile(text->m_TextFile, &reader) ? reader.toPlainText() : QStringLiteral("<unreadable>");
}

// Writes a text region's file of size bytes that differ all along (so that a slice written twice
// or left out shows), starting with mark, inside tables nested too deep for any layout (a text of
// megabytes that is read is refused at once rather than laid out by the preview's workers).
// Returns the bytes written, or nothing.
QByteArray writeLongText(const QString &path, qint64 size, char mark = 'A')
{
    QByteArray content = "<html><body>" + QByteArray("<table><tr><td>").repeated(kMaxTableNesting + 2);
    QByteArray slice(1 << 20, '\0');
    for (int i = 0; i < slice.size(); ++i)
        slice[i] = char('a' + (i * 7 + i / 4093) % 26);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QByteArray();
    for (int i = 0; i <= size / slice.size(); ++i) {
        slice[0] = char(mark + i % 26);
        if (f.write(slice) != slice.size())
            return QByteArray();
    }
    if (!f.resize(size))
        return QByteArray();
    f.close();
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry of a folder, files half-written included.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The controller's node of a region, as the export writes it.
QString exportedNode(CLedRegion *region)
{
    CFreeNode program(QStringLiteral("Node"));
    if (!region->exportForDownLoad(&program))
        return QStringLiteral("<export failed>");
    std::unique_ptr<CFreeNode> node(program.childAt(0));
    return node ? node->toString() : QStringLiteral("<no node>");
}

} // namespace

Q_DECLARE_METATYPE(LED_Type_Edit)

class tst_Clipboard : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A mount namespace of the suite's own, for working folders that are full or read-only:
        // seen by no other process, gone with it. Made first, while the process has one thread.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            m_namespace = true;
        else
            m_namespaceError = QString::fromLocal8Bit(strerror(errno));
        setUpSuite();
        installHooks();
    }
    void init() { setUpCase(); }
    void cleanup()
    {
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    }
    void cleanupTestCase() { tearDownSuite(); }

    void pasteGivesWhatWasCopied_data();
    void pasteGivesWhatWasCopied();
    void pastedRegionExportsAsItsOriginal_data();
    void pastedRegionExportsAsItsOriginal();
    void videoCutToASmallerScreenIsConvertedAgain_data();
    void videoCutToASmallerScreenIsConvertedAgain();
    void pasteWithNothingToPasteInto_data();
    void pasteWithNothingToPasteInto();
    void cutRegionPastedIntoSmallerScreens_data();
    void cutRegionPastedIntoSmallerScreens();
    void foreignClipboardIntoTheTextEditor_data();
    void foreignClipboardIntoTheTextEditor();
    void largeTextPastedOnAWorker_data();
    void largeTextPastedOnAWorker();
    void pasteNotWritten_data();
    void pasteNotWritten();
    void leftPasteFilesRemovedAtOpen_data();
    void leftPasteFilesRemovedAtOpen();
    void copyReadOnAWorker_data();
    void copyReadOnAWorker();

private:
    bool m_namespace = false;
    QString m_namespaceError;
    static QTreeWidgetItem *item(MainWindow *w, int project, int program = -1, int region = -1)
    {
        QTreeWidgetItem *i = w->ui->twProgram->topLevelItem(project);
        if (i && program >= 0)
            i = i->child(program);
        if (i && region >= 0)
            i = i->child(region);
        return i;
    }
    // A window with a new project of the given screen size, one program and a region of kind in it.
    std::unique_ptr<MainWindow> windowWithRegion(LED_Type_Edit kind, int width = 128, int height = 64)
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->openProject(QString());
        gScreenList->last()->setScreenSize(width, height);
        w->addProgram();
        w->AddNewItem(kind);
        return w;
    }
    // Types into the rich-text editor of the text region the tree shows at project/program/region.
    static void typeInto(MainWindow *w, int project, int program, int region, const QString &text)
    {
        w->ui->twProgram->setCurrentItem(item(w, project, program));
        w->ui->twProgram->setCurrentItem(item(w, project, program, region));
        QTextEdit *edit = w->p_richEdit->textEdit;
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, text);
    }
};

// ---- what a paste holds ------------------------------------------------------------------------

void tst_Clipboard::pasteGivesWhatWasCopied_data()
{
    QTest::addColumn<bool>("wholeProgram");
    QTest::addColumn<bool>("otherProject");
    QTest::addColumn<bool>("closeSource");
    QTest::newRow("region, same project") << false << false << false;
    QTest::newRow("region, other project") << false << true << false;
    QTest::newRow("region, source project closed") << false << true << true;
    QTest::newRow("program, same project") << true << false << false;
    QTest::newRow("program, other project") << true << true << false;
    QTest::newRow("program, source project closed") << true << true << true;
}

void tst_Clipboard::pasteGivesWhatWasCopied()
{
    QFETCH(bool, wholeProgram);
    QFETCH(bool, otherProject);
    QFETCH(bool, closeSource);
    std::unique_ptr<MainWindow> w(windowWithRegion(LED_Type_Text));
    typeInto(w.get(), 0, 0, 0, QStringLiteral("copied words"));
    CLedRegion *original = curRegion();
    QCOMPARE(plainTextOf(original), QStringLiteral("copied words"));

    w->ui->twProgram->setCurrentItem(wholeProgram ? item(w.get(), 0, 0) : item(w.get(), 0, 0, 0));
    w->ui->actionCopy->trigger();
    QVERIFY(wholeProgram ? bool(w->p_copyProgram) : bool(w->p_copyRegion));

    // The original goes on being edited after the copy.
    typeInto(w.get(), 0, 0, 0, QStringLiteral(" and more"));
    QCOMPARE(plainTextOf(original), QStringLiteral("copied words and more"));

    int target = 0;
    if (otherProject) {
        w->openProject(QString());
        gScreenList->last()->setScreenSize(128, 64);
        target = 1;
        if (closeSource) {
            w->ui->twProgram->setCurrentItem(item(w.get(), 0));
            w->ui->actionDelete->trigger();
            runDeferredDeletes();
            original = nullptr;
            target = 0;
        }
    }
    w->ui->twProgram->setCurrentItem(item(w.get(), target));
    if (!wholeProgram) {
        if (otherProject)
            w->addProgram();
        else
            w->ui->twProgram->setCurrentItem(item(w.get(), target, 0));
    }
    CLedScreen *screen = gScreenList->at(target);
    const int programsBefore = screen->programs->size();
    w->ui->actionPaste->trigger();
    QVERIFY2(messages.isEmpty(), messages.isEmpty() ? "" : qPrintable(messages.first().text));
    CLedRegion *copy = nullptr;
    if (wholeProgram) {
        QCOMPARE(screen->programs->size(), programsBefore + 1);
        copy = screen->programs->last()->regions->value(0);
    } else {
        copy = curProgram()->regions->last();
    }
    QVERIFY(copy && copy != original);
    QCOMPARE(copy->type, int(LED_Type_Text));

    // The paste holds the words as they were copied, in a file of its own.
    QCOMPARE(plainTextOf(copy), QStringLiteral("copied words"));
    if (original)
        QVERIFY(textOf(copy)->m_TextFile != textOf(original)->m_TextFile);

    // Editing the paste leaves the original alone, and the other way round.
    int copyProgram = -1, copyRegion = -1;
    for (int p = 0; p < screen->programs->size() && copyRegion < 0; ++p) {
        copyRegion = screen->programs->at(p)->regions->indexOf(copy);
        copyProgram = p;
    }
    QVERIFY(copyRegion >= 0);
    typeInto(w.get(), target, copyProgram, copyRegion, QStringLiteral(" pasted"));
    QCOMPARE(plainTextOf(copy), QStringLiteral("copied words pasted"));
    if (original) {
        QCOMPARE(plainTextOf(original), QStringLiteral("copied words and more"));
        typeInto(w.get(), 0, 0, 0, QStringLiteral("!"));
        QCOMPARE(plainTextOf(copy), QStringLiteral("copied words pasted"));
    }

    // A second paste is the copy again, not the first paste nor the edited original.
    w->ui->twProgram->setCurrentItem(wholeProgram ? item(w.get(), target) : item(w.get(), target, copyProgram));
    w->ui->actionPaste->trigger();
    CLedRegion *again = wholeProgram ? screen->programs->last()->regions->value(0) : curProgram()->regions->last();
    QVERIFY(again && again != copy);
    QCOMPARE(plainTextOf(again), QStringLiteral("copied words"));
    QVERIFY(textOf(again)->m_TextFile != textOf(copy)->m_TextFile);
}

// ---- what a pasted region exports --------------------------------------------------------------

void tst_Clipboard::pastedRegionExportsAsItsOriginal_data()
{
    QTest::addColumn<LED_Type_Edit>("kind");
    for (LED_Type_Edit kind : AllKinds)
        QTest::newRow(qPrintable(kindName(kind))) << kind;
}

void tst_Clipboard::pastedRegionExportsAsItsOriginal()
{
    QFETCH(LED_Type_Edit, kind);
    std::unique_ptr<MainWindow> w(windowWithRegion(kind));
    CLedRegion *original = curRegion();
    // A real-time region covers its program; the others are placed.
    if (original->resizable)
        original->setRect(8, 4, 71, 35);
    if (kind == LED_Type_Text)
        typeInto(w.get(), 0, 0, 0, QStringLiteral("Price 4.20"));
    w->ui->twProgram->setCurrentItem(item(w.get(), 0, 0, 0));
    w->ui->actionCopy->trigger();

    // Into a second program of the project: the same place is free there, the name too.
    w->ui->twProgram->setCurrentItem(item(w.get(), 0));
    w->addProgram();
    w->ui->actionPaste->trigger();
    CLedRegion *copy = curProgram()->regions->value(0);
    QVERIFY(copy && copy != original);
    QCOMPARE(copy->rectFromWidget(), original->rectFromWidget());
    QCOMPARE(copy->name, original->name);
    // What the sign gets of the two is the same, byte for byte, files (named by content) included.
    const QStringList copyLines = exportedNode(copy).split(QLatin1Char('\n'));
    const QStringList originalLines = exportedNode(original).split(QLatin1Char('\n'));
    for (int i = 0; i < qMax(copyLines.size(), originalLines.size()); ++i)
        QCOMPARE(copyLines.value(i), originalLines.value(i));
    QStringList originalFiles, copyFiles;
    original->appendDownFiles(originalFiles);
    copy->appendDownFiles(copyFiles);
    QCOMPARE(copyFiles, originalFiles);
}

// ---- a paste into a screen of another size -------------------------------------------------------

void tst_Clipboard::videoCutToASmallerScreenIsConvertedAgain_data()
{
    QTest::addColumn<bool>("paste");
    QTest::newRow("pasted into a smaller project") << true;
    QTest::newRow("its own screen made smaller") << false;
}

void tst_Clipboard::videoCutToASmallerScreenIsConvertedAgain()
{
    QFETCH(bool, paste);
    std::unique_ptr<MainWindow> w(windowWithRegion(LED_Type_Media));
    CLedRegion *original = curRegion();
    original->setRect(0, 0, 127, 63);
    w->ui->twProgram->setCurrentItem(item(w.get(), 0, 0));
    w->ui->twProgram->setCurrentItem(item(w.get(), 0, 0, 0));

    // A video converted before for the region's size: found by its content, ready at once.
    QFile clip("clip.avi");
    QVERIFY(clip.open(QIODevice::WriteOnly));
    clip.write("source bytes");
    clip.close();
    const QString srcMd5 = QString::fromLatin1(QCryptographicHash::hash("source bytes", QCryptographicHash::Md5).toHex());
    const QString converted = QString::fromLatin1(QCryptographicHash::hash("at 128x64", QCryptographicHash::Md5).toHex()) + ".mp4";
    QFile down("down/" + converted);
    QVERIFY(down.open(QIODevice::WriteOnly));
    down.write("at 128x64");
    down.close();
    QVERIFY(MediaFormatRecord::store(srcMd5, QSize(128, 64), converted));
    openChoices << QFileInfo(clip).absoluteFilePath();
    w->ui->btAdd_media->click();
    auto *originalList = static_cast<CLedMedia *>(original)->mediaWidget();
    QCOMPARE(originalList->mediaList.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(originalList->mediaList[0]->state(), 1, 10000);
    QCOMPARE(originalList->mediaList[0]->fileMd5(), converted);

    CLedScreen *small = nullptr;
    CLedRegion *cut = nullptr;
    if (paste) {
        w->ui->actionCopy->trigger();
        QVERIFY(w->p_copyRegion);
        w->openProject(QString());
        small = gScreenList->last();
        small->setScreenSize(64, 32);
        w->ui->twProgram->setCurrentItem(item(w.get(), 1));
        w->addProgram();
        w->ui->actionPaste->trigger();
        QVERIFY(messages.isEmpty());
        cut = curProgram()->regions->value(0);
        QVERIFY(cut && cut != original);
    } else {
        small = gScreenList->first();
        small->setScreenSize(64, 32);
        cut = original;
    }
    // The region is cut to the screen.
    QCOMPARE(cut->rectFromWidget(), QRect(0, 0, 64, 32));
    auto *cutList = static_cast<CLedMedia *>(cut)->mediaWidget();
    QCOMPARE(cutList->mediaList.size(), 1);
    CLedMediaInfo *video = cutList->mediaList[0];

    // The 128 x 64 conversion is not what a 64 x 32 region sends: the item is not ready with it.
    // It is converted for 64 x 32: already under way (the region's page queues what it shows),
    // or by the next Send.
    QVERIFY2(!video->isFormatted(), qPrintable(QStringLiteral("state %1, file %2").arg(video->state()).arg(video->fileMd5())));
    if (video->isQueued() || video->state() == 2)
        QCOMPARE(video->formatSize, QSize(64, 32));
    else
        QVERIFY(CFormatThread::unqueuedVideos(small, false).contains(video));
    QVERIFY(!small->programs->first()->checkFilesReady());
    if (paste) {
        // The original keeps its own.
        QCOMPARE(originalList->mediaList[0]->state(), 1);
        QCOMPARE(originalList->mediaList[0]->fileMd5(), converted);
    }
}

// ---- paste where there is nothing to paste or nowhere to paste into ------------------------------

void tst_Clipboard::pasteWithNothingToPasteInto_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("regionsAfter");
    QTest::addColumn<int>("messagesAfter");
    QTest::newRow("nothing copied, region current") << "nothing" << "region" << 1 << 0;
    QTest::newRow("nothing copied, project current") << "nothing" << "project" << 1 << 0;
    QTest::newRow("nothing copied, no project open") << "nothing" << "none" << -1 << 0;
    QTest::newRow("region copied, project current") << "region" << "project" << 1 << 1;
    QTest::newRow("region copied, no project open") << "region" << "none" << -1 << 0;
    QTest::newRow("program copied, no project open") << "program" << "none" << -1 << 0;
    QTest::newRow("region copied, no item current") << "region" << "no item" << 1 << 0;
}

void tst_Clipboard::pasteWithNothingToPasteInto()
{
    QFETCH(QString, held);
    QFETCH(QString, current);
    QFETCH(int, regionsAfter);
    QFETCH(int, messagesAfter);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    if (held == QLatin1String("region")) {
        w->ui->twProgram->setCurrentItem(item(w.get(), 0, 0, 0));
        w->ui->actionCopy->trigger();
    } else if (held == QLatin1String("program")) {
        w->ui->twProgram->setCurrentItem(item(w.get(), 0, 0));
        w->ui->actionCopy->trigger();
    }
    if (current == QLatin1String("none")) {
        w->ui->twProgram->setCurrentItem(item(w.get(), 0));
        w->ui->actionDelete->trigger();
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    } else if (current == QLatin1String("project")) {
        w->ui->twProgram->setCurrentItem(item(w.get(), 0));
    } else if (current == QLatin1String("no item")) {
        w->ui->twProgram->setCurrentItem(nullptr);
    } else {
        w->ui->twProgram->setCurrentItem(item(w.get(), 0, 0, 0));
    }
    // Through the menu, the tool bar's action and the key alike: nothing breaks.
    w->ui->actionPaste->trigger();
    w->actionCut->trigger();
    w->ui->actionPaste->trigger();
    runDeferredDeletes();
    QCOMPARE(messages.size(), messagesAfter * 2);
    if (regionsAfter >= 0)
        QCOMPARE(gScreenList->first()->programs->first()->regions->size(), regionsAfter);
    else
        QCOMPARE(gScreenList->size(), 0);
}

// ---- a region cut from a large screen into the smallest ones ----------------------------------

void tst_Clipboard::cutRegionPastedIntoSmallerScreens_data()
{
    QTest::addColumn<LED_Type_Edit>("kind");
    QTest::addColumn<QSize>("size");
    for (LED_Type_Edit kind : AllKinds) {
        for (const QSize &size : {QSize(1, 1), QSize(3, 2), QSize(64, 32)})
            QTest::newRow(qPrintable(QStringLiteral("%1 into %2x%3").arg(kindName(kind)).arg(size.width()).arg(size.height())))
                << kind << size;
    }
}

// A region cut at the edge of a large screen and pasted twice into a smaller one lands inside it,
// not empty, each paste a step of the smaller project's history that undo takes back and redo
// brings back where it was; the cut is a step of the large project's.
void tst_Clipboard::cutRegionPastedIntoSmallerScreens()
{
    QFETCH(LED_Type_Edit, kind);
    QFETCH(QSize, size);
    std::unique_ptr<MainWindow> w(windowWithRegion(kind, 256, 128));
    CLedScreen *large = gScreenList->last();
    CLedRegion *original = curRegion();
    if (original->resizable)
        original->setRect(56, 28, 255, 127);
    const QRect before = original->rectFromWidget();
    w->openProject(QString());
    CLedScreen *small = gScreenList->last();
    small->setScreenSize(size.width(), size.height());
    w->addProgram();
    w->recordChange();

    w->ui->twProgram->setCurrentItem(item(w.get(), 0, 0, 0));
    w->recordChange();
    w->actionCut->trigger();
    w->recordChange();
    QCOMPARE(large->programs->first()->regions->size(), 0);
    const QRect whole(QPoint(0, 0), size);
    QList<QRect> pasted;
    for (int i = 0; i < 2; ++i) {
        w->ui->twProgram->setCurrentItem(item(w.get(), 1, 0));
        w->recordChange();
        w->ui->actionPaste->trigger();
        w->recordChange();
        // A second video in one program is refused with the usual message.
        if (kind == LED_Type_Media && i == 1) {
            QCOMPARE(messages.size(), 1);
            break;
        }
        QVERIFY2(messages.isEmpty(), messages.isEmpty() ? "" : qPrintable(messages.first().text));
        CLedProgram *program = small->programs->first();
        QCOMPARE(program->regions->size(), i + 1);
        const QRect r = program->regions->last()->rectFromWidget();
        QVERIFY2(!r.isEmpty() && whole.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        pasted << r;
    }
    // Undo takes the pastes back one by one; redo brings them back where they were.
    for (int i = pasted.size(); i > 0; --i) {
        w->actionUndo->trigger();
        QCOMPARE(small->programs->first()->regions->size(), i - 1);
    }
    for (int i = 0; i < pasted.size(); ++i) {
        w->actionRedo->trigger();
        QCOMPARE(small->programs->first()->regions->size(), i + 1);
        QCOMPARE(small->programs->first()->regions->at(i)->rectFromWidget(), pasted.at(i));
    }
    // The cut comes back in the large project, where it was.
    w->ui->twProgram->setCurrentItem(item(w.get(), 0, 0));
    w->recordChange();
    w->actionUndo->trigger();
    QCOMPARE(large->programs->first()->regions->size(), 1);
    QCOMPARE(large->programs->first()->regions->first()->rectFromWidget(), before);
}

// ---- a text too large to hold, pasted ------------------------------------------------------------

void tst_Clipboard::largeTextPastedOnAWorker_data()
{
    QTest::addColumn<bool>("wholeProgram");
    // What the operator does while the file is copied: nothing (then undo and redo the paste),
    // save, open another project, delete the program or project pasted into, undo the program's
    // addition (a region's paste), or close the window.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<qint64>("size"); // of the region's file
    for (const bool program : {false, true}) {
        const QString what = program ? QStringLiteral("program") : QStringLiteral("region");
        for (const char *meanwhile : {"nothing", "save", "open", "delete", "undo", "close"}) {
            if (program && qstrcmp(meanwhile, "undo") == 0)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(what, QLatin1String(meanwhile))))
                << program << QString::fromLatin1(meanwhile) << kMaxTextFileBytes + 1;
        }
        // A text held since the copy, of megabytes, is written on the worker too.
        const char *held = program ? "delete" : "nothing";
        QTest::newRow(qPrintable(QStringLiteral("%1, 5 MiB held, %2").arg(what, QLatin1String(held))))
            << program << QString::fromLatin1(held) << qint64(5) * 1024 * 1024;
    }
}

// A text region whose file is too large to hold is pasted by copying its file, which takes long
// (one of megabytes held since the copy, by writing them): the file is written on a worker and
// the region (or program) goes in once it is whole, as a paste of its own that undo takes back
// and redo brings back with the same file. Until then nothing names the new file: a save writes
// the project without the paste, never naming a half-copied file; a project opened meanwhile
// leaves the file being written alone; the program or project pasted into deleted or taken away
// by an undo, or the window closed, the paste is dropped at once and leaves no file behind. The status bar says that the paste is on
// its way until it is in or dropped.
void tst_Clipboard::largeTextPastedOnAWorker()
{
    QFETCH(bool, wholeProgram);
    QFETCH(QString, meanwhile);
    QFETCH(qint64, size);
    std::unique_ptr<MainWindow> w(windowWithRegion(LED_Type_Text));
    CLedScreen *screen = gScreenList->last();
    const QString source = textOf(curRegion())->m_TextFile;
    const QByteArray content = writeLongText(source, size);
    QCOMPARE(content.size(), int(size));
    const auto workTexts = [] { return QDir(QStringLiteral("work")).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name); };
    // The text files a saved project names, read back.
    const auto savedTexts = [&](CLedScreen *saved) {
        QStringList names;
        const QString text = QString::fromUtf8(readAll(ledPath(saved)));
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("[0-9A-Za-z{}-]+\\.html")).globalMatch(text);
        while (it.hasNext())
            names << it.next().captured(0);
        names.removeDuplicates();
        return names;
    };

    w->ui->twProgram->setCurrentItem(wholeProgram ? item(w.get(), 0, 0) : item(w.get(), 0, 0, 0));
    w->ui->actionCopy->trigger();
    w->ui->twProgram->setCurrentItem(item(w.get(), 0));
    if (!wholeProgram)
        w->addProgram();
    w->recordChange();
    const QStringList filesBefore = workTexts();
    const int programsBefore = screen->programs->size();
    // Found anew each time: undo and redo build the programs anew.
    const QString intoId = screen->programs->last()->ID;
    const auto pasted = [&]() -> CLedRegion * {
        if (wholeProgram)
            return screen->programs->size() > programsBefore ? screen->programs->last()->regions->value(0) : nullptr;
        CLedProgram *into = screen->findProgram(intoId);
        return into ? into->regions->value(0) : nullptr;
    };

    w->ui->actionPaste->trigger();
    // The paste waits for its file, the window still in use; nothing of it is in yet.
    QCOMPARE(w->pastesPending(), 1);
    QVERIFY(!pasted());
    QCOMPARE(screen->programs->size(), programsBefore);
    QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
    const QString waitText = langText(QStringLiteral("PasteBeingWritten"), QStringLiteral("PasteBeingWritten!"));
    QCOMPARE(w->statusBar()->currentMessage(), waitText);

    if (meanwhile == QLatin1String("delete") || meanwhile == QLatin1String("undo") || meanwhile == QLatin1String("close")) {
        if (meanwhile == QLatin1String("close")) {
            w.reset();
            runDeferredDeletes();
        } else {
            if (meanwhile == QLatin1String("undo")) {
                w->actionUndo->trigger();
            } else {
                w->ui->twProgram->setCurrentItem(wholeProgram ? item(w.get(), 0) : item(w.get(), 0, programsBefore - 1));
                w->ui->actionDelete->trigger();
            }
            QCOMPARE(w->pastesPending(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!w->pasteWritesUnderWay(), 60000);
            QCoreApplication::processEvents();
            runDeferredDeletes();
            if (meanwhile == QLatin1String("undo"))
                QVERIFY(!screen->findProgram(intoId));
            else if (!wholeProgram)
                QCOMPARE(screen->programs->size(), programsBefore - 1);
            else
                QCOMPARE(gScreenList->size(), 0);
            // The wait's word is gone; a project closed says so instead.
            const QString said = w->statusBar()->currentMessage();
            QVERIFY2(said.isEmpty() || (wholeProgram && meanwhile == QLatin1String("delete") && said.contains(QLatin1String(" is closed."))),
                     qPrintable(said));
        }
        // Nothing was pasted, and no file of the paste, whole or half, is left.
        QCOMPARE(workTexts(), filesBefore);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(readAll(source), content);
        return;
    }

    if (meanwhile == QLatin1String("save")) {
        // The project saved meanwhile is the one without the paste: it names the source alone.
        QVERIFY(w->saveAllProjects());
        QCOMPARE(savedTexts(screen), QStringList{QFileInfo(source).fileName()});
    }
    if (meanwhile == QLatin1String("open")) {
        w->openProject(QString());
        QCOMPARE(w->pastesPending(), 1);
        QCOMPARE(w->statusBar()->currentMessage(), waitText);
    }
    QTRY_VERIFY_WITH_TIMEOUT(w->pastesPending() == 0, 60000);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(w->statusBar()->currentMessage(), QString());
    CLedRegion *copy = pasted();
    QVERIFY(copy);
    QCOMPARE(copy->type, int(LED_Type_Text));
    const QString file = textOf(copy)->m_TextFile;
    QVERIFY(file != source);
    QCOMPARE(workTexts().size(), filesBefore.size() + 1);
    QVERIFY(readAll(file) == content);
    if (meanwhile == QLatin1String("open")) {
        // Nothing else of the paste is left in work/ either, and the project opened meanwhile
        // stays open beside.
        QCOMPARE(gScreenList->size(), 2);
        w->ui->twProgram->setCurrentItem(item(w.get(), 1));
        w->ui->actionDelete->trigger();
        runDeferredDeletes();
        QCOMPARE(folderEntries(QStringLiteral("work")).filter(QStringLiteral(".part")), QStringList());
    }
    QCOMPARE(readAll(source), content);
    if (wholeProgram)
        QCOMPARE(screen->programs->size(), programsBefore + 1);
    else
        QCOMPARE(screen->findProgram(intoId)->regions->size(), 1);

    if (meanwhile == QLatin1String("save")) {
        // Saved once it is in, the project names the whole copy too.
        QVERIFY(w->saveAllProjects());
        QStringList expected{QFileInfo(source).fileName(), QFileInfo(file).fileName()};
        QStringList saved = savedTexts(screen);
        expected.sort();
        saved.sort();
        QCOMPARE(saved, expected);
        return;
    }

    // The paste is one step: undo takes it back, redo brings it back with the same file.
    w->actionUndo->trigger();
    QVERIFY(!pasted());
    QCOMPARE(screen->programs->size(), programsBefore);
    w->actionRedo->trigger();
    copy = pasted();
    QVERIFY(copy);
    QCOMPARE(textOf(copy)->m_TextFile, file);
    QVERIFY(readAll(file) == content);
}

// ---- a paste that cannot be written -----------------------------------------------------------

namespace {

// The working folder mounted as something else for as long as it lives: a small file system that
// fills up, or the folder itself read-only.
struct WorkMount
{
    QString path = QDir::current().absoluteFilePath(QStringLiteral("work"));
    bool mounted = false;
    bool tmpfs(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted = ::mount("karvello-work", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) == 0;
        return mounted;
    }
    bool readOnly()
    {
        const QByteArray at = QFile::encodeName(path);
        mounted = ::mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) == 0;
        return mounted && ::mount(nullptr, at.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Fills the file system but for about bytes.
    bool leaveFree(qint64 bytes)
    {
        struct statvfs fs;
        if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
            return false;
        qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize) - bytes;
        QFile filler(path + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(1 << 20, 'f');
        for (; fill > 0; fill -= block.size()) {
            if (filler.write(block.constData(), qMin<qint64>(fill, block.size())) < 0)
                return false;
        }
        return filler.flush();
    }
    ~WorkMount()
    {
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
};

} // namespace

void tst_Clipboard::pasteNotWritten_data()
{
    QTest::addColumn<bool>("wholeProgram");
    QTest::addColumn<qint64>("size"); // of the region's text
    // "full": the file system of work/ has room for half of the text; "read-only": none.
    QTest::addColumn<QString>("fault");
    const QList<QPair<const char *, qint64>> sizes = {
        {"written at once", 256 * 1024},
        {"held, written on the worker", qint64(5) * 1024 * 1024},
        {"too large to hold, copied on the worker", kMaxTextFileBytes + 1},
    };
    for (const bool program : {false, true}) {
        for (const auto &size : sizes) {
            for (const char *fault : {"full", "read-only"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                             .arg(program ? QLatin1String("program") : QLatin1String("region"),
                                                  QLatin1String(size.first), QLatin1String(fault))))
                    << program << size.second << QString::fromLatin1(fault);
            }
        }
    }
}

// A paste whose text cannot be written (the disk full part-way, the folder not writable) does
// not go in: no region or program, no step of the history, no file of it left in work/
// (whole or half), the cursor and the status bar as they were; a box tells the operator.
void tst_Clipboard::pasteNotWritten()
{
    QFETCH(bool, wholeProgram);
    QFETCH(qint64, size);
    QFETCH(QString, fault);
    QVERIFY2(m_namespace, qPrintable("no private mount namespace: " + m_namespaceError));
    WorkMount work;
    // The text's own file lives in the small file system too, as a file too large to hold is
    // copied from it at the paste.
    if (fault == QLatin1String("full"))
        QVERIFY(work.tmpfs(2 * size + (8 << 20)));
    std::unique_ptr<MainWindow> w(windowWithRegion(LED_Type_Text));
    CLedScreen *screen = gScreenList->last();
    const QString source = textOf(curRegion())->m_TextFile;
    // The source's text, written behind the window's back, is too large to draw: the project
    // page's size count, whose slices run beside the paste whenever the event loop turns, says so
    // once when it first comes to the text, before or after the paste as the machine's load has
    // it. That box names the source region and is no part of the paste's outcome.
    const QString refusedStart = langText(QStringLiteral("PictureTooLarge"), QStringLiteral("PictureTooLarge!"))
                                     .section(QStringLiteral("%1"), 0, 0);
    const QString sourceRefused = QLatin1Char('\n') + curProgram()->Name + QStringLiteral(" / ") + curRegion()->name
                                  + QStringLiteral(" (");
    const QByteArray content = writeLongText(source, size);
    QCOMPARE(content.size(), int(size));

    w->ui->twProgram->setCurrentItem(wholeProgram ? item(w.get(), 0, 0) : item(w.get(), 0, 0, 0));
    w->ui->actionCopy->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w->copyReadUnderWay(), 60000);
    w->ui->twProgram->setCurrentItem(item(w.get(), 0));
    if (!wholeProgram)
        w->addProgram();
    w->recordChange();
    if (fault == QLatin1String("full"))
        QVERIFY(work.leaveFree(size / 2));
    else
        QVERIFY(work.readOnly());
    const QStringList before = folderEntries(work.path);
    const int programsBefore = screen->programs->size();
    CLedProgram *into = screen->programs->last();
    const int steps = w->history()->count();
    const int step = w->history()->index();
    messages.clear();

    w->ui->actionPaste->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w->pastesPending() == 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->pasteWritesUnderWay(), 60000);
    w->recordChange();

    QCOMPARE(screen->programs->size(), programsBefore);
    if (!wholeProgram)
        QCOMPARE(into->regions->size(), 0);
    QCOMPARE(w->history()->count(), steps);
    QCOMPARE(w->history()->index(), step);
    QCOMPARE(folderEntries(work.path), before);
    QCOMPARE(readAll(source), content);
    QStringList said;
    for (const Shown &m : qAsConst(messages)) {
        if (!(m.text.startsWith(refusedStart) && m.text.contains(sourceRefused)))
            said << m.text;
    }
    QCOMPARE(said, QStringList{langText(QStringLiteral("PasteNotWritten"), QStringLiteral("PasteNotWritten!"))
                               + QLatin1Char('\n') + QDir::toNativeSeparators(work.path)});
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(w->statusBar()->currentMessage(), QString());
    w.reset();
    runDeferredDeletes();
}

// ---- what a paste cut off by the end of its process left -----------------------------------------

void tst_Clipboard::leftPasteFilesRemovedAtOpen_data()
{
    // The name in work/ ({id} stands for a text file's name, {gone} for the id of a process that
    // ended, {running} for one still running, {host} for this machine), and whether the open
    // removes it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    QTest::newRow("paste of a process gone") << "{id}.html.{gone}@{host}.part" << true;
    QTest::newRow("paste of a process running") << "{id}.html.{running}@{host}.part" << false;
    QTest::newRow("paste of this process") << "{id}.html.{self}@{host}.part" << false;
    QTest::newRow("paste on another machine") << "{id}.html.{gone}@elsewhere-{host}.part" << false;
    QTest::newRow("a region's text") << "{id}.html" << false;
    QTest::newRow("a text being saved") << "{id}.html.saving" << false;
    QTest::newRow("another program's file") << "notes.html.{gone}@{host}.part" << false;
    QTest::newRow("no process id") << "{id}.html.@{host}.part" << false;
}

// A paste whose process ended while its worker wrote left a half-written file: opening a project
// removes it. A file of a process still running (another editor writing into the same folder, or
// this one), of another machine, or of any other kind stays.
void tst_Clipboard::leftPasteFilesRemovedAtOpen()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(gone.waitForStarted());
    const qint64 goneId = gone.processId();
    gone.kill();
    QVERIFY(gone.waitForFinished());
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(running.waitForStarted());
    name.replace(QLatin1String("{id}"), QUuid::createUuid().toString())
        .replace(QLatin1String("{gone}"), QString::number(goneId))
        .replace(QLatin1String("{running}"), QString::number(running.processId()))
        .replace(QLatin1String("{self}"), QString::number(QCoreApplication::applicationPid()))
        .replace(QLatin1String("{host}"), QSysInfo::machineHostName());
    // A project of its own file, opened as the operator does.
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    QVERIFY(w->saveAllProjects());
    const QString project = QDir::current().absoluteFilePath(ledPath(gScreenList->last()));
    w->ui->actionDelete->trigger();
    runDeferredDeletes();
    QCOMPARE(gScreenList->size(), 0);
    const QString path = QStringLiteral("work/") + name;
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("<html><body>half") > 0);
    }
    w->openProject(project);
    QCOMPARE(gScreenList->size(), 1);
    QCOMPARE(QFileInfo::exists(path), !removed);
    running.kill();
    running.waitForFinished();
    w.reset();
    runDeferredDeletes();
}

// ---- a copy of a text of megabytes -------------------------------------------------------------

void tst_Clipboard::copyReadOnAWorker_data()
{
    QTest::addColumn<bool>("wholeProgram");
    // What happens before the copied text is read: nothing; its file replaced by a save of other
    // words, or removed; the region cut rather than copied; a second copy of another text of
    // megabytes; a paste; the window closed.
    QTest::addColumn<QString>("meanwhile");
    for (const bool program : {false, true}) {
        for (const char *meanwhile : {"nothing", "saved", "removed", "cut", "second copy", "paste", "close"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(program ? QLatin1String("program") : QLatin1String("region"),
                                                                   QLatin1String(meanwhile))))
                << program << QString::fromLatin1(meanwhile);
        }
    }
}

// Copy of a text region (or its program) whose text is of megabytes reads the text on a worker:
// the click returns before it is read, and the copy holds the text as it was at the click whatever
// happens to its file meanwhile. Paste before the read ends waits for it and gives that text; a
// second copy replaces the first; the window closes without waiting for the text.
void tst_Clipboard::copyReadOnAWorker()
{
    QFETCH(bool, wholeProgram);
    QFETCH(QString, meanwhile);
    std::unique_ptr<MainWindow> w(windowWithRegion(LED_Type_Text));
    CLedScreen *screen = gScreenList->last();
    const QString source = textOf(curRegion())->m_TextFile;
    const qint64 size = qint64(5) * 1024 * 1024;
    QByteArray expected = writeLongText(source, size);
    QCOMPARE(expected.size(), int(size));
    // A second program with a text of its own, for the second copy.
    w->ui->twProgram->setCurrentItem(item(w.get(), 0));
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    const QString other = textOf(curRegion())->m_TextFile;
    const QByteArray otherContent = writeLongText(other, size + 1000, 'M');
    QCOMPARE(otherContent.size(), int(size + 1000));
    QCOMPARE(screen->programs->size(), 2);
    const QString firstId = screen->programs->first()->ID;

    w->ui->twProgram->setCurrentItem(wholeProgram ? item(w.get(), 0, 0) : item(w.get(), 0, 0, 0));
    if (meanwhile == QLatin1String("cut"))
        w->actionCut->trigger();
    else
        w->ui->actionCopy->trigger();
    // Not read yet: the window goes on meanwhile.
    QVERIFY(w->copyReadUnderWay());

    if (meanwhile == QLatin1String("close")) {
        w.reset();
        runDeferredDeletes();
        QCOMPARE(readAll(source), expected);
        return;
    }
    if (meanwhile == QLatin1String("saved")) {
        // As the editor saves: a new file put in the old one's place.
        QFile saved(source + QStringLiteral(".saving"));
        QVERIFY(saved.open(QIODevice::WriteOnly));
        QVERIFY(saved.write("<html><body>other words</body></html>") > 0);
        saved.close();
        QVERIFY(std::rename(QFile::encodeName(saved.fileName()).constData(), QFile::encodeName(source).constData()) == 0);
    } else if (meanwhile == QLatin1String("removed")) {
        QVERIFY(QFile::remove(source));
    } else if (meanwhile == QLatin1String("cut")) {
        if (wholeProgram)
            QCOMPARE(screen->programs->size(), 1);
        else
            QCOMPARE(screen->findProgram(firstId)->regions->size(), 0);
    } else if (meanwhile == QLatin1String("second copy")) {
        w->ui->twProgram->setCurrentItem(wholeProgram ? item(w.get(), 0, 1) : item(w.get(), 0, 1, 0));
        w->ui->actionCopy->trigger();
        QVERIFY(w->copyReadUnderWay());
        expected = otherContent;
    }
    // Pasted into the last program (a region) or the project (a program).
    CLedProgram *into = screen->programs->last();
    const QString intoId = into->ID;
    const int regionsBefore = into->regions->size();
    const int programsBefore = screen->programs->size();
    QSet<QString> programIds;
    for (CLedProgram *program : *screen->programs)
        programIds.insert(program->ID);
    w->ui->twProgram->setCurrentItem(wholeProgram ? item(w.get(), 0) : item(w.get(), 0, programsBefore - 1));
    if (meanwhile == QLatin1String("paste")) {
        w->ui->actionPaste->trigger();
        QCOMPARE(w->pastesPending(), 1);
        QVERIFY(w->copyReadUnderWay());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!w->copyReadUnderWay(), 60000);
        w->ui->actionPaste->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(w->pastesPending() == 0, 60000);
    QVERIFY(!w->copyReadUnderWay());
    CLedRegion *copy = nullptr;
    if (wholeProgram) {
        QCOMPARE(screen->programs->size(), programsBefore + 1);
        // The pasted program sorts next to the one copied.
        for (CLedProgram *program : *screen->programs) {
            if (!programIds.contains(program->ID))
                copy = program->regions->value(0);
        }
    } else {
        QCOMPARE(screen->findProgram(intoId)->regions->size(), regionsBefore + 1);
        copy = screen->findProgram(intoId)->regions->last();
    }
    QVERIFY(copy);
    const QString file = textOf(copy)->m_TextFile;
    QVERIFY(file != source && file != other);
    QVERIFY(readAll(file) == expected);
}

// ---- what other programs leave on the system clipboard ----------------------------------------

void tst_Clipboard::foreignClipboardIntoTheTextEditor_data()
{
    // What another program put on the clipboard: a format and its bytes.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    // A word the text holds afterwards, and whether the paste is refused with the editor's words.
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a picture of a device") << "text/html" << QByteArray("<p>dev<img src=\"/dev/zero\"/>zero</p>") << "devzero" << false;
    QTest::newRow("a picture of a missing file") << "text/html"
                                               << QByteArray("<p>gone<img src=\"file:///no/such/picture.png\"/>pic</p>") << "gonepic"
                                               << false;
    QTest::newRow("a picture of a folder") << "text/html" << QByteArray("<p>a<img src=\"/etc\"/>folder</p>") << "afolder" << false;
    QTest::newRow("a picture declaring 100000 x 100000 pixels")
        << "text/html"
        << (QByteArray("<p>huge<img src=\"data:image/png;base64,")
            + QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000").toBase64() + QByteArray("\"/>png</p>"))
        << "hugepng" << false;
    QTest::newRow("HTML cut short") << "text/html" << QByteArray("<table><tr><td><b>half<i>way") << "halfway" << false;
    // Tables in tables as web pages and mails nest them, and far deeper: the layout's time doubles
    // with each level.
    QTest::newRow("tables nested 6 deep") << "text/html" << (QByteArray("<table><tr><td>").repeated(6) + "nested") << "nested"
                                          << false;
    QTest::newRow("tables nested 30 deep") << "text/html" << (QByteArray("<table><tr><td>").repeated(30) + "deep") << "" << true;
    QTest::newRow("tables nested 3000 deep") << "text/html" << (QByteArray("<table><tr><td>").repeated(3000) + "deep") << ""
                                             << true;
    QTest::newRow("a megabyte of plain text on one line") << "text/plain" << QByteArray(1 << 20, 'x') << "" << true;
    QTest::newRow("text of no known encoding") << "text/plain" << QByteArray("\xff\xfe\xd8" "bad") << "bad" << false;
}

// Pasted into a text region's editor, what other programs leave on the clipboard neither hangs nor
// crashes the window: pictures it names on devices, folders or nowhere are left out, pictures past
// the largest screen are refused, and text too large for the editor is refused with the editor's
// words; the region keeps a text it can show and its file.
void tst_Clipboard::foreignClipboardIntoTheTextEditor()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    QFETCH(QString, kept);
    QFETCH(bool, refused);
    std::unique_ptr<MainWindow> w(windowWithRegion(LED_Type_Text));
    typeInto(w.get(), 0, 0, 0, QStringLiteral("before "));
    CLedRegion *region = curRegion();
    auto *mime = new QMimeData;
    mime->setData(format, data);
    QApplication::clipboard()->setMimeData(mime);
    QElapsedTimer clock;
    clock.start();
    QTextEdit *edit = w->p_richEdit->textEdit;
    edit->moveCursor(QTextCursor::End);
    edit->paste();
    // A paste that hangs never returns; one that returns took at most a few seconds on an idle
    // machine (20 s under stress beside other builds).
    QVERIFY2(clock.elapsed() < 120000, qPrintable(QString::number(clock.elapsed())));
    const QString text = plainTextOf(region);
    QVERIFY2(text.startsWith(QStringLiteral("before ")), qPrintable(text.left(80)));
    if (!kept.isEmpty())
        QVERIFY2(QString(text).remove(QChar::ObjectReplacementCharacter).remove(QLatin1Char('\n')).contains(kept),
                 qPrintable(text.left(80)));
    QCOMPARE(messages.size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(messages.first().text, CMyRichEdit::tooLargeText());
        QCOMPARE(text, QStringLiteral("before "));
    }
    // The region still shows and exports.
    CFreeNode program(QStringLiteral("Node"));
    QVERIFY(region->exportForDownLoad(&program) || region->isEmpty());
    QApplication::clipboard()->clear();
}

QTEST_MAIN(tst_Clipboard)
#include "tst_clipboard.moc"
