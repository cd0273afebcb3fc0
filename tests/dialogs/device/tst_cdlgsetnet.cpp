#include <QtTest>

#include "cdlgsetnet.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

// The connection-mode dialog: filling, choosing and cancelling.
class tst_CDlgSetNet : public QObject
{
    Q_OBJECT
private slots:
    void fillAndChoose();
    void unknownCurrentSelectsTheFirst();
    void cancelKeepsNothing();
    void noInterface();
};

void tst_CDlgSetNet::fillAndChoose()
{
    CDlgSetNet dlg;
    dlg.setData({{QStringLiteral("eth0"), QStringLiteral("198.18.0.1")}, {QStringLiteral("wlan0"), QStringLiteral("198.18.1.1")}},
                QStringLiteral("wlan0"), true);
    QCOMPARE(dlg.cboLocalIP->count(), 2);
    QCOMPARE(dlg.cboLocalIP->itemText(0), QStringLiteral("eth0: 198.18.0.1"));
    QCOMPARE(dlg.cboLocalIP->itemData(0).toString(), QStringLiteral("eth0"));
    QCOMPARE(dlg.cboLocalIP->currentIndex(), 1);
    QVERIFY(dlg.rbDirect->isChecked());
    dlg.cboLocalIP->setCurrentIndex(0);
    dlg.rbLocal->setChecked(true);
    dlg.btnOK->click();
    QVERIFY(dlg.bAccepted);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.strLocalIP, QStringLiteral("eth0"));
    QVERIFY(!dlg.bNetDirect);
}

void tst_CDlgSetNet::unknownCurrentSelectsTheFirst()
{
    CDlgSetNet dlg;
    dlg.setData({{QStringLiteral("eth0"), QStringLiteral("198.18.0.1")}, {QStringLiteral("eth1"), QStringLiteral("198.18.1.1")}},
                QStringLiteral("gone0"), false);
    QCOMPARE(dlg.cboLocalIP->currentIndex(), 0);
    QVERIFY(dlg.rbLocal->isChecked());
}

void tst_CDlgSetNet::cancelKeepsNothing()
{
    CDlgSetNet dlg;
    dlg.setData({{QStringLiteral("eth0"), QStringLiteral("198.18.0.1")}}, QStringLiteral("eth0"), false);
    dlg.rbDirect->setChecked(true);
    dlg.btnCancel->click();
    QVERIFY(!dlg.bAccepted);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(dlg.strLocalIP.isEmpty());
}

void tst_CDlgSetNet::noInterface()
{
    CDlgSetNet dlg;
    dlg.setData({}, QStringLiteral("eth0"), false);
    dlg.btnOK->click();
    QVERIFY(dlg.bAccepted);
    QCOMPARE(dlg.strLocalIP, QString());
}

QTEST_MAIN(tst_CDlgSetNet)
#include "tst_cdlgsetnet.moc"
