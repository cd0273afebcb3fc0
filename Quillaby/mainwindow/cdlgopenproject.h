#ifndef CDLGOPENPROJECT_H
#define CDLGOPENPROJECT_H

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;

// File > Open: the projects of a folder (the working folder's work/) by their names and the time
// their files were last written, newest first, since the files themselves are named by IDs no
// operator can tell apart. Open (or a double click) takes the selected project; Browse asks the
// file chooser for any other project file. Either way chosenFile() names the file after accept.
class CDlgOpenProject : public QDialog
{
    Q_OBJECT

public:
    // Column of the list: 0 the name, 1 the time. The item's data (Qt::UserRole) is its path.
    enum Column { NameColumn = 0, TimeColumn = 1 };

    explicit CDlgOpenProject(const QString &folder, QWidget *parent = nullptr);

    QString chosenFile() const { return m_chosen; }

    QTreeWidget *projectList() const { return m_list; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *browseButton() const { return m_browse; }

public slots:
    void loadLanguage();
    // Reads the folder again.
    void refresh();

private slots:
    void openSelected();
    void browse();

private:
    QString m_folder;
    QString m_chosen;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_cancel = nullptr;
};

#endif // CDLGOPENPROJECT_H
