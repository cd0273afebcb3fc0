// The window with every project closed: the property strip shows a word instead of the last
// object's values and takes no input, the actions that work on a project are off or say why, and
// opening or making a project brings the pages back. File > Recent on a project that is open
// already shows it instead of opening it a second time.
#include "projectfixture.h"

#include "cledcanvasview.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "dsendtousb.h"
#include "recentprojects.h"

#include <QCryptographicHash>
#include <QDirIterator>

namespace {

const QString NoProjectWord = QStringLiteral("No project open: File, Open or New project");
const QString NothingChosenWord = QStringLiteral("Nothing chosen: choose a project, program or region in the list on the left");

void useEnglish()
{
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/english.xml")));
    loadGlobalText();
}

// Every file below the working folder but the settings file, with its size and digest: what an
// edit that reached a project or one of its files would change.
QStringList folderState()
{
    QStringList state;
    const QString settings = QFileInfo(settingFile()).absoluteFilePath();
    QDirIterator it(QDir::currentPath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == settings)
            continue;
        QFile f(path);
        const QByteArray digest = f.open(QIODevice::ReadOnly)
                                      ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex()
                                      : QByteArray("unreadable");
        state << QDir::current().relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(digest);
    }
    state.sort();
    return state;
}

// Takes every project out of the window as the operator does: Delete on each project item, the
// one whose page is shown first. Each screen is freed before the next step.
void closeEveryProject(MainWindow *w)
{
    while (w->ui->twProgram->topLevelItemCount() > 0) {
        QTreeWidgetItem *current = w->ui->twProgram->currentItem();
        while (current && current->parent())
            current = current->parent();
        w->ui->twProgram->setCurrentItem(current ? current : w->ui->twProgram->topLevelItem(0));
        QVERIFY(w->ui->actionDelete->isEnabled());
        w->ui->actionDelete->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Sets a value on every control of the pages with the signals its slots listen to, as an edit of
// the operator's would, whether or not the control takes input now.
void editEveryControl(QWidget *pages)
{
    const QList<QWidget *> controls = pages->findChildren<QWidget *>();
    for (QWidget *c : controls) {
        if (auto *spin = qobject_cast<QSpinBox *>(c)) {
            spin->setValue(spin->value() == spin->maximum() ? spin->minimum() : spin->maximum());
            emit spin->editingFinished();
        } else if (auto *real = qobject_cast<QDoubleSpinBox *>(c)) {
            real->setValue(real->maximum());
            emit real->editingFinished();
        } else if (auto *time = qobject_cast<QDateTimeEdit *>(c)) {
            time->setDateTime(time->dateTime().addDays(1).addSecs(3600));
            emit time->editingFinished();
        } else if (auto *line = qobject_cast<QLineEdit *>(c)) {
            // The line of a spin box or of a combo box is theirs.
            if (qobject_cast<QAbstractSpinBox *>(line->parentWidget()) || qobject_cast<QComboBox *>(line->parentWidget()))
                continue;
            line->setText(QStringLiteral("edited"));
            emit line->editingFinished();
            emit line->returnPressed();
        } else if (auto *combo = qobject_cast<QComboBox *>(c)) {
            if (combo->count() > 1)
                combo->setCurrentIndex(combo->currentIndex() == combo->count() - 1 ? 0 : combo->count() - 1);
            emit combo->activated(combo->currentIndex());
        } else if (auto *button = qobject_cast<QAbstractButton *>(c)) {
            if (button->isCheckable())
                button->setChecked(!button->isChecked());
            emit button->clicked(button->isChecked());
        } else if (auto *slider = qobject_cast<QSlider *>(c)) {
            slider->setValue(slider->value() == slider->maximum() ? slider->minimum() : slider->maximum());
        } else if (auto *text = qobject_cast<QTextEdit *>(c)) {
            text->setPlainText(QStringLiteral("edited"));
        } else if (auto *list = qobject_cast<QListWidget *>(c)) {
            if (list->count() > 0)
                list->setCurrentRow(list->count() - 1);
        }
    }
}

// The texts a person sees in the window's line edits and labels.
QStringList shownTexts(QWidget *window)
{
    QStringList texts;
    for (QLineEdit *line : window->findChildren<QLineEdit *>()) {
        if (line->isVisible())
            texts << line->text();
    }
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible())
            texts << label->text();
    }
    return texts;
}

