// The text page through the real main window: filling from the region, the pixel/percent gap,
// continuous movement and its speed, typing into the editor (saved and rendered at once), the
// page buttons, a pasted text too large for any picture, and pictures of the page in English and
// Chinese.

#include "projectfixture.h"

#include "cledtext.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "filehelpers.h"
#include "language.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "richtextbytes.h"

#include "../support/stallwatch.h"

class tst_TextPage : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpSuite();
        pinTextFontSubstitutions();
    }
    void cleanupTestCase() { tearDownSuite(); }
    void init()
    {
        setUpCase();
        installHooks();
    }

    void fillsFromTheRegion();
    void gapInPixelsAndPercent_data();
    void gapInPixelsAndPercent();
    void continuousMoveAndSpeed();
    void typingSavesAndRenders();
    void textTooLargeIsNamedOnce();
    void textTooTallForTheEditor_data();
    void textTooTallForTheEditor();
    void largeFileGoesInOnceMeasured();
    void pageLabelCountsALargeText();
    void fileTooLargeToRead_data();
    void fileTooLargeToRead();
    void selectingRendersOnce_data();
    void selectingRendersOnce();
    void screenshots_data();
    void screenshots();

private:
    // A window with one project of width x 128 and one text region (its upper-left quarter).
    MainWindow *windowWithText(int width)
    {
        MainWindow *w = makeWindow();
        w->openProject(QString());
        gScreenList->last()->setScreenSize(width, 128);
        w->addProgram();
        w->AddNewItem(LED_Type_Text);
        return w;
    }
    static bool writeText(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly)
               && f.write("<html><body><p style=\"font-size:20px; color:#ff0000\">Text</p></body></html>") > 0;
    }
    static CLedTextWidget *textWidget() { return qobject_cast<CLedTextWidget *>(curRegion()->itemWidget); }
};

void tst_TextPage::fillsFromTheRegion()
{
    std::unique_ptr<MainWindow> w(windowWithText(600));
    QVERIFY(dynamic_cast<CLedText *>(curRegion()));
    CLedTextWidget *t = textWidget();
    QCOMPARE(t->width(), 300);
    QCOMPARE(w->ui->swElement->currentWidget(), w->ui->pageText);
    // A new region moves up at speed 5.
    QVERIFY(w->ui->cbContinuousMove->isChecked());
    QCOMPARE(w->ui->swEffective->currentWidget(), w->ui->pageContinue);
    QVERIFY(w->ui->rbContinuous_ToTop->isChecked());
    QCOMPARE(w->ui->cbbContinuous_Speed->currentText(), QStringLiteral("5"));
    QCOMPARE(w->p_richEdit->fileName, t->m_TextFile);
    QCOMPARE(w->p_richEdit->labelPage->text(), QStringLiteral("0/0"));

    // Another text region with other settings fills the page with its own.
    w->AddNewItem(LED_Type_Text);
    CLedTextWidget *other = textWidget();
    QVERIFY(other != t);
    other->setContinue(false);
    other->setContinueEffect(2);
    other->setContinueSpeed(8);
    other->setContinueInterval(30);
    w->ShowElementParam(curRegion());
    QVERIFY(!w->ui->cbContinuousMove->isChecked());
    QCOMPARE(w->ui->swEffective->currentWidget(), w->ui->pageNormal);
    QVERIFY(w->ui->rbContinuous_ToRight->isChecked());
    QCOMPARE(w->ui->cbbContinuous_Speed->currentText(), QStringLiteral("8"));
    QCOMPARE(w->ui->sbContinueInterval->value(), 30);
    QCOMPARE(w->ui->hSliderInterval->value(), 10);
    QCOMPARE(w->ui->lbInterval100->text(), QStringLiteral("10%"));
    QCOMPARE(w->p_richEdit->fileName, other->m_TextFile);
    // Filling wrote nothing back.
    QCOMPARE(other->continueInterval(), 30);
    QCOMPARE(other->continueSpeed(), 8);
}

void tst_TextPage::gapInPixelsAndPercent_data()
{
    QTest::addColumn<int>("sliderBefore");
    QTest::addColumn<int>("entered"); // pixels typed into the spin box, -1: the slider is moved instead
    QTest::addColumn<int>("slider");  // where the slider is moved to
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shownPercent");

    // A region 300 pixels wide.
    QTest::newRow("37 px stays 37 when the slider moves") << 0 << 37 << -1 << 37 << 12;
    QTest::newRow("37 px stays 37 with the slider already there") << 12 << 37 << -1 << 37 << 12;
    QTest::newRow("more than the width stores the width") << 0 << 500 << -1 << 300 << 100;
    QTest::newRow("zero") << 50 << 0 << -1 << 0 << 0;
    QTest::newRow("the slider's percent in pixels") << 0 << -1 << 50 << 150 << 50;
    QTest::newRow("a percent that is not a whole pixel rounds") << 0 << -1 << 33 << 99 << 33;
}

