// The record edit form and its commit against the fake management service, which keeps what it is
// sent: the form's modes, the id range, time zones, passwords (also the digest a later login
// sends), the records each add, edit and move sends, the name checks, and the management dialog's
// Add, Edit and Move buttons end to end. A commit goes on from the service's answers after OK has
// returned; the tests wait for them (settled()).
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <cjson/cJSON.h>

#include <functional>

#include "appglobals.h"
#include "busyguard.h"
#include "cdlgedit.h"
#include "cdlgmanage.h"
#include "cdmcenter.h"
#include "cfakesoapservice.h"
#include "cfakesvrdirectory.h"
#include "cfreenode.h"
#include "cledcmdbuilder.h"
#include "csoapsession.h"
#include "language.h"
#include "managefixture.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "svrreplies.h"
#include "cdlgeditform.h"
#include "waittimes.h"

namespace {

// Gives the digest as lower-case hexadecimal text, the form the stored passwords of the fake
// directory have. It takes bytes rather than a QString so that the caller settles the encoding:
// for text beyond ASCII the result depends on it, and the password tests pass UTF-8.
QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Collects the entries in their order, so that one QCOMPARE against a list checks the count, the
// texts and the sequence together.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// The record a write request carried.
QJsonObject sentRecord(const CSoapRequest &request)
{
    // A move carries its record in the argument "json", the other writes in "jsonInfo". Asking for
    // the wrong one would make the checks compare against a record that was never there.
    const QString text = request.arg(request.method == QLatin1String("batchDevicesMove") ? QStringLiteral("json")
                                                                                           : QStringLiteral("jsonInfo"));
    // Text that does not parse gives an empty object here, so a malformed request shows up as
    // failed member comparisons in the test and not as a crash.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Drives the edit form through the management dialog's buttons or through commit() and judges it
// by what the fake service received. init() and cleanup() run around each test and each data row,
// so every row has its own service, centre, directory and dialog; only the globals loaded in
// initTestCase() last. The prompt hooks stand in for modal boxes: gPromptDialog hands over the
// form instead of running it, and gPromptInformation collects the messages. A typical test opens
// the dialog, clears the recorded requests, acts, waits with settled(), then compares requests,
// messages and flags.
class tst_CDlgEdit : public QObject, private CManageFixture
{
    Q_OBJECT
private:
    // The texts of the information boxes in the order they came. Tests compare the whole list, so
    // a message too many fails them just as a missing one does.
    QStringList m_messages;
    // What the operator does in the form when it opens; then OK is pressed (unless it is null).
    std::function<void(CDlgEdit *)> m_fill;
    // Counts only the forms that came through the hook of installFormHook(). The openings made by
    // editFormFor() use a hook of their own and leave it alone, which lets a test prove that a
    // click opened nothing.
    int m_formRuns = 0;

    // Units 1 (the user's) > 2 and an empty 4; groups and devices below; users with passwords.
    void fillDirectory()
    {
        // The creator is kept as text while the ids below are numbers. The value "7" is ann's id
        // in the user list, and recordsReachTheService() expects the same value in what an add
        // sends.
        const QJsonObject common{{"remark", "r"}, {"creator", "7"}, {"createTime", "2026-01-01 08:00:00"}};
        // Takes the record by value and returns the completed copy. QJsonObject::insert() replaces
        // a member of the same name, so a record that needs its own remark, creator or createTime
        // cannot get it by way of this helper.
        auto with = [&common](QJsonObject o) {
            for (auto it = common.constBegin(); it != common.constEnd(); ++it)
                o.insert(it.key(), it.value());
            return o;
        };
        // The first argument tells the kind of record, with the same numbers that the writes carry
        // as "modelId": 1 unit, 2 user, 3 group, 5 device. A pId of -1 marks the top of the unit
        // tree.
        m_dir.add(1, with({{"id", 1}, {"pId", -1}, {"unitName", "North"}, {"serverId", "S9"}}));
        m_dir.add(1, with({{"id", 2}, {"pId", 1}, {"unitName", "Branch"}, {"contact", "Eve"}, {"tel", "555"},
                           {"p1", "556"}, {"address", "Quay 1"}}));
        m_dir.add(1, with({{"id", 4}, {"pId", 1}, {"unitName", "Empty"}}));
        // A group belongs to a unit by unitId and to a parent group by pId; -1 puts it directly
        // below the unit. Upstairs lies in Hall, so a device in it is two groups away from its
        // unit North, which the form has to climb.
        m_dir.add(3, with({{"id", 10}, {"unitId", 1}, {"pId", -1}, {"groupName", "Hall"}}));
        m_dir.add(3, with({{"id", 12}, {"unitId", 1}, {"pId", 10}, {"groupName", "Upstairs"}}));
        m_dir.add(3, with({{"id", 20}, {"unitId", 2}, {"pId", -1}, {"groupName", "Yard"}}));
        // The time zones are text and differ on purpose of the list position: "8" is entry 19 and
        // "-5" entry 6. The device "Lobby" hangs in Hall, "Gate" in the nested Upstairs.
        m_dir.add(5, with({{"deviceId", "C00E0C01"}, {"groupId", 10}, {"deviceName", "Lobby"}, {"width", 96},
                           {"height", 48}, {"cardType", "KV-310"}, {"version", "2.1"}, {"timeZone", "8"}}));
        m_dir.add(5, with({{"deviceId", "C00E0C02"}, {"groupId", 12}, {"deviceName", "Gate"}, {"width", 64},
                           {"height", 32}, {"cardType", "KV-310"}, {"version", "2.1"}, {"timeZone", "-5"}}));
        // Passwords are stored as digests. The digest of ann has to match the password that
        // startService() gives the centre, since openSession() expects the log-in to succeed.
        m_dir.add(2, with({{"id", 7}, {"unitId", 1}, {"userName", "ann"}, {"status", "0"}, {"password", md5("secret")}}));
        m_dir.add(2, with({{"id", 8}, {"unitId", 2}, {"userName", "bob"}, {"status", "0"}, {"password", md5("bob-pw")}}));
    }

    // Follows the page that is open at the time of the call. Branch and North stand in both trees,
    // so a test that changes the page has to do so before it selects or looks up an item.
    QTreeWidget *tree() const { return m_dlg->swManage->currentIndex() == 0 ? m_dlg->twUser : m_dlg->twDevice; }

    // A failing check in here returns only from this helper: the test is marked as failed but runs
    // on with the current item unchanged.
    void select(const QString &name)
    {
        QTreeWidgetItem *item = itemNamed(tree(), name);
        QVERIFY2(item, qPrintable(name));
        tree()->setCurrentItem(item);
    }

    // Goes through the real button, so the form's own wiring from OK to the commit is tested too.
    // A click on a disabled button does nothing.
    static void pressOk(CDlgEdit *form) { form->ui->btnbUser->button(QDialogButtonBox::Ok)->click(); }

    // Opens the form for the edit of the named record on the current page and leaves it open.
    CDlgEdit *editFormFor(const QString &name)
    {
        // The result is the form as the dialog filled it, with neither OK nor Cancel pressed, so
        // the test can look at the fields, change them and call commit() itself. It is null when
        // the click opened no edit form.
        select(name);
        CDlgEdit *opened = nullptr;
        // Replaces the counting hook for this one click. Returning Rejected at once lets the click
        // return, while the form keeps its contents for the caller.
        gPromptDialog = [&opened](QDialog *d) {
            opened = qobject_cast<CDlgEdit *>(d);
            return int(QDialog::Rejected);
        };
        m_dlg->btnEdit->click();
        // Must come before the return: the temporary hook holds a reference to the local variable
        // "opened", which ends with this function.
        installFormHook();
        return opened;
    }

    // Puts in the hook that plays the operator. It runs inside the click that opens the form: it
    // counts the opening, lets m_fill type, and presses OK.
    void installFormHook()
    {
        gPromptDialog = [this](QDialog *d) {
            // Dialogs of another type are turned down without being counted.
            auto *form = qobject_cast<CDlgEdit *>(d);
            if (!form)
                return int(QDialog::Rejected);
            ++m_formRuns;
            // With no m_fill the form is only opened and left as loaded, which is how several
            // tests get at gDlgEdit after a click on Add.
            if (m_fill) {
                m_fill(form);
                pressOk(form);
            }
            // This is the result as it stands when the OK click returns. A commit that waits for
            // the service has not closed the form by then, so the outcome is to be read after
            // settled().
            return form->result();
        };
    }

    // Picks the writing requests out of everything recorded, in the order of arrival. It covers
    // the time since the last clearRequests(), so tests clear after opening the dialog and before
    // the step they judge.
    QList<CSoapRequest> writes() const
    {
        QList<CSoapRequest> out;
        for (const CSoapRequest &r : m_svc->requests) {
            if (r.method == QLatin1String("add") || r.method == QLatin1String("update")
                || r.method == QLatin1String("batchDevicesMove"))
                out << r;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // The globals come first because the language document used next is one of them. English
        // is needed since the expected messages and titles are written out in English.
        QVERIFY(initGlobals());
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
        loadGlobalText();
    }
    void init()
    {
        // Has to run before the directory is touched: startService() assigns a fresh directory to
        // m_dir, which would throw away records and the keepEdits setting made earlier.
        startService();
        // Makes the directory hold what is written to it. The tests that look for a new name in
        // the reloaded tree, or log in with a changed password, depend on it.
        m_dir.keepEdits = true;
        fillDirectory();
        m_messages.clear();
        // The lambda of an earlier test refers to that test's local variables, so it must not be
        // left for the next opening.
        m_fill = nullptr;
        m_formRuns = 0;
        // stopService() resets the prompt hooks, so both have to be put in again for each test and
        // row.
        gPromptInformation = [this](QWidget *, const QString &, const QString &text) { m_messages << text; };
        installFormHook();
    }
    void cleanup()
    {
        // Also checks the envelopes the service got, so a test can still fail here after its own
        // body passed.
        stopService();
        // The form went with the dialog that held it.
        QVERIFY(!gDlgEdit);
    }

    // What each mode shows, and what the combos offer.
    void formFollowsTheMode()
    {
        // The right is set once the dialog is open, and setManageMode() is called again because
        // the Add button of the device page takes up the right there (see
        // addButtonFollowsTheDeviceRight).
        openDialog(1);
        gCmdBuilder->attr.bFullRight = 1;
        m_dlg->setManageMode(1);
        // Adding a device below a unit: that unit and its first group, the id prefix, the range.
        select("Branch");
        // m_fill is null here, so the hook presses nothing and the form stays as the dialog filled
        // it.
        m_dlg->btnAdd->click();
        CDlgEdit *form = gDlgEdit;
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Add Device "));
        QCOMPARE(form->ui->swEdit->currentIndex(), 1);
        QCOMPARE(form->ui->ledtDevice_id->text(), QStringLiteral("C00E0C0C"));
        QVERIFY(form->ui->ledtDevice_id->isEnabled());
        // The field takes the 8 digits of the prefix only; the last 4 digits of a device id come
        // from the begin and end numbers.
        QCOMPARE(form->ui->ledtDevice_id->maxLength(), 8);
        QVERIFY(!form->ui->sbDevice_id_begin->isHidden());
        QVERIFY(!form->ui->lbDevice_prompt->isHidden());
        QCOMPARE(form->ui->cboDevice_unit->currentText(), QStringLiteral("Branch"));
        // Yard is the one group of Branch. The groups of North must not be offered with it.
        QCOMPARE(comboTexts(form->ui->cboDevice_group), QStringList{"Yard"});
        // A device selected: its group and the nearest unit above it; nested groups offered.
        select("Gate");
        m_dlg->btnAdd->click();
        QCOMPARE(form->ui->cboDevice_unit->currentText(), QStringLiteral("North"));
        QCOMPARE(comboTexts(form->ui->cboDevice_group), QStringList({"Hall", "Upstairs"}));
        QCOMPARE(form->ui->cboDevice_group->currentText(), QStringLiteral("Upstairs"));
        // The operator's change of unit refills the groups and selects the first.
        form->ui->cboDevice_unit->setCurrentText(QStringLiteral("Branch"));
        QCOMPARE(comboTexts(form->ui->cboDevice_group), QStringList{"Yard"});
        QCOMPARE(form->ui->cboDevice_group->currentIndex(), 0);

        // Editing a device: the stored id in a closed field, no range row.
        CDlgEdit *edit = editFormFor("Gate");
        // One form object serves every opening. That is why the checks further down look for
        // values and hidden rows left over from the opening before.
        QCOMPARE(edit, form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Edit Device "));
        QCOMPARE(form->ui->ledtDevice_id->text(), QStringLiteral("C00E0C02"));
        QVERIFY(!form->ui->ledtDevice_id->isEnabled());
        // 12 is the length of a full id, the 8 digits of the prefix and 4 of the number; an id
        // being edited is shown whole and is not put together from a range.
        QCOMPARE(form->ui->ledtDevice_id->maxLength(), 12);
        QVERIFY(form->ui->sbDevice_id_begin->isHidden());
        QVERIFY(form->ui->lbDevice_prompt->isHidden());
        QCOMPARE(form->ui->ledtDevice_name->text(), QStringLiteral("Gate"));
        QCOMPARE(form->ui->sbDevice_w->value(), 64);
        QCOMPARE(form->ui->cboDevice_group->currentText(), QStringLiteral("Upstairs"));

        // A move: only the unit and group row, nothing chosen yet.
        itemNamed(m_dlg->twDevice, "Lobby")->setCheckState(0, Qt::Checked);
        // A move works on the devices that are ticked, not on the current item, which is still
        // Gate at this point. The check of strId below shows that Lobby's id was taken.
        m_dlg->btnMove->click();
        QCOMPARE(form->windowTitle(), QStringLiteral("Move devices"));
        QCOMPARE(form->ui->swEdit->currentIndex(), 1);
        QVERIFY(form->ui->ledtDevice_name->isHidden());
        QVERIFY(!form->ui->cboDevice_unit->isHidden());
        QCOMPARE(form->ui->cboDevice_unit->currentIndex(), -1);
        // The groups depend on the unit, so with no unit chosen there is nothing to offer.
        QCOMPARE(form->ui->cboDevice_group->count(), 0);
        QCOMPARE(form->strId, QStringLiteral("C00E0C01"));

        // Page 0 on the device tree: units and groups depth first, never devices.
        select("Upstairs");
        m_dlg->btnAddOwner->click();
        QCOMPARE(form->windowTitle(), QStringLiteral("Add group"));
        QCOMPARE(form->ui->swEdit->currentIndex(), 0);
        // Child units come before the unit's own groups: from North the walk goes to Branch with
        // its group Yard, then to Empty, and only then to Hall and Upstairs of North itself.
        QCOMPARE(comboTexts(form->ui->cboOwner), QStringList({"North", "Branch", "Yard", "Empty", "Hall", "Upstairs"}));
        QCOMPARE(form->ui->cboOwner->currentText(), QStringLiteral("Upstairs"));
        QVERIFY(form->ui->cboOwner->isEnabled());
        QVERIFY(form->ui->ledtLinker->isHidden());

        // Editing a user after a unit: the unit's fields are gone, the user's rows shown.
        m_dlg->setManageMode(0);
        // Changing to the user page asks the service for its records, and items can be selected
        // only once they are in.
        QVERIFY(settled());
        CDlgEdit *unit = editFormFor("Branch");
        QCOMPARE(unit->ui->ledtAddress->text(), QStringLiteral("Quay 1"));
        QCOMPARE(unit->ui->ledtLinker->text(), QStringLiteral("Eve"));
        QVERIFY(!unit->ui->ledtFax->isHidden());
        editFormFor("bob");
        QCOMPARE(form->windowTitle(), QStringLiteral("Edit User"));
        QVERIFY(form->ui->ledtAddress->text().isEmpty());
        QVERIFY(form->ui->ledtAddress->isHidden());
        QVERIFY(form->ui->ledtLinker->isHidden());
        QVERIFY(!form->ui->ledtName->isEnabled());
        QVERIFY(!form->ui->cboOwner->isEnabled());
        QCOMPARE(form->ui->cboOwner->currentText(), QStringLiteral("Branch"));
        QVERIFY(!form->ui->cbUpdate_pwd->isHidden());
        // The password field opens only while the box is ticked; the lines below follow it on and
        // check that it starts closed.
        QVERIFY(!form->ui->ledtPwd->isEnabled());
        form->ui->cbUpdate_pwd->setChecked(true);
        QVERIFY(form->ui->ledtPwd->isEnabled());
        form->ui->cbUpdate_pwd->setChecked(false);
        // The user's stored digest leaves with the next form.
        editFormFor("Branch");
        // bob's digest was loaded by the opening before this one. If it stayed in the form, it
        // could go out with a record it does not belong to.
        QVERIFY(form->strPwd.isEmpty());
        QVERIFY(form->ui->ledtPwd->text().isEmpty());
        // The top-level unit is not edited.
        select("North");
        // editFormFor() has put the counting hook back, so an unchanged count proves that the
        // click on Edit opened no form.
        const int runs = m_formRuns;
        m_dlg->btnEdit->click();
        QCOMPARE(m_formRuns, runs);
    }

    // An id is the upper-cased prefix with the number as 4 hexadecimal digits: 16 gives
    // C00E0C0C0010, 10 gives C00E0C0C000A and 65535 gives C00E0C0CFFFF. The check asks for the
    // first and last id of the range. The add then carries the bare prefix when the range has
    // several numbers, and the full id when begin equals end.
    void deviceIdRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");   // the refusal; empty: the add went out
        QTest::addColumn<QString>("checked");   // "min,max" of the id check; empty: none asked
        QTest::addColumn<QString>("deviceId");  // "deviceId" of the add
        QTest::newRow("range 1..16") << "C00E0C0C" << 1 << 16 << "" << "C00E0C0C0001,C00E0C0C0010" << "C00E0C0C";
        // Begin and end are decimal in the form, so 10 has to become 000A and not 0010.
        QTest::newRow("single 10..10") << "C00E0C0C" << 10 << 10 << "" << "C00E0C0C000A,C00E0C0C000A" << "C00E0C0C000A";
        QTest::newRow("last number") << "C00E0C0C" << 65535 << 65535 << "" << "C00E0C0CFFFF,C00E0C0CFFFF" << "C00E0C0CFFFF";
        QTest::newRow("lower-case prefix") << "c00e0c0d" << 3 << 3 << "" << "C00E0C0D0003,C00E0C0D0003" << "C00E0C0D0003";
        QTest::newRow("prefix of 9: the field keeps 8") << "C00E0C0C9" << 2 << 2 << "" << "C00E0C0C0002,C00E0C0C0002" << "C00E0C0C0002";
        // The empty "checked" column means that a wrong prefix is refused in the form, before the
        // service is asked anything.
        QTest::newRow("prefix of 7") << "C00E0C0" << 1 << 16 << "The ID must be 8 hexadecimal digits!" << "" << "";
        QTest::newRow("not hexadecimal") << "C00E0G0C" << 1 << 1 << "The ID must be 8 hexadecimal digits!" << "" << "";
        // Refused without a request as well: a range that runs backwards is never put to the
        // service.
        QTest::newRow("end below begin") << "C00E0C0C" << 5 << 4 << "The end ID is below the begin ID!" << "" << "";
        // The taken id lies inside the range 1..3 and not at one of its ends, so the message shows
        // that the whole range was looked at.
        QTest::newRow("ids taken") << "C00E0C0E" << 1 << 3 << "[\"C00E0C0E0002\"] already exist!"
                                   << "C00E0C0E0001,C00E0C0E0003" << "";
        // An unanswered check must count as a refusal. Taking it for "no id is taken" would let
        // the add go out, and the empty last column rules that out.
        QTest::newRow("check failed") << "C00E0C0F" << 1 << 3
                                      << "The server could not be asked. Please check the network and try again!"
                                      << "C00E0C0F0001,C00E0C0F0003" << "";
    }
    void deviceIdRange()
    {
        QFETCH(QString, typed);
        QFETCH(int, begin);
        QFETCH(int, end);
        QFETCH(QString, message);
        QFETCH(QString, checked);
        QFETCH(QString, deviceId);
        // Added before the dialog opens so that the first load already has it. It lies under the
        // prefix C00E0C0E, which only the row "ids taken" uses.
        m_dir.addDevice(QStringLiteral("C00E0C0E0002"), 20, QStringLiteral("Taken"));
        if (QTest::currentDataTag() == QLatin1String("check failed"))
            m_svc->enqueue(QStringLiteral("checkDeviceIds"), CSoapReply::fault(QStringLiteral("down")));
        openDialog(1);
        gCmdBuilder->attr.bFullRight = 1;
        m_dlg->setManageMode(1);
        select("Hall");
        m_fill = [&](CDlgEdit *form) {
            // The form opens with a prefix of 8 digits in a field that holds 8, so without this
            // the typed characters would find no room.
            form->ui->ledtDevice_id->clear();
            QTest::keyClicks(form->ui->ledtDevice_id, typed);
            form->ui->sbDevice_id_begin->setValue(begin);
            form->ui->sbDevice_id_end->setValue(end);
            form->ui->ledtDevice_name->setText(QStringLiteral("New sign"));
        };
        // Drops the requests of the opening, so that the counts below belong to this one click.
        m_svc->clearRequests();
        m_dlg->btnAdd->click();
        QVERIFY(settled());
        const QList<CSoapRequest> checks = m_svc->requestsOf(QStringLiteral("checkDeviceIds"));
        QCOMPARE(checks.size(), checked.isEmpty() ? 0 : 1);
        // The list is empty in the rows refused by the form itself, and first() on an empty list
        // is not allowed.
        if (!checked.isEmpty()) {
            const QJsonObject range = QJsonDocument::fromJson(checks.first().arg("idJson").toUtf8()).object();
            QCOMPARE(range.value("minDeviceId").toString() + ',' + range.value("maxDeviceId").toString(), checked);
        }
        const QList<CSoapRequest> adds = m_svc->requestsOf(QStringLiteral("add"));
        QCOMPARE(adds.size(), deviceId.isEmpty() ? 0 : 1);
        if (message.isEmpty()) {
            QCOMPARE(m_messages, QStringList{QStringLiteral("Add succeeded")});
            const QJsonObject sent = sentRecord(adds.first());
            QCOMPARE(sent.value("deviceId").toString(), deviceId);
            // The numbers go out as begin and end beside the id, even for a single device: the row
            // 10..10 sends C00E0C0C000A with minId 10 and maxId 10.
            QCOMPARE(sent.value("minId").toInt(), begin);
            QCOMPARE(sent.value("maxId").toInt(), end);
            // Hall was the current item, and it is group 10 of unit 1.
            QCOMPARE(sent.value("groupId").toInt(), 10);
            QCOMPARE(sent.value("unitId").toInt(), 1);
            // The default of -1 tells a missing member from one that is really 0.
            QCOMPARE(sent.value("programCount").toInt(-1), 0);
            QCOMPARE(sent.value("color").toInt(), 4);
            QCOMPARE(adds.first().arg("modelId"), QStringLiteral("5"));
            // The new devices are in the reloaded tree.
            QVERIFY(itemNamed(m_dlg->twDevice, "New sign"));
            QCOMPARE(m_dlg->iDevTreeChange, 1);
        } else {
            QCOMPARE(m_messages, QStringList{message});
            QCOMPARE(m_dlg->iDevTreeChange, 0);
            // A refusal keeps the form open with what the operator typed.
            QCOMPARE(gDlgEdit->result(), int(QDialog::Rejected));
            QVERIFY(!gDlgEdit->bChanged);
        }
    }

    // Loading a device's time zone into the list and sending it back.
    void timeZones_data()
    {
        // The list runs from -11 to 12 in 24 entries, so the index is the offset plus 11: -11
        // gives 0, -5 gives 6, 8 gives 19 and 12 gives 23. A missing or empty value is shown and
        // sent as 8. A value beyond the list, such as 13, selects nothing (-1) and must go back
        // unchanged rather than be replaced by a default.
        QTest::addColumn<QString>("stored"); // JSON value of "timeZone", empty: no member
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("sent");
        QTest::newRow("+8") << "\"8\"" << 19 << "8";
        QTest::newRow("-11, the first") << "\"-11\"" << 0 << "-11";
        QTest::newRow("+12, the last") << "\"12\"" << 23 << "12";
        QTest::newRow("empty text") << "\"\"" << 19 << "8";
        QTest::newRow("no member") << "" << 19 << "8";
        QTest::newRow("a number") << "-5" << 6 << "-5";
        QTest::newRow("outside the list: kept as stored") << "\"13\"" << -1 << "13";
    }
    void timeZones()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QFETCH(QString, sent);
        QJsonObject device{{"deviceId", "C00E0C09"}, {"groupId", 10}, {"deviceName", "Zone"}, {"width", 64},
                           {"height", 32}, {"remark", ""}, {"creator", "7"}};
        // The brackets make the value a JSON document, whose top level is an array here; the
        // element is taken out again with its type, so "8" stays text and -5 stays a number.
        if (!stored.isEmpty())
            device.insert("timeZone", QJsonDocument::fromJson("[" + stored.toUtf8() + "]").array().at(0));
        m_dir.add(5, device);
        openDialog(1);
        CDlgEdit *form = editFormFor("Zone");
        QVERIFY(form);
        QCOMPARE(form->ui->cboDevice_timeZone->currentIndex(), index);
        // Not cleared again before the second save, which is why that one is read with last().
        m_svc->clearRequests();
        // A true result says that the commit is under way, not that it was saved; the update is
        // there to be read only after settled().
        QVERIFY(form->commit());
        QVERIFY(settled());
        const QList<CSoapRequest> updates = m_svc->requestsOf(QStringLiteral("update"));
        QCOMPARE(updates.size(), 1);
        // toString() gives an empty text for a JSON number, so this also checks that an offset
        // stored as a number goes out as text.
        QCOMPARE(sentRecord(updates.first()).value("timeZone").toString(), sent);
        // The operator's choice goes out as its offset (the form opened again: the save closed it
        // and the page was read again).
        form = editFormFor("Zone");
        QVERIFY(form);
        // Entry 20 stands for 20 - 11 = 9.
        form->ui->cboDevice_timeZone->setCurrentIndex(20);
        QVERIFY(form->commit());
        QVERIFY(settled());
        QCOMPARE(sentRecord(m_svc->requestsOf(QStringLiteral("update")).last()).value("timeZone").toString(),
                 QStringLiteral("9"));
    }

    // What is sent is the MD5 of the typed password. The stored digest serves as the field's text
    // in an edit, so a ticked box with that text still in place must send it as it is: hashing it
    // again would lock the user out.
    void userPassword_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("change");   // "Change password" ticked (edit only)
        QTest::addColumn<QString>("typed"); // null: the field left as loaded
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sent");  // the "password" sent; empty: nothing sent
        const QString stored = md5("bob-pw");
        QTest::newRow("add") << true << false << "pw" << "Add succeeded" << md5("pw");
        QTest::newRow("add, empty") << true << false << "" << "The password must not be empty!" << "";
        // Chosen because a conversion to an 8-bit character set would lose the Chinese characters
        // and give another digest than UTF-8 does.
        QTest::newRow("add, beyond ASCII: UTF-8 bytes") << true << false << QString::fromUtf8("Grüße密码") << "Add succeeded"
                                                        << md5(QString::fromUtf8("Grüße密码").toUtf8());
        QTest::newRow("edit, unchanged") << false << false << QString() << "Saving succeeded" << stored;
        // Typed text counts only with the box ticked; here "other" is put into the field and must
        // be ignored.
        QTest::newRow("edit, box unticked, text typed") << false << false << "other" << "Saving succeeded" << stored;
        QTest::newRow("edit, ticked, still the stored text") << false << true << QString() << "Saving succeeded" << stored;
        QTest::newRow("edit, changed") << false << true << "n3w" << "Saving succeeded" << md5("n3w");
        QTest::newRow("edit, emptied") << false << true << "" << "The password must not be empty!" << "";
    }
    void userPassword()
    {
        QFETCH(bool, add);
        QFETCH(bool, change);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, sent);
        openDialog(0);
        CDlgEdit *form = nullptr;
        // The new user is given a name only, and the hook does not press OK since m_fill is null.
        // Both branches thus reach the commit below in the same state.
        if (add) {
            select("Branch");
            m_dlg->btnAdd->click();
            form = gDlgEdit;
            form->ui->ledtName->setText(QStringLiteral("dan"));
        } else {
            form = editFormFor("bob");
        }
        QVERIFY(form);
        form->ui->cbUpdate_pwd->setChecked(change);
        // Null and empty differ here: a null value leaves the field as loaded, while the empty
        // text of "edit, emptied" has to be written into it to clear it.
        if (!typed.isNull())
            form->ui->ledtPwd->setText(typed);
        m_svc->clearRequests();
        // A refusal is known at once, so commit() itself tells whether a record goes out. The rows
        // with an empty "sent" column expect false.
        const bool sentOut = form->commit();
        QCOMPARE(sentOut, !sent.isEmpty());
        QVERIFY(settled());
        QCOMPARE(m_messages, QStringList{message});
        const QList<CSoapRequest> w = writes();
        QCOMPARE(w.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            QCOMPARE(w.first().method, add ? QStringLiteral("add") : QStringLiteral("update"));
            const QJsonObject record = sentRecord(w.first());
            QCOMPARE(record.value("password").toString(), sent);
            // Both cases end in unit 2: dan is added with Branch selected, and bob is already
            // there. The id goes out as text.
            QCOMPARE(record.value("unitId").toString(), QStringLiteral("2"));
            // Only a new user is sent with a jurisdictionId; an edit leaves the member out.
            QCOMPARE(record.contains("jurisdictionId"), add);
        }
        // With the box unticked the field shows the stored digest again.
        if (!add && !change)
            QCOMPARE(form->ui->ledtPwd->text(), md5("bob-pw"));
        form->ui->cbUpdate_pwd->setChecked(false);
    }

