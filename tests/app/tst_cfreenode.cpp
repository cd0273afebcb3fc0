#include <QtTest>

#include <csignal>
#include <sys/resource.h>


#include <QProcess>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "cfreenode.h"

namespace {

// Lets the tests see where a navigation left the wrapper's cursor, which appendChild and
// removeChild of other wrappers rely on.
class Probe : public CFreeNode
{
public:
    explicit Probe(const QString &root) : CFreeNode(root) {}
    explicit Probe(const CFreeNode &other) : CFreeNode(other) {}
    QString cursorLabel() const { return label(cursor); }
    static QString label(const QDomElement &e)
    {
        if (e.isNull())
            return QStringLiteral("null");
        return e.hasAttribute("id") ? e.tagName() + "#" + e.attribute("id") : e.tagName();
    }
};

QString labelOf(CFreeNode *n)
{
    if (!n)
        return QStringLiteral("null");
    return n->hasAttribute("id") ? n->tagName() + "#" + n->attribute("id") : n->tagName();
}

const char *kFixture =
    "<root>lead<a id=\"1\"><b id=\"b1\">bt</b></a> <!-- note --> <a id=\"2\"><c/></a>"
    "<item id=\"lower\"/><Item id=\"i1\"/><Item id=\"i2\"/></root>";

QString xmllint()
{
    return QStandardPaths::findExecutable("xmllint");
}

} // namespace

class tst_CFreeNode : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); QDir::setCurrent(m_dir.path()); }

    void navigation_data();
    void navigation();
    void childrenByTag_data();
    void childrenByTag();
    void makePath();
    void textAndAttributes();
    void appendAndRemoveUseCursor();
    void setContentKeepsDocumentOnError();
    void saveLoadRoundTrip();
    void failedLoadKeepsContent_data();
    void failedLoadKeepsContent();
    void failedSaveReportsAndKeepsOldFile();
    void hostileFileIsRefused_data();
    void hostileFileIsRefused();
    void nestingLimitOnBothSides();

private:
    QTemporaryDir m_dir;
};

void tst_CFreeNode::navigation_data()
{
    QTest::addColumn<QString>("from");   // path to start from ("-" = the root itself)
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("cursor"); // where the starting wrapper's cursor is left

    QTest::newRow("childAt -1 is null, cursor kept") << "-" << "childAt" << "-1" << "null" << "root";
    QTest::newRow("childAt childCount is null") << "-" << "childAt" << "5" << "null" << "root";
    QTest::newRow("childAt 0 skips leading text") << "-" << "childAt" << "0" << "a#1" << "a#1";
    QTest::newRow("childAt 1 skips text and comment") << "-" << "childAt" << "1" << "a#2" << "a#2";
    QTest::newRow("childAt last") << "-" << "childAt" << "4" << "Item#i2" << "Item#i2";
    QTest::newRow("firstChild skips text") << "-" << "firstChild" << "" << "a#1" << "a#1";
    QTest::newRow("firstChild of text-only element") << "a/b" << "firstChild" << "" << "null" << "b#b1";
    QTest::newRow("findPath a/b") << "-" << "findPath" << "a/b" << "b#b1" << "b#b1";
    QTest::newRow("findPath takes the first of two a") << "-" << "findPath" << "a" << "a#1" << "a#1";
    QTest::newRow("findPath a/c misses: only the first a is searched")
        << "-" << "findPath" << "a/c" << "null" << "null";
    QTest::newRow("findPath empty path gives first child") << "-" << "findPath" << "" << "a#1" << "a#1";
    QTest::newRow("findPath leading slash is an empty first piece")
        << "-" << "findPath" << "/b" << "b#b1" << "b#b1";
    QTest::newRow("findPath a//x: empty piece then missing") << "-" << "findPath" << "a//x" << "null" << "null";
    QTest::newRow("findPath is case-sensitive") << "-" << "findPath" << "ITEM" << "null" << "null";
    QTest::newRow("findPath Item not item") << "-" << "findPath" << "Item" << "Item#i1" << "Item#i1";
    QTest::newRow("findPath below a text-only element") << "a/b" << "findPath" << "x" << "null" << "null";
}

