// Rich text into pictures: loading a region's file, rendering at a width, the one-line strip and
// the cut into pages. Fonts are pinned (DejaVu Sans, WenQuanYi Zen Hei) so geometry is repeatable.

#include <QtTest>
#include <QtWidgets>

#include "ledrichtext.h"
#include "richtextbytes.h"

#include <memory>

// Checks the rich text functions on real documents with known fonts. Expected sizes are derived
// from Qt's own layout and font metrics at run time, not written down as pixel values.
class tst_LedRichText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loadTextFile_data();
    void loadTextFile();
    void missingFileKeepsEditor();
    void renderWidth_data();
    void renderWidth();
    void splitPages_data();
    void splitPages();
    void strip_data();
    void strip();
    void stripPlacesRunsVertically_data();
    void stripPlacesRunsVertically();
    void stripRunsStandSideBySide_data();
    void stripRunsStandSideBySide();
    void reuse();

private:
    QTemporaryDir m_dir;
};

namespace {

const QString family = QStringLiteral("DejaVu Sans");

// Returns the full path, or an empty string when the file can't be opened or is written short,
// which the caller has to check. An existing file of that name is replaced.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// One paragraph per entry; lines inside a paragraph separated by '|' become line separators, so
// a paragraph's lines share one block layout.
void fillDocument(QTextDocument *doc, const QStringList &paragraphs, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    doc->setDefaultFont(font);
    QStringList blocks;
    // Each entry is taken by copy because replace() changes the string in place.
    for (QString p : paragraphs)
        blocks << p.replace(QLatin1Char('|'), QChar(QChar::LineSeparator));
    // A newline starts a new block, while the line separators put in above stay within theirs.
    // "a|b" and "c" thus give two blocks with three lines.
    doc->setPlainText(blocks.join(QLatin1Char('\n')));
    doc->setTextWidth(400);
    doc->size(); // lays the whole document out
}

} // namespace

void tst_LedRichText::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Without this family Qt would silently substitute another, and line heights and run widths
    // would no longer be those the tests rely on.
    QVERIFY2(QFontDatabase().families().contains(family), "fonts-dejavu-core is needed");
    pinTextFontSubstitutions();
}

void tst_LedRichText::loadTextFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<bool>("rich");
    QTest::addColumn<int>("weight"); // weight of the first character, -1: not checked

    QTextCodec *gb = QTextCodec::codecForName("GB18030");
    // The length is given because the constructor would otherwise stop at the zero byte: 17
    // characters of text, the zero and 6 more make 24.
    QTest::newRow("plain text cut at its first zero byte")
        << QByteArray("first line\nsecond\0hidden", 24) << QStringLiteral("first line\nsecond") << false << -1;
    QTest::newRow("plain UTF-8 Chinese") << QStringLiteral("欢迎光临").toUtf8() << QStringLiteral("欢迎光临") << false << -1;
    QTest::newRow("plain GB18030 written on a Windows desktop")
        << gb->fromUnicode(QStringLiteral("欢迎光临")) << QStringLiteral("欢迎光临") << false << -1;
    QTest::newRow("HTML with its charset")
        << QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head>"
                          "<body><p><span style=\" font-weight:600;\">粗</span>体</p></body></html>")
               .toUtf8()
        << QStringLiteral("粗体") << true << int(QFont::Bold);
    // Nothing in the markup names the encoding, so the decoder has to recognise it from the bytes.
    QTest::newRow("HTML in GB18030 without a charset")
        << gb->fromUnicode(QStringLiteral("<html><body><p>中文</p></body></html>")) << QStringLiteral("中文") << true << -1;
    QTest::newRow("old file with bold off as weight 0 loads with the normal weight")
        << QByteArray("<html><body><p><span style=\" font-weight:0;\">thin?</span></p></body></html>")
        << QStringLiteral("thin?") << true << int(QFont::Normal);
    // An empty file counts as loaded, with empty plain text, unlike a missing one.
    QTest::newRow("empty file") << QByteArray() << QString() << false << -1;
}

