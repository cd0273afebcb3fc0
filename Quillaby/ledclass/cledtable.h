#ifndef CLEDTABLE_H
#define CLEDTABLE_H

#include "cledregionfactory.h"
#include "cledtabledata.h"
#include "cledtext.h"
#include "cledtextwidget.h"

#include <QColor>
#include <QStringView>
#include <QVector>

#include <atomic>
#include <memory>

class CLedTableData;
class CLedTableLine;
class QCryptographicHash;
struct CLedExcelRead;
struct CLedSheetChoice;
struct CLedTableBlock;
struct CTableBuilt;
struct CTableRender;

// A band of columns of a table's picture that its region keeps: columns x to x + width - 1 of the
// whole picture, held from column heldX of the picture kept.
struct CTableSlice
{
    int x = 0;
    int width = 0;
    int heldX = 0;
};

// The columns of a table's picture width pixels wide that a region regionWidth wide can show, side
// by side in the order of the picture: the region's width from the left, the middle and the right
// as its horizontal alignments place the picture, merged where they meet. The whole width when the
// picture moves sideways (wholeWidth) or is no wider than the region.
QVector<CTableSlice> tableSlicesShown(int width, int regionWidth, bool wholeWidth);

// A table region's export picture made off the window's thread (CPicturePrep queues it), so a Send
// at the largest screen does not hold the window while the strip or the pages are drawn from the
// rendered table and encoded. The job holds what CLedTableWidget::saveDownPicture draws from,
// copied on the application's thread once the table's render is shown: the content picture's
// columns the region keeps (the pixmap's own pixels, shared), the slices, the pages, the region's
// size, mode, direction, gap and alignments. The work draws the same pieces at the same places
// into pictures of the format a transparent pixmap holds and stores them by the same writer, so
// the file is the export's own byte for byte and name for name.
struct TablePictureJob : PagedPictureJob
{
    QImage content;                // as the region's content pixmap holds it
    QSize contentSize;             // the whole picture's
    QVector<CTableSlice> slices;   // empty: content is the whole picture
    QList<QRect> pages;            // of the whole picture
};
// The export picture of the job (null when there is nothing to store), from any thread.
QImage makeTableExportImage(const TablePictureJob &job);
// That picture stored in the job's folder, from any thread: made, name and failed as for a text.
TextPictureResult makeTablePicture(const TablePictureJob &job);

// Preview of a table region: the imported table rendered as one rich-text picture, cut into pages
// of whole lines at most 128 pixels high, shown page by page with effects or moving upwards as a
// whole. The table is kept in the project, so a project reopens without the workbook; the
// workbook's path only tells whether something was imported and names the export picture.
//
// A large table takes seconds to lay out and draw, so an edit only asks for a render: it runs on
// a worker thread from a copy of the table while the region goes on showing the page it showed,
// and its picture replaces that page when it is done. An edit made meanwhile supersedes it: the
// older render stops at its next step and its picture is never shown. The export and the empty
// test need the finished picture and wait for it (finishRender).
//
// A wide table's picture is mostly never seen: the region shows its own width of every page, placed
// by the horizontal alignment. So only the columns each alignment can show are drawn and kept, side
// by side in p_contentPixmap (see tableSlicesShown); the pages are still cut from the whole
// picture's rectangles, and what the region shows and exports is the same pixel for pixel.
class CLedTableWidget : public CLedTextWidget
{
    Q_OBJECT
public:
    CLedTableWidget(QWidget *parent, const QRect &rect);
    // A render under way is dropped; it ends on its own and touches nothing of this region.
    ~CLedTableWidget() override;

    // Without writeDown: asks for a render (the region keeps its page until it is done). With it:
    // finishes the render and writes the export picture.
    void reformat(bool writeDown) override;
    // From the picture shown while it is current; else from the table's data wherever that tells
    // (nothing imported: empty; a cell: a picture), so the project's size count does not render.
    // Only a table with lines but no cell is rendered on the calling thread to tell.
    bool isContentEmpty() override;
    // Brings the picture up to date before returning: waits for the render under way when it is
    // the newest, or renders on the calling thread. Nothing is done when the picture is current.
    void finishRender();
    // True while the picture shown is older than the last edit.
    bool renderPending() const { return m_ShownSerial != m_RenderSerial; }
    // Turns of the event loop the copies of the table for its renders took so far (tests count them).
    int renderCopyTurns() const { return m_RenderCopyTurns; }

