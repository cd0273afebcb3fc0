#include "cledtable.h"

#include "boundedtextdocument.h"
#include "busyguard.h"
#include "cfreenode.h"
#include "cledprogram.h"
#include "cledtabledata.h"
#include "colorhelpers.h"
#include "leddownfolder.h"
#include "nextturn.h"
#include "pictureprep.h"
#include "picturereader.h"
#include "pngbands.h"
#include "ledrichtext.h"
#include "ledxmlnodes.h"
#include "signresolution.h"
#include "workwatch.h"
#include "appthreads.h"

#include <QAbstractTextDocumentLayout>
#include <QCryptographicHash>
#include <QApplication>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRandomGenerator>
#include <QRunnable>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Pages of a table are cut at this height whatever the region's height.
constexpr int tablePageHeight = 128;

const QStringList overrideNames = {
    QStringLiteral("FBorderWeight"), QStringLiteral("FBorderColor"), QStringLiteral("FCellWidth"),
    QStringLiteral("FCellHeight"),   QStringLiteral("FCellAlignH"),  QStringLiteral("FCellAlignV"),
    QStringLiteral("FBgColor"),      QStringLiteral("FFontFamily"),  QStringLiteral("FFontColor"),
    QStringLiteral("FFontSize"),     QStringLiteral("FFontStyle")};

// Every direct child element, whatever its tag.
QList<CFreeNode *> childElements(CFreeNode *node)
{
    QList<CFreeNode *> list;
    const int count = node->childCount();
    for (int n = 0; n < count; ++n) {
        if (CFreeNode *child = node->childAt(n))
            list << child;
    }
    return list;
}

} // namespace

// One render of a table: what it starts from, taken on the GUI thread when it is asked for, and
// what it makes. Shared by the region and the worker; whichever lets go last frees it.
struct CTableRender
{
    quint64 serial = 0;
    std::unique_ptr<CLedTableData> table;
    // What a rich-text editor would give the document (its default font, text option, margin and
    // palette) and the resolution of the editor's surface, whose metrics the layout takes.
    QFont font;
    QTextOption option;
    qreal margin = 0;
    QPalette palette;
    int dpiX = 96;
    int dpiY = 96;
    // The region's width and whether the picture moves sideways: they tell which columns of the
    // picture the region can show (tableSlicesShown).
    int regionWidth = 0;
    bool wholeWidth = false;

    // Set when a newer request supersedes this one or the region goes: the render stops at its
    // next step and completes nothing.
    std::atomic<bool> dropped{false};

    // The columns of the content picture (without the document's margin) that the region can
    // show, side by side, the whole picture's size and its slices, the pages cut from the whole
    // picture and the height of every line; complete once all of it is there.
    QImage content;
    QSize contentSize;
    QVector<CTableSlice> slices;
    QList<QRect> pages;
    QVector<int> heights;
    bool complete = false;

    // For a region that moves its picture continuously, the strip it shows (buildStrip), drawn
    // on the worker from the content picture as the export's own strip is made off the window's
    // thread (makeTableExportImage): strip holds the region's size, mode, gap, alignments and the
    // pixmap format when the render was asked for, stripImage the strip once drawn. A strip of a
    // thousand lines is tens of megabytes, drawn in a tenth of a second.
    bool wantStrip = false;
    TablePictureJob strip;
    QImage stripImage;

    // For a table whose lines' text is kept (CLedTableWidget::KeptLinesCells), the key of the
    // lines with the heights measured (CLedTableWidget::addLinesTo), counted here: the heights
    // are put into the program's text when the picture is shown, with the key of the lines.
    bool wantKey = false;
    QByteArray linesKey;
    // The stamp of the lines the key was counted from (CLedTableWidget::linesKey), made from the
    // render's copy, whose texts share the table's own, with the heights measured.
    CLedTableLinesStamp linesStamp;

    // On the GUI thread only: the lines copied so far (the copy is made a share per turn of the
    // event loop), and whether the render is with the worker.
    int copiedLines = 0;
    bool queued = false;

    // Guards done and receiver: the worker tells the region it is done unless the region has
    // gone or has taken the result itself (finishRender).
    QMutex mutex;
    QWaitCondition finished;
    bool done = false;
    CLedTableWidget *receiver = nullptr;
};

// A block built for an import on a worker, and for a large one its lines' element as a program's
// text holds it with the key of the lines (CLedTableWidget::keepLinesText), written there too:
// writing 32,000 cells took 0.1 to 0.3 s, which the import's step in the history spent on the
// window's thread.
struct CTableBuilt
{
    std::shared_ptr<CLedTableBlock> block;
    QString linesText;
    QByteArray linesKey;
    CLedTableLinesStamp linesStamp;

    void writeLines()
    {
        int cells = 0;
        for (const CLedTableLine *line : qAsConst(block->lines))
            cells += line->CellInfo->size();
        if (cells < CLedTableWidget::KeptLinesCells)
            return;
        linesText = CLedTableWidget::linesText(block->lines, CLedTableWidget::ProgramLinesDepth);
        QCryptographicHash hash(QCryptographicHash::Md5);
        CLedTableWidget::addLinesTo(block->lines, hash);
        linesKey = hash.result();
        linesStamp = CLedTableLinesStamp(block->lines);
    }
};