void tst_LedRichText::loadTextFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, plain);
    QFETCH(bool, rich);
    QFETCH(int, weight);

    // Every row uses the same name; opening for writing truncates what the previous row left.
    const QString path = writeFile(m_dir.path(), QStringLiteral("load.html"), bytes);
    QVERIFY(!path.isEmpty());
    QTextEdit editor;
    // The :: is needed, because inside this class the plain name means the test slot.
    QVERIFY(::loadTextFile(path, &editor));
    QCOMPARE(editor.toPlainText(), plain);
    QCOMPARE(decodeRichTextBytes(bytes).rich, rich);
    if (weight >= 0) {
        QTextCursor cursor(editor.document());
        // A cursor reports the format of the character before it, so position 1 gives the format
        // of the first character.
        cursor.setPosition(1);
        QCOMPARE(cursor.charFormat().fontWeight(), weight);
    }
}

void tst_LedRichText::missingFileKeepsEditor()
{
    QTextEdit editor;
    editor.setPlainText(QStringLiteral("kept"));
    // Failure is reported by the return value, and the editor must not be cleared before the file
    // is known to be readable.
    QVERIFY(!::loadTextFile(m_dir.path() + QStringLiteral("/absent.html"), &editor));
    QCOMPARE(editor.toPlainText(), QStringLiteral("kept"));
}

void tst_LedRichText::renderWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");

    QTest::newRow("fixed width, short text") << QStringLiteral("Hi") << 100;
    QTest::newRow("fixed width, wrapped text") << QStringLiteral("a long line that must wrap at a narrow width") << 60;
    // A width of -1 asks for the natural width, where lines break only at the ends of paragraphs.
    QTest::newRow("natural width") << QStringLiteral("one line\nand a much longer second line") << -1;
}

void tst_LedRichText::renderWidth()
{
    QFETCH(QString, text);
    QFETCH(int, width);

    QTextEdit editor;
    fillDocument(editor.document(), text.split(QLatin1Char('\n')), 16);
    // The caller owns the returned picture. The document is measured after this call, so its size
    // is that of the layout used for drawing.
    std::unique_ptr<QPixmap> picture(renderTextEdit(&editor, width));
    QTextDocument *doc = editor.document();
    QCOMPARE(picture->height(), int(doc->size().height()));
    if (width > 0) {
        // A positive width is the whole picture's width, margins included, even when the text is
        // much shorter.
        QCOMPARE(picture->width(), width);
    } else {
        // The longest line plus the margins on both sides, no wrapping.
        qreal longest = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            longest = qMax(longest, b.layout()->lineAt(0).naturalTextWidth());
        QCOMPARE(doc->lineCount(), doc->blockCount());
        // The natural width is fractional and the picture's is whole, hence the tolerance of one
        // pixel.
        QVERIFY(qAbs(picture->width() - (longest + 2 * doc->documentMargin())) <= 1.0);
    }
    // Text was drawn: some pixel is not transparent, and the corner (inside the margin) is.
    const QImage image = picture->toImage();
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(inked);
}

void tst_LedRichText::splitPages_data()
{
    // Page heights in lines (L = one line's height) and the expected pages as (first line, lines).
    QTest::addColumn<QStringList>("paragraphs");
    // Fractions are allowed, so a page can end inside a line or be lower than a single one.
    QTest::addColumn<qreal>("pageLines");
    QTest::addColumn<QList<QPoint>>("pages"); // x: first line index, y: height in lines

    // The first paragraph has three lines and the page holds two. Its third line opens the second
    // page and shares it with "four".
    QTest::newRow("a paragraph that does not fit is placed line by line")
        << QStringList{QStringLiteral("one|two|three"), QStringLiteral("four")} << qreal(2)
        << QList<QPoint>{{0, 2}, {2, 2}};
    QTest::newRow("text filling exactly two pages") << QStringList{"a", "b", "c", "d"} << qreal(2)
                                                    << QList<QPoint>{{0, 2}, {2, 2}};
    QTest::newRow("a last page that is not full") << QStringList{"a", "b", "c"} << qreal(2)
                                                  << QList<QPoint>{{0, 2}, {2, 1}};
    // Three lines fit into 3.5. The page is then 3 lines high, since the unused half line is not
    // part of it.
    QTest::newRow("whole paragraphs share a page") << QStringList{"a|b", "c"} << qreal(3.5)
                                                   << QList<QPoint>{{0, 3}};
    // The result is one full line high and so exceeds the requested page height; the line is
    // neither cut nor dropped.
    QTest::newRow("a line taller than the page gets a page of its own") << QStringList{"tall"} << qreal(0.6)
                                                                        << QList<QPoint>{{0, 1}};
    QTest::newRow("lines taller than the page, one page each") << QStringList{"a|b"} << qreal(0.6)
                                                               << QList<QPoint>{{0, 1}, {1, 1}};
}

