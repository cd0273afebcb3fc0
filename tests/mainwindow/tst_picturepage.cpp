// The picture page through the real main window: filling it from a picture region, following the
// preview, adding, deleting and moving pictures, the effect group, its look in both languages, and
// the pictures made ahead of a window or project that closes.

#include "projectfixture.h"
#include "../support/picturehold.h"
#include <sys/stat.h>

#include "cledanimatecatalogue.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "ledsizecache.h"
#include "pictureprep.h"

namespace {

void writePicture(const QString &path, int w, int h, const char *format, const QColor &c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QVERIFY(img.save(path, format));
}

// A two-frame GIF of one pixel per frame on a 4 x 2 screen (Qt writes no GIF).
QByteArray gifBytes()
{
    QByteArray b("GIF89a\x04\x00\x02\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19);
    b.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < 2; ++i) {
        b.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        b.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    }
    b.append(';');
    return b;
}

} // namespace

class tst_PicturePage : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpSuite(); }
    void init()
    {
        setUpCase();
        installHooks();
        clearDownSizeCache();
        QDir().mkpath("media");
        writePicture("media/a.png", 40, 20, "PNG", QColor(200, 0, 0));
        // A JPEG under a .png name: shown from what its bytes are.
        writePicture("media/b.png", 40, 20, "JPEG", QColor(0, 200, 0));
        QFile gif("media/c.gif");
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.write(gifBytes());
    }
    void cleanupTestCase() { tearDownSuite(); }

    void pipeNamedAsAPicture();
    void fillFollowsTheRegion();
    void previewMovesTheSelection();
    void listButtons_data();
    void listButtons();
    void addOpensInThePicturesFolder();
    void effectGroupStopsTheCycle();
    void leavingTheRegionStopsFollowing();
    void sizeFollowsAnEdit();
    void screenshots_data();
    void screenshots();
    void closedWindowsPicturesAreGivenUp_data();
    void closedWindowsPicturesAreGivenUp();

private:
    // A window with one project, one program, a picture region of pictures a, b, c (b current)
    // and a plain text region after it; the picture region is selected.
    MainWindow *windowWithPictures(QStringList files = {"media/a.png", "media/b.png", "media/c.gif"}, int current = 1)
    {
        MainWindow *w = makeWindow();
        w->openProject(QString());
        gScreenList->last()->setScreenSize(128, 64);
        w->addProgram();
        w->AddNewItem(LED_Type_Graphic);
        w->AddNewItem(LED_Type_Text);
        m_region = dynamic_cast<CLedGraphic *>(curProgram()->regions->at(0));
        if (!m_region)
            return w;
        CLedGraphicWidget *g = m_region->graphicWidget();
        for (const QString &f : files)
            g->graphicList->append(new CLedGraphicInfo(f));
        if (files.size() > 1) {
            g->graphicList->at(1)->PlayEffect = 7;
            g->graphicList->at(1)->ClearEffect = -1;
            g->graphicList->at(1)->PlayInterval = 12;
            g->graphicList->at(1)->RemainInterval = 34;
            g->graphicList->at(1)->ClearInterval = 56;
        }
        g->setCurGraphic(current);
        select(w, regionItem(w, 1));
        select(w, regionItem(w, 0));
        return w;
    }
    static QTreeWidgetItem *regionItem(MainWindow *w, int n) { return w->ui->twProgram->topLevelItem(0)->child(0)->child(n); }
    static void select(MainWindow *w, QTreeWidgetItem *item) { w->ui->twProgram->setCurrentItem(item); }
    CLedGraphicWidget *widget() const { return m_region->graphicWidget(); }
    QStringList listTexts(MainWindow *w) const
    {
        QStringList out;
        for (int i = 0; i < w->ui->listWidgetGraphic->count(); ++i)
            out << w->ui->listWidgetGraphic->item(i)->text();
        return out;
    }
    QStringList modelNames() const
    {
        QStringList out;
        for (const CLedGraphicInfo *p : *widget()->graphicList)
            out << QFileInfo(p->SrcFile).fileName();
        return out;
    }

    CLedGraphic *m_region = nullptr;
};

