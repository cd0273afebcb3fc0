// The real message boxes: every box is wide enough for its title, and no title keeps the mnemonic
// of the menu entry it came from.
#include <QtTest>
#include <QtWidgets>

#include "promptbox.h"
#include "settinginfo.h"

namespace {

enum class Box { Information, Critical, Question, Scrolling };

struct Seen
{
    QString title;
    int width = 0;
    int needed = 0;
    bool shown = false;
};

// Runs the real box of the kind; a timer reads the box as shown and closes it.
Seen showBox(Box kind, const QString &title)
{
    Seen seen;
    QTimer::singleShot(0, [&seen] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.width = box->width();
        seen.needed = titleRoomNeeded(box, box->windowTitle());
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->done(0);
    });
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("line %1").arg(i);
    switch (kind) {
    case Box::Information:
        showInformationBox(nullptr, title, QStringLiteral("OK"));
        break;
    case Box::Critical:
        showCriticalBox(nullptr, title, QStringLiteral("!"));
        break;
    case Box::Question:
        showQuestionBox(nullptr, title, QStringLiteral("?"), {gSetting.OK, gSetting.Cancel});
        break;
    case Box::Scrolling:
        showInformationBox(nullptr, title, lines.join(QLatin1Char('\n')));
        break;
    }
    return seen;
}

} // namespace

class tst_PromptBox : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        gSetting.OK = QStringLiteral("OK");
        gSetting.Cancel = QStringLiteral("Cancel");
        resetPromptHooks();
    }
    void cleanup() { resetPromptHooks(); }

    void everyBoxIsWideEnoughForItsTitle_data();
    void everyBoxIsWideEnoughForItsTitle();
    void titlesLoseTheirMnemonic_data();
    void titlesLoseTheirMnemonic();
    void parentGoesWhileTheBoxShows_data();
    void parentGoesWhileTheBoxShows();
    void actionMenuActsAfterItReturns_data();
    void actionMenuActsAfterItReturns();
};

void tst_PromptBox::everyBoxIsWideEnoughForItsTitle_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    const QList<QPair<const char *, Box>> kinds = {{"information", Box::Information},
                                                   {"critical", Box::Critical},
                                                   {"question", Box::Question},
                                                   {"many lines", Box::Scrolling}};
    const QStringList titles = {QStringLiteral("Save to USB"), QString::fromUtf8("保存到USB"), QStringLiteral("Prompt"),
                                QString::fromUtf8("提示"),
                                QStringLiteral("Connecting to the device server failed, check the network")};
    for (const auto &k : kinds) {
        for (const QString &t : titles)
            QTest::addRow("%s: %s", k.first, qPrintable(t)) << int(k.second) << t;
    }
}

void tst_PromptBox::everyBoxIsWideEnoughForItsTitle()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    const Seen seen = showBox(Box(kind), title);
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, title);
    QVERIFY2(seen.width >= seen.needed, qPrintable(QStringLiteral("%1 < %2").arg(seen.width).arg(seen.needed)));
    // Measured apart from the box's own rule: the title in a bold face and three buttons of a
    // title bar's height each beside it.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    QVERIFY2(seen.width >= metrics.horizontalAdvance(title) + 3 * (metrics.height() + 8),
             qPrintable(QString::number(seen.width)));
}

void tst_PromptBox::titlesLoseTheirMnemonic_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ampersand") << QStringLiteral("&Recent") << QStringLiteral("Recent");
    QTest::newRow("key in brackets") << QString::fromUtf8("最近打开(&R)") << QString::fromUtf8("最近打开");
    QTest::newRow("key in wide brackets") << QString::fromUtf8("退出（&X）") << QString::fromUtf8("退出");
    QTest::newRow("ampersand in the word") << QStringLiteral("Sa&ve as") << QStringLiteral("Save as");
    QTest::newRow("doubled ampersand") << QStringLiteral("Save && Send") << QStringLiteral("Save & Send");
    QTest::newRow("plain") << QString::fromUtf8("保存到USB") << QString::fromUtf8("保存到USB");
    QTest::newRow("brackets without a key") << QStringLiteral("Open (R)...") << QStringLiteral("Open (R)...");
}