// The Recent entry that holds file as it is spelt, else the one of the same file.
QAction *recentEntryFor(MainWindow *w, const QString &file)
{
    QMenu *menu = w->recentMenu();
    emit menu->aboutToShow();
    for (QAction *a : menu->actions()) {
        if (a->data().toString() == file)
            return a;
    }
    for (QAction *a : menu->actions()) {
        if (!a->data().toString().isEmpty()
            && QFileInfo(a->data().toString()).canonicalFilePath() == QFileInfo(file).canonicalFilePath())
            return a;
    }
    return nullptr;
}

QWidget *noProjectPage(MainWindow *w)
{
    return w->ui->swProgram->findChild<QWidget *>(QStringLiteral("pageNoProject"));
}

} // namespace

class tst_ClosedProjects : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpSuite();
        installHooks();
        // A dialog the window would run is recorded and cancelled (File > Open's list goes on to
        // the fixture); the To USB dialog's program list is noted as it was shown.
        gPromptDialog = [this, previous = gPromptDialog](QDialog *dialog) {
            if (qobject_cast<CDlgOpenProject *>(dialog))
                return previous(dialog);
            dialogs << QString::fromLatin1(dialog->metaObject()->className());
            if (auto *usb = qobject_cast<dSendToUsb *>(dialog)) {
                usbRows = usb->twProgram->topLevelItemCount();
                auto *hint = usb->twProgram->viewport()->findChild<QLabel *>(QStringLiteral("emptyHint"));
                usbHint = hint && !hint->isHidden() ? hint->text() : QString();
            }
            return int(QDialog::Rejected);
        };
        gPromptColor = [](QWidget *, const QColor &) { return QColor(10, 200, 30); };
        gPromptFolder = [](QWidget *, const QString &, const QString &) { return QDir::currentPath(); };
        // A dialog run without the hooks is closed at once and named, so the suite never waits.
        m_modalWatch.setInterval(100);
        connect(&m_modalWatch, &QTimer::timeout, this, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                dialogs << QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        m_modalWatch.start();
    }
    void init()
    {
        setUpCase();
        dialogs.clear();
        usbRows = -1;
        usbHint.clear();
    }
    void cleanup()
    {
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
        gTextMap->clear();
    }
    void cleanupTestCase() { tearDownSuite(); }

    void pagesWithEveryProjectClosed_data();
    void pagesWithEveryProjectClosed();
    void actionsWithEveryProjectClosed_data();
    void actionsWithEveryProjectClosed();
    void recentOfAnOpenProjectShowsIt_data();
    void recentOfAnOpenProjectShowsIt();
    void textEditorWritesNoFileOfAClosedProject();
    void windowWithNoProject_data();
    void windowWithNoProject();

private:
    QStringList dialogs;
    int usbRows = -1;
    QString usbHint;
    QTimer m_modalWatch;
};

// The page shown last (the project's, a program's or a region's of each kind), its project closed
// alone or after another: the strip then shows the word and no value of the project, takes no
// input, and edits sent to every control of every page reach nothing and write nothing. File >
// Open of the saved project says nothing is chosen until its item is; New brings the pages back.
void tst_ClosedProjects::pagesWithEveryProjectClosed_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("two");
    const struct
    {
        const char *name;
        int level;
        int kind;
    } pages[] = {
        {"project page", 0, -1},  {"program page", 1, -1},     {"media", 2, LED_Type_Media},
        {"text", 2, LED_Type_Text}, {"clock", 2, LED_Type_Clock}, {"picture", 2, LED_Type_Graphic},
        {"timing", 2, LED_Type_Timing}, {"temperature", 2, LED_Type_Temp}, {"humidity", 2, LED_Type_Humid},
        {"table", 2, LED_Type_Table}, {"real-time", 2, LED_Type_RealTimeFresh},
    };
    for (const auto &p : pages) {
        QTest::newRow(qPrintable(QStringLiteral("%1, the only project closed").arg(QLatin1String(p.name))))
            << p.level << p.kind << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, two projects closed one by one").arg(QLatin1String(p.name))))
            << p.level << p.kind << true;
    }
}

