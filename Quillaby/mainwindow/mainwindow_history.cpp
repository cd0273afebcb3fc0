// The edit history of each open project (undo and redo) and the Edit menu with its tool bar.
//
// A change is never described: after the operator's input has been handled, the current project's
// text is compared with the text the last step left, and a difference becomes one step holding
// both texts. Undo and redo rebuild the project from a text, so every kind of change (the tree's,
// the canvas's, every property page's and the dialogs') is covered by the same few lines. Building
// a large project's text takes a while, so keys for one page control are compared once they rest.
#include "mainwindow.h"

#include "busyguard.h"
#include "cledcanvasview.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "cledtable.h"
#include "language.h"
#include "mainwindowform.h"
#include "nextturn.h"
#include "pictureprep.h"
#include "uihelpers.h"
#include "appthreads.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVector>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// The control of a property page an input event belongs to: the outermost editing widget between
// the event's widget and the pages (a spin box for its line edit), named by its object name.
QString pageControl(QWidget *pages, QObject *watched)
{
    if (!watched->isWidgetType())
        return QString();
    QWidget *found = nullptr;
    for (QWidget *w = static_cast<QWidget *>(watched); w && w != pages; w = w->parentWidget()) {
        if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractSlider *>(w) || qobject_cast<QAbstractButton *>(w)
            || qobject_cast<QTextEdit *>(w))
            found = w;
        if (w->isWindow())
            return QString();
    }
    // A push button's clicks (add, delete, move) are each a step of its own: only edits of one
    // value in a row (keys, a slider's or spin box's steps, a check box) are one.
    if (auto *button = qobject_cast<QAbstractButton *>(found); button && !button->isCheckable())
        return QString();
    return found && pages->isAncestorOf(found) ? found->objectName() : QString();
}

// Whether a widget is this window or lies in it, also through popups and dialogs it opened.
bool belongsTo(QWidget *widget, const QWidget *window)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == window)
            return true;
    }
    return false;
}

// One worker reads the lines of the undo or redo under way: there is never more than one, and a
// restore given up lets its worker run out on its own.
CWorkerPool gRestorePool(1);

QThreadPool *restorePool()
{
    return gRestorePool.pool();
}

// Held while an undo or redo waits for its tables' lines, and let go with it: an import's block
// built meanwhile goes into its table after the step, as a step of its own (the step may read
// the table's program again from its text, and the block would go with the table).
std::shared_ptr<void> holdBuiltBlocks()
{
    CLedTableWidget::holdBuiltBlocks(true);
    return std::shared_ptr<void>(nullptr, [](void *) { CLedTableWidget::holdBuiltBlocks(false); });
}

// One worker puts a table's measured heights into the history text: one settle runs at a time.
CWorkerPool gSettlePool(1);

QThreadPool *settlePool()
{
    return gSettlePool.pool();
}

} // namespace

