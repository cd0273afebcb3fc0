#ifndef CLEDLINKDEVICE_H
#define CLEDLINKDEVICE_H

#include <QByteArray>
#include <QString>

// One controller linked to a project, as the screen remembers it.
struct CLedLinkDevice
{
    QString Name;
    QByteArray ID;       // the key of the screen's linkDevices
    QString IP;
    int Width = 0;
    int Height = 0;
    bool sizeMatches = false; // the device's size equals the screen's
    bool linked = false;      // the device was found in the current device list
};

#endif // CLEDLINKDEVICE_H
