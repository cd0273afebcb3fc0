// The rich-text editor: the file round trip (bold off stays readable), the refusals of saving,
// alignment, vertical alignment and page-label tables, colours and the font shown for a format,
// typing undone by words, a large file measured on a worker, and a file of gigabytes refused unread.

#include <QtTest>
#include <QtWidgets>

#include "appglobals.h"
#include "cfreenode.h"
#include "cmyrichedit.h"
#include "promptbox.h"

#include <memory>

#include "../support/hugepictures.h"
#include "../support/stallwatch.h"

#include <sys/stat.h>

class tst_CMyRichEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void boldRoundTrip();
    void savingRefused();
    void loadFallbacks_data();
    void loadFallbacks();
    void loadingWhatIsNoFile_data();
    void loadingWhatIsNoFile();
    void paragraphLengthBound_data();
    void paragraphLengthBound();
    void largeFileMeasuredOnAWorker_data();
    void largeFileMeasuredOnAWorker();
    void workerDocumentTaken_data();
    void workerDocumentTaken();
    void laterLoadDropsAMeasure_data();
    void laterLoadDropsAMeasure();
    void fileTooLargeToRead_data();
    void fileTooLargeToRead();
    void horizontalAlignment_data();
    void horizontalAlignment();
    void verticalAlignment_data();
    void verticalAlignment();
    void pageInfo_data();
    void pageInfo();
    void colours();
    void formatShownInTheBars();
    void emptyEditorKeepsLastFormat();
    void toolBarOrder_data();
    void toolBarOrder();
    void languageTexts_data();
    void languageTexts();
    void undoTakesBackWords_data();
    void undoTakesBackWords();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CMyRichEdit> m_edit;
    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }
    static bool writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    static QByteArray readFile(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // Rich text larger than a load takes at once that fits the text area: short paragraphs.
    static QByteArray manyParagraphs()
    {
        QByteArray text = "<html><body>";
        for (int i = 0; text.size() <= CMyRichEdit::kLoadAtOnceBytes; ++i)
            text += "<p style=\"font-size:20px; color:#ff0000\">Line " + QByteArray::number(i)
                    + " of a notice, <b>bold</b> in part</p>";
        return text + "</body></html>";
    }
    // Plain text larger than a load takes at once that fits the text area: short lines.
    static QByteArray manyPlainLines()
    {
        QByteArray text;
        for (int i = 0; text.size() <= CMyRichEdit::kLoadAtOnceBytes; ++i)
            text += "Line " + QByteArray::number(i) + " of a notice, in plain words\n";
        return text;
    }
    // Plain text with one paragraph longer than the area takes.
    static QByteArray oneLongParagraph()
    {
        QByteArray text(CMyRichEdit::kMaxParagraphChars + 4096, 'a');
        for (int i = 7; i < text.size(); i += 8)
            text[i] = ' ';
        return text;
    }
};

void tst_CMyRichEdit::initTestCase()
{
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("WenQuanYi Zen Hei"));
}

void tst_CMyRichEdit::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_edit.reset(new CMyRichEdit(nullptr, QStringLiteral(":/resTextEdit/images/textEdit/"), Qt::FramelessWindowHint));
}

void tst_CMyRichEdit::cleanup()
{
    m_edit.reset();
    m_dir.reset();
}