void tst_CFreeNode::navigation()
{
    QFETCH(QString, from);
    QFETCH(QString, op);
    QFETCH(QString, arg);
    QFETCH(QString, result);
    QFETCH(QString, cursor);

    Probe root("root"); // setContent leaves the cursor on this first root
    QVERIFY(root.setContent(kFixture));
    QCOMPARE(root.childCount(), 5);

    // Start on the root or on a probe that holds the element reached by `from`.
    QScopedPointer<CFreeNode> at(from == "-" ? nullptr : root.findPath(from));
    if (from != "-")
        QVERIFY(at);
    Probe sub(at ? *at : CFreeNode(root));
    Probe *start = at ? &sub : &root;

    QScopedPointer<CFreeNode> res;
    if (op == "childAt")
        res.reset(start->childAt(arg.toInt()));
    else if (op == "firstChild")
        res.reset(start->firstChild());
    else
        res.reset(start->findPath(arg));
    QCOMPARE(labelOf(res.data()), result);
    QCOMPARE(start->cursorLabel(), cursor);
}

void tst_CFreeNode::childrenByTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("exact tag, in order") << "Item" << QStringList{"Item#i1", "Item#i2"};
    QTest::newRow("lower-case is another tag") << "item" << QStringList{"item#lower"};
    QTest::newRow("grandchildren are not children") << "b" << QStringList{};
    QTest::newRow("empty tag matches nothing") << "" << QStringList{};
}

void tst_CFreeNode::childrenByTag()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, expected);
    Probe root("root"); // setContent leaves the cursor on this first root
    QVERIFY(root.setContent(kFixture));
    QScopedPointer<QList<CFreeNode *>> list(root.children(tag));
    QVERIFY(list);
    QStringList got;
    for (CFreeNode *n : *list)
        got << labelOf(n);
    qDeleteAll(*list);
    QCOMPARE(got, expected);
    QCOMPARE(root.cursorLabel(), expected.isEmpty() ? QString("root") : expected.last());
}

void tst_CFreeNode::makePath()
{
    Probe root("Root");
    QScopedPointer<CFreeNode> b(root.makePath("a/b"));
    QCOMPARE(b->tagName(), QString("b"));
    QCOMPARE(root.cursorLabel(), QString("b"));
    b->setAttribute("id", "first");

    QScopedPointer<CFreeNode> again(root.makePath("a/b"));
    QCOMPARE(again->attribute("id"), QString("first")); // the same element, nothing created
    QCOMPARE(root.childCount(), 1);

    QScopedPointer<CFreeNode> c(root.makePath("a/c"));
    QScopedPointer<CFreeNode> a(root.findPath("a"));
    QCOMPARE(a->childCount(), 2);
    QCOMPARE(labelOf(QScopedPointer<CFreeNode>(a->childAt(1)).data()), QString("c"));

    // Once a step was created, later steps are created without searching even when a tag repeats.
    QScopedPointer<CFreeNode> deep(root.makePath("x/a/b"));
    QScopedPointer<CFreeNode> found(root.findPath("x/a/b"));
    QVERIFY(found);
    QCOMPARE(found->attribute("id"), QString());

    // Empty pieces never produce an element without a tag: the document stays well-formed.
    QScopedPointer<CFreeNode> odd(root.makePath("y//z"));
    QCOMPARE(odd->tagName(), QString("z"));
    QDomDocument check;
    QVERIFY(check.setContent(root.toString()));
}

