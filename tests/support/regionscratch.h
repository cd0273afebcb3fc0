#ifndef REGIONSCRATCH_H
#define REGIONSCRATCH_H

// The working folder a region test runs in: a fresh temporary folder made current, holding the
// "down" and "work" folders the regions write into, and a parent widget of the given size for the
// region. Fails the calling test (QVERIFY) when the folder cannot be made.

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

inline void enterRegionScratch(std::unique_ptr<QTemporaryDir> &dir, std::unique_ptr<QWidget> &parent,
                               const QSize &parentSize)
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
    QVERIFY(QDir().mkpath(QStringLiteral("down")));
    QVERIFY(QDir().mkpath(QStringLiteral("work")));
    parent.reset(new QWidget);
    parent->resize(parentSize);
}

#endif // REGIONSCRATCH_H
