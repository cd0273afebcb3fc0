// The project file: a screen with its programs and the base of their regions as one XML document
// ("work/" + ID + ".led" unless the operator chose a path), and the stand-alone copy of a program.

#include "cfreenode.h"
#include "cledlinkdevice.h"
#include "cledplayback.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledregionfactory.h"
#include "cledscreen.h"
#include "projectregiontexts.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "cledtext.h"
#include "colorhelpers.h"
#include "computedvalues.h"
#include "fixedtext.h"
#include "leddownfolder.h"
#include "sharedruns.h"
#include "ledxmlnodes.h"
#include "timeperiod.h"
#include "appthreads.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// The largest side the screen page lets the operator enter.
constexpr int MaxScreenSide = 8096;

// A side as the file writes it, clamped to what the screen page allows: any number past the
// largest side gives the largest, also one past what an int or 64 bits hold; text that is no
// number gives 1.
int readSide(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    if (ok)
        return int(qBound<qint64>(1, v, MaxScreenSide));
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (digits.match(t).hasMatch())
        return t.startsWith(QLatin1Char('-')) ? 1 : MaxScreenSide;
    return 1;
}

// What the readers below take from each node (keys as CFreeNode::restoreUnknown names them): a
// kept child with one of these keys that was not written again was removed by the operator and
// stays removed. Program and region nodes ("Node") are kept by their own readers.
const QStringList &screenKeys()
{
    static const QStringList keys = {
        QStringLiteral("Attribute:Name"), QStringLiteral("Attribute:DeviceModel"),
        QStringLiteral("Attribute:Width"), QStringLiteral("Attribute:Height"),
        QStringLiteral("Attribute:OEPolar"), QStringLiteral("Attribute:DataPolar"),
        QStringLiteral("Attribute:SendAll"), QStringLiteral("Attribute:time_swicht"),
        QStringLiteral("List:DevList"), QStringLiteral("Node"),
    };
    return keys;
}

const QStringList &programKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const char *name : {"Name", "ID", "No", "playMode", "playCount", "playTime", "usePeriod", "dateBegin",
                                 "dateEnd", "week", "bgModel", "bgAlpha", "bgColor", "bg_graphicName", "bg_graphicMD5",
                                 "bg_musicPlay", "bg_musicName", "bg_musicMD5", "bg_musicVolume"})
            k << QStringLiteral("Attribute:") + QLatin1String(name);
        k << QStringLiteral("List:PeriodList") << QStringLiteral("Node");
        return k;
    }();
    return keys;
}

const QStringList &regionBaseKeys()
{
    static const QStringList keys = {
        QStringLiteral("Attribute:Width"), QStringLiteral("Attribute:Height"), QStringLiteral("Attribute:X_Coor"),
        QStringLiteral("Attribute:Y_Coor"), QStringLiteral("Attribute:Alpha"), QStringLiteral("Attribute:Name"),
        // Only the edit history's text holds it (CLedRegion::inHistory): a region read from
        // that text must not carry it into the project file.
        QStringLiteral("Attribute:") + QLatin1String(CLedText::HistoryContentKey),
        QStringLiteral("Attribute:") + QLatin1String(CLedText::HistoryContentBase64Key),
    };
    return keys;
}

// The screen's device list: the list named "DevList", or in a file without one its first list
// whatever its name. The caller owns the wrapper; null when the screen has no list.
CFreeNode *deviceList(CFreeNode *screenNode)
{
    std::unique_ptr<QList<CFreeNode *>> lists(screenNode->children(QStringLiteral("List")));
    CFreeNode *found = nullptr;
    for (CFreeNode *list : *lists) {
        if (!found && list->attribute(QStringLiteral("Name")) == QLatin1String("DevList"))
            found = list;
        else
            delete list;
    }
    if (found || lists->isEmpty())
        return found;
    return screenNode->findPath(QStringLiteral("List"));
}

// Whether every child of node has one of keys, as CFreeNode::restoreUnknown matches them: the tag,
// with ":" and the Name attribute when it has one.
bool holdsOnly(CFreeNode *node, const QStringList &keys)
{
    QStringList tags;
    for (const QString &key : keys) {
        const QString tag = key.section(QLatin1Char(':'), 0, 0);
        if (!tags.contains(tag))
            tags.append(tag);
    }
    int known = 0;
    for (const QString &tag : qAsConst(tags)) {
        std::unique_ptr<QList<CFreeNode *>> children(node->children(tag));
        for (CFreeNode *child : *children) {
            const QString key =
                child->hasAttribute(QStringLiteral("Name")) ? tag + QLatin1Char(':') + child->attribute(QStringLiteral("Name")) : tag;
            if (keys.contains(key))
                ++known;
            delete child;
        }
    }
    return known == node->childCount();
}

} // namespace

namespace {
int gSkeletons = 0;
qint64 gHistoryCharsJoined = 0;
qint64 gTableHeightsCharsWritten = 0;
qint64 gPartCharsWritten = 0;
qint64 gRestoreComparedChars = 0;
} // namespace

int projectSkeletonCount()
{
    return gSkeletons;
}

qint64 tableHeightsCharsWritten()
{
    return gTableHeightsCharsWritten;
}

qint64 historyCharsJoined()
{
    return gHistoryCharsJoined;
}

qint64 historyPartCharsWritten()
{
    return gPartCharsWritten;
}

qint64 historyRestoreComparedChars()
{
    return gRestoreComparedChars;
}

void CLedScreen::writeProjectNode(CFreeNode *root, ProgramNodes programNodes)
{
    if (programNodes == ProgramNodes::Slots)
        ++gSkeletons;
    root->setAttribute(QStringLiteral("Level"), QStringLiteral("0"));
    root->setAttribute(QStringLiteral("Type"), QStringLiteral("0"));
    root->setAttribute(QStringLiteral("ID"), ID);
    addKey(root, QStringLiteral("Name"), Name);
    addKey(root, QStringLiteral("DeviceModel"), DeviceModel);
    addKey(root, QStringLiteral("Width"), qint64(Width));
    addKey(root, QStringLiteral("Height"), qint64(Height));
    addKey(root, QStringLiteral("OEPolar"), qint64(OEPolar));
    addKey(root, QStringLiteral("DataPolar"), qint64(DataPolar));
    addKey(root, QStringLiteral("SendAll"), flagText(SendAll));
    for (const TimePeriod *p : *periods)
        addKey(root, QStringLiteral("time_swicht"), p->toString());

    std::unique_ptr<CFreeNode> list(root->addChild(QStringLiteral("List")));
    list->setAttribute(QStringLiteral("Name"), QStringLiteral("DevList"));
    list->setAttribute(QStringLiteral("Index"), QStringLiteral("-1"));
    for (const CLedLinkDevice *d : *linkDevices) {
        std::unique_ptr<CFreeNode> item(list->addChild(QStringLiteral("Item")));
        item->setAttribute(QStringLiteral("ID"), latin1UpToNul(d->ID));
        item->setAttribute(QStringLiteral("Name"), d->Name);
        item->setAttribute(QStringLiteral("IP"), d->IP);
        item->setAttribute(QStringLiteral("Width"), QString::number(d->Width));
        item->setAttribute(QStringLiteral("Height"), QString::number(d->Height));
    }

    for (int i = 0; i < programs->size() && programNodes != ProgramNodes::None; ++i) {
        if (programNodes == ProgramNodes::Slots)
            std::unique_ptr<CFreeNode>(root->addChild(QStringLiteral("Node")))->setAttribute(QStringLiteral("Slot"), QString::number(i));
        else
            programs->at(i)->saveToXml(root);
    }
    // The list just written replaces the list the reader took, in its place: kept under another
    // name, the old list would come back in front of the new one and be read again next time.
    // Only then is the kept node copied to be renamed (it holds an element for every program, and
    // the project's text is written on every record).
    CFreeNode *kept = keptNodeFor(programNodes);
    std::unique_ptr<CFreeNode> renamed;
    if (kept) {
        std::unique_ptr<CFreeNode> devices(deviceList(kept));
        if (devices && devices->attribute(QStringLiteral("Name")) != QLatin1String("DevList")) {
            renamed.reset(kept->cloneElement());
            std::unique_ptr<CFreeNode> copied(deviceList(renamed.get()));
            copied->setAttribute(QStringLiteral("Name"), QStringLiteral("DevList"));
        }
    }
    root->restoreUnknown(renamed ? renamed.get() : kept, screenKeys());
}

CFreeNode *CLedScreen::keptNodeFor(ProgramNodes programNodes)
{
    // A kept program element is read by this version ("Node" is one of screenKeys): it never comes
    // back, and matters only as the place after which an unknown child that followed it comes back,
    // after the program written there. Without programs written, or with no unknown child to put
    // back, the programs' elements change nothing.
    if (!keptNode || (programNodes != ProgramNodes::None && !keptNodeKnown))
        return keptNode;
    if (!keptScreenNode) {
        keptScreenNode = keptNode->cloneElement();
        std::unique_ptr<QList<CFreeNode *>> programNodes(keptScreenNode->children(QStringLiteral("Node")));
        for (CFreeNode *program : *programNodes) {
            keptScreenNode->removeChild(program);
            delete program;
        }
    }
    return keptScreenNode;
}

QString CLedScreen::historyXml(bool reuse, ProjectSkeleton *fileSkeleton)
{
    return historyPieces(reuse, nullptr, nullptr, fileSkeleton);
}

QString CLedScreen::fileOnlyText() const
{
    QString text = flagText(SendAll);
    for (const CLedLinkDevice *d : *linkDevices) {
        text += QStringLiteral("\n%1\t%2\t%3\t%4\t%5")
                    .arg(latin1UpToNul(d->ID), d->Name, d->IP)
                    .arg(d->Width)
                    .arg(d->Height);
    }
    return text;
}

void CLedScreen::forgetHistoryTexts()
{
    for (CLedProgram *p : *programs)
        p->historyText.clear();
}

namespace {

// A program's node as the project file writes it, at the depth of the programs, from its
// indentation to its line end, all of it through the document.
QString programDocumentText(CLedProgram *program)
{
    CFreeNode holder(QStringLiteral("Node"));
    program->saveToXml(&holder);
    std::unique_ptr<CFreeNode> node(holder.childAt(0));
    if (!node)
        return QString();
    // The history compares what the operator made: each computed value (its selected region, the
    // names of copies made for down/, ...) stands there as its blank.
    if (CLedRegion::inHistory)
        leaveOutComputedValues(node.get());
    return node->fileLayoutElementText(1);
}

// The program's history text with a stand-in for each table's lines, and the tables in the order
// their stand-ins stand.
QString standInText(CLedProgram *program, QVector<const CLedTableWidget *> *tables)
{
    CLedRegion::HistoryScope history;
    CLedTableWidget::LinesSplice splice;
    QString written = programDocumentText(program);
    *tables = splice.tables();
    return written;
}

// The same text with the tables' lines written straight as text: the document of a table of
// thousands of cells took most of a second, on every recorded edit of its program. Where a
// stand-in did not come out as written, the text is made through the document.
QString programFileText(CLedProgram *program)
{
    QString text;
    {
        CLedTableWidget::LinesSplice splice;
        text = programDocumentText(program);
        if (!text.isEmpty())
            text = splice.apply(text);
    }
    return text.isEmpty() ? programDocumentText(program) : text;
}

// Whether two lists hold the same texts (programs' parts, a program's long texts): mostly the very
// same strings.
bool sameParts(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).constData() != b.at(i).constData() && a.at(i) != b.at(i))
            return false;
    }
    return true;
}

