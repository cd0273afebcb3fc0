#include <QtTest>

#include <QCryptographicHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>
#include <QThread>

#include "baseregion.h"
#include "language.h"
#include "appglobals.h"
#include "cfreenode.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "leddownfolder.h"
#include "leddownload.h"
#include "ledprojectsize.h"
#include "filehelpers.h"
#include "timeperiod.h"
#include "../support/hugepictures.h"
#include "../support/testaudio.h"

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void writePicture(const QString &path, int w, int h, const QColor &c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QVERIFY(img.save(path, "PNG"));
}

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The keys of a node's Attribute children as "key=value" in order, and the child Nodes.
QStringList keysOf(CFreeNode *node)
{
    QStringList out;
    for (int i = 0, n = node->childCount(); i < n; ++i) {
        CFreeNode *c = node->childAt(i);
        if (c->tagName() == "Attribute")
            out << c->attribute("Name") + "=" + c->text();
        else
            out << c->tagName() + "(" + c->attribute("Level") + "," + c->attribute("Type") + ")";
        delete c;
    }
    return out;
}

struct DirState
{
    QMap<QString, QDateTime> files;
    bool operator==(const DirState &o) const { return files == o.files; }
};

DirState stateOf(const QString &dir, const QStringList &except = {})
{
    DirState s;
    for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!except.contains(fi.fileName()))
            s.files.insert(fi.fileName(), fi.lastModified());
    }
    return s;
}

// The named language file (dist/language/<name>.xml) made the program's texts for a test, and the
// built-in texts put back when it goes; text() reads one of its Global texts.
class LoadedLanguage
{
public:
    explicit LoadedLanguage(const QString &name)
        : m_doc(QStringLiteral("Language"))
    {
        m_ok = m_doc.loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + name + QStringLiteral(".xml"));
        gLanguageDoc = &m_doc;
        loadGlobalText();
    }
    ~LoadedLanguage()
    {
        gLanguageDoc = nullptr;
        loadGlobalText();
    }
    bool ok() const { return m_ok; }
    QString text(const QString &key)
    {
        std::unique_ptr<CFreeNode> node(m_doc.findPath(QStringLiteral("Global/") + key));
        return node ? node->text() : QString();
    }

private:
    CFreeNode m_doc;
    bool m_ok = false;
};

} // namespace

CLedScreen *buildSampleScreen(QWidget *window);

class tst_DownloadExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void programDocumentInControllerUnits();
    void exportTwiceWritesNothingNew();
    void settledSourcesExportTheSame();
    void trustOutlivesARestart();
    void sameNamesInEveryProcess();
    void everyFileIsNamedByItsMd5();
    void fileListReadBack();
    void emptyAndUncheckedPrograms();
    void backgroundPictureFallbacks();
    void listCarriesThePictureTheDocumentNames_data();
    void listCarriesThePictureTheDocumentNames();
    void changedPictureIsStoredAgain();
    void saveIndexKeepsEveryScreen();
    void failedExportReturnsNoName();
    void downloadSizes();
    void deviceTypeCodes_data();
    void deviceTypeCodes();
    void musicOnlyWhenAudio_data();
    void musicOnlyWhenAudio();
    void musicLeftOutIsSaid_data();
    void musicLeftOutIsSaid();
    void regionsLeftOutAreSaid_data();
    void regionsLeftOutAreSaid();
    void slicedExportIsTheSame_data();
    void slicedExportIsTheSame();
    void slicedExportDroppedWithItsScreen();
    void piecesKeepEveryCharacter_data();
    void piecesKeepEveryCharacter();

private:
    // A screen of two checked programs with periods, both backgrounds, music and regions.
    CLedScreen *sampleScreen();

    QTemporaryDir *m_dir = nullptr;
    QWidget *m_window = nullptr;
    // A 64 x 32 screen of two programs, numbered 3 and 4 and ticked for the send, with no region:
    // the left-out tests' sentences name the programs by number.
    CLedScreen *screenOfTwoPrograms()
    {
        auto *s = new CLedScreen(m_window, 64, 32);
        for (int i = 0; i < 2; ++i) {
            auto *p = new CLedProgram(s);
            p->No = 3 + i;
            p->checked = true;
            s->programs->append(p);
        }
        return s;
    }
};

void tst_DownloadExport::initTestCase()
{
    installBaseRegionKinds();
}

void tst_DownloadExport::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QDir::setCurrent(m_dir->path());
    QDir().mkpath("down");
    QDir().mkpath("work");
    QDir().mkpath("media");
    m_window = new QWidget;
}

void tst_DownloadExport::cleanup()
{
    delete m_window;
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
}

CLedScreen *tst_DownloadExport::sampleScreen()
{
    return buildSampleScreen(m_window);
}

// Two programs with periods, a background picture and music, and regions that name a file.
CLedScreen *buildSampleScreen(QWidget *window)
{
    auto *s = new CLedScreen(window, 128, 64);
    s->Name = "front";
    writePicture("media/bg.png", 300, 100, Qt::darkCyan);
    writeFile("media/tune.mp3", testMp3(5000));
    writeFile("down/region-file.bin", QByteArray(700, 'r'));

    auto *a = new CLedProgram(s);
    a->No = 1;
    a->checked = true;
    a->usePeriod = true;
    a->dateBegin = QDate(2026, 3, 1);
    a->dateEnd = QDate(2027, 2, 28);
    a->week = 0x82;
    a->PeriodList->append(new TimePeriod("08:00-12:00"));
    a->PeriodList->append(new TimePeriod("14:30-18:00"));
    a->playMode = 1;
    a->playTime = QTime(1, 0, 30);
    a->bgModel = 1;
    a->bg_graphicName = "media/bg.png";
    a->bg_musicPlay = true;
    a->bg_musicName = "media/tune.mp3";
    a->bg_musicVolume = 60;
    auto *ra = new BaseRegion(a, 0, 0, 63, 31);
    ra->files << "region-file.bin";
    a->regions->append(ra);
    auto *clock = new BaseRegion(a, 64, 0, 127, 31, LED_Type_Clock);
    a->regions->append(clock);

    auto *b = new CLedProgram(s);
    b->No = 2;
    b->checked = true;
    b->playCount = 3;
    b->bgColor = QColor(1, 2, 3, 255);
    auto *rb = new BaseRegion(b, 0, 0, 127, 63, LED_Type_RealTimeFresh);
    rb->files << "region-file.bin"; // the same file twice is listed once
    b->regions->append(rb);
    s->programs->append(a);
    s->programs->append(b);
    return s;
}

