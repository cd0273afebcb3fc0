#ifndef PICTUREPREP_H
#define PICTUREPREP_H

#include "filehelpers.h"
#include "leddownfolder.h"
#include "textprep.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class CLedProgram;
class CLedRegion;
class CLedScreen;
class CLedClockWidget;
class CLedCountWidget;
struct CountPictureResult;
struct ClockPictureResult;
class CLedTableWidget;
class CLedTextWidget;

// The files of picture regions and program background pictures made for down/ ahead of an export
// (and the export pictures of text, table, clock and count regions, see textprep.h, cledtable.h,
// cledclockwidget.h and cledcountwidget.h),
// on a thread of their own, so an export finds a photograph of the largest screen already decoded,
// scaled, encoded and stored instead of holding the window for seconds while it does that itself.
//
// What is made ahead is the same file, byte for byte and so under the same name, as the export's
// own path makes (CLedGraphicInfo::prepareDownFile, CLedProgram::storeBackgroundInDown, which
// read, hand over and store a picture alike): the same bytes decoded at the same size, the
// picture turned into the format a pixmap of this display holds it in, the same PNG writer. It is
// found by the digest of the very bytes that were decoded, with the size, the pixmap formats, the
// writer's threshold and the folder: a source changed on disk since has another digest and is
// never taken for the one made ahead.

// The formats QPixmap::fromImage leaves a picture in on this display: opaque pictures and those
// with transparent pixels. Only from the application's thread (it asks the display).
struct PixmapFormats
{
    QImage::Format opaque = QImage::Format_RGB32;
    QImage::Format alpha = QImage::Format_ARGB32_Premultiplied;
    bool operator==(const PixmapFormats &o) const { return opaque == o.opaque && alpha == o.alpha; }
};
PixmapFormats pixmapFormats();
// QPixmap::fromImage(image).toImage() for a display of these formats, from any thread: the same
// format, pixels and text.
QImage asPixmapImage(const QImage &image, const PixmapFormats &formats);

// One picture to make: the source decoded at pictureTarget(its size, bound) into dir (an absolute
// folder ending in "/").
struct PicturePrepJob
{
    QString source; // absolute
    QSize bound;
    QString dir;
    PixmapFormats formats;
    qint64 bandedPixels = 0;
};
struct PicturePrepResult
{
    QString md5;  // of the bytes decoded; empty when the file could not be read
    QString name; // the file made in dir; empty for a GIF, a refused or broken picture, a failed write
    FileStamp before, after;
    bool settled = false; // unchanged for two seconds when it was read
};
// The work itself, from any thread. Under a DownWriteScope whose gate closes meanwhile it stops
// at its next step (reading the file, decoding, converting, encoding, storing) or within the slow
// ones (the decoder's reads fail, the encoder's bands give up, see WorkWatch), and stores nothing.
PicturePrepResult makePicturePrep(const PicturePrepJob &job);
// Where makePicturePrep stands: as it begins; with the decoder taking its first bytes past the
// picture's header; with the encoder's first rows compressed (the banded writer) or its first
// bytes written (Qt's writer); and with the file's bytes encoded, before they are stored.
enum class PicturePrepStep { Begun, Decoding, Encoding, Encoded };
// Called with the job's source at each step (tests hold a job there to close its window
// meanwhile): on the worker, but Encoding from whichever thread compressed the first rows, the
// encoder's other threads waiting for it at their next rows; nothing when empty. Set it only while
// no job runs.
void setPicturePrepHook(const std::function<void(const QString &source, PicturePrepStep step)> &hook);

// The name in dir of the picture made ahead from bytes of digest sourceMd5 for bound, under this
// display's formats and the writer's current threshold, while that file is in dir; empty otherwise.
QString preparedPicture(const QString &sourceMd5, const QSize &bound, const QString &dir);
// The same for the source as it is now; its digest is only asked for (see sourceMd5Hex) when
// anything was made at all.
QString preparedPictureOf(const QString &source, const QSize &bound, const QString &dir);

// A region's answer from the work made ahead, taken when it is the job last asked for and nothing
// was taken since; a job that made nothing leaves nothing asked for. Whether it was taken.
template <typename Ahead, typename Result>
bool takeAheadResult(Ahead &ahead, quint64 seq, const Result &result)
{
    if (seq != ahead.seq || ahead.made)
        return false;
    if (!result.made) {
        ahead = Ahead();
        return false;
    }
    ahead.made = true;
    ahead.result = result;
    return true;
}

