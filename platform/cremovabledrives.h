#ifndef CREMOVABLEDRIVES_H
#define CREMOVABLEDRIVES_H

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

// A mounted file system on a removable block device (a USB stick, a memory card): where the
// operator's download files can be written for a sign.
struct CRemovableDrive
{
    QString name;     // what the operator recognises: the volume's label, else its mount folder
    QString rootPath; // the mount folder, without a trailing "/"
};

// The removable drives that are mounted now, in mount-table order: volumes whose block device, or
// the disk it is a partition of, the kernel marks removable (/sys/class/block/<dev>/removable).
QList<CRemovableDrive> listRemovableDrives();

// Replaces the listing (tests list a folder of their own as a drive); an empty function restores
// the real one.
void setRemovableDriveLister(std::function<QList<CRemovableDrive>()> lister);

// Tells when the mount table changes (a stick mounted or unmounted), so a list of drives can be
// refreshed while it is shown.
class CMountWatcher : public QObject
{
    Q_OBJECT
public:
    explicit CMountWatcher(QObject *parent = nullptr);
    ~CMountWatcher() override;

signals:
    void mountsChanged();

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

#endif // CREMOVABLEDRIVES_H
