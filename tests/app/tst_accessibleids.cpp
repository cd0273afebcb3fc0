// The ids under which screen readers know the widgets: a widget deleted (a message box read and
// closed, a context menu) never lends its id to a widget made later.
#include <QtTest>
#include <QtWidgets>

#include "accessibleids.h"
#include "promptbox.h"
#include "settinginfo.h"

namespace {

// What a reader learns, id by id, as it walks the tree: an id names one object for good.
struct IdBook
{
    QHash<QAccessible::Id, QPointer<QObject>> objects;
    QStringList reused;

    void walk(QAccessibleInterface *iface, int depth = 0)
    {
        if (!iface || depth > 12)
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
};

QStringList buttonNames(QToolBar *bar)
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

} // namespace

class tst_AccessibleIds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        gSetting.OK = QStringLiteral("OK");
        resetPromptHooks();
        keepAccessibleIdsUnique();
    }
    void deletedWidgetsLendNoId();
};

// A window is read, then a message box and a context menu are read while they show and go, and
// widgets are made afterwards (a new button on the tool bar, labels): every id the reader walks
// still names what it named, and the tool bar lists its buttons.
void tst_AccessibleIds::deletedWidgetsLendNoId()
{
    QMainWindow window;
    QToolBar *bar = window.addToolBar(QStringLiteral("main"));
    bar->addAction(QStringLiteral("One"));
    bar->addAction(QStringLiteral("Two"));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    window.setCentralWidget(central);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    IdBook book;
    book.walk(&window);

    for (int round = 0; round < 3; ++round) {
        bool read = false;
        QTimer::singleShot(0, this, [&] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                book.walk(box);
                read = true;
                qobject_cast<QDialog *>(box)->done(0);
            }
        });
        promptInformation(&window, QStringLiteral("Prompt"), QStringLiteral("Read me"));
        QVERIFY(read);

        auto *action = new QAction(QStringLiteral("Clear"), this);
        bool shown = false;
        QTimer::singleShot(0, this, [&] {
            if (QWidget *menu = QApplication::activePopupWidget()) {
                book.walk(menu);
                shown = true;
                menu->close();
            }
        });
        promptActionMenu(central, {action});
        QVERIFY(shown);
        delete action;

        auto *label = new QLabel(QStringLiteral("label %1").arg(round), central);
        layout->addWidget(label);
        label->show();
        book.walk(&window);
        delete label;
    }
    bar->addAction(QStringLiteral("Three"));
    QApplication::processEvents();
    book.walk(&window);
    QVERIFY2(book.reused.isEmpty(), qPrintable(book.reused.join(QLatin1Char('\n'))));
    QCOMPARE(buttonNames(bar), (QStringList{"One", "Two", "Three"}));
}

QTEST_MAIN(tst_AccessibleIds)
#include "tst_accessibleids.moc"
