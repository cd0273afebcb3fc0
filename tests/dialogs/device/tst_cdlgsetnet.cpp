// The connection-mode dialog: the interface combo filled from the PC's interfaces with the one in
// use kept, the choice handed back by name, closing without OK, the texts and the pictures.

#include <QtTest>
#include <QtWidgets>

#include "appglobals.h"
#include "cdlgsetnet.h"
#include "cfreenode.h"
#include "language.h"
#include "cdlgsetnetform.h"

using InterfaceMap = QMap<QString, QString>;
// The alias is needed because the macro would take the comma in QMap<QString, QString> for a
// separator between two arguments. The declaration lets the map be a test data column.
Q_DECLARE_METATYPE(InterfaceMap)

class tst_CDlgSetNet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void interfaceCombo_data();
    void interfaceCombo();
    void choosingAnother();
    void closingWithoutOk_data();
    void closingWithoutOk();
    void setDataForgetsAnEarlierChoice();
    void screenshots_data();
    void screenshots();
};

void tst_CDlgSetNet::initTestCase()
{
    initGlobals();
}

void tst_CDlgSetNet::cleanupTestCase()
{
    freeGlobals();
}

// hasMap false passes a null pointer instead of a map. In the current column -1 stands for a combo
// with nothing selected, and chosen is the name expected after OK.
void tst_CDlgSetNet::interfaceCombo_data()
{
    QTest::addColumn<bool>("hasMap");
    QTest::addColumn<InterfaceMap>("interfaces");
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("chosen");

    // Written with wlan0 first on purpose: QMap iterates in key order, so eth0 is still expected
    // as item 0 and wlan0 as item 1.
    const InterfaceMap two{{"wlan0", "198.18.1.7"}, {"eth0", "198.18.0.5"}};
    QTest::newRow("two, the second in name order in use")
        << true << two << "wlan0" << false << QStringList{"eth0: 198.18.0.5", "wlan0: 198.18.1.7"} << 1 << "wlan0";
    QTest::newRow("two, the first in use, direct cable")
        << true << two << "eth0" << true << QStringList{"eth0: 198.18.0.5", "wlan0: 198.18.1.7"} << 0 << "eth0";
    QTest::newRow("the one in use has gone: the first")
        << true << two << "usb0" << false << QStringList{"eth0: 198.18.0.5", "wlan0: 198.18.1.7"} << 0 << "eth0";
    QTest::newRow("names match exactly: another case is another interface")
        << true << two << "WLAN0" << false << QStringList{"eth0: 198.18.0.5", "wlan0: 198.18.1.7"} << 0 << "eth0";
    // The address belongs to wlan0, yet the match is made on names alone, so the selection falls
    // back to item 0, eth0.
    QTest::newRow("an address is no interface name")
        << true << two << "198.18.1.7" << false << QStringList{"eth0: 198.18.0.5", "wlan0: 198.18.1.7"} << 0 << "eth0";
    QTest::newRow("three, the last in use")
        << true << InterfaceMap{{"enp3s0", "198.18.0.9"}, {"br0", "198.18.3.1"}, {"veth1", "198.19.0.2"}} << "veth1"
        << false << QStringList{"br0: 198.18.3.1", "enp3s0: 198.18.0.9", "veth1: 198.19.0.2"} << 2 << "veth1";
    QTest::newRow("nothing in use yet") << true << two << "" << false
                                        << QStringList{"eth0: 198.18.0.5", "wlan0: 198.18.1.7"} << 0 << "eth0";
    // Without interfaces OK is still accepted and hands back an empty name; the caller has to
    // expect that.
    QTest::newRow("empty map") << true << InterfaceMap() << "eth0" << false << QStringList() << -1 << "";
    // A null pointer behaves like an empty map. The direct mode is still taken over, as the direct
    // column is true here.
    QTest::newRow("null map") << false << InterfaceMap() << "eth0" << true << QStringList() << -1 << "";
}

void tst_CDlgSetNet::interfaceCombo()
{
    QFETCH(bool, hasMap);
    QFETCH(InterfaceMap, interfaces);
    QFETCH(QString, inUse);
    QFETCH(bool, direct);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    QFETCH(QString, chosen);

    CDlgSetNet dlg;
    dlg.setData(hasMap ? &interfaces : nullptr, inUse, direct);
    QComboBox *combo = dlg.ui->cboListIP;
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) {
        shown << combo->itemText(i);
        // The item keeps the interface's name, never its address.
        QCOMPARE(combo->itemData(i).toString(), combo->itemText(i).section(QStringLiteral(": "), 0, 0));
    }
    QCOMPARE(shown, items);
    QCOMPARE(combo->currentIndex(), current);
    QCOMPARE(dlg.ui->rbModel_Direct->isChecked(), direct);
    QCOMPARE(dlg.ui->rbModel_LocalNet->isChecked(), !direct);
    // Filling the form must not look like an answer: the result fields stay at "not accepted" and
    // empty until OK is clicked.
    QVERIFY(!dlg.bAccepted);
    QVERIFY(dlg.strInterface.isEmpty());

    // OK without touching anything gives back what was shown.
    dlg.ui->btnOK->click();
    QVERIFY(dlg.bAccepted);
    QCOMPARE(dlg.strInterface, chosen);
    QCOMPARE(dlg.bDirect, direct);
}