void tst_LedRichText::splitPages()
{
    QFETCH(QStringList, paragraphs);
    QFETCH(qreal, pageLines);
    QFETCH(QList<QPoint>, pages);

    QTextDocument doc;
    fillDocument(&doc, paragraphs, 16);
    // Every line has this height because the document uses a single font and size, so line n
    // starts at n * L below the margin.
    const qreal L = doc.begin().layout()->lineAt(0).height();
    QVERIFY2(L == qRound(L), "the pinned font gives whole-pixel lines");
    const int margin = int(doc.documentMargin());
    // Rounded down to whole pixels, so a page is never higher than the fraction asks for.
    const int H = int(pageLines * L);

    QList<QRect> result;
    splitTextPages(&result, &doc, H);
    QList<QRect> expected;
    for (const QPoint &p : pages)
        expected << QRect(0, margin + p.x() * int(L), int(doc.size().width()), p.y() * int(L));
    QCOMPARE(result, expected);
}

void tst_LedRichText::strip_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QColor>("ink");

    QTest::newRow("no colour draws white") << QStringLiteral("<p>Ab</p><p>Cd</p>") << QColor(Qt::white);
    QTest::newRow("a solid colour")
        << QStringLiteral("<p><span style=\"color:#ff0000\">Ab</span></p><p><span style=\"color:#ff0000\">Cd</span></p>")
        << QColor(Qt::red);
}

void tst_LedRichText::strip()
{
    QFETCH(QString, html);
    QFETCH(QColor, ink);

    QTextEdit editor;
    QFont font(family);
    font.setPixelSize(20);
    // Set before the HTML, which names no font and therefore takes the document's default.
    editor.document()->setDefaultFont(font);
    editor.setHtml(html);
    std::unique_ptr<QPixmap> strip(renderTextStrip(&editor, Qt::AlignBottom));
    // The rectangle function and the renderer must agree on the size, so the strip's dimensions
    // can be known without drawing it.
    const QRect r = textStripRect(editor.document());
    QCOMPARE(strip->size(), r.size());

    // Two paragraphs become one line: as tall as one run, as wide as both runs together.
    QTextEdit single;
    single.document()->setDefaultFont(font);
    // Removing the paragraph break leaves the same runs in one paragraph, which gives the size
    // that the two joined paragraphs should have.
    single.setHtml(QString(html).replace(QStringLiteral("</p><p>"), QString()));
    const QRect one = textStripRect(single.document());
    QCOMPARE(r.height(), one.height());
    // Fractional run widths may be rounded at different places in the two documents, so up to two
    // pixels of difference are accepted.
    QVERIFY(qAbs(r.width() - one.width()) <= 2);
    const QFontMetricsF fm(font);
    QCOMPARE(r.height(), int(fm.boundingRect(QStringLiteral("Ab")).height()));

    const QImage image = strip->toImage();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only fully opaque pixels count. Smoothed edges are partly transparent and might not
            // carry the exact colour.
            found = c.alpha() == 255 && c.rgb() == ink.rgb();
        }
    QVERIFY(found);

    QTextEdit empty;
    std::unique_ptr<QPixmap> none(renderTextStrip(&empty, Qt::AlignBottom));
    // An empty document yields a pixmap object that is null, not a null pointer, so it can be
    // tested and deleted like any other.
    QVERIFY(none->isNull());
    QList<QRect> pages;
    splitTextPages(&pages, empty.document(), 40);
    QVERIFY(pages.isEmpty());
}

