#ifndef CCOMMANDRUN_H
#define CCOMMANDRUN_H

#include "commandline.h"
#include "exportfolder.h"
#include "neighbourtable.h"
#include "sendcounts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class CDlgProgress;
class CDownLoadRun;
class CFormatThread;
class CLedScreen;
class QWidget;

// One command run without a window: the export into a folder, the USB stick layout, the search or
// the send. Each runs on the roads the window takes (the screen's export, the USB export, the
// device centre's discovery, the overlapped send with its progress box and the embedded FTP
// server), driven by their signals and by timers: the run never waits inside a call. It ends with
// finished(status), CommandStatus values.
class CCommandRun : public QObject
{
    Q_OBJECT
public:
    explicit CCommandRun(const CCommandLine &line, QObject *parent = nullptr);
    ~CCommandRun() override;

    // Begins the command; call from the event loop (a queued call or a timer).
    void start();
    // The status it ended with; -1 while it runs.
    int status() const { return m_status; }

signals:
    void finished(int status);

protected:
    // The progress box is never shown; its closing is what says that every sign has ended.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(int status);
    // Ends with a failure: the message on standard error and, with --json, an object on standard
    // output naming the failure (`error`, stable English words), the message and the status.
    void fail(int status, const char *error, const QString &message);
    void say(const QString &text);      // a result line on standard output
    void tell(const QString &text);     // a message or a progress line on standard error

    // The project and its export into down/.
    bool loadProject();
    // A project with nothing to send: said as the window's Send says it (true: the run failed).
    bool refuseEmptyProject();
    void convertMedia(std::function<void()> then);
    void mediaConverted(bool ok);
    QString exportProject();
    void writeExportFolder();
    void copyExportFolder();
    void writeUsb();
    // Makes the folder a command writes into, with the folders above it that are missing; false
    // after failing. takeBackFolders removes what it made that is still empty.
    bool makeTargetFolder(const QString &folder);
    void takeBackFolders();

    // The network on the chosen interface; false with why in m_failWord and m_failText (status
    // in *failStatus).
    bool startNetwork(bool withFtp, int *failStatus);
    // What the host's neighbour table and the program's socket did to a search or a send since
    // m_tableBefore and m_countsBefore were taken (`found` signs answered): the neighbour table at
    // its limit, datagrams the send buffer refused for the moment; empty when nothing is to be said.
    QStringList networkWarnings(int found) const;
    QString tableWarning(int found) const;
    QString refusalWarning() const;
    // Takes m_tableBefore and m_countsBefore now.
    void noteNetworkBefore();
    void search(std::function<void()> then);
    void searchListened();
    void paramReply(quint16 sno);
    void paramsEnded();
    void printSigns();

    void startSend();
    void sendEnded();
    void showProgress();

    CCommandLine m_line;
    int m_status = -1;
    QWidget *m_holder = nullptr;        // the never-shown parent of the screen
    QPointer<CLedScreen> m_screen;
    QString m_list;                     // the export's download list in down/
    QStringList m_exportFiles;          // what goes into the folder, the list last
    FolderLock m_folderLock;            // held while the files are copied into the folder
    QStringList m_madeFolders;          // made for the export, the deepest last
    bool m_toldWaiting = false;
    const char *m_failWord = "";
    QString m_failText;
    NeighbourTable m_tableBefore;       // as the search or the send went out
    CSendCounts m_countsBefore;         // the socket's counts then
    CFormatThread *m_formatThread = nullptr;
    QSet<QObject *> m_converting;       // videos queued whose result has not come yet
    std::function<void()> m_afterConvert;

    std::function<void()> m_afterSearch;
    bool m_searchParams = false;
    QHash<quint16, QByteArray> m_paramSno;
    QSet<QByteArray> m_sized;           // signs that told their size
    QTimer m_paramWait;
    bool m_paramsEnded = false;

    QList<QByteArray> m_ids;
    QSet<QByteArray> m_byAddress;       // records made for signs named by their address only
    QStringList m_idTexts;
    CDownLoadRun *m_run = nullptr;
    CDlgProgress *m_box = nullptr;
    QTimer m_progressTick;
    bool m_sendEnding = false;
};

// What a command says when the FTP port it was to serve on is taken: wanted is the configured
// port (0 or less: the one of Tallowd.conf), port the free one it serves on instead. Whole in the
// language loaded.
QString ftpPortTakenText(int wanted, int port);

// The whole of a command start once the application and the settings are there: reads the
// arguments, runs the command in the event loop and returns its exit status.
int runCommandLine();

// What a command start sets before the application object exists: the offscreen platform (no
// display is needed and no window shows) and debug output off (QT_LOGGING_RULES turns it on again).
// It keeps the arguments' bytes as the system gave them: a name that does not survive decoding is
// refused instead of being used at another path.
void prepareCommandStart(int argc, char **argv);

#endif // CCOMMANDRUN_H