// A project may name a pipe as a picture: nothing writes into it, and reading it would wait for
// ever. The region shows no picture and the export leaves it out, both at once. A read of the pipe
// never returns; the bounds only tell that from a slow or sanitized build, so they are wide.
void tst_PicturePage::pipeNamedAsAPicture()
{
    const QString pipe = QDir::current().absoluteFilePath("stalled.png");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<MainWindow> w(windowWithPictures({pipe}, 0));
    const qint64 shown = clock.elapsed();
    QVERIFY2(shown < 30000, qPrintable(QString::number(shown)));
    QCOMPARE(widget()->graphicList->size(), 1);
    clock.restart();
    const QString list = gScreenList->last()->formatForDownLoad();
    const qint64 exported = clock.elapsed();
    QVERIFY(!list.isEmpty());
    QVERIFY2(exported < 30000, qPrintable(QString::number(exported)));
    QCOMPARE(widget()->graphicList->at(0)->FileMD5, QString());
}

void tst_PicturePage::fillFollowsTheRegion()
{
    std::unique_ptr<MainWindow> w(windowWithPictures());
    QVERIFY(m_region);
    QCOMPARE(w->ui->swElement->currentWidget(), w->ui->pageGraphic);
    QCOMPARE(listTexts(w.get()), QStringList({"a.png", "b.png", "c.gif"}));
    QCOMPARE(w->ui->listWidgetGraphic->item(2)->toolTip(), QStringLiteral("media/c.gif"));
    QCOMPARE(w->ui->listWidgetGraphic->currentRow(), 1);
    // The fields show b, and filling wrote nothing back.
    QCOMPARE(w->ui->cbbEffective_In_Graphic->currentData().toInt(), 7);
    QCOMPARE(w->ui->cbbEffective_Out_Graphic->currentData().toInt(), -1);
    QCOMPARE(w->ui->sbTime_In_Graphic->value(), 12);
    QCOMPARE(w->ui->sbTime_Stay_Graphic->value(), 34);
    QCOMPARE(w->ui->sbTime_Out_Graphic->value(), 56);
    QCOMPARE(widget()->curGraphicIndex(), 1);
    // The JPEG named .png previews.
    const QPixmap *shown = w->ui->lbGraphicShow->pixmap();
    QVERIFY(shown && !shown->isNull());
    QCOMPARE(shown->toImage().pixelColor(5, 5).green() > 150, true);
    QVERIFY(w->ui->gbEffective_Graphic->isEnabled());

    // Edits of the effect controls go to the current picture only.
    w->ui->sbTime_Stay_Graphic->setValue(20);
    emit w->ui->sbTime_Stay_Graphic->editingFinished();
    QCOMPARE(widget()->graphicList->at(1)->RemainInterval, 20);
    QCOMPARE(widget()->graphicList->at(0)->RemainInterval, 50);

    // Selecting the GIF plays it and disables the effects; a still picture after it enables them
    // again and the movie goes.
    w->ui->listWidgetGraphic->setCurrentRow(2);
    QCOMPARE(widget()->curGraphicIndex(), 2);
    QVERIFY(!w->ui->gbEffective_Graphic->isEnabled());
    QPointer<QMovie> movie = w->ui->lbGraphicShow->movie();
    QVERIFY(movie);
    QCOMPARE(movie->state(), QMovie::Running);
    w->ui->listWidgetGraphic->setCurrentRow(0);
    runDeferredDeletes();
    QVERIFY(!movie);
    QVERIFY(w->ui->gbEffective_Graphic->isEnabled());
    QCOMPARE(widget()->curGraphicIndex(), 0);
}

void tst_PicturePage::previewMovesTheSelection()
{
    std::unique_ptr<MainWindow> w(windowWithPictures({"media/a.png", "media/b.png", "media/a.png"}, 1));
    QVERIFY(m_region);
    widget()->graphicList->at(2)->RemainInterval = 77;
    QSignalSpy shown(widget(), &CLedGraphicWidget::playChanged);
    widget()->refreshContent();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(w->ui->listWidgetGraphic->currentRow(), 2);
    QCOMPARE(widget()->curGraphicIndex(), 2);
    QCOMPARE(w->ui->sbTime_Stay_Graphic->value(), 77);
    // After the last picture the list starts again.
    widget()->refreshContent();
    QCOMPARE(w->ui->listWidgetGraphic->currentRow(), 0);
    QCOMPARE(w->ui->sbTime_Stay_Graphic->value(), 50);
}