// Whether two lists hold the very same strings.
bool sharedParts(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!a.at(i).isSharedWith(b.at(i)))
            return false;
    }
    return true;
}

// What two parts made from the texts with stand-ins older and newer share at the front and at the
// back, each stand-in put in its place by the same text (splice's): found by comparing the texts
// with stand-ins, with no long text read. A stand-in only partly within a shared run ends it at
// the stand-in.
QPair<int, int> standInEnds(const QString &older, const QString &newer, const CLedText::ContentSplice &splice)
{
    const QVector<QPair<int, int>> was = splice.standInsIn(older);
    const QVector<QPair<int, int>> is = splice.standInsIn(newer);
    if (was.isEmpty() || was.size() != is.size())
        return qMakePair(0, 0);
    const int shorter = qMin(older.size(), newer.size());
    int front = sharedFront(older.constData(), newer.constData(), shorter);
    int back = sharedBack(older.constData() + older.size(), newer.constData() + newer.size(), shorter - front);
    int grownFront = 0;
    for (int n = 0; n < was.size(); ++n) {
        if (was.at(n).first + was.at(n).second > front || is.at(n).first + is.at(n).second > front) {
            front = qMin(front, qMin(was.at(n).first, is.at(n).first));
            break;
        }
        grownFront += splice.grownBy(n);
    }
    int grownBack = 0;
    for (int n = was.size() - 1; n >= 0; --n) {
        if (was.at(n).first < older.size() - back || is.at(n).first < newer.size() - back) {
            back = qMin(back, qMin(older.size() - was.at(n).first - was.at(n).second,
                                   newer.size() - is.at(n).first - is.at(n).second));
            break;
        }
        grownBack += splice.grownBy(n);
    }
    return qMakePair(front + grownFront, qMax(0, back) + grownBack);
}

// A program's part of the history text: its file text as written for the history. The history
// text is laid out as the file is, so that Save can take the parts too. With ends, a part written
// anew with the same long texts as the part before tells what the two share at the ends.
QString programHistoryText(CLedProgram *program, HistoryPartEnds *ends = nullptr)
{
    CLedRegion::HistoryScope history;
    CLedProgram::HistoryShape &kept = program->historyShape;
    CLedText::ContentSplice splice;
    const QString standIns = programFileText(program);
    const QStringList &texts = splice.contents();
    if (standIns.isEmpty() || texts.isEmpty()) {
        kept = CLedProgram::HistoryShape();
        return standIns;
    }
    // A record after an action that changed nothing of the program (a Copy, a click) or nothing
    // of its texts (another region moved): the texts are not written out again.
    if (!kept.part.isEmpty() && kept.standIns == standIns && sameParts(kept.texts, texts))
        return kept.part;
    const bool sameTexts = !kept.part.isEmpty() && sameParts(kept.texts, texts);
    // A part taken from a step's text with the same texts (an undo or redo that put the program's
    // regions back in place, proven now) that reads as the part made now would: kept as it is.
    // Made anew, the proof of a program beside a text of 64 MiB wrote the text out again.
    const QString &had = program->historyText;
    if (sameTexts && !had.isEmpty() && !had.isSharedWith(kept.part) && splice.makes(standIns, had)) {
        kept = {standIns, texts, had};
        return had;
    }
    QString part = splice.apply(standIns);
    if (part.isEmpty()) {
        CLedText::ContentSplice whole(false);
        part = programFileText(program);
    } else if (ends && sameTexts) {
        const QPair<int, int> same = standInEnds(kept.standIns, standIns, splice);
        *ends = {kept.part, same.first, same.second};
    }
    kept = {standIns, texts, part};
    gPartCharsWritten += part.size();
    return part;
}

// Takes out of a program's part of the history text its text regions' texts, which only the
// history holds, each a line (or lines) of its own. A value's angle brackets are escaped, so the
// element's start and its end tag are found as written. False where the part is not laid out so.
bool dropHistoryTexts(QString *part)
{
    for (const char *key : {CLedText::HistoryContentKey, CLedText::HistoryContentBase64Key}) {
        const QString start = QStringLiteral("<Attribute Name=\"%1\"").arg(QLatin1String(key));
        int at = 0;
        while ((at = part->indexOf(start, at)) >= 0) {
            const int lineStart = part->lastIndexOf(QLatin1Char('\n'), at) + 1;
            for (int i = lineStart; i < at; ++i) {
                if (part->at(i) != QLatin1Char(' '))
                    return false;
            }
            const int afterStart = at + start.size();
            int end = -1;
            if (part->midRef(afterStart, 2) == QLatin1String("/>")) {
                end = afterStart + 2;
            } else if (part->midRef(afterStart, 1) == QLatin1String(">")) {
                static const QString close = QStringLiteral("</Attribute>");
                const int closeAt = part->indexOf(close, afterStart);
                if (closeAt < 0)
                    return false;
                end = closeAt + close.size();
            } else {
                at = afterStart;
                continue;
            }
            if (end >= part->size() || part->at(end) != QLatin1Char('\n'))
                return false;
            part->remove(lineStart, end + 1 - lineStart);
            at = lineStart;
        }
    }
    return true;
}

// What stands for program i in a project written with placeholders, as a line of its own.
QString programSlot(int i)
{
    return QString(CFreeNode::FileIndent, QLatin1Char(' ')) + QStringLiteral("<Node Slot=\"%1\"/>\n").arg(i);
}

bool hasSurrogates(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
}

// Where markup (a start or end tag, with the line end and indentation before it) next stands in
// text at from or after, -1 where it does not: found by looking for its angle bracket, which a
// text or value always escapes, and comparing there. A search for the whole string went through
// a history text beside a long text at a tenth of the speed (some 100 ms for 64 Mi characters,
// several times in an undo).
int findMarkup(QStringView text, QStringView markup, int from)
{
    const int bracket = qMax(0, int(markup.indexOf(QLatin1Char('<'))));
    const QChar c = markup.at(bracket);
    for (qsizetype at = text.indexOf(c, qsizetype(from) + bracket); at >= 0; at = text.indexOf(c, at + 1)) {
        const qsizetype start = at - bracket;
        if (start + markup.size() > text.size())
            return -1;
        if (text.mid(start, markup.size()) == markup)
            return int(start);
    }
    return -1;
}

// The parts of a history text that are programs: the start and end of each program node, found by
// how the text is laid out (a program starts a line indented by one, and its end tag is the first
// one so indented after it); an opening angle bracket in a text or value is always escaped.
QVector<QPair<int, int>> programSpans(const QString &text)
{
    QVector<QPair<int, int>> spans;
    static const QString indent(CFreeNode::FileIndent, QLatin1Char(' '));
    static const QString open = QLatin1Char('\n') + indent + QStringLiteral("<Node");
    static const QString close = QLatin1Char('\n') + indent + QStringLiteral("</Node>\n");
    int from = 0;
    for (;;) {
        const int at = findMarkup(text, open, from);
        if (at < 0)
            break;
        const int start = at + 1;
        const int after = at + open.size();
        if (after >= text.size())
            break;
        const QChar next = text.at(after);
        if (next != QLatin1Char(' ') && next != QLatin1Char('>') && next != QLatin1Char('/')) {
            from = after;
            continue;
        }
        const int lineEnd = text.indexOf(QLatin1Char('\n'), after);
        if (lineEnd < 0)
            break;
        int end;
        if (text.at(lineEnd - 1) == QLatin1Char('>') && text.at(lineEnd - 2) == QLatin1Char('/')) {
            end = lineEnd + 1;
        } else {
            const int closing = findMarkup(text, close, lineEnd);
            if (closing < 0)
                break;
            end = closing + close.size();
        }
        spans.append(qMakePair(start, end));
        from = end - 1;
    }
    return spans;
}

// The elements of table regions' lines in text from..to, a program's part of a history text (or
// the whole part), in order: each from its line's start to after its line end. Such an element
// lies at the depth of the region's keys, laid out as the document lays it out: its start tag
// begins a line, and its end tag is the first line at that depth after it (a value's angle
// brackets are escaped).
QVector<QPair<int, int>> tableLinesElements(const QString &text, int from, int to)
{
    static const QString regionIndent(2 * CFreeNode::FileIndent, QLatin1Char(' '));
    static const QString keyIndent(3 * CFreeNode::FileIndent, QLatin1Char(' '));
    static const QString listStart = QLatin1Char('\n') + keyIndent + QStringLiteral("<Attribute Name=\"LineList\"");
    static const QString listEnd = QLatin1Char('\n') + keyIndent + QStringLiteral("</Attribute>\n");
    static const QString regionStart = QLatin1Char('\n') + regionIndent + QStringLiteral("<Node ");
    static const QString regionEnd = QLatin1Char('\n') + regionIndent + QStringLiteral("</Node>");
    static const QString tableType = QStringLiteral(" Type=\"%1\"").arg(int(LED_Type_Table));
    QVector<QPair<int, int>> elements;
    int at = from;
    while ((at = findMarkup(text, listStart, at)) >= 0 && at < to) {
        const int lineStart = at + 1;
        const int afterName = at + listStart.size();
        int end = -1;
        if (QStringView(text).mid(afterName, 3) == QLatin1String("/>\n")) {
            end = afterName + 3;
        } else if (QStringView(text).mid(afterName, 2) == QLatin1String(">\n")) {
            const int close = findMarkup(text, listEnd, afterName);
            if (close >= 0)
                end = close + listEnd.size();
        }
        if (end < 0 || end > to) {
            at = afterName;
            continue;
        }
        // Of a table region's node, and directly in it.
        const int region = text.lastIndexOf(regionStart, at);
        const int regionLineEnd = region < from ? -1 : text.indexOf(QLatin1Char('\n'), region + 1);
        if (regionLineEnd > region && QStringView(text).mid(region, regionLineEnd - region).contains(tableType)
            && !QStringView(text).mid(region, at - region).contains(regionEnd))
            elements.append(qMakePair(lineStart, end));
        at = end - 1;
    }
    return elements;
}

// How far the project's text now and a step's text run the same at the front and at the back
// (exact: up to the first difference, the two runs apart), and where each program's part lies in
// the text now, which is its gaps and parts in turn (no starts when they do not add up to it).
// A program beside a long text was compared through three times by an undo that put a region
// back in place: the texts, the program's ends and the refit, each up to the change.
struct KnownRuns
{
    int front = 0;
    int back = 0;
    bool frontExact = false;
    bool backExact = false;
    int nowSize = 0;
    QVector<int> starts;
};

KnownRuns knownRuns(const QString &now, const QString &xml, const QStringList &gaps, const QStringList &parts)
{
    KnownRuns known;
    known.nowSize = now.size();
    const int shorter = qMin(now.size(), xml.size());
    known.front = sharedFront(now.constData(), xml.constData(), shorter);
    known.frontExact = known.front < shorter;
    const int rest = shorter - known.front;
    known.back = sharedBack(now.constData() + now.size(), xml.constData() + xml.size(), rest);
    known.backExact = known.back < rest;
    gRestoreComparedChars += known.front + known.back;
    if (gaps.size() != parts.size() + 1)
        return known;
    QVector<int> starts;
    starts.reserve(parts.size());
    qint64 at = 0;
    for (int i = 0; i < parts.size(); ++i) {
        at += gaps.at(i).size();
        starts.append(int(at));
        at += parts.at(i).size();
    }
    if (at + gaps.last().size() == now.size())
        known.starts = starts;
    return known;
}

