// The password prompt: what it accepts and refuses, what it shows after a wrong code, which setting
// each guard compares against, a real modal run ended by the right code, and its pictures.

#include <QtTest>
#include <QtWidgets>

#include "appglobals.h"
#include "cdlgcheck.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "language.h"
#include "promptbox.h"

// Drives the password dialog in three ways: directly through its field and buttons, through the
// gPromptDialog hook, and in a real modal run. The direct tests read bAccepted and the error label
// after each click on OK. The askPassword tests first write known codes into the shared gDMCenter,
// then compare the returned answer with the text that was typed. initTestCase must have created
// that centre before any of them runs, and cleanup clears the hooks between rows so that no test
// inherits another's prompt. The last test loads a language file, checks the texts and their fit,
// and saves pictures.
class tst_CDlgCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void typedCodes_data();
    void typedCodes();
    void givingUpAfterAWrongCode_data();
    void givingUpAfterAWrongCode();
    void typedCodeStaysHidden();
    void askPasswordComparesTheNamedSetting_data();
    void askPasswordComparesTheNamedSetting();
    void modalRunEndsOnTheRightCode();
    void screenshots_data();
    void screenshots();
};

void tst_CDlgCheck::initTestCase()
{
    // The pointer is not kept: the next line relies on the constructor having set gDMCenter, which
    // the tests write to and cleanupTestCase deletes.
    new CDMCenter;
    QVERIFY(gDMCenter);
    initGlobals();
}

void tst_CDlgCheck::cleanupTestCase()
{
    delete gDMCenter;
    gDMCenter = nullptr;
}

void tst_CDlgCheck::cleanup()
{
    // Qt Test calls this after each test function and each data row, failed ones included. A hook
    // left over from askPasswordComparesTheNamedSetting would hold references to locals that are
    // gone.
    resetPromptHooks();
    // Carries out any deleteLater() still pending, for instance when a row failed before its own
    // flush.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_CDlgCheck::typedCodes_data()
{
    QTest::addColumn<bool>("setCode");
    QTest::addColumn<QString>("expected");
    // Entries are typed in order; each one before the last must be refused, and "accepted" speaks
    // for the last alone.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("right at once") << true << "507392" << QStringList{"507392"} << true;
    QTest::newRow("wrong then right") << true << "507392" << QStringList{"123", "507392"} << true;
    QTest::newRow("three wrong tries, no limit") << true << "507392" << QStringList{"1", "2", "3", "507392"} << true;
    QTest::newRow("leading space") << true << "507392" << QStringList{" 507392"} << false;
    QTest::newRow("trailing space") << true << "507392" << QStringList{"507392 "} << false;
    QTest::newRow("case change") << true << "Gate7" << QStringList{"gate7"} << false;
    QTest::newRow("a prefix is not the code") << true << "507392" << QStringList{"5073"} << false;
    QTest::newRow("empty expected code accepts an empty field") << true << "" << QStringList{""} << true;
    QTest::newRow("empty expected code refuses text") << true << "" << QStringList{"x"} << false;
    // With setCode false, "expected" is never handed to the dialog and only documents the row.
    QTest::newRow("no code set: the default access code") << false << "90817263" << QStringList{"90817263"} << true;
    QTest::newRow("no code set: another code is wrong") << false << "90817263" << QStringList{"804731"} << false;
}

void tst_CDlgCheck::typedCodes()
{
    QFETCH(bool, setCode);
    QFETCH(QString, expected);
    QFETCH(QStringList, typed);
    QFETCH(bool, accepted);

    CDlgCheck dlg;
    QVERIFY(!dlg.bAccepted);
    // isHidden() is used because this dialog is never shown: isVisible() would be false for the
    // label whatever its own state.
    QVERIFY(dlg.lbErr->isHidden());
    if (setCode)
        dlg.setPassword(expected);
    for (int i = 0; i < typed.size(); ++i) {
        dlg.ledtPassword->setText(typed.at(i));
        dlg.btnOK->click();
        // For "wrong then right", "123" at i = 0 is not last, so the refusal checks run; "507392"
        // at i = 1 is last and accepted, so they are skipped and the comparisons after the loop
        // decide.
        const bool last = i == typed.size() - 1;
        if (!last || !accepted) {
            // A wrong code: the red error text over an empty field, and the dialog waits.
            QVERIFY2(!dlg.bAccepted, qPrintable(typed.at(i)));
            QVERIFY(!dlg.lbErr->isHidden());
            QVERIFY(dlg.ledtPassword->text().isEmpty());
            QCOMPARE(dlg.lbErr->styleSheet(), QStringLiteral("color:red"));
        }
    }
    QCOMPARE(dlg.bAccepted, accepted);
    // An accepted code must also hide the error text that an earlier wrong try brought up.
    QCOMPARE(dlg.lbErr->isHidden(), accepted);
}

void tst_CDlgCheck::givingUpAfterAWrongCode_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close button") << "close";
}