namespace {

// The content picture is drawn in bands of this height, so that a render superseded while it
// draws stops within one band.
constexpr int drawBandHeight = 2048;

// The cells copied for a render in one turn of the event loop: a few milliseconds' work.
constexpr int copyCellsPerTurn = 4000;

// Set at the program's end: every render on a worker stops at its next step.
std::atomic<bool> gStoppingRenders{false};

int gWindowRenders = 0;

// One worker for every table: a render holds its whole picture, and two at a time would hold
// twice the memory for no picture sooner. The application's end stops the render under way first
// (stopRenders): a table is drawn with the application's fonts.
CWorkerPool gRenderPool(1, 30000, &CLedTableWidget::stopRenders);

QThreadPool *renderPool(bool create)
{
    return gRenderPool.pool(create);
}

// Holds on built blocks (CLedTableWidget::holdBuiltBlocks), on the window's thread.
int gBlockHolds = 0;

// The workers that read workbooks for imports. Two: a read given up may still be parsing when the
// one replacing it starts.
CWorkerPool gLoadPool(2);

QThreadPool *loadPool(bool create)
{
    return gLoadPool.pool(create);
}

// Where large pictures are let go of.
CWorkerPool gFreePool(1);

// Hands the heap's free pages back to the system: a render frees hundreds of megabytes in small
// blocks, which the worker's heap would otherwise keep.
void releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Frees a picture's pixels on another thread: a large one takes tens of milliseconds to give back.
void freeElsewhere(QPixmap *pixmap)
{
    if (!pixmap)
        return;
    // A raster pixmap's image shares its pixels; once the pixmap is gone the image holds them alone.
    QImage pixels = pixmap->toImage();
    delete pixmap;
    if (pixels.sizeInBytes() < (qsizetype(1) << 24)) {
        pixels = QImage();
        return;
    }
    // Moved, not copied: the task holds the only reference, so the pixels go on its thread.
    // Without a worker (the application is ending) they go here.
    if (QThreadPool *pool = gFreePool.pool())
        pool->start(QRunnable::create([pixels = std::move(pixels)]() mutable { pixels = QImage(); }));
}

// Lets go of what an import holds (a workbook read, a block of lines) on a worker of the imports:
// thousands of cells take tens of milliseconds to free. Only what nothing else holds is freed there.
template <typename T>
void freeElsewhere(std::shared_ptr<T> held)
{
    if (!held)
        return;
    if (QThreadPool *pool = loadPool(true))
        pool->start(QRunnable::create([held = std::move(held)]() mutable { held.reset(); }));
}

// Draws the slices of the document, less its margin, side by side into content, which is as
// high as the table and as wide as the slices together; false when stop said yes first. reach:
// how far beyond its line's box a glyph's ink may go.
template <typename Stop>
bool drawSlices(QImage *content, QTextDocument &document, const QPalette &palette,
                const QVector<CTableSlice> &slices, int margin, int reach, const Stop &stop)
{
    const int h = content->height();
    content->fill(Qt::transparent);
    QPainter painter(content);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette;
    // Each band of each slice is clipped to itself: a line crossing two bands is drawn into
    // each once, and a slice is moved by whole pixels to where it is held. The layout leaves out
    // the lines whose box misses the clip it is given, so it is given the band widened by the
    // reach: ink of a line in the next band that comes over the edge is drawn as well.
    //
    // A slice that is not the whole width is drawn into a scratch picture a few pixels wider on
    // each side, and its own columns copied in: a clip that cuts through the table gives
    // anti-aliased edges a step less ink at the cut than the whole picture has there.
    const int pad = 4;
    QImage scratch;
    for (int top = 0; top < h; top += drawBandHeight) {
        if (stop())
            return false;
        const int bandHeight = qMin(drawBandHeight, h - top);
        for (const CTableSlice &slice : slices) {
            if (slices.size() == 1) {
                painter.translate(slice.heldX - slice.x - margin, -margin);
                const QRect band(margin + slice.x, margin + top, slice.width, bandHeight);
                painter.setClipRect(band);
                context.clip = band.adjusted(0, -reach, 0, reach);
                document.documentLayout()->draw(&painter, context);
                painter.resetTransform();
                continue;
            }
            if (scratch.size() != QSize(slice.width + 2 * pad, bandHeight))
                scratch = QImage(slice.width + 2 * pad, bandHeight, content->format());
            scratch.fill(Qt::transparent);
            {
                QPainter wide(&scratch);
                wide.translate(pad - slice.x - margin, -margin - top);
                const QRect band(margin + slice.x - pad, margin + top, slice.width + 2 * pad, bandHeight);
                wide.setClipRect(band);
                context.clip = band.adjusted(0, -reach, 0, reach);
                document.documentLayout()->draw(&wide, context);
            }
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(slice.heldX, top), scratch, QRect(pad, 0, slice.width, bandHeight));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    return true;
}

// The render itself, on whatever thread: it touches nothing but the render's own data. stop is
// asked between the steps; once it says yes the render ends without completing.
template <typename Stop>
void renderTable(CTableRender &r, const Stop &stop)
{
    if (stop())
        return;
    QString html = r.table->toHtml(-1, -1);
    std::unique_ptr<QCryptographicHash> key;
    if (r.wantKey) {
        key = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
        CLedTableWidget::addCellsTo(*r.table->LineList, *key);
        r.linesStamp = CLedTableLinesStamp(*r.table->LineList);
    }
    // From here on only the lines count (their heights and the border), not the cells.
    for (CLedTableLine *line : *r.table->LineList)
        line->clearCells();
    if (stop())
        return;
    // The surface whose resolution the layout takes; it outlives the document that points to it.
    QImage metrics(1, 1, QImage::Format_ARGB32_Premultiplied);
    metrics.setDotsPerMeterX(qRound(r.dpiX / 0.0254));
    metrics.setDotsPerMeterY(qRound(r.dpiY / 0.0254));
    CBoundedTextDocument document;
    document.setDefaultFont(r.font);
    document.setDefaultTextOption(r.option);
    document.setDocumentMargin(r.margin);
    // Laid out once, at the natural width and with the surface's metrics: with an empty page the
    // layout waits while the text goes in and the surface is set (either would lay the whole
    // table out, and the natural width would lay it out again).
    document.setPageSize(QSizeF(0, 0));
    document.setHtml(html);
    html = QString();
    // The parser's many small blocks are free now but still resident; given back before the
    // layout and the picture are added on top of them.
    releaseFreeMemory();
    if (stop())
        return;
    document.documentLayout()->setPaintDevice(&metrics);
    document.setTextWidth(-1);
    const QSizeF size = document.size();
    if (stop())
        return;
    r.table->measureRows(&document);
    // The document's margin on every side is not part of the table: it is drawn straight into the
    // content picture without it, so a large table is held in one picture, not two.
    const int margin = int(document.documentMargin());
    const int w = int(size.width()) - 2 * margin;
    const int h = int(size.height()) - 2 * margin;
    if (w > 0 && h > 0) {
        const QVector<CTableSlice> slices = tableSlicesShown(w, r.regionWidth, r.wholeWidth);
        const int held = slices.last().heldX + slices.last().width;
        QImage content(held, h, QImage::Format_ARGB32_Premultiplied);
        if (content.isNull()) {
            // Too large to hold: the render ends without a picture, as a table with nothing to
            // show does, rather than failing and being asked for again and again.
            qWarning() << "table picture of" << held << "x" << h << "pixels cannot be held; nothing shown";
        } else {
            // Marks stacked on a letter can reach a line's height beyond its box, seldom more.
            int tallest = 0;
            for (const CLedTableLine *line : *r.table->LineList)
                tallest = qMax(tallest, line->LineHeight);
            if (!drawSlices(&content, document, r.palette, slices, margin, 2 * tallest, stop))
                return;
            r.table->splitPages(&r.pages, w, tablePageHeight);
            r.content = std::move(content);
            r.contentSize = QSize(w, h);
            r.slices = slices;
            if (r.wantStrip) {
                if (stop())
                    return;
                TablePictureJob job = r.strip;
                job.content = r.content;
                job.contentSize = r.contentSize;
                job.slices = r.slices;
                job.continuous = true;
                r.stripImage = makeTableExportImage(job);
            }
        }
    }
    r.heights.reserve(r.table->LineList->size());
    for (const CLedTableLine *line : *r.table->LineList)
        r.heights << line->LineHeight;
    if (key) {
        CLedTableWidget::addHeightsTo(r.heights, *key);
        r.linesKey = key->result();
        r.linesStamp.setHeights(r.heights);
    }
    r.complete = true;
}

} // namespace

int tableWindowRenders()
{
    return gWindowRenders;
}

QVector<CTableSlice> tableSlicesShown(int width, int regionWidth, bool wholeWidth)
{
    QVector<CTableSlice> slices;
    if (width <= 0)
        return slices;
    if (wholeWidth || regionWidth <= 0 || width <= regionWidth) {
        slices.append({0, width, 0});
        return slices;
    }
    // Where CLedTextWidget puts the region's left edge on a wider picture: at the picture's left,
    // at the middle (the offset rounded towards the left) and at the right.
    const int starts[] = {0, (width - regionWidth) / 2, width - regionWidth};
    for (const int start : starts) {
        if (!slices.isEmpty() && start <= slices.last().x + slices.last().width) {
            slices.last().width = start + regionWidth - slices.last().x;
        } else {
            const int heldX = slices.isEmpty() ? 0 : slices.last().heldX + slices.last().width;
            slices.append({start, regionWidth, heldX});
        }
    }
    return slices;
}

// A render on the worker; when it ends it hands itself back to its region's thread.
class CTableRenderTask : public QRunnable
{
public:
    explicit CTableRenderTask(std::shared_ptr<CTableRender> render)
        : m_render(std::move(render))
    {
    }

