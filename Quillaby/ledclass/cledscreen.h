#ifndef CLEDSCREEN_H
#define CLEDSCREEN_H

#include "cledtabledata.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CFreeNode;
class CLedLinkDevice;
class CLedProgram;
class CLedRegion;
class CLedScreenControl;
class CLedTableWidget;
class TimePeriod;

// The tables' lines of an edit history's text read apart from the document, ahead of an undo or
// redo to that text (CLedScreen::historyTableLines): each table region's element of lines is cut
// out of its program's part and read on its own (CLedTableWidget::readLinesText), on whatever
// thread. restoreHistoryPrograms then reads the part through the document with a stand-in in each
// element's place, the tables take their lines from here, and the program keeps the text's part as
// its own once written again it gives the same text. The lines of 32,000 cells took seconds through
// the document, all of it on the window's thread.
class CHistoryTableLines
{
public:
    ~CHistoryTableLines();
    // Reads every element not read yet. A set abandoned stops it between elements: false then, and
    // everything read is let go here.
    bool read(const std::atomic<bool> *abandoned = nullptr);
    // The same elements, none of them read: for reading on one thread while another one still
    // reads these.
    std::shared_ptr<CHistoryTableLines> unread() const;
    // The characters of all the elements together.
    qint64 chars() const;

private:
    friend class CLedScreen;
    struct Element
    {
        int from = 0;
        int to = 0;
        int depth = 0;
    };
    struct Program
    {
        // The program's part of the text: its span, and its text with a stand-in for each element.
        int from = 0;
        int to = 0;
        QString standIns;
        QVector<int> elements;
    };
    struct Cut
    {
        QString xml;
        QVector<Program> programs;
        QVector<Element> elements;
        qint64 chars = 0;
    };
    explicit CHistoryTableLines(std::shared_ptr<const Cut> cut);
    // The program of xml at that span when every one of its elements was read, with the blocks of
    // lines in the order of its stand-ins; null otherwise.
    const Program *program(const QString &xml, int from, int to, QVector<CLedTableBlock *> *blocks) const;

    std::shared_ptr<const Cut> m_cut;
    // One per element: its lines once read, null before or when it did not read; then the
    // element's text and the key of its lines (CLedTableWidget::keepLinesText).
    std::vector<std::unique_ptr<CLedTableBlock>> m_lines;
    std::vector<QString> m_texts;
    std::vector<QByteArray> m_keys;
    std::vector<CLedTableLinesStamp> m_stamps;
    std::vector<bool> m_tried;
};

// The project file's text around its programs, a placeholder line standing for each program, as
// the record before a save built it beside the history's (CLedScreen::historyXml), and what of
// the project the file writes there that the history text leaves out: a save takes it while that
// is unchanged instead of building the project's node again.
struct ProjectSkeleton
{
    QByteArray bytes;
    QString fileOnly;
};

// How many times the project's node was built with placeholders for its programs (tests count
// what a save spares).
int projectSkeletonCount();

// How many characters of the history texts were joined from their pieces, in all (tests count
// what a record after a change of one program spares).
qint64 historyCharsJoined();

// How many characters of programs' parts of the history text were put together around their long
// texts (CLedText::ContentSplice) or copied out of a step's text, in all (tests count what a part
// kept as it was spares).
qint64 historyPartCharsWritten();

// How many characters of the project's text and its programs' parts an undo or redo compared with
// the step's text to find what to read again, in all, one text counted (tests count what the
// runs known from one comparison spare).
qint64 historyRestoreComparedChars();

// How many characters of programs' parts of the history text were written on the window's thread
// to put a table's measured heights in (CLedScreen::takeTableHeights), in all (tests count what
// the work done beside the window spares).
qint64 tableHeightsCharsWritten();

// A table's heights as its render measured them, put into its program's kept part of the history
// text in three halves: begun on the window's thread (CLedScreen::beginTableHeights: the program
// written with a stand-in for each table's lines, the heights taken), the part searched for the
// table's element and copied with the heights on any thread (run), and taken in on the window's
// thread again (CLedScreen::endTableHeights). Begun so, the new part is also put into the
// history text built last on that thread, which the project's text then is without being
// joined anew. For 1000 x 32 cells the search, the copy and the join held the window 40-60 ms.
struct TableHeightsWork
{
    // What it is begun with: the program's part, its place among the programs, the table's
    // number among the program's table regions and how many the program writes, the part as
    // the program writes it now with stand-ins, the heights in the order of the lines, the
    // lines themselves (their identity only) and the key the element is kept under.
    QString part;
    int program = -1;
    int table = 0;
    int tables = 0;
    QString standIns;
    QVector<int> heights;
    QList<CLedTableLine *> lines;
    QByteArray key;
    // The history text built last, the programs' parts it was built from and the programs' parts
    // now, with the characters before and after the program's part in it; null when it is not the
    // text the project makes with the part put in. run compares the parts where they are not the
    // very strings (a record that changed none keeps the text built from the older strings).
    QString built;
    QStringList builtParts;
    QStringList parts;
    int front = 0;
    int back = 0;