void tst_ClosedProjects::pagesWithEveryProjectClosed()
{
    QFETCH(int, level);
    QFETCH(int, kind);
    QFETCH(bool, two);
    useEnglish();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->loadLanguage();
    w->resize(1280, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(256, 128);
    screen->Name = QStringLiteral("Harbour");
    if (level >= 1)
        w->addProgram();
    if (level == 2)
        w->AddNewItem(LED_Type_Edit(kind));
    if (two)
        w->openProject(QString());
    w->ui->actionSave->trigger();
    QTreeWidgetItem *item = w->ui->twProgram->topLevelItem(0);
    for (int i = 0; i < level; ++i)
        item = item->child(0);
    w->ui->twProgram->setCurrentItem(nullptr);
    w->ui->twProgram->setCurrentItem(item);
    QWidget *page = w->ui->swProgram->currentWidget();
    QWidget *inner = w->ui->swElement->currentWidget();
    QVERIFY(page != noProjectPage(w.get()));
    QVERIFY(page->isVisible());
    // The name the project and program pages show of what was chosen (a region's page shows its
    // place and settings, no name).
    QStringList names;
    if (level == 0)
        names << QStringLiteral("Harbour");
    else if (level == 1)
        names << gScreenList->first()->programs->first()->Name;
    for (const QString &name : names)
        QVERIFY2(shownTexts(w.get()).contains(name), qPrintable(name));

    closeEveryProject(w.get());
    QCOMPARE(gScreenList->size(), 0);
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 0);

    // Nothing of the project closed, and the word.
    const QStringList texts = shownTexts(w.get());
    for (const QString &text : texts) {
        for (const QString &name : names)
            QVERIFY2(!text.contains(name), qPrintable(QStringLiteral("%1 still shown in \"%2\"").arg(name, text)));
    }
    QVERIFY(noProjectPage(w.get()));
    QCOMPARE(w->ui->swProgram->currentWidget(), noProjectPage(w.get()));
    auto *word = noProjectPage(w.get())->findChild<QLabel *>(QStringLiteral("lbNoProject"));
    QVERIFY(word);
    QVERIFY(word->isVisible());
    QCOMPARE(word->text(), NoProjectWord);
    QCOMPARE(w->canvas->emptyText(), NoProjectWord);
    QVERIFY(!page->isVisible());

    // Edits reach nothing: no project comes back, no file changes, no modal window is left.
    const QStringList before = folderState();
    QVERIFY(!before.isEmpty());
    editEveryControl(w->ui->swProgram);
    QCoreApplication::processEvents();
    runDeferredDeletes();
    QCOMPARE(gScreenList->size(), 0);
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 0);
    QCOMPARE(folderState(), before);
    QCOMPARE(w->ui->swProgram->currentWidget(), noProjectPage(w.get()));

    // The project opened again from its file: nothing is chosen yet, and the word says so.
    openListChoice = QStringLiteral("Harbour");
    w->ui->actionOpen->trigger();
    QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("Harbour")});
    QCOMPARE(w->ui->swProgram->currentWidget(), noProjectPage(w.get()));
    QCOMPARE(word->text(), NothingChosenWord);
    QCOMPARE(w->canvas->emptyText(), NothingChosenWord);
    QVERIFY(w->ui->actionSave->isEnabled());
    // Chosen, its page is back, filled from it and taking input.
    item = w->ui->twProgram->topLevelItem(0);
    for (int i = 0; i < level; ++i)
        item = item->child(0);
    w->ui->twProgram->setCurrentItem(item);
    QCOMPARE(w->ui->swProgram->currentWidget(), page);
    if (level == 2)
        QCOMPARE(w->ui->swElement->currentWidget(), inner);
    QVERIFY(page->isVisible());
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    QCOMPARE(w->ui->ledtName_project->text(), QStringLiteral("Harbour"));
    w->ui->ledtName_project->setText(QStringLiteral("Quay"));
    emit w->ui->ledtName_project->editingFinished();
    QCOMPARE(gScreenList->first()->Name, QStringLiteral("Quay"));
    QCOMPARE(topTexts(w.get()), QStringList{QStringLiteral("Quay")});

    // Closed again, New makes a project whose page shows at once.
    closeEveryProject(w.get());
    QCOMPARE(w->ui->swProgram->currentWidget(), noProjectPage(w.get()));
    w->ui->actionNew->trigger();
    QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pageScreenParam);
    QVERIFY(w->ui->ledtName_project->isVisible());
    QCOMPARE(w->ui->ledtName_project->text(), gScreenList->last()->Name);
    closeEveryProject(w.get());
}