void tst_TextPage::gapInPixelsAndPercent()
{
    QFETCH(int, sliderBefore);
    QFETCH(int, entered);
    QFETCH(int, slider);
    QFETCH(int, stored);
    QFETCH(int, shownPercent);

    std::unique_ptr<MainWindow> w(windowWithText(600));
    CLedTextWidget *t = textWidget();
    w->ui->hSliderInterval->setValue(sliderBefore);
    if (entered >= 0) {
        w->ui->sbContinueInterval->setValue(entered);
        emit w->ui->sbContinueInterval->editingFinished();
    } else {
        w->ui->hSliderInterval->setValue(slider);
    }
    QCOMPARE(t->continueInterval(), stored);
    QCOMPARE(w->ui->sbContinueInterval->value(), stored);
    QCOMPARE(w->ui->hSliderInterval->value(), shownPercent);
    QCOMPARE(w->ui->lbInterval100->text(), QString::number(shownPercent) + QLatin1Char('%'));

    // And back: selecting the region again shows what was stored.
    w->ShowElementParam(curRegion());
    QCOMPARE(w->ui->sbContinueInterval->value(), stored);
    QCOMPARE(w->ui->hSliderInterval->value(), shownPercent);
}

void tst_TextPage::continuousMoveAndSpeed()
{
    std::unique_ptr<MainWindow> w(windowWithText(600));
    CLedTextWidget *t = textWidget();
    QVERIFY(writeText(t->m_TextFile));

    // Off: the effect controls with their earlier values; the region plays pages.
    w->ui->cbbEffective_In->setCurrentIndex(w->ui->cbbEffective_In->findData(6));
    w->ui->cbContinuousMove->click();
    QVERIFY(!t->isContinue());
    QCOMPARE(w->ui->swEffective->currentWidget(), w->ui->pageNormal);
    QCOMPARE(t->p_timer->interval(), 25);
    QVERIFY(t->pageCount() >= 1);
    QCOMPARE(w->p_richEdit->labelPage->text(), QStringLiteral("1/") + QString::number(t->pageCount()));
    QCOMPARE(w->ui->cbbEffective_In->currentData().toInt(), 6);

    // On again: the strip, moving the way the buttons say, at the chosen speed.
    w->ui->cbContinuousMove->click();
    QVERIFY(t->isContinue());
    QCOMPARE(w->ui->swEffective->currentWidget(), w->ui->pageContinue);
    QCOMPARE(w->p_richEdit->labelPage->text(), QStringLiteral("0/0"));
    const struct {
        QRadioButton *button;
        int direction;
    } directions[] = {{w->ui->rbContinuous_ToLeft, 0}, {w->ui->rbContinuous_ToRight, 2}, {w->ui->rbContinuous_ToTop, 1}};
    for (const auto &d : directions) {
        d.button->click();
        QCOMPARE(t->continueEffect(), d.direction);
        QVERIFY(t->p_curPixmap);
        // Up: the strip is as wide as the region; left and right: as high.
        if (d.direction == 1)
            QCOMPARE(t->p_curPixmap->width(), 300);
        else
            QCOMPARE(t->p_curPixmap->height(), 64);
    }
    for (const auto &[index, ms] : {std::pair<int, int>{9, 10}, {0, 100}, {7, 13}, {2, 33}}) {
        w->ui->cbbContinuous_Speed->setCurrentIndex(index);
        QCOMPARE(t->continueSpeed(), index + 1);
        QCOMPARE(t->p_timer->interval(), ms);
    }
}

