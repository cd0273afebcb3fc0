// Undo as an operator expects it of any editor, through the real window and its clicks and keys:
// every control of every page (the project's, the program's and the nine region kinds') changes
// the project by one step, and undo gives back the project as it was with the page showing it,
// the same item selected; redo gives the change back.
#include "projectfixture.h"

#include "cledcanvasview.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "projecthistory.h"

#include <functional>

namespace {

const QList<LED_Type_Edit> AllKinds = {LED_Type_Media, LED_Type_Text, LED_Type_Clock, LED_Type_Graphic, LED_Type_Timing,
                                       LED_Type_Temp,  LED_Type_Humid, LED_Type_Table, LED_Type_RealTimeFresh};

// Whether a widget is one the operator edits a value in (not a part of another such widget).
bool isEditor(QWidget *w)
{
    if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSlider *>(w))
        return !qobject_cast<QScrollBar *>(w);
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->isCheckable();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return !e->isReadOnly();
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return !t->isReadOnly();
    return false;
}

bool insideEditor(QWidget *w, QWidget *top)
{
    for (QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        if (isEditor(p))
            return true;
    }
    return false;
}

// A name for a control: its object name, or its class and its parent's name.
QString controlName(QWidget *w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    QString name = QLatin1String(w->metaObject()->className());
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty())
            return name + QLatin1String(" in ") + p->objectName();
    }
    return name;
}

// The editing controls the page shows now, in a fixed order.
QList<QWidget *> shownControls(QWidget *pages)
{
    QList<QWidget *> out;
    for (QWidget *w : pages->findChildren<QWidget *>()) {
        if (w->isVisible() && w->isEnabled() && isEditor(w) && !insideEditor(w, pages))
            out << w;
    }
    return out;
}

// What the page shows: every editing control's value, by name. The rich-text editor's font and
// style controls show the format where its cursor stands, no value of the project.
QStringList pageValues(QWidget *pages)
{
    QStringList out;
    for (QWidget *w : shownControls(pages)) {
        if (!qobject_cast<QTextEdit *>(w) && pages->findChild<CMyRichEdit *>() && pages->findChild<CMyRichEdit *>()->isAncestorOf(w))
            continue;
        QString v;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            v = b->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else if (auto *c = qobject_cast<QComboBox *>(w))
            v = QString::number(c->currentIndex()) + QLatin1Char(' ') + c->currentText();
        else if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
            v = s->text();
        else if (auto *s = qobject_cast<QAbstractSlider *>(w))
            v = QString::number(s->value());
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            v = e->text();
        else if (auto *t = qobject_cast<QTextEdit *>(w))
            v = t->toPlainText();
        out << controlName(w) + QLatin1Char('=') + v;
    }
    return out;
}

// Controls whose value is no setting of the project but the input of a button beside them: the
// times of a play period to add, the rectangle of a real-time area to add or change.
const QStringList &inputsForAButton()
{
    static const QStringList names = {QStringLiteral("tedtTimeOpen"),    QStringLiteral("tedtTimeClose"),
                                      QStringLiteral("sbPosX_rt_edit"),  QStringLiteral("sbPosY_rt_edit"),
                                      QStringLiteral("sbWidth_rt_edit"), QStringLiteral("sbHeight_rt_edit")};
    return names;
}

// The operator's edit of a control with the mouse or the keys; false for a control it cannot
// change (a radio button already on).
bool operate(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        if (qobject_cast<QRadioButton *>(w) && b->isChecked())
            return false;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
        return true;
    }
    w->setFocus(Qt::TabFocusReason);
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (c->count() < 2)
            return false;
        QTest::keyClick(c, c->currentIndex() + 1 < c->count() ? Qt::Key_Down : Qt::Key_Up);
        return true;
    }
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
        const QString was = s->text();
        QTest::keyClick(s, Qt::Key_Up);
        if (s->text() == was)
            QTest::keyClick(s, Qt::Key_Down);
        return true;
    }
    if (auto *s = qobject_cast<QAbstractSlider *>(w)) {
        QTest::keyClick(s, s->value() < s->maximum() ? Qt::Key_Right : Qt::Key_Left);
        return true;
    }
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        QTest::keyClick(e, Qt::Key_End);
        QTest::keyClicks(e, QStringLiteral("Qz"));
        return true;
    }
    if (auto *t = qobject_cast<QTextEdit *>(w)) {
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::keyClick(t, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(t, QStringLiteral("Hello"));
        return true;
    }
    return false;
}

} // namespace