// Each action that works on a project, with every project closed: off, or it says that a project
// is needed; none opens a project, writes a file or crashes. To USB still puts the device commands
// on a stick, its program list empty with a word. Once a project is made they are on again.
void tst_ClosedProjects::actionsWithEveryProjectClosed_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected"); // "off", "says so" or "dialog"
    for (const char *name : {"actionProgram", "actionSave", "actionSaveAs", "actionSetting", "actionSend", "actionDelete",
                             "actionCut", "actionCopy", "actionPaste", "actionUp", "actionDown",
                             "actionUndo", "actionRedo"})
        QTest::newRow(name) << QString::fromLatin1(name) << "off";
    for (const char *name : {"actionMedia", "actionText", "actionClock", "actionPic", "actionTime", "actionTemperature",
                             "actionHumid", "actionTable", "actionRTFresh"})
        QTest::newRow(name) << QString::fromLatin1(name) << "says so";
    QTest::newRow("actionExportToUSB") << "actionExportToUSB" << "dialog";
}

void tst_ClosedProjects::actionsWithEveryProjectClosed()
{
    QFETCH(QString, action);
    QFETCH(QString, expected);
    useEnglish();
    std::unique_ptr<MainWindow> w(makeWindow());
    w->loadLanguage();
    w->openProject(QString());
    gScreenList->last()->setScreenSize(256, 128);
    w->addProgram();
    w->AddNewItem(LED_Type_Text);
    w->ui->actionSave->trigger();
    // An undo step to take, and a copy to paste.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0));
    w->ui->actionCopy->trigger();
    // To USB shown once with the project: its list named the project's programs.
    if (expected == QLatin1String("dialog")) {
        w->ui->actionExportToUSB->trigger();
        QCOMPARE(usbRows, 1);
        dialogs.clear();
    }
    closeEveryProject(w.get());
    messages.clear();

    auto *a = w->findChild<QAction *>(action);
    QVERIFY(a);
    const QStringList before = folderState();
    if (expected == QLatin1String("off")) {
        QVERIFY2(!a->isEnabled(), "on with no project open");
        // Its handler, reached however it may be, does nothing either.
        const QByteArray slot = "on_" + action.toLatin1() + "_triggered";
        if (w->metaObject()->indexOfMethod(slot + "()") >= 0)
            QVERIFY(QMetaObject::invokeMethod(w.get(), slot.constData()));
    } else {
        QVERIFY(a->isEnabled() || !a->isVisible());
        // The real-time action is hidden unless the settings show it: its handler is reached alone.
        if (a->isVisible())
            a->trigger();
        else
            QVERIFY(QMetaObject::invokeMethod(w.get(), QByteArray("on_" + action.toLatin1() + "_triggered").constData()));
    }
    QCoreApplication::processEvents();
    runDeferredDeletes();
    QCOMPARE(gScreenList->size(), 0);
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 0);
    QCOMPARE(folderState(), before);
    QCOMPARE(w->ui->swProgram->currentWidget(), noProjectPage(w.get()));
    if (expected == QLatin1String("says so")) {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("Please create a project first!"));
    } else if (expected == QLatin1String("dialog")) {
        QCOMPARE(dialogs, QStringList{QStringLiteral("dSendToUsb")});
        QCOMPARE(usbRows, 0);
        QCOMPARE(usbHint, QStringLiteral("No project open: File, New project"));
    } else if (action != QLatin1String("actionSend")) {
        // Send's handler asks for the devices first: none is selected here, and it says so.
        QVERIFY2(messages.isEmpty(), qPrintable(messages.isEmpty() ? QString() : messages[0].text));
    }

    // A project made: the project actions are on again.
    w->ui->actionNew->trigger();
    if (expected == QLatin1String("off") && action != QLatin1String("actionUndo") && action != QLatin1String("actionRedo"))
        QVERIFY(a->isEnabled());
    closeEveryProject(w.get());
}