void tst_TextPage::typingSavesAndRenders()
{
    std::unique_ptr<MainWindow> w(windowWithText(256)); // region 128 x 64
    CLedTextWidget *t = textWidget();
    w->ui->cbContinuousMove->click();
    QVERIFY(!t->isContinue());
    QVERIFY(!QFile::exists(t->m_TextFile));

    QTextEdit *edit = w->p_richEdit->textEdit;
    for (int line = 1; line <= 12; ++line) {
        QTest::keyClicks(edit, QStringLiteral("Line %1").arg(line));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Saved at once into the region's file, and rendered into pages of the region's height.
    QTextEdit reader;
    QVERIFY(loadTextFile(t->m_TextFile, &reader));
    QCOMPARE(reader.toPlainText(), edit->toPlainText());
    const int pages = t->pageCount();
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    QCOMPARE(w->p_richEdit->labelPage->text(), QStringLiteral("1/") + QString::number(pages));
    QVERIFY(w->p_richEdit->actionPageNext->isEnabled());
    QCOMPARE(t->curRectIndex(), 0);

    // The page actions show the neighbouring pages and stop at the ends.
    w->p_richEdit->actionPageNext->trigger();
    QCOMPARE(t->curRectIndex(), 1);
    for (int i = 0; i < pages + 2; ++i)
        w->p_richEdit->actionPageNext->trigger();
    QCOMPARE(t->curRectIndex(), pages - 1);
    w->p_richEdit->actionPagePrevious->trigger();
    QCOMPARE(t->curRectIndex(), pages - 2);

    // The vertical alignment chosen in the editor reaches the region.
    w->p_richEdit->actionVerticalBottom->trigger();
    QCOMPARE(t->vAlign(), Qt::Alignment(Qt::AlignBottom));

    // A text of one page: the buttons do nothing.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("short"));
    QCOMPARE(t->pageCount(), 1);
    QCOMPARE(w->p_richEdit->labelPage->text(), QStringLiteral("1/1"));
    w->p_richEdit->actionPageNext->setEnabled(true);
    w->p_richEdit->actionPageNext->trigger();
    QCOMPARE(t->curRectIndex(), 0);

    // The saved project names the region's file.
    QVERIFY(w->saveAllProjects());
    QVERIFY(readAll(ledPath(gScreenList->last())).contains(t->m_TextFile.toUtf8()));
}

// A megabyte pasted into a narrow region: the region shows nothing and the operator is told once,
// not at every keystroke that keeps the text too large; shortened, it renders again, and a
// second paste is named again. The editor keeps the whole text.
void tst_TextPage::textTooLargeIsNamedOnce()
{
    std::unique_ptr<MainWindow> w(windowWithText(256)); // region 128 x 64
    CLedTextWidget *t = textWidget();
    w->ui->cbContinuousMove->click();
    takeRefusedPictures();
    messages.clear();
    QString notice;
    for (int line = 1; notice.size() < 1024 * 1024; ++line)
        notice += QStringLiteral("Line %1 of a long notice for the sign\n").arg(line);

    QTextEdit *edit = w->p_richEdit->textEdit;
    for (int round = 1; round <= 2; ++round) {
        edit->selectAll();
        edit->insertPlainText(notice);
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTRY_COMPARE(messages.size(), round);
        QVERIFY2(messages.last().text.startsWith(QStringLiteral("PictureTooLarge!")), qPrintable(messages.last().text));
        // Named as the program tree shows it, not by the region's file, which the operator never sees.
        QVERIFY2(messages.last().text.contains(curProgram()->Name + QStringLiteral(" / ") + curRegion()->name
                                               + QStringLiteral(" (128 x ")),
                 qPrintable(messages.last().text));
        QVERIFY2(!messages.last().text.contains(t->m_TextFile), qPrintable(messages.last().text));
        QCOMPARE(t->pageCount(), 0);
        QCOMPARE(w->p_richEdit->labelPage->text(), QStringLiteral("0/0"));
        QTextEdit reader;
        QVERIFY(loadTextFile(t->m_TextFile, &reader));
        QCOMPARE(reader.toPlainText(), notice + QStringLiteral("ab"));

        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("short"));
        QCOMPARE(t->pageCount(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(messages.size(), round);
    }
}

void tst_TextPage::textTooTallForTheEditor_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("measuredAside"); // a file large enough to be measured on a worker
    // 16 MiB in one paragraph; letters of 300 points, one or two to a line of the editor, in
    // paragraphs of 1,000 that together reach past the layout's page of 8.4 million pixels.
    QByteArray line(16 * 1024 * 1024, 'a');
    for (int i = 10; i < line.size(); i += 11)
        line[i] = ' ';
    line = "<html><body><p style=\"font-size:20px; color:#ff0000\">" + line + "</p></body></html>";
    QByteArray letters = "<html><body>";
    for (int i = 0; i < 20; ++i)
        letters += "<p style=\"font-family:'Tahoma'; font-size:300pt; color:#ff0000\">" + QByteArray(1000, 'W') + "</p>";
    letters += "</body></html>";
    for (const char *way : {"project", "open", "paste"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, 16 MiB on one line").arg(way))) << way << line << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, 300-point letters").arg(way))) << way << letters << false;
    }
}