    // What aheadTableJob found for the table and settings as they are now.
    enum class AheadStep {
        None,      // nothing to make: made already (or written by the export), or no picture
        Making,    // the job for the picture shown and these settings is under way
        RenderDue, // the picture is being rendered: asked again once it is shown
        Queue      // the job is filled, numbered seq
    };
    // The export picture made off the window's thread (CPicturePrep) from the rendered table. A
    // table whose render is under way or due has no picture to make it from yet: whoever asks
    // waits for the render too (CPicturePrep keeps the job as being made), and the widget asks
    // again once the render is shown, whichever way it was finished.
    AheadStep aheadTableJob(TablePictureJob *job, quint64 seq);
    // What the job numbered seq made; the export names it, drawing nothing, while the picture
    // shown and the settings are those of the job and the file is whole in the folder.
    void takeAheadTable(quint64 seq, const TextPictureResult &result);
    // Stops every render under way and waits until the workers are idle: for the program's end,
    // before the application object goes.
    static void stopRenders();

    void saveAttributes(CFreeNode *regionNode) override;
    void loadAttributes(const QList<CFreeNode *> &attributes) override;
    // The element of the table's lines as the project file lays it out at that depth, written
    // straight as text: the same bytes as through the document, which for a table of some ten
    // thousand cells took most of a second to build, lay out and free.
    QString linesElementText(int depth) const;
    // The same for any lines, on any thread.
    static QString linesText(const QList<CLedTableLine *> &lines, int depth);
    // The lines of such an element at that depth, read straight from its text on any thread,
    // appended to lines: only when they are what reading the element through the document gives
    // and linesText writes them back as the very same text. Otherwise false, and nothing is
    // appended (a reading through the document decides then). An undo that read the lines of
    // 32,000 cells through the document held the window for seconds. With abandoned, the reading
    // gives up (false) a few hundred lines after it turns true: an undo given up on its worker
    // does not read an element of tens of thousands of cells to its end before the next one.
    static bool readLinesText(QStringView text, int depth, QList<CLedTableLine *> *lines,
                              const std::atomic<bool> *abandoned = nullptr);
    // Adds everything of the lines that linesElementText writes (every line's height, every
    // cell's fields) to hash, from the fields themselves: a key of the lines, not their text,
    // for the size kept for a selection (building the text of 1000 x 32 cells took 0.15 s).
    void addLinesTo(QCryptographicHash &hash) const;
    // The MD5 of the lines by addLinesTo, kept with a stamp of the lines it was counted from and
    // counted again only when they no longer match it (any change of a cell's field, a height or
    // the number of lines or cells): the record of every click and undo, and the size kept for a
    // selection, ask for it, and counting it took 20 to 40 ms for 32,000 cells. A key counted off
    // the window's thread (an import's block, a render, an undo's lines) is taken with its stamp.
    // On the widget's thread.
    QByteArray linesKey() const;
    // Takes key as the key of the lines the stamp was made from (see linesKey).
    void takeLinesKey(const QByteArray &key, CLedTableLinesStamp stamp) const;
    // How many keys of tables of KeptLinesCells cells or more linesKey counted, in all (tests
    // count what the kept key spares).
    static int linesKeysCounted();
    static void addLinesTo(const QList<CLedTableLine *> &lines, QCryptographicHash &hash);
    // The two halves of addLinesTo, one after the other: every cell's fields, then the heights.
    static void addCellsTo(const QList<CLedTableLine *> &lines, QCryptographicHash &hash);
    static void addHeightsTo(const QVector<int> &heights, QCryptographicHash &hash);
    // Keeps text as the lines' element at that depth, as written now (see appendLinesText); key
    // is the MD5 of the lines by addLinesTo, counted here when empty.
    void keepLinesText(const QString &text, int depth, const QByteArray &key = QByteArray()) const;
    // The same for the element lying in holder from from on, size characters: holder is shared,
    // not copied (a program's part of the history text holding the element).
    void keepLinesText(const QString &holder, int from, int size, int depth, const QByteArray &key) const;
    // The key by addLinesTo of the lines as the picture on show measured them, counted by its
    // render off the window's thread; empty when unknown (a table of few cells, or no render).
    // The lines may have changed since: whoever keeps a text under this key only spares the
    // counting, since a key that is not the lines' own is never taken.
    QByteArray measuredLinesKey() const { return m_MeasuredLinesKey; }
    // The depth of a table's lines' element in a program's text (project, program, region, key).
    static constexpr int ProgramLinesDepth = 3;
    // Tables of fewer cells are written anew whenever their program's text is: the text of their
    // lines is not kept, and not written ahead for an import.
    static constexpr int KeptLinesCells = 2000;
    // While one lives on this thread, each table saved writes its lines as a one-line stand-in
    // that no value can spell; apply() then puts each table's linesElementText in its stand-in's
    // place in the text laid out. For a program's text, written on every recorded edit.
    class LinesSplice
    {
    public:
        LinesSplice();
        ~LinesSplice();
        LinesSplice(const LinesSplice &) = delete;
        LinesSplice &operator=(const LinesSplice &) = delete;
        // The text with every stand-in replaced; empty when one is not found alone on its line.
        QString apply(const QString &text) const;
        // The tables saved so far, in the order of their stand-ins.
        const QVector<const CLedTableWidget *> &tables() const { return m_tables; }
        // The stand-in numbered n, as its one line holds it (without indentation and line end).
        static QString standIn(int n);

