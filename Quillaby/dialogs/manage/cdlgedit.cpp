/*
 * Drives the form that adds or edits a unit, user, group or device record, or moves devices to
 * another group. initForm sets the mode and shows the matching rows, loadData fills the combos
 * from the record tree and the fields from the record, and OK runs commit. commit checks the
 * input, builds the JSON record, asks the service where a name or id range may be taken, and hands
 * over to save; endCommit tells the outcome and lets the form go. The combos hold plain pointers
 * into the caller's tree, so that tree has to outlive what they show. m_work is set from the
 * moment a record is ready until the outcome has been said, and blocks closing and a second commit
 * meanwhile.
 */
#include "cdlgedit.h"
#include "ui_cdlgedit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QPointer>
#include <QPushButton>

#include <cjson/cJSON.h>

#include <memory>

#include "appglobals.h"
#include "busyguard.h"
#include "cdlgupdatewait.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cjsonbuilder.h"
#include "cledcmdbuilder.h"
#include "devicetreehelpers.h"
#include "language.h"
#include "messagetexts.h"
#include "passworddigest.h"
#include "promptbox.h"
#include "recordfields.h"
#include "settinginfo.h"

CDlgEdit *gDlgEdit = nullptr;

// These defaults are repeated in the table of editMessageTexts, which also takes their addresses;
// a wording changed here has to be changed there too.
QString PleaseChooseOwner = QString::fromUtf8("请选择上级!");
QString PleaseFinishName = QString::fromUtf8("请填写名称!");
QString PasswordEmpty = QString::fromUtf8("密码不能为空!");
QString PleaseChooseUnitGroup = QString::fromUtf8("请选择单位分组!");
QString IDErr = QString::fromUtf8("id错误!");
QString IDOut = QString::fromUtf8("id范围错误!");
QString BeExisted = QString::fromUtf8("已存在!");
QString NameRepeated = QString::fromUtf8("名字重复");
QString CheckFailed = QString::fromUtf8("无法向服务器核实，请检查网络后重试！");

