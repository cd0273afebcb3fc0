#ifndef LEDDOWNLOAD_H
#define LEDDOWNLOAD_H

#include <QString>

// The index of exported screens in the download folder and the controller's content types. The
// file list itself (saveForDownLoad, loadDownLoadList) lives with the application's helpers, so
// that the device centre reads it without the content model.
#include "downloadlist.h"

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