// A text the editor could not lay out (a paragraph too long, or too tall together) reaches it from
// a project's text file, the editor's Open or a paste. The window stays responsive and says why,
// the editor takes nothing of it, and no file loses anything: the project's text file keeps the
// text as it is while the editor shows it as too large, and after a refused Open or paste the
// region keeps the text it had. A text that fits then goes in the same way.
void tst_TextPage::textTooTallForTheEditor()
{
    QFETCH(QString, way);
    QFETCH(QByteArray, content);
    QFETCH(bool, measuredAside);
    const QByteArray fits = "<html><body><p style=\"font-size:20px; color:#ff0000\">Fits</p></body></html>";
    // Shown: a hidden editor lays nothing out.
    std::unique_ptr<MainWindow> w(windowWithText(256)); // region 128 x 64
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ui->cbContinuousMove->click();
    QString file = textWidget()->m_TextFile;
    QVERIFY(writeText(file));
    w->ShowElementParam(curRegion());
    QCOMPARE(w->p_richEdit->textEdit->toPlainText(), QStringLiteral("Text"));
    const QByteArray before = readAll(file);
    QVERIFY(!before.isEmpty());
    messages.clear();

    const QString elsewhere = QDir::current().absoluteFilePath(QStringLiteral("notice.html"));
    // Brings text through the row's way into the editor.
    const auto bring = [&](const QByteArray &text) {
        if (way == QLatin1String("project")) {
            QVERIFY(w->saveAllProjects());
            const QString project = ledPath(gScreenList->last());
            w.reset();
            runDeferredDeletes();
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
            f.close();
            w.reset(makeWindow());
            w->show();
            w->openProject(project);
            selectRegion(w.get(), 0);
            QCOMPARE(textWidget()->m_TextFile, file);
        } else if (way == QLatin1String("open")) {
            QFile f(elsewhere);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
            f.close();
            openChoices << elsewhere;
            w->p_richEdit->actionOpen->trigger();
        } else {
            auto *data = new QMimeData;
            data->setHtml(QString::fromUtf8(text));
            QApplication::clipboard()->setMimeData(data);
            w->p_richEdit->textEdit->selectAll();
            w->p_richEdit->textEdit->paste();
        }
    };

    // The region renders what its file holds on the way (16 MiB take it about a second each
    // time): the limit is for an editor that never finishes its layout.
    StallWatch watch(QTest::currentDataTag(), 3 * StallWatch::kLimitMs);
    QElapsedTimer clock;
    clock.start();
    bring(content);
    qInfo("brought in %lld ms", clock.elapsed());
    QTextEdit *edit = w->p_richEdit->textEdit;
    const QString tooLarge = CMyRichEdit::tooLargeText();
    // Megabytes are read and measured for the editor on a worker: until the event loop brings
    // the answer, a region's file waits in an empty read-only area, and an Open has changed nothing.
    if (measuredAside && way == QLatin1String("project")) {
        QVERIFY(edit->document()->isEmpty());
        QVERIFY(edit->isReadOnly());
        QVERIFY(edit->placeholderText().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(edit->placeholderText(), tooLarge, 3 * StallWatch::kLimitMs);
    } else if (measuredAside && way == QLatin1String("open")) {
        QVERIFY(messages.isEmpty());
        QCOMPARE(edit->toPlainText(), QStringLiteral("Text"));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 3 * StallWatch::kLimitMs);
    }
    QCoreApplication::processEvents();
    QVERIFY2(watch.finished(), watch.verdict().constData());
    QVERIFY(tooLarge.startsWith(QStringLiteral("TextTooLargeToEdit!")));
    if (way == QLatin1String("project")) {
        // The editor holds nothing, says why where the text would be, and takes no typing; the
        // text file keeps the text, whatever the operator does in the editor.
        QVERIFY(edit->document()->isEmpty());
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->placeholderText(), tooLarge);
        QTest::keyClicks(edit, QStringLiteral("ab"));
        w->p_richEdit->actionBold->trigger();
        w->p_richEdit->actionVerticalBottom->trigger();
        QCOMPARE(readAll(file), content);
    } else {
        // Told once; the editor and the region keep their text.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text, tooLarge);
        QCOMPARE(edit->toPlainText(), QStringLiteral("Text"));
        QVERIFY(!edit->isReadOnly());
        QCOMPARE(readAll(file), before);
    }

    // A text that fits comes in the same way and is edited and saved as any other.
    bring(fits);
    edit = w->p_richEdit->textEdit;
    QCOMPARE(edit->toPlainText(), QStringLiteral("Fits"));
    QVERIFY(!edit->isReadOnly());
    QVERIFY(edit->placeholderText().isEmpty());
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("!"));
    QTextEdit reader;
    QVERIFY(loadTextFile(file, &reader));
    QCOMPARE(reader.toPlainText(), QStringLiteral("Fits!"));
}