void tst_DownloadExport::programDocumentInControllerUnits()
{
    CLedScreen *s = sampleScreen();
    const QString list = s->formatForDownLoad();
    QVERIFY(!list.isEmpty());
    const QString doc = s->exportForDownLoad();
    QVERIFY(QRegularExpression("^[0-9a-f]{32}\\.xml$").match(doc).hasMatch());

    CFreeNode root("Node");
    QVERIFY(root.loadFile("down/" + doc));
    QCOMPARE(root.attribute("Level"), QString("0"));
    QCOMPARE(root.attribute("ID"), s->ID);
    QStringList top = keysOf(&root);
    QCOMPARE(top, QStringList({"width=128", "height=64", "Name=front", "Node(1,0)", "Node(1,0)"}));

    CFreeNode *a = root.findPath("Node");
    CFreeNode *pic = a->childAt(7);
    const QString bgName = pic->text();
    delete pic;
    QCOMPARE(keysOf(a), QStringList({"No=1", "startDate=260301", "stopDate=270228", "validWeek=82",
                                     "Node(1,1)", "Node(1,1)", "playTime=3630", "BGPic=" + bgName,
                                     "BGMPath=" + s->programs->at(0)->bg_musicMD5, "BGMVolume=60",
                                     "Node(2,1)", "Node(2,2)"}));
    QCOMPARE(bgName, s->programs->at(0)->bg_graphicMD5);
    // The stored background is the picture at most the program's size.
    QImage stored("down/" + bgName);
    QCOMPARE(stored.size(), QSize(128, 64));
    CFreeNode *period = a->childAt(5);
    QCOMPARE(keysOf(period), QStringList({"startTime=1430", "stopTime=1800"}));
    delete period;
    CFreeNode *clock = a->childAt(11);
    QCOMPARE(keysOf(clock), QStringList({"Width=64", "Height=32", "X_Coor=64", "Y_Coor=0", "Alpha=100",
                                         "Name=Base", "Node(3,5)"}));
    delete clock;
    delete a;

    QList<CFreeNode *> *programs = root.children("Node");
    QCOMPARE(keysOf(programs->at(1)), QStringList({"No=2", "playCount=3", "BGColor=1-2-3-255", "Node(2,8)"}));
    qDeleteAll(*programs);
    delete programs;
    delete s;
}

// The same screen exported by separate processes, each with its own hash seed (which decides the
// order in which the XML library keeps attributes): the same bytes, so the same names, every time.
void tst_DownloadExport::sameNamesInEveryProcess()
{
    CLedScreen *s = sampleScreen();
    s->ID = QStringLiteral("{00000000-0000-0000-0000-00000000e4e4}");
    const QString here = s->formatForDownLoad() + ' ' + s->exportForDownLoad();
    QVERIFY(!here.startsWith(' '));
    delete s;

    QStringList names;
    for (const char *seed : {"1", "2", "977"}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_HASH_SEED", seed);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--export-into", dir.path()});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        names << QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }
    QCOMPARE(names, QStringList({here, here, here}));
}

void tst_DownloadExport::exportTwiceWritesNothingNew()
{
    CLedScreen *s = sampleScreen();
    const QString first = s->formatForDownLoad();
    QVERIFY(!first.isEmpty());
    // Age every file so that a rewrite would show.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QFileInfo &fi : QDir("down").entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const DirState before = stateOf("down", {"save.xml"});
    const QString second = s->formatForDownLoad();
    QCOMPARE(second, first);
    QVERIFY(stateOf("down", {"save.xml"}) == before);
    QVERIFY(!QFile::exists("down/program.xml"));
    QVERIFY(!QFile::exists("down/down.xml"));
    delete s;
}

void tst_DownloadExport::settledSourcesExportTheSame()
{
    // Fresh sources: the export makes every file itself, one after another.
    const QString id = QStringLiteral("{00000000-0000-0000-0000-0000000051e7}");
    CLedScreen *s = sampleScreen();
    s->ID = id;
    const QString fresh = s->formatForDownLoad();
    QVERIFY(!fresh.isEmpty());
    const QStringList freshFiles = QDir("down").entryList(QDir::Files | QDir::Hidden);
    delete s;

    // Settled sources in another folder: the music is copied and the background encoded ahead.
    QTemporaryDir other;
    QVERIFY(other.isValid());
    QVERIFY(QDir::setCurrent(other.path()));
    for (const char *d : {"down", "work", "media"})
        QDir().mkpath(d);
    s = sampleScreen();
    s->ID = id;
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QFileInfo &fi : QDir("media").entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString settled = s->formatForDownLoad();
    QCOMPARE(settled, fresh);
    QCOMPARE(QDir("down").entryList(QDir::Files | QDir::Hidden), freshFiles);
    delete s;
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

// What one run hashed and rendered is trusted by the next run through the working folder's record
// file: after a restart (the run's records forgotten, the file read again) the digests of the music,
// of its copy in down/ and the background's rendering are known without reading anything, and the
// export gives the same files untouched. A source changed after the restart is not trusted: its new
// bytes get a new copy.
void tst_DownloadExport::trustOutlivesARestart()
{
    openFileRecords(QString::fromLatin1(kFileRecordsFile));
    const auto forget = qScopeGuard([] { closeFileRecords(); });
    CLedScreen *s = sampleScreen();
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const auto age = [&old](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime);
    };
    QVERIFY(age("media/bg.png") && age("media/tune.mp3"));
    const QString first = s->formatForDownLoad();
    QVERIFY(!first.isEmpty());
    CLedProgram *a = s->programs->at(0);
    const QString music = a->bg_musicMD5;
    const QString background = a->bg_graphicMD5;
    QVERIFY(!music.isEmpty() && !background.isEmpty());
    QVERIFY(QFile::exists(QString::fromLatin1(kFileRecordsFile)));

    closeFileRecords();
    QVERIFY(knownFileDigest("down/" + music).isEmpty());
    openFileRecords(QString::fromLatin1(kFileRecordsFile));
    QCOMPARE(knownFileDigest("down/" + music) + ".mp3", music);
    QCOMPARE(sourceMd5Hex("media/tune.mp3") + ".mp3", music);
    QCOMPARE(renderedFromSource("media/bg.png", a->size(), "down/"), background);
    const DirState before = stateOf("down", {"save.xml"});
    QCOMPARE(s->formatForDownLoad(), first);
    QVERIFY(stateOf("down", {"save.xml"}) == before);

    QThread::msleep(15); // past the file system clock's tick
    writeFile("media/tune.mp3", testMp3(5000, 7));
    QVERIFY(age("media/tune.mp3"));
    closeFileRecords();
    openFileRecords(QString::fromLatin1(kFileRecordsFile));
    QVERIFY(!s->formatForDownLoad().isEmpty());
    QVERIFY(a->bg_musicMD5 != music);
    QCOMPARE(fileMd5Hex("down/" + a->bg_musicMD5) + ".mp3", a->bg_musicMD5);
    QCOMPARE(a->bg_graphicMD5, background);
    delete s;
}

