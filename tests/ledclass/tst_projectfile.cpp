#include <QtTest>

#include <sys/stat.h>

#include <QDomDocument>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sys/resource.h>

#include "baseregion.h"
#include "cfreenode.h"
#include "cledlinkdevice.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "timeperiod.h"

namespace {

// A document in a form that does not depend on the order in which the DOM writes attributes:
// every element with its attributes sorted, its own text and its children, one per line.
void canonical(const QDomElement &e, int depth, QString &out)
{
    QStringList attrs;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i)
        attrs << map.item(i).nodeName() + "=\"" + map.item(i).nodeValue() + "\"";
    attrs.sort();
    QString text;
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isText())
            text += n.nodeValue();
    }
    out += QString(depth * 2, ' ') + e.tagName() + " " + attrs.join(' ') + " [" + text + "]\n";
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        canonical(c, depth + 1, out);
}

QString canonicalFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<cannot open %1>").arg(path);
    QDomDocument doc;
    if (!doc.setContent(&f))
        return QStringLiteral("<not well-formed %1>").arg(path);
    QString out;
    canonical(doc.documentElement(), 0, out);
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

BaseRegion *addRegion(CLedProgram *p, int x1, int y1, int x2, int y2, int kind = LED_Type_Text)
{
    auto *r = new BaseRegion(p, x1, y1, x2, y2, kind);
    p->regions->append(r);
    return r;
}

// The element reached from the root by child-element indexes ("11/20": the 21st child element of
// the 12th child element of the root).
QDomElement elementAt(const QDomDocument &doc, const QString &path)
{
    QDomElement e = doc.documentElement();
    for (const QString &step : path.split('/', Qt::SkipEmptyParts)) {
        QDomElement c = e.firstChildElement();
        for (int i = step.toInt(); i > 0 && !c.isNull(); --i)
            c = c.nextSiblingElement();
        e = c;
    }
    return e;
}

// Puts a fragment into the element at path: "@name=value" sets an attribute, anything else is
// XML inserted before the child element at index before (-1: at the end).
bool inject(QDomDocument &doc, const QString &path, int before, const QString &fragment)
{
    QDomElement parent = elementAt(doc, path);
    if (parent.isNull())
        return false;
    if (fragment.startsWith('@')) {
        const int eq = fragment.indexOf('=');
        parent.setAttribute(fragment.mid(1, eq - 1), fragment.mid(eq + 1));
        return true;
    }
    QDomDocument part;
    if (!part.setContent(fragment))
        return false;
    const QDomNode copy = doc.importNode(part.documentElement(), true);
    const QDomElement ref = before < 0 ? QDomElement() : elementAt(doc, path + "/" + QString::number(before));
    if (ref.isNull())
        parent.appendChild(copy);
    else
        parent.insertBefore(copy, ref);
    return true;
}

} // namespace

class tst_ProjectFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void goldenRoundTrip();
    void defaultPathAndOrder();
    void readingCases_data();
    void readingCases();
    void screenReadingCases();
    void screenSidesClamped_data();
    void screenSidesClamped();
    void deviceListOfAnyNameIsReplaced_data();
    void deviceListOfAnyNameIsReplaced();
    void regionsOfUnknownKindAreSkipped();
    void regionsAreReadOntoTheScreen_data();
    void regionsAreReadOntoTheScreen();
    void unknownContentSurvivesSaving_data();
    void unknownContentSurvivesSaving();
    void removedKnownKeysStayRemoved();
    void saveFailureKeepsPreviousFile();
    void offThreadSave_data();
    void offThreadSave();
    void unchangedProjectIsNotRewritten_data();
    void unchangedProjectIsNotRewritten();
    void unreadableProjectIsRefused();
    void namesFromFileNeverSteerPaths_data();
    void namesFromFileNeverSteerPaths();
    void copyAndPaste();

private:
    CLedScreen *newScreen(int w, int h);
    // Loads a program node given as XML text into a program whose fields were set beforehand.
    bool loadProgramXml(CLedProgram *program, const QString &xml);

    QTemporaryDir *m_dir = nullptr;
    QWidget *m_window = nullptr;
};

void tst_ProjectFile::initTestCase()
{
    installBaseRegionKinds();
}

void tst_ProjectFile::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QDir::setCurrent(m_dir->path());
    QDir().mkpath("work");
    QDir().mkpath("down");
    m_window = new QWidget;
    m_window->resize(800, 600);
    gScreenList->clear();
    gCurScreenIndex = -1;
}

void tst_ProjectFile::cleanup()
{
    gScreenList->clear();
    gCurScreenIndex = -1;
    delete m_window;
    m_window = nullptr;
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
    m_dir = nullptr;
}

CLedScreen *tst_ProjectFile::newScreen(int w, int h)
{
    return new CLedScreen(m_window, quint16(w), quint16(h));
}

bool tst_ProjectFile::loadProgramXml(CLedProgram *program, const QString &xml)
{
    CFreeNode node("Node");
    if (!node.setContent(xml))
        return false;
    program->loadFromXml(&node);
    return true;
}