void tst_CFreeNode::textAndAttributes()
{
    CFreeNode root("r");
    QVERIFY(root.setContent("<r><k><![CDATA[old]]>mid<x>inner</x>tail</k><e><y>1</y><y>2</y></e></r>"));
    QScopedPointer<CFreeNode> k(root.findPath("k"));
    k->setText("one");
    k->setText("two");
    // The first text node (the CDATA section) takes the value, later ones are emptied in place.
    QCOMPARE(k->text(), QString("twoinner"));
    QScopedPointer<CFreeNode> e(root.findPath("e"));
    QCOMPARE(e->text(), QString("12"));
    e->setText("after");
    QVERIFY(root.toString().contains("<y>2</y>after</e>"));
    e->setText("");
    QCOMPARE(e->text(), QString("12"));

    QCOMPARE(k->attribute("missing"), QString());
    QVERIFY(!k->hasAttribute("v"));
    k->setAttribute("v", "1");
    k->setAttribute("v", "2");
    QCOMPARE(k->attributeCount(), 1);
    QCOMPARE(k->attribute("v"), QString("2"));
    QCOMPARE(k->attributeName(0), QString("v"));
    QCOMPARE(k->attributeName(1), QString());
    QCOMPARE(k->attributeName(-1), QString());
    QVERIFY(k->isValid());
}

void tst_CFreeNode::appendAndRemoveUseCursor()
{
    CFreeNode root("r");
    QVERIFY(root.setContent("<r><a><m/></a><b/></r>"));
    QScopedPointer<CFreeNode> a(root.findPath("a"));
    QScopedPointer<CFreeNode> b(root.findPath("b"));
    // a's cursor was left on m by this navigation; appendChild takes the cursor and moves m.
    QScopedPointer<CFreeNode> m(a->firstChild());
    QScopedPointer<CFreeNode> moved(b->appendChild(a.data()));
    QCOMPARE(moved->tagName(), QString("m"));
    QCOMPARE(a->childCount(), 0);
    QCOMPARE(b->childCount(), 1);

    // removeChild of an element that is not a child changes nothing.
    root.removeChild(moved.data());
    QCOMPARE(b->childCount(), 1);
    b->removeChild(moved.data());
    QCOMPARE(b->childCount(), 0);
}

void tst_CFreeNode::setContentKeepsDocumentOnError()
{
    CFreeNode root("r");
    QScopedPointer<CFreeNode> kept(root.addChild("kept"));
    QVERIFY(!root.setContent("<r><open></r>"));
    QCOMPARE(root.tagName(), QString("r"));
    QCOMPARE(root.childCount(), 1);
    QVERIFY(root.setContent("<other><x/></other>"));
    QCOMPARE(root.tagName(), QString("other"));
}

void tst_CFreeNode::saveLoadRoundTrip()
{
    const QString lint = xmllint();
    QVERIFY2(!lint.isEmpty(), "xmllint missing: scripts/setup.sh installs libxml2-utils");

    CFreeNode doc("Project");
    {
        CFreeNode *node = doc.makePath("Screen/Node");
        node->setAttribute("Name", QString::fromUtf8("节目 & <one> \"q\""));
        CFreeNode *t = node->addChild("Text");
        t->setText(QString::fromUtf8("红色 a<b & c"));
        delete t; // deleting a wrapper leaves its element in the document
        delete node;
    }
    const QString path = m_dir.filePath("round.xml");
    QVERIFY(doc.saveFile(path));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QVERIFY2(!bytes.startsWith("\xEF\xBB\xBF"), "no byte-order mark");
    QVERIFY2(!bytes.startsWith("<?xml"), "no declaration");
    QVERIFY(bytes.contains("\n    <Screen>\n        <Node ")); // four spaces per level
    QVERIFY(bytes.contains("\n            <Text>"));
    QVERIFY(bytes.contains(QString::fromUtf8("红色").toUtf8()));

    QProcess p;
    p.start(lint, {"--noout", path});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    p.start(lint, {"--xpath", "string(/Project/Screen/Node/@Name)", path});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QString::fromUtf8("节目 & <one> \"q\""));
    p.start(lint, {"--xpath", "string(/Project/Screen/Node/Text)", path});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QString::fromUtf8("红色 a<b & c"));

    CFreeNode back("any");
    QVERIFY(back.loadFile(path));
    QCOMPARE(back.tagName(), QString("Project"));
    QCOMPARE(back.toString(), doc.toString());
    QScopedPointer<CFreeNode> text(back.findPath("Screen/Node/Text"));
    QVERIFY(text);
    QCOMPARE(text->text(), QString::fromUtf8("红色 a<b & c"));

    // A UTF-8 file without a declaration and one with a declaration naming another encoding both read.
    QFile latin(m_dir.filePath("latin.xml"));
    QVERIFY(latin.open(QIODevice::WriteOnly));
    latin.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"\xE9t\xE9\"/>");
    latin.close();
    CFreeNode l("x");
    QVERIFY(l.loadFile(latin.fileName()));
    QCOMPARE(l.attribute("v"), QString::fromUtf8("été"));
}