void tst_DownloadExport::everyFileIsNamedByItsMd5()
{
    CLedScreen *s = sampleScreen();
    const QString list = s->formatForDownLoad();
    QVERIFY(!list.isEmpty());
    const QStringList files = QDir("down").entryList(QDir::Files);
    QVERIFY(files.size() >= 5);
    for (const QString &name : files) {
        if (name == "save.xml" || name == "region-file.bin")
            continue;
        const QString out = run("md5sum", {"down/" + name});
        QCOMPARE(out.section(' ', 0, 0), name.section('.', 0, 0));
    }
    // The XML files are well-formed for a strict reader.
    for (const QString &name : files) {
        if (!name.endsWith(".xml"))
            continue;
        int code = -1;
        run("xmllint", {"--noout", "down/" + name}, &code);
        QVERIFY2(code == 0, qPrintable(name));
    }
    delete s;
}

void tst_DownloadExport::fileListReadBack()
{
    CLedScreen *s = sampleScreen();
    const QString list = s->formatForDownLoad();
    const QString doc = s->exportForDownLoad();
    CLedProgram *a = s->programs->at(0);
    const QStringList expected = {doc, a->bg_graphicMD5, a->bg_musicMD5, "region-file.bin"};

    QString names;
    qint64 size = -1;
    QVERIFY(loadDownLoadList("down/" + list, names, &size));
    QCOMPARE(names, expected.join(','));
    qint64 sum = 0;
    for (const QString &n : expected)
        sum += QFileInfo("down/" + n).size();
    QCOMPARE(size, sum);

    int code = -1;
    const QString paths = run("xmllint", {"--xpath", "//Attribute[@Name='Path']/text()", "down/" + list}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(paths.split('\n', Qt::SkipEmptyParts), expected);
    const QString total = run("xmllint", {"--xpath", "string(//Attribute[@Name='AllFileSize'])", "down/" + list});
    QCOMPARE(total.trimmed(), QString::number(sum));
    const QString root = run("xmllint", {"--xpath", "concat(/Node/@Level,'/',/Node/@Type)", "down/" + list});
    QCOMPARE(root.trimmed(), QString("9/0"));
    delete s;
}

// A checked program without content is left out of the document, but its background files are
// still named; an unchecked one contributes nothing.
void tst_DownloadExport::emptyAndUncheckedPrograms()
{
    auto *s = new CLedScreen(m_window, 64, 32);
    s->Name = "quiet";
    const QString docOnly = s->formatForDownLoad();
    QString names;
    qint64 size = 0;
    QVERIFY(loadDownLoadList("down/" + docOnly, names, &size));
    const QString doc = s->exportForDownLoad();
    QCOMPARE(names, doc);
    CFreeNode root("Node");
    QVERIFY(root.loadFile("down/" + doc));
    QCOMPARE(keysOf(&root), QStringList({"width=64", "height=32", "Name=quiet"}));

    auto *empty = new CLedProgram(s);
    empty->checked = true;
    empty->bgModel = 1;
    empty->bg_graphicMD5 = "abababababababababababababababab.png";
    writeFile("down/" + empty->bg_graphicMD5, "old copy");
    auto *r = new BaseRegion(empty, 0, 0, 10, 10);
    r->empty = true;
    empty->regions->append(r);
    auto *unchecked = new CLedProgram(s);
    unchecked->checked = false;
    auto *ru = new BaseRegion(unchecked, 0, 0, 10, 10);
    ru->files << "unchecked.bin";
    unchecked->regions->append(ru);
    s->programs->append(empty);
    s->programs->append(unchecked);
    const QString list = s->formatForDownLoad();
    QVERIFY(loadDownLoadList("down/" + list, names, &size));
    QCOMPARE(names, doc + "," + empty->bg_graphicMD5);
    delete s;
}

void tst_DownloadExport::backgroundPictureFallbacks()
{
    auto *s = new CLedScreen(m_window, 64, 32);
    auto *p = new CLedProgram(s);
    p->checked = true;
    p->bgModel = 1;
    p->bg_graphicName = "media/gone.png";
    p->regions->append(new BaseRegion(p, 0, 0, 7, 7));
    s->programs->append(p);
    QVERIFY(!s->formatForDownLoad().isEmpty());
    CFreeNode root("Node");
    QVERIFY(root.loadFile("down/" + s->exportForDownLoad()));
    CFreeNode *node = root.findPath("Node");
    QVERIFY(keysOf(node).contains("BGColor=0-0-0-255"));
    delete node;

    // The copy of an earlier export stands in for a picture that is gone.
    writePicture("media/gone.png", 20, 10, Qt::yellow);
    QVERIFY(!s->formatForDownLoad().isEmpty());
    const QString copy = p->bg_graphicMD5;
    QVERIFY(!copy.isEmpty());
    QFile::remove("media/gone.png");
    QVERIFY(!s->formatForDownLoad().isEmpty());
    CFreeNode again("Node");
    QVERIFY(again.loadFile("down/" + s->exportForDownLoad()));
    node = again.findPath("Node");
    QVERIFY(keysOf(node).contains("BGPic=" + copy));
    delete node;
    delete s;
}

// Whatever background mode makes the program document name a picture ("BGPic"), the file list
// names that picture too, the file is in down/ and the download size counts it.
void tst_DownloadExport::listCarriesThePictureTheDocumentNames_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("picture");
    QTest::newRow("colour") << 0 << false;
    QTest::newRow("picture") << 1 << true;
    QTest::newRow("mode 2") << 2 << true;
}

void tst_DownloadExport::listCarriesThePictureTheDocumentNames()
{
    QFETCH(int, mode);
    QFETCH(bool, picture);
    writePicture("media/bg.png", 40, 20, Qt::magenta);
    auto *s = new CLedScreen(m_window, 64, 32);
    auto *p = new CLedProgram(s);
    p->checked = true;
    p->bgModel = quint8(mode);
    p->bg_graphicName = "media/bg.png";
    p->regions->append(new BaseRegion(p, 0, 0, 7, 7));
    s->programs->append(p);

    const QString list = s->formatForDownLoad();
    QVERIFY(!list.isEmpty());
    CFreeNode root("Node");
    QVERIFY(root.loadFile("down/" + s->exportForDownLoad()));
    std::unique_ptr<CFreeNode> node(root.findPath("Node"));
    QVERIFY(node);
    const QStringList keys = keysOf(node.get());
    QStringList named;
    for (const QString &k : keys) {
        if (k.startsWith("BGPic="))
            named << k.mid(6);
    }
    QString names;
    qint64 size = 0;
    QVERIFY(loadDownLoadList("down/" + list, names, &size));
    const QStringList listed = names.split(',');
    if (!picture) {
        QVERIFY(named.isEmpty());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(p->downFilesSize(true), qint64(0));
    } else {
        QCOMPARE(named.size(), 1);
        QVERIFY(QFile::exists("down/" + named.first()));
        QVERIFY(listed.contains(named.first()));
        QCOMPARE(size, QFileInfo("down/" + listed.first()).size() + QFileInfo("down/" + named.first()).size());
        QCOMPARE(p->downFilesSize(true), QFileInfo("down/" + named.first()).size());
    }
    delete s;
}

