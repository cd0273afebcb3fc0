/*
 * Runs an external program with three numbers as its arguments on a worker thread, after swapping
 * in a newer copy if one lies staged. startAutoUpdate stores the values and starts the one thread;
 * run takes its own copy of them, installs the staged file through installStaged, starts the
 * program and waits for it to end. listFolderFiles tells run whether the staging folder still
 * holds files.
 */
#include "cautoupdatethread.h"

#include "settinginfo.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>

namespace {

CAutoUpdateThread *gAutoUpdateThread = nullptr;

// Puts the staged copy in place of installed in one rename: a copy cut short (full disk, a crash)
// never replaces the updater that works. The copy is executable for its owner.
bool installStaged(const QString &staged, const QString &installed)
{
    QFile from(staged);
    if (!from.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo target(installed);
    // The copy is made in the target's own folder because a rename cannot cross file systems.
    QTemporaryFile copy(target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1String(".XXXXXX"));
    if (!copy.open())
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 n = from.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (copy.write(buffer, n) != n)
            return false;
    }
    // Buffered bytes are written out here so that a full disk is noticed before the rename, not
    // after it.
    if (!copy.flush())
        return false;
    // A temporary file is created for its owner to read and write only, so the execute bit has to
    // be added before the swap.
    copy.setPermissions(from.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    copy.close();
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(installed).constData()) != 0)
        return false;
    // Until this point every early return lets the destructor delete the unused copy; after the
    // rename its temporary name is gone and there is nothing to delete.
    copy.setAutoRemove(false);
    return true;
}

} // namespace

CAutoUpdateThread::CAutoUpdateThread(QObject *parent)
    : QThread(parent)
{
}

void CAutoUpdateThread::setValues(int first, int second, int third, const QString &folder, const QString &program)
{
    QMutexLocker lock(&m_lock);
    iFirst = first;
    iSecond = second;
    iThird = third;
    strTempPath = folder;
    strProgram = program;
}

void CAutoUpdateThread::run()
{
    int first, second, third;
    QString folder, program;
    {
        // The lock is held only for the copying, so setValues never waits for a running updater.
        QMutexLocker lock(&m_lock);
        first = iFirst;
        second = iSecond;
        third = iThird;
        folder = strTempPath;
        program = strProgram;
    }
    if (program.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "no updater configured (setting Updater): nothing to run";
        return;
    }
    const QString base = QDir::currentPath() + QLatin1Char('/');
    // With /opt/app as the working folder, an empty folder gives /opt/app/tempfile and
    // new/../stage gives /opt/app/stage.
    const QString stagingDir = QDir::cleanPath(base + (folder.isEmpty() ? QStringLiteral("tempfile") : folder));
    // A name without a folder is the updater of the working folder, the one a staged copy
    // replaces; an updater elsewhere is the system's and is left as it is.
    const bool local = !program.contains(QLatin1Char('/'));
    const QString installed = local ? base + program : QFileInfo(program).absoluteFilePath();
    if (local) {
        const QString staged = stagingDir + QLatin1Char('/') + program;
        if (QFileInfo(staged).isFile()) {
            if (installStaged(staged, installed))
                QFile::remove(staged);
            else
                qDebug() << Q_FUNC_INFO << "the staged updater could not be put in place; it stays staged";
        }
        // Leftover files keep the staging folder in place, and rmdir refuses a folder that still
        // has empty sub-folders.
        QStringList left;
        listFolderFiles(stagingDir, &left, QString(), true);
        if (left.isEmpty())
            QDir().rmdir(stagingDir);
    }
    const QFileInfo updater(installed);
    if (!updater.isFile() || !updater.isExecutable()) {
        qDebug() << Q_FUNC_INFO << "no updater to run at" << installed;
        return;
    }
    QProcess process;
    process.setProgram(updater.absoluteFilePath());
    process.setArguments({QString::number(first), QString::number(second), QString::number(third)});
    process.setWorkingDirectory(base);
    process.start();
    if (!process.waitForStarted(-1)) {
        qDebug() << Q_FUNC_INFO << "the updater did not start:" << process.errorString();
        return;
    }
    // The process object is local and would kill a program still running when destroyed, so the
    // thread waits without a time limit.
    process.waitForFinished(-1);
}

void startAutoUpdate(int first, int second, int third, const QString &folder)
{
    if (!gAutoUpdateThread)
        gAutoUpdateThread = new CAutoUpdateThread(nullptr);
    gAutoUpdateThread->setValues(first, second, third, folder, gSetting.Updater);
    // A run still waiting for its updater is not started twice.
    gAutoUpdateThread->start(QThread::InheritPriority);
}

CAutoUpdateThread *autoUpdateThread()
{
    return gAutoUpdateThread;
}

void listFolderFiles(const QString &path, QStringList *list, const QString &suffix, bool recursive)
{
    if (!list)
        return;
    const QFileInfo info(path);
    if (info.isFile()) {
        // QFileInfo gives the suffix after the last dot, without the dot: a.tar.gz matches gz, not
        // .gz or tar.gz.
        if (suffix.isEmpty() || info.suffix() == suffix)
            list->append(info.absoluteFilePath());
        return;
    }
    if (!info.isDir())
        return;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // A link is an entry of its own, never followed.
        if (entry.isDir() && !entry.isSymLink()) {
            if (recursive)
                listFolderFiles(entry.absoluteFilePath(), list, suffix, recursive);
        } else if (suffix.isEmpty() || entry.suffix() == suffix) {
            list->append(entry.absoluteFilePath());
        }
    }
}