// File > Recent on a project open already, reached by the entry's path however it was opened or
// listed: the project is shown (current in the tree, its page), nothing is opened a second time and
// nothing is said; the entry heads the list. A Save As copy is another file of the same project: it
// is refused as an ID already open, as File > Open does.
void tst_ClosedProjects::recentOfAnOpenProjectShowsIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("shown");
    QTest::newRow("made here and saved in work/") << "saved" << true;
    QTest::newRow("opened from its file") << "file" << true;
    QTest::newRow("opened through a link to its file") << "opened through link" << true;
    QTest::newRow("listed through a link to its file") << "listed through link" << true;
    QTest::newRow("its ID no braced UUID") << "odd id" << true;
    QTest::newRow("a Save As copy of it") << "copy" << false;
}

void tst_ClosedProjects::recentOfAnOpenProjectShowsIt()
{
    QFETCH(QString, how);
    QFETCH(bool, shown);
    useEnglish();
    std::unique_ptr<MainWindow> w(makeWindow());
    QVERIFY(QDir().mkpath(QStringLiteral("elsewhere")));
    const QString board = QDir::current().absoluteFilePath(QStringLiteral("elsewhere/board.led"));
    const QString link = QDir::current().absoluteFilePath(QStringLiteral("link.led"));
    w->openProject(QString());
    w->ui->ledtName_project->setText(QStringLiteral("Board"));
    emit w->ui->ledtName_project->editingFinished();
    QCOMPARE(gScreenList->last()->Name, QStringLiteral("Board"));
    QString listed; // the path the Recent entry holds
    if (how == QLatin1String("saved")) {
        w->ui->actionSave->trigger();
        listed = QFileInfo(ledPath(gScreenList->last())).canonicalFilePath();
    } else if (how == QLatin1String("copy")) {
        w->ui->actionSave->trigger();
        saveChoices << board;
        w->ui->actionSaveAs->trigger();
        listed = board;
    } else {
        saveChoices << board;
        w->ui->actionSaveAs->trigger();
        closeEveryProject(w.get());
        if (how == QLatin1String("odd id")) {
            QByteArray bytes = readAll(board);
            const int at = bytes.indexOf("ID=\"{");
            QVERIFY(at >= 0);
            bytes.replace(at, bytes.indexOf('"', at + 4) - at + 1, "ID=\"board\"");
            QFile f(board);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        QVERIFY(QFile::link(board, link));
        openChoices << (how == QLatin1String("opened through link") ? link : board);
        w->ui->actionOpen->trigger();
        QCOMPARE(gScreenList->size(), 1);
        listed = board;
        if (how == QLatin1String("listed through link")) {
            // A list written before entries were kept by the file itself names the link.
            CIniSettings ini(settingFile());
            ini.remove(QStringLiteral("RecentProjects"));
            ini.beginGroup(QStringLiteral("RecentProjects"));
            ini.setValue(QStringLiteral("File1"), link);
            ini.setValue(QStringLiteral("Name1"), QStringLiteral("Board"));
            ini.endGroup();
            ini.sync();
            listed = link;
        }
    }
    QCOMPARE(gScreenList->size(), 1);
    CLedScreen *open = gScreenList->first();
    // Another project is being edited when the entry is chosen.
    w->openProject(QString());
    gScreenList->last()->Name = QStringLiteral("Other");
    w->ui->twProgram->topLevelItem(1)->setText(0, QStringLiteral("Other"));
    QCOMPARE(w->ui->twProgram->currentItem(), w->ui->twProgram->topLevelItem(1));
    messages.clear();

    QAction *entry = recentEntryFor(w.get(), listed);
    QVERIFY2(entry, qPrintable(listed));
    QVERIFY(entry->isEnabled());
    entry->trigger();

    QCOMPARE(gScreenList->size(), 2);
    QCOMPARE(topTexts(w.get()), QStringList({QStringLiteral("Board"), QStringLiteral("Other")}));
    if (shown) {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.isEmpty() ? QString() : messages[0].text));
        QCOMPARE(w->ui->twProgram->currentItem(), w->ui->twProgram->topLevelItem(0));
        QCOMPARE(curScreen(), open);
        QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pageScreenParam);
        QCOMPARE(w->ui->ledtName_project->text(), QStringLiteral("Board"));
        const QList<RecentProject> recent = readRecentProjects(iniPath());
        QVERIFY(!recent.isEmpty());
        QCOMPARE(QFileInfo(recent[0].path).canonicalFilePath(), QFileInfo(listed).canonicalFilePath());
    } else {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("Project is already open!"));
        QCOMPARE(w->ui->twProgram->currentItem(), w->ui->twProgram->topLevelItem(1));
    }
    closeEveryProject(w.get());
}