void tst_CMyRichEdit::boldRoundTrip()
{
    QTextEdit *te = m_edit->textEdit;
    te->setPlainText(QStringLiteral("bold plain"));
    QTextCursor c(te->document());
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    te->setTextCursor(c);
    m_edit->actionBold->trigger(); // on
    QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
    c.setPosition(5);
    c.setPosition(10, QTextCursor::KeepAnchor);
    te->setTextCursor(c);
    m_edit->actionBold->setChecked(true);
    m_edit->actionBold->trigger(); // off
    QVERIFY(m_edit->saveToFile(path(QStringLiteral("r.html"))));
    QCOMPARE(m_edit->fileName, path(QStringLiteral("r.html")));
    QVERIFY(!te->document()->isModified());

    QFile f(path(QStringLiteral("r.html")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray html = f.readAll();
    QVERIFY2(!html.contains("font-weight:0"), html.constData());

    CMyRichEdit other(nullptr, QString());
    QVERIFY(other.loadFromFile(path(QStringLiteral("r.html"))));
    QCOMPARE(other.textEdit->toPlainText(), QStringLiteral("bold plain"));
    QTextCursor r(other.textEdit->document());
    r.setPosition(2);
    QCOMPARE(r.charFormat().fontWeight(), int(QFont::Bold));
    r.setPosition(7);
    QCOMPARE(r.charFormat().font().weight(), int(QFont::Normal));
}

void tst_CMyRichEdit::savingRefused()
{
    QCOMPARE(m_edit->saveToFile(QString()), false);
    QVERIFY(m_edit->fileName.isEmpty());

    QFile f(path(QStringLiteral("a.html")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><body><p>kept text</p></body></html>");
    f.close();

    // The owner saves on every change; while the load clears the editor it is refused, so the
    // file is not emptied. Once loaded, the save writes the loaded text back.
    QList<bool> results;
    const QMetaObject::Connection saving = connect(m_edit->textEdit, &QTextEdit::textChanged, this,
            [&] { results << m_edit->saveToFile(path(QStringLiteral("a.html"))); });
    QVERIFY(m_edit->loadFromFile(path(QStringLiteral("a.html"))));
    QVERIFY(results.size() >= 2);
    QCOMPARE(results.first(), false);
    QCOMPARE(results.last(), true);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("kept text"));

    disconnect(saving);
    // A file that cannot be written reports it, keeps the document modified and leaves nothing behind.
    m_edit->textEdit->insertPlainText(QStringLiteral(" more"));
    QVERIFY(m_edit->textEdit->document()->isModified());
    QVERIFY(!m_edit->saveToFile(path(QStringLiteral("missing-folder/a.html"))));
    QVERIFY(m_edit->textEdit->document()->isModified());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("a.html")});

    // A missing file leaves the editor empty, in red.
    QVERIFY(!m_edit->loadFromFile(path(QStringLiteral("absent.html"))));
    QVERIFY(m_edit->textEdit->toPlainText().isEmpty());
    QCOMPARE(m_edit->textEdit->textColor(), QColor(255, 0, 0));
}

void tst_CMyRichEdit::loadFallbacks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain text up to its zero byte") << QByteArray("shown\0not shown", 15) << QStringLiteral("shown");
    QTest::newRow("GB18030 plain text") << QTextCodec::codecForName("GB18030")->fromUnicode(QStringLiteral("显示屏"))
                                        << QStringLiteral("显示屏");
}

void tst_CMyRichEdit::loadFallbacks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFile f(path(QStringLiteral("p.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QVERIFY(m_edit->loadFromFile(f.fileName()));
    QCOMPARE(m_edit->textEdit->toPlainText(), text);
    // Plain text takes the editor's reset format: red.
    QTextCursor c(m_edit->textEdit->document());
    c.setPosition(1);
    QCOMPARE(c.charFormat().foreground().color(), QColor(255, 0, 0));
}

void tst_CMyRichEdit::loadingWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe nobody writes") << "pipe";
    QTest::newRow("an endless device") << "device";
    QTest::newRow("a link to an endless device") << "link to a device";
}

// A text file chosen in the dialog, or named by a region, may be a pipe or a device: it loads as a
// missing file does, at once, and the first save puts a file of the text in its place.
void tst_CMyRichEdit::loadingWhatIsNoFile()
{
    QFETCH(QString, kind);
    QString name = path(QStringLiteral("text.html"));
    if (kind == QLatin1String("pipe"))
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        name = QStringLiteral("/dev/zero");
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
    m_edit->textEdit->setPlainText(QStringLiteral("earlier text"));
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs, {name});
    const bool loaded = m_edit->loadFromFile(name);
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QVERIFY(!loaded);
    QVERIFY(m_edit->textEdit->toPlainText().isEmpty());
    QCOMPARE(m_edit->textEdit->textColor(), QColor(255, 0, 0));
    // The device itself is never written over.
    if (kind == QLatin1String("device"))
        return;
    m_edit->textEdit->setPlainText(QStringLiteral("new text"));
    QVERIFY(m_edit->saveToFile(name));
    QVERIFY(QFileInfo(name).isFile() && !QFileInfo(name).isSymLink());
    CMyRichEdit other(nullptr, QString());
    QVERIFY(other.loadFromFile(name));
    QCOMPARE(other.textEdit->toPlainText(), QStringLiteral("new text"));
}

