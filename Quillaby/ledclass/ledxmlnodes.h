#ifndef LEDXMLNODES_H
#define LEDXMLNODES_H

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

class CFreeNode;

// The conventions of every XML file built with CFreeNode: structure nodes "Node" with "Level" and
// "Type", key/value children "Attribute" (key in "Name", value as text) and lists "List" of
// "Item". Values are text: decimal integers, flags "1"/"0", colours as colorToString.

// Appends a "Node" child with the level and type and returns a new wrapper that the caller deletes.
CFreeNode *addStructureNode(CFreeNode *parent, int level, int type);
// Appends an "Attribute" child with the key and the value.
void addKey(CFreeNode *node, const QString &key, const QString &value);
void addKey(CFreeNode *node, const QString &key, qint64 value);

// The "Attribute" children of a node as (key, value) pairs in file order.
QList<QPair<QString, QString>> keysOf(CFreeNode *node);

// A decimal integer; a text that does not parse reads 0.
int readInt(const QString &text);
qint64 readInt64(const QString &text);
// A flag: any non-zero number is true.
bool readFlag(const QString &text);
// The largest font size the editor's size lists offer (QFontDatabase::standardSizes ends there),
// in points or, for the clock's lines, in pixels.
constexpr int MaxFontSize = 72;
// A font size of a region's key: a number above 0, and none above MaxFontSize, which a project the
// editor wrote never holds (the count region drew its digits at 2000 points into gigabytes of
// pictures, a minute long); 0 for a text that is no size above 0.
int readFontSize(const QString &text);
inline QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// An opacity 0..1 written as percent with at most six significant digits (0.5 gives "50",
// 0.333 gives "33.3").
QString percentText(double opacity);
// Percent back to 0..1; a fraction is kept ("33.3" gives 0.333), a text that does not parse reads 0.
double readPercent(const QString &text);

// The week-day mask as lower-case hexadecimal without prefix (254 gives "fe"); read back base 16
// in either case, 0 when it does not parse.
QString weekText(quint8 week);
quint8 readWeek(const QString &text);

// A play duration "hh:mm:ss"; read back as hours, minutes and seconds, each field decimal
// ("7:5" is 07:05:00). A value out of range gives an invalid time.
QString playTimeText(const QTime &t);
QTime readPlayTime(const QString &text);

// Dates of the project file, "yyyy-MM-dd"; a text that does not match gives an invalid date.
QString dateText(const QDate &d);
QDate readDate(const QString &text);

#endif // LEDXMLNODES_H