// Whether program j of the step's text (at spans) reads as part i of the text now, from the runs
// alone: 1 when it lies where the part lies and within a run, 0 when it lies there across the
// first difference, -1 when that does not tell.
int knownSame(const KnownRuns &known, int xmlSize, const QVector<QPair<int, int>> &spans, const QStringList &parts, int i, int j)
{
    if (known.starts.isEmpty())
        return -1;
    const int start = known.starts.at(i);
    const int end = start + parts.at(i).size();
    const int s = spans.at(j).first;
    const int e = spans.at(j).second;
    if (start == s) {
        if (end == e && e <= known.front)
            return 1;
        if (known.frontExact && s <= known.front && known.front < qMin(end, e))
            return 0;
    }
    // From the back: the same distances from the ends of the texts.
    const int afterEnd = known.nowSize - end;
    if (afterEnd == xmlSize - e) {
        const int fromStart = known.nowSize - start;
        if (fromStart == xmlSize - s && fromStart <= known.back)
            return 1;
        if (known.backExact && afterEnd <= known.back && known.back < qMin(fromStart, xmlSize - s))
            return 0;
    }
    return -1;
}

// How many programs at the front and at the back of the text read as the project's parts do now:
// only the run between them is read again. With known, what the runs tell is not compared.
QPair<int, int> sameEnds(const QString &xml, const QVector<QPair<int, int>> &spans, const QStringList &parts,
                         const KnownRuns *known = nullptr)
{
    const auto partOf = [&xml, &spans](int i) {
        return QStringView(xml).mid(spans.at(i).first, spans.at(i).second - spans.at(i).first);
    };
    const auto same = [&](int i, int j) {
        const int told = known ? knownSame(*known, xml.size(), spans, parts, i, j) : -1;
        if (told >= 0)
            return told == 1;
        // Counted whole where the two are as long: up to where they differ, at most.
        if (partOf(j).size() == parts.at(i).size())
            gRestoreComparedChars += parts.at(i).size();
        return partOf(j) == parts.at(i);
    };
    const int n = parts.size();
    const int m = spans.size();
    int front = 0;
    while (front < n && front < m && same(front, front))
        ++front;
    int back = 0;
    while (back < n - front && back < m - front && same(n - 1 - back, m - 1 - back))
        ++back;
    return qMakePair(front, back);
}

} // namespace

bool CLedScreen::takeTableHeights(CLedProgram *program, const CLedTableWidget *table)
{
    TableHeightsWork work;
    if (!beginTableHeights(program, table, &work, false))
        return false;
    work.run();
    return endTableHeights(program, table, work, nullptr);
}

bool CLedScreen::beginTableHeights(CLedProgram *program, const CLedTableWidget *table, TableHeightsWork *work, bool splice)
{
    const QString &part = program->historyText;
    if (part.isEmpty())
        return false;
    int n = 0;
    bool found = false;
    for (CLedRegion *r : qAsConst(*program->regions)) {
        if (r->type != LED_Type_Table)
            continue;
        if (r->itemWidget == table) {
            found = true;
            break;
        }
        ++n;
    }
    if (!found)
        return false;
    // The rest of the part must be what the program writes now, its tables' lines aside: a change
    // not recorded (of the table's format, say) is taken in by writing the program anew. The lines
    // themselves change only with a step (an import) or a reading of the text.
    QVector<const CLedTableWidget *> tables;
    work->standIns = standInText(program, &tables);
    if (n >= tables.size() || tables.at(n) != table)
        return false;
    work->part = part;
    work->program = programs->indexOf(program);
    work->table = n;
    work->tables = tables.size();
    const QList<CLedTableLine *> &lines = *table->p_tableData->LineList;
    work->lines = lines;
    work->heights.clear();
    work->heights.reserve(lines.size());
    for (const CLedTableLine *line : lines)
        work->heights.append(line->LineHeight);
    // The key the render counted for the heights it measured; counted here when there is none,
    // from the lines the heights are taken from.
    work->key = table->measuredLinesKey();
    if (splice && work->key.isEmpty())
        work->key = table->linesKey();
    work->built = QString();
    if (!splice || work->program < 0)
        return true;
    // The new part goes into the text built last where every other program's part is the one it
    // was built from and the text around the programs is as the project writes it now: that is
    // the text historyXml would put together from the parts (splicedHistory).
    // The parts are compared on the worker where they are not the very strings.
    const QStringList &built = builtHistory.parts;
    if (builtHistory.text.isEmpty() || built.size() != programs->size() || (keptNode && !keptNodeKnown))
        return true;
    QStringList parts;
    parts.reserve(programs->size());
    int front = builtHistory.head.size();
    int back = builtHistory.tail.size();
    for (int i = 0; i < built.size(); ++i) {
        const QString &kept = programs->at(i)->historyText;
        if (kept.isEmpty() || kept.size() != built.at(i).size())
            return true;
        parts.append(kept);
        if (i < work->program)
            front += kept.size();
        else if (i > work->program)
            back += kept.size();
    }
    if (front + part.size() + back != builtHistory.text.size() || !builtAroundAsNow())
        return true;
    work->built = builtHistory.text;
    work->builtParts = built;
    work->parts = parts;
    work->front = front;
    work->back = back;
    return true;
}

void TableHeightsWork::run()
{
    ranOn = QThread::currentThreadId();
    taken = false;
    newPart = QString();
    newBuilt = QString();
    const QVector<QPair<int, int>> elements = tableLinesElements(part, 0, part.size());
    if (table >= elements.size() || tables != elements.size())
        return;
    {
        static const QString keyIndent(3 * CFreeNode::FileIndent, QLatin1Char(' '));
        QString written;
        written.reserve(part.size() / 16);
        int copied = 0;
        for (int e = 0; e < elements.size(); ++e) {
            written += QStringView(part).mid(copied, elements.at(e).first - copied);
            written += keyIndent;
            written += CLedTableWidget::LinesSplice::standIn(e);
            written += QLatin1Char('\n');
            copied = elements.at(e).second;
        }
        written += QStringView(part).mid(copied);
        if (written != standIns)
            return;
    }
    // Every line's start tag, in order, at the depth of the lines.
    static const QString lineStart = QLatin1Char('\n') + QString(4 * CFreeNode::FileIndent, QLatin1Char(' '))
                                     + QStringLiteral("<LineProperty LineHeight=\"");
    const int end = elements.at(table).second;
    QString out;
    out.reserve(part.size() + 64);
    int copied = 0;
    int line = 0;
    for (int at = elements.at(table).first; (at = part.indexOf(lineStart, at)) >= 0 && at < end;) {
        const int number = at + lineStart.size();
        const int quote = part.indexOf(QLatin1Char('"'), number);
        if (line >= heights.size() || quote < 0 || quote >= end)
            return;
        out += QStringView(part).mid(copied, number - copied);
        out += QString::number(heights.at(line++));
        copied = quote;
        at = quote;
    }
    if (line != heights.size())
        return;
    out += QStringView(part).mid(copied);
    from = elements.at(table).first;
    size = end + out.size() - part.size() - from;
    taken = true;
    // Heights that were there already leave the part as it was, the very string.
    if (out == part) {
        newPart = part;
        return;
    }
    newPart = out;
    if (built.isNull() || !sameParts(builtParts, parts))
        return;
    QString text;
    text.reserve(front + newPart.size() + back);
    text += QStringView(built).left(front);
    text += newPart;
    text += QStringView(built).right(back);
    newBuilt = text;
}

bool CLedScreen::endTableHeights(CLedProgram *program, const CLedTableWidget *table, const TableHeightsWork &work,
                                 QString *text)
{
    QString &part = program->historyText;
    if (!work.taken || (!part.isEmpty() && !part.isSharedWith(work.part)))
        return false;
    const bool here = work.ranOn == QThread::currentThreadId();
    const bool changed = !work.newPart.isSharedWith(work.part);
    if (here && changed)
        gTableHeightsCharsWritten += work.newPart.size();
    // A part cleared meanwhile is written anew for the next text; until then the text holds it.
    if (!part.isEmpty())
        part = work.newPart;
    // The table's next writing of its lines for the program's text is this element, kept where
    // it lies in the part, under the key the render counted for the heights it measured. Not once
    // the table holds other lines (an import's): what it keeps for them stays.
    if (*table->p_tableData->LineList == work.lines)
        table->keepLinesText(work.newPart, work.from, work.size, CLedTableWidget::ProgramLinesDepth, work.key);
    if (!text || !changed || work.newBuilt.isNull() || !builtHistory.text.isSharedWith(work.built)
        || !sharedParts(builtHistory.parts, work.builtParts) || work.program < 0 || work.program >= work.parts.size())
        return true;
    // Every other program's part is still the one the text was put together from.
    for (int i = 0; i < work.parts.size(); ++i) {
        if (i != work.program && !programs->at(i)->historyText.isSharedWith(work.parts.at(i)))
            return true;
    }
    if (here)
        gHistoryCharsJoined += work.newPart.size();
    builtHistory.text = work.newBuilt;
    builtHistory.parts = work.parts;
    builtHistory.parts[work.program] = work.newPart;
    m_splice = Splice();
    *text = work.newBuilt;
    return true;
}

void CLedScreen::rebuildHistoryText(CLedProgram *program)
{
    if (program)
        program->historyText = programHistoryText(program);
}

namespace {

// Takes out of a project node what the history text leaves out. Which signs show the project is
// chosen in the device list, and what is sent in the send and export dialogs (SendAll, which the
// size shown also sets): neither is edited here, and an undo must not tick or untick signs or
// programs.
void leaveOutOfHistory(CFreeNode *root)
{
    if (std::unique_ptr<CFreeNode> devices{deviceList(root)})
        root->removeChild(devices.get());
    std::unique_ptr<QList<CFreeNode *>> keys(root->children(QStringLiteral("Attribute")));
    for (CFreeNode *key : *keys) {
        if (key->attribute(QStringLiteral("Name")) == QLatin1String("SendAll"))
            root->removeChild(key);
        delete key;
    }
}


} // namespace

bool CLedScreen::builtAroundAsNow()
{
    CFreeNode root(QStringLiteral("Node"));
    {
        CLedRegion::HistoryScope history;
        writeProjectNode(&root, ProgramNodes::None);
    }
    leaveOutOfHistory(&root);
    const QString skeleton = root.fileLayoutText();
    static const QString tail = QStringLiteral("</Node>\n");
    if (!skeleton.endsWith(QLatin1Char('\n') + tail))
        return false;
    return builtHistory.tail == tail && QStringView(builtHistory.head) == QStringView(skeleton).left(skeleton.size() - tail.size());
}

// The screen node of the history text: the project node without what is not edited here.
void CLedScreen::writeHistoryNode(CFreeNode *root, ProgramNodes programNodes)
{
    CLedRegion::HistoryScope history;
    writeProjectNode(root, programNodes);
    leaveOutOfHistory(root);
}