void tst_CMyRichEdit::paragraphLengthBound_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("loads");
    QTest::newRow("a paragraph as long as the bound") << CMyRichEdit::kMaxParagraphChars << true;
    QTest::newRow("one character more") << CMyRichEdit::kMaxParagraphChars + 1 << false;
}

// A paragraph as long as the bound is edited as any other; one character more leaves the text
// area empty and read-only with the words saying why, and nothing it does is saved over the file.
// A text that fits loaded next is edited again.
void tst_CMyRichEdit::paragraphLengthBound()
{
    QFETCH(int, length);
    QFETCH(bool, loads);
    QByteArray text(length, 'a');
    for (int i = 7; i < length; i += 8)
        text[i] = ' ';
    const QString name = path(QStringLiteral("long.txt"));
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    f.close();
    m_edit->fileName = name;
    QCOMPARE(m_edit->loadFromFile(name), loads);
    QTextEdit *te = m_edit->textEdit;
    QCOMPARE(te->toPlainText().size(), loads ? length : 0);
    QCOMPARE(te->isReadOnly(), !loads);
    QCOMPARE(te->placeholderText(), loads ? QString() : CMyRichEdit::tooLargeText());
    QCOMPARE(m_edit->saveToFile(name), loads);
    if (!loads) {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), text);
        f.close();
    }
    const QString other = path(QStringLiteral("short.txt"));
    QFile s(other);
    QVERIFY(s.open(QIODevice::WriteOnly) && s.write("short") == 5);
    s.close();
    QVERIFY(m_edit->loadFromFile(other));
    QVERIFY(!te->isReadOnly());
    QVERIFY(te->placeholderText().isEmpty());
    QVERIFY(m_edit->saveToFile(other));
}

void tst_CMyRichEdit::largeFileMeasuredOnAWorker_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fits");
    QTest::newRow("rich text that fits") << manyParagraphs() << true;
    QTest::newRow("a paragraph too long") << oneLongParagraph() << false;
}

// A region's file larger than a load takes at once is read, parsed and measured on a worker: the
// load returns before anything of it is measured (the answer can only come through the event
// loop), the area waiting empty and read-only and saving nothing over the file. Its answer then
// shows what a load at once shows, and saves the same bytes. A file found too large is named so
// again at once while it is unchanged, and measured again once it is written anew.
void tst_CMyRichEdit::largeFileMeasuredOnAWorker()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, fits);
    QVERIFY(content.size() > CMyRichEdit::kLoadAtOnceBytes);
    const QString name = path(QStringLiteral("large.html"));
    QVERIFY(writeFile(name, content));
    CMyRichEdit atOnce(nullptr, QString());
    QCOMPARE(atOnce.loadFromFile(name), fits);

    QTextEdit *te = m_edit->textEdit;
    te->setPlainText(QStringLiteral("the region shown before"));
    QSignalSpy finished(m_edit.get(), &CMyRichEdit::loadFinished);
    m_edit->fileName = name;
    QVERIFY(m_edit->startLoad(name));
    QVERIFY(m_edit->loadPending());
    QVERIFY(te->document()->isEmpty());
    QVERIFY(te->isReadOnly());
    QVERIFY(te->placeholderText().isEmpty());
    QVERIFY(!m_edit->saveToFile(name));
    QCOMPARE(readFile(name), content);

    QVERIFY(finished.wait(60000));
    QVERIFY(!m_edit->loadPending());
    QCOMPARE(te->isReadOnly(), !fits);
    QCOMPARE(te->placeholderText(), atOnce.textEdit->placeholderText());
    QCOMPARE(te->toHtml(), atOnce.textEdit->toHtml());
    // Putting the text in saved nothing; the text saved is the one a load at once saves.
    QCOMPARE(readFile(name), content);
    QCOMPARE(m_edit->saveToFile(path(QStringLiteral("measured.html"))), fits);
    QCOMPARE(atOnce.saveToFile(path(QStringLiteral("at once.html"))), fits);
    QCOMPARE(readFile(path(QStringLiteral("measured.html"))), readFile(path(QStringLiteral("at once.html"))));
    if (fits) {
        // The text goes on being edited as one put in at once: the same undo steps, and typing
        // saves the same bytes.
        QCOMPARE(te->document()->isUndoAvailable(), atOnce.textEdit->document()->isUndoAvailable());
        QCOMPARE(te->document()->isModified(), atOnce.textEdit->document()->isModified());
        for (QTextEdit *edit : {te, atOnce.textEdit}) {
            edit->moveCursor(QTextCursor::End);
            QTest::keyClicks(edit, QStringLiteral(" more"));
            edit->undo();
            QTest::keyClicks(edit, QStringLiteral("!"));
        }
        QVERIFY(m_edit->saveToFile(path(QStringLiteral("measured.html"))));
        QVERIFY(atOnce.saveToFile(path(QStringLiteral("at once.html"))));
        QCOMPARE(readFile(path(QStringLiteral("measured.html"))), readFile(path(QStringLiteral("at once.html"))));
        QCOMPARE(te->toPlainText(), atOnce.textEdit->toPlainText());
        return;
    }

    // Unchanged, the file is too large at once: nothing waits.
    const QString small = path(QStringLiteral("small.html"));
    QVERIFY(writeFile(small, "<html><body><p>small</p></body></html>"));
    QVERIFY(m_edit->loadFromFile(small));
    QVERIFY(!m_edit->startLoad(name));
    QVERIFY(!m_edit->loadPending());
    QVERIFY(te->isReadOnly());
    QCOMPARE(te->placeholderText(), CMyRichEdit::tooLargeText());
    QCOMPARE(finished.size(), 1);
    // Written anew (the same bytes, another file), it is measured again.
    QVERIFY(QFile::remove(name));
    QVERIFY(writeFile(name, content));
    QVERIFY(m_edit->startLoad(name));
    QVERIFY(m_edit->loadPending());
    QVERIFY(finished.wait(60000));
    QCOMPARE(te->placeholderText(), CMyRichEdit::tooLargeText());
    QCOMPARE(readFile(name), content);
}