void MainWindow::initHistory()
{
    initZoom();
    m_recordTimer = new QTimer(this);
    m_recordTimer->setSingleShot(true);
    m_recordTimer->setInterval(0);
    connect(m_recordTimer, &QTimer::timeout, this, &MainWindow::recordPending);
    m_wideTimer = new QTimer(this);
    m_wideTimer->setSingleShot(true);
    connect(m_wideTimer, &QTimer::timeout, this, &MainWindow::continueWideRecord);
    // A picture made for down/ changes what the project's size counts, though not its text.
    // A text's, table's, clock's or count's pictures made ahead change no size: what they are
    // drawn from is in the recorded project and the count draws the same bytes when they are not
    // made yet.
    connect(CPicturePrep::instance(), &CPicturePrep::picturePrepared, this, &MainWindow::forgetProjectSize);
    connect(CLedTableMeasures::instance(), &CLedTableMeasures::linesMeasured, this, &MainWindow::settleMeasuredLines);

    actionUndo = new QAction(QIcon(QStringLiteral(":/png/images/undo.png")), QString::fromUtf8("撤销"), this);
    actionUndo->setObjectName(QStringLiteral("actionUndo"));
    actionUndo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    actionRedo = new QAction(QIcon(QStringLiteral(":/png/images/redo.png")), QString::fromUtf8("重做"), this);
    actionRedo->setObjectName(QStringLiteral("actionRedo"));
    actionRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(actionUndo, &QAction::triggered, this, &MainWindow::undoStep);
    connect(actionRedo, &QAction::triggered, this, &MainWindow::redoStep);

    actionCut = new QAction(QIcon(QStringLiteral(":/png/images/cut.png")), QString::fromUtf8("剪切"), this);
    actionCut->setObjectName(QStringLiteral("actionCut"));
    connect(actionCut, &QAction::triggered, this, &MainWindow::cutSelection);
    // Copy, cut and paste of programs and regions answer their keys on the tree and the canvas
    // only: everywhere else the keys stay the text fields' own.
    const struct
    {
        QAction *action;
        Qt::Key key;
    } clip[] = {{actionCut, Qt::Key_X}, {ui->actionCopy, Qt::Key_C}, {ui->actionPaste, Qt::Key_V}};
    for (const auto &c : clip) {
        c.action->setShortcut(QKeySequence(Qt::CTRL | c.key));
        c.action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        ui->twProgram->addAction(c.action);
        canvas->addAction(c.action);
    }

    menuEdit = new QMenu(QString::fromUtf8("编辑(&E)"), this);
    menuEdit->setObjectName(QStringLiteral("menu_E"));
    menuEdit->addAction(actionUndo);
    menuEdit->addAction(actionRedo);
    menuEdit->addSeparator();
    menuEdit->addAction(actionCut);
    menuEdit->addAction(ui->actionCopy);
    menuEdit->addAction(ui->actionPaste);
    menuEdit->addAction(ui->actionDelete);
    ui->menuBar->insertMenu(menuView->menuAction(), menuEdit);

    // Undo and redo have a bar of their own in the row of tool bars, as large as the others' and
    // named under their icons, before the bar that deletes and sends.
    // The row's pictures are 48 pixels square: the wider slots the bars kept for them (64 and 54)
    // were empty room beside short names, room the row needs for these two at 1024 pixels.
    for (QToolBar *bar : {ui->mainToolBar, ui->toolBar, ui->toolBar_2})
        bar->setIconSize(QSize(48, 48));
    toolBarEdit = new QToolBar(this);
    toolBarEdit->setObjectName(QStringLiteral("toolBarEdit"));
    toolBarEdit->setContextMenuPolicy(Qt::NoContextMenu);
    toolBarEdit->setIconSize(QSize(48, 48));
    toolBarEdit->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBarEdit->setFont(ui->toolBar->font());
    toolBarEdit->addAction(actionUndo);
    toolBarEdit->addAction(actionRedo);
    insertToolBar(ui->toolBar_2, toolBarEdit);

    // Every action may change a project (tests and menus trigger them without a click). Runs
    // after the unbuilt actions were marked: this connection is no function of the action.
    // The edits of the tree's selection change the program shown, or add or remove programs, and
    // no other program: after them only the programs shown are written anew, as after a click.
    // Any other action may change any program.
    const QSet<QAction *> local = {ui->actionProgram, ui->actionMedia,       ui->actionText,  ui->actionClock,
                                   ui->actionPic,     ui->actionTime,        ui->actionTemperature, ui->actionHumid,
                                   ui->actionTable,   ui->actionRTFresh,     ui->actionDelete, ui->actionUp,
                                   ui->actionDown,    ui->actionCopy,        ui->actionPaste,  actionCut};
    // Saving changes no program (it may sort them by number, which moves their parts whole).
    // Nor does a Send before it has saved the project; what it does after (its export) is marked
    // by the Send itself (markWideChange), so that its save needs no program written but those
    // shown since the last record.
    const QSet<QAction *> saving = {ui->actionSave, ui->actionSaveAs, ui->actionSend};
    for (QAction *action : findChildren<QAction *>()) {
        if (action != actionUndo && action != actionRedo)
            connect(action, &QAction::triggered, m_recordTimer,
                    [this, action, wide = !local.contains(action) && !saving.contains(action)] {
                // Typing not yet recorded ends here (an action called without a click or key).
                if (m_typing)
                    recordPending();
                if (wide)
                    m_wideChange = true;
                // Names the step the action makes, if it makes one.
                m_stepAction = action->text();
                m_stepAction.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
                m_stepAction.remove(QLatin1Char('&'));
                m_recordTimer->start();
            });
    }
    // Typing in a field ends where the focus leaves it.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (m_typing)
            recordPending();
    });
    refreshEditActions();
}

namespace {
// The screen size a project's pictures were last asked for at (MainWindow::prepareChangedPrograms).
constexpr char PicturesAskedSizeProperty[] = "picturesAskedSize";

// How the program's kept part of the history text was made with its long texts, when it was made
// so; empty otherwise.
CLedProgram::HistoryShape shapeOfPart(const CLedProgram *program)
{
    const CLedProgram::HistoryShape &shape = program->historyShape;
    const bool shaped = !shape.part.isEmpty() && program->historyText.isSharedWith(shape.part);
    return shaped ? shape : CLedProgram::HistoryShape();
}
} // namespace

