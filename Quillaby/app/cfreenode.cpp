#include "cfreenode.h"

#include "filehelpers.h"
#include "xmlshape.h"

#include <QDomNamedNodeMap>
#include <QDomNodeList>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>
#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// No file the system writes nests deeper than a few dozen elements. The DOM's parser and every
// walk over a tree (serialising, copying, freeing) descend once per level, so a file far deeper
// than that would run the stack out; it is refused instead.
constexpr int MaxDepth = CFreeNode::MaxDepth;
// Projects, language files and download files stay far below this; a DOM of a bigger file would
// take gigabytes.
constexpr qint64 MaxBytes = CFreeNode::MaxFileBytes;

// Whether an XML text may be handed to the DOM (no file of the system has a document type or
// nests anywhere near MaxDepth).
template <typename Text>
bool safeToParse(const Text &text)
{
    QXmlStreamReader r(text);
    r.setNamespaceProcessing(false);
    return xmlShapeAcceptable(r, MaxDepth);
}

// The first child element of parent whose tag is tag; an empty tag takes the first child element.
QDomElement firstChildTagged(const QDomElement &parent, const QString &tag)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (tag.isEmpty() || e.tagName() == tag)
            return e;
    }
    return QDomElement();
}

// The key by which restoreUnknown matches children: the tag, and the Name attribute when present.
QString childKey(const QDomElement &e)
{
    return e.hasAttribute(QStringLiteral("Name")) ? e.tagName() + QLatin1Char(':') + e.attribute(QStringLiteral("Name"))
                                                  : e.tagName();
}

// Writes a document the way the DOM's own serialiser lays it out (an element per line, text kept
// on its element's line, the given indentation per level), except that an element's attributes
// are written sorted by name. The DOM keeps attributes in a hash whose order changes with every
// process, and download files are named by the digest of their bytes: the same content must give
// the same bytes in every run.
class XmlWriter
{
public:
    XmlWriter(QTextStream &out, int indent, QTextCodec *codec) : m_out(out), m_indent(indent), m_codec(codec) {}

    // False when the document nests deeper than any file may (it would be refused on reading,
    // and its indentation alone would grow with the square of the depth); the output is then
    // incomplete and must not be used.
    bool document(const QDomDocument &doc)
    {
        for (QDomNode n = doc.firstChild(); m_ok && !n.isNull(); n = n.nextSibling())
            node(n, 0);
        return m_ok;
    }

    // One element and everything below it, laid out as it would be at that depth of a document
    // among element siblings.
    bool elementAt(const QDomElement &e, int depth)
    {
        if (depth >= MaxDepth)
            return m_ok = false;
        indentTo(depth);
        elementBody(e, depth);
        m_out << '\n';
        return m_ok;
    }

private:
    static bool isText(const QDomNode &n) { return !n.isNull() && (n.isText() || n.isCDATASection()); }

    void indentTo(int depth)
    {
        if (m_indent > 0)
            m_out << QString(depth * m_indent, QLatin1Char(' '));
    }

    void lineEnd(const QDomNode &n)
    {
        if (!isText(n.nextSibling()))
            m_out << '\n';
    }

    // Escapes markup characters; in attribute values also quotes and line ends, so they survive a
    // reading. Characters the file's encoding cannot carry become character references.
    void escaped(const QString &text, bool inAttribute)
    {
        QString out;
        out.reserve(text.size());
        CFreeNode::appendEscaped(out, text, inAttribute, m_codec);
        m_out << out;
    }

