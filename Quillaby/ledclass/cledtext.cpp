#include "cledtext.h"

#include "cfreenode.h"
#include "cledprogram.h"
#include "cledtextwidget.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "leddownload.h"
#include "ledxmlnodes.h"
#include "richtextbytes.h"

#include <QDateTime>
#include <QDebug>
#include <QRandomGenerator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

CLedText::CLedText(QWidget *parent, int x1, int y1, int x2, int y2)
    : CLedRegion(parent, x1, y1, x2, y2)
{
    name = QStringLiteral("Text");
    type = LED_Type_Text;
    itemWidget = new CLedTextWidget(parent, rect);
}

CLedText::CLedText(QWidget *parent, int x1, int y1, int x2, int y2, int kind, const QString &kindName)
    : CLedRegion(parent, x1, y1, x2, y2)
{
    name = kindName;
    type = kind;
}

CLedText::~CLedText() = default;

CLedTextWidget *CLedText::textWidget() const
{
    return static_cast<CLedTextWidget *>(itemWidget);
}

namespace {

int gHistoryFileReads = 0;
int gHistoryTextWrites = 0;

// Whether bytes go into an XML text node and come back from it unchanged: UTF-8 that reads back
// the same, no character XML refuses or a reader changes (a carriage return turns into a line
// feed), and not only blanks (a reader drops a text node of blanks).
bool readsBackAsXmlText(const QByteArray &bytes, QString *text)
{
    *text = QString::fromUtf8(bytes);
    if (text->toUtf8() != bytes || text->trimmed().isEmpty())
        return false;
    for (const QChar c : qAsConst(*text)) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\n' && u != '\t') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}


} // namespace

void CLedText::saveToXml(CFreeNode *programNode)
{
    CFreeNode *node = saveBaseNode(programNode);
    textWidget()->saveToXml(node);
    // The text lives in its own file, which the keys only name: the edit history holds the text
    // itself, so that typing is a change of the project an undo takes back.
    if (inHistory && type == LED_Type_Text) {
        HistoryContent &kept = m_historyContent;
        const QString path = textWidget()->m_TextFile;
        const FileStamp stamp = fileStampOf(path);
        if (kept.path.isEmpty() || kept.path != path || !(kept.stamp == stamp) || stamp.size < 0 || !kept.settled) {
            QByteArray bytes;
            if (!path.isEmpty())
                ++gHistoryFileReads;
            const TextFileBytes got = path.isEmpty() ? TextFileBytes::Missing : readTextFileBytes(path, &bytes);
            QString text;
            kept.path = path;
            kept.stamp = stamp;
            kept.settled = stamp.size >= 0
                && (stamp == kept.saved || QDateTime::currentMSecsSinceEpoch() - stamp.mtimeNs / 1000000 >= kSettledMs);
            kept.escaped.clear();
            if (got == TextFileBytes::TooLarge) {
                // A file too large to read is not held: a step back to here leaves the file as
                // it is then (the editor never changes such a text).
                kept.key.clear();
                kept.value.clear();
            } else if (bytes.isEmpty() || readsBackAsXmlText(bytes, &text)) {
                kept.key = QLatin1String(HistoryContentKey);
                kept.value = text;
            } else {
                kept.key = QLatin1String(HistoryContentBase64Key);
                kept.value = QString::fromLatin1(bytes.toBase64());
            }
        }
        ContentSplice *splice = ContentSplice::s_active;
        if (!kept.key.isEmpty() && splice && splice->m_standIns && kept.value.size() >= ContentSplice::FromChars) {
            addKey(node, kept.key, ContentSplice::mark(splice->m_texts.size()));
            splice->m_texts.append(this);
            splice->m_contents.append(kept.value);
        } else if (!kept.key.isEmpty()) {
            if (!kept.value.isEmpty())
                ++gHistoryTextWrites;
            addKey(node, kept.key, kept.value);
        }
    }
    delete node;
}

const QString &CLedText::escapedHistoryContent()
{
    HistoryContent &kept = m_historyContent;
    if (kept.escaped.isEmpty() && !kept.value.isEmpty()) {
        ++gHistoryTextWrites;
        kept.escaped.reserve(kept.value.size() + kept.value.size() / 16);
        CFreeNode::appendEscaped(kept.escaped, kept.value, false);
    }
    return kept.escaped;
}

int CLedText::historyFileReads()
{
    return gHistoryFileReads;
}

int CLedText::historyTextWrites()
{
    return gHistoryTextWrites;
}

thread_local CLedText::ContentSplice *CLedText::ContentSplice::s_active = nullptr;

CLedText::ContentSplice::ContentSplice(bool standIns) : m_standIns(standIns), m_outer(s_active)
{
    s_active = this;
}

CLedText::ContentSplice::~ContentSplice()
{
    s_active = m_outer;
}

QString CLedText::ContentSplice::mark(int n)
{
    // Drawn once per process: no file read earlier holds it, and a value that spelled it with the
    // element's end tag would have its angle bracket escaped.
    static const QString drawn = QString::number(QRandomGenerator::global()->generate64(), 16);
    return QStringLiteral("text-") + drawn + QLatin1Char('-') + QString::number(n);
}

QVector<QPair<int, int>> CLedText::ContentSplice::standInsIn(const QString &text) const
{
    static const QString end = QStringLiteral("</Attribute>");
    QVector<QPair<int, int>> at;
    int from = 0;
    for (int n = 0; n < m_texts.size(); ++n) {
        const QString stand = QLatin1Char('>') + mark(n) + end;
        const int found = text.indexOf(stand, from);
        if (found < 0)
            return {};
        at.append(qMakePair(found + 1, mark(n).size()));
        from = found + stand.size();
    }
    return at;
}

int CLedText::ContentSplice::grownBy(int n) const
{
    return m_texts.at(n)->escapedHistoryContent().size() - mark(n).size();
}

QString CLedText::ContentSplice::apply(const QString &text) const
{
    if (m_texts.isEmpty())
        return text;
    const QVector<QPair<int, int>> at = standInsIn(text);
    if (at.isEmpty())
        return QString();
    int size = text.size();
    for (int n = 0; n < m_texts.size(); ++n)
        size += grownBy(n);
    QString out;
    out.reserve(size);
    int copied = 0;
    for (int n = 0; n < at.size(); ++n) {
        out += QStringView(text).mid(copied, at.at(n).first - copied);
        out += m_texts.at(n)->escapedHistoryContent();
        copied = at.at(n).first + at.at(n).second;
    }
    out += QStringView(text).mid(copied);
    return out;
}

bool CLedText::ContentSplice::makes(const QString &text, const QString &part) const
{
    if (m_texts.isEmpty())
        return text == part;
    const QVector<QPair<int, int>> at = standInsIn(text);
    if (at.isEmpty())
        return false;
    qint64 size = text.size();
    for (int n = 0; n < m_texts.size(); ++n)
        size += grownBy(n);
    if (size != part.size())
        return false;
    // The runs between the stand-ins first: they are short, and where the part differs it mostly
    // differs there (a region's keys); then the long texts.
    const QStringView whole(part);
    int copied = 0;
    int into = 0;
    QVector<int> textsAt;
    textsAt.reserve(at.size());
    for (int n = 0; n < at.size(); ++n) {
        const int run = at.at(n).first - copied;
        if (QStringView(text).mid(copied, run) != whole.mid(into, run))
            return false;
        into += run;
        textsAt.append(into);
        into += m_texts.at(n)->escapedHistoryContent().size();
        copied = at.at(n).first + at.at(n).second;
    }
    if (QStringView(text).mid(copied) != whole.mid(into))
        return false;
    for (int n = 0; n < at.size(); ++n) {
        const QString &escaped = m_texts.at(n)->escapedHistoryContent();
        if (QStringView(escaped) != whole.mid(textsAt.at(n), escaped.size()))
            return false;
    }
    return true;
}

void CLedText::loadFromXml(CFreeNode *node)
{
    loadBaseNode(node);
    textWidget()->loadFromXml(node);
    if (type != LED_Type_Text || !inHistory)
        return;
    // A node of the edit history's text: the file is given back the text the node holds.
    bool held = false;
    QByteArray bytes;
    for (const auto &key : keysOf(node)) {
        if (key.first == QLatin1String(HistoryContentKey)) {
            bytes = key.second.toUtf8();
            held = true;
        } else if (key.first == QLatin1String(HistoryContentBase64Key)) {
            bytes = QByteArray::fromBase64(key.second.toLatin1());
            held = true;
        }
    }
    const QString path = textWidget()->m_TextFile;
    if (!held || path.isEmpty())
        return;
    // A missing file reads as empty; one too large to read is not the text held.
    QByteArray now;
    if (readTextFileBytes(path, &now) != TextFileBytes::TooLarge && now == bytes)
        return;
    // A save goes through a link to wherever it leads: the text is given back into work/ in the
    // link's place, never into a file elsewhere (the link was never read either).
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !commitSaveFile(file)) {
        qDebug() << "CLedText::loadFromXml: text not given back to" << path;
        return;
    }
    // What the file holds now is the node's text: the next record takes it without reading the
    // file again (a text of megabytes read back after each undo).
    HistoryContent &kept = m_historyContent;
    const FileStamp stamp = fileStampOf(path);
    const bool whole = readsBackAsXmlText(bytes, &kept.value) || bytes.isEmpty();
    kept.path = path;
    kept.stamp = stamp;
    kept.saved = stamp;
    kept.settled = stamp.size >= 0;
    kept.key = QLatin1String(whole ? HistoryContentKey : HistoryContentBase64Key);
    if (!whole)
        kept.value = QString::fromLatin1(bytes.toBase64());
    else if (bytes.isEmpty())
        kept.value.clear();
    kept.escaped.clear();
}

