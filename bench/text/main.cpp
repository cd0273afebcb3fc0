// bench_text [keystrokes]
//
// One keystroke in the text page's editor saves the region's HTML file and renders the region's
// pages again (the main window's editor-change handler). This program types into the editor while
// it holds texts of 1, 10 and 100 pages of a 128 x 32 region, and prints the median cost of one
// keystroke, split into the save and the re-render, beside the time Qt itself needs to lay out
// and draw the same document once (the floor any renderer of the text has to pay), and the ratio.

#include "cledtext.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "ledrichtext.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Text that fills about pages pages of the region: one line of 20-pixel type per page.
QString textOfPages(int pages)
{
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < pages; ++i)
        html += QStringLiteral("<p style=\"font-family:'Tahoma'; font-size:20px; color:#ff0000\">Page %1 text</p>").arg(i + 1);
    return html + QStringLiteral("</body></html>");
}

// Qt's own cost: lay the document out at the region's width and draw all of it once.
double qtFloorMs(const QString &html, int width)
{
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        QTextDocument doc;
        doc.setHtml(html);
        QElapsedTimer t;
        t.start();
        doc.setTextWidth(width);
        const QSizeF size = doc.size();
        QPixmap pixmap(width, int(size.height()));
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        doc.documentLayout()->draw(&painter, QAbstractTextDocumentLayout::PaintContext());
        painter.end();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    pinTextFontSubstitutions();
    const int keystrokes = argc > 1 ? qMax(3, atoi(argv[1])) : 30;

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    QDir().mkpath(QStringLiteral("work"));
    QDir().mkpath(QStringLiteral("down"));

    QWidget screen;
    screen.resize(256, 128);
    CLedText region(&screen, 0, 0, 127, 31);
    CLedTextWidget *widget = region.textWidget();
    widget->setContinue(false);
    CMyRichEdit editor(nullptr, QStringLiteral(":/resTextEdit/images/textEdit/"));

    std::printf("%-6s %6s %12s %12s %12s %14s %8s\n", "pages", "made", "save ms", "render ms", "keystroke ms",
                "Qt layout+draw", "ratio");
    for (int pages : {1, 10, 100}) {
        editor.fileName = widget->m_TextFile;
        editor.textEdit->setHtml(textOfPages(pages));
        editor.saveToFile(editor.fileName);
        widget->reformat(false);
        const int made = widget->pageCount();

        std::vector<double> save, render, total;
        QTextCursor cursor(editor.textEdit->document());
        for (int k = 0; k < keystrokes; ++k) {
            cursor.movePosition(QTextCursor::End);
            // What the editor-change handler does for one typed character.
            cursor.insertText(QStringLiteral("x"));
            QElapsedTimer t;
            t.start();
            editor.saveToFile(editor.fileName);
            const qint64 saved = t.nsecsElapsed();
            widget->setVAlign(editor.vAlignment());
            widget->reformat(false);
            editor.setPageInfo(widget->pageCount(), 0);
            const qint64 all = t.nsecsElapsed();
            save.push_back(saved / 1e6);
            render.push_back((all - saved) / 1e6);
            total.push_back(all / 1e6);
        }
        const double floor = qtFloorMs(editor.textEdit->toHtml(), 128);
        std::printf("%-6d %6d %12.2f %12.2f %12.2f %14.2f %8.1f\n", pages, made, median(save), median(render),
                    median(total), floor, floor > 0 ? median(total) / floor : 0.0);
    }
    std::printf("(median of %d keystrokes; a frame at 60 Hz is 16.7 ms)\n", keystrokes);
    return 0;
}
