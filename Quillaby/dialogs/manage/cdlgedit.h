#ifndef CDLGEDIT_H
#define CDLGEDIT_H

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class CBusyGuard;
class QAbstractButton;
class QComboBox;
class Ui_CDlgEdit;
struct cJSON;

// The form with which the operator adds a unit, a user, a group or a device to the management
// service, edits one of them, or moves the checked devices to another unit and group. Page 0 holds
// units, users and groups, page 1 devices and moves. The management dialog keeps one instance
// (gDlgEdit) and, for every use, calls initForm, loadData and runs it; it goes on from
// commitEnded.
//
// The combo boxes keep pointers into the record tree handed to loadData: the caller keeps that
// tree alive while the form is in use. A commit reads them before its first request and goes on
// from the service's answers with what it read; until its outcome is shown it holds the busy
// state, so nothing that frees a tree starts meanwhile. A form destroyed meanwhile gets no answer
// and sends nothing more.
class CDlgEdit : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgEdit(QWidget *parent = nullptr);
    ~CDlgEdit() override;

    // Set when the service accepted the add, update or move; cleared by initForm.
    bool bChanged = false;
    // Name of the loaded record.
    QString strName;
    Ui_CDlgEdit *ui = nullptr;
    // Adding (true) or editing / moving (false).
    bool bAdd = false;
    // Record kind: 1 unit, 2 user, 3 group, 5 device, 6 move of devices.
    quint8 iType = 0;
    // The loaded user's stored password digest.
    QString strPwd;
    // Id text of the loaded record; for a move the comma list of the devices' ids.
    QString strId;

    // mode: the kind in the low four bits, 0x10 for editing an existing record (22: a move).
    void initForm(int mode);
    // Fills the combos from tree, selects the owner (page 0) or the unit (extra) and group
    // (ownerId) of the device page, and shows record when one is given.
    void loadData(cJSON *record, cJSON *tree, QString ownerId, int ownerType, int kind, QString extra);

    // OK: checks the fields, builds the record and, after the name or id check the service is
    // asked for, sends it. False when a check of the fields refused at once (said, the form stays
    // open, nothing asked); true when it went on to the service: the rest follows from its answers
    // and ends with commitEnded. Nothing starts while a commit runs.
    bool commit();
    // Whether a commit is still to be answered.
    bool committing() const { return m_work != nullptr; }
    // Whether the name is taken already, told to done (from the event loop when the service is
    // asked: a unit's or a user's name; a group's is looked up in the owner list at once). failed:
    // the service could not be asked, and repeated says nothing.
    void isNameRepeated(const QString &name, std::function<void(bool repeated, bool failed)> done);

signals:
    // Declared for the management dialog; never emitted.
    void refreshData(int AiType);
    // A commit that went on to the service ended, its outcome said: sent when the record went to
    // the service (whatever it answered; the form has closed then), false when the service's check
    // refused it or could not be asked (the form stays open).
    void commitEnded(bool sent);

public slots:
    void loadLanguage();
    void unit_currentIndexChanged(int index);
    void on_btnbUser_clicked(QAbstractButton *button);
    // Escape, Cancel and the window's close button wait while a commit waits for the service.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void message(const QString &text);
    // Sends the record; the outcome is said and the commit ended from its answer.
    void save(std::shared_ptr<cJSON> record, int kind, bool isNew, const QString &name);
    // Ends the commit from the event loop after text is said (none when empty).
    void endCommit(const QString &text, bool sent);
    // The time zone of the device last shown, kept when its offset has no item of the list.
    QString m_strTimeZone;
    std::unique_ptr<CBusyGuard> m_work;
};

// The one form, created by the management dialog on first use (null before and after its life).
extern CDlgEdit *gDlgEdit;

// Appends the records of the tree that match kind (-1: every kind but users and devices), depth
// first; a record that does not match is skipped with everything below it. Each item keeps a
// pointer to its record.
void addItems_cbo(QComboBox *combo, cJSON *record, int kind);
// The integer "id" of the current item's record; -1 when there is none.
int curItemId_cbo(QComboBox *combo);
// The first index whose record has that type and whose integer id, as text, is id; -1 when none.
int setCurItem_cbo(QComboBox *combo, QString id, int type);

// The message texts of the form, replaced from the language file's "Prompt" element.
extern QString PleaseChooseOwner;
extern QString PleaseFinishName;
extern QString PasswordEmpty;
extern QString PleaseChooseUnitGroup;
extern QString IDErr;
extern QString IDOut;
extern QString BeExisted;
extern QString NameRepeated;
extern QString CheckFailed;

#endif // CDLGEDIT_H