void tst_CMyRichEdit::workerDocumentTaken_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("open"); // chosen by Open, else a region's file
    QTest::newRow("rich text, a region's file") << manyParagraphs() << false;
    QTest::newRow("rich text, an Open") << manyParagraphs() << true;
    QTest::newRow("plain text, a region's file") << manyPlainLines() << false;
    QTest::newRow("plain text, an Open") << manyPlainLines() << true;
}

// A large text measured on a worker goes into the area as the document the worker parsed, rich
// and plain text alike, by a region's file and by an Open: nothing of it is parsed again on the
// window's thread. The area then holds what a load at once gives it: the same text and formats
// (plain text all in the character format the area had, which it keeps for what is typed next),
// the same undo steps, and typing saves the same bytes.
void tst_CMyRichEdit::workerDocumentTaken()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, open);
    const QString name = path(open ? QStringLiteral("opened.txt") : QStringLiteral("large.html"));
    QVERIFY(writeFile(name, content));
    CMyRichEdit atOnce(nullptr, QString());
    QTextEdit *te = m_edit->textEdit;
    // Both areas show a text and have a format of the moment of their own before.
    for (QTextEdit *edit : {te, atOnce.textEdit}) {
        edit->setPlainText(QStringLiteral("the text shown before"));
        edit->moveCursor(QTextCursor::End);
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        format.setFontPointSize(30);
        format.setFontItalic(true);
        edit->mergeCurrentCharFormat(format);
    }
    QVERIFY(atOnce.loadFromFile(name));

    QSignalSpy finished(m_edit.get(), &CMyRichEdit::loadFinished);
    const QTextDocument *before = te->document();
    if (open) {
        gPromptOpenFile = [&](QWidget *, const QString &, const QString &, const QString &) { return name; };
        m_edit->actionOpen->trigger();
        resetPromptHooks();
    } else {
        QVERIFY(m_edit->startLoad(name));
        QVERIFY(m_edit->loadPending());
    }
    // The answer can only come through the event loop.
    QCOMPARE(finished.size(), 0);
    QVERIFY(finished.wait(60000));
    QVERIFY2(te->document() != before, "the text was parsed again on the window's thread");
    QCOMPARE(te->document()->parent(), te);
    QCOMPARE(te->toHtml(), atOnce.textEdit->toHtml());
    QCOMPARE(te->currentCharFormat(), atOnce.textEdit->currentCharFormat());
    QCOMPARE(te->document()->isUndoAvailable(), atOnce.textEdit->document()->isUndoAvailable());
    QCOMPARE(te->document()->isModified(), atOnce.textEdit->document()->isModified());
    QCOMPARE(te->isReadOnly(), false);
    for (QTextEdit *edit : {te, atOnce.textEdit}) {
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, QStringLiteral(" more"));
        edit->undo();
        QTest::keyClicks(edit, QStringLiteral("!"));
    }
    QCOMPARE(te->toHtml(), atOnce.textEdit->toHtml());
    QVERIFY(m_edit->saveToFile(path(QStringLiteral("measured.html"))));
    QVERIFY(atOnce.saveToFile(path(QStringLiteral("at once.html"))));
    QCOMPARE(readFile(path(QStringLiteral("measured.html"))), readFile(path(QStringLiteral("at once.html"))));
}