// Two programs (saved in number order), screen and program periods, both background modes with
// music, linked devices and regions of the base kind: the file matches the golden project, and
// reading it back and saving again gives the same document.
void tst_ProjectFile::goldenRoundTrip()
{
    writeFile("bg.png", QByteArray("picture"));
    CLedScreen *s = newScreen(64, 32);
    s->ID = "{00000000-0000-0000-0000-0000000000aa}";
    s->Name = QString::fromUtf8("Shop 前 & <sign>");
    s->DeviceModel = "M40";
    s->OEPolar = 1;
    s->DataPolar = 0;
    s->periods->append(new TimePeriod("08:00-12:00"));
    s->periods->append(new TimePeriod("22:00-02:00"));
    auto *d1 = new CLedLinkDevice;
    d1->ID = "B-200";
    d1->Name = "door";
    d1->IP = "198.18.0.20";
    d1->Width = 64;
    d1->Height = 32;
    auto *d2 = new CLedLinkDevice;
    d2->ID = "A-100";
    d2->Name = "hall";
    d2->IP = "198.18.0.10";
    d2->Width = 128;
    d2->Height = 32;
    s->linkDevices->insert(d1->ID, d1);
    s->linkDevices->insert(d2->ID, d2);

    auto *a = new CLedProgram(s);
    a->ID = "{00000000-0000-0000-0000-0000000000a2}";
    a->No = 2;
    a->Name = "evening";
    a->playMode = 1;
    a->playTime = QTime(1, 30, 45);
    a->usePeriod = true;
    a->dateBegin = QDate(2026, 3, 1);
    a->dateEnd = QDate(2026, 9, 30);
    a->week = 0x82;
    a->PeriodList->append(new TimePeriod("08:00-12:00"));
    a->PeriodList->append(new TimePeriod("14:30-18:00"));
    a->bgModel = 1;
    a->bgAlpha = 0.333f;
    a->bg_graphicName = "bg.png";
    a->bg_graphicMD5 = "0123456789abcdef0123456789abcdef.png";
    a->bg_musicPlay = true;
    a->bg_musicName = "music/song.mp3";
    a->bg_musicMD5 = "fedcba9876543210fedcba9876543210.mp3";
    a->bg_musicVolume = 55;
    addRegion(a, 2, 3, 21, 13)->name = "first";
    BaseRegion *second = addRegion(a, 30, 0, 63, 31, LED_Type_Clock);
    second->name = "second";
    second->setOpacity(0.3f);
    a->curRegionIndex = 1;

    auto *b = new CLedProgram(s);
    b->ID = "{00000000-0000-0000-0000-0000000000a1}";
    b->No = 1;
    b->bgColor = QColor(10, 20, 30, 40);
    b->playCount = 3;
    s->programs->append(a);
    s->programs->append(b);

    QString path = "work/project.led";
    QVERIFY(s->saveProject(path));
    QCOMPARE(path, QString("work/project.led"));
    const QString golden = canonicalFile(QStringLiteral(KARVELLO_SOURCE_DIR) + "/tests/ledclass/data/golden.led");
    const QString saved = canonicalFile(path);
    if (saved != golden)
        qDebug().noquote() << saved;
    QCOMPARE(saved, golden);
    // Saving sorted the model too.
    QCOMPARE(s->programs->at(0), b);

    CFreeNode root("Node");
    QVERIFY(root.loadFile(path));
    CLedScreen *t = newScreen(16, 16);
    QVERIFY(t->loadFromXml(&root));
    QCOMPARE(t->ID, s->ID);
    QCOMPARE(t->Name, s->Name);
    QCOMPARE(int(t->Width), 64);
    QCOMPARE(t->displayArea->size(), QSize(64, 32));
    QCOMPARE(t->periods->size(), 2);
    QCOMPARE(t->periods->at(1)->toString(), QString("22:00-02:00"));
    QCOMPARE(t->linkDevices->size(), 2);
    QCOMPARE(t->findLinkDevice("A-100")->IP, QString("198.18.0.10"));
    QVERIFY(t->findLinkDevice("B-200")->sizeMatches);
    QVERIFY(!t->findLinkDevice("A-100")->sizeMatches);
    QCOMPARE(t->programs->size(), 2);
    CLedProgram *ra = t->programs->at(1);
    QCOMPARE(ra->ID, a->ID);
    QCOMPARE(ra->playTime, QTime(1, 30, 45));
    QCOMPARE(ra->week, quint8(0x82));
    QCOMPARE(ra->PeriodList->size(), 2);
    QCOMPARE(ra->PeriodList->at(1)->toString(), QString("14:30-18:00"));
    QCOMPARE(ra->bgAlpha, 0.333f);
    QCOMPARE(ra->bg_musicVolume, quint8(55));
    QCOMPARE(ra->curRegionIndex, -1);
    QCOMPARE(ra->regions->size(), 2);
    CLedRegion *r1 = ra->regions->at(0);
    QCOMPARE(r1->name, QString("first"));
    QCOMPARE(r1->rectFromWidget(), QRect(QPoint(2, 3), QPoint(21, 13)));
    QCOMPARE(ra->regions->at(1)->type, int(LED_Type_Clock));
    QCOMPARE(ra->regions->at(1)->opacity(), 0.3f);
    QCOMPARE(t->programs->at(0)->bgColor, QColor(10, 20, 30, 40));

    // The reader does not restore the current region, which the program node's Type records.
    ra->setCurRegion(1);
    QString again = "work/again.led";
    QVERIFY(t->saveProject(again));
    QCOMPARE(canonicalFile(again), saved);
    delete t;
    delete s;
}

