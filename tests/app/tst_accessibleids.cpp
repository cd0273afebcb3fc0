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

QTEST_MAIN(tst_AccessibleIds)
#include "tst_accessibleids.moc"