    // A password beyond ASCII stored through the form is the one a later login sends.
    void changedPasswordLogsIn()
    {
        const QString password = QString::fromUtf8("Grüße密码");
        openDialog(0);
        CDlgEdit *form = editFormFor("ann");
        form->ui->cbUpdate_pwd->setChecked(true);
        form->ui->ledtPwd->setText(password);
        QVERIFY(form->commit());
        QVERIFY(settled());
        form->ui->cbUpdate_pwd->setChecked(false);
        // value(0) gives an empty request when no update came, so the comparison below fails
        // instead of the test crashing.
        const QString stored = sentRecord(m_svc->requestsOf(QStringLiteral("update")).value(0)).value("password").toString();
        QCOMPARE(stored, md5(password.toUtf8()));
        // The centre is given the plain password and makes the digest itself, so form and log-in
        // each do their own conversion, and the comparison below holds the two together.
        m_c->strPwd = password;
        QCOMPARE(loginResult(), 0);
        QCOMPARE(m_svc->requestsOf(QStringLiteral("login")).last().arg("password"), stored);
        m_c->strPwd = QStringLiteral("secret");
        // The other direction: the update has replaced the old digest in the directory, so the
        // former password no longer logs in.
        QCOMPARE(loginResult(), 9005);
    }

    // Add, Edit and Move from the management dialog: the record the service gets, the reload, and
    // what the main window is told to do with its tree.
    // A record without a remark or creator, edited right after a full one, shows itself, and OK
    // sends its own id and name, never what the record shown before left in the fields.
    void recordsWithoutRemarkShowThemselves_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("expected"); // members the update must hold
        // Lobby carries the remark "r" and version "2.1" while Bare has neither. The expected
        // empty texts fail as soon as a value of Lobby is left in the fields.
        QTest::newRow("device") << 1 << "Lobby" << "Bare"
                                << R"({"id":"C00E0C09","deviceId":"C00E0C09","deviceName":"Bare","remark":"","version":""})";
        // The same for a unit: Branch has a remark and the contact Eve, and Plain must send both
        // empty.
        QTest::newRow("unit") << 0 << "Branch" << "Plain" << R"({"id":"5","unitName":"Plain","remark":"","contact":""})";
    }
    void recordsWithoutRemarkShowThemselves()
    {
        QFETCH(int, page);
        QFETCH(QString, before);
        QFETCH(QString, item);
        QFETCH(QString, expected);
        // Both bare records are added in either row; the page and the item of the row decide which
        // one is edited.
        m_dir.add(5, QJsonObject{{"deviceId", "C00E0C09"}, {"groupId", 10}, {"deviceName", "Bare"}, {"width", 64},
                                 {"height", 32}});
        m_dir.add(1, QJsonObject{{"id", 5}, {"pId", 1}, {"unitName", "Plain"}});
        openDialog(page);
        // Opened only to fill the form with the full record. Nothing is committed, so its values
        // are still there when the next record is loaded.
        QVERIFY(editFormFor(before));
        CDlgEdit *form = editFormFor(item);
        QVERIFY(form);
        m_svc->clearRequests();
        QVERIFY(form->commit());
        QVERIFY(settled());
        QCOMPARE(m_messages, QStringList{QStringLiteral("Saving succeeded")});
        const QList<CSoapRequest> updates = m_svc->requestsOf(QStringLiteral("update"));
        QCOMPARE(updates.size(), 1);
        const QJsonObject sent = sentRecord(updates.first());
        const QJsonObject want = QJsonDocument::fromJson(expected.toUtf8()).object();
        // Only the members listed in the row are compared, but with their type: "5" does not equal
        // 5.
        for (auto it = want.constBegin(); it != want.constEnd(); ++it)
            QVERIFY2(sent.value(it.key()) == it.value(), qPrintable(it.key() + ": " + QJsonDocument(sent).toJson()));
    }

    // The types in the expected records matter, because JSON values are compared with their type.
    // A unit or user refers to others by text ("pId":"2"), a group or device by number
    // ("unitId":2). The last column is what iDevTreeChange has to become: 2 after a change of
    // units, 1 after one of groups or devices, 0 after one of users.
    void recordsReachTheService_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");   // add, owner, edit, move
        QTest::addColumn<QString>("item");     // current item (checked device for a move)
        QTest::addColumn<QString>("name");     // typed into the name field; empty: kept
        QTest::addColumn<QString>("target");   // a move's unit
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("expected"); // members the record must hold
        QTest::addColumn<QString>("shown");    // a name the reloaded tree shows
        QTest::addColumn<int>("devTreeChange");
        QTest::newRow("add unit") << 0 << "owner" << "Branch" << "Depot" << "" << "add" << "1"
                                  << R"({"unitName":"Depot","pId":"2","groupname":"default","secretCode":"","remark":"","creator":"7"})"
                                  << "Depot" << 2;
        // The serverId is not typed anywhere: S9 is the value of North, and the new unit takes it
        // over from there.
        QTest::newRow("add unit under the user's unit keeps its server")
            << 0 << "owner" << "North" << "Annex" << "" << "add" << "1" << R"({"pId":"1","serverId":"S9"})" << "Annex" << 2;
        // Only the name is typed. The contact, telephone and address of Branch have to come back
        // from the form unchanged.
        QTest::newRow("edit unit") << 0 << "edit" << "Branch" << "Branch Two" << "" << "update" << "1"
                                   << R"({"id":"2","unitName":"Branch Two","contact":"Eve","tel":"555","p1":"556","address":"Quay 1"})"
                                   << "Branch Two" << 2;
        // The expected text is JSON inside a C++ string, so each quote of the name is escaped
        // twice; after parsing it is plain again. Quotes, commas and braces in a name must not
        // change the structure of the record.
        QTest::newRow("add unit, quotes and accents kept as text")
            << 0 << "owner" << "North" << QString::fromUtf8("Dépôt \"7\", {x}") << "" << "add" << "1"
            << QString::fromUtf8("{\"unitName\":\"Dépôt \\\"7\\\", {x}\",\"pId\":\"1\"}") << QString::fromUtf8("Dépôt \"7\", {x}") << 2;
        // With a user selected the new one goes into that user's unit, here unit 2 of bob.
        QTest::newRow("add user") << 0 << "add" << "bob" << "dan" << "" << "add" << "2"
                                  << R"({"userName":"dan","unitId":"2","status":"0","jurisdictionId":"3"})" << "dan" << 0;
        QTest::newRow("edit user") << 0 << "edit" << "bob" << "" << "" << "update" << "2"
                                   << R"({"id":"8","userName":"bob","unitId":"2"})" << "bob" << 0;
        // Directly below a unit the group has no parent group, hence pId -1. The next row selects
        // a group instead and gets that group's id 10 as parent and its unit 1.
        QTest::newRow("add group under a unit") << 1 << "owner" << "Branch" << "Dock" << "" << "add" << "3"
                                                << R"({"groupName":"Dock","unitId":2,"pId":-1})" << "Dock" << 1;
        QTest::newRow("add group under a group") << 1 << "owner" << "Hall" << "Cellar" << "" << "add" << "3"
                                                 << R"({"groupName":"Cellar","unitId":1,"pId":10})" << "Cellar" << 1;
        QTest::newRow("edit group") << 1 << "edit" << "Yard" << "Back yard" << "" << "update" << "3"
                                    << R"({"id":"20","groupName":"Back yard","unitId":2,"pId":-1})" << "Back yard" << 1;
        QTest::newRow("edit device") << 1 << "edit" << "Lobby" << "Foyer" << "" << "update" << "5"
                                     << R"({"id":"C00E0C01","deviceId":"C00E0C01","deviceName":"Foyer","groupId":10,"unitId":1,"width":96,"height":48,"timeZone":"8","version":"2.1","cardType":"KV-310"})"
                                     << "Foyer" << 1;
        // The row names only the unit Branch; group 20 follows from it, since choosing a unit
        // selects its first group, Yard. The model is empty because the test does not look at a
        // modelId for a move.
        QTest::newRow("move devices") << 1 << "move" << "Lobby" << "" << "Branch" << "batchDevicesMove" << ""
                                      << R"({"deviceIds":"C00E0C01","groupId":20,"unitId":2})" << "Lobby" << 1;
    }
    void recordsReachTheService()
    {
        QFETCH(int, page);
        QFETCH(QString, button);
        QFETCH(QString, item);
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(QString, method);
        QFETCH(QString, model);
        QFETCH(QString, expected);
        QFETCH(QString, shown);
        QFETCH(int, devTreeChange);
        openDialog(page);
        if (button == QLatin1String("move"))
            itemNamed(m_dlg->twDevice, item)->setCheckState(0, Qt::Checked);
        else
            select(item);
        // One filler serves all rows. It writes the name into the fields of both pages of the
        // form, and the record is built from the page in use.
        m_fill = [&](CDlgEdit *form) {
            if (!name.isEmpty()) {
                form->ui->ledtName->setText(name);
                form->ui->ledtDevice_name->setText(name);
            }
            // Only a new user needs a password. For an edit the field is left alone, so that the
            // stored one is kept.
            if (!form->ui->ledtPwd->isHidden() && form->bAdd)
                form->ui->ledtPwd->setText(QStringLiteral("pw"));
            // Setting the unit refills the groups and selects the first, so the move has a
            // complete target without a second step.
            if (!target.isEmpty())
                form->ui->cboDevice_unit->setCurrentText(target);
        };
        m_svc->clearRequests();
        QPushButton *b = button == QLatin1String("add")  ? m_dlg->btnAdd
            : button == QLatin1String("owner")            ? m_dlg->btnAddOwner
            : button == QLatin1String("edit")             ? m_dlg->btnEdit
                                                          : m_dlg->btnMove;
        // A click on a disabled button would do nothing; checking here names the cause before the
        // later counts fail.
        QVERIFY(b->isEnabled());
        b->click();
        QVERIFY(settled());
        QCOMPARE(m_formRuns, 1);
        const QList<CSoapRequest> w = writes();
        QCOMPARE(w.size(), 1);
        QCOMPARE(w.first().method, method);
        if (!model.isEmpty())
            QCOMPARE(w.first().arg("modelId"), model);
        // As above, the members listed in the row are compared and further ones in the record are
        // let through.
        const QJsonObject sent = sentRecord(w.first());
        const QJsonObject want = QJsonDocument::fromJson(expected.toUtf8()).object();
        for (auto it = want.constBegin(); it != want.constEnd(); ++it)
            QVERIFY2(sent.value(it.key()) == it.value(), qPrintable(it.key() + ": " + QJsonDocument(sent).toJson()));
        // An add names its creator and time and has no id yet; an edit or a move must not send a
        // creator.
        if (method == QLatin1String("add")) {
            QCOMPARE(sent.value("creator").toString(), QStringLiteral("7"));
            // Only the form of the time can be checked, since its value is that of the clock.
            QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                        .match(sent.value("createTime").toString()).hasMatch());
            QVERIFY(!sent.contains("id"));
        } else {
            QVERIFY(!sent.contains("creator"));
        }
        if (button == QLatin1String("move")) {
            // keys() comes sorted, so the list must be in alphabetical order. It is compared
            // whole: a move sends these three members and no others.
            QCOMPARE(sent.keys(), QStringList({"deviceIds", "groupId", "unitId"}));
            QCOMPARE(itemNamed(m_dlg->twDevice, shown)->parent()->text(0), QStringLiteral("Yard"));
        }
        QVERIFY(gDlgEdit->bChanged);
        QCOMPARE(m_messages.size(), 1);
        // Looked up after the reload, so the pointers to items taken before the click are not used
        // again.
        QVERIFY(itemNamed(tree(), shown));
        QCOMPARE(m_dlg->iDevTreeChange, devTreeChange);
    }

    // The checks that refuse before anything is written, and the name checks' service use.
    void refusals_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("failCheck"); // the service fails the name query
        QTest::addColumn<QString>("message");
        // Unit and user names are asked of the service, one query each. A group name is compared
        // with the entries of the owner list, so it needs none, and a missing name or owner is
        // refused before anything is asked.
        QTest::addColumn<int>("queries");   // name queries asked
        const QString failed = QStringLiteral("The server could not be asked. Please check the network and try again!");
        QTest::newRow("unit name taken") << 0 << "owner" << "North" << "Branch" << false << "The name is already in use!" << 1;
        QTest::newRow("user name taken") << 0 << "add" << "North" << "bob" << false << "The name is already in use!" << 1;
        QTest::newRow("name check failed") << 0 << "owner" << "North" << "Depot" << true << failed << 1;
        QTest::newRow("user name check failed") << 0 << "add" << "North" << "dan" << true << failed << 1;
        QTest::newRow("group name of the owner list") << 1 << "owner" << "Hall" << "Upstairs" << false
                                                      << "The name is already in use!" << 0;
        QTest::newRow("no name") << 0 << "owner" << "North" << "" << false << "Please fill in the name!" << 0;
        // With no item selected the form opens without an owner, which is refused although a name
        // is given.
        QTest::newRow("no owner") << 0 << "owner" << "" << "Depot" << false << "Please choose the unit or parent!" << 0;
        QTest::newRow("move without a target") << 1 << "move" << "Lobby" << "" << false << "Please choose a unit and a group!" << 0;
        // Nothing is ticked, so the message has to come without any target being chosen.
        QTest::newRow("move, nothing checked") << 1 << "move" << "" << "" << false << "Please choose a device!" << 0;
    }
    void refusals()
    {
        QFETCH(int, page);
        QFETCH(QString, button);
        QFETCH(QString, item);
        QFETCH(QString, name);
        QFETCH(bool, failCheck);
        QFETCH(QString, message);
        QFETCH(int, queries);
        openDialog(page);
        if (button == QLatin1String("move") && !item.isEmpty())
            itemNamed(m_dlg->twDevice, item)->setCheckState(0, Qt::Checked);
        else if (!item.isEmpty())
            select(item);
        // Queued only now, because the page load of openDialog() uses getRecordList too and would
        // have taken the failing answer.
        if (failCheck)
            m_svc->enqueue(QStringLiteral("getRecordList"), CSoapReply::ret(QStringLiteral("-1")));
        m_fill = [&](CDlgEdit *form) {
            form->ui->ledtName->setText(name);
            form->ui->ledtPwd->setText(QStringLiteral("pw"));
        };
        m_svc->clearRequests();
        (button == QLatin1String("add") ? m_dlg->btnAdd : button == QLatin1String("move") ? m_dlg->btnMove
                                                                                           : m_dlg->btnAddOwner)
            ->click();
        QVERIFY(settled());
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(writes().size(), 0);
        // The count also shows that no reload followed, as a reload would ask for record lists as
        // well.
        QCOMPARE(m_svc->count(QStringLiteral("getRecordList")), queries);
        QCOMPARE(m_dlg->iDevTreeChange, 0);
        // The form need not exist: a move with nothing ticked may be refused before one is made.
        if (gDlgEdit)
            QVERIFY(!gDlgEdit->bChanged);
    }

    // Keeping a record's own name asks nothing; a failed write closes the form without a reload.
    void editKeepsNameAndFailureIsSaid()
    {
        openDialog(0);
        CDlgEdit *form = editFormFor("Branch");
        // The update itself is answered with an error code, so the failure comes after the commit
        // has begun.
        m_svc->enqueue(QStringLiteral("update"), CSoapReply::ret(QStringLiteral("9012")));
        m_svc->clearRequests();
        // Still true, since the request went out; the failure is known only from the answer.
        QVERIFY(form->commit());
        QVERIFY(settled());
        // Zero covers two things: no name query, as the name is unchanged, and no reload of the
        // page after the failed write.
        QCOMPARE(m_svc->count(QStringLiteral("getRecordList")), 0);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Saving failed")});
        QVERIFY(!form->bChanged);
        // Called by hand as after a finished form. With bChanged false it must not report a change
        // of the tree.
        m_dlg->afterEdit(1);
        QCOMPARE(m_dlg->iDevTreeChange, 0);
    }

    // While the commit waits for the service (here the name check, which runs with the form
    // enabled), neither a second OK nor Cancel nor another button of the management dialog starts
    // anything; afterwards the one update goes out and the form closes.
    void noSecondCommitDuringAWait()
    {
        // The test shows the form itself instead of going through the hook. m_formRuns therefore
        // stays 0 unless one of the blocked buttons opens a form after all.
        openDialog(0);
        CDlgEdit *form = editFormFor("Branch");
        // A changed name is what makes the commit ask for a name check; with the old name it would
        // go straight to the update and leave no wait to test.
        form->ui->ledtName->setText(QStringLiteral("Branch Two"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // An empty list means that the name is free. The 300 ms hold the answer back long enough
        // for the attempts to fall into the wait.
        m_svc->enqueue(QStringLiteral("getRecordList"), CSoapReply::ret(QStringLiteral("[]"), 300));
        m_svc->clearRequests();
        bool tried = false;
        // Tries each way to disturb the commit. Its checks return only from the lambda, but they
        // still mark the test as failed.
        auto tryEverything = [&] {
            QVERIFY(CBusyState::busy());
            QVERIFY(form->ui->btnbUser->isEnabled());
            pressOk(form);
            form->ui->btnbUser->button(QDialogButtonBox::Cancel)->click();
            // Closing by other ways than the Cancel button ends in reject(), so it is tried on its
            // own.
            form->reject();
            QVERIFY(form->isVisible());
            // A form opened by Edit or Add would raise m_formRuns, and a refresh would add a list
            // request ahead of the update; the checks at the end would notice either.
            m_dlg->btnEdit->click();
            m_dlg->btnAddOwner->click();
            m_dlg->btnRefresh->click();
        };
        connect(m_svc, &CFakeSoapService::requestReceived, this, [&](const QString &method) {
            if (method != QLatin1String("getRecordList") || tried)
                return;
            // Set before the attempts, so that a further request arriving while they run does not
            // start them again.
            tried = true;
            tryEverything();
        });
        pressOk(form);
        // Back from OK with the name check still to be answered, and again while it is on its way.
        QVERIFY(form->committing());
        QVERIFY(m_messages.isEmpty());
        tryEverything();
        QVERIFY(settled());
        // Without this the test would pass even if the attempts during the request had never been
        // made.
        QVERIFY(tried);
        QCOMPARE(m_formRuns, 0);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Saving succeeded")});
        // One name check, then the one update; then the page was read again.
        int nameChecks = 0;
        // Requests are told apart by their condition: the name check asks for "unitName", the
        // reload of the page does not. For the reload only the first position is kept.
        int firstReload = -1;
        int update = -1;
        for (int i = 0; i < m_svc->requests.size(); ++i) {
            const CSoapRequest &r = m_svc->requests.at(i);
            if (r.method == QLatin1String("update"))
                update = i;
            else if (r.method == QLatin1String("getRecordList") && r.arg("condition").contains("unitName"))
                ++nameChecks;
            else if (r.method == QLatin1String("getRecordList") && firstReload < 0)
                firstReload = i;
        }
        QCOMPARE(nameChecks, 1);
        QCOMPARE(m_svc->count(QStringLiteral("update")), 1);
        // The reload has to come after the update, otherwise the tree would show the old name.
        // This also fails if the refresh tried during the wait got through.
        QVERIFY(update >= 0 && firstReload > update);
        QVERIFY(!form->isVisible());
        QVERIFY(form->bChanged);
        QVERIFY(itemNamed(m_dlg->twUser, "Branch Two"));
    }

    // OK returns with the commit on its way; the management dialog (and the form with it) closed
    // while an answer is still to come gets none: nothing more is written, nothing is said, and
    // nothing crashes.
    void closingMeanwhileSendsNothing_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("closeAt"); // the request on its way when the dialog goes
        // 0 where the dialog goes during a check, since the save depends on its answer; 1 where
        // the save had already been sent and cannot be called back.
        QTest::addColumn<int>("writes");
        QTest::newRow("unit name check") << 0 << "owner" << "North" << "getRecordList" << 0;
        QTest::newRow("device id check") << 1 << "add" << "Hall" << "checkDeviceIds" << 0;
        QTest::newRow("the save itself") << 0 << "add" << "Branch" << "add" << 1;
    }
    void closingMeanwhileSendsNothing()
    {
        QFETCH(int, page);
        QFETCH(QString, button);
        QFETCH(QString, item);
        QFETCH(QString, closeAt);
        QFETCH(int, writes);
        openDialog(page);
        // Needed for the row that adds a device; setManageMode() then lets the button take up the
        // right.
        gCmdBuilder->attr.bFullRight = 1;
        m_dlg->setManageMode(page);
        select(item);
        // Fills the fields of all three rows at once: unit, user and device. None of the names is
        // in use, so each commit gets as far as the request named in the row.
        m_fill = [](CDlgEdit *form) {
            form->ui->ledtName->setText(QStringLiteral("Annex"));
            form->ui->ledtPwd->setText(QStringLiteral("pw"));
            form->ui->ledtDevice_name->setText(QStringLiteral("New sign"));
            form->ui->sbDevice_id_begin->setValue(1);
            form->ui->sbDevice_id_end->setValue(2);
        };
        m_svc->clearRequests();
        // Set after the dialog has loaded, so it slows only the answers of the commit. It leaves
        // the time in which the dialog is deleted.
        m_svc->delayMs = 300;
        (button == QLatin1String("add") ? m_dlg->btnAdd : m_dlg->btnAddOwner)->click();
        // The click has returned with the commit still open and nothing written yet, which is the
        // state the test needs before it closes the dialog.
        QCOMPARE(m_formRuns, 1);
        QVERIFY(gDlgEdit->committing());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(this->writes().isEmpty());
        // Waits until the request has reached the service. In the last row the held name check is
        // answered first, and only then does the add arrive.
        QTRY_COMPARE(m_svc->count(closeAt), 1);
        delete m_dlg;
        // stopService() deletes m_dlg as well; a null pointer makes that harmless.
        m_dlg = nullptr;
        QVERIFY(!gDlgEdit);
        // The held answer comes to nobody.
        QVERIFY(settled());
        // Nor does anything come of it a while later (a request sent after the answer would be in).
        QTest::qWait(500);
        QVERIFY(settled());
        // The local column "writes" hides the member function of the same name, hence the this->.
        QCOMPARE(this->writes().size(), writes);
        QVERIFY(m_messages.isEmpty());
        // No reload either: the last request is the one that was on its way.
        QCOMPARE(m_svc->requests.last().method, closeAt);
    }

    // A language chosen while the form exists reaches it through the management dialog: labels,
    // buttons, the width and height labels, the time zones and the messages. Cancel sends nothing.
    void languageSwitchReachesTheForm()
    {
        openDialog(1);
        CDlgEdit *form = editFormFor("Lobby");
        // The switch takes three steps in this order: the document is loaded, the global texts are
        // read from it, and the dialog passes the new language on to the form.
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/chinese.xml")));
        loadGlobalText();
        m_dlg->loadLanguage();
        QCOMPARE(form->ui->lbDevice_name->text(), QString::fromUtf8("设备名"));
        QCOMPARE(form->ui->lbDevice_w->text(), QString::fromUtf8("宽"));
        QCOMPARE(form->ui->btnbUser->button(QDialogButtonBox::Ok)->text(), QString::fromUtf8("确定"));
        QVERIFY(form->ui->cboDevice_timeZone->itemText(19).contains(QString::fromUtf8("北京")));
        // The texts of the list have changed, but the choice must survive: Lobby's offset 8 is
        // still entry 19.
        QCOMPARE(form->ui->cboDevice_timeZone->currentIndex(), 19);
        QCOMPARE(PleaseChooseUnitGroup, QString::fromUtf8("请选择单位分组!"));
        // The document and the texts are global and init() does not load them, so the tests that
        // follow need English back.
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
        loadGlobalText();
        m_dlg->loadLanguage();
        QCOMPARE(form->ui->lbDevice_w->text(), QStringLiteral("W"));
        QCOMPARE(PleaseChooseUnitGroup, QStringLiteral("Please choose a unit and a group!"));

        // editFormFor() hands the form over without showing it, and without this the later check
        // that Cancel hides it would prove nothing.
        form->show();
        m_svc->clearRequests();
        form->ui->btnbUser->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(!form->isVisible());
        QVERIFY(m_svc->requests.isEmpty());
        QVERIFY(!form->bChanged);
    }

    void addButtonFollowsTheDeviceRight()
    {
        // The right concerns adding devices only: without it the groups can still be added on the
        // same page, and the Add button of the user page works as before.
        openDialog(1);
        gCmdBuilder->attr.bFullRight = 0;
        m_dlg->setManageMode(1);
        QVERIFY(!m_dlg->btnAdd->isEnabled());
        QVERIFY(m_dlg->btnAddOwner->isEnabled());
        m_dlg->setManageMode(0);
        QVERIFY(settled());
        QVERIFY(m_dlg->btnAdd->isEnabled());
    }

    void screenshots_data() { addLanguageRows(); }
    // Opens the form in each of its uses, saves a picture per language, and checks on the way that
    // the texts fit their widgets and that the height follows the contents.
    void screenshots()
    {
        QFETCH(QString, language);
        const QString dir = loadShotLanguage(language);
        QVERIFY(!dir.isEmpty());
        openDialog(0);
        gCmdBuilder->attr.bFullRight = 1;
        struct Shot {
            int page;
            const char *button;
            const char *item;
            const char *file;
        };
        // The move has no item: it works on a ticked device, and the loop ticks Gate when the item
        // is empty.
        const Shot shots[] = {{0, "owner", "Branch", "unit-add"}, {0, "add", "Branch", "user-add"},
                              {0, "edit", "bob", "user-edit"},    {1, "owner", "Hall", "group-add"},
                              {1, "add", "Hall", "device-add"},   {1, "edit", "Lobby", "device-edit"},
                              {1, "move", "", "device-move"}};
        QMap<QString, int> heights;
        for (const Shot &shot : shots) {
            m_dlg->setManageMode(shot.page);
            if (*shot.item)
                select(QString::fromLatin1(shot.item));
            else
                itemNamed(m_dlg->twDevice, "Gate")->setCheckState(0, Qt::Checked);
            CDlgEdit *form = nullptr;
            // Set anew in each round, because it holds a reference to the variable "form" of that
            // round.
            gPromptDialog = [&form](QDialog *d) {
                form = qobject_cast<CDlgEdit *>(d);
                return int(QDialog::Rejected);
            };
            const QString button = QString::fromLatin1(shot.button);
            (button == "owner" ? m_dlg->btnAddOwner
             : button == "add" ? m_dlg->btnAdd
             : button == "edit" ? m_dlg->btnEdit
                                : m_dlg->btnMove)
                ->click();
            QVERIFY2(form, shot.file);
            // A move opens with nothing chosen; picking the first unit fills the groups, so the
            // picture shows the row in use.
            if (button == "move")
                form->ui->cboDevice_unit->setCurrentIndex(0);
            // Entry 19 is the offset 8, whose text names Beijing in either language, so this shows
            // that the list was filled in the language of the row.
            QCOMPARE(form->ui->cboDevice_timeZone->itemText(19).contains(language == "english" ? "Beijing" : "北京"), true);
            QCOMPARE(form->ui->cboDevice_timeZone->count(), 24);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
            // The page switch has its new layout pending, as the first event of the form's run would.
            QCoreApplication::sendPostedEvents();
            form->layout()->activate();
            QVERIFY(form->grab().save(dir + "/cdlgedit-" + shot.file + "-" + language + ".png"));
            heights.insert(QString::fromLatin1(shot.file), form->height());
            for (QWidget *w : form->findChildren<QWidget *>()) {
                // Hidden widgets belong to other uses of the form and have no laid-out width to
                // measure against.
                if (!w->isVisible())
                    continue;
                QString text;
                if (auto *label = qobject_cast<QLabel *>(w))
                    text = label->text();
                else if (auto *button = qobject_cast<QAbstractButton *>(w))
                    text = button->text();
                // A text wider than its widget would be cut off. This finds translations that have
                // outgrown their label or button.
                if (!text.isEmpty())
                    QVERIFY2(w->fontMetrics().horizontalAdvance(text) <= w->width(),
                             qPrintable(QString::fromLatin1(shot.file) + ": " + text));
            }
            // The same form is opened again in the next round with other contents and has to be
            // laid out and exposed afresh.
            form->hide();
        }
        // Each opening fits what it shows: a move is one row, far below the device grid.
        QVERIFY(heights.value("device-move") * 2 < heights.value("device-add"));
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
        loadGlobalText();
        m_dlg->loadLanguage();
    }
};

// Supplies main() with the application object that the widgets need. The include after it brings
// in the generated meta-object code, which a class with Q_OBJECT declared in a source file
// requires.
QTEST_MAIN(tst_CDlgEdit)
#include "tst_cdlgedit.moc"