void tst_CFreeNode::failedLoadKeepsContent_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not well-formed") << QByteArray("<r><a></r>");
    QTest::newRow("empty file") << QByteArray("\n");
}

void tst_CFreeNode::failedLoadKeepsContent()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath("bad.xml");
    QFile::remove(path);
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content == "\n" ? QByteArray() : content);
    }

    // A fresh reader keeps its root and finds no children; a writer can go on and save.
    CFreeNode fresh("Index");
    QVERIFY(!fresh.loadFile(path));
    QCOMPARE(fresh.tagName(), QString("Index"));
    QCOMPARE(fresh.childCount(), 0);
    delete fresh.addChild("File");
    const QString out = m_dir.filePath("out.xml");
    QVERIFY(fresh.saveFile(out));
    CFreeNode check("x");
    QVERIFY(check.loadFile(out));
    QCOMPARE(check.tagName(), QString("Index"));
    QCOMPARE(check.childCount(), 1);

    // A document with content keeps it, and so do the wrappers that share it.
    CFreeNode loaded("x");
    QVERIFY(loaded.setContent("<Project><Screen/></Project>"));
    QScopedPointer<CFreeNode> screen(loaded.findPath("Screen"));
    QVERIFY(!loaded.loadFile(path));
    QCOMPARE(loaded.tagName(), QString("Project"));
    screen->setAttribute("w", "64");
    QVERIFY(loaded.toString().contains("w=\"64\""));
}

void tst_CFreeNode::failedSaveReportsAndKeepsOldFile()
{
    CFreeNode doc("r");
    delete doc.addChild("a");

    // Into a folder that does not exist: nothing is written, no error is raised.
    const QString missing = m_dir.filePath("nofolder/x.xml");
    QVERIFY(!doc.saveFile(missing));
    QVERIFY(!QFile::exists(missing));

    // Onto a path that is a folder: reported, and the folder is left alone.
    QVERIFY(QDir(m_dir.path()).mkpath("afolder"));
    QVERIFY(!doc.saveFile(m_dir.filePath("afolder")));
    QVERIFY(QFileInfo(m_dir.filePath("afolder")).isDir());

    // Replacing a longer file leaves exactly the new document and no temporary file behind.
    const QString target = m_dir.filePath("replace.xml");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    QVERIFY(doc.saveFile(target));
    CFreeNode back("y");
    QVERIFY(back.loadFile(target));
    QCOMPARE(back.toString(), doc.toString());
    const QStringList left = QDir(m_dir.path()).entryList({"replace.xml*"}, QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{"replace.xml"});

    // A disk that fills up while the new document is written (files of this process may grow to
    // 8 bytes only): reported, and the old file stays whole.
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = old.readAll();
    old.close();
    delete doc.addChild("b");
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 8;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool saved8 = doc.saveFile(target);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    QVERIFY(!saved8);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), oldBytes);
    QCOMPARE(QDir(m_dir.path()).entryList({"replace.xml*"}, QDir::Files | QDir::Hidden), QStringList{"replace.xml"});
}

namespace {
QByteArray nested(int depth, const QByteArray &open = "<X>", const QByteArray &close = "</X>")
{
    return open.repeated(depth) + close.repeated(depth);
}
const QByteArray kProjectRoot = "<Node ID=\"{11111111-2222-3333-4444-555555555555}\" Level=\"0\" Type=\"0\">";
} // namespace

