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

QTEST_MAIN(tst_PromptBox)
#include "tst_promptbox.moc"
