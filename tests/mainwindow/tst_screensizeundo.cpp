// The undo and redo of a new screen size in a project larger than one turn of the pictures made
// ahead, through the shown window: the project they leave saves the same bytes as the state they
// go back to and exports what a plain reading of that file exports, also when the canvas was drawn
// while the hidden programs' regions were resized, and when an edit or another undo comes while
// the pictures are still asked for in turns and the parts taken from the step's text proven.
#include "projectfixture.h"
#include "../support/downfiles.h"
#include "../support/manyprograms.h"
#include "cledcanvasview.h"
#include "cledtextwidget.h"
#include "pictureprep.h"
#include "projecthistory.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// More programs than are asked for at once (CPicturePrep::WholeScreenPrograms).
constexpr int Programs = CPicturePrep::WholeScreenPrograms + 16;

QByteArray savedBytes(CLedScreen *screen, const QString &name)
{
    QString path = name;
    if (!screen->saveProject(path, false))
        return QByteArray();
    return readFile(path);
}

// The name of the export's document (named by its content, so equal names are equal documents,
// and the files it names are named by theirs).
QString exported(CLedScreen *screen)
{
    const ExportScope exporting;
    screen->setSendAll(true);
    return screen->formatForDownLoad();
}

// What a plain reading of the file exports, in a screen of its own that was never shown.
QString exportedAfterReading(const QString &file)
{
    std::unique_ptr<CLedScreen> read(readProjectFile(file, nullptr, 8, 8));
    return read ? exported(read.get()) : QStringLiteral("(not read)");
}

// A text of many words in rows of their own, which the region's width wraps: a layout made for one
// size of the region is not the layout of another (the pages, the strip's length, its picture).
QByteArray wrappedWordsHtml()
{
    QString body;
    for (int i = 0; i < 12; ++i)
        body += QStringLiteral("<p style=\"font-family:'Tahoma'; font-size:12px\">row %1 of words that wrap</p>").arg(i);
    return (QStringLiteral("<html><head><meta charset=\"utf-8\" /></head><body>") + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

// The laid-out state of a text region as shown (as it is, not asked for anything that would lay it
// out), or of the programs' hidden ones as they give their pages: drawn again from nothing, it
// must not change. Hidden programs in skip are left as they are, for a later check to find them
// laid out by their showing.
QString staleTextLayout(CLedScreen *screen, bool hidden = false, const QList<int> &skip = {})
{
    for (CLedProgram *program : *screen->programs) {
        if (skip.contains(screen->programs->indexOf(program)))
            continue;
        for (CLedRegion *region : *program->regions) {
            auto *text = qobject_cast<CLedTextWidget *>(region->itemWidget);
            if (!text || program->isVisible() == hidden)
                continue;
            const int pages = hidden ? text->pageCount() : text->p_rectList->size();
            const int cycle = text->m_CycleLength;
            const QSize shown = text->p_curPixmap ? text->p_curPixmap->size() : QSize();
            text->reformat(false);
            const QSize fresh = text->p_curPixmap ? text->p_curPixmap->size() : QSize();
            if (cycle != text->m_CycleLength || pages != text->pageCount() || shown != fresh)
                return QStringLiteral("%1: cycle %2 / %3, pages %4 / %5")
                    .arg(program->Name)
                    .arg(cycle)
                    .arg(text->m_CycleLength)
                    .arg(pages)
                    .arg(text->pageCount());
        }
    }
    return QString();
}

} // namespace

class tst_ScreenSizeUndo : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpSuite();
        installHooks();
    }
    void init() { setUpCase(); }
    void cleanup()
    {
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    }
    void cleanupTestCase() { tearDownSuite(); }

    void undoAndRedoLeaveWhatAReadingGives_data();
    void undoAndRedoLeaveWhatAReadingGives();
};

using Steps = std::function<void(MainWindow *)>;
Q_DECLARE_METATYPE(Steps)

void tst_ScreenSizeUndo::undoAndRedoLeaveWhatAReadingGives_data()
{
    // What happens after the smaller screen is recorded, and the state (by its saved bytes) it
    // must end at: "opened", "renamed" (a program renamed before the new size), "smaller", or
    // "edited" (a program renamed after the undo); and how many programs are read anew from a
    // step's text on the way (the others only have their regions put back in place or fitted).
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<int>("readAnew");
    const auto undo = [](MainWindow *w) { w->actionUndo->trigger(); };
    const auto redo = [](MainWindow *w) { w->actionRedo->trigger(); };
    QTest::newRow("undo") << Steps(undo) << "renamed" << 0;
    QTest::newRow("undo, redo") << Steps([=](MainWindow *w) {
        undo(w);
        redo(w);
    }) << "smaller" << 0;
    // Pressed at once, while the first undo's work goes on between the window's events.
    QTest::newRow("two undos") << Steps([=](MainWindow *w) {
        undo(w);
        QVERIFY(CPicturePrep::instance()->preparingInTurns() || w->recordUnderWay());
        undo(w);
    }) << "opened" << 1;
    QTest::newRow("undo, an edit meanwhile") << Steps([=](MainWindow *w) {
        undo(w);
        QVERIFY(CPicturePrep::instance()->preparingInTurns() || w->recordUnderWay());
        gScreenList->first()->programs->at(7)->Name = QStringLiteral("Edited");
        w->recordChange();
    }) << "edited" << 0;
    QTest::newRow("undo, an edit meanwhile, undo") << Steps([=](MainWindow *w) {
        undo(w);
        gScreenList->first()->programs->at(7)->Name = QStringLiteral("Edited");
        w->recordChange();
        undo(w);
    }) << "renamed" << 1;
}