// A region's file of hundreds of kilobytes that the editor takes: selecting the region leaves the
// editor empty and read-only, without reading the file on the window's thread, and the text goes
// in once the worker measured it, as a load at once puts it in. Nothing is written over the file
// meanwhile, the region's picture stays the one it was, and the text is edited and saved after.
void tst_TextPage::largeFileGoesInOnceMeasured()
{
    std::unique_ptr<MainWindow> w(windowWithText(256)); // region 128 x 64
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    CLedTextWidget *t = textWidget();
    QByteArray text = "<html><body>";
    for (int i = 0; text.size() < 400 * 1024; ++i)
        text += "<p style=\"font-size:20px; color:#ff0000\">Line " + QByteArray::number(i) + " of a notice</p>";
    text += "<p style=\"font-size:20px; color:#ff0000\">End</p></body></html>";
    QFile f(t->m_TextFile);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    f.close();
    t->prepareDownFile();
    const QString picture = t->m_DownFile;
    const QByteArray pictureBytes = picture.isEmpty() ? QByteArray() : readAll(gDownDir + picture);
    CMyRichEdit atOnce(nullptr, QString());
    atOnce.setDefaultStyle(w->p_richEdit->defaultStyleSheet);
    QVERIFY(atOnce.loadFromFile(t->m_TextFile));

    selectRegion(w.get(), 0);
    QTextEdit *edit = w->p_richEdit->textEdit;
    QVERIFY(edit->document()->isEmpty());
    QVERIFY(edit->isReadOnly());
    QTRY_VERIFY_WITH_TIMEOUT(!edit->isReadOnly(), 3 * StallWatch::kLimitMs);
    QCOMPARE(edit->toPlainText(), atOnce.textEdit->toPlainText());
    QCOMPARE(edit->toHtml(), atOnce.textEdit->toHtml());
    QCOMPARE(readAll(t->m_TextFile), text);
    t->prepareDownFile();
    QCOMPARE(t->m_DownFile, picture);
    if (!picture.isEmpty())
        QCOMPARE(readAll(gDownDir + picture), pictureBytes);

    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("!"));
    QTextEdit reader;
    QVERIFY(loadTextFile(t->m_TextFile, &reader));
    QVERIFY(reader.toPlainText().endsWith(QStringLiteral("\nEnd!")));
}