    // What run made: whether the part held the table's lines as written, the part with the
    // heights (the very part when they were the same) and where the element lies in it, and the
    // history text with that part (null when not made or the part is the same).
    bool taken = false;
    QString newPart;
    int from = 0;
    int size = 0;
    QString newBuilt;
    // The thread run ran on.
    Qt::HANDLE ranOn = nullptr;

    // Reads and writes only the strings above: on any thread.
    void run();
};

class ProjectFileRun;

// A program's part of the history text written anew after older, its part before, with the same
// long texts (CLedText::ContentSplice): how many characters the two share at the front and at the
// back, as their texts with stand-ins tell. A move of another region beside a text of 64 MiB
// compared the text through, twice, on the window's thread.
struct HistoryPartEnds
{
    QString older;
    int front = 0;
    int back = 0;
};

// The canvas zoom: widget sizes are LED pixels times zoom.
constexpr int zoom = 1;

// One project: a sign of Width x Height LED pixels with its play list. The widget is the editing
// canvas: a frame around the black display area that holds the program widgets, with the overlay
// on top.
class CLedScreen : public QWidget
{
    Q_OBJECT
public:
    CLedScreen(QWidget *parent, quint16 width, quint16 height);
    ~CLedScreen() override;

    CLedProgram *curProgram();
    CLedProgram *setCurProgram(int n);
    bool sortPrograms();
    int nextProgramNo();
    void setSendAll(bool on);
    bool hasCheckedProgram();
    bool isEmpty();
    // Also switches the background music off in the first program that has a media region.
    bool hasMediaRegion();
    void setScreenSize(int width, int height);
    void centerInParent();
    CLedLinkDevice *findLinkDevice(const QString &id);
    // The program with that ID, or null.
    CLedProgram *findProgram(const QString &id);
    void clearLinkDevices();

