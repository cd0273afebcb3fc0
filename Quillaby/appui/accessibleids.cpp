#include "accessibleids.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QObject>
#include <QRect>

namespace {

// Holds an id for a moment; no reader ever sees it.
class CSpentId : public QAccessibleInterface
{
public:
    bool isValid() const override { return false; }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override { return QAccessible::State(); }
};

class CIdKeeper : public QObject
{
public:
    using QObject::QObject;

    void advance() { advanceAccessibleIds(); }
};

CIdKeeper *gKeeper = nullptr;

// Consulted before the toolkit's own factories for every object whose interface is about to be
// made (once for each class of the object, most derived first, until a factory makes one): it
// makes none. The ids move on before the interface takes one, so the id of whatever interface was
// made last, and freed since, is not the one this object gets; the object's end and, for an item
// view, each change of its rows (which frees the interfaces of its cells) move them on as well.
QAccessibleInterface *watchObject(const QString &className, QObject *object)
{
    if (!gKeeper || !object || object == gKeeper || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    advanceAccessibleIds();
    QObject::connect(object, &QObject::destroyed, gKeeper, &CIdKeeper::advance, Qt::UniqueConnection);
    if (auto *view = qobject_cast<QAbstractItemView *>(object)) {
        if (QAbstractItemModel *model = view->model()) {
            using M = QAbstractItemModel;
            for (auto signal : {&M::rowsInserted, &M::rowsRemoved, &M::columnsInserted, &M::columnsRemoved})
                QObject::connect(model, signal, gKeeper, &CIdKeeper::advance, Qt::UniqueConnection);
            QObject::connect(model, &M::rowsMoved, gKeeper, &CIdKeeper::advance, Qt::UniqueConnection);
            QObject::connect(model, &M::columnsMoved, gKeeper, &CIdKeeper::advance, Qt::UniqueConnection);
            QObject::connect(model, &M::modelReset, gKeeper, &CIdKeeper::advance, Qt::UniqueConnection);
            QObject::connect(model, &M::layoutChanged, gKeeper, &CIdKeeper::advance, Qt::UniqueConnection);
        }
    }
    return nullptr;
}

} // namespace

void advanceAccessibleIds()
{
    // The first takes the id the counter stands on when that one is free (an interface freed since
    // it was made), else the next; the second, made while the first is held, the one after it.
    // Both freed, the counter stands past every id handed out so far.
    const QAccessible::Id first = QAccessible::registerAccessibleInterface(new CSpentId);
    const QAccessible::Id second = QAccessible::registerAccessibleInterface(new CSpentId);
    QAccessible::deleteAccessibleInterface(first);
    QAccessible::deleteAccessibleInterface(second);
}

void keepAccessibleIdsUnique()
{
    if (gKeeper || !QCoreApplication::instance())
        return;
    // Goes with the application object; the factory then watches nothing.
    gKeeper = new CIdKeeper(QCoreApplication::instance());
    QObject::connect(gKeeper, &QObject::destroyed, [] { gKeeper = nullptr; });
    QAccessible::installFactory(watchObject);
}