// A text of hundreds of kilobytes in page mode, its project opened and the region selected: the
// preview renders once the picture made ahead for it is in, after the page label was filled, and
// the label counts the pages as soon as the text is in, not "0/0" until the operator acts.
void tst_TextPage::pageLabelCountsALargeText()
{
    std::unique_ptr<MainWindow> w(windowWithText(256)); // region 128 x 64
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ui->cbContinuousMove->click();
    QVERIFY(!textWidget()->isContinue());
    const QString file = textWidget()->m_TextFile;
    QVERIFY(w->saveAllProjects());
    const QString project = ledPath(gScreenList->last());
    w.reset();
    runDeferredDeletes();
    QByteArray text = "<html><body>";
    for (int i = 0; text.size() < 400 * 1024; ++i)
        text += "<p style=\"font-size:20px; color:#ff0000\">Line " + QByteArray::number(i) + " of a notice</p>";
    text += "</body></html>";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    f.close();

    w.reset(makeWindow());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->openProject(project);
    selectRegion(w.get(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!w->p_richEdit->loadPending() && CPicturePrep::instance()->pending() == 0,
                             3 * StallWatch::kLimitMs);
    QCoreApplication::processEvents();
    CLedTextWidget *t = textWidget();
    QCOMPARE(t->m_TextFile, file);
    QVERIFY(!w->p_richEdit->textEdit->isReadOnly());
    QVERIFY2(t->pageCount() > 1, qPrintable(QString::number(t->pageCount())));
    QCOMPARE(w->p_richEdit->labelPage->text(), QStringLiteral("1/") + QString::number(t->pageCount()));
}

void tst_TextPage::fileTooLargeToRead_data()
{
    QTest::addColumn<QString>("way"); // "project": the region's file replaced by hand; "open": the editor's Open
    QTest::addColumn<qint64>("size");
    // Sparse files: zeros after their first bytes, no disk. Read whole, 3 GiB came back as an
    // empty text, which the first keystroke saved over the file.
    for (const char *way : {"project", "open"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, one byte past the bound").arg(QLatin1String(way))))
            << QString::fromLatin1(way) << kMaxTextFileBytes + 1;
        QTest::newRow(qPrintable(QStringLiteral("%1, 3 GiB").arg(QLatin1String(way)))) << QString::fromLatin1(way)
                                                                                      << (qint64(3) << 30);
    }
}

// A text file larger than any text a sign shows reaches the text page as a region's file replaced
// by hand or through the editor's Open. It is named too large at once, from its size, without
// being read: the editor takes nothing and saves nothing over it (an Open leaves the editor and
// the region as they were), the region shows and exports it as a text too large and names it to
// the operator, and a copy of the region gets a copy of the file.
void tst_TextPage::fileTooLargeToRead()
{
    QFETCH(QString, way);
    QFETCH(qint64, size);
    std::unique_ptr<MainWindow> w(windowWithText(256)); // region 128 x 64
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ui->cbContinuousMove->click();
    QString file = textWidget()->m_TextFile;
    QVERIFY(writeText(file));
    w->ShowElementParam(curRegion());
    const QByteArray before = readAll(file);
    const QByteArray head = "<html><body><p>";
    const auto makeHuge = [&](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(head) == head.size() && f.resize(size);
    };
    const auto isHuge = [&](const QString &path) {
        QFile f(path);
        return QFileInfo(path).size() == size && f.open(QIODevice::ReadOnly) && f.read(head.size()) == head;
    };
    QTextEdit *edit = w->p_richEdit->textEdit;
    const QString tooLarge = CMyRichEdit::tooLargeText();
    messages.clear();
    takeRefusedPictures();

    if (way == QLatin1String("open")) {
        const QString elsewhere = QDir::current().absoluteFilePath(QStringLiteral("huge.html"));
        QVERIFY(makeHuge(elsewhere));
        openChoices << elsewhere;
        w->p_richEdit->actionOpen->trigger();
        QVERIFY(!w->p_richEdit->loadPending());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text, tooLarge);
        QCOMPARE(edit->toPlainText(), QStringLiteral("Text"));
        QVERIFY(!edit->isReadOnly());
        QCOMPARE(readAll(file), before);
        QVERIFY(isHuge(elsewhere));
        return;
    }

    QVERIFY(w->saveAllProjects());
    const QString project = ledPath(gScreenList->last());
    w.reset();
    runDeferredDeletes();
    QVERIFY(makeHuge(file));
    w.reset(makeWindow());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    StallWatch watch(QTest::currentDataTag(), StallWatch::kLimitMs);
    w->openProject(project);
    selectRegion(w.get(), 0);
    edit = w->p_richEdit->textEdit;
    // Named too large at once: nothing waits for a worker.
    QVERIFY(!w->p_richEdit->loadPending());
    QVERIFY(edit->document()->isEmpty());
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->placeholderText(), tooLarge);
    QTRY_VERIFY(CPicturePrep::instance()->pending() == 0);
    QCoreApplication::processEvents();
    QVERIFY2(watch.finished(), watch.verdict().constData());
    CLedTextWidget *t = textWidget();
    QCOMPARE(t->m_TextFile, file);
    QVERIFY(t->m_RefusedSize.isValid());
    QCOMPARE(t->pageCount(), 0);
    QCOMPARE(w->p_richEdit->labelPage->text(), QStringLiteral("0/0"));
    const QString shown = curProgram()->Name + QStringLiteral(" / ") + curRegion()->name + QStringLiteral(" (");
    const auto named = [&] {
        for (const Shown &m : qAsConst(messages)) {
            if (m.text.startsWith(QStringLiteral("PictureTooLarge!")) && m.text.contains(shown))
                return true;
        }
        return false;
    };
    QTRY_VERIFY(named());
    QTest::keyClicks(edit, QStringLiteral("ab"));
    w->p_richEdit->actionBold->trigger();

    // Exported as a text too large: no picture, named again.
    messages.clear();
    {
        const ExportScope exporting;
        CFreeNode program(QStringLiteral("Node"));
        QVERIFY(curRegion()->exportForDownLoad(&program));
    }
    QVERIFY(t->m_DownFile.isEmpty());
    QVERIFY(!t->m_DownFailed);
    QTRY_VERIFY(named());
    QVERIFY(isHuge(file));

    // A copy of the region gets a file of its own with the same text, copied as a file (one past
    // the bound only: a copy of the sparse 3 GiB would write them all).
    if (size > kMaxTextFileBytes + 1)
        return;
    w->ui->actionCopy->trigger();
    w->ui->actionPaste->trigger();
    // Copied on a worker: the region goes in once its file is whole.
    QTRY_VERIFY_WITH_TIMEOUT(w->pastesPending() == 0, 60000);
    QCOMPARE(curProgram()->regions->size(), 2);
    const auto *copy = qobject_cast<CLedTextWidget *>(curProgram()->regions->last()->itemWidget);
    QVERIFY(copy && copy->m_TextFile != file);
    QVERIFY(isHuge(copy->m_TextFile));
    QVERIFY(isHuge(file));
}

