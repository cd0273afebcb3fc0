#include "richtextbytes.h"
#include "filehelpers.h"

#include <QFile>
#include <QFileInfo>

#include <QTextBlock>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool isValidUtf8(const QByteArray &bytes)
{
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QTextCodec *fallbackCodec(const QByteArray &bytes)
{
    if (isValidUtf8(bytes))
        return QTextCodec::codecForName("UTF-8");
    if (QTextCodec *gb = QTextCodec::codecForName("GB18030"))
        return gb;
    return QTextCodec::codecForLocale();
}

} // namespace

RichTextContent decodeRichTextBytes(const QByteArray &bytes)
{
    RichTextContent content;
    QTextCodec *fallback = fallbackCodec(bytes);
    QTextCodec *codec = QTextCodec::codecForHtml(bytes, fallback);
    const QString decoded = codec->toUnicode(bytes);
    if (Qt::mightBeRichText(decoded)) {
        content.text = decoded;
        content.rich = true;
        return content;
    }
    // A byte-order mark tells the encoding of plain text too; without one the fallback holds.
    if (QTextCodec::codecForUtfText(bytes, nullptr)) {
        const int nul = decoded.indexOf(QChar(0));
        content.text = nul < 0 ? decoded : decoded.left(nul);
        return content;
    }
    const int nul = bytes.indexOf('\0');
    const QByteArray plain = nul < 0 ? bytes : bytes.left(nul);
    content.text = fallbackCodec(plain)->toUnicode(plain);
    return content;
}

TextFileBytes readTextFileBytes(const QString &path, QByteArray *bytes)
{
    bytes->clear();
    // A text region's file is the editor's own, written in work/ by it: a link standing at its
    // name (a project's folder unpacked from elsewhere) would have any file of the disk read as the
    // text, drawn and sent to the sign.
    if (QFileInfo(path).isSymLink())
        return TextFileBytes::Missing;
    QFile file(path);
    if (!openRegularFile(file))
        return TextFileBytes::Missing;
    return readTextFileBytes(file, bytes);
}

TextFileBytes readTextFileBytes(QFile &file, QByteArray *bytes)
{
    bytes->clear();
    const qint64 size = file.size();
    if (size > kMaxTextFileBytes)
        return TextFileBytes::TooLarge;
    QByteArray read = file.read(size);
    if (!file.atEnd()) {
        // Grown since its size was taken: read on, to the bound at most.
        read += file.read(kMaxTextFileBytes + 1 - read.size());
        if (read.size() > kMaxTextFileBytes)
            return TextFileBytes::TooLarge;
    }
    *bytes = read;
    return TextFileBytes::Read;
}

bool normaliseLegacyWeights(QTextDocument *document)
{
    if (!document)
        return false;
    // Ranges are gathered first: changing a format merges fragments under a running iterator.
    QList<QPair<int, int>> ranges;
    QList<int> blocks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextCharFormat blockFormat = block.charFormat();
        if (blockFormat.hasProperty(QTextFormat::FontWeight) && blockFormat.fontWeight() == 0)
            blocks << block.position();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (fragment.isValid() && f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() == 0)
                ranges << qMakePair(fragment.position(), fragment.length());
        }
    }
    QTextCharFormat normal;
    normal.setFontWeight(QFont::Normal);
    for (int position : qAsConst(blocks)) {
        QTextCursor cursor(document->findBlock(position));
        QTextCharFormat f = cursor.blockCharFormat();
        f.setFontWeight(QFont::Normal);
        cursor.setBlockCharFormat(f);
    }
    for (const auto &range : qAsConst(ranges)) {
        QTextCursor cursor(document);
        cursor.setPosition(range.first);
        cursor.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(normal);
    }
    return !ranges.isEmpty() || !blocks.isEmpty();
}