void tst_ScreenSizeUndo::undoAndRedoLeaveWhatAReadingGives()
{
    QFETCH(Steps, steps);
    QFETCH(QString, ends);
    QFETCH(int, readAnew);
    std::unique_ptr<MainWindow> w(makeWindow());
    const QString file = writeManyProgramsFromWindow(w.get(), Programs, QStringLiteral("large.led"));
    QVERIFY(!file.isEmpty());
    // Every program's text region reads the model's one text file. A new region's text is empty,
    // and an empty text is laid out alike at every size: a layout left stale by a resize would pass
    // for a fresh one.
    {
        CLedRegion *model = gScreenList->last()->programs->at(0)->regions->at(0);
        auto *text = qobject_cast<CLedTextWidget *>(model->itemWidget);
        QVERIFY(text);
        QFile words(text->m_TextFile);
        QVERIFY(words.open(QIODevice::WriteOnly));
        const QByteArray html = wrappedWordsHtml();
        QCOMPARE(words.write(html), qint64(html.size()));
    }
    w.reset();
    qDeleteAll(*gScreenList);
    gScreenList->clear();
    w.reset(makeWindow());
    w->resize(1000, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->openProject(file);
    CLedScreen *screen = gScreenList->first();
    QCOMPARE(screen->programs->size(), Programs);
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    // Every step's place is the first program (on the project's own item its page would count
    // the size, which ticks every program for sending).
    w->ui->twProgram->setCurrentItem(project->child(0));
    w->recordChange();
    CPicturePrep *prep = CPicturePrep::instance();
    const auto settled = [&] {
        return !prep->preparingInTurns() && !w->recordUnderWay() && prep->pending() == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);

    QMap<QString, QByteArray> states;
    states.insert(QStringLiteral("opened"), savedBytes(screen, QStringLiteral("opened.led")));
    screen->programs->at(3)->Name = QStringLiteral("Renamed");
    w->recordChange();
    states.insert(QStringLiteral("renamed"), savedBytes(screen, QStringLiteral("renamed.led")));
    screen->setScreenSize(64, 32);
    w->recordChange();
    states.insert(QStringLiteral("smaller"), savedBytes(screen, QStringLiteral("smaller.led")));
    // The rename after the undo, in the state it was made in (the programs' names are their own).
    QByteArray edited = states.value(QStringLiteral("renamed"));
    QCOMPARE(edited.count(">Program 8<"), 1);
    edited.replace(">Program 8<", ">Edited<");
    states.insert(QStringLiteral("edited"), edited);
    for (const QByteArray &bytes : qAsConst(states))
        QVERIFY(!bytes.isEmpty());
    QVERIFY(states.value(QStringLiteral("smaller")) != states.value(QStringLiteral("renamed")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
    // The hidden programs' text regions laid out for the smaller screen, as drawing or exporting
    // them would: nothing else asks them for a layout while the screen is small (the pictures made
    // ahead go by the region's size), and one never made cannot go stale. The step back to the
    // larger screen must lay them out again.
    QCOMPARE(staleTextLayout(screen, true), QString());

    QList<QPointer<CLedProgram>> programsBefore;
    for (CLedProgram *p : *screen->programs)
        programsBefore << p;
    // The step's work begins; the canvas is drawn at once, which hands the hidden programs'
    // regions their new sizes.
    steps(w.get());
    if (QTest::currentTestFailed())
        return;
    w->canvas->viewport()->grab();
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
    // Regions of programs still hidden, asked for their pages, are laid out for their size. Those
    // of the programs shown last are not asked here: drawing them again from nothing would lay them
    // out whatever their showing does.
    const QList<int> shownLast = {1, Programs / 2, Programs - 1};
    QCOMPARE(staleTextLayout(screen, true, shownLast), QString());

    QCOMPARE(savedBytes(screen, QStringLiteral("now.led")), states.value(ends));
    const auto gone = std::count_if(programsBefore.cbegin(), programsBefore.cend(), [screen](const QPointer<CLedProgram> &p) {
        return !p || !screen->programs->contains(p.data());
    });
    QCOMPARE(int(gone), readAnew);
    // Nothing left that a record would take for a step.
    const int count = w->history(screen)->count();
    const int index = w->history(screen)->index();
    w->recordChange();
    QCOMPARE(w->history(screen)->count(), count);
    QCOMPARE(w->history(screen)->index(), index);
    // The export, its pictures made ahead taken where they were made, is what a reading of the
    // saved file exports.
    QCOMPARE(exported(screen), exportedAfterReading(QStringLiteral("now.led")));
    // Programs that were hidden while resized and are shown now are laid out for their size.
    for (int p : shownLast) {
        w->ui->twProgram->setCurrentItem(project->child(p));
        QCoreApplication::processEvents();
        w->canvas->viewport()->grab();
        QCOMPARE(staleTextLayout(screen), QString());
    }
}

QTEST_MAIN(tst_ScreenSizeUndo)
#include "tst_screensizeundo.moc"