// An unchanged picture is not rendered again, but a changed picture or program size is.
void tst_DownloadExport::changedPictureIsStoredAgain()
{
    auto *s = new CLedScreen(m_window, 64, 32);
    auto *p = new CLedProgram(s);
    p->checked = true;
    p->bgModel = 1;
    p->bg_graphicName = "media/settled.png";
    p->regions->append(new BaseRegion(p, 0, 0, 7, 7));
    s->programs->append(p);
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    auto settle = [&]() {
        QFile f(p->bg_graphicName);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    writePicture(p->bg_graphicName, 20, 10, Qt::red);
    settle();
    QVERIFY(!s->formatForDownLoad().isEmpty());
    const QString red = p->bg_graphicMD5;
    QVERIFY(!s->formatForDownLoad().isEmpty());
    QCOMPARE(p->bg_graphicMD5, red);

    writePicture(p->bg_graphicName, 20, 10, Qt::blue);
    QVERIFY(!s->formatForDownLoad().isEmpty());
    const QString blue = p->bg_graphicMD5;
    QVERIFY(blue != red);
    QCOMPARE(QImage("down/" + blue).pixelColor(0, 0), QColor(Qt::blue));

    // Larger than the new size: squeezed to it, so stored again.
    settle();
    QVERIFY(!s->formatForDownLoad().isEmpty());
    s->setScreenSize(16, 8);
    QVERIFY(!s->formatForDownLoad().isEmpty());
    QVERIFY(p->bg_graphicMD5 != blue);
    QCOMPARE(QImage("down/" + p->bg_graphicMD5).size(), QSize(16, 8));
    delete s;
}

void tst_DownloadExport::saveIndexKeepsEveryScreen()
{
    CLedScreen *one = sampleScreen();
    auto *two = new CLedScreen(m_window, 32, 16);
    two->Name = "side";
    const QString l1 = one->formatForDownLoad();
    const QString l2 = two->formatForDownLoad();
    QVERIFY(!l1.isEmpty() && !l2.isEmpty());
    int code = -1;
    run("xmllint", {"--noout", "down/save.xml"}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(savedListOf("down/", one->ID), l1.section('.', 0, 0));
    QCOMPARE(savedListOf("down/", two->ID), l2.section('.', 0, 0));

    // A renamed screen updates its list, not the recorded name.
    one->Name = "renamed";
    one->programs->at(1)->playCount = 9;
    const QString l3 = one->formatForDownLoad();
    QVERIFY(l3 != l1);
    QCOMPARE(savedListOf("down/", one->ID), l3.section('.', 0, 0));
    QCOMPARE(savedListOf("down/", two->ID), l2.section('.', 0, 0));
    const QString names = run("xmllint", {"--xpath", "string(//Screen[@ID='" + one->ID + "']/@Name)", "down/save.xml"});
    QCOMPARE(names.trimmed(), QString("front"));
    const QString count = run("xmllint", {"--xpath", "count(/save/Screen)", "down/save.xml"});
    QCOMPARE(count.trimmed(), QString("2"));
    delete one;
    delete two;
}

void tst_DownloadExport::failedExportReturnsNoName()
{
    CLedScreen *s = sampleScreen();
    // down/ cannot be written: it is a file.
    QVERIFY(QDir("down").removeRecursively());
    writeFile("down", "not a folder");
    QCOMPARE(s->formatForDownLoad(), QString());
    QCOMPARE(s->exportForDownLoad(), QString());
    QVERIFY(!QFile::exists(".xml"));
    QFile::remove("down");
    QDir().mkpath("down");

    // A region whose files could not be made fails the export too.
    static_cast<BaseRegion *>(s->programs->at(1)->regions->at(0))->exportSucceeds = false;
    QCOMPARE(s->formatForDownLoad(), QString());
    QVERIFY(!QFile::exists("down/save.xml"));
    delete s;

    // Music that is there but cannot be copied (a folder holds its name) fails the export
    // instead of sending the program without it.
    const QString music = fileMd5Hex("media/tune.mp3") + ".mp3";
    QFile::remove("down/" + music);
    QVERIFY(QDir().mkpath("down/" + music + "/x"));
    s = sampleScreen();
    QCOMPARE(s->formatForDownLoad(), QString());
    QVERIFY(!QFile::exists("down/save.xml"));
    QVERIFY(QDir("down/" + music).removeRecursively());
    QVERIFY(!s->formatForDownLoad().isEmpty());
    QCOMPARE(s->programs->at(0)->bg_musicMD5, music);
    delete s;
}

void tst_DownloadExport::downloadSizes()
{
    CLedScreen *s = sampleScreen();
    s->programs->at(1)->checked = false;
    const qint64 total = s->getDownLoadSize(false);
    QVERIFY(s->SendAll);
    for (CLedProgram *p : *s->programs)
        QVERIFY(p->checked);
    const QString list = s->formatForDownLoad();
    CLedProgram *a = s->programs->at(0);
    const qint64 expected = QFileInfo("down/" + list).size() + QFileInfo("down/" + a->bg_graphicMD5).size()
        + QFileInfo("down/" + a->bg_musicMD5).size() + 2 * QFileInfo("down/region-file.bin").size();
    QCOMPARE(total, expected);

    // Before any export the program's size prepares its files.
    CLedScreen *fresh = sampleScreen();
    CLedProgram *p = fresh->programs->at(0);
    p->bg_graphicMD5.clear();
    QFile::remove("down/" + a->bg_graphicMD5);
    QFile::remove("down/" + a->bg_musicMD5);
    QCOMPARE(p->downFilesSize(true), QFileInfo("down/region-file.bin").size());
    const qint64 prepared = p->downFilesSize(false);
    QVERIFY(!p->bg_graphicMD5.isEmpty() && !p->bg_musicMD5.isEmpty());
    QCOMPARE(prepared, QFileInfo("down/" + p->bg_graphicMD5).size() + testMp3(5000).size() + 700);
    delete fresh;
    delete s;
}

void tst_DownloadExport::deviceTypeCodes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("analog");
    QTest::addColumn<int>("code");
    QTest::newRow("media") << 0 << false << 3;
    QTest::newRow("text") << 1 << false << 1;
    QTest::newRow("text clock") << 2 << false << 5;
    QTest::newRow("analog dial") << 2 << true << 4;
    QTest::newRow("picture") << 3 << false << 2;
    QTest::newRow("timing") << 4 << false << 6;
    QTest::newRow("temperature") << 5 << false << 7;
    QTest::newRow("humidity") << 6 << false << 8;
    QTest::newRow("table as text") << 7 << false << 1;
    QTest::newRow("real-time refresh") << 8 << false << 9;
    QTest::newRow("no kind") << 9 << false << -1;
}

void tst_DownloadExport::deviceTypeCodes()
{
    QFETCH(int, kind);
    QFETCH(bool, analog);
    QFETCH(int, code);
    QCOMPARE(deviceTypeCode(kind, analog), code);
}

// "--export-into DIR" makes the run a child of sameNamesInEveryProcess: it exports the sample
// screen in DIR and prints the names of its file list and program document.
void tst_DownloadExport::musicOnlyWhenAudio_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("published");
    QByteArray key = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (int i = 0; i < 40; ++i)
        key += testPayload(48, i).toBase64() + "\n";
    key += "-----END OPENSSH PRIVATE KEY-----\n";
    QByteArray id3("ID3\x03\x00\x00\x00\x00\x01\x00", 10);
    id3 += QByteArray(128, '\0');
    const QByteArray asf("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    QTest::newRow("a private key") << key << false;
    QTest::newRow("MP3 frames") << testMp3(5000) << true;
    QTest::newRow("MP3 frames after an ID3 tag") << id3 + testMp3(3000) << true;
    QTest::newRow("an ID3 tag before a key") << id3 + key << false;
    QTest::newRow("one MP3 frame header before a key") << QByteArray("\xFF\xFB\x90\x00", 4) + key << false;
    QTest::newRow("a WAV file") << testWav(4000) << true;
    QTest::newRow("a RIFF file that is no WAV") << QByteArray("RIFF\x10\x00\x00\x00" "AVI LIST", 16) + key << false;
    QTest::newRow("a WAV header with no format") << QByteArray("RIFF\x10\x00\x00\x00WAVEdata", 16) + key << false;
    QTest::newRow("a WMA file") << asf + testPayload(2000, 3) << true;
    QTest::newRow("empty") << QByteArray() << false;
}

// A project names its music by any path: only audio the controller plays is copied into down/,
// listed and named in the program document; anything else is left out and the export goes on.
void tst_DownloadExport::musicOnlyWhenAudio()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, published);
    writeFile("media/secret", bytes);
    auto *s = new CLedScreen(m_window, 64, 32);
    auto *p = new CLedProgram(s);
    p->checked = true;
    p->bg_musicPlay = true;
    p->bg_musicName = "media/secret";
    auto *r = new BaseRegion(p, 0, 0, 63, 31, LED_Type_Clock);
    p->regions->append(r);
    s->programs->append(p);
    const QString list = s->formatForDownLoad();
    QVERIFY(!list.isEmpty());
    QVERIFY(s->checkFilesReady(true));
    const QString name = p->bg_musicMD5;
    QCOMPARE(!name.isEmpty(), published);
    // Whatever holds the bytes in down/ is what was published.
    QStringList holding;
    for (const QFileInfo &fi : QDir("down").entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(fi.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        if (!bytes.isEmpty() && f.readAll() == bytes)
            holding << fi.fileName();
    }
    QCOMPARE(holding, published ? QStringList{name} : QStringList());
    QFile listFile("down/" + list);
    QVERIFY(listFile.open(QIODevice::ReadOnly));
    const QByteArray listText = listFile.readAll();
    CFreeNode root("Node");
    QVERIFY(root.loadFile("down/" + s->exportForDownLoad()));
    CFreeNode *node = root.findPath("Node");
    QVERIFY(node);
    const QStringList keys = keysOf(node);
    delete node;
    if (published) {
        QVERIFY(listText.contains(name.toLatin1()));
        QVERIFY(keys.contains("BGMPath=" + name));
    } else {
        QVERIFY(keys.filter("BGM").isEmpty());
    }
    // What is left out is said, naming the file; what goes out is not.
    QCOMPARE(p->musicLeftOut() == CLedProgram::MusicLeftOut::No, published);
    QCOMPARE(s->leftOutText().isEmpty(), published);
    if (!published)
        QVERIFY2(s->leftOutText().contains(QStringLiteral("\"secret\"")), qPrintable(s->leftOutText()));
    delete s;
}