void CLedScreen::writeFileSkeleton(ProjectSkeleton *fileSkeleton, CFreeNode *historyRoot)
{
    // The node with placeholders for a thousand programs took as long to build as the rest of the
    // record: a save right after the record takes the file's skeleton from here.
    CFreeNode own(QStringLiteral("Node"));
    CFreeNode *root = historyRoot ? historyRoot : &own;
    {
        CLedRegion::HistoryScope history;
        writeProjectNode(root, ProgramNodes::Slots);
    }
    fileSkeleton->bytes = root->fileBytes();
    fileSkeleton->fileOnly = fileOnlyText();
    if (historyRoot)
        leaveOutOfHistory(historyRoot);
}

QString CLedScreen::historyPieces(bool reuse, QStringList *gaps, QStringList *parts, ProjectSkeleton *fileSkeleton)
{
    m_splice = Splice();
    if (gaps)
        gaps->clear();
    if (parts)
        parts->clear();
    // Each program's part, built anew or as it was kept.
    QStringList programParts;
    programParts.reserve(programs->size());
    QVector<HistoryPartEnds> ends(programs->size());
    for (int i = 0; i < programs->size(); ++i) {
        CLedProgram *p = programs->at(i);
        if (!reuse || p->historyText.isEmpty())
            p->historyText = programHistoryText(p, &ends[i]);
        if (p->historyText.isEmpty())
            return QString();
        programParts.append(p->historyText);
    }
    // A project never read (new) has no kept node: the writer puts back nothing either.
    if (programParts.isEmpty() || (keptNode && !keptNodeKnown))
        return slottedHistoryPieces(programParts, gaps, parts, fileSkeleton);
    // The writer puts back nothing among the programs: the screen's node is written without them,
    // and they go before its end tag, each a line or more of its own. The file's skeleton is the
    // same node with what only the file holds, its placeholders put before the end tag: a node
    // with an element for each of a thousand programs was built on every save's record.
    CFreeNode root(QStringLiteral("Node"));
    {
        CLedRegion::HistoryScope history;
        writeProjectNode(&root, ProgramNodes::None);
    }
    if (fileSkeleton && !slotsBeforeEnd(root.fileBytes(), fileSkeleton))
        writeFileSkeleton(fileSkeleton, nullptr);
    leaveOutOfHistory(&root);
    const QString skeleton = root.fileLayoutText();
    static const QString tail = QStringLiteral("</Node>\n");
    if (!skeleton.endsWith(QLatin1Char('\n') + tail))
        return slottedHistoryPieces(programParts, gaps, parts, nullptr);
    const QStringView head = QStringView(skeleton).left(skeleton.size() - tail.size());
    const bool sameAround = !builtHistory.text.isEmpty() && builtHistory.head == head && builtHistory.tail == tail;
    if (!sameAround || !sameParts(builtHistory.parts, programParts)) {
        QString text = sameAround ? splicedHistory(programParts, ends) : QString();
        if (text.isNull()) {
            int size = skeleton.size();
            for (const QString &part : qAsConst(programParts))
                size += part.size();
            text.reserve(size);
            text += head;
            for (const QString &part : qAsConst(programParts))
                text += part;
            text += tail;
            gHistoryCharsJoined += text.size();
            m_splice = Splice();
        }
        builtHistory = {text, head.toString(), tail, programParts};
    }
    if (gaps) {
        gaps->append(builtHistory.head);
        for (int i = 1; i < programParts.size(); ++i)
            gaps->append(QString());
        gaps->append(tail);
    }
    if (parts)
        *parts = programParts;
    return builtHistory.text;
}

bool CLedScreen::slotsBeforeEnd(const QByteArray &bytes, ProjectSkeleton *fileSkeleton)
{
    static const QByteArray tail = QByteArrayLiteral("\n</Node>\n");
    if (!bytes.endsWith(tail) || bytes.startsWith("<?"))
        return false;
    const int n = programs->size();
    QByteArray out;
    out.reserve(bytes.size() + n * 32);
    out += QByteArray::fromRawData(bytes.constData(), bytes.size() - tail.size() + 1);
    for (int i = 0; i < n; ++i)
        out += programSlot(i).toLatin1();
    out += QByteArray::fromRawData(bytes.constData() + bytes.size() - tail.size() + 1, tail.size() - 1);
    ++gSkeletons;
    fileSkeleton->bytes = out;
    fileSkeleton->fileOnly = fileOnlyText();
    return true;
}

QString CLedScreen::splicedHistory(const QStringList &programParts, const QVector<HistoryPartEnds> &ends)
{
    // The text built last with the programs that changed since put in: what lies before the first
    // and after the last of them is copied as one run each, and is known to be the same in both
    // texts (the history's step compares only what lies between).
    const QStringList &old = builtHistory.parts;
    const int n = programParts.size();
    if (old.size() != n)
        return QString();
    const auto same = [&old, &programParts](int i) {
        return old.at(i).constData() == programParts.at(i).constData() || old.at(i) == programParts.at(i);
    };
    int first = 0;
    while (first < n && same(first))
        ++first;
    int last = n - 1;
    while (last > first && same(last))
        --last;
    if (first >= n)
        return QString();
    int front = builtHistory.head.size();
    for (int i = 0; i < first; ++i)
        front += old.at(i).size();
    int back = builtHistory.tail.size();
    for (int i = last + 1; i < n; ++i)
        back += old.at(i).size();
    int middle = 0;
    for (int i = first; i <= last; ++i)
        middle += programParts.at(i).size();
    const QString &was = builtHistory.text;
    if (front + back > was.size())
        return QString();
    QString text;
    text.reserve(front + middle + back);
    text += QStringView(was).left(front);
    for (int i = first; i <= last; ++i)
        text += programParts.at(i);
    text += QStringView(was).right(back);
    gHistoryCharsJoined += middle;
    // The first and the last part put in may be known to run as the parts they replace for a
    // stretch at their ends (a region moved beside a long text): that is not compared either.
    const auto knownEnds = [&old, &ends](int i) {
        const HistoryPartEnds none;
        const HistoryPartEnds &e = i < ends.size() ? ends.at(i) : none;
        return !e.older.isEmpty() && e.older.isSharedWith(old.at(i)) ? e : none;
    };
    m_splice = {was, text, front + knownEnds(first).front, back + knownEnds(last).back};
    return text;
}

QPair<int, int> CLedScreen::takeSharedEnds(const QString &older, const QString &newer)
{
    // Taken once: the older text is not held on past the record that compares it.
    const Splice splice = std::exchange(m_splice, Splice());
    if (splice.newer.isNull() || !older.isSharedWith(splice.older) || !newer.isSharedWith(splice.newer))
        return qMakePair(0, 0);
    return qMakePair(splice.front, splice.back);
}

QString CLedScreen::slottedHistoryPieces(QStringList programParts, QStringList *gaps, QStringList *parts,
                                         ProjectSkeleton *fileSkeleton)
{
    builtHistory = BuiltHistory();
    CFreeNode root(QStringLiteral("Node"));
    if (fileSkeleton)
        writeFileSkeleton(fileSkeleton, &root);
    else
        writeHistoryNode(&root, ProgramNodes::Slots);
    // The project without its programs is small; each program's part is put in its slot.
    const QString skeleton = root.fileLayoutText();
    if (skeleton.isEmpty())
        return QString();
    // A record after a click finds every part it kept (the same strings) and the same skeleton:
    // the text is the one joined last time.
    if (!gaps && skeleton == m_joinedSkeleton && sameParts(m_joinedParts, programParts)) {
        if (parts)
            *parts = programParts;
        return m_joinedText;
    }
    int size = skeleton.size();
    for (const QString &part : qAsConst(programParts))
        size += part.size();
    QString text;
    text.reserve(size);
    int from = 0;
    for (int i = 0; i < programParts.size(); ++i) {
        const QString slot = programSlot(i);
        const int at = skeleton.indexOf(slot, from);
        if (at < 0 || (at > 0 && skeleton.at(at - 1) != QLatin1Char('\n')))
            return wholeHistoryText(gaps, parts);
        if (gaps)
            gaps->append(skeleton.mid(from, at - from));
        text += QStringView(skeleton).mid(from, at - from);
        text += programParts.at(i);
        from = at + slot.size();
    }
    if (gaps)
        gaps->append(skeleton.mid(from));
    text += QStringView(skeleton).mid(from);
    if (parts)
        *parts = programParts;
    m_joinedSkeleton = skeleton;
    m_joinedParts = programParts;
    m_joinedText = text;
    return text;
}

QString CLedScreen::wholeHistoryText(QStringList *gaps, QStringList *parts)
{
    // Slots that did not come out as written (a text node beside the programs, from a file made
    // elsewhere) leave the text built in one document, with no pieces to compare.
    if (gaps)
        gaps->clear();
    if (parts)
        parts->clear();
    CFreeNode root(QStringLiteral("Node"));
    writeHistoryNode(&root, ProgramNodes::Whole);
    std::unique_ptr<QList<CFreeNode *>> nodes(root.children(QStringLiteral("Node")));
    for (CFreeNode *node : *nodes) {
        node->setAttribute(QStringLiteral("Type"), QStringLiteral("-1"));
        delete node;
    }
    return root.fileLayoutText();
}

CHistoryTableLines::CHistoryTableLines(std::shared_ptr<const Cut> cut) : m_cut(std::move(cut))
{
    m_lines.resize(size_t(m_cut->elements.size()));
    m_texts.resize(size_t(m_cut->elements.size()));
    m_keys.resize(size_t(m_cut->elements.size()));
    m_stamps.resize(size_t(m_cut->elements.size()));
    m_tried.assign(size_t(m_cut->elements.size()), false);
}

CHistoryTableLines::~CHistoryTableLines() = default;

bool CHistoryTableLines::read(const std::atomic<bool> *abandoned)
{
    const QString &xml = m_cut->xml;
    for (int k = 0; k < m_cut->elements.size(); ++k) {
        if (abandoned && abandoned->load()) {
            for (auto &lines : m_lines)
                lines.reset();
            m_texts.assign(m_texts.size(), QString());
            m_stamps.assign(m_stamps.size(), CLedTableLinesStamp());
            return false;
        }
        if (m_tried[size_t(k)])
            continue;
        const Element &e = m_cut->elements.at(k);
        auto block = std::make_unique<CLedTableBlock>();
        if (CLedTableWidget::readLinesText(QStringView(xml).mid(e.from, e.to - e.from), e.depth, &block->lines, abandoned)) {
            QCryptographicHash hash(QCryptographicHash::Md5);
            CLedTableWidget::addLinesTo(block->lines, hash);
            m_keys[size_t(k)] = hash.result();
            m_stamps[size_t(k)] = CLedTableLinesStamp(block->lines);
            m_texts[size_t(k)] = xml.mid(e.from, e.to - e.from);
            m_lines[size_t(k)] = std::move(block);
        }
        m_tried[size_t(k)] = true;
    }
    return true;
}

std::shared_ptr<CHistoryTableLines> CHistoryTableLines::unread() const
{
    return std::shared_ptr<CHistoryTableLines>(new CHistoryTableLines(m_cut));
}

qint64 CHistoryTableLines::chars() const
{
    return m_cut->chars;
}