void tst_ProjectFile::defaultPathAndOrder()
{
    CLedScreen *s = newScreen(64, 32);
    for (int no : {3, 1, 2}) {
        auto *p = new CLedProgram(s);
        p->No = no;
        s->programs->append(p);
    }
    QString path;
    QVERIFY(s->saveProject(path));
    QCOMPARE(path, "work/" + s->ID + ".led");
    QVERIFY(QFile::exists(path));
    // The file in work/ is the screen's own from now on, whoever saved it; a chosen path is not.
    QCOMPARE(s->property(ScreenFileProperty).toString(), QFileInfo(path).absoluteFilePath());
    QString elsewhere = "elsewhere.led";
    QVERIFY(s->saveProject(elsewhere));
    QCOMPARE(s->property(ScreenFileProperty).toString(), QFileInfo(path).absoluteFilePath());
    QVERIFY(s->ID.startsWith('{') && s->ID.endsWith('}'));
    QVERIFY(s->saveProject(path));
    QCOMPARE(path, "work/" + s->ID + ".led");

    CFreeNode root("Node");
    QVERIFY(root.loadFile(path));
    QList<CFreeNode *> *nodes = root.children("Node");
    QCOMPARE(nodes->size(), 3);
    QStringList order;
    for (CFreeNode *n : *nodes) {
        QCOMPARE(n->attribute("Type"), QString("-1")); // no current region
        CFreeNode *no = n->findPath("Attribute");
        // The first key of a program node is its Name; the number is the third.
        QCOMPARE(no->attribute("Name"), QString("Name"));
        delete no;
        CFreeNode *third = n->childAt(2);
        QCOMPARE(third->attribute("Name"), QString("No"));
        order << third->text();
        delete third;
        delete n;
    }
    delete nodes;
    QCOMPARE(order, QStringList({"1", "2", "3"}));
    delete s;
}

void tst_ProjectFile::readingCases_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing keys keep the values") << "" << "all" << "7|9|00:10:20|5|0.25";
    QTest::newRow("number that does not parse reads 0") << "<Attribute Name=\"playCount\">many</Attribute>" << "playCount" << "0";
    QTest::newRow("8-bit field keeps the low byte") << "<Attribute Name=\"playCount\">257</Attribute>" << "playCount" << "1";
    QTest::newRow("volume keeps the low byte") << "<Attribute Name=\"bg_musicVolume\">300</Attribute>" << "bg_musicVolume" << "44";
    QTest::newRow("week fe") << "<Attribute Name=\"week\">fe</Attribute>" << "week" << "254";
    QTest::newRow("week FE") << "<Attribute Name=\"week\">FE</Attribute>" << "week" << "254";
    QTest::newRow("week not hex") << "<Attribute Name=\"week\">xyz</Attribute>" << "week" << "0";
    QTest::newRow("play time keeps its seconds") << "<Attribute Name=\"playTime\">01:30:45</Attribute>" << "playTime" << "01:30:45";
    QTest::newRow("play time of two short fields") << "<Attribute Name=\"playTime\">7:5</Attribute>" << "playTime" << "07:05:00";
    QTest::newRow("play time out of range keeps the value") << "<Attribute Name=\"playTime\">30:00:00</Attribute>" << "playTime" << "00:10:20";
    QTest::newRow("opacity 50") << "<Attribute Name=\"bgAlpha\">50</Attribute>" << "bgAlpha" << "0.5";
    QTest::newRow("opacity with a fraction") << "<Attribute Name=\"bgAlpha\">33.3</Attribute>" << "bgAlpha" << "0.333";
    QTest::newRow("opacity that does not parse") << "<Attribute Name=\"bgAlpha\">half</Attribute>" << "bgAlpha" << "0";
    QTest::newRow("date that does not match") << "<Attribute Name=\"dateBegin\">2026/01/01</Attribute>" << "dateBegin" << "invalid";
    QTest::newRow("flag any non-zero") << "<Attribute Name=\"usePeriod\">2</Attribute>" << "usePeriod" << "1";
    QTest::newRow("usePeriod before the dates")
        << "<Attribute Name=\"usePeriod\">1</Attribute><Attribute Name=\"dateBegin\">2026-02-03</Attribute>"
        << "dateBegin" << "2026-02-03";
    QTest::newRow("usePeriod after the dates")
        << "<Attribute Name=\"dateBegin\">2026-02-03</Attribute><Attribute Name=\"usePeriod\">1</Attribute>"
        << "dateBegin" << "2026-02-03";
    QTest::newRow("keys are case-sensitive") << "<Attribute Name=\"PlayCount\">9</Attribute>" << "playCount" << "7";
    QTest::newRow("colour of three parts is black") << "<Attribute Name=\"bgColor\">1-2-3</Attribute>" << "bgColor" << "0-0-0-255";
    QTest::newRow("periods are replaced")
        << "<List Name=\"PeriodList\"><Item>01:00-02:00</Item></List>" << "periods" << "01:00-02:00";
}

void tst_ProjectFile::readingCases()
{
    QFETCH(QString, keys);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    CLedScreen *s = newScreen(64, 32);
    auto *p = new CLedProgram(s);
    s->programs->append(p);
    p->playCount = 7;
    p->No = 9;
    p->playTime = QTime(0, 10, 20);
    p->bg_musicVolume = 5;
    p->bgAlpha = 0.25f;
    p->week = 3;
    p->PeriodList->append(new TimePeriod("05:00-06:00"));
    QVERIFY(loadProgramXml(p, "<Node Level=\"1\" Type=\"4\">" + keys + "</Node>"));

    QString actual;
    if (field == "all")
        actual = QString("%1|%2|%3|%4|%5").arg(p->playCount).arg(p->No).arg(p->playTime.toString("hh:mm:ss"))
                     .arg(p->bg_musicVolume).arg(p->bgAlpha);
    else if (field == "playCount")
        actual = QString::number(p->playCount);
    else if (field == "bg_musicVolume")
        actual = QString::number(p->bg_musicVolume);
    else if (field == "week")
        actual = QString::number(p->week);
    else if (field == "playTime")
        actual = p->playTime.toString("hh:mm:ss");
    else if (field == "bgAlpha")
        actual = QString::number(double(p->bgAlpha), 'g', 6);
    else if (field == "dateBegin")
        actual = p->dateBegin.isValid() ? p->dateBegin.toString("yyyy-MM-dd") : "invalid";
    else if (field == "usePeriod")
        actual = p->usePeriod ? "1" : "0";
    else if (field == "bgColor")
        actual = QString("%1-%2-%3-%4").arg(p->bgColor.red()).arg(p->bgColor.green()).arg(p->bgColor.blue()).arg(p->bgColor.alpha());
    else if (field == "periods") {
        QStringList texts;
        for (TimePeriod *t : *p->PeriodList)
            texts << t->toString();
        actual = texts.join(',');
    }
    QCOMPARE(actual, expected);
    delete s;
}

