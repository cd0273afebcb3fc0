#ifndef CDLGMANAGE_H
#define CDLGMANAGE_H

#include <QDialog>
#include <QMap>
#include <QString>

class CDlgEdit;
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

    // 0 user page, 1 device page; called before each opening.
    void setManageMode(int mode);
    void loadUnits();
    void loadDevices();
    void showUser();
    void showDevice();

    // The edit form for a new record of the current page: owner 0 adds a user or a device, 1 a
    // unit or a group.
    void add(int owner);
    // After the edit form closed: reloads the page when the form changed a record.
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
    void refreshData(int AiType);
    void twItemChanged(QTreeWidgetItem *item, int column);

private:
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