    void run() override
    {
        CTableRender &r = *m_render;
        renderTable(r, [&r]() { return r.dropped.load() || gStoppingRenders.load(); });
        // The copy of the table and the document's many small blocks are given back here, not on
        // the GUI thread, and not kept by this thread's heap for the next render.
        r.table.reset();
        releaseFreeMemory();
        QMutexLocker lock(&r.mutex);
        r.done = true;
        r.finished.wakeAll();
        // Posted while the lock is held, so the region cannot go in between; an event posted to
        // a region that goes before it arrives is discarded with the region.
        if (CLedTableWidget *receiver = r.receiver) {
            std::shared_ptr<CTableRender> render = m_render;
            QMetaObject::invokeMethod(
                receiver, [receiver, render]() { receiver->renderDone(render); }, Qt::QueuedConnection);
        }
    }

private:
    std::shared_ptr<CTableRender> m_render;
};

CLedTableWidget::CLedTableWidget(QWidget *parent, const QRect &rect)
    : CLedTextWidget(parent, rect)
    , p_tableData(new CLedTableData)
{
    m_TextFile.clear();
    m_ContinueEffect = 1;
    m_HAlign = Qt::AlignLeft;
    m_ContinueInterval = 1;
}

CLedTableWidget::~CLedTableWidget()
{
    // A workbook still being read is given up (an office suite converting it is stopped); its
    // watcher goes with this widget, so the read never comes back.
    if (m_LoadAbandoned)
        m_LoadAbandoned->store(true);
    dropBlock();
    freeElsewhere(std::move(m_LoadRead));
    if (m_Render) {
        QMutexLocker lock(&m_Render->mutex);
        m_Render->receiver = nullptr;
        m_Render->dropped = true;
    }
    delete p_tableData;
}

void CLedTableWidget::stopRenders()
{
    QThreadPool *pool = renderPool(false);
    if (!pool)
        return;
    gStoppingRenders = true;
    pool->waitForDone();
    gStoppingRenders = false;
}

void CLedTableWidget::loadTable(const QString &path)
{
    abandonLoad();
    QThreadPool *pool = loadPool(true);
    if (!pool)
        return;
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    using Watcher = QFutureWatcher<std::shared_ptr<CLedExcelRead>>;
    auto *watcher = new Watcher(this);
    m_LoadWatcher = watcher;
    m_LoadAbandoned = abandoned;
    m_LoadPath = path;
    // A watcher given up is disconnected first, so only the newest read ever comes back; one
    // deleted with the region never does.
    connect(watcher, &Watcher::finished, this, [this, watcher] {
        const std::shared_ptr<CLedExcelRead> read = watcher->result();
        watcher->deleteLater();
        m_LoadWatcher = nullptr;
        m_LoadAbandoned.reset();
        workbookRead(read);
    });
    watcher->setFuture(QtConcurrent::run(pool, [path, abandoned] { return CLedTableData::readExcel(path, abandoned.get()); }));
    emit tableReading(true);
}

void CLedTableWidget::abandonLoad()
{
    // A chooser open for the import leaves the table as it is when it closes.
    ++m_LoadSerial;
    freeElsewhere(std::move(m_LoadRead));
    dropBlock();
    if (!m_LoadWatcher)
        return;
    m_LoadAbandoned->store(true);
    m_LoadAbandoned.reset();
    m_LoadWatcher->disconnect(this);
    m_LoadWatcher->deleteLater();
    m_LoadWatcher = nullptr;
    emit tableReading(false);
}

void CLedTableWidget::holdBuiltBlocks(bool on)
{
    gBlockHolds = qMax(0, gBlockHolds + (on ? 1 : -1));
}

void CLedTableWidget::stopLoads()
{
    if (QThreadPool *pool = loadPool(false))
        pool->waitForDone();
}

void CLedTableWidget::workbookRead(const std::shared_ptr<CLedExcelRead> &read)
{
    m_LoadRead = read;
    emit tableReading(false);
    chooseSheet();
}

void CLedTableWidget::chooseSheet()
{
    if (!m_LoadRead)
        return;
    // The chooser is modal: over another dialog, or inside a wait that pumps events, its own loop
    // would hold up theirs until the operator answered. It comes once they are over.
    if (QApplication::activeModalWidget() || CBusyState::busy()) {
        QTimer::singleShot(100, this, &CLedTableWidget::chooseSheet);
        return;
    }
    std::shared_ptr<CLedExcelRead> read = std::move(m_LoadRead);
    m_LoadRead.reset();
    const QString path = m_LoadPath;
    const QPointer<CLedTableWidget> alive(this);
    const quint64 serial = m_LoadSerial;
    CLedSheetChoice choice;
    const quint8 result =
        p_tableData->chooseExcelBlock(*read, &choice, [alive, serial] { return alive && alive->m_LoadSerial == serial; });
    if (!alive || m_LoadSerial != serial) {
        freeElsewhere(std::move(read));
        return;
    }
    if (result == CLedTableData::Imported) {
        buildBlock(std::move(read), choice);
        return;
    }
    freeElsewhere(std::move(read));
    qDebug() << "------loadTable" << result;
    emit tableLoaded(result, path);
}

void CLedTableWidget::buildBlock(std::shared_ptr<CLedExcelRead> read, const CLedSheetChoice &choice)
{
    QThreadPool *pool = loadPool(true);
    if (!pool)
        return;
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    using Watcher = QFutureWatcher<std::shared_ptr<CTableBuilt>>;
    auto *watcher = new Watcher(this);
    m_BlockWatcher = watcher;
    m_BlockAbandoned = abandoned;
    // As for the read: a watcher let go is disconnected first, and one deleted with the region
    // never reports.
    connect(watcher, &Watcher::finished, this, [this, watcher] {
        m_LoadBlock = watcher->result();
        watcher->deleteLater();
        m_BlockWatcher = nullptr;
        m_BlockAbandoned.reset();
        takeBuiltBlock();
    });
    // The read goes with the build, which is the only one using its sheet now, and is freed
    // there once the lines are built.
    const CXlsxSheet *sheet = choice.sheet;
    const int rows = choice.rows;
    const int columns = choice.columns;
    // The sheet goes with its read: only the counts are kept.
    m_BuildChoice = choice;
    m_BuildChoice.sheet = nullptr;
    watcher->setFuture(QtConcurrent::run(pool, [read = std::move(read), sheet, rows, columns, abandoned]() mutable {
        auto built = std::make_shared<CTableBuilt>();
        built->block = CLedTableData::buildExcelBlock(sheet, rows, columns, abandoned.get());
        read.reset();
        // The import is a step of the history, whose text holds the lines: for a large block
        // they are written here, not by the step's record on the window's thread.
        if (built->block && !abandoned->load())
            built->writeLines();
        // Given up meanwhile: the lines go here, not with the watcher on the window's thread.
        if (abandoned->load())
            built.reset();
        return built;
    }));
}

void CLedTableWidget::takeBuiltBlock()
{
    if (!m_LoadBlock)
        return;
    // Taken when the chooser would come: a wait under way (a Send) goes on with the table it began
    // with, and the step the import makes in the history is not made under another dialog. Nor
    // while an undo or redo waits for its lines: the import is a step after it.
    if (QApplication::activeModalWidget() || CBusyState::busy() || gBlockHolds > 0) {
        QTimer::singleShot(100, this, &CLedTableWidget::takeBuiltBlock);
        return;
    }
    const std::shared_ptr<CTableBuilt> built = std::move(m_LoadBlock);
    m_LoadBlock.reset();
    // What the block holds of the sheet, clamped as it was built.
    m_Imported = m_BuildChoice;
    m_Imported.rows = built->block->lines.size();
    // The lines go in at once; the ones they replace are freed on a worker.
    freeElsewhere(std::shared_ptr<CLedTableBlock>(p_tableData->takeBlock(*built->block)));
    // Written from these very lines, under their key. The import's own step, recorded from
    // tableLoaded below, takes the element as it is: nothing has run since the lines went in, and
    // counting their key again took 20 to 40 ms. Later writings take the key kept with the stamp
    // of these lines, counted again only once they changed.
    if (!built->linesText.isEmpty()) {
        takeLinesKey(built->linesKey, std::move(built->linesStamp));
        keepLinesText(built->linesText, ProgramLinesDepth, built->linesKey);
        m_KeptLinesFresh = true;
    }
    const QString path = m_LoadPath;
    m_TextFile = path;
    reformat(false);
    qDebug() << "------loadTable" << CLedTableData::Imported;
    const QPointer<CLedTableWidget> alive(this);
    emit tableLoaded(CLedTableData::Imported, path);
    if (alive)
        m_KeptLinesFresh = false;
}

void CLedTableWidget::dropBlock()
{
    freeElsewhere(std::move(m_LoadBlock));
    if (!m_BlockWatcher)
        return;
    m_BlockAbandoned->store(true);
    m_BlockAbandoned.reset();
    auto *watcher = static_cast<QFutureWatcher<std::shared_ptr<CTableBuilt>> *>(m_BlockWatcher);
    m_BlockWatcher = nullptr;
    watcher->disconnect(this);
    // Lines built already wait in the watcher's result: they are freed on a worker, not with the
    // watcher here.
    if (watcher->isFinished()) {
        if (const std::shared_ptr<CTableBuilt> built = watcher->result())
            freeElsewhere(std::make_shared<CTableBuilt>(std::move(*built)));
    }
    watcher->deleteLater();
}

void CLedTableWidget::reformat(bool writeDown)
{
    if (!writeDown) {
        requestRender();
        return;
    }
    finishRender();
    // Made ahead off the window's thread from this very render and these settings: named, not drawn.
    if (tableMadeAhead()) {
        m_DownFile = m_TableAhead.result.name;
        m_DownFailed = false;
        if (m_RefusedSize.isValid())
            noteRefusedPicture(shownName(), m_RefusedSize);
        return;
    }
    saveDownPicture();
    // The picture written here is the one a job would make from the same render and settings:
    // the next export, size or ask ahead names it instead of drawing it again.
    TableAhead written;
    if (!m_DownFailed && !m_DownFile.isEmpty() && tableAheadInputs(&written)) {
        written.made = true;
        written.result.made = true;
        written.result.name = m_DownFile;
        m_TableAhead = written;
    }
}

namespace {

// The part source of the whole content picture drawn unscaled with its top-left at `at`, from the
// columns the job holds: CLedTableWidget::drawContent on pictures.
void drawTableContent(QPainter *painter, const TablePictureJob &job, const QPoint &at, const QRect &source)
{
    if (job.slices.isEmpty()) {
        painter->drawImage(at, job.content, source);
        return;
    }
    for (const CTableSlice &slice : job.slices) {
        const QRect part = source & QRect(slice.x, source.y(), slice.width, source.height());
        if (!part.isEmpty())
            painter->drawImage(at + part.topLeft() - source.topLeft(), job.content, part.translated(slice.heldX - slice.x, 0));
    }
}

// One page, placed in a picture of the region's size (buildPage).
QImage tablePage(const TablePictureJob &job, const QRect &source)
{
    QImage page = transparentImage(job.size, job.format);
    if (page.isNull())
        return page;
    QPainter painter(&page);
    drawTableContent(&painter, job, textPagePlace(job.hAlign, job.vAlign, job.size, source.size()), source);
    return page;
}

} // namespace

QImage makeTableExportImage(const TablePictureJob &job)
{
    if (job.content.isNull() || !job.size.isValid())
        return QImage();
    if (job.continuous) {
        // The strip (buildStrip): copies of the whole content one after another.
        const QRect whole(QPoint(0, 0), job.contentSize);
        QVector<QPoint> places;
        const QSize size = textStripLayout(job.effect, job.hAlign, job.vAlign, job.size, job.contentSize, job.interval, &places);
        QImage strip = transparentImage(size, job.format);
        if (strip.isNull())
            return strip;
        QPainter painter(&strip);
        for (const QPoint &at : qAsConst(places))
            drawTableContent(&painter, job, at, whole);
        return strip;
    }
    if (job.pages.size() == 1)
        return tablePage(job, job.pages.first());
    if (job.pages.isEmpty())
        return QImage();
    const int w = job.size.width();
    const int h = job.size.height();
    QImage stacked = transparentImage(QSize(w, job.pages.size() * h), job.format);
    if (stacked.isNull())
        return stacked;
    QPainter painter(&stacked);
    for (int n = 0; n < job.pages.size(); ++n) {
        const QImage page = tablePage(job, job.pages.at(n));
        if (!page.isNull())
            painter.drawImage(QRect(0, n * h, w, h), page);
    }
    return stacked;
}

TextPictureResult makeTablePicture(const TablePictureJob &job)
{
    TextPictureResult result;
    const QImage picture = makeTableExportImage(job);
    result.empty = job.content.isNull();
    if (!picture.isNull()) {
        result.name = storePngInDown(pngBytesForDown(picture, job.bandedPixels, WorkWatch{downWriteStop(), {}}), job.dir);
        result.failed = result.name.isEmpty();
    }
    result.made = true;
    return result;
}

bool CLedTableWidget::tableAheadInputs(TableAhead *inputs) const
{
    if (renderPending() || !slicesFit() || !p_contentPixmap || p_contentPixmap->isNull())
        return false;
    inputs->generation = CPicturePrep::instance()->generation();
    inputs->shownSerial = m_ShownSerial;
    inputs->contentKey = p_contentPixmap->cacheKey();
    inputs->size = size();
    inputs->continuous = m_IsContinue;
    inputs->effect = m_ContinueEffect;
    inputs->interval = m_ContinueInterval;
    inputs->hAlign = m_HAlign;
    inputs->vAlign = m_VAlign;
    inputs->dir = QDir(gDownDir).absolutePath() + QLatin1Char('/');
    inputs->bands = bandedPngPixels();
    return true;
}

bool CLedTableWidget::sameTableInputs(const TableAhead &a, const TableAhead &b)
{
    return a.generation == b.generation && a.shownSerial == b.shownSerial && a.contentKey == b.contentKey
        && a.size == b.size && a.continuous == b.continuous && a.effect == b.effect && a.interval == b.interval
        && a.hAlign == b.hAlign && a.vAlign == b.vAlign && a.dir == b.dir && a.bands == b.bands;
}

bool CLedTableWidget::tableMadeAhead() const
{
    TableAhead now;
    const TextPictureResult &made = m_TableAhead.result;
    return m_TableAhead.made && made.made && !made.failed && tableAheadInputs(&now) && sameTableInputs(now, m_TableAhead)
        && (made.name.isEmpty() || isWholeDownFile(m_TableAhead.dir, made.name));
}

CLedTableWidget::AheadStep CLedTableWidget::aheadTableJob(TablePictureJob *job, quint64 seq)
{
    m_AheadWanted = true;
    // A region resized without a render since (a hidden widget is told of its size only when
    // shown) may need columns the picture does not hold: rendered for them first.
    if (!renderPending() && !slicesFit())
        requestRender();
    if (renderPending())
        return AheadStep::RenderDue;
    TableAhead now;
    if (!job || !tableAheadInputs(&now))
        return AheadStep::None;
    if (sameTableInputs(now, m_TableAhead)) {
        if (!m_TableAhead.made)
            return AheadStep::Making;
        if (tableMadeAhead())
            return AheadStep::None;
    }
    m_TableAhead = now;
    m_TableAhead.seq = seq;
    *job = TablePictureJob();
    // The pixmap's own pixels, shared: nothing paints a shown content picture again.
    job->content = p_contentPixmap->toImage();
    job->contentSize = contentSize();
    job->slices = m_Slices;
    job->pages = *p_rectList;
    job->placeAs(now, now.dir, now.bands);
    return AheadStep::Queue;
}

void CLedTableWidget::takeAheadTable(quint64 seq, const TextPictureResult &result)
{
    takeAheadResult(m_TableAhead, seq, result);
}

bool CLedTableWidget::isContentEmpty()
{
    // The columns a picture holds do not change whether there is one.
    if (!renderPending())
        return !p_contentPixmap || p_contentPixmap->isNull();
    // A render under way or due: the data tells without it. Nothing imported shows nothing (no
    // render is even asked for); a cell is laid out at some size and drawn. A picture too large to
    // hold is the one such table without a picture: the export, which waits for the render shown,
    // then finds nothing to name.
    if (m_TextFile.isEmpty())
        return true;
    for (const CLedTableLine *line : qAsConst(*p_tableData->LineList)) {
        if (!line->CellInfo->isEmpty())
            return false;
    }
    finishRender();
    return !p_contentPixmap || p_contentPixmap->isNull();
}

void CLedTableWidget::formatGraphic()
{
    requestRender();
    finishRender();
}

std::shared_ptr<CTableRender> CLedTableWidget::makeRender(bool withLines) const
{
    auto r = std::make_shared<CTableRender>();
    r->serial = m_RenderSerial;
    r->table = withLines ? p_tableData->clone() : p_tableData->cloneWithoutLines();
    const QTextEdit editor;
    // Cells name their sizes in pixels; the rest of the table is in the sign's default font (not the
    // editor's, which is the desktop's), its points taken as a 96-dpi desktop takes them.
    r->font = signFont(signDefaultFont());
    r->option = editor.document()->defaultTextOption();
    r->margin = editor.document()->documentMargin();
    r->palette = editor.palette();
    r->dpiX = editor.viewport()->logicalDpiX();
    r->dpiY = editor.viewport()->logicalDpiY();
    r->regionWidth = width();
    r->wholeWidth = wholeWidthShown();
    int cells = 0;
    for (const CLedTableLine *line : qAsConst(*p_tableData->LineList))
        cells += line->CellInfo->size();
    r->wantKey = cells >= KeptLinesCells;
    r->wantStrip = m_IsContinue;
    if (r->wantStrip) {
        r->strip.size = size();
        r->strip.effect = m_ContinueEffect;
        r->strip.interval = m_ContinueInterval;
        r->strip.hAlign = m_HAlign;
        r->strip.vAlign = m_VAlign;
        r->strip.format = transparentPixmapFormat();
    }
    return r;
}

void CLedTableWidget::requestRender()
{
    ++m_RenderSerial;
    if (m_Render)
        m_Render->dropped = true;
    // The page on show stays until the new picture is there; the content picture it was cut from
    // goes now, so that the old picture and the new one are never held at once.
    freeElsewhere(p_contentPixmap);
    p_contentPixmap = nullptr;
    m_Slices.clear();
    if (m_TextFile.isEmpty()) {
        showRender(nullptr);
        askAheadAgain(false);
        return;
    }
    // Started from the event loop: the edits of one turn (an import, a resize) make one render.
    if (!m_Render && !m_RenderStartQueued) {
        m_RenderStartQueued = true;
        QTimer::singleShot(0, this, &CLedTableWidget::startRender);
    }
}

void CLedTableWidget::startRender()
{
    m_RenderStartQueued = false;
    QThreadPool *pool = renderPool(true);
    if (m_Render || !renderPending() || !pool)
        return;
    m_Render = makeRender(false);
    m_Render->receiver = this;
    copyForRender();
}

void CLedTableWidget::copyForRender()
{
    const std::shared_ptr<CTableRender> r = m_Render;
    if (!r || r->queued)
        return;
    // An edit while the copy was being made: the copy starts again from the table as it is now.
    if (r->dropped) {
        m_Render.reset();
        startRender();
        return;
    }
    ++m_RenderCopyTurns;
    const QList<CLedTableLine *> &lines = *p_tableData->LineList;
    int last = r->copiedLines;
    for (int cells = 0; last < lines.size() && cells < copyCellsPerTurn; ++last)
        cells += lines.at(last)->CellInfo->size();
    p_tableData->copyLines(*r->table, r->copiedLines, last);
    r->copiedLines = last;
    if (last < lines.size()) {
        // The turn goes on with this copy only: a copy given up by finishRender and another
        // started before its turn came has turns of its own, and two are never due together.
        startNextTurn(this, [this, copy = std::weak_ptr<CTableRender>(r)] {
            const std::shared_ptr<CTableRender> render = copy.lock();
            if (render && render == m_Render)
                copyForRender();
        });
        return;
    }
    r->queued = true;
    renderPool(true)->start(new CTableRenderTask(r));
}

void CLedTableWidget::renderDone(const std::shared_ptr<CTableRender> &render)
{
    // A render finishRender has taken already is not shown twice.
    if (render != m_Render)
        return;
    m_Render.reset();
    if (render->complete && render->serial == m_RenderSerial) {
        showRender(render.get());
        // An edit of a table whose picture is made ahead: the new picture is made ahead too.
        askAheadAgain(true);
        return;
    }
    // Superseded: the newest request is rendered next.
    startRender();
}

bool CLedTableWidget::wholeWidthShown() const
{
    return m_IsContinue && m_ContinueEffect != 1;
}

bool CLedTableWidget::slicesFit() const
{
    if (!p_contentPixmap)
        return true;
    const QVector<CTableSlice> needed = tableSlicesShown(m_ContentSize.width(), width(), wholeWidthShown());
    for (const CTableSlice &n : needed) {
        const bool held = std::any_of(m_Slices.cbegin(), m_Slices.cend(), [&n](const CTableSlice &s) {
            return n.x >= s.x && n.x + n.width <= s.x + s.width;
        });
        if (!held)
            return false;
    }
    return true;
}

// The table is laid out at its natural width whatever the region's size and mode, and only the
// columns kept depend on the width and on a sideways move: a resize or a change of mode renders
// again only when the region can now show columns the picture does not hold, or a render is under
// way for the old shape.
void CLedTableWidget::regionShapeChanged()
{
    if (renderPending() || !p_contentPixmap || !slicesFit()) {
        reformat(false);
        return;
    }
    clearPixmaps();
    if (!p_rectList->isEmpty())
        m_CurRectIndex = 0;
    getCurPixmap();
    update();
}

// A picture that did not come from a render (no slices) is taken as the whole picture.
QSize CLedTableWidget::contentSize() const
{
    return m_Slices.isEmpty() ? CLedTextWidget::contentSize() : m_ContentSize;
}

void CLedTableWidget::drawContent(QPainter *painter, const QPoint &at, const QRect &source) const
{
    if (m_Slices.isEmpty()) {
        CLedTextWidget::drawContent(painter, at, source);
        return;
    }
    for (const CTableSlice &slice : m_Slices) {
        const QRect part = source & QRect(slice.x, source.y(), slice.width, source.height());
        if (!part.isEmpty())
            painter->drawPixmap(at + part.topLeft() - source.topLeft(), *p_contentPixmap,
                                part.translated(slice.heldX - slice.x, 0));
    }
}

void CLedTableWidget::finishRender()
{
    // A region resized without a render since (a hidden widget is told of its size only when
    // shown) may need columns the picture does not hold.
    if (!renderPending() && !slicesFit())
        requestRender();
    if (!renderPending())
        return;
    ++gWindowRenders;
    // Shown here rather than from the event loop: a wait for the picture made ahead ends with it.
    askAheadAgain(false);
    std::shared_ptr<CTableRender> running = std::move(m_Render);
    // A render whose copy is still being made is dropped; the one below copies the whole table.
    if (running && running->queued) {
        // Waited for also when it was superseded: it stops at its next step, and two renders
        // never hold their pictures at once.
        QMutexLocker lock(&running->mutex);
        running->receiver = nullptr;
        while (!running->done)
            running->finished.wait(&running->mutex);
        lock.unlock();
        if (running->complete && running->serial == m_RenderSerial) {
            showRender(running.get());
            return;
        }
    }
    std::shared_ptr<CTableRender> render = makeRender(true);
    renderTable(*render, []() { return false; });
    showRender(render.get());
}

void CLedTableWidget::showRender(CTableRender *render)
{
    bool measured = false;
    m_ShownSerial = m_RenderSerial;
    clearPixmaps();
    freeElsewhere(p_contentPixmap);
    p_contentPixmap = nullptr;
    m_ContentSize = QSize();
    m_Slices.clear();
    p_rectList->clear();
    m_MeasuredLinesKey.clear();
    if (render) {
        QList<CLedTableLine *> &lines = *p_tableData->LineList;
        if (render->heights.size() == lines.size()) {
            for (int n = 0; n < lines.size(); ++n) {
                measured = measured || lines[n]->LineHeight != render->heights.at(n);
                lines[n]->LineHeight = render->heights.at(n);
            }
            m_MeasuredLinesKey = render->linesKey;
            takeLinesKey(render->linesKey, std::move(render->linesStamp));
        }
        *p_rectList = render->pages;
        // The picture's pixels become the pixmap's without a copy (the render holds the only
        // reference) and without a search for transparent pixels through the whole picture.
        if (!render->content.isNull()) {
            p_contentPixmap = new QPixmap(QPixmap::fromImage(std::move(render->content), Qt::NoOpaqueDetection));
            m_ContentSize = render->contentSize;
            m_Slices = render->slices;
        }
    }
    if (!p_rectList->isEmpty())
        m_CurRectIndex = 0;
    // The strip the worker drew, while the region still moves it as it did when the render was
    // asked for; otherwise it is drawn here.
    if (render && !render->stripImage.isNull() && p_contentPixmap && stripDrawnFor(render->strip)) {
        const QImage::Format format = render->stripImage.format();
        p_curPixmap = new QPixmap(QPixmap::fromImage(std::move(render->stripImage), Qt::NoOpaqueDetection));
        if (p_curPixmap->toImage().format() != format) {
            // A display that holds pixmaps otherwise: the strip is drawn as before.
            clearPixmaps();
            getCurPixmap();
        } else {
            m_CurRectIndex = 0;
            m_CycleLength = m_ContinueEffect == 1 ? p_curPixmap->height() : p_curPixmap->width();
        }
    } else {
        getCurPixmap();
    }
    update();
    emit rendered();
    if (measured)
        emit CLedTableMeasures::instance()->linesMeasured(this);
}

bool CLedTableWidget::stripDrawnFor(const TablePictureJob &strip) const
{
    return m_IsContinue && strip.size == size() && strip.effect == m_ContinueEffect
        && strip.interval == m_ContinueInterval && strip.hAlign == m_HAlign && strip.vAlign == m_VAlign;
}

void CLedTableWidget::askAheadAgain(bool now)
{
    if (!m_AheadWanted)
        return;
    if (now) {
        CPicturePrep::instance()->prepareTable(this);
        return;
    }
    // Inside an export or a restore: asked once what called this is over (the export's own
    // picture, written meanwhile, is then found made).
    QTimer::singleShot(0, this, [this] { CPicturePrep::instance()->prepareTable(this); });
}

CLedTableMeasures *CLedTableMeasures::instance()
{
    static CLedTableMeasures measures;
    return &measures;
}

int CLedTableWidget::cellAlignHIndex() const
{
    const int align = p_tableData->TableFormat->FCellAlignH;
    if (align == XlAlignLeft)
        return 0;
    return isAlignEnd(align) ? 2 : 1;
}

int CLedTableWidget::cellAlignVIndex() const
{
    const int align = p_tableData->TableFormat->FCellAlignV;
    if (align == XlAlignTop)
        return 0;
    return isAlignEnd(align) ? 2 : 1;
}

template <typename T>
void CLedTableWidget::switchOverride(bool &checked, T &value, bool on, const T &newValue)
{
    if (on == checked)
        return;
    checked = on;
    if (on)
        value = newValue;
    reformat(false);
}

template <typename T>
void CLedTableWidget::storeOverride(bool checked, T &value, const T &newValue)
{
    value = newValue;
    if (checked)
        reformat(false);
}

#define TABLE_OVERRIDE(Setter, Field, Type, Convert)                                                          \
    void CLedTableWidget::Setter##Checked(bool on, Type v)                                                    \
    {                                                                                                         \
        CLedTableFormat *f = p_tableData->TableFormat;                                                        \
        switchOverride(f->Field##_Checked, f->Field, on, Convert(v));                                         \
    }                                                                                                         \
    void CLedTableWidget::Setter(Type v)                                                                      \
    {                                                                                                         \
        CLedTableFormat *f = p_tableData->TableFormat;                                                        \
        storeOverride(f->Field##_Checked, f->Field, Convert(v));                                              \
    }

namespace {
int same(int v) { return v; }
QString sameText(const QString &v) { return v; }
int alignH(int index) { return alignHFromIndex(unsigned(qMax(0, index))); }
int alignV(int index) { return alignVFromIndex(unsigned(qMax(0, index))); }
} // namespace

TABLE_OVERRIDE(setBorderColor, FBorderColor, const QColor &, colorToInt)
TABLE_OVERRIDE(setBorderWeight, FBorderWeight, int, same)
TABLE_OVERRIDE(setBgColor, FBgColor, const QColor &, colorToInt)
TABLE_OVERRIDE(setCellWidth, FCellWidth, int, same)
TABLE_OVERRIDE(setCellHeight, FCellHeight, int, same)
TABLE_OVERRIDE(setCellAlignH, FCellAlignH, int, alignH)
TABLE_OVERRIDE(setCellAlignV, FCellAlignV, int, alignV)
TABLE_OVERRIDE(setFontColor, FFontColor, const QColor &, colorToInt)
TABLE_OVERRIDE(setFontSize, FFontSize, int, same)
TABLE_OVERRIDE(setFontFamily, FFontFamily, const QString &, sameText)

#undef TABLE_OVERRIDE

void CLedTableWidget::setFontStyleChecked(bool on, bool bold, bool italic, bool underline)
{
    CLedTableFormat *f = p_tableData->TableFormat;
    const quint8 style = quint8((bold ? 1 : 0) + (italic ? 2 : 0) + (underline ? 4 : 0));
    switchOverride(f->FFontStyle_Checked, f->FFontStyle, on, style);
}

void CLedTableWidget::setFontStyleBit(quint8 bit, bool on)
{
    CLedTableFormat *f = p_tableData->TableFormat;
    const quint8 style = on ? quint8(f->FFontStyle | bit) : quint8(f->FFontStyle & ~bit);
    storeOverride(f->FFontStyle_Checked, f->FFontStyle, style);
}

void CLedTableWidget::setFontBold(bool on)
{
    setFontStyleBit(1, on);
}

void CLedTableWidget::setFontItalic(bool on)
{
    setFontStyleBit(2, on);
}

void CLedTableWidget::setFontUnderline(bool on)
{
    setFontStyleBit(4, on);
}

// ---- project file ------------------------------------------------------------------------------

void CLedTableWidget::saveAttributes(CFreeNode *regionNode)
{
    CLedTextWidget::saveAttributes(regionNode);
    saveTableAttributes(regionNode);
}

void CLedTableWidget::loadAttributes(const QList<CFreeNode *> &attributes)
{
    // Without the key the table was never imported: no file of its own, unlike a text region.
    m_TextFile.clear();
    CLedTextWidget::loadAttributes(attributes);
    loadTableAttributes(attributes);
    // Whatever was shown belongs to another table now.
    requestRender();
}

QString CLedTableWidget::textFileFromKey(const QString &value) const
{
    return value;
}

void CLedTableWidget::saveTableAttributes(CFreeNode *regionNode)
{
    CLedTableData *t = p_tableData;
    const CLedTableFormat *f = t->TableFormat;
    addKey(regionNode, QStringLiteral("TableHead"), t->TableHead);
    addKey(regionNode, QStringLiteral("BorderColor"), qint64(t->BorderColor));
    addKey(regionNode, QStringLiteral("BorderWeight"), qint64(t->BorderWeight));

    std::unique_ptr<CFreeNode> format(regionNode->addChild(QStringLiteral("Attribute")));
    format->setAttribute(QStringLiteral("Name"), QStringLiteral("TableFormat"));
    auto property = [&](const QString &name, bool checked, const QString &value) {
        std::unique_ptr<CFreeNode> p(format->addChild(QStringLiteral("Property")));
        p->setAttribute(QStringLiteral("Name"), name);
        p->setAttribute(QStringLiteral("Checked"), flagText(checked));
        p->setAttribute(QStringLiteral("Value"), value);
    };
    property(QStringLiteral("FBorderWeight"), f->FBorderWeight_Checked, QString::number(f->FBorderWeight));
    property(QStringLiteral("FBorderColor"), f->FBorderColor_Checked, QString::number(f->FBorderColor));
    property(QStringLiteral("FCellWidth"), f->FCellWidth_Checked, QString::number(f->FCellWidth));
    property(QStringLiteral("FCellHeight"), f->FCellHeight_Checked, QString::number(f->FCellHeight));
    property(QStringLiteral("FCellAlignH"), f->FCellAlignH_Checked, QString::number(f->FCellAlignH));
    property(QStringLiteral("FCellAlignV"), f->FCellAlignV_Checked, QString::number(f->FCellAlignV));
    property(QStringLiteral("FBgColor"), f->FBgColor_Checked, QString::number(f->FBgColor));
    property(QStringLiteral("FFontFamily"), f->FFontFamily_Checked, f->FFontFamily);
    property(QStringLiteral("FFontColor"), f->FFontColor_Checked, QString::number(f->FFontColor));
    property(QStringLiteral("FFontSize"), f->FFontSize_Checked, QString::number(f->FFontSize));
    property(QStringLiteral("FFontStyle"), f->FFontStyle_Checked, QString::number(f->FFontStyle));

    std::unique_ptr<CFreeNode> lines(regionNode->addChild(QStringLiteral("Attribute")));
    lines->setAttribute(QStringLiteral("Name"), QStringLiteral("LineList"));
    if (LinesSplice *splice = LinesSplice::s_active) {
        lines->setAttribute(QStringLiteral("Splice"), splice->key(splice->m_tables.size()));
        splice->m_tables.append(this);
        return;
    }
    for (const CLedTableLine *line : *t->LineList) {
        std::unique_ptr<CFreeNode> l(lines->addChild(QStringLiteral("LineProperty")));
        l->setAttribute(QStringLiteral("LineHeight"), QString::number(line->LineHeight));
        for (const CLedTableCell *cell : *line->CellInfo) {
            std::unique_ptr<CFreeNode> c(l->addChild(QStringLiteral("CellInfo")));
            c->setAttribute(QStringLiteral("Cell"), cell->Cell);
            c->setAttribute(QStringLiteral("Width"), QString::number(cell->Width));
            c->setAttribute(QStringLiteral("Height"), QString::number(cell->Height));
            c->setAttribute(QStringLiteral("AlignH"), QString::number(cell->AlignH));
            c->setAttribute(QStringLiteral("AlignV"), QString::number(cell->AlignV));
            c->setAttribute(QStringLiteral("BgColor"), QString::number(cell->BgColor));
            c->setAttribute(QStringLiteral("Font_family"), cell->Font_family);
            c->setAttribute(QStringLiteral("Font_size"), QString::number(cell->Font_size));
            c->setAttribute(QStringLiteral("Font_color"), QString::number(cell->Font_color));
            c->setAttribute(QStringLiteral("Font_style"), QString::number(cell->Font_style));
            c->setText(cell->Value);
        }
    }
}

QString CLedTableWidget::linesElementText(int depth) const
{
    return linesText(*p_tableData->LineList, depth);
}

QString CLedTableWidget::linesText(const QList<CLedTableLine *> &lines, int depth)
{
    // Laid out as the document writer lays out what saveTableAttributes builds: an element a
    // line, attributes sorted by name, a cell's value on its element's line.
    const auto indent = [](QString &out, int level) { out += QString(level * CFreeNode::FileIndent, QLatin1Char(' ')); };
    const auto number = [](QString &out, const char *name, int value) {
        out += QLatin1Char(' ');
        out += QLatin1String(name);
        out += QLatin1String("=\"");
        out += QString::number(value);
        out += QLatin1Char('"');
    };
    const auto text = [](QString &out, const char *name, const QString &value) {
        out += QLatin1Char(' ');
        out += QLatin1String(name);
        out += QLatin1String("=\"");
        CFreeNode::appendEscaped(out, value, true);
        out += QLatin1Char('"');
    };
    QString out;
    qsizetype size = 64;
    for (const CLedTableLine *line : lines) {
        size += 64;
        for (const CLedTableCell *cell : *line->CellInfo)
            size += 200 + cell->Cell.size() + cell->Value.size() + cell->Font_family.size();
    }
    out.reserve(int(qMin<qsizetype>(size, std::numeric_limits<int>::max() / 2)));
    indent(out, depth);
    if (lines.isEmpty()) {
        out += QLatin1String("<Attribute Name=\"LineList\"/>\n");
        return out;
    }
    out += QLatin1String("<Attribute Name=\"LineList\">\n");
    for (const CLedTableLine *line : lines) {
        indent(out, depth + 1);
        out += QLatin1String("<LineProperty");
        number(out, "LineHeight", line->LineHeight);
        if (line->CellInfo->isEmpty()) {
            out += QLatin1String("/>\n");
            continue;
        }
        out += QLatin1String(">\n");
        for (const CLedTableCell *cell : *line->CellInfo) {
            indent(out, depth + 2);
            out += QLatin1String("<CellInfo");
            number(out, "AlignH", cell->AlignH);
            number(out, "AlignV", cell->AlignV);
            number(out, "BgColor", cell->BgColor);
            text(out, "Cell", cell->Cell);
            number(out, "Font_color", cell->Font_color);
            text(out, "Font_family", cell->Font_family);
            number(out, "Font_size", cell->Font_size);
            number(out, "Font_style", cell->Font_style);
            number(out, "Height", cell->Height);
            number(out, "Width", cell->Width);
            out += QLatin1Char('>');
            CFreeNode::appendEscaped(out, cell->Value, false);
            out += QLatin1String("</CellInfo>\n");
        }
        indent(out, depth + 1);
        out += QLatin1String("</LineProperty>\n");
    }
    indent(out, depth);
    out += QLatin1String("</Attribute>\n");
    return out;
}

namespace {

// Reads back what CLedTableWidget::linesText writes, refusing whatever a reading through the
// document would take otherwise: characters XML does not allow, line ends and tabs written plainly
// in a value of an attribute (the document reads them as spaces), a carriage return in a text (read
// as a line end), a text of white space only (the document drops it), and any reference the writer
// does not write. Whatever else is not as the writer writes it is found by writing the lines again.
class LinesTextReader
{
public:
    explicit LinesTextReader(QStringView text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() const { return m_at == m_end; }

    bool literal(QLatin1String s)
    {
        if (m_end - m_at < s.size())
            return false;
        for (int i = 0; i < s.size(); ++i) {
            if (m_at[i] != QLatin1Char(s[i]))
                return false;
        }
        m_at += s.size();
        return true;
    }

    bool indent(int spaces)
    {
        if (m_end - m_at < spaces)
            return false;
        for (int i = 0; i < spaces; ++i) {
            if (m_at[i] != QLatin1Char(' '))
                return false;
        }
        m_at += spaces;
        return true;
    }

    // Spaces then a literal, passed only when both are there.
    bool indented(int spaces, QLatin1String s)
    {
        const QChar *was = m_at;
        if (indent(spaces) && literal(s))
            return true;
        m_at = was;
        return false;
    }

    // A number ending at a quote, which is passed.
    bool number(int *value)
    {
        const bool negative = m_at < m_end && *m_at == QLatin1Char('-');
        if (negative)
            ++m_at;
        qint64 v = 0;
        int digits = 0;
        while (m_at < m_end && m_at->unicode() >= '0' && m_at->unicode() <= '9') {
            v = v * 10 + (m_at->unicode() - '0');
            if (++digits > 10)
                return false;
            ++m_at;
        }
        if (digits == 0 || m_at == m_end || *m_at != QLatin1Char('"'))
            return false;
        ++m_at;
        if (negative)
            v = -v;
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return false;
        *value = int(v);
        return true;
    }

    // An attribute's value up to its closing quote (passed), or an element's text up to the
    // start of its end tag (not passed).
    bool text(QString *out, bool inAttribute)
    {
        const QChar stop = inAttribute ? QLatin1Char('"') : QLatin1Char('<');
        const QChar *from = m_at;
        const QChar *plain = m_at;
        bool escaped = false;
        QString value;
        while (m_at < m_end && *m_at != stop) {
            const ushort c = m_at->unicode();
            if (c == '&') {
                if (!escaped) {
                    value.reserve(int(m_end - from < 256 ? m_end - from : 256));
                    escaped = true;
                }
                value.append(plain, int(m_at - plain));
                const QChar decoded = reference();
                if (decoded.isNull())
                    return false;
                value.append(decoded);
                plain = m_at;
                continue;
            }
            if (!allowed(c, inAttribute))
                return false;
            if (QChar::isHighSurrogate(c)) {
                if (m_end - m_at < 2 || !QChar::isLowSurrogate(m_at[1].unicode()))
                    return false;
                m_at += 2;
                continue;
            }
            if (QChar::isLowSurrogate(c))
                return false;
            ++m_at;
        }
        if (m_at == m_end)
            return false;
        if (escaped) {
            value.append(plain, int(m_at - plain));
            *out = std::move(value);
        } else {
            *out = QString(from, int(m_at - from));
        }
        if (inAttribute)
            ++m_at;
        else if (!out->isEmpty() && std::all_of(out->cbegin(), out->cend(), [](QChar ch) {
                     return ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r');
                 }))
            return false;
        return true;
    }

private:
    static bool allowed(ushort c, bool inAttribute)
    {
        if (c == '<' || c == 0xFFFE || c == 0xFFFF)
            return false;
        if (c >= 0x20)
            return true;
        return !inAttribute && (c == '\n' || c == '\t');
    }

    // The character of the reference at the cursor, passed; null for one the writer never writes.
    QChar reference()
    {
        static const struct
        {
            QLatin1String text;
            char c;
        } known[] = {{QLatin1String("&lt;"), '<'},     {QLatin1String("&gt;"), '>'},     {QLatin1String("&amp;"), '&'},
                     {QLatin1String("&quot;"), '"'},   {QLatin1String("&#xa;"), '\n'}, {QLatin1String("&#xd;"), '\r'},
                     {QLatin1String("&#x9;"), '\t'}};
        for (const auto &k : known) {
            if (literal(k.text))
                return QLatin1Char(k.c);
        }
        return QChar();
    }

    const QChar *m_at;
    const QChar *m_end;
};

void freeLines(QList<CLedTableLine *> &lines)
{
    for (CLedTableLine *line : qAsConst(lines)) {
        line->clearCells();
        delete line;
    }
    lines.clear();
}

} // namespace

bool CLedTableWidget::readLinesText(QStringView text, int depth, QList<CLedTableLine *> *lines,
                                    const std::atomic<bool> *abandoned)
{
    if (depth < 0)
        return false;
    LinesTextReader r(text);
    const int step = CFreeNode::FileIndent;
    if (!r.indent(depth * step) || !r.literal(QLatin1String("<Attribute Name=\"LineList\"")))
        return false;
    if (r.literal(QLatin1String("/>\n")))
        return r.atEnd();
    if (!r.literal(QLatin1String(">\n")))
        return false;
    QList<CLedTableLine *> read;
    const auto fail = [&read] {
        freeLines(read);
        return false;
    };
    for (;;) {
        if (r.indented(depth * step, QLatin1String("</Attribute>\n"))) {
            if (!r.atEnd())
                return fail();
            break;
        }
        if (abandoned && read.size() % 256 == 255 && abandoned->load())
            return fail();
        if (!r.indent((depth + 1) * step) || !r.literal(QLatin1String("<LineProperty LineHeight=\"")))
            return fail();
        auto *line = new CLedTableLine;
        read.append(line);
        if (!r.number(&line->LineHeight))
            return fail();
        if (r.literal(QLatin1String("/>\n")))
            continue;
        if (!r.literal(QLatin1String(">\n")))
            return fail();
        for (;;) {
            if (r.indented((depth + 1) * step, QLatin1String("</LineProperty>\n")))
                break;
            auto *cell = new CLedTableCell;
            line->CellInfo->append(cell);
            int style = 0;
            // In the order linesText writes them, which is the document writer's: by name.
            if (!r.indent((depth + 2) * step) || !r.literal(QLatin1String("<CellInfo AlignH=\""))
                || !r.number(&cell->AlignH) || !r.literal(QLatin1String(" AlignV=\"")) || !r.number(&cell->AlignV)
                || !r.literal(QLatin1String(" BgColor=\"")) || !r.number(&cell->BgColor)
                || !r.literal(QLatin1String(" Cell=\"")) || !r.text(&cell->Cell, true)
                || !r.literal(QLatin1String(" Font_color=\"")) || !r.number(&cell->Font_color)
                || !r.literal(QLatin1String(" Font_family=\"")) || !r.text(&cell->Font_family, true)
                || !r.literal(QLatin1String(" Font_size=\"")) || !r.number(&cell->Font_size)
                || !r.literal(QLatin1String(" Font_style=\"")) || !r.number(&style)
                || !r.literal(QLatin1String(" Height=\"")) || !r.number(&cell->Height)
                || !r.literal(QLatin1String(" Width=\"")) || !r.number(&cell->Width) || !r.literal(QLatin1String(">"))
                || !r.text(&cell->Value, false) || !r.literal(QLatin1String("</CellInfo>\n")))
                return fail();
            cell->Font_style = quint8(style);
        }
    }
    if (abandoned && abandoned->load())
        return fail();
    // Written again, the lines must give the text back: a number or a reference not as the
    // writer writes it reads the same through the document, which would then write another text.
    if (linesText(read, depth) != text)
        return fail();
    lines->append(read);
    return true;
}

void CLedTableWidget::appendLinesText(QString &out, int depth) const
{
    int cells = 0;
    for (const CLedTableLine *line : qAsConst(*p_tableData->LineList))
        cells += line->CellInfo->size();
    if (cells < KeptLinesCells || thread() != QThread::currentThread()) {
        out += linesElementText(depth);
        return;
    }
    if (std::exchange(m_KeptLinesFresh, false) && depth == m_KeptLinesDepth) {
        out += QStringView(m_KeptLinesText).mid(m_KeptLinesFrom, m_KeptLinesSize);
        return;
    }
    const QByteArray key = linesKey();
    if (key != m_KeptLinesKey || depth != m_KeptLinesDepth) {
        m_KeptLinesText = linesElementText(depth);
        m_KeptLinesFrom = 0;
        m_KeptLinesSize = m_KeptLinesText.size();
        m_KeptLinesKey = key;
        m_KeptLinesDepth = depth;
    }
    out += QStringView(m_KeptLinesText).mid(m_KeptLinesFrom, m_KeptLinesSize);
}

void CLedTableWidget::keepLinesText(const QString &text, int depth, const QByteArray &key) const
{
    keepLinesText(text, 0, text.size(), depth, key);
}

void CLedTableWidget::keepLinesText(const QString &holder, int from, int size, int depth, const QByteArray &key) const
{
    if (thread() != QThread::currentThread() || from < 0 || size < 0 || from + size > holder.size())
        return;
    m_KeptLinesFresh = false;
    m_KeptLinesText = holder;
    m_KeptLinesFrom = from;
    m_KeptLinesSize = size;
    m_KeptLinesDepth = depth;
    m_KeptLinesKey = key.isEmpty() ? linesKey() : key;
}

namespace {
int gLinesKeysCounted = 0;
}

QByteArray CLedTableWidget::linesKey() const
{
    const QList<CLedTableLine *> &lines = *p_tableData->LineList;
    if (!m_LinesKey.isEmpty() && m_LinesStamp.matches(lines))
        return m_LinesKey;
    QCryptographicHash hash(QCryptographicHash::Md5);
    addLinesTo(lines, hash);
    m_LinesKey = hash.result();
    m_LinesStamp = CLedTableLinesStamp(lines);
    if (m_LinesStamp.cellCount() >= KeptLinesCells)
        ++gLinesKeysCounted;
    return m_LinesKey;
}

void CLedTableWidget::takeLinesKey(const QByteArray &key, CLedTableLinesStamp stamp) const
{
    if (key.isEmpty() || !stamp.isValid())
        return;
    m_LinesKey = key;
    m_LinesStamp = std::move(stamp);
}

int CLedTableWidget::linesKeysCounted()
{
    return gLinesKeysCounted;
}

void CLedTableWidget::addLinesTo(QCryptographicHash &hash) const
{
    addLinesTo(*p_tableData->LineList, hash);
}

void CLedTableWidget::addLinesTo(const QList<CLedTableLine *> &lines, QCryptographicHash &hash)
{
    addCellsTo(lines, hash);
    QVector<int> heights;
    heights.reserve(lines.size());
    for (const CLedTableLine *line : lines)
        heights << line->LineHeight;
    addHeightsTo(heights, hash);
}

void CLedTableWidget::addCellsTo(const QList<CLedTableLine *> &lines, QCryptographicHash &hash)
{
    // Each field in a fixed order, a text with its length before it: no two different tables
    // give the same bytes. Gathered in a buffer hashed in large pieces. The heights come after
    // all the cells (addHeightsTo), so that a render can count the key of the lines it measures.
    QByteArray bytes;
    bytes.reserve(1 << 20);
    const auto number = [&bytes](qint32 value) { bytes.append(reinterpret_cast<const char *>(&value), sizeof value); };
    const auto text = [&bytes, &number](const QString &value) {
        number(value.size());
        bytes.append(reinterpret_cast<const char *>(value.constData()), value.size() * int(sizeof(QChar)));
    };
    number(lines.size());
    for (const CLedTableLine *line : lines) {
        number(line->CellInfo->size());
        for (const CLedTableCell *cell : *line->CellInfo) {
            number(cell->AlignH);
            number(cell->AlignV);
            number(cell->BgColor);
            number(cell->Font_color);
            number(cell->Font_size);
            number(cell->Font_style);
            number(cell->Height);
            number(cell->Width);
            text(cell->Cell);
            text(cell->Font_family);
            text(cell->Value);
        }
        if (bytes.size() >= (1 << 20)) {
            hash.addData(bytes);
            bytes.clear();
        }
    }
    hash.addData(bytes);
}

void CLedTableWidget::addHeightsTo(const QVector<int> &heights, QCryptographicHash &hash)
{
    QVector<qint32> numbers;
    numbers.reserve(heights.size() + 1);
    numbers << qint32(heights.size());
    for (const int height : heights)
        numbers << qint32(height);
    hash.addData(reinterpret_cast<const char *>(numbers.constData()), numbers.size() * int(sizeof(qint32)));
}

thread_local CLedTableWidget::LinesSplice *CLedTableWidget::LinesSplice::s_active = nullptr;

CLedTableWidget::LinesSplice::LinesSplice() : m_outer(s_active)
{
    s_active = this;
}

CLedTableWidget::LinesSplice::~LinesSplice()
{
    s_active = m_outer;
}

QString CLedTableWidget::LinesSplice::key(int n)
{
    // A mark drawn once per process: a file read earlier cannot hold it, so only a stand-in
    // written here is ever replaced.
    static const QString mark = QString::number(QRandomGenerator::global()->generate64(), 16);
    return mark + QLatin1Char('-') + QString::number(n);
}

QString CLedTableWidget::LinesSplice::standIn(int n)
{
    return QStringLiteral("<Attribute Name=\"LineList\" Splice=\"%1\"/>").arg(key(n));
}

QString CLedTableWidget::LinesSplice::apply(const QString &text) const
{
    QString out;
    out.reserve(text.size());
    int from = 0;
    for (int n = 0; n < m_tables.size(); ++n) {
        const QString stand = standIn(n) + QLatin1Char('\n');
        const int at = text.indexOf(stand, from);
        if (at < 0)
            return QString();
        const int lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
        for (int i = lineStart; i < at; ++i) {
            if (text.at(i) != QLatin1Char(' '))
                return QString();
        }
        if ((at - lineStart) % CFreeNode::FileIndent != 0)
            return QString();
        out += QStringView(text).mid(from, lineStart - from);
        m_tables.at(n)->appendLinesText(out, (at - lineStart) / CFreeNode::FileIndent);
        from = at + stand.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

thread_local CLedTableWidget::LinesTake *CLedTableWidget::LinesTake::s_active = nullptr;

CLedTableWidget::LinesTake::LinesTake(const QVector<CLedTableBlock *> &blocks)
    : m_blocks(blocks), m_takers(blocks.size(), nullptr), m_outer(s_active)
{
    s_active = this;
}

CLedTableWidget::LinesTake::~LinesTake()
{
    s_active = m_outer;
}

void CLedTableWidget::loadTableAttributes(const QList<CFreeNode *> &attributes)
{
    CLedTableData *t = p_tableData;
    CLedTableFormat *f = t->TableFormat;
    t->reset();
    for (CFreeNode *attribute : attributes) {
        const QString key = attribute->attribute(QStringLiteral("Name"));
        if (key == QLatin1String("TableHead")) {
            t->TableHead = attribute->text();
        } else if (key == QLatin1String("BorderColor")) {
            t->BorderColor = readInt(attribute->text());
        } else if (key == QLatin1String("BorderWeight")) {
            t->BorderWeight = quint8(readInt(attribute->text()));
        } else if (key == QLatin1String("TableFormat")) {
            const QList<CFreeNode *> properties = childElements(attribute);
            for (CFreeNode *p : properties) {
                const QString name = p->attribute(QStringLiteral("Name"));
                const bool checked = readInt(p->attribute(QStringLiteral("Checked"))) != 0;
                const QString text = p->attribute(QStringLiteral("Value"));
                const int value = readInt(text);
                switch (overrideNames.indexOf(name)) {
                case 0: f->FBorderWeight_Checked = checked; f->FBorderWeight = value; break;
                case 1: f->FBorderColor_Checked = checked; f->FBorderColor = value; break;
                case 2: f->FCellWidth_Checked = checked; f->FCellWidth = value; break;
                case 3: f->FCellHeight_Checked = checked; f->FCellHeight = value; break;
                case 4: f->FCellAlignH_Checked = checked; f->FCellAlignH = value; break;
                case 5: f->FCellAlignV_Checked = checked; f->FCellAlignV = value; break;
                case 6: f->FBgColor_Checked = checked; f->FBgColor = value; break;
                case 7: f->FFontFamily_Checked = checked; f->FFontFamily = text; break;
                case 8: f->FFontColor_Checked = checked; f->FFontColor = value; break;
                case 9: f->FFontSize_Checked = checked; f->FFontSize = value; break;
                case 10: f->FFontStyle_Checked = checked; f->FFontStyle = quint8(value); break;
                default: break;
                }
            }
            qDeleteAll(properties);
        } else if (key == QLatin1String("LineList")) {
            // A stand-in for lines read apart: taken from there, once.
            if (LinesTake *take = LinesTake::s_active; take && attribute->hasAttribute(QStringLiteral("Splice"))) {
                const QString splice = attribute->attribute(QStringLiteral("Splice"));
                for (int n = 0; n < take->m_blocks.size(); ++n) {
                    if (take->m_takers.at(n) || !take->m_blocks.at(n) || splice != LinesSplice::key(n))
                        continue;
                    t->LineList->append(take->m_blocks.at(n)->lines);
                    take->m_blocks.at(n)->lines.clear();
                    take->m_takers[n] = this;
                    break;
                }
                continue;
            }
            const QList<CFreeNode *> lineNodes = childElements(attribute);
            for (CFreeNode *l : lineNodes) {
                auto *line = new CLedTableLine;
                line->LineHeight = readInt(l->attribute(QStringLiteral("LineHeight")));
                const QList<CFreeNode *> cellNodes = childElements(l);
                for (CFreeNode *c : cellNodes) {
                    auto *cell = new CLedTableCell;
                    cell->Cell = c->attribute(QStringLiteral("Cell"));
                    cell->Width = readInt(c->attribute(QStringLiteral("Width")));
                    cell->Height = readInt(c->attribute(QStringLiteral("Height")));
                    cell->AlignH = readInt(c->attribute(QStringLiteral("AlignH")));
                    cell->AlignV = readInt(c->attribute(QStringLiteral("AlignV")));
                    cell->BgColor = readInt(c->attribute(QStringLiteral("BgColor")));
                    cell->Font_family = c->attribute(QStringLiteral("Font_family"));
                    cell->Font_size = readInt(c->attribute(QStringLiteral("Font_size")));
                    cell->Font_color = readInt(c->attribute(QStringLiteral("Font_color")));
                    cell->Font_style = quint8(readInt(c->attribute(QStringLiteral("Font_style"))));
                    cell->Value = c->text();
                    line->CellInfo->append(cell);
                }
                qDeleteAll(cellNodes);
                t->LineList->append(line);
            }
            qDeleteAll(lineNodes);
        }
    }
}

// ---- the region --------------------------------------------------------------------------------

CLedTable::CLedTable(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedText(parent, x1, y1, x2, y2, LED_Type_Table, QStringLiteral("Table"))
{
    itemWidget = new CLedTableWidget(parent, rect);
}

CLedTable::~CLedTable()
{
    // The widget goes later, from the event loop; the import goes with the region, now.
    if (CLedTableWidget *widget = tableWidget())
        widget->abandonLoad();
}

CLedTableWidget *CLedTable::tableWidget() const
{
    return static_cast<CLedTableWidget *>(itemWidget);
}

bool CLedTable::exportForDownLoad(CFreeNode *programNode)
{
    tableWidget()->finishRender();
    if (isEmpty())
        return true;
    return CLedText::exportForDownLoad(programNode);
}

LeftOutWhy CLedTable::leftOutWhy()
{
    for (const CLedTableLine *line : qAsConst(*tableWidget()->p_tableData->LineList)) {
        if (!line->CellInfo->isEmpty())
            return LeftOutWhy::NoTablePicture;
    }
    return LeftOutWhy::None;
}

CLedRegionMaker tableRegionMaker()
{
    return [](CLedProgram *program) -> CLedRegion * { return new CLedTable(program, 0, 0, -1, -1); };
}