    void node(const QDomNode &n, int depth)
    {
        if (n.isElement()) {
            element(n.toElement(), depth);
        } else if (n.isCDATASection()) {
            m_out << "<![CDATA[" << n.nodeValue() << "]]>";
        } else if (n.isText()) {
            escaped(n.nodeValue(), false);
        } else if (n.isComment()) {
            if (!isText(n.previousSibling()))
                indentTo(depth);
            m_out << "<!--" << n.nodeValue() << "-->";
            lineEnd(n);
        } else if (n.isProcessingInstruction()) {
            const QDomProcessingInstruction pi = n.toProcessingInstruction();
            // No space before an empty data: the reader refuses "<?a¾b ?>" where it took "<?a¾b?>"
            // (a target it splits at a character that cannot be in a name), and the saved file
            // would not open again.
            m_out << "<?" << pi.target();
            if (!pi.data().isEmpty())
                m_out << ' ' << pi.data();
            m_out << "?>";
            lineEnd(n);
        } else if (n.isDocumentType()) {
            const QDomDocumentType dt = n.toDocumentType();
            m_out << "<!DOCTYPE " << dt.name();
            if (!dt.publicId().isEmpty())
                m_out << " PUBLIC \"" << dt.publicId() << "\" \"" << dt.systemId() << '"';
            else if (!dt.systemId().isEmpty())
                m_out << " SYSTEM \"" << dt.systemId() << '"';
            if (!dt.internalSubset().isEmpty())
                m_out << " [" << dt.internalSubset() << ']';
            m_out << ">\n";
        } else if (n.isEntityReference()) {
            m_out << '&' << n.nodeName() << ';';
        }
    }

    void element(const QDomElement &e, int depth)
    {
        if (depth >= MaxDepth) {
            m_ok = false;
            return;
        }
        if (!isText(e.previousSibling()))
            indentTo(depth);
        elementBody(e, depth);
        lineEnd(e);
    }

    // The element from its start tag to its end tag, without the indentation before it and the
    // line end after it.
    void elementBody(const QDomElement &e, int depth)
    {
        m_out << '<' << e.tagName();
        const QDomNamedNodeMap attrs = e.attributes();
        QVector<QPair<QString, QString>> sorted;
        sorted.reserve(attrs.count());
        for (int i = 0; i < attrs.count(); ++i) {
            const QDomAttr a = attrs.item(i).toAttr();
            sorted.append(qMakePair(a.name(), a.value()));
        }
        std::sort(sorted.begin(), sorted.end());
        for (const auto &a : sorted) {
            m_out << ' ' << a.first << "=\"";
            escaped(a.second, true);
            m_out << '"';
        }
        const QDomNode first = e.firstChild();
        if (first.isNull()) {
            m_out << "/>";
        } else {
            m_out << '>';
            if (!isText(first))
                m_out << '\n';
            for (QDomNode c = first; m_ok && !c.isNull(); c = c.nextSibling())
                node(c, depth + 1);
            if (!isText(e.lastChild()))
                indentTo(depth);
            m_out << "</" << e.tagName() << '>';
        }
    }

    QTextStream &m_out;
    int m_indent;
    QTextCodec *m_codec;
    bool m_ok = true;
};

// The encoding a document's own declaration names, or null.
QTextCodec *declaredCodec(const QDomDocument &doc)
{
    const QDomNode first = doc.firstChild();
    if (!first.isProcessingInstruction() || first.toProcessingInstruction().target() != QLatin1String("xml"))
        return nullptr;
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch m = encoding.match(first.toProcessingInstruction().data());
    return m.hasMatch() ? QTextCodec::codecForName(m.captured(1).toLatin1()) : nullptr;
}

} // namespace

void CFreeNode::appendEscaped(QString &out, const QString &text, bool inAttribute, QTextCodec *codec)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += inAttribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        case '\n': out += inAttribute ? QLatin1String("&#xa;") : QLatin1String("\n"); break;
        case '\r': out += inAttribute ? QLatin1String("&#xd;") : QLatin1String("\r"); break;
        case '\t': out += inAttribute ? QLatin1String("&#x9;") : QLatin1String("\t"); break;
        default:
            if (codec && !c.isSurrogate() && !codec->canEncode(c))
                out += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
}

CFreeNode::CFreeNode(const QString &rootTag)
{
    element = document.createElement(rootTag);
    document.appendChild(element);
    cursor = element;
}