const CHistoryTableLines::Program *CHistoryTableLines::program(const QString &xml, int from, int to,
                                                               QVector<CLedTableBlock *> *blocks) const
{
    if (xml != m_cut->xml)
        return nullptr;
    for (const Program &p : m_cut->programs) {
        if (p.from != from || p.to != to)
            continue;
        blocks->clear();
        for (int k : p.elements) {
            if (!m_lines[size_t(k)])
                return nullptr;
            blocks->append(m_lines[size_t(k)].get());
        }
        return &p;
    }
    return nullptr;
}

std::shared_ptr<CHistoryTableLines> CLedScreen::historyTableLines(const QString &xml)
{
    // A text without a table's lines (most projects) is left at once: the parts of a project of
    // thousands of programs are megabytes.
    if (findMarkup(xml, QStringLiteral("<Attribute Name=\"LineList\""), 0) < 0)
        return nullptr;
    QStringList gaps, parts;
    const QString now = historyPieces(true, &gaps, &parts);
    if (now.isEmpty() || parts.isEmpty())
        return nullptr;
    const KnownRuns known = knownRuns(now, xml, gaps, parts);
    if (now.size() == xml.size() && known.front == now.size())
        return nullptr;
    const QVector<QPair<int, int>> spans = programSpans(xml);
    // The run of programs restoreHistoryPrograms reads again: past those the text shares with the
    // project at the front and at the back.
    const int m = spans.size();
    const QPair<int, int> ends = sameEnds(xml, spans, parts, &known);
    const int front = ends.first;
    const int back = ends.second;

    auto cut = std::make_shared<CHistoryTableLines::Cut>();
    cut->xml = xml;
    const QString keyIndent(3 * CFreeNode::FileIndent, QLatin1Char(' '));
    for (int i = front; i < m - back; ++i) {
        CHistoryTableLines::Program program;
        program.from = spans.at(i).first;
        program.to = spans.at(i).second;
        int copied = program.from;
        for (const QPair<int, int> &element : tableLinesElements(xml, program.from, program.to)) {
            program.elements.append(cut->elements.size());
            cut->elements.append({element.first, element.second, 3});
            cut->chars += element.second - element.first;
            program.standIns += QStringView(xml).mid(copied, element.first - copied);
            program.standIns += keyIndent;
            program.standIns += CLedTableWidget::LinesSplice::standIn(program.elements.size() - 1);
            program.standIns += QLatin1Char('\n');
            copied = element.second;
        }
        if (program.elements.isEmpty())
            continue;
        program.standIns += QStringView(xml).mid(copied, program.to - copied);
        cut->programs.append(program);
    }
    if (cut->elements.isEmpty())
        return nullptr;
    return std::shared_ptr<CHistoryTableLines>(new CHistoryTableLines(std::move(cut)));
}

bool CLedScreen::restoreHistoryKeys(const QString &xml, const QVector<QPair<int, int>> &spans)
{
    // The project without its programs' contents: the screen keeps an empty element for each
    // where it stood (readScreenKeys), which is all the writer needs of them. Each program's start
    // tag is its first line (a value's angle brackets are escaped); a thousand of them parsed
    // only to be emptied again held the undo of a new screen size longer than anything else.
    static const QString emptyProgram = QString(CFreeNode::FileIndent, QLatin1Char(' ')) + QStringLiteral("<Node/>\n");
    for (const auto &span : spans) {
        const int lineEnd = xml.indexOf(QLatin1Char('\n'), span.first);
        if (lineEnd < 0 || lineEnd >= span.second || xml.at(lineEnd - 1) != QLatin1Char('>'))
            return false;
    }
    QString skeleton;
    skeleton.reserve(spans.first().first + spans.size() * emptyProgram.size() + xml.size() - spans.last().second);
    skeleton += QStringView(xml).left(spans.first().first);
    for (int i = 0; i < spans.size(); ++i)
        skeleton += emptyProgram;
    skeleton += QStringView(xml).mid(spans.last().second);
    CFreeNode root(QStringLiteral("Node"));
    if (!root.setContent(skeleton))
        return false;
    return readScreenKeys(&root);
}

bool CLedScreen::restoreHistoryPrograms(const QString &xml, int &first, int &removed, int &added, QString &made,
                                        CHistoryTableLines *tableLines)
{
    first = removed = added = 0;
    // The project's text built here read as the step's text: the screen keeps the step's own as
    // the text it built, which the history holds too. Its own copy of the same text was a
    // project's text more after every undo and redo (11 MB for a thousand programs), and the
    // next record compared the two through to find nothing changed.
    const auto takeStepText = [this, &xml, &made](const QString &built) {
        if (builtHistory.text.isSharedWith(built))
            builtHistory.text = xml;
        if (m_joinedText.isSharedWith(built))
            m_joinedText = xml;
        if (m_splice.newer.isSharedWith(built))
            m_splice = Splice();
        made = xml;
    };
    QStringList gaps, parts;
    QString now = historyPieces(true, &gaps, &parts);
    if (now.isEmpty() || parts.isEmpty())
        return false;
    KnownRuns known = knownRuns(now, xml, gaps, parts);
    // The same text: the step's own is given back, so that the history, which holds it, takes it
    // without comparing the megabytes again (CProjectHistory::settle).
    if (now.size() == xml.size() && known.front == now.size()) {
        takeStepText(now);
        return true;
    }
    const QVector<QPair<int, int>> spans = programSpans(xml);
    if (spans.isEmpty())
        return false;
    // Nothing may lie between the programs.
    for (int i = 1; i < spans.size(); ++i) {
        if (spans.at(i).first != spans.at(i - 1).second)
            return false;
    }
    // Everything around the programs must read the same: the project's keys before them, what
    // follows them, and nothing between them.
    const auto sameAround = [&xml, &spans, &gaps] {
        if (QStringView(xml).left(spans.first().first) != gaps.first()
            || QStringView(xml).mid(spans.last().second) != gaps.last())
            return false;
        for (int i = 1; i < gaps.size() - 1; ++i) {
            if (!gaps.at(i).isEmpty())
                return false;
        }
        return true;
    };
    auto partOf = [&xml, &spans](int i) { return QStringView(xml).mid(spans.at(i).first, spans.at(i).second - spans.at(i).first); };
    if (!sameAround()) {
        // The project's own keys differ (its name, size, periods): they are taken from the text
        // and the programs stay. A new size fits every program to it as editing does, and writes
        // them anew; those the fitting leaves different from the text are read from it below.
        CLedPlayback::current()->stop();
        // What each program's part was before a new size may fit it: a program it moves or cuts
        // regions of then reads as before but for their rectangles.
        QVector<QString> keptParts;
        keptParts.reserve(programs->size());
        for (CLedProgram *p : qAsConst(*programs))
            keptParts.append(p->historyText);
        if (!restoreHistoryKeys(xml, spans))
            return false;
        for (int i = 0; i < programs->size() && i < keptParts.size(); ++i) {
            CLedProgram *p = programs->at(i);
            if (!p->historyText.isEmpty() || keptParts.at(i).isEmpty())
                continue;
            QString fitted = partWithRects(keptParts.at(i), p);
            if (!fitted.isEmpty()) {
                gPartCharsWritten += fitted.size();
                p->historyText = fitted;
                partsTakenFromText.append(p);
            }
        }
        now = historyPieces(true, &gaps, &parts);
        if (now.isEmpty() || parts.isEmpty() || !sameAround())
            return false;
        known = knownRuns(now, xml, gaps, parts);
        if (now.size() == xml.size() && known.front == now.size()) {
            takeStepText(now);
            return true;
        }
    }
    const int n = parts.size();
    const int m = spans.size();
    const QPair<int, int> ends = sameEnds(xml, spans, parts, &known);
    const int front = ends.first;
    const int back = ends.second;
    // What the first program read again shares with its part at the front, from the start of the
    // line where they first differ: the refit compares from there.
    int refitFront = 0;
    if (front < n && front < m && !known.starts.isEmpty() && known.starts.at(front) == spans.at(front).first) {
        const int shared = qMin(known.front - spans.at(front).first,
                                qMin(parts.at(front).size(), spans.at(front).second - spans.at(front).first));
        if (shared > 0)
            refitFront = parts.at(front).lastIndexOf(QLatin1Char('\n'), shared - 1) + 1;
    }
    // Programs that differ only in where their regions lie and how large they are (the undo of a
    // smaller screen, which moved and cut them) keep their regions, put back in place.
    if (n == m && front < n - back && refitInPlace(front, n - back, parts, xml, spans, refitFront)) {
        for (CLedProgram *p : *programs)
            p->curRegionIndex = -1;
        first = front;
        removed = added = 0;
        // The text as the parts put it together: the same around the programs, the same parts
        // before and after the run, and the run's parts the text's own.
        made = xml;
        if (!builtHistory.text.isEmpty()) {
            builtHistory.text = xml;
            builtHistory.parts.clear();
            for (CLedProgram *p : qAsConst(*programs))
                builtHistory.parts.append(p->historyText);
        }
        return true;
    }
    // The new programs are read before anything is replaced: a part that does not read leaves
    // the project as it is.
    // A program whose tables' lines were read apart is read with stand-ins in their place.
    std::vector<std::unique_ptr<CFreeNode>> nodes;
    QVector<const CHistoryTableLines::Program *> cuts;
    QVector<QVector<CLedTableBlock *>> blocks;
    for (int i = front; i < m - back; ++i) {
        auto node = std::make_unique<CFreeNode>(QStringLiteral("Node"));
        QVector<CLedTableBlock *> lines;
        const CHistoryTableLines::Program *cut =
            tableLines ? tableLines->program(xml, spans.at(i).first, spans.at(i).second, &lines) : nullptr;
        if (!cut || !node->setContent(cut->standIns)) {
            cut = nullptr;
            lines.clear();
            if (!node->setContent(partOf(i).toString()))
                return false;
        }
        nodes.push_back(std::move(node));
        cuts.append(cut);
        blocks.append(lines);
    }
    // The programs about to go may be playing: nothing plays into a widget that is deleted.
    CLedPlayback::current()->stop();
    setCurProgram(-1);
    for (int i = front; i < n - back; ++i) {
        CLedProgram *gone = programs->takeAt(front);
        partsTakenFromText.removeAll(gone);
        delete gone;
    }
    int at = front;
    for (size_t k = 0; k < nodes.size(); ++k) {
        auto *program = new CLedProgram(this);
        if (const CHistoryTableLines::Program *cut = cuts.at(int(k))) {
            CLedTableWidget::LinesTake take(blocks.at(int(k)));
            program->loadFromXml(nodes[k].get());
            // Written again with stand-ins, the program must give the text it was read from, each
            // stand-in of the table that took its lines: with the lines, which give their own
            // elements back, it then makes its part of the text, which it keeps.
            if (!take.takers().contains(nullptr)) {
                QVector<const CLedTableWidget *> tables;
                const QString written = standInText(program, &tables);
                if (tables == take.takers() && written == cut->standIns) {
                    program->historyText = xml.mid(cut->from, cut->to - cut->from);
                    gPartCharsWritten += program->historyText.size();
                    // The next record of the program writes its tables' lines as read.
                    for (int e = 0; e < cut->elements.size(); ++e) {
                        const size_t k = size_t(cut->elements.at(e));
                        tables.at(e)->takeLinesKey(tableLines->m_keys[k], std::move(tableLines->m_stamps[k]));
                        tables.at(e)->keepLinesText(tableLines->m_texts[k], 3, tableLines->m_keys[k]);
                    }
                }
            }
        } else {
            program->loadFromXml(nodes[k].get());
        }
        programs->insert(at++, program);
    }
    // As after reading the whole text, no program has a region selected.
    for (CLedProgram *p : *programs)
        p->curRegionIndex = -1;
    first = front;
    removed = n - back - front;
    added = m - back - front;
    now = historyPieces(true, nullptr, nullptr);
    if (now != xml)
        return false;
    takeStepText(now);
    return true;
}