// The text editor keeps the text of the region shown last when its project is closed: what reaches
// it then (typed, or set as the page's controls are) leaves that region's file as it was saved.
void tst_ClosedProjects::textEditorWritesNoFileOfAClosedProject()
{
    std::unique_ptr<MainWindow> w(windowWithRegion(LED_Type_Text));
    ProjectFixture::selectRegion(w.get(), 0);
    QTextEdit *editor = w->p_richEdit->textEdit;
    editor->setPlainText(QStringLiteral("Opening hours"));
    auto *text = qobject_cast<CLedTextWidget *>(gScreenList->first()->programs->first()->regions->first()->itemWidget);
    QVERIFY(text);
    const QString file = text->m_TextFile;
    QVERIFY(readAll(file).contains("Opening hours"));
    w->ui->actionSave->trigger();
    closeEveryProject(w.get());
    const QByteArray saved = readAll(file);
    QVERIFY(saved.contains("Opening hours"));

    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(QStringLiteral(" and closed on Sundays"));
    editor->selectAll();
    editor->setFontWeight(QFont::Bold);
    QCoreApplication::processEvents();
    QCOMPARE(readAll(file), saved);
    QCOMPARE(gScreenList->size(), 0);
}

// The window with its last project closed, in each language: the strip's word and the canvas's
// word are shown whole, and the picture is kept to be looked at.
void tst_ClosedProjects::windowWithNoProject_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("word");
    QTest::newRow("english") << "english" << NoProjectWord;
    QTest::newRow("chinese") << "chinese" << QString::fromUtf8("没有打开的项目：文件，打开 或 新建项目");
}

void tst_ClosedProjects::windowWithNoProject()
{
    QFETCH(QString, language);
    QFETCH(QString, word);
    const QString family = QStringLiteral("WenQuanYi Zen Hei");
    QVERIFY2(QFontDatabase().families().contains(family), "fonts-wqy-zenhei (scripts/packages.txt) is missing");
    const QFont saved = QApplication::font();
    QFont font(family);
    font.setPixelSize(12);
    QApplication::setFont(font);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    loadGlobalText();
    {
        std::unique_ptr<MainWindow> w(makeWindow());
        w->loadLanguage();
        w->resize(1280, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->openProject(QString());
        closeEveryProject(w.get());
        QCoreApplication::processEvents();
        auto *label = noProjectPage(w.get())->findChild<QLabel *>(QStringLiteral("lbNoProject"));
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), word);
        QCOMPARE(w->canvas->emptyText(), word);
        // Whole: the wrapped word takes no more room than it has, and it lies inside the window.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(label->heightForWidth(label->width())).arg(label->height())));
        QVERIFY(label->fontMetrics().horizontalAdvance(word) > 0);
        const QRect inWindow(label->mapTo(w.get(), QPoint(0, 0)), label->size());
        QVERIFY(w->rect().contains(inWindow));
        QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS));
        const QImage shot = w->grab().toImage();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(QStringLiteral(KARVELLO_ARTIFACTS "/noproject_") + language + QStringLiteral(".png")));
    }
    QApplication::setFont(saved);
}

QTEST_MAIN(tst_ClosedProjects)
#include "tst_closedprojects.moc"