CFreeNode::CFreeNode(const QDomDocument &doc, const QDomElement &elem)
    : document(doc), element(elem), cursor(elem)
{
}

CFreeNode::~CFreeNode() = default;

CFreeNode *CFreeNode::wrap(const QDomElement &elem) const
{
    return new CFreeNode(document, elem);
}

void CFreeNode::setText(const QString &text)
{
    bool done = false;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isText()) // CDATA sections are text nodes too
            continue;
        n.setNodeValue(done ? QString() : text);
        done = true;
    }
    if (!done)
        element.appendChild(document.createTextNode(text));
}

QString CFreeNode::toString()
{
    QString text;
    QTextStream out(&text);
    const bool written = XmlWriter(out, 1, nullptr).document(document);
    out.flush();
    if (!written || out.status() != QTextStream::Ok)
        return QString();
    return text;
}

QString CFreeNode::elementText(int depth)
{
    QString text;
    QTextStream out(&text);
    const bool written = XmlWriter(out, 1, nullptr).elementAt(element, depth);
    out.flush();
    if (!written || out.status() != QTextStream::Ok)
        return QString();
    return text;
}

QString CFreeNode::fileLayoutText()
{
    QString text;
    QTextStream out(&text);
    const bool written = XmlWriter(out, FileIndent, nullptr).document(document);
    out.flush();
    if (!written || out.status() != QTextStream::Ok)
        return QString();
    return text;
}

QString CFreeNode::fileLayoutElementText(int depth)
{
    QString text;
    QTextStream out(&text);
    const bool written = XmlWriter(out, FileIndent, nullptr).elementAt(element, depth);
    out.flush();
    if (!written || out.status() != QTextStream::Ok)
        return QString();
    return text;
}

bool CFreeNode::setContent(const QString &xml)
{
    // Parse aside first: QDomDocument clears itself when parsing fails, and the shared document must
    // survive a broken text untouched.
    if (xml.size() > MaxBytes || !safeToParse(xml))
        return false;
    QDomDocument probe;
    if (!probe.setContent(xml, false))
        return false;
    document.setContent(xml, false);
    element = document.documentElement();
    return true;
}

QString CFreeNode::text()
{
    return element.text();
}

QString CFreeNode::attribute(const QString &name)
{
    return element.attribute(name);
}

void CFreeNode::setAttribute(const QString &name, const QString &value)
{
    element.setAttribute(name, value);
}

QString CFreeNode::tagName()
{
    return element.tagName();
}

int CFreeNode::childCount()
{
    int count = 0;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        ++count;
    return count;
}

int CFreeNode::attributeCount()
{
    return element.attributes().count();
}

void CFreeNode::removeChild(CFreeNode *other)
{
    if (!other || other->cursor.isNull() || other->cursor.parentNode() != element)
        return;
    element.removeChild(other->cursor);
}

bool CFreeNode::hasAttribute(const QString &name)
{
    return element.hasAttribute(name);
}

CFreeNode *CFreeNode::addChild(const QString &tag)
{
    cursor = document.createElement(tag);
    element.appendChild(cursor);
    return wrap(cursor);
}

CFreeNode *CFreeNode::appendChild(CFreeNode *other)
{
    if (!other || other->cursor.isNull())
        return nullptr;
    // An element of another document cannot move here; a copy of it is appended instead.
    if (other->cursor.ownerDocument() == document)
        cursor = other->cursor;
    else
        cursor = document.importNode(other->cursor, true).toElement();
    element.appendChild(cursor);
    return wrap(cursor);
}

CFreeNode *CFreeNode::makePath(const QString &path)
{
    QDomElement e = element;
    bool searching = true;
    for (const QString &piece : path.split(QLatin1Char('/'))) {
        // An element with an empty tag cannot be written as well-formed XML, so an empty piece that
        // matches nothing creates nothing and the path goes on from where it stands.
        if (searching) {
            QDomElement found = firstChildTagged(e, piece);
            if (!found.isNull()) {
                e = found;
                continue;
            }
            searching = false;
        }
        if (piece.isEmpty())
            continue;
        QDomElement created = document.createElement(piece);
        e.appendChild(created);
        e = created;
    }
    cursor = e;
    return wrap(cursor);
}