void tst_TextPage::selectingRendersOnce_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("edited"); // typed into the editor, else written to the file
    QByteArray paragraphs = "<html><body>";
    for (int i = 0; i < 200; ++i)
        paragraphs += "<p style=\"font-size:20px; color:#ff0000\">" + QByteArray::number(i) + QByteArray(300, 'x') + "</p>";
    paragraphs += "</body></html>";
    const QByteArray shortText = "<html><body><p style=\"font-size:20px; color:#ff0000\">Short</p></body></html>";
    // One paragraph longer than the editor takes: it stays as written, and the region renders it.
    QByteArray line(300 * 1000, 'a');
    for (int i = 10; i < line.size(); i += 11)
        line[i] = ' ';
    line = "<html><body><p style=\"font-size:20px; color:#ff0000\">" + line + "</p></body></html>";
    QTest::newRow("pages, short") << false << shortText << true;
    QTest::newRow("pages, 200 paragraphs") << false << paragraphs << true;
    QTest::newRow("continuous, short") << true << shortText << true;
    QTest::newRow("continuous, 200 paragraphs") << true << paragraphs << true;
    QTest::newRow("pages, a line too long to edit") << false << line << false;
    QTest::newRow("continuous, a line too long to edit") << true << line << false;
}

// Opening a project and selecting its text region (the program first, then the region, each
// showing its download size) renders the region at most once, and selecting it again renders
// nothing while its text is unchanged; the size shown is that of the picture an export stores.
// An edit then renders again.
void tst_TextPage::selectingRendersOnce()
{
    QFETCH(bool, continuous);
    QFETCH(QByteArray, content);
    QFETCH(bool, edited);
    std::unique_ptr<MainWindow> w(windowWithText(256)); // region 128 x 64
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (!continuous)
        w->ui->cbContinuousMove->click();
    QCOMPARE(textWidget()->isContinue(), continuous);
    const QString file = textWidget()->m_TextFile;
    if (edited) {
        w->p_richEdit->textEdit->setHtml(QString::fromUtf8(content));
        QVERIFY(QFileInfo(file).size() > 0);
    }
    QVERIFY(w->saveAllProjects());
    const QString project = ledPath(gScreenList->last());
    w.reset();
    runDeferredDeletes();
    if (!edited) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    }
    const QByteArray bytes = readAll(file);

    w.reset(makeWindow());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->openProject(project);
    QCoreApplication::processEvents();
    int renders = textRenderCount();
    selectRegion(w.get(), 0);
    QCoreApplication::processEvents();
    // A large text's picture still being made ahead is waited for, not drawn again: the size
    // follows once it is in.
    const QString counting = langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->lbStatusSize->text().endsWith(counting), StallWatch::kLimitMs);
    QCoreApplication::processEvents();
    QVERIFY2(textRenderCount() - renders <= 1, qPrintable(QString::number(textRenderCount() - renders)));
    CLedTextWidget *t = textWidget();
    QCOMPARE(t->m_TextFile, file);
    QCOMPARE(readAll(file), bytes);
    QCOMPARE(w->p_richEdit->textEdit->isReadOnly(), !edited);
    // A text too large for a picture stores none (the window names it), a size of nothing.
    QCOMPARE(t->m_DownFile.isEmpty(), !edited);
    const qint64 stored = t->m_DownFile.isEmpty() ? 0 : QFileInfo(gDownDir + t->m_DownFile).size();
    const QString shownSize = curRegion()->name + QStringLiteral(": ") + MainWindow::sizeText(stored);
    QCOMPARE(w->lbStatusSize->text(), shownSize);

    renders = textRenderCount();
    selectRegion(w.get(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(textRenderCount(), renders);
    QCOMPARE(w->lbStatusSize->text(), shownSize);

    // The picture an export stores for this text is the one whose size was shown.
    const QString shownFile = t->m_DownFile;
    {
        ExportScope exporting;
        CFreeNode program(QStringLiteral("Node"));
        QVERIFY(curRegion()->exportForDownLoad(&program));
    }
    QCOMPARE(t->m_DownFile, shownFile);

    // A change of the text renders anew.
    if (edited) {
        renders = textRenderCount();
        QTextEdit *edit = w->p_richEdit->textEdit;
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, QStringLiteral("!"));
        QVERIFY(textRenderCount() > renders);
    }
}

