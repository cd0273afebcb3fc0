/*
 * Builds and reads the Node and Attribute elements of the project's XML and converts their values
 * to and from text. Writers format a value and hand it to addKey; readers take the pairs from
 * keysOf and parse each text. Flags, font sizes and play times all parse through readInt, so they
 * share its fallback to 0.
 */
#include "ledxmlnodes.h"

#include "cfreenode.h"

#include <QStringList>

CFreeNode *addStructureNode(CFreeNode *parent, int level, int type)
{
    CFreeNode *node = parent->addChild(QStringLiteral("Node"));
    node->setAttribute(QStringLiteral("Level"), QString::number(level));
    node->setAttribute(QStringLiteral("Type"), QString::number(type));
    return node;
}

void addKey(CFreeNode *node, const QString &key, const QString &value)
{
    CFreeNode *child = node->addChild(QStringLiteral("Attribute"));
    child->setAttribute(QStringLiteral("Name"), key);
    child->setText(value);
    // Frees only the wrapper; the attribute stays in the tree under node.
    delete child;
}

void addKey(CFreeNode *node, const QString &key, qint64 value)
{
    addKey(node, key, QString::number(value));
}

QList<QPair<QString, QString>> keysOf(CFreeNode *node)
{
    QList<QPair<QString, QString>> keys;
    // The list and each wrapper in it belong to the caller, so both are deleted here.
    QList<CFreeNode *> *children = node->children(QStringLiteral("Attribute"));
    for (CFreeNode *child : *children) {
        keys.append(qMakePair(child->attribute(QStringLiteral("Name")), child->text()));
        delete child;
    }
    delete children;
    return keys;
}

int readInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    // Overflow fails too: "3000000000" gives 0, as does "12.5".
    return ok ? v : 0;
}

qint64 readInt64(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

bool readFlag(const QString &text)
{
    return readInt(text) != 0;
}

int readFontSize(const QString &text)
{
    const int size = readInt(text);
    // 100 gives 72, and -3 gives 0.
    return size > 0 ? qMin(size, MaxFontSize) : 0;
}

QString percentText(double opacity)
{
    // Six digits hide binary rounding, so 0.333 * 100 is not written with a long tail.
    return QString::number(opacity * 100.0, 'g', 6);
}

double readPercent(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Not clamped: "150" gives 1.5.
    return ok ? v / 100.0 : 0.0;
}

QString weekText(quint8 week)
{
    return QString::number(week, 16);
}

quint8 readWeek(const QString &text)
{
    bool ok = false;
    const int v = (QStringLiteral("0x") + text.trimmed()).toInt(&ok, 16);
    // Keeps the low eight bits: "1fe" gives 0xfe.
    return ok ? quint8(v & 0xFF) : 0;
}

QString playTimeText(const QTime &t)
{
    return t.toString(QStringLiteral("hh:mm:ss"));
}

QTime readPlayTime(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // value() returns an empty string for a missing field, which readInt turns into 0.
    const int h = readInt(parts.value(0));
    const int m = readInt(parts.value(1));
    const int s = readInt(parts.value(2));
    return QTime(h, m, s);
}

QString dateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate readDate(const QString &text)
{
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}