CFreeNode *CFreeNode::childAt(int n)
{
    if (n < 0)
        return nullptr;
    int i = 0;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++i) {
        if (i == n) {
            cursor = e;
            return wrap(cursor);
        }
    }
    return nullptr;
}

QDomElement CFreeNode::lastChildElement() const
{
    return element.lastChildElement();
}

QString CFreeNode::childElementsText(const QDomElement &after, int depth)
{
    QString text;
    QTextStream out(&text);
    XmlWriter writer(out, FileIndent, nullptr);
    for (QDomNode n = after.isNull() ? element.firstChild() : after.nextSibling(); !n.isNull(); n = n.nextSibling()) {
        // Text, a comment or an instruction beside them changes their layout.
        if (!n.isElement() || !writer.elementAt(n.toElement(), depth))
            return QString();
    }
    out.flush();
    if (out.status() != QTextStream::Ok)
        return QString();
    return text;
}

void CFreeNode::removeChildrenAfter(const QDomElement &after)
{
    QDomNode n = after.isNull() ? element.firstChild() : after.nextSibling();
    while (!n.isNull()) {
        const QDomNode next = n.nextSibling();
        element.removeChild(n);
        n = next;
    }
}

CFreeNode *CFreeNode::lastChild()
{
    QDomElement e = element.lastChildElement();
    if (e.isNull())
        return nullptr;
    cursor = e;
    return wrap(cursor);
}

CFreeNode *CFreeNode::nextSibling()
{
    const QDomElement e = element.nextSiblingElement();
    if (e.isNull())
        return nullptr;
    return wrap(e);
}

CFreeNode *CFreeNode::firstChild()
{
    QDomElement e = element.firstChildElement();
    if (e.isNull())
        return nullptr;
    cursor = e;
    return wrap(cursor);
}

bool CFreeNode::isValid()
{
    return !element.isNull() && element.isElement();
}

bool CFreeNode::readFileBytes(const QString &path, QByteArray *bytes)
{
    // Only a regular file is read: a pipe named as a project would hold the open until a writer
    // came, and a device could feed bytes without end.
    QFile file(path);
    if (!openRegularFile(file))
        return false;
    if (file.size() > MaxBytes)
        return false;
    // Read in pieces and counted, rather than trusting the size: the file may grow while it is read.
    bytes->clear();
    char piece[64 * 1024];
    for (;;) {
        const qint64 n = file.read(piece, sizeof piece);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (bytes->size() + n > MaxBytes)
            return false;
        bytes->append(piece, int(n));
    }
    file.close();
    return safeToParse(*bytes);
}

bool CFreeNode::loadFile(const QString &path)
{
    QByteArray bytes;
    if (!readFileBytes(path, &bytes))
        return false;
    // The encoding comes from the declaration or byte-order mark, UTF-8 without either.
    QDomDocument probe;
    if (!probe.setContent(bytes, false))
        return false;
    document.setContent(bytes, false);
    element = document.documentElement();
    cursor = element;
    return true;
}

QByteArray CFreeNode::fileBytes()
{
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    // UTF-8 unless the document carries its own declaration naming another encoding; no declaration is added.
    QTextCodec *codec = declaredCodec(document);
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    out.setCodec(codec);
    out.setGenerateByteOrderMark(false);
    const bool written = XmlWriter(out, FileIndent, codec).document(document);
    out.flush();
    // A stream that could not take everything (the buffer's size limit) leaves a cut or empty text.
    if (!written || out.status() != QTextStream::Ok)
        return QByteArray();
    return bytes;
}

namespace {

bool writeDocumentBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return commitSaveFile(file);
}

} // namespace