void tst_ProjectFile::screenReadingCases()
{
    const QString xml =
        "<Node Level=\"0\" Type=\"0\" ID=\"{s1}\">"
        "<Attribute Name=\"Width\">100000</Attribute><Attribute Name=\"Height\">0</Attribute>"
        "<Attribute Name=\"OEPolar\">258</Attribute><Attribute Name=\"SendAll\">1</Attribute>"
        "<List Name=\"DevList\" Index=\"-1\">"
        "<Item ID=\"D1\" Name=\"first\" IP=\"198.18.0.1\" Width=\"64\" Height=\"32\"/>"
        "<Item ID=\"D1\" Name=\"second\" IP=\"198.18.0.2\" Width=\"64\" Height=\"32\"/>"
        "</List>"
        "<Node Level=\"1\" Type=\"0\"/><Node Level=\"1\" Type=\"0\"/>"
        "</Node>";
    CFreeNode root("Node");
    QVERIFY(root.setContent(xml));
    CLedScreen *s = newScreen(64, 32);
    s->Name = "kept";
    s->periods->append(new TimePeriod);
    QVERIFY(s->loadFromXml(&root));
    QCOMPARE(s->Name, QString("kept"));
    QCOMPARE(s->ID, QString("{s1}"));
    // Sizes beyond what the screen page allows are clamped to it.
    QCOMPARE(int(s->Width), 8096);
    QCOMPARE(int(s->Height), 1);
    QCOMPARE(s->OEPolar, quint8(2));
    QVERIFY(s->periods->isEmpty());
    QCOMPARE(s->linkDevices->size(), 1);
    QCOMPARE(s->findLinkDevice("D1")->Name, QString("second"));
    QCOMPARE(s->programs->size(), 2);
    for (CLedProgram *p : *s->programs)
        QVERIFY(p->checked); // SendAll was read before the programs
    QCOMPARE(s->curProgramIndex, -1);
    delete s;
}

// A side the file gives out of range is clamped to the nearest one the screen page allows, also a
// number past what 32 or 64 bits hold.
void tst_ProjectFile::screenSidesClamped_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("in range") << "300" << 300;
    QTest::newRow("the largest") << "8096" << 8096;
    QTest::newRow("past the largest") << "100000" << 8096;
    QTest::newRow("2^32 + 1") << "4294967297" << 8096;
    QTest::newRow("2^64") << "18446744073709551616" << 8096;
    QTest::newRow("digits past 64 bits, spaced") << " +99999999999999999999999 " << 8096;
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("negative") << "-5" << 1;
    QTest::newRow("-(2^32 + 1)") << "-4294967297" << 1;
    QTest::newRow("no number") << "wide" << 1;
}

void tst_ProjectFile::screenSidesClamped()
{
    QFETCH(QString, width);
    QFETCH(int, expected);
    const QString xml = "<Node Level=\"0\" Type=\"0\" ID=\"{s1}\"><Attribute Name=\"Width\">" + width
                        + "</Attribute><Attribute Name=\"Height\">3</Attribute></Node>";
    CFreeNode root("Node");
    QVERIFY(root.setContent(xml));
    std::unique_ptr<CLedScreen> s(newScreen(64, 32));
    QVERIFY(s->loadFromXml(&root));
    QCOMPARE(int(s->Width), expected);
    QCOMPARE(int(s->Height), 3);
}

// The first list of a screen is its device list whatever it is called: after the operator changed
// the linked devices, saving and opening again gives the new links, once, and a later list of
// another name stays as it was.
void tst_ProjectFile::deviceListOfAnyNameIsReplaced_data()
{
    QTest::addColumn<QString>("listTag");
    QTest::addColumn<QString>("before"); // a list that a later version put first
    QTest::newRow("DevList") << "<List Name=\"DevList\" Index=\"-1\">" << QString();
    QTest::newRow("another name") << "<List Name=\"Devices\" Index=\"-1\">" << QString();
    QTest::newRow("no name") << "<List>" << QString();
    QTest::newRow("DevList after another list") << "<List Name=\"DevList\" Index=\"-1\">"
                                                << "<List Name=\"Extra\"><Item Day=\"7\">x</Item></List>";
}

void tst_ProjectFile::deviceListOfAnyNameIsReplaced()
{
    QFETCH(QString, listTag);
    QFETCH(QString, before);
    const QString xml = "<Node Level=\"0\" Type=\"0\" ID=\"{s2}\">"
                        "<Attribute Name=\"Width\">64</Attribute><Attribute Name=\"Height\">32</Attribute>"
                        + before + listTag
                        + "<Item ID=\"OLD1\" Name=\"old\" IP=\"198.18.0.1\" Width=\"64\" Height=\"32\"/></List>"
                          "<List Name=\"Schedules\"><Item Day=\"1\">on</Item></List>"
                          "<Node Level=\"1\" Type=\"0\"/>"
                          "</Node>";
    writeFile("work/other.led", xml.toUtf8());
    CFreeNode root("Node");
    QVERIFY(root.loadFile("work/other.led"));
    CLedScreen *s = newScreen(64, 32);
    QVERIFY(s->loadFromXml(&root));
    QCOMPARE(s->linkDevices->keys(), QList<QByteArray>{"OLD1"});

    // The operator unlinks the old sign and links another.
    s->clearLinkDevices();
    auto *d = new CLedLinkDevice;
    d->ID = "NEW2";
    d->Name = "new";
    d->IP = "198.18.0.2";
    d->Width = 128;
    d->Height = 32;
    s->linkDevices->insert(d->ID, d);
    QString saved = "work/other.led";
    QVERIFY(s->saveProject(saved));

    CFreeNode again("Node");
    QVERIFY(again.loadFile(saved));
    CLedScreen *t = newScreen(64, 32);
    QVERIFY(t->loadFromXml(&again));
    QCOMPARE(t->linkDevices->keys(), QList<QByteArray>{"NEW2"});
    QCOMPARE(t->findLinkDevice("NEW2")->Width, 128);
    const QByteArray file = readAll(saved);
    QVERIFY2(!file.contains("OLD1"), file.constData());
    // The devices, the schedules, the program's periods, and the later version's list.
    QCOMPARE(file.count("<List"), before.isEmpty() ? 3 : 4);
    QVERIFY(file.contains("<Item Day=\"1\">on</Item>"));
    if (!before.isEmpty())
        QVERIFY(file.indexOf("<Item Day=\"7\">x</Item>") < file.indexOf("NEW2"));
    delete t;
    delete s;
}