void tst_CDlgCheck::givingUpAfterAWrongCode()
{
    QFETCH(QString, how);
    CDlgCheck dlg;
    dlg.setPassword(QStringLiteral("4455"));
    dlg.show();
    // The dialog has to be on screen here, since the later isVisible() checks would otherwise
    // prove nothing about what closed it.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.ledtPassword->setText(QStringLiteral("4456"));
    dlg.btnOK->click();
    QVERIFY(dlg.isVisible());
    if (how == "cancel")
        dlg.btnCancel->click();
    else if (how == "esc")
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else
        dlg.close();
    QVERIFY(!dlg.isVisible());
    QVERIFY(!dlg.bAccepted);
}

void tst_CDlgCheck::typedCodeStaysHidden()
{
    CDlgCheck dlg;
    QCOMPARE(dlg.ledtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(dlg.ledtPassword->contextMenuPolicy(), Qt::NoContextMenu);
    dlg.ledtPassword->setText(QStringLiteral("507392"));
    // text() would still return the plain code; displayText() is what the field paints.
    QVERIFY(!dlg.ledtPassword->displayText().contains(QStringLiteral("507392")));
}

void tst_CDlgCheck::askPasswordComparesTheNamedSetting_data()
{
    // The enum travels as an int, which needs no metatype registration, and is cast back to
    // CDlgCheck::Code at the call.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // The device centre's values here are set by the test, not the built-in defaults, so a prompt
    // that compares against a default instead of the setting fails.
    QTest::newRow("DHCP code") << int(CDlgCheck::DhcpCode) << "dhcp-4455" << true;
    // The refused text is a valid code for another prompt, so a mix-up of the two settings shows
    // up as a wrong acceptance.
    QTest::newRow("DHCP prompt refuses the advanced code") << int(CDlgCheck::DhcpCode) << "adv-9988" << false;
    QTest::newRow("advanced code") << int(CDlgCheck::AdvancedCode) << "adv-9988" << true;
    QTest::newRow("advanced prompt refuses the DHCP code") << int(CDlgCheck::AdvancedCode) << "dhcp-4455" << false;
    QTest::newRow("default access code") << int(CDlgCheck::DefaultCode) << "11223344" << true;
    QTest::newRow("default prompt refuses the built-in default") << int(CDlgCheck::DefaultCode) << "90817263" << false;
}

void tst_CDlgCheck::askPasswordComparesTheNamedSetting()
{
    QFETCH(int, which);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    gDMCenter->strDhcpCode = QStringLiteral("dhcp-4455");
    gDMCenter->strAdvancedPwd = QStringLiteral("adv-9988");
    gDMCenter->strAccessCode = QStringLiteral("11223344");
    // QPointer turns null when the dialog is destroyed, which lets the end of the test see the
    // deletion.
    QPointer<CDlgCheck> seen;
    bool parentless = false;
    // Takes the place of running the dialog. It returns Rejected even after a right code, so the
    // accepting rows pass only if askPassword takes its answer from somewhere other than this
    // result.
    gPromptDialog = [&](QDialog *d) {
        auto *dlg = qobject_cast<CDlgCheck *>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        seen = dlg;
        // Starts as false, so the check after the call also fails if the hook never ran.
        parentless = dlg->parent() == nullptr;
        dlg->ledtPassword->setText(typed);
        dlg->btnOK->click();
        return int(QDialog::Rejected);
    };
    QCOMPARE(CDlgCheck::askPassword(CDlgCheck::Code(which)), accepted);
    QVERIFY(parentless);
    // Disposed of after its answer was read.
    QVERIFY(seen);
    // No event loop is running to carry out a deferred delete, so it is flushed by hand; the check
    // before it shows that the dialog was still alive until then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!seen);
}

void tst_CDlgCheck::modalRunEndsOnTheRightCode()
{
    gDMCenter->strDhcpCode = QStringLiteral("4455");
    // askPassword blocks, so the typing is queued beforehand and runs from the prompt's own event
    // loop.
    QStringList steps;
    // The operator types a wrong code, then the right one, into the modal prompt.
    QTimer::singleShot(0, [&]() {
        auto *dlg = qobject_cast<CDlgCheck *>(QApplication::activeModalWidget());
        if (!dlg) {
            steps << "no modal prompt";
            return;
        }
        dlg->ledtPassword->setText(QStringLiteral("4454"));
        dlg->btnOK->click();
        steps << (dlg->isVisible() ? "open after a wrong code" : "closed after a wrong code");
        dlg->ledtPassword->setText(QStringLiteral("4455"));
        dlg->btnOK->click();
    });
    // Closes a prompt that is still open after five seconds, so a failure cannot hang the run. A
    // single-shot timer is inactive once it has fired, hence isActive() afterwards means that the
    // right code ended the prompt.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, []() {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    watchdog.start(5000);
    const bool accepted = CDlgCheck::askPassword(CDlgCheck::DhcpCode);
    QVERIFY2(watchdog.isActive(), "the right code did not end the modal prompt");
    QCOMPARE(steps, QStringList{"open after a wrong code"});
    QVERIFY(accepted);
}

void tst_CDlgCheck::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "english";
    QTest::newRow("Chinese") << "chinese";
}

