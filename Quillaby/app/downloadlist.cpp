/*
 * Writes and reads the XML list of files to download, and stores documents under names made from
 * their own MD5. Writing builds the node tree in memory, turns it into bytes and hands them to the
 * storing step, which skips the write when the file on disk still matches its name. That check
 * uses the digest records of filehelpers first and reads the file only when they give no match.
 * Reading walks the same tree back into a comma-joined list of names and a total size.
 */
#include "downloadlist.h"

#include "cfreenode.h"
#include "filehelpers.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <memory>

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
            // split() returns at least one field even for an empty entry, so at(0) is valid here.
            if (fields.at(0).isEmpty())
                continue;
            std::unique_ptr<CFreeNode> item(root.addChild(QStringLiteral("Attribute")));
            item->setAttribute(QStringLiteral("Name"), QStringLiteral("Path"));
            item->setText(fields.at(0));
            // "a.png,u,x" gets Url "u"; "a.png,u" has two fields and gets none.
            if (fields.size() == 3)
                item->setAttribute(QStringLiteral("Url"), fields.at(1));
            // The name is appended to the folder as it stands. A file that is not there stays in
            // the list but adds nothing to the total.
            const QFileInfo info(folder + fields.at(0));
            if (info.isFile())
                total += info.size();
        }
    }
    std::unique_ptr<CFreeNode> size(root.addChild(QStringLiteral("Attribute")));
    size->setAttribute(QStringLiteral("Name"), QStringLiteral("AllFileSize"));
    size->setText(QString::number(total));

    return saveByContentName(root, folder);
}

QString saveByContentName(CFreeNode &root, const QString &folder)
{
    return saveBytesByContentName(root.fileBytes(), folder);
}

QString saveBytesByContentName(const QByteArray &bytes, const QString &folder)
{
    if (bytes.isEmpty()) {
        qDebug() << "saveByContentName: the document cannot be written out";
        return QString();
    }
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    const QString name = md5 + QStringLiteral(".xml");
    // The same document is there already: an unchanged export writes nothing. One cut short or
    // changed on disk since is written again; it would be sent under a name it no longer holds.
    // (A folder of that name is no document, and writing over it fails below.)
    const QString path = folder + name;
    if (QFileInfo(path).isFile()) {
        // The recorded digest counts only while the file's stamp is unchanged, so a match spares
        // reading the file; otherwise its content is hashed below.
        if (knownFileDigest(path) == md5)
            return name;
        if (QString::fromLatin1(getFileMd5(path).toHex()) == md5) {
            rememberFileDigest(path, md5);
            return name;
        }
        qDebug() << "saveByContentName: writing again a document whose bytes do not match its name" << path;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !commitSaveFile(file)) {
        qDebug() << "saveByContentName: cannot write" << path;
        return QString();
    }
    // Must follow the commit: the record takes its stamp from the file now standing at path.
    rememberFileDigest(path, md5);
    return name;
}

bool loadDownLoadList(const QString &path, QString &names, qint64 *size)
{
    if (!QFile::exists(path))
        return false;
    CFreeNode root(QStringLiteral("Node"));
    const bool read = root.loadFile(path);
    qint64 total = 0;
    QStringList list;
    QSet<QString> listed;
    if (read) {
        // One step a child and a set of the names: a list of many thousand files is read in one pass.
        for (std::unique_ptr<CFreeNode> child(root.firstChild()); child; child.reset(child->nextSibling())) {
            if (!child->hasAttribute(QStringLiteral("Name")))
                continue;
            const QString key = child->attribute(QStringLiteral("Name"));
            if (key == QLatin1String("Path")) {
                const QString name = child->text();
                if (!listed.contains(name)) {
                    listed.insert(name);
                    list << name;
                }
            } else if (key == QLatin1String("AllFileSize")) {
                bool ok = false;
                const qint64 v = child->text().trimmed().toLongLong(&ok, 10);
                // Text that is not a number counts as 0, and a later AllFileSize replaces an
                // earlier one.
                total = ok ? v : 0;
            }
        }
    }
    // The comma is unambiguous for lists from saveForDownLoad, which cuts each name at its first
    // comma.
    names = list.join(QLatin1Char(','));
    if (size)
        *size = total;
    return read;
}
