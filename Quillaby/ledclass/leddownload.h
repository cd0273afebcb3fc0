#ifndef LEDDOWNLOAD_H
#define LEDDOWNLOAD_H

#include <QString>
#include <QStringList>

// The controller's file list and the index of exported screens in the download folder.

// Writes the file list of the entries into folder (which ends in "/"): a root "Node" with Level 9
// and Type 0, one Attribute "Path" per entry holding its first comma-separated field (with the
// attribute Url = the second field when the entry has exactly three fields), then "AllFileSize",
// the 64-bit sum of the named files' sizes. The file is named by the MD5 of its content + ".xml";
// that name is returned, or an empty text when the list could not be written. Entries whose first
// field is empty name no file and are left out.
QString saveForDownLoad(QStringList *entries, const QString &folder);

// Reads a file list: the distinct Path texts in file order joined by "," and AllFileSize. A
// missing file leaves both outputs untouched and gives false; a file that is not well-formed XML
// gives empty names, a size of 0 and false.
bool loadDownLoadList(const QString &path, QString &names, qint64 *size);

// The index "save.xml" in folder: one element "Screen" per exported screen with the attributes
// ID and Name (the name the screen had when it was first recorded) and as text the base name of
// the screen's latest file list. False when the index could not be written.
bool recordInSaveIndex(const QString &folder, const QString &screenId, const QString &screenName,
                       const QString &listName);
// The base name of the latest file list recorded for a screen, empty when there is none.
QString savedListOf(const QString &folder, const QString &screenId);

// The content type a controller's Level-3 node carries for a region kind (LED_Type_Edit): media 3,
// text 1, clock 4 (analog dial) or 5 (text clock), picture 2, timing 6, temperature 7, humidity 8,
// table 1, real-time refresh 9; -1 for a number that is no kind.
int deviceTypeCode(int kind, bool analogClock = false);

#endif // LEDDOWNLOAD_H