// The operator's sentence on music the export leaves out, in each shipped language: the program's
// number, the file's name and why, one line per program, for the programs that go out only; and
// the few words of the program's page.
void tst_DownloadExport::musicLeftOutIsSaid_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reasonKey"); // empty: nothing is said
    for (const char *language : {"english", "chinese"}) {
        const auto row = [&](const char *situation, const char *key) {
            QTest::addRow("%s, %s", language, situation) << language << situation << key;
        };
        row("a text named as music", "MusicNotAudio");
        row("a file that is gone", "MusicMissing");
        row("a copy in down/ that is no audio, its source gone", "MusicNotAudio");
        row("MP3 audio", "");
        row("music switched off", "");
        row("no music chosen", "");
        row("in an unchecked program", "");
    }
}

void tst_DownloadExport::musicLeftOutIsSaid()
{
    QFETCH(QString, language);
    QFETCH(QString, situation);
    QFETCH(QString, reasonKey);
    LoadedLanguage loaded(language);
    QVERIFY(loaded.ok());
    const auto text = [&loaded](const QString &key) { return loaded.text(key); };

    writeFile("media/notes.mp3", "Shopping list: bread, milk\n");
    writeFile("media/tune.mp3", testMp3(3000));
    writeFile("down/0123456789abcdef0123456789abcdef.mp3", "not audio either");
    const QScopedPointer<CLedScreen> owner(screenOfTwoPrograms());
    CLedScreen *s = owner.data();
    // A first program whose music always goes out, then the one of the row.
    for (CLedProgram *p : *s->programs) {
        p->bg_musicPlay = true;
        p->bg_musicName = "media/tune.mp3";
        p->regions->append(new BaseRegion(p, 0, 0, 63, 31, LED_Type_Clock));
    }
    CLedProgram *p = s->programs->at(1);
    QString shownName = QStringLiteral("notes.mp3");
    if (situation == QLatin1String("a text named as music")) {
        p->bg_musicName = QDir::current().absoluteFilePath("media/notes.mp3");
    } else if (situation == QLatin1String("a file that is gone")) {
        p->bg_musicName = "media/gone.wav";
        shownName = "gone.wav";
    } else if (situation.startsWith(QLatin1String("a copy in down/"))) {
        p->bg_musicName.clear();
        p->bg_musicMD5 = "0123456789abcdef0123456789abcdef.mp3";
        shownName = p->bg_musicMD5;
    } else if (situation == QLatin1String("music switched off")) {
        p->bg_musicName = "media/notes.mp3";
        p->bg_musicPlay = false;
    } else if (situation == QLatin1String("no music chosen")) {
        p->bg_musicName.clear();
    } else if (situation == QLatin1String("in an unchecked program")) {
        p->bg_musicName = "media/notes.mp3";
        p->checked = false;
    }
    // The program's page asks before any export; the export forgets a copy it leaves out.
    const QString words = p->musicLeftOutWords();
    QVERIFY(s->programs->at(0)->musicLeftOutText().isEmpty());
    // What is said is what the export does: the program's node names no music.
    CFreeNode root("Node");
    QVERIFY(root.loadFile("down/" + s->exportForDownLoad()));
    const QString said = s->leftOutText();
    std::unique_ptr<QList<CFreeNode *>> nodes(root.children("Node"));
    const int exported = p->checked ? 2 : 1;
    QCOMPARE(nodes->size(), exported);
    const QStringList keys = keysOf(nodes->last());
    qDeleteAll(*nodes);
    if (p->checked)
        QCOMPARE(keys.filter("BGMPath").isEmpty(), !reasonKey.isEmpty() || !p->bg_musicPlay || situation == "no music chosen");

    if (reasonKey.isEmpty()) {
        QCOMPARE(said, QString());
        QCOMPARE(words, situation == QLatin1String("in an unchecked program") ? text(QStringLiteral("MusicNotSentNotAudio"))
                                                                             : QString());
        return;
    }
    const QString sentence = text(QStringLiteral("MusicLeftOut")).arg(QStringLiteral("4"), shownName, text(reasonKey));
    QVERIFY(!text(reasonKey).isEmpty() && sentence.contains(shownName));
    QCOMPARE(said, sentence);
    QCOMPARE(words, text(reasonKey == QLatin1String("MusicMissing") ? QStringLiteral("MusicNotSentMissing")
                                                                    : QStringLiteral("MusicNotSentNotAudio")));
    QVERIFY(!words.isEmpty());
    // Two programs that leave their music out: one line each, in program order.
    s->programs->at(0)->bg_musicName = "media/notes.mp3";
    s->programs->at(1)->bg_musicName = "media/gone.wav";
    s->programs->at(1)->bg_musicMD5.clear();
    QVERIFY(!s->exportForDownLoad().isEmpty());
    QCOMPARE(s->leftOutText(),
             text(QStringLiteral("MusicLeftOut")).arg(QStringLiteral("3"), QStringLiteral("notes.mp3"), text(QStringLiteral("MusicNotAudio")))
                 + QLatin1Char('\n')
                 + text(QStringLiteral("MusicLeftOut")).arg(QStringLiteral("4"), QStringLiteral("gone.wav"), text(QStringLiteral("MusicMissing"))));
}

