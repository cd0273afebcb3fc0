#ifndef USBEXPORT_H
#define USBEXPORT_H

#include "testhook.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class CLedScreen;
class DownExportRun;
class ExportScope;
template <typename T>
class QFutureWatcher;

// What goes into the stick's command file besides the programs: the play model and the device
// settings that go along, each written from the device centre's current record.
struct UsbCommandChoice
{
    int playModel = 0;       // 0 none, 1 from the USB stick, 2 from the SD card
    bool smart = false;      // the scan group
    bool setScreen = false;  // the screen rectangle
    bool timing = false;     // the PC's date and time when the frame is built
    bool clear = false;      // clear the screen
    bool power = false;      // the power schedule
    bool light = false;      // the brightness
    bool transModel = false; // the net type
    bool wifi = false;
    bool apn = false;
};

// What the operator is told of an export: text in a box titled with the USB export's title
// (gSaveToUSBText), or with the general prompt title (gSetting.Prompt) when prompt is set. A
// command says the text on standard error.
struct UsbExportMessage
{
    // What went wrong, for a caller that names it in words of its own (a command's outcome).
    enum Failure { General, NotADrive, ReadOnly, NoRoom, NotReady };
    bool prompt = false;
    QString text;
    Failure failure = General;
    bool isEmpty() const { return text.isEmpty(); }
};

// What the copy of an export is given, all of it by value: the thread that copies shares nothing
// with the window's but the files.
struct UsbCopyPlan
{
    QString root;      // the chosen drive or folder, ending in "/"
    QString folder;    // root + "DorvLed/"
    QString sourceDir; // the download folder the files come from
    QStringList names; // the export's files, in the order they are copied
    QByteArray commands;
    QSet<QString> before; // the folder's entries before the export
    QSet<QString> keep;   // the entries of the new export, the command file among them
    bool previousRemoved = false; // the previous export made way before the copy
};

struct UsbCopyResult
{
    enum Outcome { Done, Failed, Stopped };
    Outcome outcome = Failed;
    qint64 need = 0; // the size of the file copied last (what the failure message weighs)
};

// One export onto a USB stick (or a folder): "DorvLed/" under root with the command file
// "usbCmd.ud" and the download files of the current screen's checked programs. It shows nothing
// and asks nobody: each step that fails says why in message() for its caller to tell, the dialog
// in a box, a command on standard error. The steps, in order:
// 1. begin(): on the window's thread; the folder made, the command frames built (in the order and
//    with the serials of this moment; they reach the stick last), the project saved.
// 2. renderSlice() until it is done, or renderAll(): the checked programs rendered into down/
//    (nothing to do when screen() is null: the command file is all the stick gets).
// 3. end(): the render's file list read, the files' readiness and the stick's room checked. When
//    the export fits only in place of the previous one, replacesPrevious() holds and the caller
//    decides: makeWay() removes the previous export, or the export is let go.
// 4. startCopy() (off the calling thread; copyEnded() follows) or copyHere(), then, for the former,
//    finish(): the files, then the command file, then what the new list no longer names.
// The previous export on the stick stays whole until the new one is: a failure on the way, or an
// export deleted before its copy completed, takes back what it added. Deleting a copy under way
// stops it and waits for it (a megabyte at most).
class CUsbExport : public QObject
{
    Q_OBJECT
public:
    CUsbExport(const QString &root, const UsbCommandChoice &commands, QObject *parent = nullptr);
    ~CUsbExport() override;

    // Step 1. saveProject: the project of a checked program is saved into work/ first (a command
    // exports the file it was given and leaves work/ alone); historyTexts as for
    // CLedScreen::saveProjectOffThread. False after message() says why, the stick as it was.
    bool begin(bool saveProject, bool historyTexts);
    // The screen whose checked programs go onto the stick; null when none is checked (or it went
    // while it was rendered).
    CLedScreen *screen() const;
    // Step 2: a slice of about budgetMs of the render (DownExportRun); true once it is over.
    bool renderSlice(int budgetMs);
    // The whole render in one call (CLedScreen::formatForDownLoad).
    void renderAll();
    // Step 3. False after message() says why (or with the screen gone), what was added taken back.
    bool end();
    // Both exports do not fit on the stick at once: the previous one has to make way first.
    bool replacesPrevious() const { return m_replaces; }
    void makeWay();
    // Step 4, off the calling thread; copyEnded() is emitted on the calling thread once it ended.
    void startCopy();
    // The copy was started and finish() not called yet.
    bool copying() const;
    // Stops the copy under way, between files or within a large one; copyEnded() still follows.
    void stop();
    // After copyEnded(): true when the export is complete; else what it added is taken back and
    // message() says why, unless the copy was stopped with the previous export left as it was
    // (then there is nothing to say).
    bool finish();
    // Step 4 on the calling thread, finish() included.
    bool copyHere();
    // Gives up an export that is not copying and not complete: what it added (DorvLed/ too, when
    // it made it) goes now rather than when it is deleted.
    void letGo();

    UsbExportMessage message() const { return m_message; }
    // What the render left out of the programs for having nothing to play, music or regions, as
    // the operator is told it (CLedScreen::leftOutText); empty before the render.
    QString leftOut() const { return m_leftOut; }
    const UsbCopyPlan &plan() const { return m_plan; }

    // Called on the thread that copies, before each file of an export is copied, with the file's
    // name; empty in the program. A test holds the copy there to see the dialog while it runs.
    static CTestHook<const QString &> beforeFileCopy;

signals:
    void copyEnded();

private:
    bool fail(qint64 need = 0);
    void takeBack();
    // The copy's end: complete, or what it added taken back and message() set.
    bool settle(const UsbCopyResult &result);

    UsbCopyPlan m_plan;
    const UsbCommandChoice m_commands;
    UsbExportMessage m_message;
    QString m_leftOut;
    QPointer<CLedScreen> m_screen;
    std::unique_ptr<DownExportRun> m_run;
    QString m_list;
    // What the export keeps while it prepares (copy buffers, what it found about files); it goes
    // before a failure is told and before the copy, which needs none of it.
    std::unique_ptr<ExportScope> m_scope;
    bool m_added = false;    // the folder's entries before the export are known: it may add some
    bool m_madeFolder = false; // DorvLed/ was made by this export: taken back with what it added
    bool m_programs = false; // begin found checked programs to render
    bool m_replaces = false;
    bool m_complete = false;
    // Shared with the copying thread, which may outlast nothing of the export but this flag.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    QFuture<UsbCopyResult> m_future;
    QFutureWatcher<UsbCopyResult> *m_watcher = nullptr;
};

#endif // USBEXPORT_H