void tst_PicturePage::listButtons_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("selected");
    // Pictures a, b, c; b carries stay 34.
    QTest::newRow("move up on the first row") << 0 << "up" << QStringList{"a.png", "b.png", "c.gif"} << 0;
    QTest::newRow("move down on the last row") << 2 << "down" << QStringList{"a.png", "b.png", "c.gif"} << 2;
    QTest::newRow("move the middle up") << 1 << "up" << QStringList{"b.png", "a.png", "c.gif"} << 0;
    QTest::newRow("move the middle down") << 1 << "down" << QStringList{"a.png", "c.gif", "b.png"} << 2;
    QTest::newRow("delete the middle: the next one follows") << 1 << "delete" << QStringList{"a.png", "c.gif"} << 1;
    QTest::newRow("delete the last: the first follows") << 2 << "delete" << QStringList{"a.png", "b.png"} << 0;
}

void tst_PicturePage::listButtons()
{
    QFETCH(int, row);
    QFETCH(QString, button);
    QFETCH(QStringList, order);
    QFETCH(int, selected);
    std::unique_ptr<MainWindow> w(windowWithPictures());
    QVERIFY(m_region);
    w->ui->listWidgetGraphic->setCurrentRow(row);
    const QString picked = w->ui->listWidgetGraphic->currentItem()->text();
    if (button == "up")
        w->ui->btMoveUp_graphic->click();
    else if (button == "down")
        w->ui->btMoveDown_graphic->click();
    else
        w->ui->btDelete_graphic->click();
    QCOMPARE(listTexts(w.get()), order);
    QCOMPARE(modelNames(), order);
    QCOMPARE(w->ui->listWidgetGraphic->currentRow(), selected);
    // The selected picture is the region's current one: an effect edit goes to it.
    QCOMPARE(widget()->curGraphicIndex(), selected);
    if (button != "delete")
        QCOMPARE(w->ui->listWidgetGraphic->currentItem()->text(), picked);
    w->ui->sbTime_In_Graphic->setValue(99);
    emit w->ui->sbTime_In_Graphic->editingFinished();
    for (int i = 0; i < widget()->graphicList->size(); ++i)
        QCOMPARE(widget()->graphicList->at(i)->PlayInterval == 99, i == selected);
    // The effect fields show the selected picture.
    const CLedGraphicInfo *current = widget()->graphicList->at(selected);
    QCOMPARE(w->ui->sbTime_Stay_Graphic->value(), current->RemainInterval);
}

