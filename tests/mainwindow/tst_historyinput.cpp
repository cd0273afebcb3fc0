// Generated runs of the operator's edits made through input events on the window's real widgets
// (the tool bars, the program tree, the pages, the file choosers, drags on the canvas): program
// backgrounds and music, real-time regions and their resources, pictures (one whose copy for down/
// takes over a second, saved at once) and videos among the nine kinds. Between edits the run shows
// random pages, waits for their size counts, exports and saves: none of these records a step or
// changes the history's text. Each run is undone to the start and redone to the end, the saved
// file compared at every stop. Five seeds a run: one kept, four fresh, each printed and replayed by
// KARVELLO_HISTORY_SEEDS.
#include "historywalk.h"
#include "../support/testaudio.h"

#include "language.h"

#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>

#include <atomic>

// Builds a project by drawing edits from a seeded generator and sending them as input to a shown
// window, and keeps the expected saved file for each history index. Each turn of the main loop
// picks an edit and hands it to the edit lambda, which runs the input, waits for the window to
// rest, checks the history index and stores the saved bytes. It then calls noEdits, which must
// leave the history as it was. The suite's photograph and the hook that delays it are set up once,
// the settings before every row. When all edits are made, the collected states go to the walk.
class tst_HistoryInput : public QObject, public HistoryWalk
{
    Q_OBJECT
private slots:
    void initTestCase();
    // The real-time button shows on the tool bar as a setting asks.
    void init()
    {
        setUpWalkCase();
        gSetting.ShowRT = true;
    }
    void cleanup();
    void cleanupTestCase() { tearDownSuite(); }

    void inputRunWalksEveryStep_data();
    void inputRunWalksEveryStep();

private:
    void clickAction(MainWindow *w, QAction *action);
    void typeInto(QSpinBox *box, int value);
    void dragRegion(MainWindow *w, CLedRegion *region, const QPoint &by);
    // Path of the photograph, written once for the suite and used by every row. The hook
    // recognises the picture by this exact path.
    QString m_photo;
};

void tst_HistoryInput::initTestCase()
{
    setUpWalkSuite();
    // A photograph past the pixels decoded on a worker; its copy is held over a second below.
    m_photo = m_tools.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(writePhoto(m_photo));
    // The lambda holds its own copy of the path, so it needs nothing from the test object on
    // whichever thread it is called. Other pictures and later steps pass without delay.
    setPicturePrepHook([photo = m_photo](const QString &source, PicturePrepStep step) {
        if (step == PicturePrepStep::Begun && source == photo)
            QThread::msleep(1100);
    });
}

void tst_HistoryInput::cleanup()
{
    tearDownWalkCase();
}

