// A screen larger than its controller model shows: the project-size page keeps the size and says, in
// the chosen language, that the controller cannot show it; Send asks once for such a screen.
#include "projectfixture.h"

#include "devicemodels.h"
#include "dsetting.h"
#include "dsettingform.h"

class tst_ModelSize : public QObject, public ProjectFixture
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
        gTextMap->clear();
    }
    void cleanupTestCase() { tearDownSuite(); }

    void sizePageWarnsBeyondTheModel_data();
    void sizePageWarnsBeyondTheModel();
    void sendAsksOncePerScreenAndSize();
};

void tst_ModelSize::sizePageWarnsBeyondTheModel_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("warned");
    const DeviceModelInfo &model = deviceModels().first();
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        const QByteArray l = language.toLatin1();
        QTest::addRow("%s: full HD", l.constData()) << language << 1920 << 1080 << true;
        QTest::addRow("%s: the largest", l.constData()) << language << model.maxWidth << model.maxHeight << false;
        QTest::addRow("%s: one column more", l.constData()) << language << model.maxWidth + 1 << 64 << true;
        QTest::addRow("%s: one row more", l.constData()) << language << 64 << model.maxHeight + 1 << true;
        QTest::addRow("%s: small", l.constData()) << language << 128 << 128 << false;
    }
}

void tst_ModelSize::sizePageWarnsBeyondTheModel()
{
    QFETCH(QString, language);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, warned);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    loadGlobalText();
    dSetting dialog;
    dialog.loadLanguage();
    dialog.setProjectSize(128, 128);
    dialog.showPage(5);
    dialog.show();
    QVERIFY(!dialog.ui->lbSizeWarning->isVisible());
    // Typed in, as the operator would.
    dialog.ui->sbProjectWidth->setValue(width);
    dialog.ui->sbProjectHeight->setValue(height);
    QCOMPARE(dialog.ui->lbSizeWarning->isVisible(), warned);
    if (warned) {
        const QString text = dialog.ui->lbSizeWarning->text();
        const DeviceModelInfo &model = deviceModel(dialog.ui->cboDeviceMode->currentText());
        for (int n : {model.maxWidth, model.maxHeight, width, height})
            QVERIFY2(text.contains(QString::number(n)), qPrintable(text));
        QVERIFY2(text.contains(model.name), qPrintable(text));
        bool han = false;
        for (const QChar c : text)
            han = han || (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff);
        QCOMPARE(han, language == QLatin1String("chinese"));
        // The whole text shows: the label is as tall as its wrapped lines.
        QVERIFY(dialog.ui->lbSizeWarning->height() >= dialog.ui->lbSizeWarning->heightForWidth(dialog.ui->lbSizeWarning->width()));
        if (width == 1920) {
            QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/modelsize"));
            QVERIFY(dialog.grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/modelsize/size_") + language + QStringLiteral(".png")));
        }
    }
    // The size is allowed all the same.
    dialog.ui->btnOK->click();
    QCOMPARE(dialog.iProjectWidth, width);
    QCOMPARE(dialog.iProjectHeight, height);
}

void tst_ModelSize::sendAsksOncePerScreenAndSize()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(1920, 1080);
    // Cancelled: asked, and asked again next time.
    answers << 1;
    QVERIFY(!w->confirmModelSize(screen));
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].text.contains(QStringLiteral("1920")) && questions[0].text.contains(QStringLiteral("384")),
             qPrintable(questions[0].text));
    // Sent anyway: not asked at the next send of this size.
    answers << 0;
    QVERIFY(w->confirmModelSize(screen));
    QVERIFY(w->confirmModelSize(screen));
    QCOMPARE(questions.size(), 2);
    // Another size beyond the largest is asked about again; a size that fits never.
    screen->setScreenSize(1024, 768);
    answers << 0;
    QVERIFY(w->confirmModelSize(screen));
    QCOMPARE(questions.size(), 3);
    screen->setScreenSize(384, 256);
    QVERIFY(w->confirmModelSize(screen));
    QCOMPARE(questions.size(), 3);

    // Through Send itself: a cancelled question sends nothing, saves nothing and exports nothing.
    screen->setScreenSize(800, 600);
    addListedDevice("dev-1", "Sign", "127.0.0.1", true);
    const QStringList downBefore = QDir(QStringLiteral("down")).entryList(QDir::Files);
    answers << 1;
    w->ui->actionSend->trigger();
    QCOMPARE(questions.size(), 4);
    QVERIFY(questions.last().text.contains(QStringLiteral("800")));
    QCOMPARE(QDir(QStringLiteral("down")).entryList(QDir::Files), downBefore);
    QVERIFY(!QFile::exists(ledPath(screen)));
    clearDeviceList();
}

QTEST_MAIN(tst_ModelSize)
#include "tst_modelsize.moc"
