#ifndef DOWNFILES_H
#define DOWNFILES_H

// What the tests of pictures made ahead look at in down/: its files and their bytes, the queue of
// pictures being made run to its end, and the Send's share of an export on the window's thread.

#include "cledscreen.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "pictureprep.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QtTest>

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the event loop until every picture queued is made, or ms pass; whether they all were. The
// limit only guards against a queue that never ends (Qt Test's limit on the function comes first
// on an idle machine): the largest screens' pictures take minutes on a machine loaded far past its
// cores.
inline bool settle(int ms = 600000)
{
    CPicturePrep *prep = CPicturePrep::instance();
    QElapsedTimer t;
    t.start();
    while (prep->pending() > 0 && t.elapsed() < ms)
        QTest::qWait(5);
    return prep->pending() == 0;
}

inline void emptyDown()
{
    QDir down(gDownDir);
    for (const QString &name : down.entryList(QDir::Files | QDir::Hidden))
        down.remove(name);
}

// Every file in down/ by name, with its bytes.
inline QMap<QString, QByteArray> downFiles()
{
    QMap<QString, QByteArray> files;
    QDir down(gDownDir);
    for (const QString &name : down.entryList(QDir::Files))
        files.insert(name, readFile(gDownDir + name));
    return files;
}

// The Send's share on the window's thread: the emptiness check and the export, in one export.
inline bool exportScreen(CLedScreen *screen)
{
    const ExportScope exporting;
    return !screen->isEmpty() && !screen->formatForDownLoad().isEmpty();
}

#endif // DOWNFILES_H