void tst_LedRichText::stripPlacesRunsVertically_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("smallRunLow"); // the small run's ink lies in the lower half of the strip
    QTest::newRow("bottom") << int(Qt::AlignBottom) << true;
    QTest::newRow("no vertical flag: bottom") << 0 << true;
    QTest::newRow("top") << int(Qt::AlignTop) << false;
}

void tst_LedRichText::stripPlacesRunsVertically()
{
    QFETCH(int, flags);
    QFETCH(bool, smallRunLow);
    QTextEdit editor;
    // The large blue run sets the height of the strip, and the small red one has room to sit high
    // or low in it. The colours tell their ink apart.
    editor.setHtml(QStringLiteral("<p><span style=\"font-family:'DejaVu Sans'; font-size:40px; color:#0000ff\">W</span>"
                                  "<span style=\"font-family:'DejaVu Sans'; font-size:10px; color:#ff0000\">xxxx</span></p>"));
    std::unique_ptr<QPixmap> strip(renderTextStrip(&editor, Qt::Alignment(flags)));
    const QImage image = strip->toImage();
    // Start values outside the image on opposite sides: the first red pixel replaces both, and
    // bottom stays -1 if there is none.
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The thresholds keep clearly red, mostly opaque pixels and leave out the blue run and
            // faint edges.
            if (c.alpha() > 128 && c.red() > 128 && c.blue() < 100) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    QVERIFY(bottom >= 0);
    const int middle = image.height() / 2;
    // All the red ink must lie in one half. Placed low, even its top row is below the middle;
    // placed high, even its bottom row is above it.
    QCOMPARE(top > middle, smallRunLow);
    QCOMPARE(bottom < middle, !smallRunLow);
}

void tst_LedRichText::stripRunsStandSideBySide_data()
{
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<int>("pixels");
    for (const int px : {9, 12, 16, 24, 48})
        QTest::newRow(qPrintable(QStringLiteral("DejaVu Sans %1px").arg(px))) << family << px;
    for (const int px : {12, 32})
        QTest::newRow(qPrintable(QStringLiteral("WenQuanYi Zen Hei %1px").arg(px))) << QStringLiteral("WenQuanYi Zen Hei") << px;
}

namespace {

// Columns holding ink of one colour channel (16 red, 8 green), as [first, last + 1).
QPair<int, int> channelColumns(const QImage &image, int shift)
{
    // Both stay -1 when the channel has no ink at all.
    int first = -1, end = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // QImage::pixel returns 0xAARRGGBB, so the shift brings the wanted channel to the low
            // byte. Any value above zero counts, faint edges included.
            if ((image.pixel(x, y) >> shift) & 0xff) {
                if (first < 0)
                    first = x;
                // Overwritten by each later inked column, so it finishes one past the last;
                // columns 3 to 7 give 3 and 8.
                end = x + 1;
                break;
            }
        }
    }
    return qMakePair(first, end);
}

} // namespace