void tst_CMyRichEdit::laterLoadDropsAMeasure_data()
{
    QTest::addColumn<bool>("open"); // the later file comes by Open, else as another region's file
    QTest::newRow("another region's file") << false;
    QTest::newRow("an Open") << true;
}

// A load still being measured when another file goes into the area is dropped: its answer, when it
// comes, changes nothing.
void tst_CMyRichEdit::laterLoadDropsAMeasure()
{
    QFETCH(bool, open);
    const QString large = path(QStringLiteral("large.html"));
    QVERIFY(writeFile(large, manyParagraphs()));
    const QString small = path(QStringLiteral("small.html"));
    QVERIFY(writeFile(small, "<html><body><p>small</p></body></html>"));
    QSignalSpy finished(m_edit.get(), &CMyRichEdit::loadFinished);
    QVERIFY(m_edit->startLoad(large));
    QVERIFY(m_edit->loadPending());
    if (open) {
        gPromptOpenFile = [&](QWidget *, const QString &, const QString &, const QString &) { return small; };
        m_edit->actionOpen->trigger();
        resetPromptHooks();
    } else {
        QVERIFY(m_edit->loadFromFile(small));
    }
    QVERIFY(!m_edit->loadPending());
    QCOMPARE(m_edit->textEdit->toPlainText(), QStringLiteral("small"));
    // One worker measures in turn: once another editor's file measured after it is in, the dropped
    // answer has come too.
    CMyRichEdit other(nullptr, QString());
    QSignalSpy otherFinished(&other, &CMyRichEdit::loadFinished);
    QVERIFY(other.startLoad(large));
    QVERIFY(otherFinished.wait(60000));
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(m_edit->textEdit->toPlainText(), QStringLiteral("small"));
    QVERIFY(!m_edit->textEdit->isReadOnly());
}

void tst_CMyRichEdit::fileTooLargeToRead_data()
{
    QTest::addColumn<QString>("way"); // "load", "startLoad" (a region's file) or "open"
    QTest::addColumn<qint64>("size");
    // Sparse files, all zeros but their first bytes: they cost no disk. Read whole, one past the
    // bound takes 64 MiB and twice that decoded; 1.5 GiB decoded is past what a Qt string holds
    // (the program aborted); 3 GiB is past what a byte array holds, and read as an empty text
    // that the first keystroke saved over the file.
    const QList<QPair<const char *, qint64>> sizes = {{"one byte past the bound", kMaxTextFileBytes + 1},
                                                     {"1.5 GiB", qint64(3) << 29},
                                                     {"3 GiB", qint64(3) << 30}};
    for (const char *way : {"load", "startLoad", "open"}) {
        for (const auto &size : sizes)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(way), QLatin1String(size.first))))
                << QString::fromLatin1(way) << size.second;
    }
}