// A region's rectangle as the file gives it is put on the screen (64 x 32 here) with a size, as
// the canvas keeps every region: the sign shows nothing off its screen, and the sums of hostile
// values overflowed.
void tst_ProjectFile::regionsAreReadOntoTheScreen_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("w");
    QTest::addColumn<QString>("h");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("on the screen") << "3" << "4" << "20" << "10" << QRect(3, 4, 20, 10);
    QTest::newRow("the whole screen") << "0" << "0" << "64" << "32" << QRect(0, 0, 64, 32);
    QTest::newRow("left of the screen") << "-10" << "4" << "20" << "10" << QRect(0, 4, 20, 10);
    QTest::newRow("above the screen") << "3" << "-1" << "20" << "10" << QRect(3, 0, 20, 10);
    QTest::newRow("past the right edge") << "60" << "4" << "20" << "10" << QRect(44, 4, 20, 10);
    QTest::newRow("past the bottom") << "3" << "30" << "20" << "10" << QRect(3, 22, 20, 10);
    QTest::newRow("larger than the screen") << "5" << "5" << "100" << "100" << QRect(0, 0, 64, 32);
    QTest::newRow("no size") << "3" << "4" << "0" << "0" << QRect(3, 4, 1, 1);
    QTest::newRow("a negative size") << "3" << "4" << "-20" << "-5" << QRect(3, 4, 1, 1);
    QTest::newRow("no keys") << "" << "" << "" << "" << QRect(0, 0, 1, 1);
    QTest::newRow("largest position and size") << "2147483647" << "2147483647" << "2147483647" << "2147483647"
                                                << QRect(0, 0, 64, 32);
    QTest::newRow("smallest position") << "-2147483648" << "-2147483648" << "5" << "5" << QRect(0, 0, 5, 5);
    QTest::newRow("largest position, small size") << "2147483647" << "2147483647" << "5" << "5" << QRect(59, 27, 5, 5);
}

void tst_ProjectFile::regionsAreReadOntoTheScreen()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, w);
    QFETCH(QString, h);
    QFETCH(QRect, expected);

    CLedScreen *s = newScreen(64, 32);
    auto *p = new CLedProgram(s);
    s->programs->append(p);
    QString keys;
    const QStringList names{"X_Coor", "Y_Coor", "Width", "Height"};
    const QStringList values{x, y, w, h};
    for (int i = 0; i < names.size(); ++i) {
        if (!values.at(i).isEmpty())
            keys += QStringLiteral("<Attribute Name=\"%1\">%2</Attribute>").arg(names.at(i), values.at(i));
    }
    QVERIFY(loadProgramXml(p, "<Node Level=\"1\" Type=\"0\"><Node Level=\"2\" Type=\"1\">" + keys + "</Node></Node>"));
    QCOMPARE(p->regions->size(), 1);
    CLedRegion *r = p->regions->first();
    QCOMPARE(r->rect, expected);
    QCOMPARE(r->itemWidget->geometry(), expected);
    delete s;
}

void tst_ProjectFile::regionsOfUnknownKindAreSkipped()
{
    CLedScreen *s = newScreen(64, 32);
    auto *p = new CLedProgram(s);
    s->programs->append(p);
    QVERIFY(loadProgramXml(p,
        "<Node Level=\"1\" Type=\"0\">"
        "<Node Level=\"2\" Type=\"9\"><Attribute Name=\"Name\">nine</Attribute></Node>"
        "<Node Level=\"2\" Type=\"x\"><Attribute Name=\"Name\">letter</Attribute></Node>"
        "<Node Level=\"2\" Type=\"0\"><Attribute Name=\"Name\">video</Attribute><Attribute Name=\"Alpha\">30</Attribute>"
        "<Attribute Name=\"Width\">10</Attribute><Attribute Name=\"Height\">8</Attribute>"
        "<Attribute Name=\"X_Coor\">4</Attribute><Attribute Name=\"Y_Coor\">5</Attribute></Node>"
        "<Node Level=\"2\" Type=\"1\"><Attribute Name=\"Alpha\">12.5</Attribute></Node>"
        "</Node>"));
    QCOMPARE(p->regions->size(), 2);
    CLedRegion *media = p->regions->at(0);
    QCOMPARE(media->name, QString("video"));
    QCOMPARE(media->rectFromWidget(), QRect(4, 5, 10, 8));
    QCOMPARE(media->opacity(), 1.0f);
    CLedRegion *text = p->regions->at(1);
    QCOMPARE(text->name, QString("Base")); // the kind's default name stays
    QCOMPARE(text->opacity(), 0.125f);
    // Missing geometry reads as 0 wide at 0, 0.
    QCOMPARE(text->pos(), QPoint(0, 0));

    // A media region always writes Alpha 100.
    CFreeNode out("Node");
    p->saveToXml(&out);
    CFreeNode *alpha = out.findPath("Node/Node/Attribute");
    QVERIFY(alpha);
    delete alpha;
    QList<CFreeNode *> *regionNodes = nullptr;
    {
        CFreeNode *programNode = out.findPath("Node");
        regionNodes = programNode->children("Node");
        delete programNode;
    }
    // The nodes of unknown kinds are not read, but written back as they were, in their places.
    QCOMPARE(regionNodes->size(), 4);
    QStringList types;
    QStringList alphas;
    for (CFreeNode *rn : *regionNodes) {
        types << rn->attribute("Type");
        QList<CFreeNode *> *keys = rn->children("Attribute");
        for (CFreeNode *k : *keys) {
            if (k->attribute("Name") == "Alpha")
                alphas << k->text();
            delete k;
        }
        delete keys;
        delete rn;
    }
    delete regionNodes;
    QCOMPARE(types, QStringList({"9", "x", "0", "1"}));
    QCOMPARE(alphas, QStringList({"100", "12.5"}));
    delete s;
}

