#ifndef MANYPROGRAMS_H
#define MANYPROGRAMS_H

// Large projects made cheaply: the first program of a project file saved by the window, copied
// until the new file holds `n` programs, each copy with an ID, a name and a number of its own, as a
// project of that many programs made by hand would have.

#include "cfreenode.h"
#include "cledscreen.h"

#include <QDir>
#include <QList>
#include <QString>

#include <memory>

// Writes `out` from `model`; the absolute path of `out`, or empty when either file failed.
inline QString writeManyPrograms(const QString &model, int n, const QString &out)
{
    CFreeNode doc(QStringLiteral("Node"));
    if (!doc.loadFile(model))
        return QString();
    std::unique_ptr<QList<CFreeNode *>> programs(doc.children(QStringLiteral("Node")));
    if (programs->isEmpty())
        return QString();
    std::unique_ptr<CFreeNode> first(programs->first()->cloneElement());
    qDeleteAll(*programs); // the wrappers only: the first program stays in the file
    for (int i = 1; i < n; ++i) {
        std::unique_ptr<CFreeNode> copy(doc.appendChild(first.get()));
        std::unique_ptr<QList<CFreeNode *>> keys(copy->children(QStringLiteral("Attribute")));
        for (CFreeNode *key : *keys) {
            const QString name = key->attribute(QStringLiteral("Name"));
            if (name == QLatin1String("ID"))
                key->setText(newId());
            else if (name == QLatin1String("Name"))
                key->setText(QStringLiteral("Program %1").arg(i + 1));
            else if (name == QLatin1String("No"))
                key->setText(QString::number(i + 1));
        }
        qDeleteAll(*keys);
    }
    doc.setAttribute(QStringLiteral("ID"), newId());
    return doc.saveFile(out) ? QDir::current().absoluteFilePath(out) : QString();
}

// A project of 256 x 64 opened in the window, given one program with a text, a clock and a
// temperature region, saved as the model, and copied into `out` with `n` programs. Window is the
// main window's type (a template keeps this header free of it).
template <typename Window>
QString writeManyProgramsFromWindow(Window *w, int n, const QString &out)
{
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(256, 64);
    w->addProgram();
    for (LED_Type_Edit kind : {LED_Type_Text, LED_Type_Clock, LED_Type_Temp})
        w->AddNewItem(kind);
    QString model = QStringLiteral("model.led");
    if (!screen->saveProject(model))
        return QString();
    return writeManyPrograms(model, n, out);
}

#endif // MANYPROGRAMS_H