CProjectHistory *MainWindow::history(CLedScreen *screen) const
{
    if (!screen)
        screen = curScreen();
    return screen ? screen->findChild<CProjectHistory *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void MainWindow::startHistory(CLedScreen *screen)
{
    if (!screen || history(screen))
        return;
    auto *h = new CProjectHistory(screen, screen->historyXml());
    h->restore = [this](CLedScreen *s, const QString &xml, const ProjectPlace &place) { restoreProject(s, xml, place); };
    connect(h, &QUndoStack::indexChanged, this, &MainWindow::refreshEditActions);
    connect(h, &QUndoStack::cleanChanged, this, &MainWindow::refreshEditActions);
    // An opened project's pictures are made for down/ while the operator works on it; a step
    // later asks again only for the programs it changed.
    CPicturePrep::instance()->prepareScreen(screen);
    for (CLedProgram *program : qAsConst(*screen->programs)) {
        program->picturesAskedFor = program->historyText;
        program->picturesAskedShape = shapeOfPart(program);
    }
    screen->setProperty(PicturesAskedSizeProperty, QSize(screen->Width, screen->Height));
}

ProjectPlace MainWindow::currentPlace() const
{
    ProjectPlace place;
    QTreeWidgetItem *item = ui->twProgram->currentItem();
    if (!item)
        return place;
    switch (getItemLevel(item)) {
    case 1:
        place.program = item->parent()->indexOfChild(item);
        break;
    case 2:
        place.program = item->parent()->parent()->indexOfChild(item->parent());
        place.region = item->parent()->indexOfChild(item);
        break;
    default:
        break;
    }
    return place;
}

bool MainWindow::noticeInput(QObject *watched, QEvent *event)
{
    if (!m_recordTimer)
        return true;
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::Shortcut:
        // Heights being taken beside the window are taken first: the input may change the
        // program or its part.
        if (m_pendingSettle.watcher)
            finishSettle();
        // An undo or redo waiting for its tables' lines is made before the input reaches the
        // project: a click, a key, another undo or a close find the project it leaves. The
        // window's own input comes to its QWindow first, before a widget is chosen for it; an
        // event sent straight to a widget of a program the restore replaced goes nowhere.
        if (m_pendingRestore.watcher) {
            const QPointer<QObject> alive(watched);
            finishRestore();
            if (!alive)
                return false;
        }
        // What an action or dialog changed is a step of its own, before this input is handled
        // (not an input inside a dialog or a wait: the record waits for their end).
        if (m_wideRecord.active && !m_wideRecord.check && !QApplication::activeModalWidget() && !CBusyState::busy())
            finishWideRecord();
        // Anything else the operator does ends a run of typing before it is handled: the run is
        // recorded as it stands, at the place and in the project where it was typed. A key for
        // the field itself goes on with the run.
        if (m_typing && !(type == QEvent::KeyPress && pageControl(ui->swProgram, watched) == m_pendingField))
            recordPending();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
        break;
    default:
        return true;
    }
    if (!watched->isWidgetType() || !belongsTo(static_cast<QWidget *>(watched), this))
        return true;
    const QString field = pageControl(ui->swProgram, watched);
    const bool typed = type == QEvent::KeyRelease && !field.isEmpty();
    if (m_typing) {
        // The typed key reaches the field's parents too; they name no control and end nothing.
        if (type == QEvent::KeyRelease && field.isEmpty())
            return true;
        if (!typed || field != m_pendingField)
            recordPending();
    }
    // The same event reaches the control's parents too; they name no control and change nothing.
    if (!field.isEmpty() && m_recordTimer->isActive() && field != m_pendingField)
        recordPending();
    if (!field.isEmpty() || !m_recordTimer->isActive())
        m_pendingField = field;
    if (typed) {
        // Keys in one field are recorded once the typing rests, the focus moves on or anything
        // else is done: building a large project's text on every key would hold up the typing.
        m_typing = true;
        m_recordTimer->start(typingPauseMs);
        return true;
    }
    m_recordTimer->start();
    return true;
}

bool MainWindow::historyWorkPending() const
{
    return m_typing || m_wideChange || m_wideRecord.active || (m_recordTimer && m_recordTimer->isActive())
           || m_pendingRestore.watcher || m_pendingSettle.watcher || !m_measuredMeanwhile.isEmpty()
           || m_measuredTurnStarted || !m_pendingPastes.isEmpty() || m_tableLoad;
}

bool MainWindow::waitMayChangePrograms()
{
    // A Send waiting for its pictures changes no program, and what it does after its save is
    // marked by it; anything else that waits, and a dialog, may change any program.
    if (QApplication::activeModalWidget())
        return true;
    return CBusyState::busy() && CBusyState::runningWork() != QStringList{BusyWork::Send};
}

void MainWindow::markWideChange()
{
    m_wideChange = true;
    if (m_recordTimer && !m_recordTimer->isActive())
        m_recordTimer->start();
}

void MainWindow::recordPending()
{
    finishRestore();
    // A dialog or a wait is still running inside the handler: its change is recorded once it is
    // done, not half-way.
    if (QApplication::activeModalWidget() || CBusyState::busy()) {
        // The operator's input during a Send's wait reaches the programs shown, as any other.
        if (waitMayChangePrograms())
            m_wideChange = true;
        m_recordTimer->start(100);
        return;
    }
    m_recordTimer->setInterval(0);
    m_recordTimer->stop();
    if (m_typing)
        commitFieldEdit();
    m_typing = false;
    const QString field = m_pendingField;
    m_pendingField.clear();
    if (std::exchange(m_wideChange, false))
        startWideRecord(field);
    else
        recordChange(field, true);
}

void MainWindow::startWideRecord(const QString &field)
{
    // A check of parts an undo took from its text is taken over: every program is written anew.
    if (m_wideRecord.active && m_wideRecord.check)
        dropPartCheck();
    if (m_wideRecord.active)
        finishWideRecord();
    CLedScreen *screen = curScreen();
    if (!history(screen))
        return;
    m_wideRecord.screen = screen;
    m_wideRecord.programs.clear();
    m_wideRecord.programs.reserve(screen->programs->size());
    for (CLedProgram *p : qAsConst(*screen->programs))
        m_wideRecord.programs.append(p);
    m_wideRecord.next = 0;
    m_wideRecord.field = field;
    m_wideRecord.check = false;
    m_wideRecord.mismatch = false;
    m_wideRecord.active = true;
    // The first slice at once, and a small project whole: it is recorded before the action's
    // caller goes on, however busy the machine.
    const bool whole = recordSliceMs > 0 && screen->programs->size() <= WholeRecordPrograms;
    if (writeWidePrograms(whole ? -1 : recordSliceMs))
        finishWideRecord();
    else
        m_wideTimer->start(0);
}