    private:
        friend class CLedTableWidget;
        static QString key(int n);
        QVector<const CLedTableWidget *> m_tables;
        LinesSplice *m_outer;
        static thread_local LinesSplice *s_active;
    };
    // The way back: while one lives on this thread, a table read from an element that holds the
    // stand-in numbered n in place of its lines takes the lines of blocks[n] instead (they leave
    // the block). For a program's text whose tables' lines were read apart (readLinesText).
    class LinesTake
    {
    public:
        explicit LinesTake(const QVector<CLedTableBlock *> &blocks);
        ~LinesTake();
        LinesTake(const LinesTake &) = delete;
        LinesTake &operator=(const LinesTake &) = delete;
        // The table that took each block's lines, null where none did.
        const QVector<const CLedTableWidget *> &takers() const { return m_takers; }

    private:
        friend class CLedTableWidget;
        QVector<CLedTableBlock *> m_blocks;
        QVector<const CLedTableWidget *> m_takers;
        LinesTake *m_outer;
        static thread_local LinesTake *s_active;
    };
    // A table's key only names the workbook it came from, wherever it lies: nothing reads or
    // writes that file again, and empty means never imported.
    QString textFileFromKey(const QString &value) const override;
    void formatGraphic() override;

    // Imports a worksheet of the workbook at path. The workbook is read on a worker thread
    // (CLedTableData::readExcel: an office suite's conversion of a .xls takes up to two minutes)
    // while the window goes on; then, from the event loop and once no other dialog is open and no
    // wait runs, the operator chooses the sheet and the block (CLedTableData::chooseExcelBlock);
    // the block's lines are built on a worker too (CLedTableData::buildExcelBlock), put in place
    // of the table's from the event loop once nothing holds them (a dialog, a wait, an undo or
    // redo waiting for its lines, see holdBuiltBlocks), and tableLoaded() gives the result. Only a
    // successful import changes the path, the lines and the picture. A call while an import is
    // under way replaces it: that one is given up and never used.
    void loadTable(const QString &path);
    // Gives up the import under way, if any: nothing is taken (also when its sheet chooser is open
    // or its block is being built) and tableLoaded() does not come. Deleting the region or its
    // widget does the same.
    void abandonLoad();
    // What the last import that went in took: its rows and columns, and those of the sheet's used
    // range (sheet left 0 before the first).
    CLedSheetChoice lastImport() const { return m_Imported; }
    // From loadTable until the workbook is read or its read given up.
    bool readingTable() const { return m_LoadWatcher != nullptr; }
    // From the block chosen until it is built (and for a large one its lines written) or given up.
    bool buildingBlock() const { return m_BlockWatcher != nullptr; }
    // Waits until no workbook is being read and no block built: for the program's end, after the
    // regions are gone (their imports are given up with them), before the application object goes.
    static void stopLoads();
    // While a hold is on, a block built waits to go into its table as it waits for a dialog or a
    // wait to end: the window holds blocks while an undo or redo waits for its tables' lines, as
    // the step may read the table's program again from its text, and a block taken before would
    // go with the table it went into. Each hold on is let go once.
    static void holdBuiltBlocks(bool on);