bool CFreeNode::saveFile(const QString &path)
{
    // Serialised before the file is touched: a document that cannot be written out whole never
    // replaces what is on disk.
    const QByteArray bytes = fileBytes();
    if (bytes.isEmpty())
        return false;
    return writeDocumentBytes(path, bytes);
}

bool CFreeNode::saveFileIfChanged(const QString &path)
{
    return saveBytesIfChanged(path, fileBytes());
}

bool CFreeNode::saveBytesIfChanged(const QString &path, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    const QFileInfo there(path);
    if (there.isFile() && !there.isSymLink() && there.size() == bytes.size()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            return true;
    }
    return writeDocumentBytes(path, bytes);
}

CFreeNode *CFreeNode::cloneElement()
{
    QDomDocument doc;
    if (!element.isNull())
        doc.appendChild(doc.importNode(element, true));
    return new CFreeNode(doc, doc.documentElement());
}

CFreeNode *CFreeNode::cloneElementHollow(const QString &hollowTag)
{
    QDomDocument doc;
    if (!element.isNull()) {
        QDomNode copy = doc.importNode(element, false);
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const bool hollow = child.isElement() && child.toElement().tagName() == hollowTag;
            copy.appendChild(doc.importNode(child, !hollow));
        }
        doc.appendChild(copy);
    }
    return new CFreeNode(doc, doc.documentElement());
}

void CFreeNode::restoreUnknown(CFreeNode *kept, const QStringList &readKeys)
{
    if (!kept || kept->element.isNull() || element.isNull())
        return;
    const QDomNamedNodeMap attrs = kept->element.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        if (!element.hasAttribute(a.name()))
            element.setAttribute(a.name(), a.value());
    }

    QHash<QString, QVector<QDomElement>> written; // the children written here, by key
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        written[childKey(e)].append(e);
    const QSet<QString> read(readKeys.begin(), readKeys.end());

    // A kept child goes after the written child that stands where the nearest earlier kept child
    // stood: the same key, and of a repeated key the same occurrence (or the last one left).
    QHash<QString, int> seen;
    QDomNode anchor;                // null: before everything written
    QHash<QString, QDomNode> lastPut; // per anchor, the last child put back after it
    QString anchorId;
    for (QDomElement k = kept->element.firstChildElement(); !k.isNull(); k = k.nextSiblingElement()) {
        const QString key = childKey(k);
        const int occurrence = seen[key]++;
        const auto found = written.constFind(key);
        if (found != written.constEnd()) {
            const int at = qMin(occurrence, found->size() - 1);
            anchor = found->at(at);
            anchorId = key + QLatin1Char('#') + QString::number(at);
            continue;
        }
        if (read.contains(key))
            continue; // read by this version and not written any more: it was removed
        QDomNode copy = document.importNode(k, true);
        const QDomNode after = lastPut.contains(anchorId) ? lastPut.value(anchorId) : anchor;
        if (!after.isNull())
            element.insertAfter(copy, after);
        else if (element.hasChildNodes())
            element.insertBefore(copy, element.firstChild());
        else
            element.appendChild(copy);
        lastPut.insert(anchorId, copy);
    }
}

CFreeNode *CFreeNode::findPath(const QString &path)
{
    cursor = element;
    for (const QString &piece : path.split(QLatin1Char('/'))) {
        cursor = firstChildTagged(cursor, piece);
        if (cursor.isNull())
            return nullptr;
    }
    return wrap(cursor);
}

QString CFreeNode::attributeName(int n)
{
    const QDomNamedNodeMap attrs = element.attributes();
    if (n < 0 || n >= attrs.count())
        return QString();
    return attrs.item(n).nodeName();
}

QList<CFreeNode *> *CFreeNode::children(const QString &tag)
{
    auto *list = new QList<CFreeNode *>;
    if (tag.isEmpty())
        return list;
    for (QDomElement e = element.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
        cursor = e;
        list->append(wrap(e));
    }
    return list;
}