QVector<QPointer<CLedProgram>> MainWindow::dropPartCheck()
{
    QVector<QPointer<CLedProgram>> left;
    if (!m_wideRecord.active || !m_wideRecord.check)
        return left;
    m_wideTimer->stop();
    left = m_wideRecord.programs.mid(m_wideRecord.next);
    m_wideRecord.programs.clear();
    m_wideRecord.screen = nullptr;
    m_wideRecord.active = false;
    m_wideRecord.check = false;
    return left;
}

void MainWindow::startPartCheck(CLedScreen *screen, const QVector<QPointer<CLedProgram>> &programs)
{
    if (m_wideRecord.active)
        finishWideRecord();
    if (!screen || programs.isEmpty())
        return;
    m_wideRecord.screen = screen;
    m_wideRecord.programs = programs;
    m_wideRecord.next = 0;
    m_wideRecord.field.clear();
    m_wideRecord.check = true;
    m_wideRecord.mismatch = false;
    m_wideRecord.active = true;
    m_wideTimer->start(0);
}

bool MainWindow::writeWidePrograms(int budgetMs)
{
    finishSettle();
    CLedScreen *screen = m_wideRecord.screen;
    if (!screen)
        return true;
    QElapsedTimer clock;
    clock.start();
    while (m_wideRecord.next < m_wideRecord.programs.size()) {
        CLedProgram *program = m_wideRecord.programs.at(m_wideRecord.next++);
        if (program && screen->programs->contains(program)) {
            const QString taken = program->historyText;
            screen->rebuildHistoryText(program);
            if (m_wideRecord.check && program->historyText != taken)
                m_wideRecord.mismatch = true;
        }
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
            return m_wideRecord.next >= m_wideRecord.programs.size();
    }
    return true;
}

void MainWindow::continueWideRecord()
{
    if (!m_wideRecord.active)
        return;
    // A dialog or a wait began meanwhile: it may change any program, the ones written already too.
    // The record starts over once it is done.
    if (!m_wideRecord.check && (QApplication::activeModalWidget() || CBusyState::busy())) {
        m_wideRecord.next = 0;
        m_wideTimer->start(100);
        return;
    }
    if (writeWidePrograms(recordSliceMs))
        finishWideRecord();
    else
        m_wideTimer->start(0);
}

void MainWindow::finishWideRecord()
{
    if (!m_wideRecord.active)
        return;
    m_wideTimer->stop();
    writeWidePrograms(-1);
    m_wideRecord.active = false;
    m_wideRecord.programs.clear();
    CLedScreen *screen = m_wideRecord.screen;
    const QString field = std::exchange(m_wideRecord.field, QString());
    m_wideRecord.screen = nullptr;
    if (m_wideRecord.check) {
        // A program that reads otherwise than the text it was taken from: what the project now
        // makes is what later changes are compared with, as after a project read whole. Not while
        // a change of the operator's waits for its record: the project holds that change too, and
        // taking it as settled would leave the change without a step; its record takes the text.
        CProjectHistory *h = screen ? history(screen) : nullptr;
        const bool changePending = m_typing || m_wideChange || (m_recordTimer && m_recordTimer->isActive());
        if (m_wideRecord.mismatch && h && !changePending) {
            qDebug() << Q_FUNC_INFO << "a program put back in place reads otherwise than the step's text";
            h->settle(screen->historyXml(true));
        }
        return;
    }
    // Programs added since were never written and are written now; the others hold their text.
    if (screen && screen == curScreen())
        recordChange(field, true);
}

void MainWindow::settleMeasuredLines(CLedTableWidget *table)
{
    // One table's heights at a time, in the order they came.
    finishSettle();
    // The project may be rebuilt from a step's text any moment: taken once it is. Measured while
    // an undo or redo rebuilds the project (its page shows the region's size): taken once the
    // restore has settled on the text it made, from the event loop.
    if (m_pendingRestore.watcher || m_restoring) {
        if (!m_measuredMeanwhile.contains(table))
            m_measuredMeanwhile.append(table);
        if (!m_pendingRestore.watcher)
            settleMeasuredInTurns();
        return;
    }
    // A change not recorded yet takes the heights into its own step.
    if (m_typing || m_wideChange || (m_wideRecord.active && !m_wideRecord.check) || (m_recordTimer && m_recordTimer->isActive())
        || CBusyState::busy())
        return;
    for (CLedScreen *screen : qAsConst(*gScreenList)) {
        CProjectHistory *h = history(screen);
        if (!h)
            continue;
        for (CLedProgram *program : qAsConst(*screen->programs)) {
            for (CLedRegion *region : qAsConst(*program->regions)) {
                if (region->itemWidget != table)
                    continue;
                // The heights are what the table's picture measured, not an edit: an undo that
                // took back only them would seem to do nothing, and the next render would
                // measure them again. Where the rest of the program's part is what it writes now,
                // only the heights are put in. A long part is searched and copied with them on a
                // worker, and the project's text put together with it there: the history takes
                // them once it is done (finishSettle).
                const bool beside = program->historyText.size() > settleInlineChars;
                auto work = std::make_shared<TableHeightsWork>();
                if (beside && screen->beginTableHeights(program, table, work.get(), true)) {
                    auto *watcher = new QFutureWatcher<void>(this);
                    m_pendingSettle = {screen, program, table, h->settled, work, watcher};
                    connect(watcher, &QFutureWatcher<void>::finished, this, &MainWindow::finishSettle);
                    watcher->setFuture(QtConcurrent::run(settlePool(), [work] { work->run(); }));
                    return;
                }
                if (beside || !screen->takeTableHeights(program, table))
                    screen->rebuildHistoryText(program);
                h->settle(screen->historyXml(true));
                return;
            }
        }
    }
}

