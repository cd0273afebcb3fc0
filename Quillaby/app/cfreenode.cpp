#include "cfreenode.h"

#include <QDomNamedNodeMap>
#include <QDomNodeList>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>

namespace {

// The first child element of parent whose tag is tag; an empty tag takes the first child element.
QDomElement firstChildTagged(const QDomElement &parent, const QString &tag)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (tag.isEmpty() || e.tagName() == tag)
            return e;
    }
    return QDomElement();
}

} // namespace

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
    return document.toString(1);
}

bool CFreeNode::setContent(const QString &xml)
{
    // Parse aside first: QDomDocument clears itself when parsing fails, and the shared document must
    // survive a broken text untouched.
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
    cursor = other->cursor;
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

bool CFreeNode::loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    // The encoding comes from the declaration or byte-order mark, UTF-8 without either.
    QDomDocument probe;
    if (!probe.setContent(bytes, false))
        return false;
    document.setContent(bytes, false);
    element = document.documentElement();
    cursor = element;
    return true;
}

bool CFreeNode::saveFile(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out.setCodec(QTextCodec::codecForName("UTF-8"));
    out.setGenerateByteOrderMark(false);
    // UTF-8 unless the document carries its own declaration naming another encoding; no declaration is added.
    document.save(out, 4);
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
