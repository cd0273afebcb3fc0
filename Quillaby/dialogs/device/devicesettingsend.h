#ifndef DEVICESETTINGSEND_H
#define DEVICESETTINGSEND_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class CLED_device;

// Sends the current record's setting and tells the serial to await through sent, or -1 when
// nothing went out: at once for a single frame (sendNow), or later from the event loop for a send
// with a follow-up (the parameters and their gamma table), whose follow-up belongs to context.
using SettingSend = std::function<void(QObject *context, const std::function<void(int sno)> &sent)>;
SettingSend sendNow(const std::function<int()> &send);

// A device setting sent to several controllers: the setting is first written into every selected
// record (each made current while it is written), then each selected record, in device-id order,
// is sent its command with that record current, paced as a Send paces its contacts
// (dealPacedCommand), each device awaited for timeoutMs from its own command; once every device
// has settled one summary of the replies follows (the box of dealRevInfoList), then done. The record that was current before is current
// again after every send. store writes the setting into a record; a device whose command never
// went out is reported as failed without being waited for. Nothing waits inside the call; the
// waits and the follow-ups belong to context (gone with it: no box, done never runs). Returns the
// number of devices the command went to.
int sendSettingToSelected(QObject *context, QWidget *parent, const std::function<void(CLED_device *)> &store,
                          const SettingSend &send, const QString &title, int timeoutMs,
                          std::function<void()> done = {});

// The ids of the selected records, in device-id order.
QList<QByteArray> selectedDeviceIds();

// Makes one record current for the length of a scope and puts the one that was current before
// back at its end. Records are held by id: the list may be rebuilt in between, and a record that
// has gone leaves the default record current.
class CCurDeviceKeeper
{
public:
    CCurDeviceKeeper();
    ~CCurDeviceKeeper();
    CCurDeviceKeeper(const CCurDeviceKeeper &) = delete;
    CCurDeviceKeeper &operator=(const CCurDeviceKeeper &) = delete;

private:
    bool m_wasDefault = true;
    QByteArray m_id;
};

// One exchange of a dialog with the signs (a read, a send and its summary, a chain of steps), run
// from the event loop. While it runs the buttons that start exchanges are disabled, so a second
// click cannot start a second one. Its waits, timers and follow-ups are its children (their
// context): deleting it drops them, and nothing of them runs afterwards. It is a child of the
// dialog, so it goes with the dialog; a dialog drops it when it closes.
class CSendExchange : public QObject
{
public:
    // A new exchange kept in slot, or null when the one in slot still runs (the caller then starts
    // nothing).
    static CSendExchange *start(QWidget *dialog, QPointer<CSendExchange> &slot, const QList<QWidget *> &buttons);
    static bool running(const QPointer<CSendExchange> &slot);
    // Deletes the exchange in slot, if any, and with it whatever of it still waits.
    static void drop(QPointer<CSendExchange> &slot);
    // The exchange is over: the buttons come back at once and the object goes from the event loop.
    void finish();
    ~CSendExchange() override;

private:
    explicit CSendExchange(QWidget *dialog);
    void release();

    QList<QPointer<QWidget>> m_widgets;
    QList<bool> m_enabled;
    bool m_finished = false;
};

// Frames for one sign that must go out in order, some after a pause or an answer, from the event
// loop of a context that outlives the dialog which queued them (the device centre): the dialog may
// be closed and deleted before the last frame, and those frames still go (the sign is switched on
// again). Each step does its part and calls next when the following step may run (at once, from a
// timer or from a continuation that it gives the sequence as context). Once the last step has run
// the sequence is over and deletes itself; a step appended later starts a new sequence.
class CFrameSequence : public QObject
{
public:
    using Step = std::function<void(const std::function<void()> &next)>;
    // The sequence in slot that still runs, else a new one (a child of owner) kept in slot.
    static CFrameSequence *ongoing(QObject *owner, QPointer<CFrameSequence> &slot);
    void append(const Step &step);
    // A step that waits ms before the next.
    void pause(int ms);
    // Marks the steps appended last as the end of a run (see dSetting::endSmartSet).
    bool ending = false;

private:
    explicit CFrameSequence(QObject *owner);
    void runNext();

    QList<Step> m_steps;
    bool m_running = false;
    bool m_over = false;
};

// The message of the language file's "Prompt" element named key, or builtIn (UTF-8) when the
// language file has none.
QString promptMessage(const char *key, const char *builtIn);

// Shows promptMessage(key, builtIn) in an information box titled gSetting.Prompt.
void showPromptMessage(QWidget *parent, const char *key, const char *builtIn);

#endif // DEVICESETTINGSEND_H
