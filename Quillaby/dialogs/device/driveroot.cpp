#include "driveroot.h"

#include "language.h"
#include "promptbox.h"

#include <QComboBox>
#include <QDir>

namespace {

// Where the folder chooser opens: the folder chosen last time, else where the desktop mounts
// removable drives for this user, else the home folder (never the root of the file system).
QString chooserStart(const QString &last)
{
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    const QString media = QStringLiteral("/media/") + qEnvironmentVariable("USER");
    if (!qEnvironmentVariableIsEmpty("USER") && QDir(media).exists())
        return media;
    return QDir::homePath();
}

} // namespace

QString chooseDriveRoot(QWidget *parent, const QComboBox *drives)
{
    static QString lastChosen;
    QString root;
    if (drives->count() > 0) {
        root = drives->currentData().toString();
    } else {
        root = promptFolder(parent, langText(QStringLiteral("FindPath"), QStringLiteral("FindPath")),
                            chooserStart(lastChosen));
        if (!root.isEmpty())
            lastChosen = root;
    }
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}