void tst_PicturePage::addOpensInThePicturesFolder()
{
    std::unique_ptr<MainWindow> w(windowWithPictures({}, 0));
    QVERIFY(m_region);
    QCOMPARE(w->ui->listWidgetGraphic->count(), 0);
    // An empty list says what to do.
    QVERIFY(!w->ui->lbGraphicShow->text().isEmpty());
    gSetting.SuffixPic = QStringLiteral("(*.png *.gif)");
    gLastDir.clear();
    const QString first = QDir::current().absoluteFilePath("media/a.png");
    const QString second = QDir::current().absoluteFilePath("media/c.gif");
    openChoices << first << second << QString();
    w->ui->btAdd_graphic->click();
    w->ui->btAdd_graphic->click();
    // The chosen file's folder is remembered, never the file: no later dialog starts with its name.
    QCOMPARE(gLastDir, QFileInfo(second).absolutePath());
    w->ui->btAdd_graphic->click(); // cancelled
    QCOMPARE(dialogCalls.size(), 3);
    // No picture yet and none chosen before: the home folder.
    QCOMPARE(dialogCalls.at(0), QStringList({"OpenFile...", QDir::homePath(), "Graphic Files(*.png *.gif)"}));
    // Then the current picture's folder.
    QCOMPARE(dialogCalls.at(1).at(1), QFileInfo(first).absolutePath());
    QCOMPARE(dialogCalls.at(2).at(1), QFileInfo(second).absolutePath());
    QCOMPARE(gLastDir, QFileInfo(second).absolutePath());
    QCOMPARE(listTexts(w.get()), QStringList({"a.png", "c.gif"}));
    QCOMPARE(w->ui->listWidgetGraphic->currentRow(), 1);
    QCOMPARE(widget()->curGraphicIndex(), 1);
    QVERIFY(widget()->isGif);
    QVERIFY(!w->ui->gbEffective_Graphic->isEnabled());
    // A picture added from the page stays 5 s.
    QCOMPARE(widget()->graphicList->at(0)->RemainInterval, 50);

    // Deleting both: the preview is cleared and says so again.
    w->ui->btDelete_graphic->click();
    w->ui->btDelete_graphic->click();
    QCOMPARE(w->ui->listWidgetGraphic->count(), 0);
    QCOMPARE(widget()->curGraphicIndex(), -1);
    QVERIFY(!w->ui->lbGraphicShow->movie());
    QVERIFY(!w->ui->lbGraphicShow->pixmap() || w->ui->lbGraphicShow->pixmap()->isNull());
    QVERIFY(!w->ui->lbGraphicShow->text().isEmpty());
    // Without pictures the next dialog opens where the last one did.
    openChoices << QString();
    w->ui->btAdd_graphic->click();
    QCOMPARE(dialogCalls.last().at(1), QFileInfo(second).absolutePath());
}

void tst_PicturePage::effectGroupStopsTheCycle()
{
    std::unique_ptr<MainWindow> w(windowWithPictures({"media/a.png", "media/b.png"}, 0));
    QVERIFY(m_region);
    QCOMPARE(w->ui->gbEffective_Graphic->isChecked(), false);
    w->ui->gbEffective_Graphic->setChecked(true);
    emit w->ui->gbEffective_Graphic->clicked(true);
    QVERIFY(widget()->isEffective());
    // Shown again, the group follows the region.
    select(w.get(), regionItem(w.get(), 1));
    select(w.get(), regionItem(w.get(), 0));
    QCOMPARE(w->ui->gbEffective_Graphic->isChecked(), true);
    emit w->ui->gbEffective_Graphic->clicked(false);
    QVERIFY(!widget()->isEffective());
}

void tst_PicturePage::leavingTheRegionStopsFollowing()
{
    std::unique_ptr<MainWindow> w(windowWithPictures({"media/a.png", "media/b.png", "media/a.png"}, 0));
    QVERIFY(m_region);
    // Filling twice makes one connection, not two.
    select(w.get(), regionItem(w.get(), 1));
    select(w.get(), regionItem(w.get(), 0));
    QSignalSpy rows(w->ui->listWidgetGraphic, &QListWidget::currentRowChanged);
    widget()->refreshContent();
    QCOMPARE(rows.count(), 1);
    select(w.get(), regionItem(w.get(), 1));
    rows.clear();
    widget()->refreshContent();
    QCOMPARE(rows.count(), 0);
    QCOMPARE(widget()->curGraphicIndex(), 2);
}

// The status bar's size follows what the operator adds on the page, without selecting the region
// again: an empty region's "0B" becomes the size of its picture.
void tst_PicturePage::sizeFollowsAnEdit()
{
    std::unique_ptr<MainWindow> w(windowWithPictures({}, 0));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->lbStatusSize->text(), m_region->name + QStringLiteral(": 0B"));
    openChoices << QDir::current().absoluteFilePath("media/a.png");
    QTest::mouseClick(w->ui->btAdd_graphic, Qt::LeftButton);
    QCOMPARE(widget()->graphicList->size(), 1);
    // Counted once the picture is made off the window's thread, a word standing for it meanwhile.
    const QString counting = langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"));
    QTRY_VERIFY_WITH_TIMEOUT(w->lbStatusSize->text() != m_region->name + QStringLiteral(": 0B")
                                 && !w->lbStatusSize->text().endsWith(counting),
                             5000);
    QCOMPARE(w->lbStatusSize->text(), m_region->name + QStringLiteral(": ") + MainWindow::sizeText(m_region->downFilesSize(true)));
}

