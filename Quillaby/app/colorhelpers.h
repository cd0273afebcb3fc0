#ifndef COLORHELPERS_H
#define COLORHELPERS_H

#include <QColor>
#include <QString>

// Colour text: red, green, blue and alpha in decimal joined by "-" ("255-0-0-255" is opaque red);
// the colour form of the project file and of the download files.
QString colorToString(const QColor &color);
// Exactly four parts give the colour (a part that is not a number counts 0, a component outside
// 0-255 gives an invalid colour); any other number of parts gives opaque black.
QColor stringToColor(const QString &text);

// Colour number: red + green * 256 + blue * 65536 (red in the lowest byte), alpha dropped.
int colorToInt(const QColor &color);
// Bits 0-7 red, 8-15 green, 16-23 blue; higher bits ignored; always opaque.
QColor intToColor(int value);

#endif // COLORHELPERS_H
