/*
 * Loads a document's pictures through the bounded reader and leaves other resource types to
 * QTextDocument. A picture's URL becomes either the bytes it carries or a path to read, and a
 * picture that was read is cached on the document.
 */
#include "boundedtextdocument.h"

#include "picturereader.h"

#include <QFileInfo>
#include <QImage>
#include <QUrl>

namespace {

// The payload of a data: URL ("data:[type][;base64],payload").
QByteArray dataUrlPayload(const QUrl &url)
{
    const QByteArray text = url.toEncoded(QUrl::FullyEncoded);
    const int comma = text.indexOf(',');
    if (comma < 0)
        return QByteArray();
    const QByteArray head = text.left(comma);
    // Percent escapes go first, since they may hide base64 characters: "data:;base64,QUI%3D" gives
    // "QUI=", then "AB".
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    return head.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

} // namespace

CBoundedTextDocument::CBoundedTextDocument(QObject *parent)
    : QTextDocument(parent)
{
}

QVariant CBoundedTextDocument::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource)
        return QTextDocument::loadResource(type, name);
    const QSize fit{int(kMaxPictureSide), int(kMaxPictureSide)};
    QImage image;
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        image = readPictureData(dataUrlPayload(name), fit);
    } else {
        QString path;
        if (name.scheme() == QLatin1String("qrc"))
            path = QLatin1Char(':') + name.path();
        else if (name.isLocalFile())
            path = name.toLocalFile();
        else if (name.scheme().isEmpty())
            path = name.path();
        // With the base /docs/help.html, "img/a.png" becomes "/docs/img/a.png"; without a local
        // base it stays relative to the working folder. Resource paths begin with a colon and are
        // left alone.
        if (!path.isEmpty() && QFileInfo(path).isRelative() && !path.startsWith(QLatin1Char(':'))) {
            const QUrl base = baseUrl();
            if (base.isLocalFile())
                path = QFileInfo(base.toLocalFile()).absolutePath() + QLatin1Char('/') + path;
        }
        if (!path.isEmpty())
            image = readPicture(path, fit);
    }
    if (image.isNull())
        return QVariant();
    const QVariant result(image);
    // Stored under the URL as it was asked for, not the resolved path, so the next request for it
    // finds it.
    addResource(type, name, result);
    return result;
}
