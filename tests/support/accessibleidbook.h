#ifndef ACCESSIBLEIDBOOK_H
#define ACCESSIBLEIDBOOK_H

// What a screen reader learns as it walks a window's accessibility tree, id by id: an id names one
// object for good. A walk that finds an id it met before on another object (or on one deleted
// since) notes it in reused: a reader would show the new object as the one it knew.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QToolBar>

struct AccessibleIdBook
{
    QHash<QAccessible::Id, QPointer<QObject>> objects;
    QStringList reused;

    void walk(QAccessibleInterface *iface, int depth = 0)
    {
        if (!iface || depth > 16)
            return;
        const QAccessible::Id id = QAccessible::uniqueId(iface);
        QObject *object = iface->object();
        const auto known = objects.constFind(id);
        if (known != objects.constEnd() && known.value() != object) {
            reused << QStringLiteral("%1: %2 now %3")
                          .arg(id)
                          .arg(known.value() ? QString::fromLatin1(known.value()->metaObject()->className())
                                             : QStringLiteral("(deleted)"))
                          .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("-"));
        }
        objects.insert(id, object);
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), depth + 1);
    }
    void walk(QObject *object) { walk(QAccessible::queryAccessibleInterface(object)); }

    // The names of the buttons the tool bar lists as its children.
    static QStringList buttonNames(QToolBar *bar)
    {
        QStringList names;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bar);
        for (int i = 0; iface && i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (child && child->isValid() && child->role() == QAccessible::Button)
                names << child->text(QAccessible::Name);
        }
        return names;
    }
};

#endif // ACCESSIBLEIDBOOK_H
