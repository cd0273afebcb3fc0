#ifndef CFORMATTHREAD_H
#define CFORMATTHREAD_H

#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

class CLedMediaInfo;
class CLedScreen;
class QProcess;

// The video conversion worker: converts queued media items one after another with the external
// encoder into MPEG-4 files made for their region's size, in down/, named by the MD5 of their
// bytes, and records them in "format.xml" so that a source is converted once per size. Progress
// and results reach the items' rows through the items' signals (queued calls).
//
// The thread runs only while there is work: enqueue starts it, a run ends when the queue is empty
// or a stop was asked for (stop() or QThread's interruption request, which the main window uses
// when closing); an item queued while a run was ending starts a new run. Stopping ends a running
// encoder within one polling step, and the hashing of a source within one piece of it: a worker
// still hashing a video of many gigabytes would otherwise outlast the window's bounded wait at
// closing and run on into the process's exit.
class CFormatThread : public QThread
{
    Q_OBJECT
public:
    CFormatThread();
    // Stops and waits for a run under way, then deletes the withdrawn items still queued.
    ~CFormatThread() override;

    // The encoder program, found on PATH unless it names a folder ("mencoder" by default).
    static QString encoderProgram;
    // How long the encoder may take to start, and the longest single wait of the polling: a
    // withdrawal or a stop takes effect within it.
    static int startTimeoutMs;
    static int pollMs;

    // Guards every queue, the decision of a run to end, and the items' shared fields (`queued`,
    // State, FileMD5, SrcMD5). One lock for the program, not one per worker: a media widget that
    // goes away withdraws its items under it even after the worker itself is gone. Recursive so
    // that a receiver connected directly to an item's signal may read the item's fields.
    static QRecursiveMutex queueMutex;

    // GUI thread. Queues an item that is neither queued nor flagged: sets its `queued` flag,
    // remembers the owner's size and starts the worker when it is idle. False when nothing was
    // queued (already queued or being converted).
    bool enqueue(CLedMediaInfo *item);
    bool inQueue(CLedMediaInfo *item) const;
    // GUI thread. The videos of the screen's media regions (of its checked programs only when
    // onlyChecked) that wait for a conversion no worker holds: State 0 and not queued. Failed
    // ones (State 2) are not among them.
    static QList<CLedMediaInfo *> unqueuedVideos(const CLedScreen *screen, bool onlyChecked);
    // GUI thread. Withdraws an item that its list no longer holds: the flag is cleared and the
    // worker deletes it, at once when it is waiting, after ending its encoder when it is being
    // converted. An item no worker holds is deleted (later) here. Never touch it afterwards.
    static void withdraw(CLedMediaInfo *item);
    // Asks the worker to stop after the current step; never undone.
    void stop();
    bool stopRequested() const;

    // The encoder's arguments for a source: the source (made absolute, so that a name starting
    // with "-" is never read as an option), the conversion options for a region of width x height
    // (each raised to 64 at least) and, last, the output path.
    static QStringList encoderArguments(const QString &srcFile, const QString &aspectOption, const QSize &size,
                                        const QString &outFile);
    // The percentage of the encoder's last progress report ("(42%)", "( 5%)", "(100%)") in text;
    // -1 when text holds none.
    static int lastProgress(const QString &text);

    QProcess *p_processFormat = nullptr;
    QList<CLedMediaInfo *> queue;
    std::atomic<bool> stopFlag{false};

protected:
    void run() override;

private:
    enum class Outcome { Converted, Failed, Withdrawn };
    // Converts one item taken from the queue; name receives the converted file's name.
    Outcome convert(CLedMediaInfo *item, QString &name);
    Outcome runEncoder(CLedMediaInfo *item, const QStringList &args, const QString &outFile);
    // The source's digest (what fileMd5Hex gives), read a piece at a time so that a stop or a
    // withdrawal ends it at once; empty when the file cannot be read whole, and then cut tells
    // whether the hashing was broken off.
    QString sourceDigest(CLedMediaInfo *item, const QString &src, bool &cut) const;
    static bool withdrawn(CLedMediaInfo *item);
    void restartIfPending();

    // The item being converted, and whether a run is under way or about to start (both guarded
    // by queueMutex).
    CLedMediaInfo *m_current = nullptr;
    bool m_active = false;
    // The workers that exist, so that withdraw finds the one holding an item.
    static QList<CFormatThread *> s_workers;
};

#endif // CFORMATTHREAD_H
