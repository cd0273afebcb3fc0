/*
 * Lists the .led files of one folder by project name and time of last writing, and hands back the
 * path of the one picked. The constructor builds and connects the widgets, then calls
 * loadLanguage() for the texts and refresh() for the rows. Each row keeps its path and its time as
 * data beside the texts it shows; opening, sorting by time and a language switch read that data.
 * Both accepting paths, openSelected() and browse(), set m_chosen before accept().
 */
#include "cdlgopenproject.h"

#include "emptyhint.h"
#include "language.h"
#include "lastfolder.h"
#include "messagetexts.h"
#include "projectname.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Sorts the time column by the time itself, not by its text in the language's words.
class CProjectItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &other) const override
    {
        // An item outside a tree has no sort column to ask for, so it compares by name.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == CDlgOpenProject::TimeColumn)
            return data(column, Qt::UserRole).toDateTime() < other.data(column, Qt::UserRole).toDateTime();
        return text(column).localeAwareCompare(other.text(column)) < 0;
    }
};

} // namespace

CDlgOpenProject::CDlgOpenProject(const QString &folder, QWidget *parent)
    : QDialog(parent)
    , m_folder(folder)
{
    setObjectName(QStringLiteral("CDlgOpenProject"));
    auto *layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("twProjects"));
    m_list->setColumnCount(2);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSortingEnabled(true);
    // Otherwise the time column, being last, would stretch too and take space meant for the names.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(TimeColumn, QHeaderView::ResizeToContents);
    layout->addWidget(m_list, 1);

    auto *buttons = new QHBoxLayout;
    m_browse = new QPushButton(this);
    m_browse->setObjectName(QStringLiteral("btnBrowse"));
    // Push buttons in a dialog are auto-default: with the focus here, Enter would press Browse
    // instead of Open.
    m_browse->setAutoDefault(false);
    m_open = new QPushButton(this);
    m_open->setObjectName(QStringLiteral("btnOpen"));
    m_open->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_browse);
    buttons->addStretch(1);
    buttons->addWidget(m_open);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_open, &QPushButton::clicked, this, &CDlgOpenProject::openSelected);
    connect(m_browse, &QPushButton::clicked, this, &CDlgOpenProject::browse);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CDlgOpenProject::openSelected);
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { m_open->setEnabled(current != nullptr); });

    // The list is still empty here, so this sets only the fixed texts; refresh() writes the times
    // itself.
    loadLanguage();
    refresh();
    resize(560, 360);
}

void CDlgOpenProject::loadLanguage()
{
    setWindowTitle(langText(QStringLiteral("ChooseFile"), QStringLiteral("ChooseFile!")));
    m_list->setHeaderLabels({langText(QStringLiteral("ProjectName"), QStringLiteral("ProjectName")),
                             langText(QStringLiteral("Modified"), QStringLiteral("Modified"))});
    m_open->setText(langText(QStringLiteral("OpenProject"), QStringLiteral("OpenProject")));
    m_browse->setText(langText(QStringLiteral("Browse"), QStringLiteral("Browse")));
    m_cancel->setText(gSetting.Cancel.isEmpty() ? langText(QStringLiteral("Cancel"), QStringLiteral("Cancel"))
                                                : gSetting.Cancel);
    CEmptyHint::set(m_list, langText(QStringLiteral("NoProjects"), QStringLiteral("NoProjects")));
    // Times follow the language too.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        // Made from the stored time, since the old text cannot be turned into another language.
        // The time sort reads the same stored value, so the new words do not change that order.
        item->setText(TimeColumn, uiDateTimeText(item->data(TimeColumn, Qt::UserRole).toDateTime()));
    }
}

void CDlgOpenProject::refresh()
{
    m_list->clear();
    // Subfolders are not searched, and a folder that does not exist gives an empty list.
    const QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("*.led")}, QDir::Files | QDir::Readable,
                                                             QDir::Time);
    for (const QFileInfo &file : files) {
        QString name = readProjectName(file.absoluteFilePath());
        auto *item = new CProjectItem;
        if (name.isEmpty()) {
            // Not readable as a project here: the file's own name, so it can still be tried.
            name = file.fileName();
            QFont font = item->font(NameColumn);
            font.setItalic(true);
            item->setFont(NameColumn, font);
        }
        item->setText(NameColumn, name);
        // openSelected() takes the path from here; the shown name may be shared by several files.
        item->setData(NameColumn, Qt::UserRole, file.absoluteFilePath());
        item->setToolTip(NameColumn, QDir::toNativeSeparators(file.absoluteFilePath()));
        item->setData(TimeColumn, Qt::UserRole, file.lastModified());
        item->setText(TimeColumn, uiDateTimeText(file.lastModified()));
        // Added only once its texts and data are set: sorting is on, so the tree can place the
        // item by them as it goes in.
        m_list->addTopLevelItem(item);
    }
    // Newest first after each refresh, even if a click on a header had chosen another order.
    m_list->sortItems(TimeColumn, Qt::DescendingOrder);
    // With no rows topLevelItem(0) is null, which leaves the list without a current item.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    // Set here as well as by the signal: a list that was and stays empty has no change of current
    // item to report, and Open would stay enabled.
    m_open->setEnabled(m_list->currentItem() != nullptr);
}

void CDlgOpenProject::openSelected()
{
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    // Stored before accept(), so that chosenFile() is right as soon as the dialog reports its end.
    m_chosen = item->data(NameColumn, Qt::UserRole).toString();
    accept();
}

void CDlgOpenProject::browse()
{
    // The shared last folder, or the project folder on a first start.
    if (gLastDir.isEmpty())
        gLastDir = QStringLiteral("work");
    // A relative folder such as "work" is looked up from the process's current directory. A last
    // folder that has since been removed falls back to one chosen with m_folder.
    const QString start = QFileInfo::exists(gLastDir) ? gLastDir : chooserFolder(QString(), m_folder);
    const QString file = promptOpenFile(this, langText(QStringLiteral("ChooseFile"), QStringLiteral("ChooseFile!")), start,
                                        langText(QStringLiteral("LedFile"), QStringLiteral("LED File"))
                                            + QStringLiteral("(*.led)"));
    // Nothing was chosen: the dialog stays open, with the list and m_chosen as they were.
    if (file.isEmpty())
        return;
    rememberChosenPath(file);
    m_chosen = file;
    accept();
}