// Two runs of one font in two colours, side by side: the first run whole, not cut where its box
// ends, and the second right behind its ink, neither apart from it nor over it.
void tst_LedRichText::stripRunsStandSideBySide()
{
    QFETCH(QString, fontFamily);
    QFETCH(int, pixels);
    QFont font(fontFamily);
    font.setPixelSize(pixels);
    // QFontInfo tells which font was really matched. With a substitute the widths would describe
    // another font, so the row fails here with its name.
    QVERIFY2(QFontInfo(font).family() == fontFamily, qPrintable(QFontInfo(font).family()));
    // With forty digits, a small error in the width of each glyph adds up to whole columns.
    const QString first = QStringLiteral("0123456789012345678901234567890123456789");
    const QString second = QStringLiteral("0123456789");
    QTextEdit editor;
    editor.document()->setDefaultFont(font);
    const QString style = QStringLiteral("font-family:'%1'; font-size:%2px;").arg(fontFamily).arg(pixels);
    editor.setHtml(QStringLiteral("<span style=\"%1 color:#ff0000\">%2</span><span style=\"%1 color:#00ff00\">%3</span>")
                       .arg(style, first, second));
    std::unique_ptr<QPixmap> strip(renderTextStrip(&editor, Qt::AlignBottom));
    QVERIFY(strip && !strip->isNull());
    const QImage image = strip->toImage().convertToFormat(QImage::Format_ARGB32);

    // Each run drawn alone by a painter, the pen at a whole pixel.
    auto alone = [&](const QString &text, const QColor &colour, int shift) {
        // Space on every side for ink that reaches beyond the text's advance or above and below
        // its line; without it the image border would cut what is being measured.
        const int room = 2 * QFontMetrics(font).height();
        QImage drawn(QFontMetrics(font).horizontalAdvance(text) + 2 * room, 3 * room, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QPoint(room, 2 * room), text);
        painter.end();
        const QPair<int, int> c = channelColumns(drawn, shift);
        // Subtracting the margin makes the columns relative to the pen, so ink that starts left of
        // the pen gets a negative number.
        return qMakePair(c.first - room, c.second - room); // relative to the pen
    };
    const QPair<int, int> red = alone(first, Qt::red, 16);
    const QPair<int, int> green = alone(second, Qt::green, 8);
    const QPair<int, int> stripRed = channelColumns(image, 16);
    const QPair<int, int> stripGreen = channelColumns(image, 8);
    // Compares ink widths, not positions: a first run cut at its box, or painted over at its end
    // by the second, would come out narrower.
    QCOMPARE(stripRed.second - stripRed.first, red.second - red.first);
    // The strip is as wide as the sum of the boxes cut to a whole pixel: the last run may lose the
    // column its last ink only reaches into.
    const int lost = (green.second - green.first) - (stripGreen.second - stripGreen.first);
    QVERIFY2(lost == 0 || (lost == 1 && stripGreen.second == image.width()),
             qPrintable(QStringLiteral("%1 columns of the last run lost").arg(lost)));
    // A run's box reaches from its pen to its last ink: the second run's pen stands where the first
    // run's ink ends (the whole pixel below it, and the ink's smoothed edge may differ by one).
    QCOMPARE(stripRed.first, red.first);
    // The second pen stands at the end of the first run's ink, plus any overhang left of the first
    // pen. With red from 1 to 100 and green starting at 1, the gap is 100 - 0 + 1 - 100 = 1
    // column.
    const int gap = red.second - qMin(0, red.first) + green.first - red.second;
    const int stripGap = stripGreen.first - stripRed.second;
    QVERIFY2(qAbs(stripGap - gap) <= 1,
             qPrintable(QStringLiteral("the second run starts %1 columns after the first, not %2").arg(stripGap).arg(gap)));
}

void tst_LedRichText::reuse()
{
    auto *first = new QPixmap(10, 20);
    // A picture that already has the wanted size comes back as the same object, so no new one is
    // allocated.
    QPixmap *same = reusePixmap(first, 10, 20);
    QCOMPARE(same, first);
    // With another size the old pointer is handed over and must not be used or deleted afterwards;
    // the test deletes only what the call returns.
    QPixmap *other = reusePixmap(same, 30, 20);
    QCOMPARE(other->size(), QSize(30, 20));
    delete other;
    // Null is accepted as "no picture yet", which lets a caller start with an empty pointer.
    QPixmap *fresh = reusePixmap(nullptr, 4, 5);
    QCOMPARE(fresh->size(), QSize(4, 5));
    delete fresh;
}

// Creates the application object before the tests run, which fonts, pixmaps and text editors need.
QTEST_MAIN(tst_LedRichText)
#include "tst_ledrichtext.moc"