// Files a hostile sender would make: each is refused like a broken file, quickly and without
// touching the document, and a later save writes the document as it was.
void tst_CFreeNode::hostileFileIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("sparseSize"); // > 0: a file of that many zero bytes instead
    QTest::newRow("25,000 nested elements")
        << kProjectRoot + nested(25000) + "</Node>" << qint64(0);
    QTest::newRow("80 KB entity referenced 13,500 times")
        << "<!DOCTYPE Node [<!ENTITY big \"" + QByteArray(80000, 'x') + "\">]>" + kProjectRoot
               + "<Attribute Name=\"Name\">" + QByteArray("&big;").repeated(13500) + "</Attribute></Node>"
        << qint64(0);
    QTest::newRow("document type without entities")
        << QByteArray("<!DOCTYPE Node SYSTEM \"file:///etc/passwd\">") + kProjectRoot + "</Node>" << qint64(0);
    QTest::newRow("one level past the limit")
        << nested(CFreeNode::MaxDepth + 1) << qint64(0);
    QTest::newRow("nesting past the limit inside text")
        << "<Language><Global>text" + nested(CFreeNode::MaxDepth + 5, "<b>a", "</b>") + "</Global></Language>"
        << qint64(0);
    QTest::newRow("larger than the limit") << QByteArray() << CFreeNode::MaxFileBytes + 1;
}

void tst_CFreeNode::hostileFileIsRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, sparseSize);
    const QString path = m_dir.filePath("hostile.led");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (sparseSize > 0)
            QVERIFY(f.resize(sparseSize));
        else
            QCOMPARE(f.write(content), qint64(content.size()));
    }

    CFreeNode fresh("Language");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!fresh.loadFile(path));
    QVERIFY2(clock.elapsed() < 10000, "refused at once, not after expanding or building the tree");
    QCOMPARE(fresh.tagName(), QString("Language"));
    QCOMPARE(fresh.childCount(), 0);

    // A document that was read keeps its content, also through setContent of the same text.
    CFreeNode loaded("x");
    QVERIFY(loaded.setContent("<Node ID=\"a\"><Attribute Name=\"Name\">kept</Attribute></Node>"));
    QVERIFY(!loaded.loadFile(path));
    if (sparseSize == 0)
        QVERIFY(!loaded.setContent(QString::fromUtf8(content)));
    QCOMPARE(loaded.attribute("ID"), QString("a"));
    QScopedPointer<CFreeNode> key(loaded.findPath("Attribute"));
    QVERIFY(key);
    QCOMPARE(key->text(), QString("kept"));

    // The file itself is left as it was.
    QCOMPARE(QFileInfo(path).size(), sparseSize > 0 ? sparseSize : qint64(content.size()));
}

// The reader takes exactly as deep a file as the writer writes: a document at the limit is
// saved and read back; one level more is neither read nor written (a save reports failure and
// leaves the old file whole), so no file ever grows with the square of its depth.
void tst_CFreeNode::nestingLimitOnBothSides()
{
    const QString path = m_dir.filePath("deep.xml");
    CFreeNode doc("L0");
    CFreeNode *last = nullptr;
    {
        CFreeNode *at = &doc;
        for (int level = 1; level < CFreeNode::MaxDepth; ++level) {
            CFreeNode *child = at->addChild(QStringLiteral("L%1").arg(level));
            if (at != &doc)
                delete at;
            at = child;
        }
        last = at;
    }
    last->setText("bottom");
    QVERIFY(doc.saveFile(path));
    const qint64 atLimit = QFileInfo(path).size();
    // Indentation is four spaces a level: the whole file is bounded by the limit squared.
    QVERIFY(atLimit < qint64(CFreeNode::MaxDepth) * CFreeNode::MaxDepth * 4 * 2 + 100000);
    CFreeNode back("r");
    QVERIFY(back.loadFile(path));
    QCOMPARE(back.toString(), doc.toString());
    QVERIFY(back.text() == "bottom");

    // One level deeper.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    delete last->addChild("tooDeep");
    delete last;
    QVERIFY(!doc.saveFile(path));
    QVERIFY(doc.fileBytes().isEmpty());
    QVERIFY(doc.toString().isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    f.close();
    QCOMPARE(QDir(m_dir.path()).entryList({"deep.xml*"}, QDir::Files | QDir::Hidden), QStringList{"deep.xml"});
}

QTEST_GUILESS_MAIN(tst_CFreeNode)
#include "tst_cfreenode.moc"
