// File > Recent: the projects opened or saved last, by their names, and File > Open's list of the
// projects of work/.
#include "mainwindow.h"

#include "cdlgopenproject.h"
#include "cledscreen.h"
#include "language.h"
#include "mainwindowform.h"
#include "promptbox.h"
#include "recentprojects.h"
#include "settinginfo.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

void MainWindow::initRecentMenu()
{
    m_recentMenu = new QMenu(this);
    m_recentMenu->setObjectName(QStringLiteral("menuRecent"));
    // The entries' tips name the folder of each project.
    m_recentMenu->setToolTipsVisible(true);
    ui->actionReopen->setMenu(m_recentMenu);
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    fillRecentMenu();
}

void MainWindow::fillRecentMenu()
{
    m_recentMenu->clear();
    const QList<RecentProject> recent = readRecentProjects(settingFile());
    QStringList names;
    for (const RecentProject &p : recent)
        names << p.name;
    for (const RecentProject &p : recent) {
        const QFileInfo file(p.path);
        QString text = p.name;
        // Projects often share a name (every first project is "Project1"): the time of the file
        // tells them apart.
        if (names.count(p.name) > 1 && file.exists())
            text += QStringLiteral(" (%1)").arg(uiDateTimeText(file.lastModified()));
        QAction *entry = m_recentMenu->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setData(p.path);
        entry->setToolTip(QDir::toNativeSeparators(file.absolutePath()));
        entry->setStatusTip(QDir::toNativeSeparators(file.absoluteFilePath()));
        // A project whose file is gone stays listed, greyed, so the operator sees where it was.
        entry->setEnabled(file.isFile());
        const QString path = p.path;
        connect(entry, &QAction::triggered, this, [this, path] {
            if (!mayStartWork())
                return;
            // A project whose file this is, open already (reached by another spelling or a link,
            // or made here and saved), is shown instead of being opened a second time.
            if (CLedScreen *open = openProjectOfFile(path)) {
                showOpenProject(open);
                rememberRecent({open}, path);
                return;
            }
            openChosenProject(path);
        });
    }
    if (recent.isEmpty()) {
        QAction *none = m_recentMenu->addAction(langText(QStringLiteral("NoRecentProjects"), QStringLiteral("NoRecentProjects")));
        none->setEnabled(false);
    }
}

QMenu *MainWindow::recentMenu() const
{
    return m_recentMenu;
}

void MainWindow::rememberRecent(const QList<CLedScreen *> &screens, const QString &path)
{
    QList<RecentProject> projects;
    for (const CLedScreen *screen : screens) {
        if (!screen)
            continue;
        const QString file = path.isEmpty() ? QStringLiteral("work/") + screen->ID + QStringLiteral(".led") : path;
        projects << RecentProject{QFileInfo(file).absoluteFilePath(), screen->Name};
    }
    if (!projects.isEmpty())
        addRecentProjects(settingFile(), projects);
}

void MainWindow::on_actionOpen_triggered()
{
    CDlgOpenProject dialog(QDir::currentPath() + QStringLiteral("/work"), this);
    connect(this, SIGNAL(updateLanguage()), &dialog, SLOT(loadLanguage()));
    if (promptDialog(&dialog) != QDialog::Accepted || dialog.chosenFile().isEmpty())
        return;
    openChosenProject(dialog.chosenFile());
}

void MainWindow::openChosenProject(const QString &path)
{
    const int before = gScreenList->size();
    openProject(path);
    // Only what the operator opened counts, not the projects reopened at start.
    if (gScreenList->size() > before)
        rememberRecent({gScreenList->last()}, path);
}
