#ifndef CFREENODE_H
#define CFREENODE_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

// A handle on one element of an XML document held in memory. Every operation that reaches another
// element returns a new heap CFreeNode that shares the document; the caller owns and deletes it, and
// deleting a wrapper never removes anything from the document.
//
// Paths are tags joined by "/"; empty pieces are kept and an empty piece matches the first child element.
// Files are read and written whole: UTF-8, four spaces of indentation, no declaration and no byte-order mark.
class CFreeNode
{
public:
    explicit CFreeNode(const QString &rootTag);
    virtual ~CFreeNode();

    virtual void setText(const QString &text);
    virtual QString toString();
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
    virtual CFreeNode *appendChild(CFreeNode *other);
    virtual CFreeNode *makePath(const QString &path);
    virtual CFreeNode *childAt(int n);
    virtual CFreeNode *firstChild();
    virtual bool isValid();
    // Whether the file was read and well-formed; otherwise the document is left as it was.
    virtual bool loadFile(const QString &path);
    // Writes through a temporary file that replaces the target only once complete; false when nothing
    // was written (the old file, if any, is then untouched).
    virtual bool saveFile(const QString &path);
    virtual CFreeNode *findPath(const QString &path);
    virtual QString attributeName(int n);

    // One new wrapper per direct child element whose tag is exactly tag, in document order.
    // Never null; the caller owns the list and its wrappers.
    QList<CFreeNode *> *children(const QString &tag);

protected:
    CFreeNode(const QDomDocument &doc, const QDomElement &elem);
    CFreeNode *wrap(const QDomElement &elem) const;

    QDomDocument document;
    QDomElement element;
    QDomElement cursor;
};

#endif // CFREENODE_H