void tst_HistoryInput::clickAction(MainWindow *w, QAction *action)
{
    // An action can sit on several tool bars, and widgetForAction() gives null for a bar that
    // lacks it. Hidden and disabled buttons are passed over, so the click lands only where an
    // operator could make it, and only once.
    for (QToolBar *bar : w->findChildren<QToolBar *>()) {
        QWidget *button = bar->widgetForAction(action);
        if (button && button->isVisible() && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    // QFAIL leaves this helper only, not the test. The edit lambda therefore looks at
    // currentTestFailed() right after its input.
    QFAIL(qPrintable(QStringLiteral("no button of the tool bars shows %1").arg(action->objectName())));
}

void tst_HistoryInput::typeInto(QSpinBox *box, int value)
{
    // Five pixels from the left edge is in the number's field, away from the arrows at the right,
    // which would step the value.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
    // Selecting everything makes the typed digits replace the old number instead of joining it.
    // Return then commits the entry.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
}

void tst_HistoryInput::dragRegion(MainWindow *w, CLedRegion *region, const QPoint &by)
{
    CLedCanvasView *view = w->canvas;
    // Turns an LED position into a viewport pixel under the present zoom and scroll. LED 0,0 lies
    // at 5,5 in the scene. Rounding up keeps the point inside the LED's square: at a scale of 1.5
    // without scroll, LED 10 covers 22.5 to 24, and the result is 23.
    const auto at = [view](const QPoint &led) {
        const QRectF r = view->viewportTransform().mapRect(QRectF(5 + led.x(), 5 + led.y(), 1, 1));
        return QPoint(qCeil(r.left()), qCeil(r.top()));
    };
    // Of the two button arguments, the first is the button that changed and the second those held
    // down. A drag's move thus has NoButton with LeftButton held, and the release has LeftButton
    // with none held. sendEvent() returns once the event has been handled.
    const auto send = [view](QEvent::Type type, const QPoint &p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, p, view->viewport()->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    // Taken once before the press: the region may move during the drag, and each later point must
    // be measured from where it began.
    const QPoint from = region->rectFromWidget().center();
    send(QEvent::MouseMove, at(from), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, at(from), Qt::LeftButton, Qt::LeftButton);
    // Four moves in equal parts, the last on the target itself. A drag by 8,-4 passes 2,-1 then
    // 4,-2 then 6,-3 and ends at 8,-4, where the button is released.
    for (int i = 1; i <= 4; ++i)
        send(QEvent::MouseMove, at(from + by * i / 4), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(from + by), Qt::LeftButton, Qt::NoButton);
}

void tst_HistoryInput::inputRunWalksEveryStep_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("edits");
    addSeedRows({20261218u}, 4, 16);
}

void tst_HistoryInput::inputRunWalksEveryStep()
{
    QFETCH(quint32, seed);
    QFETCH(int, edits);
    qInfo("seed %u (KARVELLO_HISTORY_SEEDS=%u replays it)", seed, seed);
    QRandomGenerator random(seed);
    // Gives 0 to n - 1, or -1 for an empty range without drawing a number. All choices share this
    // one generator, so an added, removed or reordered call changes every later choice of a seed.
    const auto pick = [&](int n) { return n > 0 ? int(random.bounded(n)) : -1; };
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    // The order matters: the background edit takes the small picture by its index 1.
    const QStringList pictures = {writePicture(QStringLiteral("media/photo.png"), 200, 120, 1),
                                  writePicture(QStringLiteral("media/small.png"), 40, 30, 3), m_photo};
    const QString backdrop = writePicture(QStringLiteral("media/back.png"), 300, 200, 2);
    const QString tune = QDir::current().absoluteFilePath(QStringLiteral("media/tune.wav"));
    const QString clip = QDir::current().absoluteFilePath(QStringLiteral("media/clip.avi"));
    {
        // The block closes both files, and so flushes them, before the window can read them. The
        // UUID after the clip's bytes gives each row a video file of its own content, even when a
        // seed is replayed.
        QFile music(tune);
        QVERIFY(music.open(QIODevice::WriteOnly));
        music.write(testWav(4000, seed));
        QFile f(clip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_clip + QUuid::createUuid().toByteArray());
    }
    m_encoder.behave("(10%)\\r|(40%)\\r|(70%)\\r|(100%)\\n", "converted");
    std::unique_ptr<MainWindow> w(shownWindow());
    // A Qt widget has keyboard focus only while its window is active, and some edits below type
    // into a spin box and a text editor.
    QVERIFY(w->isActiveWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    CProjectHistory *history = w->history(screen);
    waitForRest(w.get());
    Run run{this, w.get(), screen, history, {}, {}, 0};
    // Entry i of states and of names belongs to history index i, so the project as opened is entry
    // 0.
    run.states << saved(w.get());
    run.names << QStringLiteral("the start");

    // A region of the kind in some program: (program, region), or (-1, -1).
    const auto findKind = [&](int kind) {
        QVector<QPair<int, int>> found;
        for (int p = 0; p < screen->programs->size(); ++p) {
            for (int r = 0; r < screen->programs->at(p)->regions->size(); ++r) {
                if (screen->programs->at(p)->regions->at(r)->type == kind)
                    found << qMakePair(p, r);
            }
        }
        // A match costs one draw from the generator, even for a caller that only asks whether the
        // kind exists. No match costs none.
        return found.isEmpty() ? qMakePair(-1, -1) : found.at(pick(found.size()));
    };
    // What is no edit: pages shown with their counts, an export as a Send makes it, a save. The
    // history's text stays byte for byte, and nothing is recorded.
    const auto noEdits = [&] {
        const QString text = history->settled;
        const int index = history->index(), count = history->count();
        // One to three actions: pick(3) giving 2 runs the body for 2, 1 and 0.
        for (int n = pick(3); n >= 0; --n) {
            const int what = pick(4);
            const int p = pick(screen->programs->size());
            if (what == 0 || p < 0) {
                clickItem(w.get(), -1, -1);
                waitForCount(w.get());
            } else if (what == 1) {
                // A program without regions gives -1 here, which clickItem() takes as the
                // program's own item.
                const int r = pick(screen->programs->at(p)->regions->size());
                clickItem(w.get(), p, r);
            } else if (what == 2) {
                // Every program is checked so that the export covers them all, and the flags are
                // put back by index afterwards. This relies on the export keeping the programs'
                // number and order.
                QVector<bool> checked;
                for (CLedProgram *program : qAsConst(*screen->programs)) {
                    checked << program->checked;
                    program->checked = true;
                }
                screen->formatForDownLoad();
                for (int i = 0; i < checked.size(); ++i)
                    screen->programs->at(i)->checked = checked.at(i);
            } else {
                w->ui->actionSave->trigger();
                QTRY_VERIFY_WITH_TIMEOUT(!w->savePending(), 30000);
            }
            waitForRest(w.get());
        }
        // A failed check returns from this lambda only; the main loop stops on
        // currentTestFailed().
        QCOMPARE(history->index(), index);
        QCOMPARE(history->count(), count);
        QVERIFY2(screen->historyXml() == text, "what is no edit changed the history's text");
        QVERIFY2(history->settled == text, "what is no edit changed the history's text");
    };
    // One input of the operator's: it makes at most one step, recorded by the window itself.
    const auto edit = [&](const QString &name, const std::function<void()> &input) {
        const int index = history->index();
        const QString before = history->settled;
        input();
        if (QTest::currentTestFailed())
            return;
        waitForRest(w.get());
        QTRY_VERIFY_WITH_TIMEOUT(!w->savePending(), 30000);
        const int now = history->index();
        // The index may stay, when the input changed nothing or its change went into the present
        // step, or rise by one. A larger jump means one input was recorded as several steps, and a
        // lower index that a step was lost.
        QVERIFY2(now == index || now == index + 1,
                 qPrintable(QStringLiteral("%1: the history went from step %2 to %3").arg(name).arg(index).arg(now)));
        // Nothing waits to be recorded: a record now finds the project as the window left it.
        const int count = history->count();
        w->recordChange();
        QVERIFY2(history->index() == now && history->count() == count,
                 qPrintable(QStringLiteral("%1: a record after it found a change").arg(name)));
        const QByteArray bytes = saved(w.get());
        // Same index and same text means no change at all, so the file must equal the one stored
        // for this index. If only the text changed, the stored state is replaced below.
        if (now == index && history->settled == before) {
            QVERIFY2(bytes == run.states.at(index),
                     qPrintable(QStringLiteral("%1 changed nothing, yet the file differs at %2")
                                    .arg(name, firstDifference(run.states.at(index), bytes))));
        }
        // Grows both lists by one after a new step and leaves their length alone otherwise.
        run.states.resize(now + 1);
        run.names.resize(now + 1);
        run.states[now] = bytes;
        run.names[now] = name;
        // Counts inputs, not steps: one that changed nothing counts too, so the history can be
        // shorter than the number of edits.
        ++run.edits;
        noEdits();
    };

    // A turn whose choice finds no target continues without counting, and the next turn draws
    // afresh.
    while (run.edits < edits && !QTest::currentTestFailed()) {
        const int programs = screen->programs->size();
        const int p = pick(programs);
        CLedProgram *program = p >= 0 ? screen->programs->at(p) : nullptr;
        const int regions = program ? program->regions->size() : 0;
        // The thresholds below act as weights out of 100, and a branch whose condition fails
        // passes its share on. With five regions, a choice of 12 is refused by the adding branch
        // and falls to the deleting one.
        const int choice = pick(100);
        // An empty project gets its first program whatever was drawn. A second comes only while
        // there is one and the choice is below 8.
        if (!program || (programs < 2 && choice < 8)) {
            edit(QStringLiteral("program"), [&] {
                clickItem(w.get(), -1, -1);
                clickAction(w.get(), w->ui->actionProgram);
            });
        } else if (regions == 0 || (regions < 5 && choice < 30)) {
            int kind = AllKinds.at(pick(AllKinds.size()));
            // Each run has its video, its pictures and its real-time region early on.
            if (findKind(LED_Type_Media).first < 0 && choice < 10)
                kind = LED_Type_Media;
            // A program with a video region or with music gets a picture region instead of a
            // video. The music edit below keeps the same rule from its side by skipping programs
            // with a video region.
            if (kind == LED_Type_Media && (program->hasMediaRegion() || program->bg_musicPlay))
                kind = LED_Type_Graphic;
            edit(QStringLiteral("add %1 to %2").arg(kindName(kind)).arg(p), [&] {
                clickItem(w.get(), p, -1);
                clickAction(w.get(), kindAction(w.get(), kind));
            });
        } else if (choice < 36) {
            const int r = pick(regions);
            edit(QStringLiteral("delete %1/%2").arg(p).arg(r), [&] {
                clickItem(w.get(), p, r);
                clickAction(w.get(), w->ui->actionDelete);
            });
        } else if (choice < 44) {
            const int r = pick(regions);
            if (program->regions->at(r)->type == LED_Type_RealTimeFresh)
                continue;
            const int x = pick(screen->Width / 2);
            edit(QStringLiteral("x of %1/%2 typed as %3").arg(p).arg(r).arg(x), [&] {
                clickItem(w.get(), p, r);
                typeInto(w->ui->sbPosX, x);
            });
        } else if (choice < 52) {
            const int r = pick(regions);
            CLedRegion *region = program->regions->at(r);
            if (region->type == LED_Type_RealTimeFresh)
                continue;
            // From -10 to 10 across and -5 to 5 down. A drag by 0,0 can come up, and the edit
            // lambda accepts an input that changes nothing.
            const QPoint by(pick(21) - 10, pick(11) - 5);
            edit(QStringLiteral("%1/%2 dragged by %3,%4").arg(p).arg(r).arg(by.x()).arg(by.y()), [&] {
                clickItem(w.get(), p, r);
                dragRegion(w.get(), region, by);
            });
        } else if (choice < 60) {
            edit(QStringLiteral("background of %1").arg(p), [&] {
                clickItem(w.get(), p, -1);
                // The first such edit of a program only switches the graphic background on; later
                // ones choose its picture. The music edit works in the same two stages.
                if (!w->ui->rbBackground_Graphic->isChecked()) {
                    // A radio button or check box reacts on its mark and label, not on its whole
                    // width, so the click goes near the left edge rather than to the centre.
                    QTest::mouseClick(w->ui->rbBackground_Graphic, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
                } else {
                    // The answer for the file chooser must be in place before the click that opens
                    // it.
                    openChoices << (pick(2) ? backdrop : pictures.at(1));
                    QTest::mouseClick(w->ui->btBGGraphicSelect, Qt::LeftButton);
                }
            });
        } else if (choice < 66) {
            if (program->hasMediaRegion())
                continue;
            edit(QStringLiteral("music of %1").arg(p), [&] {
                clickItem(w.get(), p, -1);
                if (!w->ui->cbBGMusic->isChecked()) {
                    QTest::mouseClick(w->ui->cbBGMusic, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
                } else {
                    openChoices << tune;
                    QTest::mouseClick(w->ui->btBGMusic, Qt::LeftButton);
                }
            });
        } else if (choice < 74) {
            const auto at = findKind(LED_Type_RealTimeFresh);
            if (at.first < 0)
                continue;
            edit(QStringLiteral("resource into %1/%2").arg(at.first).arg(at.second), [&] {
                clickItem(w.get(), at.first, at.second);
                QTest::mouseClick(w->ui->btAdd_rt_text, Qt::LeftButton);
            });
        } else if (choice < 86) {
            const auto at = findKind(LED_Type_Graphic);
            if (at.first < 0)
                continue;
            const QString picture = pictures.at(pick(pictures.size()));
            edit(QStringLiteral("%1 into %2/%3").arg(QFileInfo(picture).fileName()).arg(at.first).arg(at.second), [&] {
                clickItem(w.get(), at.first, at.second);
                openChoices << picture;
                QTest::mouseClick(w->ui->btAdd_graphic, Qt::LeftButton);
                // Other pictures end their input here and get only the common checks. The
                // photograph's copy is held for 1100 ms, which leaves time for the save below to
                // start before the copy is finished.
                if (picture != m_photo)
                    return;
                // Saved at once, while its copy is being made: the file names the copy all the
                // same, as a save once everything rests does.
                w->ui->actionSave->trigger();
                QTRY_VERIFY_WITH_TIMEOUT(!w->savePending(), 30000);
                // The file is read from disk directly here, so the project's writes must be over
                // first.
                waitForProjectWrites();
                const QByteArray atOnce = withoutSelection(readAll(ledPath(screen)));
                waitForRest(w.get());
                const QByteArray later = saved(w.get());
                QVERIFY2(atOnce == later, qPrintable(QStringLiteral("saved at once, the file differs at ") + firstDifference(later, atOnce)));
            });
        } else if (choice < 95) {
            const auto at = findKind(LED_Type_Media);
            if (at.first < 0)
                continue;
            edit(QStringLiteral("video into %1/%2").arg(at.first).arg(at.second), [&] {
                clickItem(w.get(), at.first, at.second);
                openChoices << clip;
                QTest::mouseClick(w->ui->btAdd_media, Qt::LeftButton);
            });
        } else {
            const auto at = findKind(LED_Type_Text);
            if (at.first < 0)
                continue;
            const QString words = QStringLiteral("Words %1").arg(pick(1000));
            edit(QStringLiteral("typed into %1/%2").arg(at.first).arg(at.second), [&] {
                clickItem(w.get(), at.first, at.second);
                QTextEdit *text = w->p_richEdit->textEdit;
                QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
                QTest::keyClicks(text, words);
                // Leaves the text region while still inside this input. Otherwise the first page
                // shown by noEdits would do so, where any step recorded would count as a failure.
                clickItem(w.get(), at.first, -1);
            });
        }
    }
    // Failures inside the lambdas do not leave this function, so it must stop here rather than
    // walk an incomplete list of states.
    if (QTest::currentTestFailed())
        return;
    // Printed before the walk, so that a failure there comes with its edits. mid(1) drops the
    // start, and each index shows the last edit that ended on it.
    qInfo("%s", qPrintable(QStringLiteral("edits: ") + QStringList(run.names.mid(1).toList()).join(QLatin1String("; "))));
    run.walk();
}

QTEST_MAIN(tst_HistoryInput)
#include "tst_historyinput.moc"