    // Index of the table-wide cell alignment for the page's combo boxes: 0 left or top, 2 right
    // or bottom, 1 anything else.
    int cellAlignHIndex() const;
    int cellAlignVIndex() const;

    // The overrides: a flag setter switches the override and, when it switches it on, takes the
    // value; a value setter stores the value and re-renders only while the override is on.
    void setBorderColorChecked(bool on, const QColor &color);
    void setBorderColor(const QColor &color);
    void setBorderWeightChecked(bool on, int weight);
    void setBorderWeight(int weight);
    void setBgColorChecked(bool on, const QColor &color);
    void setBgColor(const QColor &color);
    void setCellWidthChecked(bool on, int width);
    void setCellWidth(int width);
    void setCellHeightChecked(bool on, int height);
    void setCellHeight(int height);
    void setCellAlignHChecked(bool on, int index);
    void setCellAlignH(int index);
    void setCellAlignVChecked(bool on, int index);
    void setCellAlignV(int index);
    void setFontColorChecked(bool on, const QColor &color);
    void setFontColor(const QColor &color);
    void setFontSizeChecked(bool on, int size);
    void setFontSize(int size);
    void setFontFamilyChecked(bool on, const QString &family);
    void setFontFamily(const QString &family);
    void setFontStyleChecked(bool on, bool bold, bool italic, bool underline);
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontUnderline(bool on);

    CLedTableData *p_tableData;

signals:
    // A new picture is shown (also when the table has nothing to show).
    void rendered();
    // loadTable began reading a workbook (true) or the read ended or was given up (false).
    void tableReading(bool reading);
    // loadTable's import ended with a result of CLedTableData::chooseExcelBlock (the table's lastError()
    // tells why an Unreadable workbook failed).
    void tableLoaded(quint8 result, const QString &path);

protected:
    void regionShapeChanged() override;
    QSize contentSize() const override;
    void drawContent(QPainter *painter, const QPoint &at, const QRect &source) const override;

private:
    friend class CTableRenderTask;
    std::shared_ptr<CTableRender> makeRender(bool withLines) const;
    void requestRender();
    void startRender();
    void copyForRender();
    void renderDone(const std::shared_ptr<CTableRender> &render);
    void showRender(CTableRender *render);
    // Whether a strip drawn for those settings (a render's) is the one the region shows now.
    bool stripDrawnFor(const TablePictureJob &strip) const;
    // A picture shown once its export picture was asked for ahead: asked for again (now, from
    // the event loop, or at the next turn of it from inside a wait), so that a wait for it ends.
    void askAheadAgain(bool now);

    // The workbook read under way, with the flag that gives it up; then the workbook read, kept
    // until the sheet chooser can be shown.
    QObject *m_LoadWatcher = nullptr;
    std::shared_ptr<std::atomic<bool>> m_LoadAbandoned;
    std::shared_ptr<CLedExcelRead> m_LoadRead;
    QString m_LoadPath;
    // Grows with every import begun or given up: a chooser still open for an older one takes nothing.
    quint64 m_LoadSerial = 0;
    // The block chosen being built on a worker, with the flag that gives it up.
    QObject *m_BlockWatcher = nullptr;
    std::shared_ptr<std::atomic<bool>> m_BlockAbandoned;
    void workbookRead(const std::shared_ptr<CLedExcelRead> &read);
    void chooseSheet();
    // Then the block built, with its lines' element as a program's text holds it, written beside
    // it on the worker, kept until the table can take it.
    std::shared_ptr<CTableBuilt> m_LoadBlock;
    // The choice the block being built was made for, and that of the last block taken.
    CLedSheetChoice m_BuildChoice;
    CLedSheetChoice m_Imported;
    void buildBlock(std::shared_ptr<CLedExcelRead> read, const CLedSheetChoice &choice);
    void takeBuiltBlock();
    // Lets the block being built or built go: the build stops, and lines built already are freed
    // on a worker.
    void dropBlock();

    // The render running or waiting for a worker, if any; at most one per region.
    std::shared_ptr<CTableRender> m_Render;
    // Renders asked for, and the one whose picture is shown.
    quint64 m_RenderSerial = 0;
    quint64 m_ShownSerial = 0;
    bool m_RenderStartQueued = false;
    int m_RenderCopyTurns = 0;
    // The whole picture's size and the columns of it that p_contentPixmap holds.
    QSize m_ContentSize;
    QVector<CTableSlice> m_Slices;
    // Whether the columns the region can show at its width and in its mode are all held.
    bool slicesFit() const;
    bool wholeWidthShown() const;

