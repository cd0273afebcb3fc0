/*
 * Converts colours to and from dashed decimal text and a packed integer; only the text form
 * carries alpha.
 */
#include "colorhelpers.h"

#include <QStringList>

QString colorToString(const QColor &color)
{
    return QStringLiteral("%1-%2-%3-%4")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QColor stringToColor(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 4)
        return QColor(0, 0, 0, 255);
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts.at(i).toInt(&ok);
        if (!ok)
            v[i] = 0;
        // A part that failed to parse is already 0 and passes, so "12-x-0-255" gives 12, 0, 0,
        // 255, while "256-0-0-255" gives an invalid colour.
        if (v[i] < 0 || v[i] > 255)
            return QColor();
    }
    return QColor(v[0], v[1], v[2], v[3]);
}

int colorToInt(const QColor &color)
{
    // For example, 255, 128, 0 gives 255 + 32768 = 33023.
    return color.red() + color.green() * 256 + color.blue() * 65536;
}

QColor intToColor(int value)
{
    const quint32 u = quint32(value);
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), 255);
}
