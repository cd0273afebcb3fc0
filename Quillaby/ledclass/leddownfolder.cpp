#include "leddownfolder.h"

#include "filehelpers.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>

const QString gDownDir = QStringLiteral("down/");

namespace {

// The suffix that names a copy: the text after the last "." of the file name, empty without one.
QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix();
}

// Copies src to target through a temporary file that becomes target only when every byte arrived
// and the bytes still have the digest expectedHex (the source may change between hashing and
// copying), so a partial or stale copy never lies in the folder under a content name.
bool copyVerified(const QString &src, const QString &target, const QString &expectedHex)
{
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buf(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        hash.addData(buf.constData(), int(n));
        if (out.write(buf.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    if (QString::fromLatin1(hash.result().toHex()) != expectedHex) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

QString fileMd5Hex(const QString &path)
{
    return QString::fromLatin1(getFileMd5(path).toHex());
}

bool isBareFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString bareFileName(const QString &name, const char *what)
{
    if (name.isEmpty() || isBareFileName(name))
        return name;
    qDebug() << "dropped a file name that is not a bare name:" << what << name;
    return QString();
}

QString savePixmapToDown(const QPixmap *pixmap, const QString &dir)
{
    if (!pixmap || pixmap->isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!pixmap->save(&buffer, "PNG"))
        return QString();
    buffer.close();
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
    // The same bytes are there already under their name.
    if (QFile::exists(dir + name))
        return name;
    QSaveFile file(dir + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        qDebug() << "savePixmapToDown: cannot write" << dir + name;
        return QString();
    }
    return name;
}

void copyResToDown(QString &src, QString &name, const QString &dir)
{
    if (!name.isEmpty() && !QFile::exists(dir + name))
        name.clear();
    // A recorded copy that still exists stays valid without its source.
    if (src.isEmpty() || !QFile::exists(src))
        return;
    const QString md5 = fileMd5Hex(src);
    if (md5.isEmpty())
        return;
    const QString newName = md5 + QLatin1Char('.') + suffixOf(src);
    if (!name.isEmpty() && name == newName)
        return;
    name.clear();
    if (QFile::exists(dir + newName)) {
        name = newName;
        return;
    }
    if (copyVerified(src, dir + newName, md5))
        name = newName;
    else
        qDebug() << "copyResToDown: cannot copy" << src << "to" << dir + newName;
}

bool isResInDown(QString &src, QString &name, const QString &dir)
{
    if (name.isEmpty() && src.isEmpty())
        return true;
    if (!name.isEmpty() && QFile::exists(dir + name)) {
        const bool matches = fileMd5Hex(dir + name) + QLatin1Char('.') + suffixOf(name) == name;
        if (!matches)
            name.clear();
        return matches;
    }
    if (!src.isEmpty() && !QFile::exists(src))
        src.clear();
    return false;
}

void addDownFileSize(const QString &name, qint64 &total)
{
    if (name.isEmpty())
        return;
    const QFileInfo info(gDownDir + name);
    if (info.exists() && info.isFile())
        total += info.size();
}

QPixmap *textToPixmap(const QString &text, const QFont &font, const QColor &color)
{
    if (text.isEmpty())
        return nullptr;
    const QFontMetrics fm(font);
    const int w = fm.boundingRect(text).width();
    int W;
    if (text == QLatin1String(":")) {
        W = w + w / 2;
    } else {
        const int n = text.size();
        const int cell = int(double(w) / n + 0.8);
        W = n * cell;
    }
    const int H = fm.height() - fm.xHeight();
    if (W <= 0 || H + 1 <= 0)
        return nullptr;
    auto *pixmap = new QPixmap(W, H + 1);
    pixmap->fill(Qt::transparent);
    QPainter painter(pixmap);
    painter.setFont(font);
    painter.setPen(QPen(color));
    const bool digitStrip = text == QLatin1String("0123456789");
    const int flags = digitStrip ? int(Qt::AlignHCenter | Qt::AlignVCenter)
                                 : int(Qt::AlignLeft | Qt::AlignBottom);
    painter.drawText(QRect(0, 0, W, H + 1), flags, text);
    painter.end();
    return pixmap;
}