namespace {

// Where a region's rectangle stands in a program's part of the history text: its base keys, one a
// line at the depth of a region's keys.
const QString &regionKeyIndent()
{
    static const QString indent(3 * CFreeNode::FileIndent, QLatin1Char(' '));
    return indent;
}

// The key and number of a line "<Attribute Name="Width">40</Attribute>" at the depth of a region's
// keys, for the four keys of its rectangle; -1 for any other line.
int rectKey(QStringView line, int &value)
{
    static const char *const keys[] = {"X_Coor", "Y_Coor", "Width", "Height"};
    // Most lines of a part are told apart by a few characters: of another depth, or a key of
    // another name (a redo of a smaller screen asks this of every line of every program).
    constexpr int depth = 3 * CFreeNode::FileIndent;
    constexpr int nameAt = depth + 17; // past the indentation and <Attribute Name="
    if (line.size() <= nameAt + 12 || line.at(depth) != QLatin1Char('<') || line.at(depth - 1) != QLatin1Char(' '))
        return -1;
    const char16_t first = line.at(nameAt).unicode();
    if (first != u'X' && first != u'Y' && first != u'W' && first != u'H')
        return -1;
    const QString &indent = regionKeyIndent();
    if (!line.startsWith(indent) || line.size() <= indent.size() || line.at(indent.size()) == QLatin1Char(' '))
        return -1;
    line = line.mid(indent.size());
    static const QLatin1String open("<Attribute Name=\"");
    static const QLatin1String close("</Attribute>");
    if (!line.startsWith(open) || !line.endsWith(close))
        return -1;
    line = line.mid(open.size(), line.size() - open.size() - close.size());
    for (int k = 0; k < 4; ++k) {
        const QLatin1String key(keys[k]);
        if (line.startsWith(key) && line.mid(key.size()).startsWith(QLatin1String("\">"))) {
            // The number as the writer writes it: digits, a minus before them at most. Read here
            // without a copy of it: an undo of a smaller screen reads twelve in each program.
            const QStringView digits = line.mid(key.size() + 2);
            const bool negative = digits.startsWith(QLatin1Char('-'));
            const int from = negative ? 1 : 0;
            if (digits.size() <= from || digits.size() - from > 9)
                return -1;
            int number = 0;
            for (int i = from; i < digits.size(); ++i) {
                const QChar c = digits.at(i);
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return -1;
                number = number * 10 + (c.unicode() - '0');
            }
            value = negative ? -number : number;
            return k;
        }
    }
    return -1;
}

} // namespace

QString CLedScreen::partWithRects(const QString &part, CLedProgram *program)
{
    const QString regionStart = QString(2 * CFreeNode::FileIndent, QLatin1Char(' ')) + QStringLiteral("<Node");
    QString out;
    out.reserve(part.size() + 64);
    int region = -1;
    int replaced = 0;
    // Line by line; what is not replaced is copied in runs as long as they come.
    int copied = 0;
    for (int at = 0; at < part.size();) {
        int end = part.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = part.size();
        const QStringView line = QStringView(part).mid(at, end - at);
        if (line.startsWith(regionStart) && line.size() > regionStart.size() && line.at(regionStart.size()) == QLatin1Char(' '))
            ++region;
        int value = 0;
        const int key = rectKey(line, value);
        if (key >= 0 && region >= 0) {
            if (region >= program->regions->size())
                return QString();
            CLedRegion *r = program->regions->at(region);
            if (r->type == LED_Type_Media)
                return QString();
            const QRect rc = r->rectFromWidget();
            const int values[] = {rc.left(), rc.top(), rc.width(), rc.height()};
            static const char *const keys[] = {"X_Coor", "Y_Coor", "Width", "Height"};
            out += QStringView(part).mid(copied, at - copied);
            // Appended piece by piece, not formatted: a redo of a smaller screen makes twelve of
            // these lines in each of a thousand programs.
            out += regionKeyIndent();
            out += QLatin1String("<Attribute Name=\"");
            out += QLatin1String(keys[key]);
            out += QLatin1String("\">");
            out += QString::number(values[key]);
            out += QLatin1String("</Attribute>");
            copied = end;
            ++replaced;
        }
        at = end + 1;
    }
    out += QStringView(part).mid(copied);
    // Every region's four keys, and no other.
    if (region + 1 != program->regions->size() || replaced != 4 * program->regions->size())
        return QString();
    return out;
}

namespace {

// Counts the lines of a text that start a region's node, from the front on: each start is looked
// for once. Looked for again from every differing line, the next region's start was searched for
// over the rest of the region once for each of its four rectangle keys, in every program.
class RegionStarts
{
public:
    explicit RegionStarts(const QString &text) : m_text(text) {}
    // How many lines start a region's node before to (a line start, or the text's size), counted on
    // from where the last call stopped; to never goes back.
    int before(int to)
    {
        static const QString start =
            QLatin1Char('\n') + QString(2 * CFreeNode::FileIndent, QLatin1Char(' ')) + QStringLiteral("<Node ");
        int count = 0;
        for (;;) {
            if (m_next == NotSought)
                m_next = findMarkup(m_text, start, m_from);
            // A line starting at s follows the line end at s - 1; the part's first line is its program's.
            if (m_next < 0 || m_next >= to)
                return count;
            ++count;
            m_from = m_next + 1;
            m_next = NotSought;
        }
    }

private:
    static constexpr int NotSought = -2;
    const QString &m_text;
    int m_from = 0;
    int m_next = NotSought;
};

} // namespace

bool CLedScreen::refitInPlace(int from, int to, const QStringList &parts, const QString &xml,
                              const QVector<QPair<int, int>> &spans, int knownFront)
{
    // First every program is looked at, changing nothing: line by line its part now and the text
    // may differ only in the rectangle keys of its regions (each region's start counted at the
    // depth of regions, so a region node the program keeps for a later version fails the count).
    // The lines that differ are found by comparing the two a block at a time: a run that is the
    // same in both holds the same lines, and the first difference lies at the same line in each.
    QVector<QVector<std::array<int, 4>>> rects(to - from);
    QVector<bool> moved(to - from, false);
    for (int i = from; i < to; ++i) {
        CLedProgram *program = programs->at(i);
        const QString &now = parts.at(i);
        const QStringView then = QStringView(xml).mid(spans.at(i).first, spans.at(i).second - spans.at(i).first);
        QVector<std::array<int, 4>> &regionRects = rects[i - from];
        for (CLedRegion *r : *program->regions) {
            const QRect rc = r->rectFromWidget();
            regionRects.append({rc.left(), rc.top(), rc.width(), rc.height()});
        }
        int region = -1;
        RegionStarts starts(now);
        // a and b: the same line's start in now and in then.
        const int first = i == from ? qBound(0, knownFront, qMin(now.size(), int(then.size()))) : 0;
        for (int a = first, b = first;;) {
            const int rest = qMin(now.size() - a, int(then.size()) - b);
            const int same = sharedFront(now.constData() + a, then.data() + b, rest);
            gRestoreComparedChars += same;
            if (a + same == now.size() && b + same == then.size())
                break;
            int line = a + same;
            while (line > a && now.at(line - 1) != QLatin1Char('\n'))
                --line;
            const int thenLine = b + (line - a);
            int nowEnd = now.indexOf(QLatin1Char('\n'), line);
            if (nowEnd < 0)
                nowEnd = now.size();
            int thenEnd = thenLine;
            while (thenEnd < then.size() && then.at(thenEnd) != QLatin1Char('\n'))
                ++thenEnd;
            region += starts.before(line);
            int was = 0, value = 0;
            const int key = rectKey(then.mid(thenLine, thenEnd - thenLine), value);
            if (key < 0 || rectKey(QStringView(now).mid(line, nowEnd - line), was) != key || region < 0
                || region >= regionRects.size())
                return false;
            CLedRegion *r = program->regions->at(region);
            // A video is converted for its region's size, and a region that is not resized keeps
            // its size: both are read again.
            if (r->type == LED_Type_Media || (key >= 2 && !r->resizable))
                return false;
            regionRects[region][size_t(key)] = value;
            moved[i - from] = true;
            // The last line of both, or of one only: then the two have not as many lines.
            if (nowEnd >= now.size() && thenEnd >= then.size())
                break;
            if (nowEnd >= now.size() || thenEnd >= then.size())
                return false;
            a = nowEnd + 1;
            b = thenEnd + 1;
        }
        region += starts.before(now.size());
        if (region + 1 != program->regions->size())
            return false;
        for (const std::array<int, 4> &rc : qAsConst(regionRects)) {
            if (rc[2] < 1 || rc[3] < 1)
                return false;
        }
    }
    // Then the regions are put where the text has them. The program's part is the text's: what
    // else it holds is the same, which the restorer proves later by writing it anew (a large
    // project's programs written at once held the window for most of a second).
    for (int i = from; i < to; ++i) {
        if (!moved.at(i - from))
            continue;
        CLedProgram *program = programs->at(i);
        const QVector<std::array<int, 4>> &regionRects = rects.at(i - from);
        for (int r = 0; r < regionRects.size(); ++r) {
            const std::array<int, 4> &rc = regionRects.at(r);
            program->regions->at(r)->setRect(rc[0], rc[1], rc[0] + rc[2] - 1, rc[1] + rc[3] - 1);
        }
        program->historyText = xml.mid(spans.at(i).first, spans.at(i).second - spans.at(i).first);
        gPartCharsWritten += program->historyText.size();
        partsTakenFromText.append(program);
    }
    return true;
}

bool isBracedUuid(const QString &id)
{
    return id.size() == 38 && id.startsWith(QLatin1Char('{')) && id.endsWith(QLatin1Char('}'))
           && !QUuid(id).isNull();
}

CLedScreen *readProjectFile(const QString &path, QWidget *parent, quint16 width, quint16 height, bool forExport)
{
    // A save still being written would be read as it was before.
    waitForProjectWrites();
    if (!QFileInfo(path).isFile())
        return nullptr;
    // Read to be exported only, the regions are read one at a time (ProjectRegionTexts); a file
    // not laid out for that is read whole.
    ProjectRegionTexts regions;
    std::unique_ptr<CFreeNode> doc;
    if (forExport && regions.load(path)) {
        doc.reset(regions.takeSkeleton());
        regions.makeCurrent();
    } else {
        doc = std::make_unique<CFreeNode>(QStringLiteral("Node"));
        if (!doc->loadFile(path))
            return nullptr;
    }
    if (!isBracedUuid(doc->attribute(QStringLiteral("ID"))))
        doc->setAttribute(QStringLiteral("ID"), newId());
    auto screen = std::make_unique<CLedScreen>(parent, width, height);
    screen->readForExport = forExport;
    if (!screen->loadFromXml(doc.get()))
        return nullptr;
    screen->setProperty(ScreenFileProperty, QFileInfo(path).absoluteFilePath());
    return screen.release();
}