// A project written by a newer version (or by hand) holds attributes, keys, lists and region kinds
// this version does not read: opened and saved again, each of them is still there, in its place,
// while everything this version writes stays as it was. The golden project is the base; each row
// puts one unknown piece into it (paths count child elements: "11" is the second program, "11/20"
// its first region, which is a plain stand-in of its kind).
void tst_ProjectFile::unknownContentSurvivesSaving_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("screen attribute") << "" << 0 << "@Brightness=7";
    QTest::newRow("element before every screen key") << "" << 0 << "<Note>hand-made</Note>";
    QTest::newRow("screen key among the known ones") << "" << 4 << "<Attribute Name=\"ScanMode\">16</Attribute>";
    QTest::newRow("screen key between two periods") << "" << 8 << "<Attribute Name=\"Gamma\">2.2</Attribute>";
    QTest::newRow("screen list after the devices") << "" << 10
        << "<List Name=\"Schedules\"><Item Day=\"1\">on</Item><Item Day=\"2\">off</Item></List>";
    QTest::newRow("screen key after the programs") << "" << -1 << "<Attribute Name=\"Tail\">end</Attribute>";
    QTest::newRow("program attribute") << "11" << 0 << "@Locked=1";
    QTest::newRow("program key after the colour") << "11" << 13 << "<Attribute Name=\"bgEffect\">3</Attribute>";
    QTest::newRow("program list after the periods") << "11" << 20
        << "<List Name=\"Weather\"><Item City=\"x\"/></List>";
    QTest::newRow("key of a program without regions") << "10" << -1 << "<Attribute Name=\"Skin\">2</Attribute>";
    QTest::newRow("region of an unknown kind first") << "11" << 20
        << "<Node Level=\"2\" Type=\"12\"><Attribute Name=\"Name\">future</Attribute><List Name=\"L\"/></Node>";
    QTest::newRow("region of an unknown kind between") << "11" << 21
        << "<Node Level=\"2\" Type=\"x\"><Attribute Name=\"Width\">9</Attribute></Node>";
    QTest::newRow("region of an unknown kind last") << "11" << -1
        << "<Node Level=\"2\" Type=\"40\"><Attribute Name=\"Name\">last</Attribute></Node>";
    QTest::newRow("picture list of a stand-in region") << "11/20" << -1
        << "<List Name=\"GraphicList\" Index=\"0\"><Item SrcFile=\"a.png\" FileMD5=\"0123456789abcdef0123456789abcdef.png\""
           " GifSpeed=\"0\" PlayEffect=\"1\" PlayInterval=\"4\" RemainInterval=\"40\" ClearEffect=\"1\" ClearInterval=\"4\"/></List>";
    QTest::newRow("region key among the base keys") << "11/21" << 5 << "<Attribute Name=\"Border\">1</Attribute>";
    QTest::newRow("region node attribute") << "11/21" << 0 << "@Layer=2";
}

void tst_ProjectFile::unknownContentSurvivesSaving()
{
    QFETCH(QString, path);
    QFETCH(int, before);
    QFETCH(QString, fragment);
    writeFile("bg.png", QByteArray("picture"));
    QDomDocument doc;
    QVERIFY(doc.setContent(readAll(QStringLiteral(KARVELLO_SOURCE_DIR) + "/tests/ledclass/data/golden.led")));
    QVERIFY(inject(doc, path, before, fragment));
    writeFile("work/newer.led", doc.toByteArray(4));

    CFreeNode root("Node");
    QVERIFY(root.loadFile("work/newer.led"));
    CLedScreen *s = newScreen(16, 16);
    QVERIFY(s->loadFromXml(&root));
    s->programs->at(1)->setCurRegion(1); // the program node records its current region
    QString saved = "work/saved.led";
    QVERIFY(s->saveProject(saved));
    const QString expected = canonicalFile("work/newer.led");
    const QString got = canonicalFile(saved);
    if (got != expected)
        qDebug().noquote() << got;
    QCOMPARE(got, expected);

    // And once more, through a second opening: nothing doubles up.
    CFreeNode again("Node");
    QVERIFY(again.loadFile(saved));
    CLedScreen *t = newScreen(16, 16);
    QVERIFY(t->loadFromXml(&again));
    t->programs->at(1)->setCurRegion(1);
    QString twice = "work/twice.led";
    QVERIFY(t->saveProject(twice));
    QCOMPARE(canonicalFile(twice), expected);
    delete t;
    delete s;
}