void tst_TextPage::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_TextPage::screenshots()
{
    QFETCH(QString, language);
    const QString family = QStringLiteral("WenQuanYi Zen Hei");
    QVERIFY2(QFontDatabase().families().contains(family), "fonts-wqy-zenhei is missing");
    const QFont saved = QApplication::font();
    QFont font(family);
    font.setPixelSize(12);
    QApplication::setFont(font);
    QDir().mkpath(QStringLiteral("language"));
    QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml"),
                        QStringLiteral("language/") + language + QStringLiteral(".xml")));
    gSetting.Language = language;
    gLanguageDoc->loadFile(languageFilePath(language));
    loadGlobalText();

    std::unique_ptr<MainWindow> w(windowWithText(256));
    w->loadLanguage();
    w->resize(1280, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Typed as the input method would commit it (key clicks carry Latin-1 only).
    w->p_richEdit->textEdit->textCursor().insertText(
        language == QLatin1String("chinese") ? QStringLiteral("欢迎光临 LED 显示屏") : QStringLiteral("Welcome to the sign"));
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS));
    for (bool continuous : {true, false}) {
        if (w->ui->cbContinuousMove->isChecked() != continuous)
            w->ui->cbContinuousMove->click();
        const QImage shot = w->grab().toImage();
        QVERIFY(!shot.isNull());
        // The editor fills its box: no part of it is cut off at the right or the bottom.
        const QRect box = w->ui->gbEditor->rect();
        const QRect editor = w->p_richEdit->geometry();
        QVERIFY2(box.contains(editor), qPrintable(QStringLiteral("%1 %2").arg(editor.width()).arg(box.width())));
        QVERIFY(shot.save(QStringLiteral(KARVELLO_ARTIFACTS "/textpage_") + language
                          + (continuous ? QStringLiteral("_continuous.png") : QStringLiteral("_pages.png"))));
    }
    // The box naming a text too large for a picture, as the window shows it.
    takeRefusedPictures();
    messages.clear();
    QString notice;
    for (int line = 1; notice.size() < 1024 * 1024; ++line)
        notice += QStringLiteral("Line %1 of a long notice for the sign\n").arg(line);
    w->p_richEdit->textEdit->selectAll();
    w->p_richEdit->textEdit->insertPlainText(notice);
    QTRY_COMPARE(messages.size(), 1);
    const QString refused = messages.first().text;
    QVERIFY2(refused.contains(curProgram()->Name + QStringLiteral(" / ") + curRegion()->name), qPrintable(refused));
    resetPromptHooks();
    bool grabbed = false;
    QTimer::singleShot(0, [&grabbed, language]() {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        grabbed = box->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/textpage_too_large_") + language + QStringLiteral(".png"));
        box->close();
    });
    promptInformation(w.get(), gSetting.Prompt, refused);
    installHooks();
    QVERIFY(grabbed);

    // A text too large for the editor: the notice in its place, and the box an Open or a paste gets.
    const QString huge = QDir::current().absoluteFilePath(QStringLiteral("huge.txt"));
    {
        QFile f(huge);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(CMyRichEdit::kMaxParagraphChars + 1, 'a'));
    }
    QVERIFY(!w->p_richEdit->loadFromFile(huge));
    QVERIFY(w->p_richEdit->textEdit->isReadOnly());
    QVERIFY(w->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/textpage_too_large_to_edit_") + language
                           + QStringLiteral(".png")));
    QVERIFY(w->p_richEdit->loadFromFile(textWidget()->m_TextFile));
    resetPromptHooks();
    grabbed = false;
    QTimer::singleShot(0, [&grabbed, language]() {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        grabbed = box->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/textpage_too_large_to_edit_box_") + language
                                   + QStringLiteral(".png"));
        box->close();
    });
    promptInformation(w.get(), gSetting.Prompt, CMyRichEdit::tooLargeText());
    installHooks();
    QVERIFY(grabbed);
    QApplication::setFont(saved);
}

QTEST_MAIN(tst_TextPage)
#include "tst_textpage.moc"
