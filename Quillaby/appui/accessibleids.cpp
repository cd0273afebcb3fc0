#include "accessibleids.h"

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

    // Runs before Qt's cache lets the deleted object's interface go (the watch was connected
    // before the cache's own): its id is still taken, so the id handed out now lies past it, and
    // Qt's next interface takes that one (never seen) instead of the id that was the object's.
    void objectGone()
    {
        const QAccessible::Id spent = QAccessible::registerAccessibleInterface(new CSpentId);
        QAccessible::deleteAccessibleInterface(spent);
    }
};

CIdKeeper *gKeeper = nullptr;

// Consulted before the toolkit's own factories for every object whose interface is made: it makes
// none, it only watches the object's end.
QAccessibleInterface *watchObject(const QString &, QObject *object)
{
    if (gKeeper && object && object != gKeeper)
        QObject::connect(object, &QObject::destroyed, gKeeper, &CIdKeeper::objectGone, Qt::UniqueConnection);
    return nullptr;
}

} // namespace

void keepAccessibleIdsUnique()
{
    if (gKeeper || !QCoreApplication::instance())
        return;
    // Goes with the application object; the factory then watches nothing.
    gKeeper = new CIdKeeper(QCoreApplication::instance());
    QObject::connect(gKeeper, &QObject::destroyed, [] { gKeeper = nullptr; });
    QAccessible::installFactory(watchObject);
}
