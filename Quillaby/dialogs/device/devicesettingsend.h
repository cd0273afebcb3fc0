#ifndef DEVICESETTINGSEND_H
#define DEVICESETTINGSEND_H

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class CLED_device;

// A device setting sent to several controllers: the setting is first written into every selected
// record, then each selected record, in device-id order, is made current and sent its command;
// one summary of the replies follows (dealRevInfoList), and the record that was current before is
// made current again. store writes the setting into a record; send sends the current record's
// setting and returns the serial, or -1 when nothing went out (that device is reported as failed
// without being waited for). Returns the number of devices the command went to.
int sendSettingToSelected(QWidget *parent, const std::function<void(CLED_device *)> &store,
                          const std::function<int()> &send, const QString &title, int timeoutMs);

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

// Disables a set of buttons while a send runs and reports whether one is running already, so a
// click that comes in while the replies are awaited (the waits pump events) starts nothing.
class CSendLock
{
public:
    CSendLock(bool *running, const QList<QWidget *> &widgets);
    ~CSendLock();
    CSendLock(const CSendLock &) = delete;
    CSendLock &operator=(const CSendLock &) = delete;
    // False when another send held the lock already: the caller returns at once.
    bool acquired() const { return m_acquired; }

private:
    bool *m_running;
    QList<QPointer<QWidget>> m_widgets;
    QList<bool> m_enabled;
    bool m_acquired = false;
};

// The message of the language file's "Prompt" element named key, or builtIn (UTF-8) when the
// language file has none.
QString promptMessage(const char *key, const char *builtIn);

// Shows promptMessage(key, builtIn) in an information box titled gSetting.Prompt.
void showPromptMessage(QWidget *parent, const char *key, const char *builtIn);

#endif // DEVICESETTINGSEND_H