// A text file larger than any text a sign shows, as a region's file replaced by hand or chosen by
// Open, is named too large from its size at once, without being read (the process's peak memory
// hardly grows) and without a worker: a region's file leaves the area empty, read-only and saving
// nothing over it; an Open is refused with the words and the area keeps its text.
void tst_CMyRichEdit::fileTooLargeToRead()
{
    QFETCH(QString, way);
    QFETCH(qint64, size);
    const QString name = path(QStringLiteral("huge.html"));
    {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("<html><body><p>") == 15 && f.resize(size));
    }
    QTextEdit *te = m_edit->textEdit;
    te->setPlainText(QStringLiteral("the text before"));
    QStringList told;
    gPromptInformation = [&](QWidget *, const QString &, const QString &text) { told << text; };
    gPromptOpenFile = [&](QWidget *, const QString &, const QString &, const QString &) { return name; };
    QSignalSpy finished(m_edit.get(), &CMyRichEdit::loadFinished);
    QVERIFY(hugepictures::resetPeakMemory());
    const qint64 before = hugepictures::peakMemoryKb();
    m_edit->fileName = name;
    if (way == QLatin1String("load"))
        QVERIFY(!m_edit->loadFromFile(name));
    else if (way == QLatin1String("startLoad"))
        QVERIFY(!m_edit->startLoad(name));
    else
        m_edit->actionOpen->trigger();
    const qint64 grown = hugepictures::peakMemoryKb() - before;
    resetPromptHooks();
    QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
    QVERIFY(!m_edit->loadPending());
    QCOMPARE(finished.size(), 0);
    if (way == QLatin1String("open")) {
        QCOMPARE(told, QStringList{CMyRichEdit::tooLargeText()});
        QCOMPARE(te->toPlainText(), QStringLiteral("the text before"));
        QVERIFY(!te->isReadOnly());
    } else {
        QVERIFY(told.isEmpty());
        QVERIFY(te->document()->isEmpty());
        QVERIFY(te->isReadOnly());
        QCOMPARE(te->placeholderText(), CMyRichEdit::tooLargeText());
        QTest::keyClicks(te, QStringLiteral("ab"));
        QVERIFY(!m_edit->saveToFile(name));
    }
    QCOMPARE(QFileInfo(name).size(), size);
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(15), QByteArray("<html><body><p>"));
}

void tst_CMyRichEdit::horizontalAlignment_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");

    QTest::newRow("left keeps the vertical bits") << 0x84 << "Left" << 0x91;
    QTest::newRow("centre") << 0x11 << "Center" << 0x04;
    QTest::newRow("right") << 0x24 << "Right" << 0x32;
    QTest::newRow("justify") << 0x44 << "Justify" << 0x48;
}

void tst_CMyRichEdit::horizontalAlignment()
{
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(int, result);
    m_edit->textEdit->setPlainText(QStringLiteral("x"));
    m_edit->textEdit->setAlignment(Qt::Alignment(start));
    QAction *a = action == "Left" ? m_edit->actionLeft
                 : action == "Center" ? m_edit->actionCenter
                 : action == "Right" ? m_edit->actionRight
                                     : m_edit->actionJustify;
    a->trigger();
    QCOMPARE(int(m_edit->textEdit->alignment()), result);
    QVERIFY(a->isChecked());
}

void tst_CMyRichEdit::verticalAlignment_data()
{
    QTest::addColumn<int>("before"); // 0: nothing checked yet
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("read");

    QTest::newRow("nothing checked reads as centre") << 0 << 0 << 0x84;
    QTest::newRow("top with horizontal centre") << 0 << 0x24 << 0x20;
    QTest::newRow("centre carries the horizontal centre") << 0x20 << 0x80 << 0x84;
    QTest::newRow("bottom") << 0 << 0x40 << 0x40;
    QTest::newRow("no vertical bit changes nothing") << 0x40 << 0x01 << 0x40;
}

void tst_CMyRichEdit::verticalAlignment()
{
    QFETCH(int, before);
    QFETCH(int, set);
    QFETCH(int, read);
    if (before)
        m_edit->setVAlignment(Qt::Alignment(before));
    QSignalSpy changed(m_edit->textEdit, &QTextEdit::textChanged);
    m_edit->setVAlignment(Qt::Alignment(set));
    QCOMPARE(int(m_edit->vAlignment()), read);
    QCOMPARE(changed.count(), 0);
    // Choosing an action tells the owner through the text area.
    m_edit->actionVerticalBottom->trigger();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(int(m_edit->vAlignment()), 0x40);
}

void tst_CMyRichEdit::pageInfo_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");

    QTest::newRow("no pages") << 0 << 0 << "0/0" << false << false;
    QTest::newRow("first of three") << 3 << 0 << "1/3" << false << true;
    QTest::newRow("last of three") << 3 << 2 << "3/3" << true << false;
    QTest::newRow("one page") << 1 << 0 << "1/1" << false << false;
}

void tst_CMyRichEdit::pageInfo()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QString, label);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    m_edit->setPageInfo(5, 2); // both enabled before
    m_edit->setPageInfo(count, current);
    QCOMPARE(m_edit->labelPage->text(), label);
    QCOMPARE(m_edit->actionPagePrevious->isEnabled(), previous);
    QCOMPARE(m_edit->actionPageNext->isEnabled(), next);
}