void tst_CDlgSetNet::choosingAnother()
{
    const InterfaceMap two{{"eth0", "198.18.0.5"}, {"wlan0", "198.18.1.7"}};
    CDlgSetNet dlg;
    // Starts with eth0 and the direct cable, the opposite of what is chosen below, so a result
    // that ignored the widgets would fail on both values.
    dlg.setData(&two, QStringLiteral("eth0"), true);
    dlg.ui->cboListIP->setCurrentIndex(1);
    dlg.ui->rbModel_LocalNet->setChecked(true);
    // The two mode buttons exclude each other: checking the local network clears the direct one
    // without a call of its own.
    QVERIFY(!dlg.ui->rbModel_Direct->isChecked());
    dlg.ui->btnOK->click();
    QVERIFY(dlg.bAccepted);
    QCOMPARE(dlg.strInterface, QStringLiteral("wlan0"));
    QVERIFY(!dlg.bDirect);
}

void tst_CDlgSetNet::closingWithoutOk_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("close button") << false;
}

void tst_CDlgSetNet::closingWithoutOk()
{
    QFETCH(bool, escape);
    const InterfaceMap two{{"eth0", "198.18.0.5"}, {"wlan0", "198.18.1.7"}};
    CDlgSetNet dlg;
    dlg.setData(&two, QStringLiteral("eth0"), false);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Both inputs are changed before closing, so a dialog that copied its widgets into the results
    // on any way out would be caught.
    dlg.ui->cboListIP->setCurrentIndex(1);
    dlg.ui->rbModel_Direct->setChecked(true);
    if (escape)
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else
        dlg.close();
    // Both ways out have to close the dialog and leave strInterface empty, which together with
    // bAccepted tells the caller that nothing was chosen.
    QVERIFY(!dlg.isVisible());
    QVERIFY(!dlg.bAccepted);
    QVERIFY(dlg.strInterface.isEmpty());
}

void tst_CDlgSetNet::setDataForgetsAnEarlierChoice()
{
    const InterfaceMap two{{"eth0", "198.18.0.5"}, {"wlan0", "198.18.1.7"}};
    CDlgSetNet dlg;
    dlg.setData(&two, QStringLiteral("wlan0"), true);
    // Leaves wlan0, direct and accepted behind in the results, so the second setData() has
    // something to clear.
    dlg.ui->btnOK->click();
    QVERIFY(dlg.bAccepted);
    // One dialog object can be used repeatedly: a caller that fills it again and sees it closed
    // without OK must not find the previous answer.
    dlg.setData(&two, QStringLiteral("eth0"), false);
    QVERIFY(!dlg.bAccepted);
    QVERIFY(dlg.strInterface.isEmpty());
    QVERIFY(!dlg.bDirect);
    // Index 0 is eth0, so the combo also follows the second call and does not stay on wlan0.
    QCOMPARE(dlg.ui->cboListIP->currentIndex(), 0);
}

void tst_CDlgSetNet::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts"); // mode label, LAN, direct, adapter label, OK, title
    QTest::newRow("English") << "english" << QStringList{"Mode:", "LAN", "Direct", "Adapter:", "OK", "Connection"};
    QTest::newRow("Chinese") << "chinese"
                             << QStringList{QString::fromUtf8("模式:"), QString::fromUtf8("局域网"), QString::fromUtf8("直连"),
                                            QString::fromUtf8("网卡:"), QString::fromUtf8("确定"), QString::fromUtf8("连接方式")};
}

void tst_CDlgSetNet::screenshots()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    // The language document has to be loaded before loadGlobalText() and the dialog's
    // loadLanguage(), which are called next to take up the texts.
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"));
    loadGlobalText();
    const InterfaceMap ifs{{"enp3s0", "198.18.0.9"}, {"wlp2s0", "198.18.1.20"}};
    CDlgSetNet dlg;
    dlg.loadLanguage();
    dlg.setData(&ifs, QStringLiteral("wlp2s0"), false);
    // Compared as one list in the order of the texts column, so a failure names the index of the
    // text that differs.
    QCOMPARE(QStringList({dlg.ui->lbModel->text(), dlg.ui->rbModel_LocalNet->text(), dlg.ui->rbModel_Direct->text(),
                          dlg.ui->lbNet->text(), dlg.ui->btnOK->text(), dlg.windowTitle()}),
             texts);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The width is the same for both languages, so the checks below show whether every text fits
    // into 300 pixels.
    QCOMPARE(dlg.width(), 300);
    const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/dialogs");
    QDir().mkpath(dir);
    QVERIFY(dlg.grab().save(dir + "/cdlgsetnet-" + language + ".png"));
    for (QWidget *w : dlg.findChildren<QWidget *>()) {
        // Push buttons are tested first because they are abstract buttons too and would otherwise
        // fall into the second branch. They need 8 pixels beyond their text; radio buttons and
        // labels need their minimum size hint.
        if (auto *b = qobject_cast<QPushButton *>(w))
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 8, qPrintable(b->objectName()));
        else if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w))
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
    }
    // The chosen interface's text is shown whole.
    QComboBox *combo = dlg.ui->cboListIP;
    // Asks for 20 pixels more than the text for what the combo draws around it: a text of 130
    // pixels needs a combo of at least 150.
    QVERIFY2(combo->width() >= combo->fontMetrics().horizontalAdvance(combo->currentText()) + 20,
             qPrintable(QString::number(combo->width())));
    // Empties the language document and the text map, so the texts of this row are not carried
    // over into what runs next.
    gLanguageDoc->setContent(QStringLiteral("<Language/>"));
    gTextMap->clear();
}

QTEST_MAIN(tst_CDlgSetNet)
#include "tst_cdlgsetnet.moc"