void tst_CDlgCheck::screenshots()
{
    QFETCH(QString, language);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"));
    loadGlobalText();
    const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/dialogs");
    QDir().mkpath(dir);
    {
        // The inner block destroys the dialog before the language is reset below.
        CDlgCheck dlg;
        dlg.loadLanguage();
        QCOMPARE(dlg.windowTitle(), language == "english" ? QStringLiteral("Password") : QString::fromUtf8("密码"));
        QCOMPARE(dlg.lbErr->text(), language == "english" ? QStringLiteral("Wrong password!") : QString::fromUtf8("密码错误!"));
        QVERIFY(!dlg.ledtPassword->placeholderText().isEmpty());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.grab().save(dir + "/cdlgcheck-" + language + ".png"));
        dlg.ledtPassword->setText(QStringLiteral("1"));
        dlg.btnOK->click();
        // Every text fits its widget.
        for (QWidget *w : {static_cast<QWidget *>(dlg.lbErr), static_cast<QWidget *>(dlg.btnOK),
                           static_cast<QWidget *>(dlg.btnCancel)}) {
            // QLabel and QPushButton share no text() in QWidget, so the text is read as a
            // property. A text 60 pixels wide needs a widget of at least 68.
            const QString text = w->property("text").toString();
            QVERIFY2(w->fontMetrics().horizontalAdvance(text) + 8 <= w->width(), qPrintable(text));
        }
        QVERIFY(dlg.grab().save(dir + "/cdlgcheck-wrong-" + language + ".png"));
    }
    // Empties the language document and the text map, so that this row's texts do not carry over
    // into the next.
    gLanguageDoc->setContent(QStringLiteral("<Language/>"));
    gTextMap->clear();
}

QTEST_MAIN(tst_CDlgCheck)
#include "tst_cdlgcheck.moc"
