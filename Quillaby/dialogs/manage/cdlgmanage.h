#ifndef CDLGMANAGE_H
#define CDLGMANAGE_H

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CBusyGuard;
class CDlgEdit;
class CDlgUpdateWait;
class CWFilter;
class QGroupBox;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
struct cJSON;

// The server-mode dialog for the records of the management service: page 0 shows the logged-in
// user's unit with its child units and users, page 1 the same unit with its child units, groups and
// devices. Items keep the id and kind of their record, never a pointer into a tree: a refresh frees
// the trees and the items find their records again by id.
//
// Nothing waits inside a call for the service: a load, a refresh or a delete sends its requests
// and the dialog goes on from their answers. Until the last answer is in and its outcome shown the
// dialog holds the busy state (so none of its buttons starts another request, and nothing frees
// the trees meanwhile) and cannot be closed; a dialog destroyed meanwhile gets no answer.
class CDlgManage : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgManage(QWidget *parent = nullptr);
    ~CDlgManage() override;

    // What the main window does with its device tree after the dialog closed: 0 nothing, 1 rebuild
    // it from the loaded unit tree, 2 reload it from the service.
    int iDevTreeChange = 0;
    cJSON *p_userTree = nullptr;
    // Record of the item last passed to getOwner; valid only until the trees are reloaded.
    cJSON *p_curRecord = nullptr;
    bool bUnitsLoaded = false;
    bool bFilterKeysLoaded = false;
    CWFilter *p_filter = nullptr;
    quint8 iFilterType = 0;
    QString strFilter;
    QMap<int, QString> *p_mapFilterKey = nullptr;

    // The form.
    QGroupBox *gbDevice = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnMove = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnAddOwner = nullptr;
    QPushButton *btnRefresh = nullptr;
    QStackedWidget *swManage = nullptr;
    QWidget *pageUser = nullptr;
    QWidget *pageDevice = nullptr;
    QTreeWidget *twUser = nullptr;
    QTreeWidget *twDevice = nullptr;

    // 0 user page, 1 device page; called before each opening. The first opening of the user page
    // starts loading its units (waiting() until pageLoaded).
    void setManageMode(int mode);
    // Whether a request of the dialog (a load, a refresh, a delete) is still to be answered.
    bool waiting() const { return m_work != nullptr; }
    // Start loading the user page's units and users, or the device page's tree (the unit tree of
    // the device centre, rebuilt); the page shows them when they are in.
    void loadUnits();
    void loadDevices();
    void showUser();
    void showDevice();

    // The edit form for a new record of the current page: owner 0 adds a user or a device, 1 a
    // unit or a group.
    void add(int owner);
    // After the edit form's save was answered: reloads the page when the form changed a record.
    void afterEdit(int kind);
    // The owner of an item: the item's own record when ownSelf and it is a unit or a group, else
    // its parent's (a top-level item leaves ownerId and ownerType as they were). The item's
    // record becomes p_curRecord and its kind itemType.
    void getOwner(QTreeWidgetItem *item, QString &ownerId, int &ownerType, int &itemType, bool ownSelf);

    // The record of an item of either tree (null when its tree no longer holds it).
    cJSON *itemRecord(QTreeWidgetItem *item) const;
    // The checked (or all) devices below an item: ids into ids, names returned; both comma lists.
    QString collectDevices(QString &ids, QTreeWidgetItem *item, bool checkedOnly) const;
    // Whether a device lies anywhere below the unit with that id in the device tree.
    static bool unitHasDevices(int unitId);

signals:
    void updateLanguage();
    // A load of the page (its first opening, a refresh, the one after a delete or an edit) ended and
    // the dialog takes input again.
    void pageLoaded(int page);

public slots:
    void loadLanguage();
    void filterChanged(int Aikey, QString AstrFilter);
    void on_btnSearch_clicked();
    void on_btnAdd_clicked();
    void on_btnAddOwner_clicked();
    void on_btnEdit_clicked();
    void on_btnMove_clicked();
    void on_btnDel_clicked();
    void on_btnRefresh_clicked();
    // Reads the page again from the service (0 user page, 1 device page); refused while the
    // program is busy.
    void refreshData(int AiType);
    void twItemChanged(QTreeWidgetItem *item, int column);
    // Escape and the window's close button wait while a request of the dialog is to be answered.
    void reject() override;

private:
    // The dialog's requests: held from the first request to the shown outcome.
    void beginWork(bool showWait);
    void endWork();
    // Reads the page again within the running work; ends it (and says pageLoaded) when loaded.
    void reload(int page);
    void endLoad(int page);
    // Deletes the ids a batch at a time, each batch sent from the previous one's answer.
    void deleteBatches(QStringList ids, int kind, bool anyDeleted);
    void deleteEnded(bool ok, bool anyDeleted, int kind);
    // Runs fn from the event loop, once the answer that called this has been handed on (dropped
    // with the dialog).
    void afterAnswer(std::function<void()> fn);
    std::unique_ptr<CBusyGuard> m_work;
    QPointer<CDlgUpdateWait> m_wait;
    void buildForm();
    // The one edit form, made on first use.
    CDlgEdit *editForm();
    void rebuild(QTreeWidget *tree, cJSON *root, quint8 mode);
    void connectItems(QTreeWidget *tree, bool on);
    // The deletion's texts, replaced from the language file.
    QMap<QString, QString> m_delText;
};

// The unit and group of a device item of the device tree. ownerType 1 (groupId holds the unit's
// id): unitId takes that id and groupId the id of the unit's first group. ownerType 3 or 5: unitId
// takes the id of the nearest unit above the item's parent; groupId stays. Other kinds: nothing.
void getUnitGroupIds(QTreeWidgetItem *item, QString &groupId, QString &unitId, int ownerType);

#endif // CDLGMANAGE_H