class ScreenPrepRun;

// Queues and runs the jobs one after another on a thread of its own (each job's encoding still
// uses every core); results are taken in on the application's thread. Text regions' export
// pictures are made on the same thread (textprep.h), and kept by their widget.
class CPicturePrep : public QObject
{
    Q_OBJECT
public:
    static CPicturePrep *instance();
    ~CPicturePrep() override;

    // Makes source's file for down/ (gDownDir) at bound ahead, unless it is queued or made already
    // for the file as it stands now and its made file is still there. GIFs and files that are no
    // picture are left to the export. True while that file is still being made.
    //
    // owner is what wants the file (a picture region's widget, a program for its background); the
    // job is shared by everything that asks for the same file. Once every owner of a job has gone
    // (its region deleted, its project closed, its window gone) the job is given up: not begun, it
    // never runs, and the next project's jobs do not wait behind it; under way, it stops within
    // the step it is in, its decoding or encoding too (see makePicturePrep), and stores nothing in
    // down/ from then on (its gate, as a text region's, see gateOf). A job asked for without an
    // owner is always made.
    bool prepare(const QString &source, const QSize &bound, QObject *owner = nullptr);
    // Every picture of every picture region of the screen, every program's background picture,
    // at the size its export stores it, and every text region's export picture; the same for one
    // program or one region. Each returns how many of those pictures are still being made.
    int prepareScreen(CLedScreen *screen);
    int prepareProgram(CLedProgram *program);
    // The same as prepareScreen for what a step of the edit history left, in turns: a project of
    // up to WholeScreenPrograms programs at once, a larger one some programs a turn of the event
    // loop (asking thousands of regions at once held the window after every undo of a change all
    // over the project). A later call starts over; prepareScreen for the same screen ends it, as
    // it asks for every program itself.
    void prepareScreenInTurns(CLedScreen *screen);
    static constexpr int WholeScreenPrograms = 64;
    // The same for some programs of the screen: up to WholeScreenPrograms of them at once, more in
    // turns. Turns under way for the screen take them on after their own programs.
    void prepareProgramsInTurns(CLedScreen *screen, const QVector<CLedProgram *> &programs);
    // Whether programs are left to ask for (tests and the benchmark wait).
    bool preparingInTurns() const;
    int prepareRegion(CLedRegion *region);
    // then is called on the application's thread once every job queued before this call has been
    // taken in (from the event loop, also when none is queued; jobs queued later are not waited
    // for), unless context is gone by then: then, and whatever it holds, is freed when context goes.
    void whenDone(QObject *context, const std::function<void()> &then);
    // Makes the text region's export picture ahead unless its export would find it made (see
    // CLedTextWidget::aheadJob). True while it is being made.
    bool prepareText(CLedTextWidget *widget);
    // Makes the table region's export picture ahead from its rendered table unless its export
    // would find it made (see CLedTableWidget::aheadTableJob). True while it is being made, which
    // for a table whose render is under way or due includes the render: the job is kept pending
    // under its number until the widget, its render shown, asks again (or goes), so whenDone and
    // pending() wait for the render as well.
    bool prepareTable(CLedTableWidget *widget);
    // Makes the clock region's export pictures ahead, its dial plate and its lines' characters,
    // unless its export would find them made (see CLedClockWidget::aheadJob). True while they are
    // being made.
    bool prepareClock(CLedClockWidget *widget);
    // Makes the count region's export pictures ahead, the texts before and after the value and
    // the strips, unless its export would find them made (see CLedCountWidget::aheadJob). True
    // while they are being made.
    bool prepareCount(CLedCountWidget *widget);
    // Jobs queued and not yet taken in.
    int pending() const { return int(m_pending.size()); }
    // Forgets what was made and queued (tests and benchmarks start from nothing): waits for a
    // running job, drops its result, and calls the waits at once. Text pictures made before are
    // no longer taken by the export.
    void forget();
    // Grows with every forget.
    quint64 generation() const { return m_generation; }
    // Drops the queued jobs and waits for the running one, if the maker was made at all: for the
    // program's end, before the application object goes (a text is drawn with the application's
    // fonts); its worker pool's ending calls it too, as the application object begins to go
    // (CWorkerPool). What is asked for afterwards is not made.
    static void stopWork();

signals:
    // A job was taken in; name is empty when nothing was made.
    void prepared(const QString &source, const QString &name);
    // A picture's or a background's job was taken in (not a text's, table's, clock's or count's:
    // their pictures follow from the region's text, settings and drawn pictures alone, and whoever
    // needs them before they are made draws the same bytes).
    void picturePrepared(const QString &source, const QString &name);

private:
    CPicturePrep();
    void takeIn(quint64 seq, const PicturePrepJob &job, const PicturePrepResult &result);
    void takeInText(quint64 seq, const QString &file, const TextPictureResult &result);
    void takeInTable(quint64 seq, const TextPictureResult &result);
    // Ends the wait for a table's render without a job (nothing to make, or the region gone).
    void dropTableWait(const QObject *widget);
    void takeInClock(quint64 seq, const ClockPictureResult &result);
    void takeInCount(quint64 seq, const CountPictureResult &result);
    void runWaiters();
    void prepareNextTurn();
    // The gate a region's jobs store through: one per widget, made with its first job and closed
    // when the widget goes, so that nothing is made or stored for it after that.
    std::shared_ptr<DownWriteGate> gateOf(QObject *widget);
    // owner (none: nobody in particular) wants the picture job seq, which lasts while one does.
    void wantedBy(quint64 seq, QObject *owner);
    // owner went: each job of its that nobody else wants is given up.
    void ownerGone(const QObject *owner);
    // The picture job seq was taken in: it has no owners to follow any more.
    void releaseOwners(quint64 seq);

