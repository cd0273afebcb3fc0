#include "leddownload.h"

#include "cfreenode.h"
#include "cledregion.h"
#include "leddownfolder.h"
#include "ledxmlnodes.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

// Moves a freshly written temporary file to the name of its content. When that name exists it
// already holds the same bytes and the temporary file goes. Empty on failure.
QString renameToContent(const QString &folder, const QString &tmpName)
{
    const QString tmp = folder + tmpName;
    const QString md5 = fileMd5Hex(tmp);
    if (md5.isEmpty()) {
        QFile::remove(tmp);
        return QString();
    }
    const QString name = md5 + QStringLiteral(".xml");
    if (QFile::exists(folder + name)) {
        QFile::remove(tmp);
        return name;
    }
    if (!QFile::rename(tmp, folder + name)) {
        qDebug() << "cannot rename" << tmp << "to" << folder + name;
        QFile::remove(tmp);
        return QString();
    }
    return name;
}

} // namespace

QString saveForDownLoad(QStringList *entries, const QString &folder)
{
    qDebug() << "saveForDownLoad";
    CFreeNode root(QStringLiteral("Node"));
    root.setAttribute(QStringLiteral("Level"), QStringLiteral("9"));
    root.setAttribute(QStringLiteral("Type"), QStringLiteral("0"));
    qint64 total = 0;
    if (entries) {
        for (const QString &entry : *entries) {
            qDebug() << "entry" << entry;
            const QStringList fields = entry.split(QLatin1Char(','));
            if (fields.at(0).isEmpty())
                continue;
            CFreeNode *item = root.addChild(QStringLiteral("Attribute"));
            item->setAttribute(QStringLiteral("Name"), QStringLiteral("Path"));
            item->setText(fields.at(0));
            if (fields.size() == 3)
                item->setAttribute(QStringLiteral("Url"), fields.at(1));
            delete item;
            const QFileInfo info(folder + fields.at(0));
            if (info.isFile())
                total += info.size();
        }
    }
    addKey(&root, QStringLiteral("AllFileSize"), total);
    if (!root.saveFile(folder + QStringLiteral("down.xml"))) {
        qDebug() << "saveForDownLoad: cannot write" << folder + QStringLiteral("down.xml");
        return QString();
    }
    return renameToContent(folder, QStringLiteral("down.xml"));
}

bool loadDownLoadList(const QString &path, QString &names, qint64 *size)
{
    if (!QFile::exists(path))
        return false;
    CFreeNode root(QStringLiteral("Node"));
    const bool read = root.loadFile(path);
    qint64 total = 0;
    QStringList list;
    if (read) {
        for (int i = 0, n = root.childCount(); i < n; ++i) {
            CFreeNode *child = root.childAt(i);
            if (child->hasAttribute(QStringLiteral("Name"))) {
                const QString key = child->attribute(QStringLiteral("Name"));
                if (key == QLatin1String("Path")) {
                    const QString name = child->text();
                    if (!list.contains(name))
                        list << name;
                } else if (key == QLatin1String("AllFileSize")) {
                    total = readInt64(child->text());
                }
            }
            delete child;
        }
    }
    names = list.join(QLatin1Char(','));
    if (size)
        *size = total;
    return read;
}

bool recordInSaveIndex(const QString &folder, const QString &screenId, const QString &screenName,
                       const QString &listName)
{
    const QString path = folder + QStringLiteral("save.xml");
    CFreeNode root(QStringLiteral("save"));
    // An index that cannot be read starts again from the empty root.
    if (QFile::exists(path) && !root.loadFile(path))
        qDebug() << "recordInSaveIndex: starting a new index, cannot read" << path;
    CFreeNode *entry = nullptr;
    QList<CFreeNode *> *screens = root.children(QStringLiteral("Screen"));
    for (CFreeNode *s : *screens) {
        if (!entry && s->attribute(QStringLiteral("ID")) == screenId)
            entry = s;
        else
            delete s;
    }
    delete screens;
    if (!entry) {
        entry = root.addChild(QStringLiteral("Screen"));
        entry->setAttribute(QStringLiteral("ID"), screenId);
        entry->setAttribute(QStringLiteral("Name"), screenName);
    }
    entry->setText(listName.section(QLatin1Char('.'), 0, 0));
    delete entry;
    return root.saveFile(path);
}

QString savedListOf(const QString &folder, const QString &screenId)
{
    CFreeNode root(QStringLiteral("save"));
    if (!root.loadFile(folder + QStringLiteral("save.xml")))
        return QString();
    QString text;
    QList<CFreeNode *> *screens = root.children(QStringLiteral("Screen"));
    for (CFreeNode *s : *screens) {
        if (text.isEmpty() && s->attribute(QStringLiteral("ID")) == screenId)
            text = s->text();
        delete s;
    }
    delete screens;
    return text;
}

int deviceTypeCode(int kind, bool analogClock)
{
    switch (kind) {
    case LED_Type_Media: return 3;
    case LED_Type_Text: return 1;
    case LED_Type_Clock: return analogClock ? 4 : 5;
    case LED_Type_Graphic: return 2;
    case LED_Type_Timing: return 6;
    case LED_Type_Temp: return 7;
    case LED_Type_Humid: return 8;
    case LED_Type_Table: return 1;
    case LED_Type_RealTimeFresh: return 9;
    default: return -1;
    }
}