void tst_PromptBox::titlesLoseTheirMnemonic()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QCOMPARE(plainTitle(title), shown);
    // Every prompt call hands its hook the plain title.
    QStringList titles;
    gPromptInformation = [&](QWidget *, const QString &t, const QString &) { titles << t; };
    gPromptCritical = gPromptInformation;
    gPromptQuestion = [&](QWidget *, const QString &t, const QString &, const QStringList &) {
        titles << t;
        return 0;
    };
    gPromptOpenFile = [&](QWidget *, const QString &t, const QString &, const QString &) {
        titles << t;
        return QString();
    };
    gPromptFolder = [&](QWidget *, const QString &t, const QString &) {
        titles << t;
        return QString();
    };
    promptInformation(nullptr, title, QString());
    promptCritical(nullptr, title, QString());
    promptQuestion(nullptr, title, QString());
    promptOpenFile(nullptr, title, QString(), QString());
    promptFolder(nullptr, title, QString());
    QCOMPARE(titles, QStringList({shown, shown, shown, shown, shown}));
    // And the real box shows it so.
    QCOMPARE(showBox(Box::Information, plainTitle(title)).title, shown);
}

void tst_PromptBox::parentGoesWhileTheBoxShows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("answer");
    for (const char *kind : {"information", "critical", "question", "many lines", "open file", "save file", "folder",
                             "colour"}) {
        QTest::addRow("%s, deleted", kind) << QString::fromLatin1(kind) << false;
        QTest::addRow("%s, answered", kind) << QString::fromLatin1(kind) << true;
    }
}

// A real box runs the event loop until it is answered: a reply or a timer meanwhile may delete the
// dialog it was shown for (its parent), and the box with it. The call then returns as for a box
// closed otherwise (no button, no file, no colour), and the box is not deleted a second time. A
// box answered as usual still gives its answer.
void tst_PromptBox::parentGoesWhileTheBoxShows()
{
    QFETCH(QString, kind);
    QFETCH(bool, answer);
    auto *parent = new QWidget;
    parent->resize(400, 300);
    parent->show();
    const QPointer<QWidget> owner(parent);
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || seen)
            return;
        seen = true;
        QCOMPARE(box->parentWidget(), parent);
        if (!answer) {
            delete parent;
            return;
        }
        if (auto *question = qobject_cast<QMessageBox *>(box); question && kind == QLatin1String("question")) {
            question->buttons().value(0)->click();
            return;
        }
        if (auto *colour = qobject_cast<QColorDialog *>(box))
            colour->setCurrentColor(Qt::red);
        if (auto *files = qobject_cast<QFileDialog *>(box))
            files->selectFile(QStringLiteral(KARVELLO_BINARY_DIR "/CMakeCache.txt"));
        // As the operator's OK, without the file dialog's checks of the name.
        qobject_cast<QDialog *>(box)->done(QDialog::Accepted);
    });
    poll.start();
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("line %1").arg(i);
    QString told;
    if (kind == QLatin1String("information"))
        promptInformation(parent, QStringLiteral("Prompt"), QStringLiteral("Sent"));
    else if (kind == QLatin1String("critical"))
        promptCritical(parent, QStringLiteral("Prompt"), QStringLiteral("Failed"));
    else if (kind == QLatin1String("many lines"))
        promptInformation(parent, QStringLiteral("Prompt"), lines.join(QLatin1Char('\n')));
    else if (kind == QLatin1String("question"))
        told = QString::number(promptQuestion(parent, QStringLiteral("Prompt"), QStringLiteral("Go on?")));
    else if (kind == QLatin1String("open file"))
        told = promptOpenFile(parent, QStringLiteral("Open"), QStringLiteral(KARVELLO_BINARY_DIR), QString());
    else if (kind == QLatin1String("save file"))
        told = promptSaveFile(parent, QStringLiteral("Save"), QStringLiteral(KARVELLO_BINARY_DIR), QString());
    else if (kind == QLatin1String("folder"))
        told = promptFolder(parent, QStringLiteral("Folder"), QStringLiteral(KARVELLO_BINARY_DIR));
    else
        told = promptColor(parent, Qt::blue).name();
    poll.stop();
    QVERIFY(seen);
    QCOMPARE(owner.isNull(), !answer);
    const bool chooser = kind.contains(QLatin1String("file")) || kind == QLatin1String("folder");
    if (!answer) {
        // Nothing was chosen: a question's -1, an empty path, an invalid colour.
        if (kind == QLatin1String("question"))
            QCOMPARE(told, QStringLiteral("-1"));
        else if (kind == QLatin1String("colour"))
            QCOMPARE(told, QColor().name());
        else
            QCOMPARE(told, QString());
    } else {
        if (kind == QLatin1String("question"))
            QCOMPARE(told, QStringLiteral("0"));
        else if (kind == QLatin1String("colour"))
            QCOMPARE(told, QColor(Qt::red).name());
        else if (chooser)
            QVERIFY2(!told.isEmpty(), qPrintable(kind));
        delete parent;
    }
    // No box is left over.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void tst_PromptBox::actionMenuActsAfterItReturns_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens while the menu shows or after it returned
    QTest::addColumn<bool>("runs");
    QTest::newRow("chosen") << "" << true;
    QTest::newRow("chosen, the action turned off before it runs") << "disable" << false;
    QTest::newRow("chosen, the action deleted before it runs") << "delete" << false;
    QTest::newRow("closed without a choice") << "close" << false;
    QTest::newRow("its widget deleted while it shows") << "parent" << false;
}

