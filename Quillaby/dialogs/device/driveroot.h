#ifndef DRIVEROOT_H
#define DRIVEROOT_H

#include <QString>

class QComboBox;
class QWidget;

// The folder a stick export or upgrade writes into, ending in '/': the drive chosen in the list, or a folder
// the operator picks when no removable drive is listed. Empty when the operator cancels: the caller then
// writes nothing, least of all at the root of the file system.
QString chooseDriveRoot(QWidget *parent, const QComboBox *drives);

#endif
