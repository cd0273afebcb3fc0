// Actions of the form whose function this version does not have yet.
#include "mainwindow.h"

#include "language.h"
#include "mainwindowform.h"
#include "promptbox.h"

#include <QAction>
#include <QMenu>

namespace {

// QObject::receivers is protected; a pointer to it, taken through a derived class, may be called
// on any object.
struct ReceiverCount : QObject
{
    static int of(const QObject *object, const char *signal)
    {
        return (object->*(&ReceiverCount::receivers))(signal);
    }
};

} // namespace

void MainWindow::markUnbuiltActions()
{
    const QList<QAction *> actions = findChildren<QAction *>();
    for (QAction *action : actions) {
        if (!action->objectName().startsWith(QLatin1String("action")) || action->menu() || action->isSeparator())
            continue;
        // A menu that shows the action listens to it too (to close itself): that is no function.
        int menus = 0;
        for (QWidget *shownIn : action->associatedWidgets()) {
            if (qobject_cast<QMenu *>(shownIn))
                ++menus;
        }
        if (ReceiverCount::of(action, SIGNAL(triggered(bool))) > menus || ReceiverCount::of(action, SIGNAL(toggled(bool))) > 0)
            continue;
        connect(action, &QAction::triggered, this, [this, action] {
            // The box drops the entry's mnemonic from the title.
            promptInformation(this, action->text(), langText(QStringLiteral("NotBuilt"), QStringLiteral("NotBuilt")));
        });
    }
}