void MainWindow::recordChange(const QString &field)
{
    recordChange(field, false);
}

void MainWindow::recordChange(const QString &field, bool narrow, bool prepareAhead, ProjectSkeleton *skeleton)
{
    if (m_restoring)
        return;
    finishRestore();
    // An action's record still writing programs is a step before this one. A check of parts an
    // undo took from its text goes on: a part it finds otherwise makes the history take the text
    // then, also after this step.
    if (m_wideRecord.active && !m_wideRecord.check)
        finishWideRecord();
    // A run of typing not yet recorded is a step of its own field, before whatever comes now.
    if (m_typing && field != m_pendingField) {
        commitFieldEdit();
        m_typing = false;
        m_recordTimer->setInterval(0);
        m_recordTimer->stop();
        recordChange(std::exchange(m_pendingField, QString()), narrow);
    }
    CLedScreen *screen = curScreen();
    CProjectHistory *h = history(screen);
    if (!h)
        return;
    // The operator's clicks and keys reach the program shown and, through the pages, its
    // regions; a program the canvas stopped showing since was written anew when it was left
    // (CLedScreen::setCurProgram). Everything else may have changed any program.
    if (!narrow)
        screen->forgetHistoryTexts();
    else if (CLedProgram *shown = screen->curProgram())
        shown->historyText.clear();
    const QString now = screen->historyXml(true, skeleton);
    const ProjectPlace place = currentPlace();
    const QString before = h->settled;
    // Where the text was made from the one before by putting in the programs that changed, what
    // lies around them is not compared again.
    const QPair<int, int> same = screen->takeSharedEnds(before, now);
    // Nothing changed: mostly the very text settled last time, compared at once; else only what
    // lies between the shared ends is compared.
    bool unchanged = now.isSharedWith(before);
    if (!unchanged && now.size() == before.size()) {
        const bool known = same.first + same.second <= now.size();
        const int from = known ? same.first : 0;
        const int chars = now.size() - from - (known ? same.second : 0);
        unchanged = QStringView(now).mid(from, chars) == QStringView(before).mid(from, chars);
    }
    if (unchanged) {
        h->settledPlace = place;
        m_stepAction.clear();
        return;
    }
    const QString key = field.isEmpty() ? QString() : field + QLatin1Char('@') + place.text();
    const ProjectPlace placeBefore = h->settledPlace;
    h->settled = now;
    h->settledPlace = place;
    h->record(before, placeBefore, now, place, key, same.first, same.second);
    h->nameLastStep(stepName(place));
    m_stepAction.clear();
    refreshEditActions();
    // The project's size shown on its page changes with it.
    if (ui->swProgram->currentWidget() == ui->pageScreenParam)
        startProjectSize(screen);
    // A picture added or replaced, or the screen resized: its file for down/ is made now, not at
    // the Send (many programs asked for in turns between the window's events).
    if (prepareAhead)
        prepareChangedPrograms(screen);
}

void MainWindow::prepareChangedPrograms(CLedScreen *screen)
{
    // A program's pictures follow from what its part of the text holds (its regions' settings and
    // sizes, a text region's text, the files named) and from the screen's size (a picture region's
    // and a background's are stored at most that large), and each part just recorded is the
    // program's text. A part kept since the last question is the very same string, compared at
    // once.
    const QSize size(screen->Width, screen->Height);
    const bool resized = screen->property(PicturesAskedSizeProperty).toSize() != size;
    screen->setProperty(PicturesAskedSizeProperty, size);
    QVector<CLedProgram *> changed;
    for (CLedProgram *program : qAsConst(*screen->programs)) {
        const QString &part = program->historyText;
        // A part made with long texts is compared by its text with stand-ins and its texts, when
        // the part asked for was made so too: a move beside a text of 64 MiB compared the text.
        const CLedProgram::HistoryShape shape = shapeOfPart(program);
        const CLedProgram::HistoryShape &asked = program->picturesAskedShape;
        const bool same = part.isSharedWith(program->picturesAskedFor)
                          || (!shape.part.isEmpty() && !asked.part.isEmpty() && program->picturesAskedFor.isSharedWith(asked.part)
                                  ? shape.madeAlike(asked)
                                  : part == program->picturesAskedFor);
        if (!resized && !part.isEmpty() && same)
            continue;
        program->picturesAskedFor = part;
        program->picturesAskedShape = shape;
        changed.append(program);
    }
    if (!changed.isEmpty())
        CPicturePrep::instance()->prepareProgramsInTurns(screen, changed);
}