// A region left out of the send for having nothing to play is told as music is: one line per
// region, naming its program, its name as the tree shows it and why, in the language loaded;
// a region that goes out, or holds nothing the operator put in, is not told. Each line is what
// the export did: the region named is not in the document.
void tst_DownloadExport::regionsLeftOutAreSaid_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("situation");
    // What is said, in English, or (Chinese) the keys of the sentence and the reason, one line each.
    QTest::addColumn<QStringList>("english");
    QTest::addColumn<QStringList>("keys");
    const struct {
        const char *situation;
        QStringList english;
        QStringList keys;
    } rows[] = {
        {"picture files gone",
         {"Program 4: the region \"Photos\" is left out of the send: its picture files cannot be found."},
         {"RegionLeftOut 4 Photos RegionPicturesGone"}},
        {"files that are no pictures",
         {"Program 4: the region \"Photos\" is left out of the send: none of its files is a picture the sign shows."},
         {"RegionLeftOut 4 Photos RegionNotPictures"}},
        // The region goes out with the good picture; every other file is named, with why.
        {"pictures left out beside a good one",
         {"Program 4: the picture \"notes.png\" of the region \"Photos\" is left out of the send: it is not a picture the sign shows.",
          "Program 4: the picture \"cut.png\" of the region \"Photos\" is left out of the send: it is damaged or cut short.",
          "Program 4: the picture \"huge.jpg\" of the region \"Photos\" is left out of the send: it is larger than the largest screen (8096 x 8096 pixels).",
          "Program 4: the picture \"huge.bmp\" of the region \"Photos\" is left out of the send: it is larger than the largest screen (8096 x 8096 pixels).",
          "Program 4: the picture \"gone.png\" of the region \"Photos\" is left out of the send: the file cannot be found."},
         {"PictureLeftOut 4 notes.png Photos PictureNotAPicture", "PictureLeftOut 4 cut.png Photos PictureDamaged",
          "PictureLeftOut 4 huge.jpg Photos PictureTooLargeWhy", "PictureLeftOut 4 huge.bmp Photos PictureTooLargeWhy",
          "PictureLeftOut 4 gone.png Photos PictureMissing"}},
        {"text file missing",
         {"Program 4: the region \"Welcome\" is left out of the send: its text file cannot be found."},
         {"RegionLeftOut 4 Welcome RegionTextMissing"}},
        {"a picture region that plays",
         {"Program 4: the picture \"gone.png\" of the region \"Photos\" is left out of the send: the file cannot be found."},
         {"PictureLeftOut 4 gone.png Photos PictureMissing"}},
        {"a text that shows", {}, {}},
        {"a text whose words were all deleted", {}, {}},
        {"a picture region with no picture added", {}, {}},
        {"two left out in two programs, one left with nothing",
         {"Program 3: the region \"Photos\" is left out of the send: its picture files cannot be found.",
          "Program 4: the region \"Welcome\" is left out of the send: its text file cannot be found."},
         {"RegionLeftOut 3 Photos RegionPicturesGone", "RegionLeftOut 4 Welcome RegionTextMissing"}},
        {"music and a region of one program",
         {"Program 4: the background music \"gone.wav\" is left out of the send: the file cannot be found.",
          "Program 4: the region \"Welcome\" is left out of the send: its text file cannot be found."},
         {"MusicLeftOut 4 gone.wav MusicMissing", "RegionLeftOut 4 Welcome RegionTextMissing"}},
        {"in an unchecked program", {}, {}},
    };
    for (const char *language : {"english", "chinese"}) {
        for (const auto &row : rows)
            QTest::addRow("%s, %s", language, row.situation) << language << row.situation << row.english << row.keys;
    }
}