    // Writes the project file atomically: an empty path becomes "work/" + ID + ".led" and is
    // handed back. False when nothing was written; the previous file then stays as it was.
    // With historyTexts, the programs' kept parts of the history text are written as they are
    // (the caller has just recorded the project, so that each kept part is the program's text).
    // skeleton: what the record just before built for the file (historyXml), or nothing.
    bool saveProject(QString &path, bool historyTexts = false, const ProjectSkeleton &skeleton = {});
    // The same file with the same bytes, made here, written by the project files' writer thread
    // (the temporary file, its sync and the rename are a large project's longest part): done(ok)
    // is called from context's thread once it is written, not at all when context is gone. False,
    // with done never called, when nothing could be handed on (no usable ID, no bytes). With made,
    // those bytes (a ProjectFileRun's of this project, just done) are written instead.
    bool saveProjectOffThread(QString &path, bool historyTexts, QObject *context, std::function<void(bool)> done,
                              const ProjectSkeleton &skeleton = {}, const QByteArray *made = nullptr);
    // Rebuilds the screen from a screen node. A node that is not a project (a file that did not
    // parse leaves the opener's empty root) is refused and the screen is left untouched.
    bool loadFromXml(CFreeNode *root);
    // The edit history's picture of the project: the project file's text without the linked
    // signs, the send choice (SendAll) and which region is selected, so that equal texts mean an
    // equal project.
    // Each program's part of the text is kept with the program (CLedProgram::historyText).
    // With reuse, a program whose kept part is not empty is not written again: the caller has
    // cleared the part of every program that may have changed since. With fileSkeleton, the
    // project file's skeleton is made of the same node too, for a save that follows the record.
    QString historyXml(bool reuse = false, ProjectSkeleton *fileSkeleton = nullptr);
    // How many characters older and newer are known to run the same at the front and at the back:
    // when the last historyXml made newer from older by putting in the programs that changed, what
    // lies around them; 0 and 0 otherwise. Taken once.
    QPair<int, int> takeSharedEnds(const QString &older, const QString &newer);
    // Clears every program's kept part of the text.
    void forgetHistoryTexts();
    // Writes one program's part of the text anew and keeps it.
    void rebuildHistoryText(CLedProgram *program);
    // Puts a table's line heights, as its render measured them anew, into its program's kept part
    // of the text. Writing the program anew took most of a second for 32,000 cells; the program is
    // written without its tables' lines instead, and must give the rest of the part as it is.
    // False, the part unchanged, when it is empty, reads otherwise or does not hold the table's
    // lines as written.
    bool takeTableHeights(CLedProgram *program, const CLedTableWidget *table);
    // The same in halves (TableHeightsWork). begin: false, with nothing to run, when the part is
    // empty or the program writes no stand-in for the table where its lines are (the part is
    // written anew then, as when takeTableHeights refuses). With splice, run also puts the new
    // part into the history text built last, while that text is what the project makes now.
    bool beginTableHeights(CLedProgram *program, const CLedTableWidget *table, TableHeightsWork *work, bool splice);
    // Takes run's result in: the part with the heights becomes the program's (unless its part was
    // cleared meanwhile, to be written anew), and the table keeps its element there while its
    // lines are those the work began with. With the history text the new part was put into, text
    // is set to it and it becomes the text built last; text stays null otherwise. False when run
    // refused (the part does not hold the table's lines as written) or the program's part is
    // another text by now: nothing is taken then.
    bool endTableHeights(CLedProgram *program, const CLedTableWidget *table, const TableHeightsWork &work, QString *text);
    // Rebuilds the programs and regions from such a text; the linked signs and the send choice
    // stay as they are.
    bool restoreHistoryXml(const QString &xml);
    // Rebuilds only the programs whose part differs between the text the programs make now and
    // xml: the programs from first on, removed of them, are replaced by added new ones. The
    // project's own keys (name, size, periods, what is kept of a later version's) are taken from
    // xml when they differ, the programs staying; a new size fits them first, so only those it
    // leaves different are read again. The text the project then makes is handed back in made:
    // xml itself (shared) when true, since it is the same.
    // False when the text cannot be split so, or the rebuilt project does not make xml again:
    // the caller rebuilds it whole then (keys and some programs may already be replaced).
    // With tableLines (historyTableLines of the same text, read), a program read again takes its
    // tables' lines from there.
    bool restoreHistoryPrograms(const QString &xml, int &first, int &removed, int &added, QString &made,
                                CHistoryTableLines *tableLines = nullptr);
    // The tables' lines of the programs an undo or redo to xml would read again (the run that
    // differs from what the programs make now), cut out of the text to be read apart; null when
    // there are none.
    std::shared_ptr<CHistoryTableLines> historyTableLines(const QString &xml);
    // The programs whose kept part of the history text restoreHistoryPrograms took from the text
    // instead of writing them (their regions only moved back or fitted to the size): whoever
    // restores writes them anew later and compares (CLedScreen::rebuildHistoryText), and takes
    // the list.
    QList<CLedProgram *> partsTakenFromText;

    // The whole download export into down/: the program document, the file list and the index
    // down/save.xml. The file list's name (MD5 hex + ".xml"), or an empty text on failure.
    // mirror: a folder the same files are bound for (a USB stick's), written in the same pass.
    QString formatForDownLoad(const QString &mirror = QString());
    // Writes the program document; its name in down/, or an empty text on failure.
    QString exportForDownLoad();
    // The file list's entries for a program document; a new list that the caller deletes.
    QStringList *downFileList(const QString &programDocument);
    // Bytes that a send transfers; runs the export first. Not checkedOnly checks every program.
    qint64 getDownLoadSize(bool checkedOnly);
    // Every (checked) program's files are ready for sending.
    bool checkFilesReady(bool onlyChecked);
    // Why checkFilesReady said no, in the operator's words: the videos of those programs whose
    // conversion failed, one quoted source file a line, since waiting never makes them ready;
    // without such a video, that media are still being prepared.
    QString filesNotReadyText(bool onlyChecked) const;
    // What the latest export left out of the checked programs for having nothing to play, one
    // line each in program order (CLedProgram::leftOut, leftOutText): the background music of a
    // program it sends, naming the file, and the regions, each naming its program, its name and
    // why; empty when there is nothing to tell. Asked once the export is over.
    QString leftOutText() const;
    // The same for a screen with nothing to send (isEmpty), which no export runs for: the regions
    // every checked program leaves out.
    QString leftOutOfEmptyText();

    QString Name = QStringLiteral("Project");
    QString ID;
    QWidget *displayArea = nullptr;
    // Where the programs not shown lie: a widget of no window, never shown, with the display
    // area's palette (CLedProgram::setVisible moves a program between the two). The canvas draws
    // the screen through its proxy widget, and each drawing walked every widget under the screen
    // for pending moves and resizes, a large project's thousands of hidden regions at every frame
    // of a shown GIF.
    QWidget *restArea = nullptr;
    CLedScreenControl *control = nullptr;
    quint8 DataPolar = 0;
    quint8 OEPolar = 0;
    QList<TimePeriod *> *periods;
    QMap<QByteArray, CLedLinkDevice *> *linkDevices;
    QList<CLedProgram *> *programs;
    int curProgramIndex = -1;
    quint16 Width;
    quint16 Height;
    QString DeviceModel;
    bool SendAll = false;

