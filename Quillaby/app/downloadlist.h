#ifndef DOWNLOADLIST_H
#define DOWNLOADLIST_H

#include <QString>
#include <QStringList>

class CFreeNode;

// The file list of a download: the XML file that names every file a controller fetches from the
// download folder, with their total size. The export writes it, the device centre and the server
// upload read it, the upgrade writes one of its own.

// Writes the file list of the entries into folder (which ends in "/"): a root "Node" with Level 9
// and Type 0, one Attribute "Path" per entry holding its first comma-separated field (with the
// attribute Url = the second field when the entry has exactly three fields), then "AllFileSize",
// the 64-bit sum of the named files' sizes. The file is named by the MD5 of its content + ".xml";
// that name is returned, or an empty text when the list could not be written. Entries whose first
// field is empty name no file and are left out.
QString saveForDownLoad(QStringList *entries, const QString &folder);

// Stores the document in folder (which ends in "/") under the MD5 of its bytes + ".xml", written
// whole before it takes the name; when a file of that name is there already (the same document),
// nothing is written. The name, or an empty text when the document could not be written.
QString saveByContentName(CFreeNode &root, const QString &folder);
// The same for a document's bytes made elsewhere (empty bytes are refused).
QString saveBytesByContentName(const QByteArray &bytes, const QString &folder);

// Reads a file list: the distinct Path texts in file order joined by "," and AllFileSize. A
// missing file leaves both outputs untouched and gives false; a file that is not well-formed XML
// gives empty names, a size of 0 and false.
bool loadDownLoadList(const QString &path, QString &names, qint64 *size);

#endif // DOWNLOADLIST_H