void tst_DownloadExport::regionsLeftOutAreSaid()
{
    QFETCH(QString, language);
    QFETCH(QString, situation);
    QFETCH(QStringList, english);
    QFETCH(QStringList, keys);
    LoadedLanguage loaded(language);
    QVERIFY(loaded.ok());
    const auto text = [&loaded](const QString &key) { return loaded.text(key); };

    writePicture("media/photo.png", 20, 10, Qt::darkGreen);
    writeFile("media/notes.png", "Shopping list: bread, milk\n");
    const QScopedPointer<CLedScreen> owner(screenOfTwoPrograms());
    CLedScreen *s = owner.data();
    // Each program plays a clock, so a region left out leaves it something to send.
    const auto clock = [](CLedProgram *p) { p->regions->append(new BaseRegion(p, 0, 0, 63, 15, LED_Type_Clock)); };
    const auto pictures = [](CLedProgram *p, const QStringList &files) {
        auto *r = new CLedGraphic(p, 0, 16, 31, 31);
        r->name = QStringLiteral("Photos");
        for (const QString &file : files)
            r->graphicWidget()->graphicList->append(new CLedGraphicInfo(file));
        p->regions->append(r);
    };
    const auto words = [](CLedProgram *p, const QByteArray &html) {
        auto *r = new CLedText(p, 32, 16, 63, 31);
        r->name = QStringLiteral("Welcome");
        if (!html.isNull())
            writeFile(r->textWidget()->m_TextFile, html);
        p->regions->append(r);
    };
    const QByteArray shows("<html><body><p>Welcome</p></body></html>");
    CLedProgram *third = s->programs->at(0);
    CLedProgram *fourth = s->programs->at(1);
    clock(fourth);
    if (situation == "picture files gone") {
        clock(third);
        pictures(fourth, {"media/gone.png", "media/gone.jpg"});
    } else if (situation == "files that are no pictures") {
        clock(third);
        pictures(fourth, {"media/notes.png", "media/gone.png"});
    } else if (situation == "text file missing") {
        clock(third);
        words(fourth, QByteArray());
    } else if (situation == "pictures left out beside a good one") {
        clock(third);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage picture(40, 20, QImage::Format_RGB32);
            picture.fill(Qt::darkRed);
            QVERIFY(picture.save(&buffer, "PNG"));
        }
        writeFile("media/cut.png", png.left(png.size() / 2));
        QVERIFY(hugepictures::writeHugeJpeg("media/huge.jpg", 60000, 60000));
        QVERIFY(hugepictures::writeHugeBmp("media/huge.bmp", 50000, 50000));
        pictures(fourth, {"media/photo.png", "media/notes.png", "media/cut.png", "media/huge.jpg", "media/huge.bmp",
                          "media/gone.png"});
    } else if (situation == "a picture region that plays") {
        clock(third);
        pictures(fourth, {"media/gone.png", "media/photo.png"});
    } else if (situation == "a text that shows") {
        clock(third);
        words(fourth, shows);
    } else if (situation == "a text whose words were all deleted") {
        clock(third);
        words(fourth, "<html><body><p></p></body></html>");
    } else if (situation == "a picture region with no picture added") {
        clock(third);
        pictures(fourth, {});
    } else if (situation.startsWith("two left out")) {
        // The third program holds nothing else: it is not sent at all, and the operator hears why.
        pictures(third, {"media/gone.png"});
        words(fourth, QByteArray());
    } else if (situation == "music and a region of one program") {
        clock(third);
        fourth->bg_musicPlay = true;
        fourth->bg_musicName = "media/gone.wav";
        words(fourth, QByteArray());
    } else if (situation == "in an unchecked program") {
        clock(third);
        pictures(fourth, {"media/gone.png"});
        fourth->checked = false;
    }

    const QString document = s->exportForDownLoad();
    QVERIFY(!document.isEmpty());
    const QString said = s->leftOutText();
    QStringList expected;
    QStringList toldRegions;
    for (const QString &line : keys) {
        const QStringList parts = line.split(' ');
        const QString reason = text(parts.last()).arg(8096);
        QVERIFY(!text(parts[0]).isEmpty() && !reason.isEmpty());
        // A file's line: the program, the file, its region and why.
        if (parts.size() == 5) {
            expected << text(parts[0]).arg(parts[1], parts[2], parts[3], reason);
        } else {
            expected << text(parts[0]).arg(parts[1], parts[2], reason);
            toldRegions << parts[2];
        }
    }
    QCOMPARE(said, expected.join('\n'));
    if (language == "english") {
        QCOMPARE(said, english.join('\n'));
    } else {
        // Its own words, not the English ones.
        for (const QString &line : english)
            QVERIFY2(!said.contains(line), qPrintable(said));
        for (const QString &line : qAsConst(expected))
            QVERIFY2(!line.contains("left out") && line.contains(QStringLiteral("不随节目发送")), qPrintable(line));
    }
    // What is said is left out, and nothing else is: the document names no region that is told.
    QFile file("down/" + document);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    for (const QString &name : {QStringLiteral("Photos"), QStringLiteral("Welcome")}) {
        if (toldRegions.contains(name))
            QVERIFY2(!xml.contains(QStringLiteral(">") + name + QStringLiteral("<")), qPrintable(name));
    }
    if (situation == "a picture region that plays" || situation == "a text that shows"
        || situation == "pictures left out beside a good one")
        QVERIFY(xml.contains(situation.contains("picture") ? QStringLiteral(">Photos<") : QStringLiteral(">Welcome<")));
    // Of the pictures, exactly the good one went out.
    if (situation == "pictures left out beside a good one") {
        std::unique_ptr<QStringList> list(s->downFileList(document));
        QVERIFY(list);
        QCOMPARE(list->filter(".png").size(), 1);
    }
    // A program left with nothing goes out no more than before; it is only told.
    CFreeNode root("Node");
    QVERIFY(root.loadFile("down/" + document));
    std::unique_ptr<QList<CFreeNode *>> programs(root.children("Node"));
    QCOMPARE(programs->size(), situation.startsWith("two left out") || !fourth->checked ? 1 : 2);
    qDeleteAll(*programs);
}

namespace {

// A folder's files by name, each with the MD5 of its bytes.
QMap<QString, QByteArray> filesOf(const QString &dir)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly))
            out.insert(fi.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    }
    return out;
}

void emptyFolder(const QString &dir)
{
    for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::remove(fi.filePath());
}

} // namespace

void tst_DownloadExport::slicedExportIsTheSame_data()
{
    QTest::addColumn<int>("copies");    // the sample's programs are repeated so many times
    QTest::addColumn<bool>("unticked"); // every other program is not sent
    QTest::addColumn<bool>("mirror");   // the files go to a stick's folder as well
    QTest::addColumn<bool>("fails");    // a region of the last program cannot be exported
    QTest::addColumn<int>("regions");   // regions added to the first program
    QTest::addColumn<bool>("surrogate"); // one of them named with a lone surrogate
    QTest::newRow("two programs") << 1 << false << false << false << 0 << false;
    QTest::newRow("forty programs, several slices") << 20 << false << false << false << 0 << false;
    QTest::newRow("forty programs, every other one unticked") << 20 << true << false << false << 0 << false;
    QTest::newRow("forty programs onto a stick's folder too") << 20 << false << true << false << 0 << false;
    QTest::newRow("the last program fails") << 20 << false << false << true << 0 << false;
    // The export in one call writes a program's regions out a few hundred at a time.
    QTest::newRow("a program of several hundred regions")
        << 2 << false << false << false << 3 * CLedProgram::RegionsPerPiece + 7 << false;
    QTest::newRow("a lone surrogate among them") << 2 << false << false << false << 2 * CLedProgram::RegionsPerPiece << true;
}