// The real menu, chosen with the mouse: it shows stand-ins named and enabled as the actions are,
// and the action chosen runs from the event loop, after the call that asked for the menu returned.
void tst_PromptBox::actionMenuActsAfterItReturns()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, runs);
    auto *parent = new QWidget;
    parent->resize(400, 300);
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent));
    const QPointer<QWidget> owner(parent);
    auto *clear = new QAction(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("actionClear"));
    auto *off = new QAction(QStringLiteral("Off"), this);
    off->setObjectName(QStringLiteral("actionOff"));
    off->setEnabled(false);
    const QPointer<QAction> chosen(clear);
    int ran = 0;
    connect(clear, &QAction::triggered, this, [&ran] { ++ran; });

    QStringList names;
    QList<bool> enabled;
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || seen)
            return;
        seen = true;
        QCOMPARE(menu->parentWidget(), parent);
        for (QAction *a : menu->actions()) {
            names << a->objectName();
            enabled << a->isEnabled();
        }
        if (meanwhile == QLatin1String("parent")) {
            delete parent;
        } else if (meanwhile == QLatin1String("close")) {
            menu->close();
        } else {
            QAction *standIn = menu->actions().value(0);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(standIn).center());
        }
    });
    poll.start();
    promptActionMenu(parent, {clear, nullptr, off});
    poll.stop();
    QVERIFY(seen);
    QCOMPARE(names, (QStringList{"actionClear", "actionOff"}));
    QCOMPARE(enabled, (QList<bool>{true, false}));
    QCOMPARE(owner.isNull(), meanwhile == QLatin1String("parent"));
    // Not inside the call.
    QCOMPARE(ran, 0);
    if (meanwhile == QLatin1String("disable"))
        clear->setEnabled(false);
    else if (meanwhile == QLatin1String("delete"))
        delete clear;
    // A zero-delay timer started now runs after whatever the menu left to run.
    bool turned = false;
    QTimer::singleShot(0, this, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QCOMPARE(ran, runs ? 1 : 0);
    QCOMPARE(chosen.isNull(), meanwhile == QLatin1String("delete"));
    QVERIFY(!QApplication::activePopupWidget());
    delete chosen.data();
    delete off;
    delete owner.data();
}

QTEST_MAIN(tst_PromptBox)
#include "tst_promptbox.moc"
