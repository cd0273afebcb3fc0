/*
 * Finds the mounted volumes that sit on removable devices and signals when the mount table
 * changes. A listing goes through one replaceable function, and without a replacement it filters
 * the mounted volumes by the kernel's flag in /sys. The watcher keeps the mount table open and
 * waits on its descriptor, so it lists nothing itself.
 */
#include "cremovabledrives.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStorageInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The static is made at first use and returned by reference, so setRemovableDriveLister() can
// assign to it.
std::function<QList<CRemovableDrive>()> &lister()
{
    static std::function<QList<CRemovableDrive>()> fn;
    return fn;
}

bool isRemovable(const QStorageInfo &volume)
{
    QString device = QString::fromLocal8Bit(volume.device());
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // Links are resolved first, then "/dev/" is cut off: "/dev/sdb1" gives "sdb1". A device node
    // that does not exist gives an empty name.
    device = QFileInfo(device).canonicalFilePath().mid(5);
    if (device.isEmpty())
        return false;
    // A partition (sdb1) sits below its disk (sdb) in /sys/class/block.
    const QString sysPath = QFileInfo(QStringLiteral("/sys/class/block/") + device).canonicalFilePath();
    if (sysPath.isEmpty())
        return false;
    for (const QString &path : {sysPath, QFileInfo(sysPath).path()}) {
        QFile flag(path + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1")
            return true;
    }
    return false;
}

QList<CRemovableDrive> mountedRemovableDrives()
{
    QList<CRemovableDrive> drives;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Read-only volumes are left out because files are to be written to the drive.
        if (!volume.isValid() || !volume.isReady() || volume.isReadOnly() || !isRemovable(volume))
            continue;
        CRemovableDrive drive;
        drive.rootPath = volume.rootPath();
        drive.name = volume.name().isEmpty() ? drive.rootPath : volume.name();
        drives << drive;
    }
    return drives;
}

} // namespace

QList<CRemovableDrive> listRemovableDrives()
{
    return lister() ? lister()() : mountedRemovableDrives();
}

void setRemovableDriveLister(std::function<QList<CRemovableDrive>()> fn)
{
    lister() = std::move(fn);
}

CMountWatcher::CMountWatcher(QObject *parent)
    : QObject(parent)
{
    // The kernel marks the mount table readable with an exceptional condition whenever it changes.
    m_fd = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this]() {
        // Reading to the end acknowledges the change.
        char buf[4096];
        ::lseek(m_fd, 0, SEEK_SET);
        while (::read(m_fd, buf, sizeof buf) > 0) {
        }
        emit mountsChanged();
    });
}

CMountWatcher::~CMountWatcher()
{
    // The notifier must go before its descriptor is closed; as a child object it would otherwise
    // outlive this body.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}