class tst_UndoEveryPage : public QObject, public ProjectFixture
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

    void everyControlIsOneStep_data();
    void everyControlIsOneStep();
    void listButtonIsOneStep_data();
    void listButtonIsOneStep();
    void richTextEditIsOneStep_data();
    void richTextEditIsOneStep();
    void projectFileCarriesNoText();
    void closingKeepsWhatWasJustTyped_data();
    void closingKeepsWhatWasJustTyped();
    void canvasDragIsOneStep_data();
    void canvasDragIsOneStep();

private:
    // A shown window with one 256x128 project: its first program has a region of each kind but
    // video, the second a video region.
    MainWindow *window()
    {
        MainWindow *w = makeWindow();
        w->resize(1400, 900);
        w->show();
        if (!QTest::qWaitForWindowActive(w))
            return w;
        w->openProject(QString());
        gScreenList->last()->setScreenSize(256, 128);
        w->addProgram();
        for (LED_Type_Edit kind : AllKinds) {
            if (kind != LED_Type_Media && kind != LED_Type_RealTimeFresh)
                w->AddNewItem(kind);
        }
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
        w->addProgram();
        w->AddNewItem(LED_Type_Media);
        w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
        w->addProgram();
        w->AddNewItem(LED_Type_RealTimeFresh);
        return w;
    }
    static QTreeWidgetItem *itemAt(MainWindow *w, int program, int region)
    {
        QTreeWidgetItem *item = w->ui->twProgram->topLevelItem(0);
        if (program >= 0)
            item = item->child(program);
        if (item && region >= 0)
            item = item->child(region);
        return item;
    }
    // A click on the tree's item: ends whatever the operator was doing on the page.
    static void clickItem(MainWindow *w, QTreeWidgetItem *item)
    {
        QTreeWidget *tree = w->ui->twProgram;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
        QTest::qWait(5);
    }
};

void tst_UndoEveryPage::everyControlIsOneStep_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<int>("region");
    QTest::newRow("project") << -1 << -1;
    QTest::newRow("program") << 0 << -1;
    const char *names[] = {"text", "clock", "picture", "timing", "temperature", "humidity", "table"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(names[i]) << 0 << i;
    QTest::newRow("video") << 1 << 0;
    QTest::newRow("real-time") << 2 << 0;
}