namespace {

const QList<MessageText> &editMessageTexts()
{
    // Built on the first call and kept. The entries hold addresses, not texts, so the strings
    // above stay the ones that message() is given.
    static const QList<MessageText> table = {
        {"PleaseChooseOwner", &PleaseChooseOwner, "请选择上级!"},
        {"PleaseFinishName", &PleaseFinishName, "请填写名称!"},
        {"PasswordEmpty", &PasswordEmpty, "密码不能为空!"},
        {"PleaseChooseUnitGroup", &PleaseChooseUnitGroup, "请选择单位分组!"},
        {"IDErr", &IDErr, "id错误!"},
        {"IDOut", &IDOut, "id范围错误!"},
        {"BeExisted", &BeExisted, "已存在!"},
        {"NameRepeated", &NameRepeated, "名字重复"},
        {"CheckFailed", &CheckFailed, "无法向服务器核实，请检查网络后重试！"},
    };
    return table;
}

// The form is never narrower than this.
constexpr int MinFormWidth = 482;

// The service's answer when no id of a range is taken.
const char NoIdTaken[] = "[\"\"]";

// Null for a null record or one that is no object, so lookups can be chained without a check in
// between, as in member(recordOf(combo, i), "id"). The result belongs to the record and must not
// be deleted. cJSON_GetObjectItem ignores the case of names.
cJSON *member(const cJSON *record, const char *name)
{
    return cJSON_IsObject(record) ? cJSON_GetObjectItem(record, name) : nullptr;
}

// The record behind a combo item, borrowed from the tree the combo was filled from. Null for index
// -1, which is what a combo without a selection reports.
cJSON *recordOf(const QComboBox *combo, int index)
{
    if (index < 0 || index >= combo->count())
        return nullptr;
    const QVariant data = combo->itemData(index);
    // An item added without data carries another variant type; the cast is made on a stored void
    // pointer and nothing else.
    if (data.userType() != QMetaType::VoidStar)
        return nullptr;
    return static_cast<cJSON *>(data.value<void *>());
}

// Takes both cases, since commit turns the prefix into upper case afterwards: "c00e0c0c" passes,
// seven digits or a "G" do not.
bool isHexPrefix(const QString &text)
{
    if (text.size() != 8)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// Whether the id check's answer lists ids (those of the range already taken): a JSON array. Any
// other answer ("-1", "-2", a result code) means the service could not be asked.
bool listsIds(const QString &answer)
{
    // NoIdTaken is a JSON array as well, so the caller has to compare with it before asking here.
    // Text that does not parse gives a null root, which cJSON_IsArray and cJSON_Delete both
    // accept.
    const QByteArray bytes = answer.toUtf8();
    cJSON *root = bytes.isEmpty() ? nullptr : cJSON_Parse(bytes.constData());
    const bool list = cJSON_IsArray(root);
    cJSON_Delete(root);
    return list;
}

} // namespace

// Walks the tree depth first and adds a record before its children, so the list keeps the tree's
// order. kind is one item type, or -1 for everything but devices and users, that is, whatever may
// own another record.
void addItems_cbo(QComboBox *combo, cJSON *record, int kind)
{
    if (!combo || !record)
        return;
    const cJSON *type = member(record, "type");
    const cJSON *name = member(record, "name");
    if (!type || !name)
        return;
    const int t = intOf(type);
    const bool matches = kind == -1 ? (t != SvrItemType::Device && t != SvrItemType::User) : t == kind;
    // A record that does not match ends its branch: its children are not looked at. To list the
    // groups of a unit the caller therefore has to pass the unit's children, as
    // unit_currentIndexChanged does, not the unit itself.
    if (!matches)
        return;
    // The item stores the address of the record, not a copy. Freeing the tree while the combo is
    // filled would leave recordOf with dangling pointers.
    combo->addItem(QIcon(getItemIcon(t)), textOf(name), QVariant::fromValue(static_cast<void *>(record)));
    const cJSON *children = member(record, "child");
    cJSON *child = nullptr;
    if (cJSON_IsArray(children)) {
        cJSON_ArrayForEach(child, children)
            addItems_cbo(combo, child, kind);
    }
}

// The id of the selected record, or -1 when nothing is selected or the record has no id; commit
// reads a negative value as no target chosen.
int curItemId_cbo(QComboBox *combo)
{
    if (!combo)
        return -1;
    const cJSON *record = recordOf(combo, combo->currentIndex());
    const cJSON *id = member(record, "id");
    return id ? intOf(id) : -1;
}

// Finds an item and returns its index; selecting it is left to the caller. The -1 for no match can
// go straight into setCurrentIndex, which then clears the selection. Type and id must both match,
// so unit 5 is not taken for group 5.
int setCurItem_cbo(QComboBox *combo, QString id, int type)
{
    if (!combo)
        return -1;
    qDebug() << "setCurItem_cbo" << combo->count() << id << type;
    for (int i = 0; i < combo->count(); ++i) {
        const cJSON *record = recordOf(combo, i);
        const cJSON *t = member(record, "type");
        const cJSON *rid = member(record, "id");
        // The ids are compared as text, so id has to be in plain decimal form: "7" finds record 7,
        // "007" does not.
        if (t && rid && intOf(t) == type && QString::number(intOf(rid)) == id)
            return i;
    }
    return -1;
}

CDlgEdit::CDlgEdit(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_CDlgEdit)
{
    ui->setupUi(this);
    // toggled is emitted on a change only, so initForm sets the password field's state itself for
    // each opening.
    connect(ui->cbUpdate_pwd, &QCheckBox::toggled, ui->ledtPwd, &QLineEdit::setEnabled);
}

CDlgEdit::~CDlgEdit()
{
    // The global may point at another dialog by now; it is cleared only when it is this one.
    if (gDlgEdit == this)
        gDlgEdit = nullptr;
    delete ui;
}

void CDlgEdit::loadLanguage()
{
    using Node = std::unique_ptr<CFreeNode>;
    if (gLanguageDoc) {
        Node element(gLanguageDoc->findPath(QStringLiteral("CDlgEdit")));
        applyLanguage(this, element.get());
    }
    if (QPushButton *ok = ui->btnbUser->button(QDialogButtonBox::Ok))
        ok->setText(langText(QStringLiteral("OK"), QStringLiteral("OK")));
    if (QPushButton *cancel = ui->btnbUser->button(QDialogButtonBox::Cancel))
        cancel->setText(langText(QStringLiteral("Cancel"), QStringLiteral("Cancel")));
    ui->lbDevice_h->setText(langText(QStringLiteral("Height"), QStringLiteral("H")));
    ui->lbDevice_w->setText(langText(QStringLiteral("Width"), QStringLiteral("W")));
    // The device page's labels are at least 48 pixels wide, and as wide as their words.
    for (QLabel *label : {ui->lbDevice_id, ui->lbDevice_id_begin, ui->lbDevice_id_end, ui->lbDevice_name,
                          ui->lbDevice_remark, ui->lbDevice_unit, ui->lbDevice_group, ui->lbDevice_type,
                          ui->lbDevice_version, ui->lbDevice_w, ui->lbDevice_h, ui->lbDevice_timeZone}) {
        label->setMinimumWidth(0);
        label->setMinimumWidth(qMax(48, label->sizeHint().width()));
    }
    // The time zones in the operator's language, item for item (the index is the offset + 11).
    if (gLanguageDoc) {
        Node zones(gLanguageDoc->findPath(QStringLiteral("Set/DeviceTimeZone")));
        const QStringList names = zones ? languageListTexts(zones.get()) : QStringList();
        // Names are taken over only when there is one for each item. A shorter or longer list
        // would put names beside the wrong offsets, as commit derives the offset from the index
        // alone.
        if (names.size() == ui->cboDevice_timeZone->count()) {
            for (int i = 0; i < names.size(); ++i)
                ui->cboDevice_timeZone->setItemText(i, names.at(i));
        }
    }
    loadMessageTexts(gLanguageDoc, editMessageTexts());
}

// Prepares the form for one opening. The same dialog can serve several modes in turn, so the
// optional rows are hidden first and the switch then shows what the type needs. commit relies on
// the bAdd and iType set here, so this has to run before the form is used.
void CDlgEdit::initForm(int mode)
{
    bChanged = false;
    // The low four bits of mode are the item type, the next four tell adding from editing: 0x16
    // gives iType 6 with bAdd false, 0x06 gives the same type with bAdd true.
    bAdd = (mode & 0xF0) == 0;
    iType = quint8(mode & 0x0F);
    QString title = bAdd ? langText(QStringLiteral("Add"), QStringLiteral("Add"))
                         : langText(QStringLiteral("Edit"), QStringLiteral("Edit"));
    ui->ledtName->setEnabled(true);
    ui->cbUser->hide();
    ui->cbUpdate_pwd->hide();
    for (QWidget *w : {static_cast<QWidget *>(ui->lbAddress), static_cast<QWidget *>(ui->ledtAddress),
                       static_cast<QWidget *>(ui->lbPwd), static_cast<QWidget *>(ui->ledtPwd)})
        w->hide();

    const bool device = iType == SvrItemType::Device;
    // The unit and group rows are missing from this list on purpose: a move uses the same page and
    // needs exactly those two.
    const QList<QWidget *> deviceOnly = {
        ui->lbDevice_id,      ui->ledtDevice_id,    ui->lbDevice_prompt,      ui->lbDevice_id_begin,
        ui->sbDevice_id_begin, ui->lbDevice_id_end, ui->sbDevice_id_end,      ui->lbDevice_name,
        ui->ledtDevice_name,  ui->lbDevice_remark,  ui->ledtDevice_remark,    ui->lbDevice_version,
        ui->ledtDevice_version, ui->lbDevice_timeZone, ui->cboDevice_timeZone, ui->lbDevice_type,
        ui->cboDevice_type,   ui->lbDevice_w,       ui->sbDevice_w,           ui->lbDevice_h,
        ui->sbDevice_h};
    for (QWidget *w : deviceOnly)
        w->setVisible(device);

    int page = 0;
    switch (iType) {
    case SvrItemType::Unit:
        title += langText(QStringLiteral("Unit"), QStringLiteral("Unit"));
        ui->lbAddress->show();
        ui->ledtAddress->show();
        break;
    case SvrItemType::User:
        title += langText(QStringLiteral("User"), QStringLiteral("User"));
        // The name of an existing user is fixed. It then equals strName, and isNameRepeated lets
        // it through without asking the service.
        ui->ledtName->setEnabled(bAdd);
        ui->ledtPwd->setEnabled(bAdd || ui->cbUpdate_pwd->isChecked());
        ui->cbUser->show();
        ui->lbPwd->show();
        ui->ledtPwd->show();
        ui->cbUpdate_pwd->setVisible(!bAdd);
        break;
    case SvrItemType::Group:
        title += langText(QStringLiteral("Group"), QStringLiteral("Group"));
        break;
    case SvrItemType::Device:
        title += langText(QStringLiteral("Device"), QStringLiteral("Device"));
        ui->ledtDevice_id->setEnabled(bAdd);
        // A new device is entered as an eight digit prefix, the last four digits coming from the
        // range boxes; an existing one shows its full id of 8 + 4 = 12 digits.
        ui->ledtDevice_id->setMaxLength(bAdd ? 8 : 12);
        for (QWidget *w : {static_cast<QWidget *>(ui->lbDevice_id_begin), static_cast<QWidget *>(ui->sbDevice_id_begin),
                           static_cast<QWidget *>(ui->lbDevice_id_end), static_cast<QWidget *>(ui->sbDevice_id_end),
                           static_cast<QWidget *>(ui->lbDevice_prompt)})
            w->setVisible(bAdd);
        page = 1;
        break;
    // A move replaces the title instead of adding a type to it. The type is not Device, so the
    // device rows stay hidden.
    case 6:
        title = langText(QStringLiteral("Move"), QStringLiteral("Move"));
        page = 1;
        break;
    default:
        break;
    }
    setWindowTitle(title);
    ui->swEdit->setCurrentIndex(page);
    // The form takes the size of what it shows: the page not shown, and the rows hidden, claim
    // no room (a move shows one row, a group three).
    ui->pageUser->setSizePolicy(page == 0 ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                page == 0 ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    ui->pageDevice->setSizePolicy(page == 1 ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                  page == 1 ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    if (page == 0) {
        // The owner cannot be changed on an edit, but commit still reads it from this combo.
        // loadData must have found and selected it, or commit asks for an owner.
        ui->cboOwner->setEnabled(bAdd);
        const bool unit = iType == SvrItemType::Unit;
        for (QWidget *w : {static_cast<QWidget *>(ui->lbLinker), static_cast<QWidget *>(ui->ledtLinker),
                           static_cast<QWidget *>(ui->lbTel), static_cast<QWidget *>(ui->ledtTel),
                           static_cast<QWidget *>(ui->lbFax), static_cast<QWidget *>(ui->ledtFax)})
            w->setVisible(unit);
    }
}

void CDlgEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each opening fits what initForm left visible: a move is one row, a device the whole grid.
    // The layouts still hold the sizes of the last opening until their pending requests arrive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ui->swEdit->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    const QSize wanted = sizeHint();
    // The height follows the hint exactly, so the form shrinks again after a larger page; the
    // width has a floor. A hint of 300 by 120 gives 482 by 120, one of 600 by 120 stays as it is.
    resize(qMax(wanted.width(), MinFormWidth), wanted.height());
}

// kind above 4 fills the device page, else the user page. ownerId is the record's parent: on the
// device page a group, on the other an item of ownerType. extra is the unit's id for a device, and
// for a move the device ids that commit sends on. Without a record the method stops after the
// combos, which is the state for adding.
void CDlgEdit::loadData(cJSON *record, cJSON *tree, QString ownerId, int ownerType, int kind, QString extra)
{
    qDebug() << "void CDlgEdit::loadData" << ownerId << extra << ownerType << kind;
    strId.clear();
    strName.clear();
    // No password of an earlier user stays behind, whatever the page.
    strPwd.clear();
    ui->ledtPwd->clear();
    if (kind > 4) {
        if (kind == SvrItemType::Device)
            ui->ledtDevice_id->setText(QStringLiteral("C00E0C0C"));
        else
            strId = extra;
        qDebug() << "loadData owner" << ownerId << "unit or devices" << extra.left(64);
        // Filling the combo would otherwise run the slot for selections that are only passing. It
        // is called once by hand below and connected again at the end, which also keeps the
        // connection single however often the form is loaded.
        disconnect(ui->cboDevice_unit, SIGNAL(currentIndexChanged(int)), this, SLOT(unit_currentIndexChanged(int)));
        ui->cboDevice_unit->clear();
        addItems_cbo(ui->cboDevice_unit, tree, SvrItemType::Unit);
        const int unit = setCurItem_cbo(ui->cboDevice_unit, extra, SvrItemType::Unit);
        ui->cboDevice_unit->setCurrentIndex(unit);
        // The groups have to be listed before the next line can look for ownerId among them. The
        // slot selects the first group, and that line then replaces the choice, with none when
        // ownerId is not in the unit.
        unit_currentIndexChanged(unit);
        ui->cboDevice_group->setCurrentIndex(setCurItem_cbo(ui->cboDevice_group, ownerId, SvrItemType::Group));
        connect(ui->cboDevice_unit, SIGNAL(currentIndexChanged(int)), this, SLOT(unit_currentIndexChanged(int)));
    } else {
        for (QLineEdit *e : {ui->ledtName, ui->ledtAddress, ui->ledtRemark, ui->ledtLinker, ui->ledtTel, ui->ledtFax})
            e->clear();
        ui->cboOwner->clear();
        // -1 offers units and groups alike as owners; commit tells them apart by the record's
        // type.
        addItems_cbo(ui->cboOwner, tree, -1);
        ui->cboOwner->setCurrentIndex(setCurItem_cbo(ui->cboOwner, ownerId, ownerType));
    }
    if (kind == 6 || !record)
        return;

    const cJSON *id = member(record, "id");
    if (!id)
        return;
    // The id may be a JSON string or a number. It is kept as text either way, and commit sends it
    // back as "id".
    strId = cJSON_IsString(id) && id->valuestring ? QString::fromLatin1(id->valuestring) : QString::number(intOf(id));
    // What OK sends for an edited device is what the fields show: they show this device, never the
    // one shown before, and a member the record lacks leaves its field empty.
    if (kind > 4) {
        ui->ledtDevice_id->setText(strId);
        for (QLineEdit *e : {ui->ledtDevice_name, ui->ledtDevice_remark, ui->ledtDevice_version})
            e->clear();
    }
    const cJSON *name = member(record, "name");
    if (!name)
        return;
    strName = textOf(name);
    // A record without a remark (or without its creator, which is not shown) is shown all the same.
    const cJSON *remark = member(record, "remark");
    if (kind > 4) {
        ui->ledtDevice_name->setText(strName);
        ui->ledtDevice_remark->setText(textOf(remark));
        if (const cJSON *type = member(record, "cardType")) {
            const int index = ui->cboDevice_type->findText(textOf(type));
            if (index >= 0)
                ui->cboDevice_type->setCurrentIndex(index);
        }
        if (const cJSON *version = member(record, "version"))
            ui->ledtDevice_version->setText(textOf(version));
        if (const cJSON *w = member(record, "width"))
            ui->sbDevice_w->setValue(intOf(w));
        if (const cJSON *h = member(record, "height"))
            ui->sbDevice_h->setValue(intOf(h));
        const cJSON *zone = member(record, "timeZone");
        const QString zoneText = textOf(zone);
        // Kept as received, for an offset the list cannot show: the combo then has no selection
        // and commit sends this text.
        m_strTimeZone = zoneText;
        // The index is the offset plus 11: "8" gives 19, "-5" gives 6. A record without a zone is
        // shown at 19, the same as offset 8. "13" would give 24, which counts as no selection if
        // the list ends before it.
        int index = zoneText.isEmpty() ? 19 : zoneText.toInt() + 11;
        if (index < 0 || index >= ui->cboDevice_timeZone->count())
            index = -1;
        ui->cboDevice_timeZone->setCurrentIndex(index);
    } else {
        if (kind == SvrItemType::Unit) {
            // The keys are those commit writes for a unit, so the two lists have to change
            // together; the fax number travels as "p1".
            const QList<QPair<const char *, QLineEdit *>> unitFields = {
                {"contact", ui->ledtLinker}, {"tel", ui->ledtTel}, {"p1", ui->ledtFax}, {"address", ui->ledtAddress}};
            for (const auto &f : unitFields) {
                if (const cJSON *m = member(record, f.first))
                    f.second->setText(textOf(m));
            }
        } else if (kind == SvrItemType::User) {
            // The password as the record holds it. commit compares with it to see whether the
            // operator typed another one, and sends it back unchanged if not.
            strPwd = textOf(member(record, "password"));
            ui->ledtPwd->setText(strPwd);
        }
        ui->ledtName->setText(strName);
        ui->ledtRemark->setText(textOf(remark));
    }
}

void CDlgEdit::unit_currentIndexChanged(int index)
{
    qDebug() << "unit_currentIndexChanged" << index;
    // Cleared before the checks, so a unit that is gone or has no children leaves no groups of the
    // previous unit to choose from.
    ui->cboDevice_group->clear();
    if (index < 0 || index >= ui->cboDevice_unit->count())
        return;
    const cJSON *unit = recordOf(ui->cboDevice_unit, index);
    const cJSON *children = member(unit, "child");
    if (!cJSON_IsArray(children))
        return;
    cJSON *child = nullptr;
    // Nested groups are listed after their parent. A unit below this one does not match, so its
    // groups stay out.
    cJSON_ArrayForEach(child, children)
        addItems_cbo(ui->cboDevice_group, child, SvrItemType::Group);
    if (ui->cboDevice_group->count() > 0)
        ui->cboDevice_group->setCurrentIndex(0);
}

// setupUi connects this slot through its name, made of the object and the signal; renaming either
// side would silently cut the buttons off.
void CDlgEdit::on_btnbUser_clicked(QAbstractButton *button)
{
    // A commit waiting for the service has the answer to come: no second one, no closing.
    if (m_work || CBusyState::busy())
        return;
    // OK closes the form when the record has gone to the service (the commit's end does it).
    if (button == ui->btnbUser->button(QDialogButtonBox::Ok)) {
        commit();
        return;
    }
    close();
}

// Escape and closing the window of a visible dialog both end here, so this check holds the form
// open while a commit waits for its answer.
void CDlgEdit::reject()
{
    if (m_work)
        return;
    QDialog::reject();
}

void CDlgEdit::message(const QString &text)
{
    promptInformation(this, gSetting.Prompt, text);
}

// Calls done with the result, sometimes before returning: at once for an unchanged name, for a
// group and without a service client, otherwise when the service answers. Callers must cope with
// both, and must not hand references to locals except where the answer is immediate.
void CDlgEdit::isNameRepeated(const QString &name, std::function<void(bool repeated, bool failed)> done)
{
    if (!bAdd && name == strName) {
        done(false, false);
        return;
    }
    if (iType == SvrItemType::Group) {
        bool repeated = false;
        // Compares with every owner on offer, units as well as groups, wherever they stand in the
        // tree. The comparison is exact, case included.
        for (int i = 0; i < ui->cboOwner->count() && !repeated; ++i)
            repeated = ui->cboOwner->itemText(i) == name;
        done(repeated, false);
        return;
    }
    if (!gDMCenter) {
        done(false, true);
        return;
    }
    // 1 means the name exists and 0 that it is free; another value is passed on as a failed check,
    // not as a free name.
    gDMCenter->listHasItemName(name, iType, this, [done](int found) { done(found == 1, found != 0 && found != 1); });
}

// Returns false when the form refuses the input or a commit is already running. True means the
// commit is under way, not that it succeeded: the outcome comes later through endCommit and the
// commitEnded signal, even when no service client is there to ask.
bool CDlgEdit::commit()
{
    if (m_work)
        return false;
    // What the service is asked before the record goes: a unit's or user's name, or a new
    // device's id range (first id, last id).
    bool askName = false;
    QString name;
    QStringList idRange;
    CJsonBuilder builder;
    if (iType <= 4) {
        if (ui->cboOwner->currentText().isEmpty()) {
            message(PleaseChooseOwner);
            return false;
        }
        name = ui->ledtName->text();
        if (name.isEmpty()) {
            message(PleaseFinishName);
            return false;
        }
        QString password = strPwd;
        if (iType == SvrItemType::User) {
            const QString typed = ui->ledtPwd->text();
            // A new password, on add or on edit, is never empty.
            if ((bAdd || ui->cbUpdate_pwd->isChecked()) && typed.isEmpty()) {
                message(PasswordEmpty);
                return false;
            }
            // Only a password newly typed is digested. The stored one goes back as it came, since
            // digesting it again would change the user's password.
            if (bAdd || (ui->cbUpdate_pwd->isChecked() && typed != strPwd))
                password = passwordDigest(typed);
            // With the box unchecked, text typed while it was checked is dropped and the field
            // shows what is really sent. isHidden asks whether the box itself was hidden, which
            // initForm does when adding.
            if (!ui->cbUpdate_pwd->isHidden() && !ui->cbUpdate_pwd->isChecked())
                ui->ledtPwd->setText(strPwd);
        }
        const cJSON *owner = recordOf(ui->cboOwner, ui->cboOwner->currentIndex());
        const cJSON *ownerIdItem = member(owner, "id");
        if (!ownerIdItem)
            return false;
        const int ownerId = intOf(ownerIdItem);
        // A group's name is checked against the owner list now; a unit's or a user's by the
        // service, once the record is ready.
        if (iType == SvrItemType::Group) {
            bool repeated = false;
            // Capturing the local by reference works because a group's name is answered before the
            // call returns. A check through the service would need a callback like the one further
            // down.
            isNameRepeated(name, [&repeated](bool taken, bool) { repeated = taken; });
            if (repeated) {
                message(NameRepeated);
                return false;
            }
        } else {
            askName = true;
        }
        switch (iType) {
        case SvrItemType::Unit:
            builder.setString("unitName", name);
            builder.setString("pId", QString::number(ownerId));
            builder.setString("address", ui->ledtAddress->text());
            builder.setString("contact", ui->ledtLinker->text());
            builder.setString("tel", ui->ledtTel->text());
            builder.setString("p1", ui->ledtFax->text());
            if (const cJSON *server = member(owner, "serverId"))
                builder.setString("serverId", textOf(server));
            builder.setString("secretCode", QString());
            builder.setString("groupname", QStringLiteral("default"));
            break;
        case SvrItemType::User:
            builder.setString("userName", name);
            builder.setString("unitId", QString::number(ownerId));
            builder.setString("password", password);
            builder.setString("status", ui->cbUser->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
            if (bAdd)
                builder.setString("jurisdictionId", QStringLiteral("3"));
            break;
        case SvrItemType::Group: {
            const cJSON *ownerType = member(owner, "type");
            if (!ownerType)
                return false;
            builder.setString("groupName", name);
            // A group directly under a unit has pId -1; one under another group takes the unit
            // from that group. Owner unit 7 gives unitId 7 and pId -1, owner group 12 of unit 7
            // gives unitId 7 and pId 12.
            if (intOf(ownerType) == SvrItemType::Unit) {
                builder.setInt("unitId", ownerId);
                builder.setInt("pId", -1);
            } else {
                const cJSON *unitId = member(owner, "unitId");
                if (!unitId)
                    return false;
                builder.setInt("unitId", intOf(unitId));
                builder.setInt("pId", ownerId);
            }
            break;
        }
        default:
            break;
        }
        builder.setString("remark", ui->ledtRemark->text());
    } else {
        if (iType == SvrItemType::Device) {
            if (ui->cboDevice_unit->currentText().isEmpty() || ui->cboDevice_group->currentText().isEmpty()) {
                message(PleaseChooseUnitGroup);
                return false;
            }
            if (ui->ledtDevice_name->text().isEmpty()) {
                message(PleaseFinishName);
                return false;
            }
            QString id = ui->ledtDevice_id->text();
            if (bAdd) {
                // The prefix names devices: exactly eight hex digits, kept in upper case as the
                // controllers report their ids.
                if (!isHexPrefix(id)) {
                    message(IDErr);
                    return false;
                }
                id = id.toUpper();
                const int begin = ui->sbDevice_id_begin->value();
                const int end = ui->sbDevice_id_end->value();
                // Equal ends are allowed and stand for a single device.
                if (end < begin) {
                    message(IDOut);
                    return false;
                }
                // Four hex digits, padded with zeros, follow the prefix: "C00E0C0C" with 10 to 31
                // gives C00E0C0C000A and C00E0C0C001F.
                const QString minText = id + QStringLiteral("%1").arg(begin, 4, 16, QLatin1Char('0')).toUpper();
                const QString maxText = id + QStringLiteral("%1").arg(end, 4, 16, QLatin1Char('0')).toUpper();
                idRange = QStringList{minText, maxText};
                // A single new device is sent under its full id, a range under the bare prefix,
                // with minId and maxId telling the rest.
                if (begin == end)
                    id = minText;
                builder.setInt("minId", begin);
                builder.setInt("maxId", end);
                builder.setInt("programCount", 0);
                builder.setInt("color", 4);
            }
            builder.setString("deviceId", id);
            builder.setString("remark", ui->ledtDevice_remark->text());
            builder.setString("deviceName", ui->ledtDevice_name->text());
            builder.setString("cardType", ui->cboDevice_type->currentText());
            builder.setString("version", ui->ledtDevice_version->text());
            // The reverse of loadData: index 19 gives "8", index 0 gives "-11".
            const int zone = ui->cboDevice_timeZone->currentIndex();
            // A stored offset the list has no item for is sent back as it came.
            builder.setString("timeZone", zone >= 0 ? QString::number(zone - 11) : m_strTimeZone);
            builder.setInt("width", ui->sbDevice_w->value());
            builder.setInt("height", ui->sbDevice_h->value());
        } else {
            // Devices moved nowhere would leave the service's groups: a target is required.
            if (curItemId_cbo(ui->cboDevice_unit) < 0 || curItemId_cbo(ui->cboDevice_group) < 0) {
                message(PleaseChooseUnitGroup);
                return false;
            }
            // The ids as loadData received them in extra; a move changes nothing else about the
            // devices but their unit and group.
            builder.setString("deviceIds", strId);
        }
        builder.setInt("groupId", curItemId_cbo(ui->cboDevice_group));
        builder.setInt("unitId", curItemId_cbo(ui->cboDevice_unit));
    }
    if (bAdd) {
        builder.setString("creator", gCmdBuilder ? gCmdBuilder->attr.strCreator : QString());
        builder.setString("createTime", QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    } else if (iType != 6) {
        // A move carries no "id", as it names its devices in "deviceIds".
        builder.setString("id", strId);
    }

    // Shared because the service may answer after commit has returned: the callbacks below hold a
    // copy each, and the last one to go deletes the JSON.
    std::shared_ptr<cJSON> record(cJSON_CreateObject(), cJSON_Delete);
    builder.toJson(record.get(), true);

    // Until the outcome is said nothing that frees the record trees the combos point into may
    // start, nor a second commit.
    m_work = std::make_unique<CBusyGuard>();
    // Copies for the callbacks, so a late answer is handled with the type and mode the record was
    // built for rather than with the members of that moment.
    const int kind = iType;
    const bool isNew = bAdd;
    // Three ways to save: units and users after the name check, new devices after the check of
    // their id range. Groups, checked above, edited devices and moves go at once.
    if (askName) {
        isNameRepeated(name, [this, record, kind, isNew, name](bool repeated, bool failed) {
            if (failed || repeated) {
                endCommit(failed ? CheckFailed : NameRepeated, false);
                return;
            }
            save(record, kind, isNew, name);
        });
    } else if (!idRange.isEmpty()) {
        if (!gDMCenter) {
            endCommit(CheckFailed, false);
            return true;
        }
        gDMCenter->checkDeviceIds(idRange.at(0), idRange.at(1), this,
                                  [this, record, kind, isNew](const QString &answer) {
            // The exact comparison has to come first: the answer for a free range is an array too,
            // and listsIds would report it as ids in use.
            if (answer != QLatin1String(NoIdTaken)) {
                // Ids the service lists are taken; anything else is a check that did not happen.
                endCommit(listsIds(answer) ? answer + BeExisted : CheckFailed, false);
                return;
            }
            // No name is needed here, as save keeps one only for types up to 4.
            save(record, kind, isNew, QString());
        });
    } else {
        save(record, kind, isNew, name);
    }
    return true;
}

// Sends the record and turns the answer into the text for the operator. Past the checks, it ends
// the commit with sent true whatever the answer is, so the form closes after a refusal too;
// bChanged is what tells a success.
void CDlgEdit::save(std::shared_ptr<cJSON> record, int kind, bool isNew, const QString &name)
{
    auto said = [this, kind, isNew, name](const QString &answer) {
        // "1" is the only answer taken as success.
        const bool ok = answer == QLatin1String("1");
        const QString text = (isNew ? langText(QStringLiteral("Add"), QStringLiteral("Add"))
                                    : langText(QStringLiteral("Modify"), QStringLiteral("Modify")))
            + (ok ? langText(QStringLiteral("Succ"), QStringLiteral("Succ"))
                  : langText(QStringLiteral("Fail"), QStringLiteral("Fail")));
        // The saved name becomes the record's own, so isNameRepeated would not count it as taken
        // on a later edit.
        if (ok && kind <= 4)
            strName = name;
        if (ok)
            bChanged = true;
        endCommit(text, true);
    };
    if (!gDMCenter) {
        said(QStringLiteral("-1"));
        return;
    }
    auto *wait = new CDlgUpdateWait(this, QString(), 400, 20);
    setEnabled(false);
    wait->show();
    // The wait box is a child of the dialog and may be gone when the answer arrives, hence the
    // guarded pointer.
    const QPointer<CDlgUpdateWait> box = wait;
    gDMCenter->updateData(record.get(), kind, isNew, this, [this, box, said](const QString &answer) {
        if (box) {
            box->close();
            box->deleteLater();
        }
        setEnabled(true);
        said(answer);
    });
}

// sent tells whether the commit got as far as saving. When it is false the form stays open with
// its input, so the operator can correct a name or id and press OK again.
void CDlgEdit::endCommit(const QString &text, bool sent)
{
    // Said from the event loop, once the service client has handed on the answer: the box the
    // operator reads and what follows (the management dialog's reload) run outside it.
    QMetaObject::invokeMethod(this, [this, text, sent] {
        // The dialog may be destroyed while the message box is open; after that no member may be
        // touched. A dialog destroyed before the queued call runs takes the call with it.
        const QPointer<CDlgEdit> self = this;
        if (!text.isEmpty())
            message(text);
        if (!self)
            return;
        // Has to come before close(), which leads to reject() on a visible dialog and would be
        // refused while m_work is set.
        m_work.reset();
        if (sent)
            close();
        // Emitted last, with m_work released and the combos no longer needed by this commit, so a
        // receiver may reload the record trees.
        emit commitEnded(sent);
    }, Qt::QueuedConnection);
}