// What this version reads and the operator removed (the screen's periods, a region) is not brought
// back from the kept copy; the unknown key that followed the periods stays, after the last key
// written before them.
void tst_ProjectFile::removedKnownKeysStayRemoved()
{
    writeFile("bg.png", QByteArray("picture"));
    QDomDocument doc;
    QVERIFY(doc.setContent(readAll(QStringLiteral(KARVELLO_SOURCE_DIR) + "/tests/ledclass/data/golden.led")));
    QVERIFY(inject(doc, "11/20", -1, "<List Name=\"GraphicList\" Index=\"-1\"/>"));
    QVERIFY(inject(doc, "", 9, "<Attribute Name=\"Gamma\">2.2</Attribute>"));
    writeFile("work/newer.led", doc.toByteArray(4));

    CFreeNode root("Node");
    QVERIFY(root.loadFile("work/newer.led"));
    CLedScreen *s = newScreen(16, 16);
    QVERIFY(s->loadFromXml(&root));
    qDeleteAll(*s->periods);
    s->periods->clear();
    CLedProgram *p = s->programs->at(1);
    delete p->regions->takeFirst();
    p->setCurRegion(0);
    QString saved = "work/saved.led";
    QVERIFY(s->saveProject(saved));

    // The expected file: the same document without the periods and without the first region.
    QDomElement screen = doc.documentElement();
    for (QDomElement e = screen.firstChildElement(); !e.isNull();) {
        const QDomElement next = e.nextSiblingElement();
        if (e.attribute("Name") == "time_swicht")
            screen.removeChild(e);
        e = next;
    }
    QDomElement program = elementAt(doc, "10"); // the second program, now that the periods are gone
    program.removeChild(elementAt(doc, "10/20"));
    program.setAttribute("Type", "0");
    writeFile("work/expected.led", doc.toByteArray(4));
    QCOMPARE(canonicalFile(saved), canonicalFile("work/expected.led"));
    QVERIFY(!readAll(saved).contains("GraphicList"));
    delete s;
}

// Saving a project whose file holds its bytes already leaves the file alone (a send saves first,
// every time); any change, and a file that differs from the project, is written.
void tst_ProjectFile::unchangedProjectIsNotRewritten_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("the screen renamed") << "name" << true;
    QTest::newRow("a program added") << "program" << true;
    QTest::newRow("the file damaged on disk, same size") << "file" << true;
}

void tst_ProjectFile::unchangedProjectIsNotRewritten()
{
    QFETCH(QString, change);
    QFETCH(bool, written);
    CLedScreen *s = newScreen(64, 32);
    s->Name = "hall";
    s->programs->append(new CLedProgram(s));
    QString path;
    QVERIFY(s->saveProject(path));
    QFile first(path);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    first.close();
    struct stat was;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &was), 0);
    if (change == "name") {
        s->Name = "hale";
    } else if (change == "program") {
        s->programs->append(new CLedProgram(s));
    } else if (change == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(before.size() / 2));
        QCOMPARE(f.write("#"), qint64(1));
        f.close();
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &was), 0);
    }
    QVERIFY(s->saveProject(path));
    struct stat now;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &now), 0);
    // A written file is a new one: saving goes through a temporary file that takes the name.
    QCOMPARE(now.st_ino != was.st_ino, written);
    CFreeNode root("Node");
    QVERIFY(root.loadFile(path));
    QCOMPARE(root.attribute("ID"), s->ID);
    if (change.isEmpty() || change == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
    delete s;
}

// A save that cannot complete (here the file size limit stands in for a full disk) reports
// failure and leaves the previous file as it was.
void tst_ProjectFile::saveFailureKeepsPreviousFile()
{
    CLedScreen *s = newScreen(64, 32);
    QString path;
    QVERIFY(s->saveProject(path));
    const QByteArray before = readAll(path);
    QVERIFY(!before.isEmpty());

    s->Name = QString(20000, QLatin1Char('x'));
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = s->saveProject(path);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    QVERIFY(!saved);
    QCOMPARE(readAll(path), before);
    QCOMPARE(QDir("work").entryList(QDir::Files).size(), 1); // no temporary left

    // A folder that cannot hold the file.
    QString elsewhere = "missing/dir/p.led";
    QVERIFY(!s->saveProject(elsewhere));
    delete s;
}

void tst_ProjectFile::offThreadSave_data()
{
    QTest::addColumn<QString>("then"); // what comes right after the save is handed on
    QTest::newRow("nothing") << "";
    QTest::newRow("a save on this thread of a later state") << "save";
    QTest::newRow("a read of the file") << "read";
    QTest::newRow("a folder in the file's place") << "folder";
}

