#include "ledsizecache.h"

#include "cfreenode.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledtable.h"
#include "leddownfolder.h"
#include "picturereader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

namespace {

struct SizeEntry
{
    qint64 size = 0;
    QStringList files;
    // The pictures the rendering read besides the files the object names (those inside a text),
    // each as it was then: a changed one makes the size stale although the object is not.
    QVector<QPair<QString, FileStamp>> pictures;
};

// Keyed by the MD5 of the object's state, so equal content shares one entry and a changed object
// simply misses. Bounded: the whole table is dropped when it grows past this.
constexpr int maxEntries = 1024;
QHash<QByteArray, SizeEntry> gSizes;
int gComputations = 0;

// Adds the node's texts and attribute values that name an existing file, with that file's size
// and modification time. False when such a file changed too recently to be trusted.
bool addNamedFiles(CFreeNode *node, QCryptographicHash &hash)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool ok = true;
    auto addValue = [&](const QString &value) {
        if (value.isEmpty() || value.size() > 4096)
            return;
        const QFileInfo info(value);
        if (!info.isFile())
            return;
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        if (now - modified < 2000)
            ok = false;
        hash.addData(QStringLiteral("\n%1|%2|%3").arg(info.absoluteFilePath()).arg(info.size()).arg(modified).toUtf8());
    };
    for (int i = 0; i < node->attributeCount(); ++i)
        addValue(node->attribute(node->attributeName(i)));
    const int count = node->childCount();
    if (count == 0)
        addValue(node->text());
    for (int i = 0; i < count && ok; ++i) {
        std::unique_ptr<CFreeNode> child(node->childAt(i));
        if (child && !addNamedFiles(child.get(), hash))
            ok = false;
    }
    return ok;
}

// The MD5 of the state that the download files are made from; empty when it cannot be trusted.
QByteArray stateKey(const char *kind, int width, int height, const std::function<void(CFreeNode *)> &save)
{
    CFreeNode root(QStringLiteral("State"));
    // A table's lines go in beside the document, from their fields: through the document, a table
    // of thousands of cells took seconds (and every cell's values were looked up as files, which
    // no table reads: pictures its cells draw are noted by the render itself), and as the lines'
    // text 0.15 s for 1000 x 32 cells, twice for each size counted; by the MD5 of their fields,
    // 20 to 40 ms. The key the table keeps while its lines are unchanged stands for them.
    CLedTableWidget::LinesSplice splice;
    save(&root);
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(kind);
    hash.addData(QByteArray::number(width) + 'x' + QByteArray::number(height));
    hash.addData(root.toString().toUtf8());
    for (const CLedTableWidget *table : splice.tables())
        hash.addData(table->linesKey());
    if (!addNamedFiles(&root, hash))
        return QByteArray();
    return hash.result();
}

bool stillInDown(const SizeEntry &entry)
{
    for (const QString &f : entry.files) {
        if (!f.isEmpty() && !QFileInfo::exists(gDownDir + f))
            return false;
    }
    return true;
}

bool picturesUnchanged(const SizeEntry &entry)
{
    for (const auto &p : entry.pictures) {
        if (!(fileStampOf(p.first) == p.second))
            return false;
    }
    return true;
}

qint64 lookUp(const QByteArray &before, const std::function<qint64()> &compute,
              const std::function<QByteArray()> &keyAfter, const std::function<QStringList()> &files)
{
    if (!before.isEmpty()) {
        const auto it = gSizes.constFind(before);
        if (it != gSizes.constEnd() && stillInDown(*it) && picturesUnchanged(*it))
            return it->size;
    }
    ++gComputations;
    SizeEntry entry;
    {
        const PictureReadLog read;
        entry.size = compute();
        entry.files = files();
        entry.pictures = read.files();
    }
    // Preparing the files records their names in the object, so its state after the computation
    // is what the next selection will see.
    const QByteArray after = keyAfter();
    if (!after.isEmpty()) {
        if (gSizes.size() >= maxEntries)
            gSizes.clear();
        gSizes.insert(after, entry);
    }
    return entry.size;
}

} // namespace

qint64 cachedDownFilesSize(CLedRegion *region)
{
    if (!region)
        return 0;
    auto key = [region]() {
        return stateKey("region", region->width(), region->height(),
                        [region](CFreeNode *n) { region->saveToXml(n); });
    };
    return lookUp(
        key(), [region]() { return region->downFilesSize(false); }, key,
        [region]() {
            QStringList files;
            region->appendDownFiles(files);
            return files;
        });
}

qint64 cachedDownFilesSize(CLedProgram *program)
{
    if (!program)
        return 0;
    auto key = [program]() {
        return stateKey("program", program->width(), program->height(),
                        [program](CFreeNode *n) {
                            program->saveToXml(n);
                            // Which region is selected does not change the files.
                            std::unique_ptr<CFreeNode> node(n->firstChild());
                            if (node)
                                node->setAttribute(QStringLiteral("Type"), QString());
                        });
    };
    return lookUp(
        key(), [program]() { return program->downFilesSize(false); }, key,
        [program]() {
            QStringList files;
            program->appendDownFiles(files);
            return files;
        });
}

void clearDownSizeCache()
{
    gSizes.clear();
}

int downSizeComputations()
{
    return gComputations;
}
