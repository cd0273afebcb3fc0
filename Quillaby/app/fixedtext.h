#ifndef FIXEDTEXT_H
#define FIXEDTEXT_H

#include <QByteArray>
#include <QString>

// Texts stored in fields of fixed size (ids, names, versions in device records, frames and
// files) are padded with NUL bytes: what counts is what comes before the first one.
QByteArray upToNul(const QByteArray &bytes);
QString latin1UpToNul(const QByteArray &bytes);
QString utf8UpToNul(const QByteArray &bytes);

#endif // FIXEDTEXT_H
