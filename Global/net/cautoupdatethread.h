#ifndef CAUTOUPDATETHREAD_H
#define CAUTOUPDATETHREAD_H

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

// Starts the external updater and waits for it in a thread of its own. The updater is a program
// of its own (setting Updater; none by default): a name without a folder lies in the working
// folder. When a newer copy of it was left in the staging folder ("tempfile" of the working folder
// unless another is given), that copy replaces the installed one first, in one step, so the
// updater in place is always whole. It runs by its absolute path with the three numbers as its
// arguments, never through a shell.
class CAutoUpdateThread : public QThread
{
public:
    explicit CAutoUpdateThread(QObject *parent = nullptr);

    // Stores what the next run uses; a run under way keeps what it started with.
    void setValues(int first, int second, int third, const QString &folder, const QString &program);

protected:
    void run() override;

private:
    QMutex m_lock;
    int iSecond = 0;
    int iFirst = 0;
    int iThird = 0;
    QString strTempPath;
    QString strProgram;
};

// Creates the one launcher on the first call, stores the numbers, the staging folder (relative to
// the working folder; empty: "tempfile") and the configured updater (gSetting.Updater), and starts
// it unless it is still running. Returns at once.
void startAutoUpdate(int first, int second, int third, const QString &folder);

// The launcher of startAutoUpdate, null before the first call.
CAutoUpdateThread *autoUpdateThread();

// Appends to list the absolute path of every file at path (the file itself, or the files of the
// folder, of its sub-folders too when recursive) whose suffix is suffix (any when empty).
void listFolderFiles(const QString &path, QStringList *list, const QString &suffix, bool recursive);

#endif // CAUTOUPDATETHREAD_H
