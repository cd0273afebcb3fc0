#ifndef CFREENODE_H
#define CFREENODE_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

class QTextCodec;

// A handle on one element of an XML document held in memory. Every operation that reaches another
// element returns a new heap CFreeNode that shares the document; the caller owns and deletes it, and
// deleting a wrapper never removes anything from the document.
//
// Paths are tags joined by "/"; empty pieces are kept and an empty piece matches the first child element.
// Files are read and written whole: UTF-8, four spaces of indentation, no declaration and no byte-order mark.
class CFreeNode
{
public:
    // Limits of what loadFile and setContent take: deeper nesting of elements, a bigger text or a
    // document type declaration is refused like text that is not well-formed.
    static constexpr int MaxDepth = 256;
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    // The bytes of the file at path as loadFile takes them: a regular file of at most MaxFileBytes
    // whose XML keeps within MaxDepth and declares no document type; false for any other.
    static bool readFileBytes(const QString &path, QByteArray *bytes);

    explicit CFreeNode(const QString &rootTag);
    virtual ~CFreeNode();

    virtual void setText(const QString &text);
    // Empty when the document cannot be written out whole (see saveFile).
    virtual QString toString();
    // This element and everything below it as toString writes it at that depth of a
    // document, among element siblings: from its indentation to its line end. Empty when it
    // cannot be written out whole.
    QString elementText(int depth);
    // The indentation per level of the files saveFile writes.
    static constexpr int FileIndent = 4;
    // The document, and one element of it at a depth, laid out as saveFile lays it out, as text
    // (no encoding applied); empty when it cannot be written out whole.
    QString fileLayoutText();
    QString fileLayoutElementText(int depth);
    // Appends text escaped as these writers escape it: markup characters always, and in an
    // attribute value also quotes and line ends; with a codec, characters it cannot carry become
    // character references. For elements written as text beside a document (a table's lines).
    static void appendEscaped(QString &out, const QString &text, bool inAttribute, QTextCodec *codec = nullptr);
    virtual bool setContent(const QString &xml);
    virtual QString text();
    virtual QString attribute(const QString &name);
    virtual void setAttribute(const QString &name, const QString &value);
    virtual QString tagName();
    virtual int childCount();
    virtual int attributeCount();
    virtual void removeChild(CFreeNode *other);
    virtual bool hasAttribute(const QString &name);
    virtual CFreeNode *addChild(const QString &tag);
    // Moves other's cursor element here; an element of another document is copied instead.
    virtual CFreeNode *appendChild(CFreeNode *other);
    virtual CFreeNode *makePath(const QString &path);
    virtual CFreeNode *childAt(int n);
    virtual CFreeNode *firstChild();
    // The last child element (null when there is none), without walking the others: a writer that
    // adds children one after another tells by it whether a step added any.
    QDomElement lastChildElement() const;
    CFreeNode *lastChild();
    // The child elements after `after` (all of them when it is null), each laid out as
    // fileLayoutElementText writes it at depth, joined; empty when there is none, when anything
    // but elements lies there or one cannot be written out whole.
    QString childElementsText(const QDomElement &after, int depth);
    // Removes the child nodes after `after` (all of them when it is null): a writer that puts
    // their text (childElementsText) in their place later holds a large document a part at a time.
    void removeChildrenAfter(const QDomElement &after);
    // The element after this one among its parent's child elements, null after the last: with
    // firstChild, a walk over children that costs one step each, where childAt walks from the first.
    CFreeNode *nextSibling();
    virtual bool isValid();
    // Whether the file was read and well-formed within the limits above; otherwise the document is
    // left as it was.
    virtual bool loadFile(const QString &path);
    // Writes through a temporary file that replaces the target only once complete; false when nothing
    // was written (the old file, if any, is then untouched), also for a document nested deeper than
    // MaxDepth.
    virtual bool saveFile(const QString &path);
    // saveFile, except that a regular file holding these very bytes already is left as it is: no
    // write, no sync, no new file under the name.
    bool saveFileIfChanged(const QString &path);
    // The bytes saveFile writes; empty when the document cannot be written out whole.
    QByteArray fileBytes();
    // saveFileIfChanged for bytes made elsewhere; false for none.
    static bool saveBytesIfChanged(const QString &path, const QByteArray &bytes);
    virtual CFreeNode *findPath(const QString &path);
    virtual QString attributeName(int n);

    // One new wrapper per direct child element whose tag is exactly tag, in document order.
    // Never null; the caller owns the list and its wrappers.
    QList<CFreeNode *> *children(const QString &tag);

    // A copy of this element and everything below it, as the root of a new document of its own.
    // The caller owns it.
    CFreeNode *cloneElement();
    // The same, with every child element tagged hollowTag copied without anything inside it (its
    // attributes kept): for a copy kept for the places of children whose contents are kept
    // elsewhere, at the cost of the rest alone.
    CFreeNode *cloneElementHollow(const QString &hollowTag);
    // Gives this element back what kept (an earlier copy of the element as it was read) holds and
    // this element lacks: its attributes that are missing here, and its child elements whose key is
    // neither in readKeys nor the key of a child written here. A child's key is its tag, followed by
    // ":" and its "Name" attribute when it has one ("Attribute:Width", "List:PeriodList", "Node").
    // Each child comes back in its place: right after the child written here that has the key (and,
    // of a repeated key, the occurrence) of the nearest earlier kept child that was written again,
    // or first when there is none.
    void restoreUnknown(CFreeNode *kept, const QStringList &readKeys);

protected:
    CFreeNode(const QDomDocument &doc, const QDomElement &elem);
    CFreeNode *wrap(const QDomElement &elem) const;

    QDomDocument document;
    QDomElement element;
    QDomElement cursor;
};

#endif // CFREENODE_H