bool MainWindow::recordForSave(CLedScreen *screen, bool prepareAhead, ProjectSkeleton *skeleton)
{
    finishRestore();
    if (m_restoring || !screen || screen != curScreen() || !history(screen))
        return false;
    // The save writes the programs' parts: each must be proven first.
    if (m_wideRecord.active)
        finishWideRecord();
    // Sorted first, as the save sorts them: the change and the new order are one step.
    screen->sortPrograms();
    // A dialog still open, a wait under way or an action whose record is pending may have changed
    // any program; otherwise only the programs shown since the last record can have. A Send's own
    // wait is none of these: it has changed no program when it saves (the save before its export),
    // and a Send's save writes no more programs at once than a click's record does.
    const bool waiting = waitMayChangePrograms();
    const bool wide = m_wideChange || waiting;
    if (!waiting)
        m_wideChange = false;
    recordChange(QString(), !wide, prepareAhead, skeleton);
    return true;
}

void MainWindow::markSaved(CLedScreen *screen, bool recorded)
{
    finishRestore();
    CProjectHistory *h = history(screen);
    if (recorded && h) {
        // Recorded just before its bytes were made (recordForSave), and nothing ran in between:
        // the settled text is the project as written. Building the text again to find that out
        // held the window as long as the record did for a large project.
        h->setClean();
        refreshEditActions();
        return;
    }
    if (screen == curScreen())
        recordChange();
    if (h) {
        // Changes not yet recorded (a project that is not current) are saved with this state.
        h->settle(screen->historyXml());
        h->setClean();
    }
    refreshEditActions();
}

void MainWindow::commitFieldEdit()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !ui->swProgram->isAncestorOf(focus))
        return;
    QAbstractSpinBox *box = nullptr;
    QLineEdit *edit = nullptr;
    for (QWidget *w = focus; w && w != ui->swProgram; w = w->parentWidget()) {
        if (auto *b = qobject_cast<QAbstractSpinBox *>(w))
            box = b;
        else if (auto *e = qobject_cast<QLineEdit *>(w); e && !box)
            edit = e;
    }
    // The field's own end of editing runs again when the focus leaves it; it writes the same.
    if (box) {
        box->interpretText();
        emit box->editingFinished();
    } else if (edit && edit->isModified()) {
        edit->setModified(false);
        emit edit->editingFinished();
    }
}

void MainWindow::undoStep()
{
    // While a wait runs, the operator's latest change is not recorded yet (recordPending waits for
    // its end): a step taken now would pass it by and lose it. The actions are disabled then.
    if (CBusyState::busy())
        return;
    finishRestore();
    recordPending();
    CProjectHistory *h = history();
    if (h && h->canUndo())
        h->undo();
}

void MainWindow::redoStep()
{
    if (CBusyState::busy())
        return;
    finishRestore();
    recordPending();
    CProjectHistory *h = history();
    if (h && h->canRedo())
        h->redo();
}

void MainWindow::restoreProject(CLedScreen *screen, const QString &xml, const ProjectPlace &place)
{
    // One restore at a time, in the order asked for.
    finishRestore();
    if (gScreenList->indexOf(screen) < 0)
        return;
    // An action's record still writing programs ends before anything is read (without its step,
    // as the undo or redo takes the project elsewhere). A check of parts an earlier undo or redo
    // took from its text goes on until the project is rebuilt.
    if (m_wideRecord.active && !(m_wideRecord.check && m_wideRecord.screen == screen)) {
        m_restoring = true;
        finishWideRecord();
        m_restoring = false;
    }
    std::shared_ptr<CHistoryTableLines> lines = screen->historyTableLines(xml);
    if (!lines || lines->chars() <= restoreInlineChars) {
        if (lines)
            lines->read();
        applyRestore(screen, xml, place, lines.get());
        return;
    }
    // The project stays as it is meanwhile: the window's events go on, and anything that would
    // reach the project makes the restore first (finishRestore).
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto *watcher = new QFutureWatcher<void>(this);
    m_pendingRestore = {screen, xml, place, lines, abandoned, watcher, holdBuiltBlocks()};
    connect(watcher, &QFutureWatcher<void>::finished, this, &MainWindow::finishRestore);
    watcher->setFuture(QtConcurrent::run(restorePool(), [lines, abandoned] {
        // Given up meanwhile: what was read is let go here, not on the window's thread.
        lines->read(abandoned.get());
    }));
}

