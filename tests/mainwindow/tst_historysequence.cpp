// Long runs of the operator's edits over the nine region kinds, undone to the start and redone to
// the end: at every stop the project saves the very bytes it saved when the step was made, and
// nothing is recorded that the operator did not do (what the editor works out after an input, a
// picture's scaled copy, a table's measured lines, a video's conversion, is no step): the sequence
// of a realistic project and random edits from a kept seed (tst_historyrandom runs more seeds). A
// region pasted anywhere is drawn as one added by hand; Ctrl+Y redoes inside the text editor.
#include "cledclockwidget.h"
#include "historywalk.h"

#include <QScopeGuard>

class tst_HistorySequence : public QObject, public HistoryWalk
{
    Q_OBJECT
private slots:
    void initTestCase() { setUpWalkSuite(); }
    void init() { setUpWalkCase(); }
    void cleanup() { tearDownWalkCase(); }
    void cleanupTestCase() { tearDownSuite(); }

    void undoRedoWalksEveryStep_data();
    void undoRedoWalksEveryStep();
    void pastedRegionDrawnAtOnce_data();
    void pastedRegionDrawnAtOnce();
    void redoKeysInTheTextEditor_data();
    void redoKeysInTheTextEditor();
};

void tst_HistorySequence::undoRedoWalksEveryStep_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("edits");
    // The operator's sequence: a program of every kind, the screen resized twice, moves, names,
    // a second program, a region deleted.
    QTest::newRow("operator's sequence") << quint32(0) << 0;
    addSeedRows({20261217u}, 0);
}

void tst_HistorySequence::undoRedoWalksEveryStep()
{
    QFETCH(quint32, seed);
    QFETCH(int, edits);
    walkSequence(seed, edits);
}

// ---- paste ---------------------------------------------------------------------------------------

void tst_HistorySequence::pastedRegionDrawnAtOnce_data()
{
    QTest::addColumn<LED_Type_Edit>("kind");
    QTest::addColumn<QString>("target");
    // A clock's hands and digits move with the time: two grabs of it differ by themselves.
    for (LED_Type_Edit kind : AllKinds) {
        if (kind == LED_Type_Clock)
            continue;
        for (const char *target : {"same program", "other program", "other project"})
            QTest::newRow(qPrintable(kindName(kind) + QLatin1Char(' ') + QLatin1String(target))) << kind << QString::fromLatin1(target);
    }
}

void tst_HistorySequence::pastedRegionDrawnAtOnce()
{
    QFETCH(LED_Type_Edit, kind);
    QFETCH(QString, target);
    // Clocks and counts drawn from one moment: a second ticking between the two grabs would change
    // their previews.
    setClockNowSource([] { return QDateTime(QDate(2026, 6, 15), QTime(10, 30, 15)); });
    const auto realClock = qScopeGuard([] { setClockNowSource({}); });
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    const QString picture = writePicture(QStringLiteral("media/photo.png"), 200, 120, 1);
    std::unique_ptr<MainWindow> w(shownWindow());
    QVERIFY(w->isActiveWindow());
    w->openProject(QString());
    gScreenList->last()->setScreenSize(128, 64);
    w->ui->actionProgram->trigger();
    w->AddNewItem(kind);
    CLedRegion *original = curRegion();
    QVERIFY(original);
    // A picture shown at once and kept long: its preview draws the same whenever it is grabbed.
    const auto givePicture = [&](CLedRegion *region) {
        auto *pictures = qobject_cast<CLedGraphicWidget *>(region->itemWidget);
        auto *info = new CLedGraphicInfo(picture);
        info->PlayEffect = 1;
        info->RemainInterval = CLedAnimateItem::MaxTimeUnits;
        pictures->graphicList->append(info);
        pictures->setCurGraphic(0);
        w->recordChange();
    };
    if (kind == LED_Type_Graphic)
        givePicture(original);
    waitForRest(w.get());
    select(w.get(), 0, 0);
    w->ui->actionCopy->trigger();
    if (target == QLatin1String("other program")) {
        select(w.get(), -1, -1);
        w->ui->actionProgram->trigger();
    } else if (target == QLatin1String("other project")) {
        w->openProject(QString());
        gScreenList->last()->setScreenSize(128, 64);
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(1));
        w->ui->actionProgram->trigger();
    }
    CLedScreen *screen = curScreen();
    CLedProgram *program = curProgram();
    waitForRest(w.get());
    w->ui->actionPaste->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->pastesPending(), 0, 15000);
    if (kind == LED_Type_Media && target == QLatin1String("same program")) {
        // A program plays one video: nothing is pasted.
        QCOMPARE(messages.size(), 1);
        return;
    }
    CLedRegion *pasted = program->regions->last();
    QCOMPARE(curRegion(), pasted);
    waitForRest(w.get());
    const QRect place = pasted->rectFromWidget();
    QVERIFY2(pasted->itemWidget->isVisible(), "the pasted region's widget is not shown");
    const QImage withPaste = w->canvas->grab().toImage();

    // The same region added by hand at the same place, in place of the paste.
    w->ui->actionDelete->trigger();
    waitForRest(w.get());
    QCOMPARE(curProgram(), program);
    QCOMPARE(curScreen(), screen);
    w->AddNewItem(kind);
    CLedRegion *added = curRegion();
    QVERIFY(added);
    QCOMPARE(program->regions->last(), added);
    added->setRect(place.left(), place.top(), place.right(), place.bottom());
    if (kind == LED_Type_Graphic)
        givePicture(added);
    waitForRest(w.get());
    QCOMPARE(added->rectFromWidget(), place);
    const QImage byHand = w->canvas->grab().toImage();
    QCOMPARE(withPaste.size(), byHand.size());
    if (withPaste != byHand) {
        withPaste.save(QStringLiteral("pasted.png"));
        byHand.save(QStringLiteral("by-hand.png"));
        QFAIL(qPrintable(QStringLiteral("the canvas with the paste differs from the one with the region added by hand (%1)")
                             .arg(QDir::current().absolutePath())));
    }
}

// ---- the text editor's keys ----------------------------------------------------------------------

void tst_HistorySequence::redoKeysInTheTextEditor_data()
{
    QTest::addColumn<QKeySequence>("redo");
    QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
    QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
}

void tst_HistorySequence::redoKeysInTheTextEditor()
{
    QFETCH(QKeySequence, redo);
    std::unique_ptr<MainWindow> w(shownWindow());
    QVERIFY(w->isActiveWindow());
    w->openProject(QString());
    w->ui->actionProgram->trigger();
    w->ui->actionText->trigger();
    QTextEdit *text = w->p_richEdit->textEdit;
    QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::keyClicks(text, QStringLiteral("Hello brave"));
    QCOMPARE(text->toPlainText(), QStringLiteral("Hello brave"));
    QTest::keySequence(text, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(text->toPlainText(), QStringLiteral("Hello"));
    QTest::keySequence(text, redo);
    QCOMPARE(text->toPlainText(), QStringLiteral("Hello brave"));
    // The keys went to the editor alone: the project's history still holds the typing to come.
    QTest::keySequence(text, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(text->toPlainText(), QStringLiteral("Hello"));
}

QTEST_MAIN(tst_HistorySequence)
#include "tst_historysequence.moc"