void tst_CMyRichEdit::colours()
{
    QTextEdit *te = m_edit->textEdit;
    te->setTextColor(QColor(255, 0, 0));
    te->insertPlainText(QStringLiteral("ab"));
    te->selectAll();
    m_edit->actionColorNegate->trigger();
    QTextCursor c(te->document());
    c.setPosition(1);
    QCOMPARE(c.charFormat().foreground().color(), QColor(0, 255, 255));
    QCOMPARE(m_edit->curTextColor, QColor(0, 255, 255));
    QCOMPARE(m_edit->actionColor->icon().pixmap(20, 20).toImage().pixelColor(10, 10), QColor(0, 255, 255));

    // The colour dialog's choice is applied; cancelling changes nothing.
    QList<QColor> answers{QColor(10, 20, 30), QColor()};
    gPromptColor = [&](QWidget *, const QColor &) { return answers.takeFirst(); };
    te->selectAll();
    m_edit->actionColor->trigger();
    c.setPosition(1);
    QCOMPARE(c.charFormat().foreground().color(), QColor(10, 20, 30));
    m_edit->actionColor->trigger();
    c.setPosition(1);
    QCOMPARE(c.charFormat().foreground().color(), QColor(10, 20, 30));
    QCOMPARE(m_edit->curTextColor, QColor(10, 20, 30));
}

void tst_CMyRichEdit::formatShownInTheBars()
{
    QTextEdit *te = m_edit->textEdit;
    te->setHtml(QStringLiteral("<p><span style=\"font-family:'DejaVu Sans'; font-size:20pt; color:#000000; font-weight:600;\">black</span>"
                               "<span style=\"font-family:'DejaVu Serif'; font-size:9pt;\">plain</span></p>"));
    // Text given the colour black is a real format: its font, size and colour are shown.
    QTextCursor c(te->document());
    c.setPosition(2);
    te->setTextCursor(c);
    QCOMPARE(m_edit->fontFamily, QStringLiteral("DejaVu Sans"));
    QCOMPARE(m_edit->comboSize->currentText(), QStringLiteral("20"));
    QVERIFY(m_edit->actionBold->isChecked());
    QCOMPARE(m_edit->curTextColor, QColor(0, 0, 0));
    // A format without a colour of its own leaves the bars as they are.
    c.setPosition(8);
    te->setTextCursor(c);
    QCOMPARE(m_edit->fontFamily, QStringLiteral("DejaVu Sans"));
    QCOMPARE(m_edit->comboSize->currentText(), QStringLiteral("20"));
}

void tst_CMyRichEdit::emptyEditorKeepsLastFormat()
{
    QTextEdit *te = m_edit->textEdit;
    te->setHtml(QStringLiteral("<p><span style=\"font-family:'DejaVu Serif'; font-size:15pt; color:#00ff00;\">green</span></p>"));
    QTextCursor c(te->document());
    c.setPosition(2);
    te->setTextCursor(c);
    te->selectAll();
    QTest::keyClick(te, Qt::Key_Delete);
    QVERIFY(te->toPlainText().isEmpty());
    QTest::keyClicks(te, QStringLiteral("new"));
    QTextCursor n(te->document());
    n.setPosition(1);
    const QTextCharFormat f = n.charFormat();
    QCOMPARE(f.foreground().color(), QColor(0, 255, 0));
    QCOMPARE(f.fontPointSize(), 15.0);
    QCOMPARE(QFontInfo(f.font()).family(), QStringLiteral("DejaVu Serif"));
}

void tst_CMyRichEdit::toolBarOrder_data()
{
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("left to right") << false << QStringList{"Left", "Center", "Right", "Justify"};
    QTest::newRow("right to left") << true << QStringList{"Right", "Center", "Left", "Justify"};
}

void tst_CMyRichEdit::toolBarOrder()
{
    QFETCH(bool, rightToLeft);
    QFETCH(QStringList, order);
    QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    CMyRichEdit edit(nullptr, QStringLiteral(":/resTextEdit/images/textEdit/"));
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QStringList texts;
    for (QAction *a : edit.controlBar1->actions())
        if (order.contains(a->text()))
            texts << a->text();
    QCOMPARE(texts, order);
    QCOMPARE(edit.controlBar0->windowTitle(), QStringLiteral("ControlBar0"));
    QCOMPARE(edit.labelPage->text(), QStringLiteral("0/0"));
    // Every tool-bar icon is there.
    for (QAction *a : edit.controlBar0->actions() + edit.controlBar1->actions())
        if (!a->isSeparator() && !a->text().isEmpty() && !qobject_cast<QWidgetAction *>(a))
            QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
}