    // The last job asked for by aheadTableJob and, once taken in, what it made.
    struct TableAhead
    {
        quint64 seq = 0;
        quint64 generation = 0; // CPicturePrep's when asked
        quint64 shownSerial = 0;
        qint64 contentKey = 0;  // the content pixmap's cache key
        QSize size;
        bool continuous = false;
        int effect = 0;
        int interval = 0;
        Qt::Alignment hAlign;
        Qt::Alignment vAlign;
        QString dir;
        qint64 bands = 0;
        bool made = false;
        TextPictureResult result;
    };
    TableAhead m_TableAhead;
    // Set once the picture was asked for ahead: every render shown afterwards asks again.
    bool m_AheadWanted = false;
    // The lines' element as last written for a program's text (LinesSplice), with the depth and
    // the key of the lines it was written from (addLinesTo): a program whose table did not change
    // is written again for every record of its program, and hashing the lines takes a fraction of
    // writing them. Only for tables of many cells, on the widget's own thread. The element lies
    // in m_KeptLinesText from m_KeptLinesFrom on, m_KeptLinesSize characters: that may be the
    // program's whole part, shared rather than cut out again. appendLinesText appends it to out,
    // written anew first when the key or the depth is another.
    void appendLinesText(QString &out, int depth) const;
    mutable QString m_KeptLinesText;
    mutable int m_KeptLinesFrom = 0;
    mutable int m_KeptLinesSize = 0;
    mutable QByteArray m_KeptLinesKey;
    mutable int m_KeptLinesDepth = -1;
    // Set while an import's block is taken and its step recorded: the kept element was written
    // from the lines as they are, which nothing has touched since, and the next writing takes it
    // without counting the key. Used once.
    mutable bool m_KeptLinesFresh = false;
    QByteArray m_MeasuredLinesKey;
    // linesKey's key and the stamp of the lines it was counted from.
    mutable QByteArray m_LinesKey;
    mutable CLedTableLinesStamp m_LinesStamp;
    // m_TableAhead's inputs as they are now (seq and result aside); false while nothing could be made.
    bool tableAheadInputs(TableAhead *inputs) const;
    static bool sameTableInputs(const TableAhead &a, const TableAhead &b);
    // Whether the picture made ahead is the one saveDownPicture would store now.
    bool tableMadeAhead() const;

    void saveTableAttributes(CFreeNode *regionNode);
    void loadTableAttributes(const QList<CFreeNode *> &attributes);
    template <typename T>
    void switchOverride(bool &checked, T &value, bool on, const T &newValue);
    template <typename T>
    void storeOverride(bool checked, T &value, const T &newValue);
    void setFontStyleBit(quint8 bit, bool on);
};

// How many times a table was rendered, or its render waited for, on the window's thread
// (finishRender: an export or a test that needs the picture at once; textExportPictureCount counts
// the export pictures drawn there): tests count what the pictures made ahead spare the window.
int tableWindowRenders();

// Tells that a table's render measured its lines anew: their heights, which the project keeps,
// changed without anything the operator did. Whoever compares the project's text with the text
// its last step left takes them as they are instead of making a step of them.
class CLedTableMeasures : public QObject
{
    Q_OBJECT
public:
    static CLedTableMeasures *instance();
signals:
    void linesMeasured(CLedTableWidget *table);
};

// A table region: a CLedTableWidget over the region's rectangle, saved, exported and sized like a
// text region (the controller gets the same kind of node and picture).
class CLedTable : public CLedText
{
public:
    CLedTable(QWidget *parent, int x1, int y1, int x2, int y2);
    ~CLedTable() override;

    CLedTableWidget *tableWidget() const;
    // A program asks a table whose render is due whether it is empty from its cells alone (see
    // CLedTableWidget::isContentEmpty); the export waits for that render, and a table it leaves
    // without a picture (one too large to hold) writes nothing, as an empty region, rather than a
    // device node with an empty Path.
    bool exportForDownLoad(CFreeNode *programNode) override;
    // A table with cells but no picture (too large to hold) is told; one without a cell shows
    // nothing by the operator's doing.
    LeftOutWhy leftOutWhy() override;
};

CLedRegionMaker tableRegionMaker();

#endif // CLEDTABLE_H
