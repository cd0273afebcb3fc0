// Fuzz target of the reader of the editor's own XML files (projects, language files, the download
// index and list, the conversion record, the parameter-file map): any bytes are either refused,
// leaving the reader's document as it was, or read into a document that is saved and read back
// whole. Nothing crashes, aborts or runs out of memory on the way.
#include "cfreenode.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

// What the readers do with a document: the language texts under "Global", the keys of a node and
// its child nodes, a path through the first children.
void walk(CFreeNode &doc)
{
    std::unique_ptr<CFreeNode> global(doc.findPath(QStringLiteral("Global")));
    if (global) {
        std::unique_ptr<QList<CFreeNode *>> none(global->children(QString()));
        check(none->isEmpty());
        for (int i = 0, n = global->childCount(); i < n; ++i) {
            std::unique_ptr<CFreeNode> child(global->childAt(i));
            check(child != nullptr);
            child->text();
        }
    }
    std::unique_ptr<QList<CFreeNode *>> keys(doc.children(QStringLiteral("Attribute")));
    for (CFreeNode *key : *keys) {
        key->attribute(QStringLiteral("Name"));
        key->text();
    }
    qDeleteAll(*keys);
    std::unique_ptr<QList<CFreeNode *>> nodes(doc.children(QStringLiteral("Node")));
    qDeleteAll(*nodes);
    std::unique_ptr<CFreeNode> deep(doc.findPath(QStringLiteral("///")));
    for (int i = 0, n = doc.attributeCount(); i < n; ++i)
        check(!doc.attributeName(i).isEmpty());
}
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    check(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in.led"));
    const QString out = dir.filePath(QStringLiteral("out.led"));
    {
        QFile f(in);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    CFreeNode doc(QStringLiteral("Node"));
    if (!doc.loadFile(in)) {
        // Refused: the reader finds its own empty root, as for a missing file.
        check(doc.tagName() == QLatin1String("Node") && doc.childCount() == 0 && doc.attributeCount() == 0);
        return 0;
    }
    walk(doc);

    // Saved and read back, the document keeps its root and its children, and from then on saving
    // and reading change nothing. (The first round may still normalise, as any XML reader does: a
    // carriage return in a text comes back as a line feed.) The bytes are the ones saveFile
    // writes; its synced replacement of the file would only slow the search.
    const QByteArray first = doc.fileBytes();
    check(!first.isEmpty());
    check(writeFile(out, first));
    CFreeNode back(QStringLiteral("Other"));
    check(back.loadFile(out));
    check(back.tagName() == doc.tagName() && back.childCount() == doc.childCount()
          && back.attributeCount() == doc.attributeCount());
    walk(back);
    const QByteArray second = back.fileBytes();
    check(!second.isEmpty());
    check(writeFile(out, second));
    CFreeNode again(QStringLiteral("Other"));
    check(again.loadFile(out));
    check(again.fileBytes() == second);
    return 0;
}
