#ifndef DEVICEMODELS_H
#define DEVICEMODELS_H

#include <QList>
#include <QString>

// The controller models the program knows and the largest screen each can show. A project may be
// larger (the operator may build it before the controller is chosen), but such a screen does not
// show whole on the sign: the project-size page and Send say so.
struct DeviceModelInfo
{
    QString name;
    int maxWidth;
    int maxHeight;

    bool fits(int width, int height) const { return width <= maxWidth && height <= maxHeight; }
};

// Every known model, the first the default.
const QList<DeviceModelInfo> &deviceModels();

// The model of that name (compared without regard to case), else the default model: a screen whose
// model is not set or not known is held to the default controller's limits.
const DeviceModelInfo &deviceModel(const QString &name);

// What the project-size page says under the size when width x height is beyond the model's largest,
// in the language's words (key "SizeBeyondModel"); empty when the size fits.
QString sizeBeyondModelText(const DeviceModelInfo &model, int width, int height);

// Send's question for a screen of width x height beyond the model's largest (key "SendBeyondModel").
QString sendBeyondModelText(const DeviceModelInfo &model, int width, int height);

#endif // DEVICEMODELS_H
