// The ids under which screen readers know the widgets: a widget deleted (a message box read and
// closed, a context menu) never lends its id to a widget made later.
#include <QtTest>
#include <QtWidgets>

#include "accessibleids.h"
#include "../support/accessibleidbook.h"
#include "promptbox.h"
#include "settinginfo.h"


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
    void freedInterfacesLendNoId_data();
    void freedInterfacesLendNoId();
    void idCounterAsRelied_data();
    void idCounterAsRelied();
};

namespace {

// An interface of no object, as Qt's item views make for their cells.
class CBareInterface : public QAccessibleInterface
{
public:
    bool isValid() const override { return true; }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override { return QAccessible::State(); }
};

QAccessible::Id registerBare()
{
    return QAccessible::registerAccessibleInterface(new CBareInterface);
}

} // namespace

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
    AccessibleIdBook book;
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
    QCOMPARE(AccessibleIdBook::buttonNames(bar), (QStringList{"One", "Two", "Three"}));
}

// The interfaces a reader learns go in every way Qt frees them, and what is made right afterwards,
// before the event loop turns, takes ids of its own: a widget made after a tree's cells went with a
// new row, cells read after a widget went, a widget made after a menu's item went with its action.
// The walks see the tree as it is at that moment (with a screen reader's accessibility on, as item
// views then drop their cells when their rows change).
void tst_AccessibleIds::freedInterfacesLendNoId_data()
{
    QTest::addColumn<QString>("gone"); // what goes after the walk
    QTest::addColumn<QString>("made"); // what is read right afterwards
    QTest::newRow("a row added, then a button") << "row" << "button";
    QTest::newRow("a row removed, then a button") << "row removed" << "button";
    QTest::newRow("a label deleted, then the cells") << "label" << "cells";
    QTest::newRow("a menu's action deleted, then a button") << "action" << "button";
}

void tst_AccessibleIds::freedInterfacesLendNoId()
{
    QFETCH(QString, gone);
    QFETCH(QString, made);
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *tree = new QTreeWidget;
    tree->setColumnCount(1);
    for (const char *name : {"Project", "Program", "Text"})
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QLatin1String(name)}));
    layout->addWidget(tree);
    auto *menu = new QMenu(&window);
    auto *action = menu->addAction(QStringLiteral("Clear"));
    auto *label = new QLabel(QStringLiteral("size"));
    layout->addWidget(label);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    AccessibleIdBook book;
    book.walk(&window);
    // Read last, so that Qt's ids stand on what goes next.
    if (gone == "action")
        book.walk(menu);
    else if (gone == "label")
        book.walk(label);
    else
        book.walk(tree);

    if (gone == "row")
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Clock")}));
    else if (gone == "row removed")
        delete tree->takeTopLevelItem(2);
    else if (gone == "label")
        delete label;
    else
        delete action;

    if (made == "button") {
        auto *button = new QPushButton(QStringLiteral("Send"));
        layout->addWidget(button);
        button->show();
        book.walk(button);
    }
    book.walk(&window);
    QVERIFY2(book.reused.isEmpty(), qPrintable(book.reused.join(QLatin1Char('\n'))));
    if (made == "button") {
        QStringList buttons;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&window);
        for (int i = 0; i < iface->childCount(); ++i) {
            if (iface->child(i)->role() == QAccessible::Button)
                buttons << iface->child(i)->text(QAccessible::Name);
        }
        QCOMPARE(buttons, QStringList{"Send"});
    }
}

// What the ids that readers keep rely on, as Qt makes them (see accessibleids.h): one counter that
// stays on the id it handed out last until that one is taken, moves past taken ids and never goes
// back, so that advanceAccessibleIds puts it past every id handed out. Should a Qt update make the
// ids another way, a row fails here, and keepAccessibleIdsUnique needs another way too.
void tst_AccessibleIds::idCounterAsRelied_data()
{
    QTest::addColumn<QString>("premise");
    QTest::newRow("an id freed while the counter stands on it comes back") << "reused";
    QTest::newRow("taken ids are passed over, in order") << "ascending";
    QTest::newRow("a freed id the counter has passed stays behind") << "passed";
    QTest::newRow("advancing passes a freed id the counter stood on") << "advance freed";
    QTest::newRow("advancing passes a taken id the counter stands on") << "advance taken";
}

void tst_AccessibleIds::idCounterAsRelied()
{
    QFETCH(QString, premise);
    QList<QAccessible::Id> held;
    const auto release = qScopeGuard([&held] {
        for (QAccessible::Id id : qAsConst(held))
            QAccessible::deleteAccessibleInterface(id);
    });
    const QAccessible::Id a = registerBare();
    if (premise == "reused") {
        QAccessible::deleteAccessibleInterface(a);
        const QAccessible::Id b = registerBare();
        held << b;
        QCOMPARE(b, a);
    } else if (premise == "ascending") {
        const QAccessible::Id b = registerBare();
        const QAccessible::Id c = registerBare();
        held << a << b << c;
        QVERIFY(a < b && b < c);
    } else if (premise == "passed") {
        const QAccessible::Id b = registerBare();
        QAccessible::deleteAccessibleInterface(a);
        const QAccessible::Id c = registerBare();
        held << b << c;
        QVERIFY(c > b);
    } else if (premise == "advance freed") {
        QAccessible::deleteAccessibleInterface(a);
        advanceAccessibleIds();
        const QAccessible::Id c = registerBare();
        held << c;
        QVERIFY(c > a);
    } else {
        held << a;
        advanceAccessibleIds();
        const QAccessible::Id c = registerBare();
        held << c;
        QVERIFY(c > a);
        // Nothing the advance held stays taken: the next id after c is c's neighbour.
        const QAccessible::Id d = registerBare();
        held << d;
        QCOMPARE(d, c + 1);
    }
}

QTEST_MAIN(tst_AccessibleIds)
#include "tst_accessibleids.moc"