// The save handed to the writer thread writes the bytes a save on the calling thread writes,
// through a temporary file, and says so from the event loop. A save on the calling thread right
// after it lands after it, and a read right after it reads what it wrote. A file that cannot be
// written (a folder in its place) is told as a failure and leaves what stands there alone.
void tst_ProjectFile::offThreadSave()
{
    QFETCH(QString, then);
    CLedScreen *s = newScreen(64, 32);
    s->ID = "{00000000-0000-0000-0000-0000000000cc}";
    s->Name = "hall";
    for (int i = 0; i < 200; ++i) {
        auto *p = new CLedProgram(s);
        p->No = i + 1;
        p->Name = QStringLiteral("program %1").arg(i);
        p->regions->append(new BaseRegion(p, 0, 0, 31, 15));
        s->programs->append(p);
    }
    QString reference = "reference.led";
    QVERIFY(s->saveProject(reference));
    const QByteArray expected = readAll(reference);
    const QString file = "work/" + s->ID + ".led";
    if (then == "folder")
        QVERIFY(QDir().mkpath(file + "/inside"));

    QObject context;
    int calls = 0;
    bool written = false;
    QString path;
    QVERIFY(s->saveProjectOffThread(path, false, &context, [&](bool ok) {
        ++calls;
        written = ok;
    }));
    QCOMPARE(path, file);
    QCOMPARE(s->property(ScreenFileProperty).toString(), QFileInfo(file).absoluteFilePath());
    if (then == "save") {
        s->Name = "later";
        QString again;
        QVERIFY(s->saveProject(again));
        QTRY_COMPARE(calls, 1);
        QVERIFY(written);
        // The later state stands: the earlier write was not left to land over it.
        QVERIFY(readAll(file).contains("later"));
        QVERIFY(!readAll(file).contains(">hall<"));
    } else if (then == "read") {
        std::unique_ptr<CLedScreen> read(readProjectFile(file, m_window, 8, 8));
        QVERIFY(read);
        QCOMPARE(read->programs->size(), 200);
        QTRY_COMPARE(calls, 1);
        QVERIFY(written);
    } else if (then == "folder") {
        QTRY_COMPARE(calls, 1);
        QVERIFY(!written);
        QVERIFY(QFileInfo(file + "/inside").isDir());
    } else {
        QTRY_COMPARE(calls, 1);
        QVERIFY(written);
        QCOMPARE(readAll(file), expected);
    }
    // No temporary file is left beside it.
    QCOMPARE(QDir("work").entryList(QDir::Files).size(), then == "folder" ? 0 : 1);
    delete s;
}

void tst_ProjectFile::unreadableProjectIsRefused()
{
    CLedScreen *s = newScreen(64, 32);
    auto *p = new CLedProgram(s);
    s->programs->append(p);
    const QString id = s->ID;

    writeFile("work/broken.led", "<Node Level=\"0\" ID=\"{x}\"><Attribute Name=\"Name\">cut");
    CFreeNode root("Node");
    QVERIFY(!root.loadFile("work/broken.led"));
    QVERIFY(!s->loadFromXml(&root));
    QCOMPARE(s->ID, id);
    QCOMPARE(s->programs->size(), 1);

    // Well-formed, but no project: no ID.
    CFreeNode other("Node");
    QVERIFY(other.setContent("<Node Level=\"0\" Type=\"0\"><Attribute Name=\"Name\">x</Attribute></Node>"));
    QVERIFY(!s->loadFromXml(&other));
    QCOMPARE(s->Name, QString("Project"));

    // A screen without an ID is never written to "work/.led".
    s->ID.clear();
    QString path;
    QVERIFY(!s->saveProject(path));
    QVERIFY(!QFile::exists("work/.led"));
    delete s;
}

void tst_ProjectFile::namesFromFileNeverSteerPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kept");
    QTest::newRow("bare md5 name") << "0123456789abcdef0123456789abcdef.mp3" << true;
    QTest::newRow("parent folder") << "../secret.mp3" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "..\\x.png" << false;
    QTest::newRow("drive") << "C:x.png" << false;
    QTest::newRow("dot dot") << ".." << false;
}

void tst_ProjectFile::namesFromFileNeverSteerPaths()
{
    QFETCH(QString, name);
    QFETCH(bool, kept);
    CLedScreen *s = newScreen(64, 32);
    auto *p = new CLedProgram(s);
    s->programs->append(p);
    QString escaped = name.toHtmlEscaped();
    QVERIFY(loadProgramXml(p, "<Node Level=\"1\" Type=\"0\"><Attribute Name=\"bg_musicMD5\">" + escaped
                                  + "</Attribute><Attribute Name=\"bg_graphicMD5\">" + escaped + "</Attribute></Node>"));
    QCOMPARE(p->bg_musicMD5, kept ? name : QString());
    QCOMPARE(p->bg_graphicMD5, kept ? name : QString());

    // The project's own ID names its file.
    CFreeNode root("Node");
    QVERIFY(root.setContent("<Node Level=\"0\" Type=\"0\" ID=\"" + escaped + "\"/>"));
    CLedScreen *t = newScreen(64, 32);
    QCOMPARE(t->loadFromXml(&root), kept);
    delete t;
    delete s;
}

void tst_ProjectFile::copyAndPaste()
{
    CLedScreen *s = newScreen(64, 32);
    auto *p = new CLedProgram(s);
    s->programs->append(p);
    p->Name = "copied";
    p->playCount = 4;
    addRegion(p, 1, 2, 10, 12);
    CFreeNode *copy = p->copyToXml();
    QVERIFY(copy->attributeCount() == 0);
    QCOMPARE(copy->tagName(), QString("Node"));
    CFreeNode *w = copy->childAt(0);
    CFreeNode *h = copy->childAt(1);
    QCOMPARE(w->attribute("Name"), QString("Width"));
    QCOMPARE(w->text(), QString("64"));
    QCOMPARE(h->text(), QString("32"));
    delete w;
    delete h;

    // Paste into a screen of the same size, as the editor does it.
    CLedScreen *t = newScreen(64, 32);
    auto *pasted = new CLedProgram(t);
    const QString freshId = pasted->ID;
    CFreeNode *node = copy->findPath("Node");
    QVERIFY(node);
    pasted->loadFromXml(node);
    delete node;
    QCOMPARE(pasted->ID, p->ID);
    pasted->ID = freshId;
    t->programs->append(pasted);
    QCOMPARE(pasted->Name, QString("copied"));
    QCOMPARE(pasted->playCount, quint8(4));
    QCOMPARE(pasted->regions->size(), 1);
    QCOMPARE(pasted->regions->at(0)->rectFromWidget(), QRect(QPoint(1, 2), QPoint(10, 12)));
    delete copy;
    delete t;
    delete s;
}

QTEST_MAIN(tst_ProjectFile)
#include "tst_projectfile.moc"