void MainWindow::finishSettle()
{
    if (!m_pendingSettle.watcher)
        return;
    PendingSettle pending = std::exchange(m_pendingSettle, PendingSettle());
    auto *watcher = static_cast<QFutureWatcher<void> *>(pending.watcher);
    watcher->disconnect(this);
    // Not started yet: run here, without waiting for the worker.
    watcher->waitForFinished();
    watcher->deleteLater();
    CLedScreen *screen = pending.screen;
    CLedProgram *program = pending.program;
    CLedTableWidget *table = pending.table;
    CProjectHistory *h = screen && gScreenList->contains(screen) ? history(screen) : nullptr;
    if (!h || !program || !table || !screen->programs->contains(program))
        return;
    // Every change of the history's text takes the heights first: a text settled otherwise
    // meanwhile is not taken back.
    if (!h->settled.isSharedWith(pending.settled)) {
        qDebug() << Q_FUNC_INFO << "the history's text changed while a table's heights were taken";
        return;
    }
    QString text;
    if (screen->endTableHeights(program, table, *pending.work, &text)) {
        h->settle(text.isNull() ? screen->historyXml(true) : text);
        return;
    }
    // The part does not hold the table's lines as written: the program is written anew, as when
    // the heights are taken at once, while the table holds the lines the heights came with.
    if (*table->p_tableData->LineList != pending.work->lines)
        return;
    screen->rebuildHistoryText(program);
    h->settle(screen->historyXml(true));
}

void MainWindow::finishRestore()
{
    finishSettle();
    if (!m_pendingRestore.watcher)
        return;
    PendingRestore pending = std::exchange(m_pendingRestore, PendingRestore());
    auto *watcher = static_cast<QFutureWatcher<void> *>(pending.watcher);
    watcher->disconnect(this);
    std::shared_ptr<CHistoryTableLines> lines = std::move(pending.lines);
    if (!watcher->isFinished()) {
        // The worker has not read them all yet: it is given up, and the lines are read here.
        pending.abandoned->store(true);
        lines = lines->unread();
        lines->read();
    }
    watcher->deleteLater();
    if (pending.screen && gScreenList->contains(pending.screen.data()))
        applyRestore(pending.screen, pending.xml, pending.place, lines.get());
    // Heights measured meanwhile are taken now, from the event loop, as the restore's own are.
    settleMeasuredInTurns();
    refreshEditActions();
}

void MainWindow::settleMeasuredInTurns()
{
    if (m_measuredTurnStarted || m_measuredMeanwhile.isEmpty())
        return;
    m_measuredTurnStarted = true;
    // One table a turn: each builds the project's text, which for a large project takes a while,
    // and a dozen tables measured during one undo took as many texts back to back.
    startNextTurn(this, [this] {
        m_measuredTurnStarted = false;
        // A restore waiting again takes them once it is made (finishRestore).
        if (m_pendingRestore.watcher || m_measuredMeanwhile.isEmpty())
            return;
        if (!m_restoring) {
            ++m_measuredLinesTurns;
            const QPointer<CLedTableWidget> table = m_measuredMeanwhile.takeFirst();
            if (table)
                settleMeasuredLines(table);
        }
        settleMeasuredInTurns();
    });
}

void MainWindow::applyRestore(CLedScreen *screen, const QString &xml, const ProjectPlace &place,
                              CHistoryTableLines *tableLines)
{
    const int index = gScreenList->indexOf(screen);
    QTreeWidgetItem *project = ui->twProgram->topLevelItem(index);
    if (index < 0 || !project)
        return;
    m_restoring = true;
    const int shownProgram = screen->curProgramIndex;
    connectTreeSelection(false);
    ui->twProgram->setCurrentItem(nullptr);
    followMediaPlayer(nullptr);
    // Parts an earlier undo or redo took from its text and are not proven yet: the check goes on
    // after this one (proving them now would hold the window as long as writing them did).
    QVector<QPointer<CLedProgram>> unproven;
    if (m_wideRecord.active && m_wideRecord.check && m_wideRecord.screen == screen)
        unproven = dropPartCheck();
    else if (m_wideRecord.active)
        finishWideRecord();
    // A change inside programs rebuilds only those programs; anything else the whole project.
    int first = 0, removed = 0, added = 0;
    QString made;
    bool partial = false;
    {
        // The text holds what the project's own files held then (a text region's text): reading
        // it gives it back to them.
        CLedRegion::HistoryScope fromHistory;
        partial = screen->restoreHistoryPrograms(xml, first, removed, added, made, tableLines);
        if (!partial) {
            screen->restoreHistoryXml(xml);
            made = screen->historyXml();
        }
    }
    // Programs whose regions were only put back in place kept the step's text as theirs: each is
    // written anew between the window's events to prove it, with those an earlier undo or redo
    // left unproven.
    const QList<CLedProgram *> taken = std::exchange(screen->partsTakenFromText, {});
    if (partial) {
        for (CLedProgram *p : taken)
            unproven.append(p);
        startPartCheck(screen, unproven);
    }
    CPicturePrep::instance()->prepareScreenInTurns(screen);
    if (CProjectHistory *h = history(screen)) {
        // What the readers made of the text is what later changes are compared with.
        h->settle(made);
        h->settledPlace = place;
    }
    project->setText(0, screen->Name);
    if (partial && removed + added > 4) {
        // Many items: taken out and put back at once, as one item at a time costs the tree a pass
        // over all its items each (the undo of a smaller screen replaces every program).
        QVector<bool> expanded;
        for (int i = 0; i < project->childCount(); ++i)
            expanded << project->child(i)->isExpanded();
        QList<QTreeWidgetItem *> items = project->takeChildren();
        for (int i = 0; i < removed; ++i) {
            delete items.takeAt(first);
            expanded.remove(first);
        }
        for (int i = 0; i < added; ++i) {
            items.insert(first + i, makeProgramItem(screen->programs->at(first + i)));
            expanded.insert(first + i, true);
        }
        project->addChildren(items);
        for (int i = 0; i < items.size(); ++i)
            items.at(i)->setExpanded(expanded.value(i, true));
    } else if (partial) {
        for (int i = 0; i < removed; ++i)
            delete project->takeChild(first);
        for (int i = 0; i < added; ++i) {
            QTreeWidgetItem *item = makeProgramItem(screen->programs->at(first + i));
            project->insertChild(first + i, item);
            item->setExpanded(true);
        }
    }
    if (partial) {
        // The programs kept read as the text says: their items name them so (a change made while
        // the project was not shown, and saved, may have left an item behind).
        for (int p = 0; p < project->childCount() && p < screen->programs->size(); ++p) {
            CLedProgram *program = screen->programs->at(p);
            QTreeWidgetItem *item = project->child(p);
            if (item->text(0) != program->Name)
                item->setText(0, program->Name);
            for (int r = 0; r < item->childCount() && r < program->regions->size(); ++r) {
                if (item->child(r)->text(0) != program->regions->at(r)->name)
                    item->child(r)->setText(0, program->regions->at(r)->name);
            }
        }
    } else {
        qDeleteAll(project->takeChildren());
        for (CLedProgram *program : *screen->programs) {
            QTreeWidgetItem *item = makeProgramItem(program);
            project->addChild(item);
            item->setExpanded(true);
        }
    }
    project->setExpanded(true);
    // The selection of the step, or as near to it as the project now allows.
    QTreeWidgetItem *target = project;
    if (place.program >= 0 && project->childCount() > 0) {
        target = project->child(qMin(place.program, project->childCount() - 1));
        if (place.region >= 0 && target->childCount() > 0)
            target = target->child(qMin(place.region, target->childCount() - 1));
    }
    if (gScreenList->at(index) != curScreen())
        gCurScreenIndex = -1;
    connectTreeSelection(true);
    ui->twProgram->setCurrentItem(target);
    // On the project's own item the canvas keeps showing the program it showed.
    if (target == project && screen->curProgramIndex < 0 && !screen->programs->isEmpty())
        screen->setCurProgram(qBound(0, shownProgram, screen->programs->size() - 1));
    m_restoring = false;
    // A paste into a program the step took away is dropped with its files now, not once they are
    // written (a redo brings the program back without it, as a delete does).
    dropOrphanPastes();
    refreshEditActions();
}