    struct Queued
    {
        FileStamp stamp;
        quint64 seq = 0;
        QString name; // once taken in
        bool done = false;
    };
    // Runs job on the makers' worker (one job at a time, in the order asked).
    static void startJob(std::function<void()> job);
    std::atomic<bool> m_stopping{false};
    quint64 m_seq = 0;
    quint64 m_generation = 1;
    std::map<quint64, QString> m_pending; // seq -> job key
    std::map<quint64, QPointer<CLedTextWidget>> m_textTargets; // seq of a text job -> its region's widget
    std::map<quint64, QPointer<CLedTableWidget>> m_tableTargets; // seq of a table job -> its region's widget
    // Tables whose render is awaited: the seq kept pending for each, and the watch on its going.
    struct TableWait
    {
        quint64 seq = 0;
        QMetaObject::Connection gone;
    };
    QHash<const QObject *, TableWait> m_tableWaits;
    std::map<quint64, QPointer<CLedClockWidget>> m_clockTargets; // seq of a clock job -> its region's widget
    std::map<quint64, QPointer<CLedCountWidget>> m_countTargets; // seq of a count job -> its region's widget
    QHash<QString, Queued> m_queued;      // job key -> the file as queued
    QHash<const QObject *, std::shared_ptr<DownWriteGate>> m_gates; // a region's widget -> its gate
    // A picture's or background's job: the gate it stores through and whoever wants it.
    struct PictureJob
    {
        std::shared_ptr<DownWriteGate> gate;
        QSet<const QObject *> owners;
        bool unowned = false; // asked for without an owner: never given up
    };
    std::map<quint64, PictureJob> m_pictureJobs; // seq -> the job until it is taken in or given up
    struct OwnerWatch
    {
        QMetaObject::Connection gone;
        QSet<quint64> jobs;
    };
    QHash<const QObject *, OwnerWatch> m_owners; // an owner -> the picture jobs it wants
    // The screen's programs asked for in turns, and the timer of the next turn.
    std::shared_ptr<ScreenPrepRun> m_turns;
    QTimer *m_turnTimer = nullptr;
    struct Waiter
    {
        quint64 id;
        quint64 upTo;
        QPointer<QObject> context;
        std::function<void()> then;
        // The watch on the context's end.
        QMetaObject::Connection gone;
    };
    QList<Waiter> m_waiters;
    quint64 m_lastWaiter = 0;
    // The wait of that id lost its context: it is dropped, and what it held is freed.
    void dropWaiter(quint64 id);
};

#endif // PICTUREPREP_H