    // The canvas zoom of this project in percent; 0 fits the screen into the view.
    int zoomPercent = 100;

    // Read to be exported only (set before loadFromXml): the programs and regions keep no copy of
    // their nodes for a writer, which for a command's export of a hundred thousand regions held
    // some 10 kB a region, and the project is never saved (what this version does not read would
    // be lost).
    bool readForExport = false;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ProjectFileRun;
    // What the project file writes of the project that its history text leaves out (the send
    // choice and the linked signs), as text to compare.
    QString fileOnlyText() const;
    // How writeProjectNode writes the programs: whole, as an empty program node with a Slot number
    // for each, or not at all.
    enum class ProgramNodes { Whole, Slots, None };
    // The screen node the project file and the edit history write.
    void writeProjectNode(CFreeNode *root, ProgramNodes programNodes = ProgramNodes::Whole);
    // What a save writes and where (an empty path becomes work/<ID>.led); empty when it cannot.
    // With historyTexts the programs are the kept parts (saveProject); made: those bytes.
    QByteArray bytesToSave(QString &path, bool historyTexts, const ProjectSkeleton &skeleton,
                           const QByteArray *made = nullptr);
    // Whether the history text built last was put together around the programs as the project's
    // text is now (its own keys unchanged).
    bool builtAroundAsNow();
    // The history text, also split: the stretches around the programs and each program's part.
    QString historyPieces(bool reuse, QStringList *gaps, QStringList *parts, ProjectSkeleton *fileSkeleton = nullptr);
    // The same through a skeleton with a slot for each program: for a kept node that holds what
    // this version does not write, which the writer puts back among the programs.
    QString slottedHistoryPieces(QStringList programParts, QStringList *gaps, QStringList *parts,
                                 ProjectSkeleton *fileSkeleton);
    void writeHistoryNode(CFreeNode *root, ProgramNodes programNodes);
    // The file's skeleton for a save right after the record; into historyRoot, when given, the
    // same node is then left as the history's slotted node.
    void writeFileSkeleton(ProjectSkeleton *fileSkeleton, CFreeNode *historyRoot);
    QString wholeHistoryText(QStringList *gaps, QStringList *parts);
    // The file's skeleton from the bytes of the screen's node written without programs, where the
    // kept node puts back no element (the programs' placeholders then stand last, before the end
    // tag): those bytes with a placeholder line for each program put before the end tag. False,
    // with nothing set, for bytes not laid out so.
    bool slotsBeforeEnd(const QByteArray &bytes, ProjectSkeleton *fileSkeleton);
    // The screen's own part of loadFromXml: its ID, keys, periods, size and the node kept for the
    // writer, without the linked signs and the programs. False, with nothing changed, for a node
    // that is no project.
    bool readScreenKeys(CFreeNode *root);
    // Takes the project's own keys from a history text whose programs lie at spans, leaving the
    // programs as they are (a new size fits them to it, as setScreenSize does).
    bool restoreHistoryKeys(const QString &xml, const QVector<QPair<int, int>> &spans);
    // Puts the regions of programs from to before to where the history text xml has them, when
    // their parts (parts, as the programs make them now) differ from the text's (at spans) only in
    // their regions' rectangles; each such program keeps the text's part as its own, listed in
    // partsTakenFromText. False, with nothing changed, when another difference forbids it.
    // knownFront: a line's start up to which the first program's part and its text are known to
    // read the same, compared from there.
    bool refitInPlace(int from, int to, const QStringList &parts, const QString &xml,
                      const QVector<QPair<int, int>> &spans, int knownFront = 0);
    // A program's part of the history text as it was before its regions moved or were cut, with
    // the rectangles they have now; empty when the part does not hold each region's four keys
    // once, or the program has a video region (converted for its region's size).
    static QString partWithRects(const QString &part, CLedProgram *program);
    void paintDisplayAreaBlack();
    // The screen node as it was read: the writer puts back what this version does not write.
    CFreeNode *keptNode = nullptr;
    // Whether every child of keptNode is one this version reads (a project it wrote itself): the
    // writer then puts back none, and the screen's text around the programs is written alone.
    bool keptNodeKnown = false;
    // keptNode without its programs' elements, made once it is first needed: what the writer puts
    // back from keptNode when the programs' places among its children do not matter (the programs
    // not written, or a kept node it wrote itself, which puts back nothing but attributes). The
    // kept node of a thousand programs was walked element by element twice on every record.
    CFreeNode *keptScreenNode = nullptr;
    // The node the writer puts back from for programNodes (writeProjectNode).
    CFreeNode *keptNodeFor(ProgramNodes programNodes);
    // The history text historyPieces built last, with the screen's text before and after the
    // programs and the programs' parts it was put together from: the same pieces again give
    // that text, shared instead of built anew (a large project's text is megabytes, and an undo
    // asked for it several times).
    struct BuiltHistory
    {
        QString text;
        QString head;
        QString tail;
        QStringList parts;
    };
    BuiltHistory builtHistory;
    // The history text historyPieces last joined, with the skeleton and the programs' parts it was
    // joined from: the same pieces again give the same text without joining megabytes again.
    QString m_joinedSkeleton;
    QStringList m_joinedParts;
    QString m_joinedText;
    // The history text the last historyXml built from the one before it by putting in the parts of
    // the programs that changed: the two texts run the same for front characters at the front and
    // back at the back (takeSharedEnds).
    struct Splice
    {
        QString older;
        QString newer;
        int front = 0;
        int back = 0;
    };
    Splice m_splice;
    // builtHistory's text with programParts (as many as it was built from) put in where they differ
    // from its parts; null when there is none to put in.
    // ends: what each program's part written anew is known to share with the part it had.
    QString splicedHistory(const QStringList &programParts, const QVector<HistoryPartEnds> &ends);
};