void MainWindow::refreshEditActions()
{
    if (!actionUndo)
        return;
    CProjectHistory *h = history();
    // Not while a wait runs: see undoStep.
    const bool idle = !CBusyState::busy();
    actionUndo->setEnabled(idle && h && h->canUndo());
    actionRedo->setEnabled(idle && h && h->canRedo());
    // The tips speak of the current project's next step each way, by name.
    const auto tip = [](bool can, const QString &step, const char *named, const QString &namedDefault,
                        const char *none, const QString &noneDefault) {
        if (!can)
            return langText(QLatin1String(none), noneDefault);
        return langText(QLatin1String(named), namedDefault).arg(step);
    };
    actionUndo->setToolTip(tip(h && h->canUndo(), h ? h->undoText() : QString(), "UndoStepTip", QStringLiteral("Undo: %1"),
                               "UndoNoneTip", QStringLiteral("Nothing to undo in this project")));
    actionRedo->setToolTip(tip(h && h->canRedo(), h ? h->redoText() : QString(), "RedoStepTip", QStringLiteral("Redo: %1"),
                               "RedoNoneTip", QStringLiteral("Nothing to redo in this project")));
    bool modified = false;
    for (CLedScreen *screen : *gScreenList) {
        CProjectHistory *other = history(screen);
        if (other && !other->isClean())
            modified = true;
    }
    if (modified != m_unsaved) {
        m_unsaved = modified;
        refreshTitle();
    }
}

QString MainWindow::stepName(const ProjectPlace &place) const
{
    // The item the step left selected, or the nearest one above it that is still there.
    QTreeWidgetItem *item = gCurScreenIndex >= 0 ? ui->twProgram->topLevelItem(gCurScreenIndex) : nullptr;
    if (item && place.program >= 0 && place.program < item->childCount()) {
        item = item->child(place.program);
        if (place.region >= 0 && place.region < item->childCount())
            item = item->child(place.region);
    }
    const QString where = item ? item->text(0) : QString();
    if (m_stepAction.isEmpty())
        return where;
    return where.isEmpty() ? m_stepAction : m_stepAction + QStringLiteral(" · ") + where;
}

void MainWindow::loadEditTexts()
{
    if (!menuEdit)
        return;
    menuEdit->setTitle(langText(QStringLiteral("Edit"), QString::fromUtf8("编辑")).trimmed() + QStringLiteral("(&E)"));
    menuView->setTitle(langText(QStringLiteral("View"), QString::fromUtf8("视图")).trimmed() + QStringLiteral("(&V)"));
    QString title = menuEdit->title();
    toolBarEdit->setWindowTitle(title.remove(QStringLiteral("(&E)")));
    refreshZoomActions();
    refreshEditActions();
}
