// The file and folder choosers share one last folder: after a file was taken from a folder by one
// kind of chooser (picture, video, music, workbook, background picture, the stick's folder), every
// other kind opens there too, also after a restart; a region that has a file opens at its folder.
#include "projectfixture.h"

#include "driveroot.h"
#include "lastfolder.h"

namespace {

enum class Chooser { Picture, Video, Table, Music, Background, Stick };

// The slot behind each chooser's button (run even where the button is greyed, as with music off).
const char *slotOf(Chooser c)
{
    switch (c) {
    case Chooser::Picture:
        return "on_btAdd_graphic_clicked";
    case Chooser::Video:
        return "on_btAdd_media_clicked";
    case Chooser::Table:
        return "on_btnOpen_table_clicked";
    case Chooser::Music:
        return "on_btBGMusic_clicked";
    case Chooser::Background:
        return "on_btBGGraphicSelect_clicked";
    case Chooser::Stick:
        break;
    }
    return nullptr;
}

LED_Type_Edit regionOf(Chooser c)
{
    switch (c) {
    case Chooser::Picture:
        return LED_Type_Graphic;
    case Chooser::Video:
        return LED_Type_Media;
    case Chooser::Table:
        return LED_Type_Table;
    default:
        return LED_Type_Text;
    }
}

// A file of the chooser's kind in folder, made for it.
QString makeFile(Chooser c, const QString &folder)
{
    QDir().mkpath(folder);
    QString name;
    switch (c) {
    case Chooser::Picture:
    case Chooser::Background: {
        name = folder + QStringLiteral("/pic.png");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(name);
        return QFileInfo(name).absoluteFilePath();
    }
    case Chooser::Table:
        name = folder + QStringLiteral("/sheet.xlsx");
        break;
    case Chooser::Video:
        name = folder + QStringLiteral("/clip.mp4");
        break;
    case Chooser::Music:
        name = folder + QStringLiteral("/tune.mp3");
        break;
    case Chooser::Stick:
        return QFileInfo(folder).absoluteFilePath();
    }
    QFile f(name);
    if (f.open(QIODevice::WriteOnly))
        f.write("x");
    return QFileInfo(name).absoluteFilePath();
}

} // namespace

class tst_Choosers : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpSuite();
        installHooks();
        gPromptCritical = [this](QWidget *, const QString &title, const QString &text) { messages << Shown{title, text}; };
        gPromptFolder = [this](QWidget *, const QString &title, const QString &dir) {
            dialogCalls << QStringList{title, dir, QString()};
            return openChoices.isEmpty() ? QString() : openChoices.takeFirst();
        };
    }
    void init() { setUpCase(); }
    void cleanup()
    {
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    }
    void cleanupTestCase() { tearDownSuite(); }

    void oneLastFolderForEveryKind_data();
    void oneLastFolderForEveryKind();
    void regionWithAFileOpensAtItsFolder();

private:
    // Runs the chooser in a window of its own; the folder the dialog opened at.
    QString choose(Chooser c, const QString &answer)
    {
        openChoices.clear();
        openChoices << answer;
        const int before = dialogCalls.size();
        if (c == Chooser::Stick) {
            QComboBox noDrives;
            chooseDriveRoot(nullptr, &noDrives);
        } else {
            std::unique_ptr<MainWindow> w(windowWithRegion(regionOf(c)));
            QTreeWidgetItem *program = w->ui->twProgram->topLevelItem(0)->child(0);
            if (c == Chooser::Music || c == Chooser::Background) {
                w->ui->twProgram->setCurrentItem(program);
            } else {
                selectRegion(w.get(), 0);
            }
            QMetaObject::invokeMethod(w.get(), slotOf(c), Qt::DirectConnection);
        }
        return dialogCalls.size() > before ? dialogCalls.last().at(1) : QStringLiteral("no chooser");
    }
};

void tst_Choosers::oneLastFolderForEveryKind_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("restart");
    QTest::newRow("picture, then workbook") << int(Chooser::Picture) << int(Chooser::Table) << false;
    QTest::newRow("picture, then video") << int(Chooser::Picture) << int(Chooser::Video) << false;
    QTest::newRow("music, then background picture") << int(Chooser::Music) << int(Chooser::Background) << false;
    QTest::newRow("workbook, then stick folder") << int(Chooser::Table) << int(Chooser::Stick) << false;
    QTest::newRow("stick folder, then picture") << int(Chooser::Stick) << int(Chooser::Picture) << false;
    QTest::newRow("background picture, then music, after a restart")
        << int(Chooser::Background) << int(Chooser::Music) << true;
    QTest::newRow("picture, then workbook, after a restart") << int(Chooser::Picture) << int(Chooser::Table) << true;
}

void tst_Choosers::oneLastFolderForEveryKind()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, restart);
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("media/shop"));
    const QString file = makeFile(Chooser(first), folder);
    choose(Chooser(first), file);
    QCOMPARE(gLastDir, folder);
    if (restart) {
        gLastDir.clear();
        initSetting(settingFile());
        QCOMPARE(gLastDir, folder);
        // As another INI reader sees it.
        QVERIFY(readIniWithPython(iniPath()).contains(QStringLiteral("setting|LastDir=") + folder));
    }
    QCOMPARE(choose(Chooser(second), QString()), folder);
    // A folder that is gone is not offered: the chooser opens at the nearest folder above it.
    QVERIFY(QDir(folder).removeRecursively());
    QCOMPARE(choose(Chooser(second), QString()), QDir::current().absoluteFilePath(QStringLiteral("media")));
    // With nothing of it left, at the home folder (or, for the stick, where sticks are mounted).
    gLastDir = QStringLiteral("/nonexistent-karvello/a/b.png");
    const QString media = qEnvironmentVariableIsEmpty("USER") ? QString() : QStringLiteral("/media/") + qEnvironmentVariable("USER");
    QCOMPARE(choose(Chooser(second), QString()),
             Chooser(second) == Chooser::Stick && QFileInfo(media).isDir() ? media : QDir::homePath());
}

void tst_Choosers::regionWithAFileOpensAtItsFolder()
{
    const QString pictures = QDir::current().absoluteFilePath(QStringLiteral("pictures"));
    const QString stick = QDir::current().absoluteFilePath(QStringLiteral("stick"));
    QDir().mkpath(stick);
    std::unique_ptr<MainWindow> w(windowWithRegion(LED_Type_Graphic));
    w->AddNewItem(LED_Type_Graphic);
    selectRegion(w.get(), 0);
    openChoices << makeFile(Chooser::Picture, pictures);
    w->ui->btAdd_graphic->click();
    // Another kind's choice elsewhere moves the shared folder ...
    QCOMPARE(choose(Chooser::Stick, stick), pictures);
    // ... but the picture region keeps opening where its picture is,
    selectRegion(w.get(), 0);
    openChoices << QString();
    w->ui->btAdd_graphic->click();
    QCOMPARE(dialogCalls.last().at(1), pictures);
    // and a region without a file opens at the shared folder.
    selectRegion(w.get(), 1);
    openChoices << QString();
    w->ui->btAdd_graphic->click();
    QCOMPARE(dialogCalls.last().at(1), stick);
}

QTEST_MAIN(tst_Choosers)
#include "tst_choosers.moc"