// The bytes CLedScreen::saveProject writes, made a few programs at a time between the window's
// events: of a project of a thousand programs they were a turn of the window of tens of
// milliseconds. Nothing may change the project's programs until it is done (a Send holds its
// pages and trees meanwhile). With historyTexts the programs are their kept parts of the history
// text, and a skeleton the record just before built is taken while it is the project's.
class ProjectFileRun
{
public:
    ProjectFileRun(CLedScreen *screen, bool historyTexts, const ProjectSkeleton &skeleton = {});
    // Makes about budgetMs more of it, at least a program (a negative budget: all of it); true
    // once done, or when the screen is gone.
    bool step(int budgetMs);
    // Once done: the file's bytes; empty when the project could not be written.
    const QByteArray &bytes() const { return m_bytes; }

private:
    // The whole file through the writer, for what the parts cannot be used for.
    void writeWhole();
    QPointer<CLedScreen> m_screen;
    bool m_historyTexts = false;
    ProjectSkeleton m_skeleton;
    bool m_started = false;
    bool m_done = false;
    QVector<QPointer<CLedProgram>> m_programs;
    int m_next = 0;
    int m_from = 0;
    QByteArray m_bytes;
};

// Waits until every project file handed to the writer thread (saveProjectOffThread) is written:
// a save on the calling thread, and a read of a project file, come after them.
void waitForProjectWrites();

// The dynamic property of a screen that names, as an absolute path, its own file in work/: the
// file it was read from, or that a save with an empty path (Save, Send, the stick export) wrote.
// Save asks before it replaces a file of the same ID that is not this one.
constexpr char ScreenFileProperty[] = "projectFile";

// The open projects in the order of the program tree; the list does not own the screens.
extern QList<CLedScreen *> *gScreenList;
// Index of the current screen in gScreenList, -1 for none.
extern int gCurScreenIndex;

// A new random identifier in braced UUID form.
QString newId();
CLedScreen *setCurScreen(int n);
// The open project with that ID, or null. Callers that wait (the event loop runs) hold a
// project by its ID and find it again afterwards: it may have been closed meanwhile.
CLedScreen *findScreen(const QString &id);
CLedScreen *curScreen();
CLedProgram *curProgram();

// The only form of ID that may name a file in work/: "{" + UUID + "}".
bool isBracedUuid(const QString &id);
// Reads a project file into a new screen, a child of parent, of width x height until the file
// gives its own size. A file that does not parse or is no project gives null. An ID that is no
// braced UUID is replaced by a fresh one, as the editor does when it opens such a file. forExport:
// the screen is read to be exported only (readForExport).
CLedScreen *readProjectFile(const QString &path, QWidget *parent, quint16 width, quint16 height,
                            bool forExport = false);
CLedRegion *curRegion();

// Selecting a screen marks the devices linked to it in the device list; the device side of the
// editor installs that step here. Without one, selecting a screen leaves the device list alone.
void setLinkSelection(std::function<void(CLedScreen *)> select);

#endif // CLEDSCREEN_H