// The export a slice at a time (what a Send runs between the window's events) leaves the same
// files, with the same names and bytes, as the export in one call (what the command line runs),
// and names the same file list; a failing export names none either way.
void tst_DownloadExport::slicedExportIsTheSame()
{
    QFETCH(int, copies);
    QFETCH(bool, unticked);
    QFETCH(bool, mirror);
    QFETCH(bool, fails);
    QFETCH(int, regions);
    QFETCH(bool, surrogate);
    const QString stick = mirror ? QDir::current().absoluteFilePath("stick") + '/' : QString();
    if (mirror)
        QVERIFY(QDir().mkpath("stick"));
    const auto build = [&] {
        CLedScreen *s = sampleScreen();
        s->ID = "{0f9c1b52-54a3-4c9e-8d7e-3c1f5a0b2e11}";
        const QList<CLedProgram *> model = *s->programs;
        for (int i = 1; i < copies; ++i) {
            for (CLedProgram *m : model) {
                auto *p = new CLedProgram(s);
                p->No = s->programs->size() + 1;
                p->checked = true;
                p->bgColor = QColor(i, m->No, 3);
                p->playCount = i;
                p->bgModel = m->bgModel;
                p->bg_graphicName = m->bg_graphicName;
                p->bg_musicPlay = m->bg_musicPlay;
                p->bg_musicName = m->bg_musicName;
                auto *r = new BaseRegion(p, 0, 0, 63 - i, 31, LED_Type_Clock);
                r->files << "region-file.bin";
                p->regions->append(r);
                s->programs->append(p);
            }
        }
        CLedProgram *first = s->programs->first();
        for (int i = 0; i < regions; ++i) {
            auto *r = new BaseRegion(first, i % 32, i % 16, i % 32 + 7, i % 16 + 3, LED_Type_Timing);
            r->name = QStringLiteral("Region %1").arg(i);
            if (surrogate && i == regions / 2)
                r->name += QChar(0xD800);
            first->regions->append(r);
        }
        for (int i = 0; unticked && i < s->programs->size(); i += 2)
            s->programs->at(i)->checked = false;
        if (fails) {
            CLedProgram *last = s->programs->last();
            auto *r = new BaseRegion(last, 0, 0, 15, 15, LED_Type_Clock);
            r->exportSucceeds = false;
            last->regions->append(r);
        }
        return s;
    };

    CLedScreen *whole = build();
    const QString wholeList = whole->formatForDownLoad(stick);
    const QMap<QString, QByteArray> wholeDown = filesOf("down");
    const QMap<QString, QByteArray> wholeStick = filesOf("stick");
    delete whole;
    QCOMPARE(wholeList.isEmpty(), fails);

    emptyFolder("down");
    emptyFolder("stick");
    // The file records would let the second export take the first one's files as made.
    closeFileRecords();
    QFile::remove(kFileRecordsFile);
    CLedScreen *sliced = build();
    DownExportRun run(sliced, stick);
    int parts = 1;
    while (!run.step(0))
        ++parts;
    // At least one part for each few programs, one for the document, one to let it go, and the
    // list: the caller's event loop runs between them.
    QVERIFY2(parts >= (sliced->programs->size() + DownExportRun::ChunkPrograms - 1) / DownExportRun::ChunkPrograms
                 + (fails ? 0 : 2),
             qPrintable(QString::number(parts)));
    QCOMPARE(run.list(), wholeList);
    QCOMPARE(filesOf("down"), wholeDown);
    QCOMPARE(filesOf("stick"), wholeStick);
    // A run that is over stays over.
    QVERIFY(run.step(0));
    QCOMPARE(run.list(), wholeList);
    delete sliced;
}

// A screen deleted while its export runs a slice at a time (its project closed between two of the
// caller's events) ends the run at its next part, without a list and without touching the screen.
void tst_DownloadExport::slicedExportDroppedWithItsScreen()
{
    CLedScreen *s = sampleScreen();
    for (int i = 0; i < 3 * DownExportRun::ChunkPrograms; ++i) {
        auto *p = new CLedProgram(s);
        p->No = s->programs->size() + 1;
        p->checked = true;
        p->regions->append(new BaseRegion(p, 0, 0, 31, 31, LED_Type_Clock));
        s->programs->append(p);
    }
    DownExportRun run(s);
    QVERIFY(!run.step(0));
    QVERIFY(run.programsDone() > 0 && run.programsDone() < s->programs->size());
    delete s;
    QVERIFY(run.step(0));
    QVERIFY(run.done());
    QCOMPARE(run.list(), QString());
    QVERIFY(!QFile::exists("down/save.xml"));
}

void tst_DownloadExport::piecesKeepEveryCharacter_data()
{
    QTest::addColumn<QString>("letters");
    QTest::newRow("letters of one, two and three bytes") << QStringLiteral("Caf\u00e9 \u4e2d\u6587 \u20ac<&>\"");
    // Written by the document's own writer: a pair of surrogates is one character of four bytes.
    QTest::newRow("a character beyond the first plane") << QStringLiteral("Note \U0001F600 \u00e9");
}

// The regions of a program written out a few hundred at a time keep every character of their
// names: the program document is well-formed UTF-8 and names each region as it is named.
void tst_DownloadExport::piecesKeepEveryCharacter()
{
    QFETCH(QString, letters);
    auto *s = new CLedScreen(m_window, 64, 32);
    auto *p = new CLedProgram(s);
    p->No = 1;
    p->checked = true;
    s->programs->append(p);
    const int regions = CLedProgram::RegionsPerPiece + 5;
    for (int i = 0; i < regions; ++i) {
        auto *r = new BaseRegion(p, i % 32, i % 16, i % 32 + 7, i % 16 + 3, LED_Type_Timing);
        r->name = letters + QString::number(i);
        p->regions->append(r);
    }
    QVERIFY(!s->formatForDownLoad().isEmpty());
    const QString doc = s->exportForDownLoad();
    QVERIFY(!doc.isEmpty());
    QFile document("down/" + doc);
    QVERIFY(document.open(QIODevice::ReadOnly));
    const QByteArray bytes = document.readAll();
    QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes);
    CFreeNode root(QStringLiteral("Node"));
    QVERIFY(root.loadFile("down/" + doc));
    std::unique_ptr<CFreeNode> program(root.findPath(QStringLiteral("Node")));
    QVERIFY(program);
    QStringList names, expected;
    std::unique_ptr<QList<CFreeNode *>> nodes(program->children(QStringLiteral("Node")));
    for (CFreeNode *node : *nodes) {
        for (const QString &key : keysOf(node)) {
            if (key.startsWith(QLatin1String("Name=")))
                names << key.mid(5);
        }
        delete node;
    }
    for (int i = 0; i < regions; ++i)
        expected << letters + QString::number(i);
    QCOMPARE(names, expected);
    delete s;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--export-into") == 0) {
        installBaseRegionKinds();
        QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
        QDir().mkpath("down");
        QDir().mkpath("media");
        QWidget window;
        CLedScreen *s = buildSampleScreen(&window);
        s->ID = QStringLiteral("{00000000-0000-0000-0000-00000000e4e4}");
        const QString list = s->formatForDownLoad();
        const QString doc = s->exportForDownLoad();
        delete s;
        if (list.isEmpty() || doc.isEmpty())
            return 1;
        QTextStream(stdout) << list << ' ' << doc << '\n';
        return 0;
    }
    tst_DownloadExport tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_downloadexport.moc"