void tst_PicturePage::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_PicturePage::screenshots()
{
    QFETCH(QString, language);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"));
    loadGlobalText();
    for (const QString &kind : {QStringLiteral("pictures"), QStringLiteral("empty")}) {
        std::unique_ptr<MainWindow> w(kind == "empty" ? windowWithPictures({}, 0) : windowWithPictures());
        QVERIFY(m_region);
        w->loadLanguage();
        select(w.get(), regionItem(w.get(), 1));
        select(w.get(), regionItem(w.get(), 0));
        w->resize(1280, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        if (kind == "empty")
            QVERIFY(!w->ui->lbGraphicShow->text().isEmpty());
        else
            QCOMPARE(w->ui->lbGraphicShow->text(), QString());
        const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/mainwindow");
        QDir().mkpath(dir);
        const QImage shot = w->ui->pageElementParam->grab().toImage();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(dir + "/picturepage-" + kind + "-" + language + ".png"));
    }
    gLanguageDoc->setContent(QStringLiteral("<Language/>"));
    gTextMap->clear();
}

void tst_PicturePage::closedWindowsPicturesAreGivenUp_data()
{
    QTest::addColumn<bool>("window"); // the window closed, else its project deleted from the tree
    QTest::newRow("the window closed") << true;
    QTest::newRow("the project deleted") << false;
}

// A picture region's pictures and the program's background made ahead, the first job held under
// way and the others queued, when the window or the project goes: nothing more reaches down/ and
// no queued job begins.
void tst_PicturePage::closedWindowsPicturesAreGivenUp()
{
    QFETCH(bool, window);
    writePicture("media/d.jpg", 400, 200, "JPEG", QColor(0, 0, 200));
    writePicture("media/e.jpg", 400, 200, "JPEG", QColor(200, 200, 0));
    PictureStepHold hold(QString(), PicturePrepStep::Begun);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(128, 64);
    w->addProgram();
    w->AddNewItem(LED_Type_Graphic);
    m_region = dynamic_cast<CLedGraphic *>(curProgram()->regions->at(0));
    QVERIFY(m_region);
    for (const char *file : {"media/a.png", "media/b.png", "media/d.jpg"})
        widget()->graphicList->append(new CLedGraphicInfo(QString::fromLatin1(file)));
    curProgram()->bgModel = 1;
    curProgram()->bg_graphicName = QStringLiteral("media/e.jpg");
    CPicturePrep *prep = CPicturePrep::instance();
    prep->prepareScreen(screen);
    QVERIFY(hold.waitHeld());
    QCOMPARE(prep->pending(), 4);
    const QStringList down = QDir("down").entryList(QDir::Files | QDir::Hidden);

    if (window) {
        w.reset();
    } else {
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
        answers << 1; // closed without saving: a save would write the project's files first
        w->ui->actionDelete->trigger();
        runDeferredDeletes();
        QVERIFY(gScreenList->isEmpty());
        QCOMPARE(questions.size(), 1);
    }
    QCOMPARE(prep->pending(), 0);
    hold.release();
    // The next picture asked for is the next one the worker begins, and the one file added.
    writePicture("media/f.jpg", 400, 200, "JPEG", QColor(0, 200, 200));
    QSignalSpy made(prep, &CPicturePrep::prepared);
    QVERIFY(prep->prepare("media/f.jpg", QSize(128, 64)));
    const auto nextIsMade = [&made] {
        for (const QList<QVariant> &one : made) {
            if (QFileInfo(one.at(0).toString()).fileName() == QLatin1String("f.jpg"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(nextIsMade(), 60000);
    QCOMPARE(made.size(), 1);
    const QStringList steps = hold.steps();
    QCOMPARE(steps.size(), 3);
    QCOMPARE(steps.mid(1), QStringList({"f.jpg begun", "f.jpg encoded"}));
    QStringList expected = down;
    expected << made[0][1].toString();
    expected.sort();
    QCOMPARE(QDir("down").entryList(QDir::Files | QDir::Hidden), expected);
}

QTEST_MAIN(tst_PicturePage)
#include "tst_picturepage.moc"