void CLedText::textFileSaved()
{
    m_historyContent.saved = fileStampOf(textWidget()->m_TextFile);
}

bool CLedText::exportForDownLoad(CFreeNode *programNode)
{
    CLedTextWidget *widget = textWidget();
    widget->prepareDownFile();
    CFreeNode *node = saveBaseNode(programNode);
    CFreeNode *content = addStructureNode(node, 3, deviceTypeCode(type));
    addKey(content, QStringLiteral("Path"), widget->m_DownFile);
    addKey(content, QStringLiteral("isContinue"), flagText(widget->m_IsContinue));
    addKey(content, QStringLiteral("AnimateEffect_Continue"), qint64(widget->m_ContinueEffect));
    addKey(content, QStringLiteral("Speed_Continue"), qint64(widget->m_ContinueSpeed));
    widget->saveEffects(content, 25);
    delete content;
    delete node;
    // A region whose picture could not be written must not be sent without it.
    return !widget->m_DownFailed;
}

void CLedText::appendDownFiles(QStringList &files)
{
    if (!textWidget()->m_DownFile.isEmpty())
        files << textWidget()->m_DownFile;
}

bool CLedText::isEmpty()
{
    return textWidget()->isContentEmpty();
}

LeftOutWhy CLedText::leftOutWhy()
{
    // A text whose words were all deleted is there and shows nothing, as the operator sees; only
    // a file that is gone (or a pipe or a device in its place, never read) is told.
    const QString &path = textWidget()->m_TextFile;
    if (type == LED_Type_Text && !path.isEmpty() && !QFileInfo(path).isFile())
        return LeftOutWhy::TextFileMissing;
    return LeftOutWhy::None;
}

qint64 CLedText::downFilesSize(bool ready)
{
    CLedTextWidget *widget = textWidget();
    if (!ready)
        widget->prepareDownFile();
    qint64 total = 0;
    if (!widget->m_DownFile.isEmpty() && QFile::exists(gDownDir + widget->m_DownFile))
        addDownFileSize(widget->m_DownFile, total);
    return total;
}

CLedRegionMaker textRegionMaker()
{
    return [](CLedProgram *program) -> CLedRegion * { return new CLedText(program, 0, 0, -1, -1); };
}