void tst_UndoEveryPage::everyControlIsOneStep()
{
    QFETCH(int, program);
    QFETCH(int, region);
    std::unique_ptr<MainWindow> w(window());
    QVERIFY(w->isActiveWindow());
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    QTreeWidgetItem *item = itemAt(w.get(), program, region);
    QVERIFY(item);
    clickItem(w.get(), item);
    QCOMPARE(w->ui->twProgram->currentItem(), item);
    QWidget *pages = w->ui->swProgram;

    QStringList faults;
    const QList<QWidget *> controls = shownControls(pages);
    QVERIFY(!controls.isEmpty());
    for (QWidget *control : controls) {
        const QString name = controlName(control);
        if (!control->isVisible() || !control->isEnabled())
            continue;
        clickItem(w.get(), item);
        const QString before = screen->historyXml();
        const QStringList shownBefore = pageValues(pages);
        const int index = history->index();
        if (!operate(control))
            continue;
        clickItem(w.get(), item);
        const QString after = screen->historyXml();
        const QStringList shownAfter = pageValues(pages);
        if (after == before) {
            if (history->index() != index)
                faults << name + QLatin1String(": a step that changed nothing");
            // The page shows a change the project does not hold: the edit is lost with the next
            // selection, and no undo can take it back.
            if (shownAfter != shownBefore && !inputsForAButton().contains(name))
                faults << name + QLatin1String(": the page changed, the project not");
            continue;
        }
        if (history->index() != index + 1) {
            faults << name + QStringLiteral(": %1 steps").arg(history->index() - index);
            continue;
        }
        if (w->actionRedo->isEnabled())
            faults << name + QLatin1String(": redo left after a new change");
        w->actionUndo->trigger();
        runDeferredDeletes();
        if (screen->historyXml() != before)
            faults << name + QLatin1String(": undo gave another project");
        if (w->ui->twProgram->currentItem() != itemAt(w.get(), program, region))
            faults << name + QLatin1String(": undo selected another item");
        item = itemAt(w.get(), program, region);
        const QStringList shownUndone = pageValues(pages);
        if (shownUndone != shownBefore) {
            QStringList differ;
            for (int i = 0; i < shownUndone.size(); ++i) {
                if (shownUndone.at(i) != shownBefore.value(i))
                    differ << shownBefore.value(i) + QLatin1String(" -> ") + shownUndone.at(i);
            }
            faults << name + QLatin1String(": the page after undo shows ") + differ.join(QLatin1String(", "));
        }
        w->actionRedo->trigger();
        runDeferredDeletes();
        if (screen->historyXml() != after)
            faults << name + QLatin1String(": redo gave another project");
        item = itemAt(w.get(), program, region);
        if (pageValues(pages) != shownAfter)
            faults << name + QLatin1String(": the page after redo differs");
        w->actionUndo->trigger();
        runDeferredDeletes();
        item = itemAt(w.get(), program, region);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// ---- the lists of a page -----------------------------------------------------------------------

namespace {

// Brings the tab or stacked page that holds a control to the front, as the operator would.
void reveal(QWidget *w)
{
    for (QWidget *p = w; p && p->parentWidget(); p = p->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(p->parentWidget())) {
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                tabs->setCurrentWidget(p);
        }
    }
}

// A button of the page, shown and clicked.
void clickButton(MainWindow *w, const QString &name)
{
    auto *b = w->findChild<QAbstractButton *>(name);
    QVERIFY2(b, qPrintable(name));
    reveal(b);
    QVERIFY2(b->isVisible() && b->isEnabled(), qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

} // namespace

using PageStep = std::function<void(tst_UndoEveryPage *, MainWindow *)>;
Q_DECLARE_METATYPE(PageStep)

void tst_UndoEveryPage::listButtonIsOneStep_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<int>("region");
    // What the list holds before the button is clicked, made through the page as well.
    QTest::addColumn<PageStep>("prepare");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("list");
    const auto click = [](MainWindow *w, const char *name) { clickButton(w, QLatin1String(name)); };
    const auto pictures = [=](tst_UndoEveryPage *t, MainWindow *w) {
        for (const char *name : {"one.png", "two.png"}) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(name[0] == 'o' ? Qt::red : Qt::blue);
            QVERIFY(image.save(QDir::current().absoluteFilePath(QLatin1String(name))));
            t->openChoices << QDir::current().absoluteFilePath(QLatin1String(name));
            click(w, "btAdd_graphic");
        }
        w->ui->listWidgetGraphic->setCurrentRow(0);
    };
    const auto nothing = [](tst_UndoEveryPage *, MainWindow *) {};
    const auto periods = [=](tst_UndoEveryPage *, MainWindow *w) {
        if (!w->ui->cbPeriod->isChecked())
            click(w, "cbPeriod");
    };
    const auto period = [=](tst_UndoEveryPage *t, MainWindow *w) {
        periods(t, w);
        click(w, "btAddPeriod");
        w->ui->lstPeriod->setCurrentRow(0);
    };
    const auto realTime = [=](tst_UndoEveryPage *, MainWindow *w) {
        click(w, "btAdd_rt_text");
        click(w, "btAdd_rt_text");
        w->ui->sbWidth_rt_edit->setValue(20);
        w->ui->sbHeight_rt_edit->setValue(10);
        click(w, "btAdd_rect");
        w->ui->sbPosX_rt_edit->setValue(30);
        click(w, "btAdd_rect");
        w->ui->listWidgetRTRes->setCurrentRow(0);
        w->ui->listWidgetRTRect->setCurrentRow(0);
    };
    QTest::newRow("period added") << 0 << -1 << PageStep(periods) << "btAddPeriod" << "lstPeriod";
    QTest::newRow("period deleted") << 0 << -1 << PageStep(period) << "btDeletePeriod" << "lstPeriod";
    QTest::newRow("picture deleted") << 0 << 2 << PageStep(pictures) << "btDelete_graphic" << "listWidgetGraphic";
    QTest::newRow("picture moved down") << 0 << 2 << PageStep(pictures) << "btMoveDown_graphic" << "listWidgetGraphic";
    QTest::newRow("picture picked, then deleted") << 0 << 2 << PageStep([=](tst_UndoEveryPage *t, MainWindow *w) {
        pictures(t, w);
        // Picking a picture, and the preview moving on, changes nothing of the project.
        w->ui->listWidgetGraphic->setCurrentRow(1);
        QTest::qWait(20);
    }) << "btDelete_graphic" << "listWidgetGraphic";
    QTest::newRow("real-time text added") << 2 << 0 << PageStep(nothing) << "btAdd_rt_text" << "listWidgetRTRes";
    QTest::newRow("real-time resource deleted") << 2 << 0 << PageStep(realTime) << "btDelete_rtRes" << "listWidgetRTRes";
    QTest::newRow("real-time area added") << 2 << 0 << PageStep(realTime) << "btAdd_rect" << "listWidgetRTRect";
    QTest::newRow("real-time area deleted") << 2 << 0 << PageStep(realTime) << "btDelete_rect" << "listWidgetRTRect";
    QTest::newRow("real-time area moved down") << 2 << 0 << PageStep(realTime) << "btMoveDown_rt_rect" << "listWidgetRTRect";
    QTest::newRow("real-time task added") << 2 << 0 << PageStep(realTime) << "btAdd_rt_task" << "listWidgetRTTask";
}

// The buttons beside a page's lists (pictures, play periods, real-time resources, areas and tasks)
// change the project by one step each, and undo gives back the project and the list shown.
void tst_UndoEveryPage::listButtonIsOneStep()
{
    QFETCH(int, program);
    QFETCH(int, region);
    QFETCH(PageStep, prepare);
    QFETCH(QString, button);
    QFETCH(QString, list);
    std::unique_ptr<MainWindow> w(window());
    QVERIFY(w->isActiveWindow());
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    clickItem(w.get(), itemAt(w.get(), program, region));
    prepare(this, w.get());
    if (QTest::currentTestFailed())
        return;
    clickItem(w.get(), itemAt(w.get(), program, region));
    auto *shown = w->findChild<QListWidget *>(list);
    QVERIFY(shown);
    auto rows = [&] {
        QStringList texts;
        for (int i = 0; i < shown->count(); ++i)
            texts << shown->item(i)->text();
        return texts;
    };
    const QStringList rowsBefore = rows();
    const QString before = screen->historyXml();
    const int index = history->index();

    clickButton(w.get(), button);
    if (QTest::currentTestFailed())
        return;
    clickItem(w.get(), itemAt(w.get(), program, region));
    const QString after = screen->historyXml();
    QVERIFY2(after != before, "the button changed nothing");
    QCOMPARE(history->index(), index + 1);
    const QStringList rowsAfter = rows();

    w->actionUndo->trigger();
    runDeferredDeletes();
    QCOMPARE(screen->historyXml(), before);
    QCOMPARE(w->ui->twProgram->currentItem(), itemAt(w.get(), program, region));
    QCOMPARE(rows(), rowsBefore);
    w->actionRedo->trigger();
    runDeferredDeletes();
    QCOMPARE(screen->historyXml(), after);
    QCOMPARE(rows(), rowsAfter);
}

// ---- the text of a text region ------------------------------------------------------------------

using TextEdit = std::function<void(MainWindow *, QTextEdit *)>;
Q_DECLARE_METATYPE(TextEdit)

void tst_UndoEveryPage::richTextEditIsOneStep_data()
{
    QTest::addColumn<TextEdit>("edit");
    QTest::addColumn<QString>("shown");
    auto toolButton = [](MainWindow *w, QAction *action) {
        QToolButton *button = nullptr;
        for (QToolBar *bar : w->p_richEdit->findChildren<QToolBar *>()) {
            if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
                button = b;
        }
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    QTest::newRow("words typed") << TextEdit([](MainWindow *, QTextEdit *t) {
        QTest::keyClick(t, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(t, QStringLiteral(" and three more words"));
    }) << "Start here and three more words";
    QTest::newRow("a new line") << TextEdit([](MainWindow *, QTextEdit *t) {
        QTest::keyClick(t, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(t, Qt::Key_Return);
        QTest::keyClicks(t, QStringLiteral("Next"));
    }) << "Start here\nNext";
    QTest::newRow("all deleted") << TextEdit([](MainWindow *, QTextEdit *t) {
        QTest::keyClick(t, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(t, Qt::Key_Delete);
    }) << "";
    QTest::newRow("bold over all") << TextEdit([=](MainWindow *w, QTextEdit *t) {
        QTest::keyClick(t, Qt::Key_A, Qt::ControlModifier);
        toolButton(w, w->p_richEdit->actionBold);
    }) << "Start here";
    QTest::newRow("centred") << TextEdit([=](MainWindow *w, QTextEdit *) { toolButton(w, w->p_richEdit->actionCenter); })
                             << "Start here";
}

// The text of a text region lives in a file of its own: typing, formatting or deleting it is a
// change of the project like any other, one step for a run of it, and undo gives the file and the
// editor the text as it was.
void tst_UndoEveryPage::richTextEditIsOneStep()
{
    QFETCH(TextEdit, edit);
    QFETCH(QString, shown);
    std::unique_ptr<MainWindow> w(window());
    QVERIFY(w->isActiveWindow());
    CLedScreen *screen = gScreenList->first();
    CProjectHistory *history = w->history(screen);
    QTreeWidgetItem *item = itemAt(w.get(), 0, 0);
    clickItem(w.get(), item);
    auto *region = qobject_cast<CLedTextWidget *>(curRegion()->itemWidget);
    QVERIFY(region);
    QTextEdit *text = w->p_richEdit->textEdit;
    QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::keyClicks(text, QStringLiteral("Start here"));
    clickItem(w.get(), item);
    w->ui->actionSave->trigger();
    QVERIFY(!w->windowTitle().startsWith(QLatin1Char('*')));
    const int index = history->index();
    const QByteArray before = readAll(region->m_TextFile);
    QVERIFY(!before.isEmpty());
    QCOMPARE(text->toPlainText(), QStringLiteral("Start here"));

    QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    edit(w.get(), text);
    clickItem(w.get(), item);
    const QByteArray after = readAll(region->m_TextFile);
    QVERIFY2(after != before, "the edit left the text as it was");
    QCOMPARE(text->toPlainText(), shown);
    QCOMPARE(history->index(), index + 1);
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("* ")));

    // The tool bar's undo, which takes no focus.
    QTest::mouseClick(w->toolBarEdit->widgetForAction(w->actionUndo), Qt::LeftButton);
    runDeferredDeletes();
    region = qobject_cast<CLedTextWidget *>(curRegion()->itemWidget);
    QCOMPARE(readAll(region->m_TextFile), before);
    QCOMPARE(w->ui->twProgram->currentItem(), itemAt(w.get(), 0, 0));
    QCOMPARE(w->p_richEdit->textEdit->toPlainText(), QStringLiteral("Start here"));
    QVERIFY(!w->windowTitle().startsWith(QLatin1Char('*')));
    // The project file names the text file; what it holds is the text again.
    QVERIFY(!readAll(ledPath(screen)).contains("TextContent"));

    QTest::mouseClick(w->toolBarEdit->widgetForAction(w->actionRedo), Qt::LeftButton);
    runDeferredDeletes();
    region = qobject_cast<CLedTextWidget *>(curRegion()->itemWidget);
    QCOMPARE(readAll(region->m_TextFile), after);
    QCOMPARE(w->p_richEdit->textEdit->toPlainText(), shown);
    // Selecting the region again changes nothing.
    clickItem(w.get(), itemAt(w.get(), 0, 1));
    clickItem(w.get(), itemAt(w.get(), 0, 0));
    QCOMPARE(history->index(), index + 1);
    QVERIFY(!w->actionRedo->isEnabled());
    // Saved, the project file holds no text of it.
    w->ui->actionSave->trigger();
    QVERIFY(!readAll(ledPath(screen)).contains("TextContent"));
}

// Only the edit history's own text gives a text file its content: a project file handed to the
// operator that carries such a key (naming another text's file) writes nothing when opened, and the
// key is not saved again.
void tst_UndoEveryPage::projectFileCarriesNoText()
{
    std::unique_ptr<MainWindow> w(window());
    QVERIFY(w->isActiveWindow());
    CLedScreen *screen = gScreenList->first();
    clickItem(w.get(), itemAt(w.get(), 0, 0));
    auto *region = qobject_cast<CLedTextWidget *>(curRegion()->itemWidget);
    QVERIFY(region);
    const QString textFile = region->m_TextFile;
    const QByteArray kept("<html><body><p>kept as it is</p></body></html>");
    {
        QFile f(textFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kept);
    }
    w->ui->actionSave->trigger();
    QByteArray file = readAll(ledPath(screen));
    const QByteArray key = "<Attribute Name=\"TextEdit\">";
    const int at = file.indexOf(key);
    QVERIFY(at > 0);
    file.insert(at, QByteArrayLiteral("<Attribute Name=\"TextContent\">overwritten</Attribute>"
                                      "<Attribute Name=\"TextContentBase64\">b3ZlcndyaXR0ZW4=</Attribute>"));
    // Another project, not the one open.
    file.replace(screen->ID.toUtf8(), QByteArrayLiteral("{00000000-0000-0000-0000-00000000beef}"));
    const QString handed = QDir::current().absoluteFilePath(QStringLiteral("handed.led"));
    {
        QFile f(handed);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    w->openProject(handed);
    QCOMPARE(gScreenList->size(), 2);
    QCOMPARE(readAll(textFile), kept);
    w->ui->actionSave->trigger();
    for (CLedScreen *s : *gScreenList)
        QVERIFY(!readAll(ledPath(s)).contains("TextContent"));
}

// ---- closing --------------------------------------------------------------------------------------

void tst_UndoEveryPage::closingKeepsWhatWasJustTyped_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("program");
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("project name") << "ledtName_project" << -1 << -1 << "Shop" << ">Shop<";
    QTest::newRow("program name") << "ledtProgram_name" << 0 << -1 << "Morning" << ">Morning<";
    QTest::newRow("program number") << "sbProgram_No" << 0 << -1 << "7" << "\"No\">7<";
    QTest::newRow("region x") << "sbPosX" << 0 << 1 << "17" << "\"X_Coor\">17<";
}

// The window closed (its frame's close button) while a field is still being typed in: closing
// saves every project, and what was typed is in the saved file.
void tst_UndoEveryPage::closingKeepsWhatWasJustTyped()
{
    QFETCH(QString, field);
    QFETCH(int, program);
    QFETCH(int, region);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    std::unique_ptr<MainWindow> w(window());
    QVERIFY(w->isActiveWindow());
    CLedScreen *screen = gScreenList->first();
    clickItem(w.get(), itemAt(w.get(), program, region));
    auto *input = w->findChild<QWidget *>(field);
    QVERIFY(input);
    input->setFocus();
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(input, typed);
    QVERIFY(input->hasFocus());
    QVERIFY(w->close());
    const QByteArray saved = readAll(ledPath(screen));
    QVERIFY2(saved.contains(stored.toUtf8()), qPrintable(QString::fromUtf8(saved.left(600))));
    // What the history calls saved is what the file holds.
    QVERIFY(!w->windowTitle().startsWith(QLatin1Char('*')));
    QCOMPARE(w->history(screen)->isClean(), true);
}

// ---- the canvas ------------------------------------------------------------------------------------

void tst_UndoEveryPage::canvasDragIsOneStep_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("moved");
    // The clock is selected, at (20, 10) sized 40 x 30; the temperature region beside it at
    // (100, 60) sized 50 x 40 is not.
    QTest::newRow("move the selected") << QPoint(30, 20) << QPoint(36, 25) << QRect(26, 15, 40, 30);
    QTest::newRow("move the other one") << QPoint(120, 70) << QPoint(110, 62) << QRect(90, 52, 50, 40);
    QTest::newRow("top left handle") << QPoint(21, 11) << QPoint(16, 8) << QRect(16, 8, 44, 32);
    QTest::newRow("top handle") << QPoint(41, 11) << QPoint(41, 6) << QRect(20, 6, 40, 34);
    QTest::newRow("top right handle") << QPoint(56, 11) << QPoint(64, 6) << QRect(20, 6, 45, 34);
    QTest::newRow("right handle") << QPoint(56, 26) << QPoint(69, 26) << QRect(20, 10, 50, 30);
    QTest::newRow("bottom right handle") << QPoint(56, 36) << QPoint(59, 44) << QRect(20, 10, 40, 35);
    QTest::newRow("bottom handle") << QPoint(41, 36) << QPoint(41, 49) << QRect(20, 10, 40, 40);
    QTest::newRow("bottom left handle") << QPoint(21, 36) << QPoint(12, 41) << QRect(12, 10, 48, 32);
    QTest::newRow("left handle") << QPoint(21, 26) << QPoint(25, 26) << QRect(25, 10, 35, 30);
}

// A drag on the canvas (a move, or a resize by any of the eight handles) is one step however many
// moves it takes; undo puts the region back where it was and selects it, so the operator sees
// what was taken back.
void tst_UndoEveryPage::canvasDragIsOneStep()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, moved);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->resize(1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->openProject(QString());
    CLedScreen *screen = gScreenList->first();
    screen->setScreenSize(256, 128);
    w->addProgram();
    w->AddNewItem(LED_Type_Clock);
    curRegion()->setRect(20, 10, 59, 39);
    w->AddNewItem(LED_Type_Temp);
    curRegion()->setRect(100, 60, 149, 99);
    w->recordChange();
    CLedCanvasView *view = w->canvas;
    view->setZoom(100);
    QTreeWidgetItem *clock = itemAt(w.get(), 0, 0);
    clickItem(w.get(), clock);
    CLedProgram *program = curProgram();
    const QRect clockWas = program->regions->at(0)->rectFromWidget();
    const QRect tempWas = program->regions->at(1)->rectFromWidget();
    const int dragged = tempWas.contains(from) ? 1 : 0;
    CProjectHistory *history = w->history(screen);
    const int index = history->index();
    const QString before = screen->historyXml();

    auto at = [&](const QPoint &led) {
        const QRectF pixel(5 + led.x(), 5 + led.y(), 1, 1);
        const QRectF r = view->viewportTransform().mapRect(pixel);
        return QPoint(qCeil(r.left()), qCeil(r.top()));
    };
    auto send = [&](QEvent::Type type, const QPoint &p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, p, view->viewport()->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    QVERIFY(view->ledPixelAt(at(from)) == from);
    // The pointer comes over the place, is pressed, moves there in steps, and is let go.
    send(QEvent::MouseMove, at(from), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, at(from), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 6; ++i)
        send(QEvent::MouseMove, at(from + (to - from) * i / 6), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(to), Qt::LeftButton, Qt::NoButton);
    QTRY_COMPARE(history->index(), index + 1);
    QTest::qWait(5);
    QCOMPARE(history->index(), index + 1);
    QCOMPARE(program->regions->at(dragged)->rectFromWidget(), moved);
    QCOMPARE(w->ui->twProgram->currentItem(), itemAt(w.get(), 0, dragged));
    QCOMPARE(w->ui->sbPosX->value(), moved.x());
    QCOMPARE(w->ui->sbElementWidth->value(), moved.width());

    w->actionUndo->trigger();
    runDeferredDeletes();
    QCOMPARE(screen->historyXml(), before);
    program = curProgram();
    QCOMPARE(program->regions->at(0)->rectFromWidget(), clockWas);
    QCOMPARE(program->regions->at(1)->rectFromWidget(), tempWas);
    // The region that moved back is the one selected, its page showing where it is now.
    QCOMPARE(w->ui->twProgram->currentItem(), itemAt(w.get(), 0, dragged));
    const QRect back = dragged ? tempWas : clockWas;
    QCOMPARE(w->ui->sbPosX->value(), back.x());
    QCOMPARE(w->ui->sbPosY->value(), back.y());
    QCOMPARE(w->ui->sbElementWidth->value(), back.width());
    QCOMPARE(w->ui->sbElementHeight->value(), back.height());

    w->actionRedo->trigger();
    runDeferredDeletes();
    QCOMPARE(curProgram()->regions->at(dragged)->rectFromWidget(), moved);
    QCOMPARE(w->ui->twProgram->currentItem(), itemAt(w.get(), 0, dragged));
}

QTEST_MAIN(tst_UndoEveryPage)
#include "tst_undoeverypage.moc"