void tst_CMyRichEdit::languageTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("bold");
    QTest::addColumn<QString>("nextPage");
    QTest::addColumn<QString>("firstList");
    QTest::newRow("english") << "english" << "Bold" << "Next page" << "Bullet list (disc)";
    QTest::newRow("chinese") << "chinese" << "粗体" << "下一页" << "项目符号（实心圆）";
}

void tst_CMyRichEdit::languageTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, bold);
    QFETCH(QString, nextPage);
    QFETCH(QString, firstList);
    CFreeNode doc(QStringLiteral("Language"));
    QVERIFY(doc.loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    CFreeNode *saved = gLanguageDoc;
    gLanguageDoc = &doc;
    m_edit->loadLanguage();
    gLanguageDoc = saved;
    QCOMPARE(m_edit->actionBold->text(), bold);
    QCOMPARE(m_edit->actionPageNext->text(), nextPage);
    QCOMPARE(m_edit->comboStyle->itemText(1), firstList);
    QCOMPARE(m_edit->comboStyle->count(), 9);
    // Every action of the tool bars has its text in the file.
    for (QAction *a : m_edit->findChildren<QAction *>())
        if (!a->objectName().isEmpty()) {
            std::unique_ptr<CFreeNode> text(doc.findPath(QStringLiteral("CMyRichEdit/") + a->objectName()));
            QVERIFY2(text, qPrintable(a->objectName()));
        }
    // The page label keeps its numbers.
    QCOMPARE(m_edit->labelPage->text(), QStringLiteral("0/0"));
}


void tst_CMyRichEdit::undoTakesBackWords_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("saving");
    // The text after each undo, until nothing is left to undo.
    QTest::addColumn<QStringList>("undone");
    QTest::newRow("word after text, saved per key") << QStringLiteral("ABC") << QStringLiteral(" XYZ") << true
                                                    << QStringList{QStringLiteral("ABC")};
    QTest::newRow("three words, saved per key") << QString() << QStringLiteral("one two three") << true
                                                << QStringList{QStringLiteral("one two"), QStringLiteral("one"), QString()};
    QTest::newRow("three words, not saved") << QString() << QStringLiteral("one two three") << false
                                            << QStringList{QStringLiteral("one two"), QStringLiteral("one"), QString()};
    QTest::newRow("spaces in a row stay with their word") << QStringLiteral("a") << QStringLiteral("  b  c") << true
                                                          << QStringList{QStringLiteral("a  b"), QStringLiteral("a")};
    QTest::newRow("a new line is a step of its own") << QStringLiteral("top") << QStringLiteral("\rline") << true
                                                     << QStringList{QStringLiteral("top\n"), QStringLiteral("top")};
}

void tst_CMyRichEdit::undoTakesBackWords()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(bool, saving);
    QFETCH(QStringList, undone);
    QTextEdit *te = m_edit->textEdit;
    // As the text page does: the text is written to its file after every change.
    if (saving) {
        connect(te, &QTextEdit::textChanged, m_edit.get(),
                [this] { m_edit->saveToFile(path(QStringLiteral("typed.html"))); });
    }
    te->setPlainText(start);
    te->moveCursor(QTextCursor::End);
    QTest::keyClicks(te, typed);
    const QString full = start + QString(typed).replace(QLatin1Char('\r'), QChar(QChar::LineFeed));
    QCOMPARE(te->toPlainText(), full);
    for (const QString &text : undone) {
        QVERIFY(te->document()->isUndoAvailable());
        m_edit->actionUndo->trigger();
        QCOMPARE(te->toPlainText(), text);
    }
    // As many steps as words, no more: the text set before the typing is no step.
    QVERIFY(!te->document()->isUndoAvailable());
    // Redo brings the words back in order.
    for (int i = undone.size() - 2; i >= 0; --i) {
        m_edit->actionRedo->trigger();
        QCOMPARE(te->toPlainText(), undone.at(i));
    }
    m_edit->actionRedo->trigger();
    QCOMPARE(te->toPlainText(), full);
}

QTEST_MAIN(tst_CMyRichEdit)
#include "tst_cmyrichedit.moc"
