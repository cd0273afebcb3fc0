#include "driveroot.h"

#include "language.h"
#include "promptbox.h"

#include <QComboBox>

QString chooseDriveRoot(QWidget *parent, const QComboBox *drives)
{
    QString root = drives->count() > 0
                       ? drives->currentData().toString()
                       : promptFolder(parent, langText(QStringLiteral("FindPath"), QStringLiteral("FindPath")),
                                      QStringLiteral("/"));
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}