ProjectFileRun::ProjectFileRun(CLedScreen *screen, bool historyTexts, const ProjectSkeleton &skeleton)
    : m_screen(screen), m_historyTexts(historyTexts), m_skeleton(skeleton)
{
}

void ProjectFileRun::writeWhole()
{
    for (CLedProgram *p : qAsConst(*m_screen->programs))
        p->computeValuesForFile();
    CFreeNode all(QStringLiteral("Node"));
    m_screen->writeProjectNode(&all);
    m_bytes = all.fileBytes();
    m_done = true;
}

bool ProjectFileRun::step(int budgetMs)
{
    if (m_done)
        return true;
    CLedScreen *screen = m_screen;
    if (!screen) {
        m_bytes.clear();
        m_done = true;
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    if (!m_started) {
        m_started = true;
        if (!m_historyTexts) {
            writeWhole();
            return true;
        }
        // The skeleton the record built, while what the file holds besides the history's is as
        // it was then (a count shown since may have set the send choice).
        if (m_skeleton.bytes.isEmpty() || m_skeleton.fileOnly != screen->fileOnlyText()) {
            CFreeNode root(QStringLiteral("Node"));
            screen->writeProjectNode(&root, CLedScreen::ProgramNodes::Slots);
            m_skeleton.bytes = root.fileBytes();
        }
        if (m_skeleton.bytes.isEmpty()) {
            m_done = true;
            return true;
        }
        // The file's encoding is UTF-8 when no declaration names another (the written node
        // carries none), and then every character but a lone surrogate is written as it is: a
        // part with a surrogate is left to the whole writer.
        if (m_skeleton.bytes.startsWith("<?")) {
            writeWhole();
            return true;
        }
        int size = m_skeleton.bytes.size();
        m_programs.reserve(screen->programs->size());
        for (CLedProgram *p : qAsConst(*screen->programs)) {
            m_programs.append(p);
            size += p->historyText.size();
        }
        m_bytes.reserve(size + size / 8);
    }
    // A program's part of the history text is its file text, but for what the history holds apart
    // from the file: a text region's text (taken out below) and the computed values, which it
    // holds as blanks (computedvalues.h). Programs that hold computed values are written anew,
    // with the values computed now.
    const auto partIsFileText = [](CLedProgram *p) { return !programHoldsComputedValues(p); };
    const auto hasText = [](CLedProgram *p) {
        return std::any_of(p->regions->cbegin(), p->regions->cend(),
                           [](CLedRegion *r) { return r->type == LED_Type_Text; });
    };
    const QByteArray &skeleton = m_skeleton.bytes;
    while (m_next < m_programs.size()) {
        CLedProgram *p = m_programs.at(m_next);
        // The programs are not to change meanwhile; should they all the same, the file is written
        // whole from what they are now.
        if (!p || screen->programs->value(m_next) != p) {
            writeWhole();
            return true;
        }
        QString part;
        if (!partIsFileText(p)) {
            p->computeValuesForFile();
            part = programFileText(p);
        } else {
            if (p->historyText.isEmpty())
                p->historyText = programHistoryText(p);
            part = p->historyText;
            if (hasText(p) && !dropHistoryTexts(&part)) {
                part = programFileText(p);
            } else if (p->curRegionIndex != -1) {
                // The file keeps the selected region in the program's Type (its attributes are
                // written sorted, so it stands where the part has -1).
                static const QString none = QStringLiteral(" Type=\"-1\"");
                const int lineEnd = part.indexOf(QLatin1Char('\n'));
                const int type = part.indexOf(none);
                if (type < 0 || type > lineEnd) {
                    writeWhole();
                    return true;
                }
                part.replace(type, none.size(), QStringLiteral(" Type=\"%1\"").arg(p->curRegionIndex));
            }
        }
        if (part.isEmpty() || hasSurrogates(part)) {
            writeWhole();
            return true;
        }
        const QByteArray slot = programSlot(m_next).toLatin1();
        const int at = skeleton.indexOf(slot, m_from);
        if (at < 0 || (at > 0 && skeleton.at(at - 1) != '\n')) {
            writeWhole();
            return true;
        }
        m_bytes += QByteArray::fromRawData(skeleton.constData() + m_from, at - m_from);
        m_bytes += part.toUtf8();
        m_from = at + slot.size();
        ++m_next;
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs && m_next < m_programs.size())
            return false;
    }
    if (screen->programs->size() != m_programs.size()) {
        writeWhole();
        return true;
    }
    m_bytes += QByteArray::fromRawData(skeleton.constData() + m_from, skeleton.size() - m_from);
    m_done = true;
    return true;
}

namespace {

// One thread writes the project files handed on, one after the other in the order given, so that
// a later save of a file always lands after an earlier one.
CWorkerPool gProjectWriter(1, -1);

} // namespace

void waitForProjectWrites()
{
    if (QThreadPool *writer = gProjectWriter.pool(false))
        writer->waitForDone();
}

bool CLedScreen::saveProjectOffThread(QString &path, bool historyTexts, QObject *context,
                                      std::function<void(bool)> done, const ProjectSkeleton &skeleton,
                                      const QByteArray *made)
{
    const bool standard = path.isEmpty();
    const QByteArray bytes = bytesToSave(path, historyTexts, skeleton, made);
    if (bytes.isEmpty())
        return false;
    if (standard)
        setProperty(ScreenFileProperty, QFileInfo(path).absoluteFilePath());
    // Made absolute here: the writer must not depend on the process's current folder later.
    const QString file = QFileInfo(path).absoluteFilePath();
    QThreadPool *writer = gProjectWriter.pool();
    if (!writer) {
        // No application to own the writer (or it is ending): the file is written here.
        const bool ok = CFreeNode::saveBytesIfChanged(file, bytes);
        if (!ok)
            qDebug() << "saveProject: cannot write" << file;
        if (done)
            done(ok);
        return true;
    }
    auto *watcher = new QFutureWatcher<bool>(context);
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, context, [watcher, file, done] {
        const bool ok = watcher->result();
        watcher->deleteLater();
        if (!ok)
            qDebug() << "saveProject: cannot write" << file;
        if (done)
            done(ok);
    });
    watcher->setFuture(QtConcurrent::run(writer, [file, bytes] {
        // An unchanged project is not written and synced again.
        return CFreeNode::saveBytesIfChanged(file, bytes);
    }));
    return true;
}

QByteArray CLedScreen::bytesToSave(QString &path, bool historyTexts, const ProjectSkeleton &skeleton,
                                   const QByteArray *made)
{
    if (readForExport) {
        qDebug() << "saveProject: a project read to be exported only is never saved";
        return QByteArray();
    }
    // The file is named by the ID, never by the Name; an ID that is no plain file name would put
    // the project elsewhere.
    if (!isBareFileName(ID)) {
        qDebug() << "saveProject: the project has no usable ID" << ID;
        return QByteArray();
    }
    if (path.isEmpty())
        path = QStringLiteral("work/") + ID + QStringLiteral(".led");
    QByteArray bytes;
    if (made) {
        bytes = *made;
    } else {
        sortPrograms();
        ProjectFileRun run(this, historyTexts, skeleton);
        run.step(-1);
        bytes = run.bytes();
    }
    if (bytes.isEmpty())
        qDebug() << "saveProject: cannot write" << path;
    return bytes;
}

bool CLedScreen::saveProject(QString &path, bool historyTexts, const ProjectSkeleton &skeleton)
{
    const bool standard = path.isEmpty();
    const QByteArray bytes = bytesToSave(path, historyTexts, skeleton);
    if (bytes.isEmpty())
        return false;
    // After the writes handed on before it, which it replaces.
    waitForProjectWrites();
    // An unchanged project (a send or an export saves it first) is not written and synced again.
    if (!CFreeNode::saveBytesIfChanged(path, bytes)) {
        qDebug() << "saveProject: cannot write" << path;
        return false;
    }
    if (standard)
        setProperty(ScreenFileProperty, QFileInfo(path).absoluteFilePath());
    return true;
}

bool CLedScreen::readScreenKeys(CFreeNode *root)
{
    if (!root || !root->isValid() || root->tagName() != QLatin1String("Node"))
        return false;
    const QString id = root->attribute(QStringLiteral("ID"));
    if (!isBareFileName(id)) {
        qDebug() << "loadFromXml: not a project, its ID is" << id;
        return false;
    }
    ID = id;
    delete keptNode;
    // The programs keep their own nodes: what the writer needs here of theirs is where they
    // stood, so only their empty elements stay (a project's whole text copied on every write of
    // the project would cost more than the rest of the write).
    keptNode = root->cloneElementHollow(QStringLiteral("Node"));
    delete std::exchange(keptScreenNode, nullptr);
    keptNodeKnown = holdsOnly(keptNode, screenKeys());

    qDeleteAll(*periods);
    periods->clear();
    int w = Width, h = Height;
    for (const auto &kv : keysOf(root)) {
        const QString &key = kv.first;
        const QString &value = kv.second;
        if (key == QLatin1String("Name"))
            Name = value;
        else if (key == QLatin1String("DeviceModel"))
            DeviceModel = value;
        else if (key == QLatin1String("Width"))
            w = readSide(value);
        else if (key == QLatin1String("Height"))
            h = readSide(value);
        else if (key == QLatin1String("OEPolar"))
            OEPolar = quint8(readInt(value) & 0xFF);
        else if (key == QLatin1String("DataPolar"))
            DataPolar = quint8(readInt(value) & 0xFF);
        else if (key == QLatin1String("SendAll"))
            SendAll = readFlag(value);
        else if (key == QLatin1String("time_swicht"))
            periods->append(new TimePeriod(value));
    }
    setScreenSize(w, h);
    return true;
}

bool CLedScreen::loadFromXml(CFreeNode *root)
{
    if (!readScreenKeys(root))
        return false;

    clearLinkDevices();
    // A list of another name before "DevList" (from a later version) is not taken for it.
    if (std::unique_ptr<CFreeNode> list{deviceList(root)}) {
        for (int i = 0, n = list->childCount(); i < n; ++i) {
            std::unique_ptr<CFreeNode> item(list->childAt(i));
            auto *d = new CLedLinkDevice;
            d->ID = item->attribute(QStringLiteral("ID")).toLatin1();
            d->Name = item->attribute(QStringLiteral("Name"));
            d->IP = item->attribute(QStringLiteral("IP"));
            d->Width = readInt(item->attribute(QStringLiteral("Width")));
            d->Height = readInt(item->attribute(QStringLiteral("Height")));
            d->sizeMatches = d->Width == Width && d->Height == Height;
            // A later entry with the same ID replaces the earlier one.
            delete linkDevices->take(d->ID);
            linkDevices->insert(d->ID, d);
        }
    }

    setCurProgram(-1);
    partsTakenFromText.clear();
    while (!programs->isEmpty())
        delete programs->takeFirst();
    curProgramIndex = -1;
    std::unique_ptr<QList<CFreeNode *>> nodes(root->children(QStringLiteral("Node")));
    for (CFreeNode *node : *nodes) {
        auto *program = new CLedProgram(this);
        program->loadFromXml(node);
        programs->append(program);
        delete node;
    }
    return true;
}

