/*
 * Two functions share an XML index on disk: one finds or adds a screen's entry by ID and stores a
 * list name in it, the other looks that name up. Each call loads the file afresh, so nothing is
 * kept in memory between them. A separate switch turns region kinds into controller codes.
 */
#include "leddownload.h"

#include "cfreenode.h"
#include "cledregion.h"

#include <QDebug>
#include <QFile>

bool recordInSaveIndex(const QString &folder, const QString &screenId, const QString &screenName,
                       const QString &listName)
{
    // The name is appended as is, so folder must end with a separator.
    const QString path = folder + QStringLiteral("save.xml");
    CFreeNode root(QStringLiteral("save"));
    // An index that cannot be read starts again from the empty root.
    if (QFile::exists(path) && !root.loadFile(path))
        qDebug() << "recordInSaveIndex: starting a new index, cannot read" << path;
    CFreeNode *entry = nullptr;
    QList<CFreeNode *> *screens = root.children(QStringLiteral("Screen"));
    for (CFreeNode *s : *screens) {
        // The first match is kept; later duplicates are released like the rest.
        if (!entry && s->attribute(QStringLiteral("ID")) == screenId)
            entry = s;
        else
            delete s;
    }
    delete screens;
    if (!entry) {
        entry = root.addChild(QStringLiteral("Screen"));
        entry->setAttribute(QStringLiteral("ID"), screenId);
        entry->setAttribute(QStringLiteral("Name"), screenName);
    }
    // Cuts at the first dot: "ab12.xml" gives "ab12", "a.b.xml" gives "a".
    const QString text = listName.section(QLatin1Char('.'), 0, 0);
    // An unchanged export leaves the index as it is, without a write.
    const bool same = QFile::exists(path) && entry->text() == text
        && entry->attribute(QStringLiteral("Name")) == screenName;
    // Set only after the comparison, which would otherwise always find the text equal.
    entry->setText(text);
    delete entry;
    return same || root.saveFile(path);
}

QString savedListOf(const QString &folder, const QString &screenId)
{
    CFreeNode root(QStringLiteral("save"));
    if (!root.loadFile(folder + QStringLiteral("save.xml")))
        return QString();
    QString text;
    QList<CFreeNode *> *screens = root.children(QStringLiteral("Screen"));
    for (CFreeNode *s : *screens) {
        // A match with empty text does not end the search, so a later duplicate can still supply
        // the name.
        if (text.isEmpty() && s->attribute(QStringLiteral("ID")) == screenId)
            text = s->text();
        delete s;
    }
    delete screens;
    return text;
}

// Text and table share code 1, so a code cannot be mapped back to its kind.
int deviceTypeCode(int kind, bool analogClock)
{
    switch (kind) {
    case LED_Type_Media: return 3;
    case LED_Type_Text: return 1;
    case LED_Type_Clock: return analogClock ? 4 : 5;
    case LED_Type_Graphic: return 2;
    case LED_Type_Timing: return 6;
    case LED_Type_Temp: return 7;
    case LED_Type_Humid: return 8;
    case LED_Type_Table: return 1;
    case LED_Type_RealTimeFresh: return 9;
    default: return -1;
    }
}
