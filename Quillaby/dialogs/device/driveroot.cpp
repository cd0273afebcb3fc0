#include "driveroot.h"

#include "language.h"
#include "lastfolder.h"
#include "promptbox.h"

#include <QComboBox>
#include <QDir>

namespace {

// Where the folder chooser opens: the last folder of every chooser, else where the desktop mounts
// removable drives for this user, else the home folder (never the root of the file system).
QString chooserStart()
{
    QString media;
    if (!qEnvironmentVariableIsEmpty("USER"))
        media = QStringLiteral("/media/") + qEnvironmentVariable("USER");
    return chooserFolder(QString(), media);
}

} // namespace

QString chooseDriveRoot(QWidget *parent, const QComboBox *drives)
{
    QString root;
    if (drives->count() > 0) {
        root = drives->currentData().toString();
    } else {
        root = promptFolder(parent, langText(QStringLiteral("FindPath"), QStringLiteral("FindPath")),
                            chooserStart());
        if (!root.isEmpty())
            rememberChosenPath(root);
    }
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}