void CLedProgram::saveToXml(CFreeNode *parent)
{
    std::unique_ptr<CFreeNode> node(addStructureNode(parent, 1, curRegionIndex));
    CFreeNode *n = node.get();
    addKey(n, QStringLiteral("Name"), Name);
    addKey(n, QStringLiteral("ID"), ID);
    addKey(n, QStringLiteral("No"), qint64(No));
    addKey(n, QStringLiteral("playMode"), qint64(playMode));
    addKey(n, QStringLiteral("playCount"), qint64(playCount));
    addKey(n, QStringLiteral("playTime"), playTimeText(playTime));
    addKey(n, QStringLiteral("usePeriod"), flagText(usePeriod));
    addKey(n, QStringLiteral("dateBegin"), dateText(dateBegin));
    addKey(n, QStringLiteral("dateEnd"), dateText(dateEnd));
    addKey(n, QStringLiteral("week"), weekText(week));
    addKey(n, QStringLiteral("bgModel"), qint64(bgModel));
    addKey(n, QStringLiteral("bgAlpha"), percentText(bgAlpha));
    addKey(n, QStringLiteral("bgColor"), colorToString(bgColor));
    addKey(n, QStringLiteral("bg_graphicName"), bg_graphicName);
    addKey(n, QStringLiteral("bg_graphicMD5"), bg_graphicMD5);
    addKey(n, QStringLiteral("bg_musicPlay"), flagText(bg_musicPlay));
    addKey(n, QStringLiteral("bg_musicName"), bg_musicName);
    addKey(n, QStringLiteral("bg_musicMD5"), bg_musicMD5);
    addKey(n, QStringLiteral("bg_musicVolume"), qint64(bg_musicVolume));

    std::unique_ptr<CFreeNode> list(n->addChild(QStringLiteral("List")));
    list->setAttribute(QStringLiteral("Name"), QStringLiteral("PeriodList"));
    for (const TimePeriod *p : *PeriodList) {
        std::unique_ptr<CFreeNode> item(list->addChild(QStringLiteral("Item")));
        item->setText(p->toString());
    }

    const KeptRegionPlaces kept = keptRegionPlaces();
    writeKeptRegionNodes(n, kept.after.value(nullptr));
    for (CLedRegion *r : *regions) {
        // The node the region wrote, found by the last child rather than by counting: a count
        // walks every region written before this one.
        const QDomElement before = n->lastChildElement();
        r->saveToXml(n);
        const QDomElement after = n->lastChildElement();
        if (!after.isNull() && after != before && after.previousSiblingElement() == before) {
            std::unique_ptr<CFreeNode> written(n->lastChild());
            r->restoreProjectNode(written.get());
        }
        writeKeptRegionNodes(n, kept.after.value(r));
    }
    writeKeptRegionNodes(n, kept.orphans);
    n->restoreUnknown(keptNode, programKeys());
}

void CLedProgram::clearKeptNodes()
{
    delete keptNode;
    keptNode = nullptr;
    for (const auto &kept : qAsConst(keptRegionNodes))
        delete kept.second;
    keptRegionNodes.clear();
}

// Sorted once, so a program of many regions is not walked once per region.
CLedProgram::KeptRegionPlaces CLedProgram::keptRegionPlaces() const
{
    KeptRegionPlaces places;
    if (keptRegionNodes.isEmpty())
        return places;
    QSet<const CLedRegion *> present;
    present.reserve(regions->size());
    for (const CLedRegion *r : qAsConst(*regions))
        present.insert(r);
    for (const auto &kept : qAsConst(keptRegionNodes)) {
        if (kept.first && !present.contains(kept.first))
            places.orphans << kept.second;
        else
            places.after[kept.first] << kept.second;
    }
    return places;
}

void CLedProgram::writeKeptRegionNodes(CFreeNode *node, const QVector<CFreeNode *> &kept)
{
    for (CFreeNode *k : kept)
        delete node->appendChild(k); // a copy: the kept node is in a document of its own
}

void CLedProgram::loadFromXml(CFreeNode *node)
{
    // The history's text holds computed values as blanks: those kept beside the project for the
    // same sources come back (a copy whose source is gone is still named).
    if (CLedRegion::inHistory)
        fillComputedValues(node);
    clearKeptNodes();
    // Nothing is kept for a writer of a project read to be exported only.
    const bool keep = !screen || !screen->readForExport;
    // The regions keep their own nodes: what the writer needs here of theirs is where they stood,
    // so their elements stay empty (the program's whole text copied would hold it twice).
    if (keep)
        keptNode = node->cloneElementHollow(QStringLiteral("Node"));
    qDeleteAll(*PeriodList);
    PeriodList->clear();
    for (const auto &kv : keysOf(node)) {
        const QString &key = kv.first;
        const QString &value = kv.second;
        if (key == QLatin1String("Name")) {
            Name = value;
        } else if (key == QLatin1String("ID")) {
            ID = value;
        } else if (key == QLatin1String("No")) {
            No = readInt(value);
        } else if (key == QLatin1String("playMode")) {
            playMode = quint8(readInt(value) & 0xFF);
        } else if (key == QLatin1String("playCount")) {
            playCount = quint8(readInt(value) & 0xFF);
        } else if (key == QLatin1String("playTime")) {
            const QTime t = readPlayTime(value);
            if (t.isValid())
                playTime = t;
            else
                qDebug() << "loadFromXml: play time out of range kept as it was:" << value;
        } else if (key == QLatin1String("usePeriod")) {
            usePeriod = readFlag(value);
        } else if (key == QLatin1String("dateBegin")) {
            dateBegin = readDate(value);
        } else if (key == QLatin1String("dateEnd")) {
            dateEnd = readDate(value);
        } else if (key == QLatin1String("week")) {
            week = readWeek(value);
        } else if (key == QLatin1String("bgModel")) {
            bgModel = quint8(readInt(value) & 0xFF);
        } else if (key == QLatin1String("bgAlpha")) {
            bgAlpha = float(readPercent(value));
        } else if (key == QLatin1String("bgColor")) {
            bgColor = stringToColor(value);
        } else if (key == QLatin1String("bg_graphicName")) {
            bg_graphicName = value;
        } else if (key == QLatin1String("bg_graphicMD5")) {
            bg_graphicMD5 = bareFileName(value, "bg_graphicMD5");
        } else if (key == QLatin1String("bg_musicPlay")) {
            bg_musicPlay = readFlag(value);
        } else if (key == QLatin1String("bg_musicName")) {
            bg_musicName = value;
        } else if (key == QLatin1String("bg_musicMD5")) {
            bg_musicMD5 = bareFileName(value, "bg_musicMD5");
        } else if (key == QLatin1String("bg_musicVolume")) {
            bg_musicVolume = quint8(readInt(value) & 0xFF);
        }
    }

    if (std::unique_ptr<CFreeNode> list{node->findPath(QStringLiteral("List"))}) {
        for (int i = 0, n = list->childCount(); i < n; ++i) {
            std::unique_ptr<CFreeNode> item(list->childAt(i));
            PeriodList->append(new TimePeriod(item->text()));
        }
    }

    refreshBackground(QString());

    while (!regions->isEmpty())
        delete regions->takeFirst();
    curRegionIndex = -1;
    std::unique_ptr<QList<CFreeNode *>> nodes(node->children(QStringLiteral("Node")));
    for (CFreeNode *child : *nodes) {
        // A project read with its regions one at a time holds each region's element here.
        if (CFreeNode *whole = ProjectRegionTexts::nextRegion(child)) {
            delete child;
            child = whole;
        }
        bool ok = false;
        const int kind = child->attribute(QStringLiteral("Type")).toInt(&ok, 10);
        CLedRegion *region = ok ? createRegion(kind, this) : nullptr;
        if (region) {
            if (keep)
                region->keepProjectNode(child);
            region->loadFromXml(child);
            regions->append(region);
        } else {
            // Kept as it is, in its place, for a version that knows the kind.
            qDebug() << "loadFromXml: region of unknown kind kept unread, kind" << child->attribute(QStringLiteral("Type"));
            keptRegionNodes.append(qMakePair(regions->isEmpty() ? nullptr : regions->last(), child->cloneElement()));
        }
        delete child;
    }
}

CFreeNode *CLedProgram::copyToXml()
{
    auto *root = new CFreeNode(QStringLiteral("Node"));
    addKey(root, QStringLiteral("Width"), qint64(screen->Width));
    addKey(root, QStringLiteral("Height"), qint64(screen->Height));
    saveToXml(root);
    return root;
}

CFreeNode *CLedRegion::saveBaseNode(CFreeNode *programNode)
{
    CFreeNode *node = addStructureNode(programNode, 2, type);
    const QRect r = rectFromWidget();
    addKey(node, QStringLiteral("Width"), qint64(r.right() - r.left() + 1));
    addKey(node, QStringLiteral("Height"), qint64(r.bottom() - r.top() + 1));
    addKey(node, QStringLiteral("X_Coor"), qint64(r.left()));
    addKey(node, QStringLiteral("Y_Coor"), qint64(r.top()));
    addKey(node, QStringLiteral("Alpha"),
           type == LED_Type_Media ? QStringLiteral("100") : percentText(opacity()));
    addKey(node, QStringLiteral("Name"), name);
    return node;
}

void CLedRegion::keepProjectNode(CFreeNode *node)
{
    delete keptNode;
    keptNode = node ? node->cloneElement() : nullptr;
}

void CLedRegion::restoreProjectNode(CFreeNode *node)
{
    if (node)
        node->restoreUnknown(keptNode, regionBaseKeys());
}

void CLedRegion::loadBaseNode(CFreeNode *node)
{
    int x = 0, y = 0, w = 0, h = 0;
    for (const auto &kv : keysOf(node)) {
        const QString &key = kv.first;
        const QString &value = kv.second;
        if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("Width"))
            w = readInt(value);
        else if (key == QLatin1String("Height"))
            h = readInt(value);
        else if (key == QLatin1String("X_Coor"))
            x = readInt(value);
        else if (key == QLatin1String("Y_Coor"))
            y = readInt(value);
        else if (key == QLatin1String("Alpha") && type > LED_Type_Media)
            setOpacity(float(readPercent(value)));
    }
    // The canvas keeps every region on its screen with a size; a file may say anything, and a
    // region off the screen, of no size, or past what the sums here can hold is none the sign can
    // show. It is put on the program's area (the screen's size), cut to it where larger.
    const int areaWidth = parentWidget && parentWidget->width() > 0 ? parentWidget->width() : MaxScreenSide;
    const int areaHeight = parentWidget && parentWidget->height() > 0 ? parentWidget->height() : MaxScreenSide;
    // A region of a size of its own (the real-time region covers the screen) keeps it: only its
    // place is read.
    if (!resizable && itemWidget) {
        w = itemWidget->width();
        h = itemWidget->height();
    }
    w = qBound(1, w, areaWidth);
    h = qBound(1, h, areaHeight);
    x = qBound(0, x, areaWidth - w);
    y = qBound(0, y, areaHeight - h);
    setRect(x, y, x + w - 1, y + h - 1);
}
