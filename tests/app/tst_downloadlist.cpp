/*
 * Checks how a download list is written to an XML document, read back, and written again when its
 * stored copy was damaged. Each test runs in a fresh temporary folder that is also the working
 * directory, so the relative "down/" paths resolve inside it. One test builds a list from entries
 * and reads it through both CFreeNode and loadDownLoadList. Another feeds the loader documents
 * made by hand, and the last damages a stored document before saving it a second time.
 */
#include <QtTest>

#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include "cfreenode.h"
#include "downloadlist.h"

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QVERIFY returns only from this helper: when the open fails the test is marked failed, but
    // its remaining lines still run.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList keysOf(CFreeNode *node)
{
    QStringList out;
    for (int i = 0, n = node->childCount(); i < n; ++i) {
        // childAt hands out a new wrapper that the caller owns; deleting it leaves the element in
        // the document.
        CFreeNode *c = node->childAt(i);
        out << c->attribute("Name") + "=" + c->text();
        delete c;
    }
    return out;
}

} // namespace

class tst_DownloadList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileListEntries();
    void loadDownLoadListCases();
    void damagedDocumentIsWrittenAgain_data();
    void damagedDocumentIsWrittenAgain();

private:
    QTemporaryDir *m_dir = nullptr;
};

void tst_DownloadList::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QDir::setCurrent(m_dir->path());
    QDir().mkpath("down");
}

void tst_DownloadList::cleanup()
{
    // The process steps out of the folder before it is deleted, so its working directory is not
    // one that has been removed.
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
}

void tst_DownloadList::fileListEntries()
{
    writeFile("down/a.bin", QByteArray(10, 'a'));
    writeFile("down/b.bin", QByteArray(20, 'b'));
    QFile big("down/big.mp4");
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(qint64(3) << 30)); // sparse
    big.close();
    // The entries cover three fields, two fields, an empty entry, an empty name, a bare name and a
    // file that does not exist. The empty entry and the one without a name are dropped from the
    // list.
    QStringList entries = {"a.bin,ftp://198.18.0.5/a.bin,1", "b.bin,ftp://198.18.0.5/b.bin", "", ",x,y",
                           "big.mp4", "missing.bin"};
    const QString name = saveForDownLoad(&entries, "down/");
    QVERIFY(!name.isEmpty());
    CFreeNode root("Node");
    QVERIFY(root.loadFile("down/" + name));
    QCOMPARE(root.attribute("Level"), QString("9"));
    // The missing file is still listed but adds nothing to the total: 10 + 20 + 3221225472 =
    // 3221225502, more than a signed 32-bit number holds.
    QCOMPARE(keysOf(&root), QStringList({"Path=a.bin", "Path=b.bin", "Path=big.mp4", "Path=missing.bin",
                                         "AllFileSize=" + QString::number((qint64(3) << 30) + 30)}));
    CFreeNode *first = root.childAt(0);
    CFreeNode *second = root.childAt(1);
    QCOMPARE(first->attribute("Url"), QString("ftp://198.18.0.5/a.bin"));
    // Only the entry with a third field carries its Url; b.bin has an address but no third field.
    QVERIFY(!second->hasAttribute("Url"));
    delete first;
    delete second;
    QString names;
    qint64 size = 0;
    QVERIFY(loadDownLoadList("down/" + name, names, &size));
    QCOMPARE(size, (qint64(3) << 30) + 30);
    QCOMPARE(names, QString("a.bin,b.bin,big.mp4,missing.bin"));

    // The same list again: the same name, one file, no temporary left.
    QCOMPARE(saveForDownLoad(&entries, "down/"), name);
    QVERIFY(!QFile::exists("down/down.xml"));
    QCOMPARE(QDir("down").entryList({"*.xml"}, QDir::Files).size(), 1);

    // A folder that cannot be written gives no name.
    QStringList one = {"a.bin"};
    QCOMPARE(saveForDownLoad(&one, "nowhere/"), QString());
}

void tst_DownloadList::loadDownLoadListCases()
{
    QString names = "kept";
    qint64 size = 77;
    // A missing file leaves both outputs as they were, while the broken one below resets them to
    // empty and 0.
    QVERIFY(!loadDownLoadList("down/missing.xml", names, &size));
    QCOMPARE(names, QString("kept"));
    QCOMPARE(size, qint64(77));

    writeFile("down/broken.xml", "<Node Level=\"9\"><Attribute Name=\"Path\">x");
    QVERIFY(!loadDownLoadList("down/broken.xml", names, &size));
    QCOMPARE(names, QString());
    QCOMPARE(size, qint64(0));

    writeFile("down/list.xml",
              "<Node Level=\"9\" Type=\"0\"><Attribute Name=\"Path\">a</Attribute><Other Name=\"Path\">b</Other>"
              "<Attribute Name=\"Path\" Url=\"u\">a</Attribute><Attribute>c</Attribute>"
              "<Attribute Name=\"AllFileSize\">5000000000</Attribute></Node>");
    QVERIFY(loadDownLoadList("down/list.xml", names, &size));
    // The second "a" is a duplicate, "c" has no Name and is skipped, and "b" counts although its
    // tag is Other, so the result is "a,b".
    QCOMPARE(names, QString("a,b"));
    QCOMPARE(size, qint64(5000000000));
}

void tst_DownloadList::damagedDocumentIsWrittenAgain_data()
{
    QTest::addColumn<QString>("damage");
    for (const char *damage : {"cut short", "other bytes", "emptied", "none"})
        QTest::newRow(damage) << QString::fromLatin1(damage);
}

// A document stored under the digest of its bytes (a program document, the file list) that was cut
// short or changed on disk afterwards is written again by the next export of the same document,
// never named as it stands: a controller would fetch the damaged bytes.
void tst_DownloadList::damagedDocumentIsWrittenAgain()
{
    QFETCH(QString, damage);
    CFreeNode root(QStringLiteral("Node"));
    root.setAttribute(QStringLiteral("Level"), QStringLiteral("9"));
    for (int i = 0; i < 40; ++i) {
        std::unique_ptr<CFreeNode> item(root.addChild(QStringLiteral("Attribute")));
        item->setAttribute(QStringLiteral("Name"), QStringLiteral("Path"));
        item->setText(QStringLiteral("%1.png").arg(i, 32, 10, QLatin1Char('0')));
    }
    const QByteArray good = root.fileBytes();
    const QString name = saveByContentName(root, QStringLiteral("down/"));
    QVERIFY(name.endsWith(QLatin1String(".xml")));
    QFile file(QStringLiteral("down/") + name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), good);
    file.close();

    if (damage != QLatin1String("none")) {
        QThread::msleep(15); // past the file system clock's tick
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (damage == QLatin1String("cut short")) {
            file.write(good.left(good.size() / 2));
        } else if (damage == QLatin1String("other bytes")) {
            QByteArray other = good;
            // Flipping one bit keeps the length the same, so a comparison of sizes alone would not
            // notice this damage.
            other[other.size() / 2] = char(other.at(other.size() / 2) ^ 0x20);
            file.write(other);
        }
        // For "emptied" no branch writes anything: opening with Truncate has already cut the file
        // to zero bytes.
        file.close();
    }
    QCOMPARE(saveByContentName(root, QStringLiteral("down/")), name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), good);
}

QTEST_MAIN(tst_DownloadList)
#include "tst_downloadlist.moc"
