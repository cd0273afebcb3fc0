/*
 * Drives the parameter-file map dialog through its own widgets and checks both the list it shows
 * and the "set/SetMap.xml" it leaves on disk. Prompts that would wait for a user are replaced by
 * lambdas: the name prompt takes its answers from a queue, the file dialog returns one preset
 * path, and message texts are collected in a list. Paths beginning with "set/" resolve inside a
 * temporary directory made current once, and that folder is emptied before each test. A test
 * therefore queues its names and sets the chosen file before it clicks a button.
 */
#include <QtTest>

#include "appglobals.h"
#include "cfreenode.h"
#include "language.h"
#include "cdlgsetmap.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "cdlgsetmapform.h"
#include "dsetting.h"

#include <QComboBox>
#include <QListWidget>
#include <QProcess>

// The parameter-file map: scan types and files added, "set/SetMap.xml" written and read back.
class tst_CDlgSetMap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void addAndReadBack();
    void handEditedFile();
    void okWithoutEntry();
    void fileFromElsewhereIsCopiedIntoSet();
    void screenshots();

private:
    QStringList rows(CDlgSetMap &map) const;

    // Made the current directory in initTestCase(), so relative paths such as "set/a.mrl" resolve
    // inside it. It is removed with the test object.
    QTemporaryDir m_dir;
    QStringList m_names;     // answers of the name prompt, taken in order
    QString m_file;          // the file "chosen" in the file dialog
    // Texts of the information boxes in the order they came up; init() empties the list for each
    // test.
    QStringList m_boxes;
};

// Joins each entry's text and tooltip, so one comparison covers both the name and the file: name
// "A" with tooltip "a.mrl" gives "A=a.mrl".
QStringList tst_CDlgSetMap::rows(CDlgSetMap &map) const
{
    QStringList out;
    for (int i = 0; i < map.ui->lwSetMap->count(); ++i)
        out << map.ui->lwSetMap->item(i)->text() + QLatin1Char('=') + map.ui->lwSetMap->item(i)->toolTip();
    return out;
}

void tst_CDlgSetMap::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    QVERIFY(initGlobals());
    gPromptInformation = [this](QWidget *, const QString &, const QString &text) { m_boxes << text; };
    // The name prompt takes the next name as if typed and confirmed.
    gPromptDialog = [this](QDialog *dialog) {
        // Only the name prompt is answered. Any other dialog coming through this hook counts as
        // rejected, so the test does not hang in it.
        auto *input = qobject_cast<CDlgInput *>(dialog);
        if (!input)
            return int(QDialog::Rejected);
        // With the queue used up the prompt confirms an empty name, so a test that queues too few
        // names adds nothing instead of crashing in takeFirst().
        input->ledtName->setText(m_names.isEmpty() ? QString() : m_names.takeFirst());
        input->on_btnOK_clicked();
        return int(QDialog::Accepted);
    };
    gPromptOpenFile = [this](QWidget *, const QString &, const QString &, const QString &) { return m_file; };
}

void tst_CDlgSetMap::init()
{
    // A SetMap.xml left by the previous test would be read by the next dialog, so the folder is
    // removed and rebuilt. Making "set/sub" creates "set" as well.
    QDir(QStringLiteral("set")).removeRecursively();
    QVERIFY(QDir().mkpath(QStringLiteral("set/sub")));
    m_names.clear();
    m_boxes.clear();
}

void tst_CDlgSetMap::addAndReadBack()
{
    {
        CDlgSetMap map;
        QCOMPARE(map.ui->cboScanType->count(), 0);
        // A file needs a scan type first.
        m_file = QDir::current().filePath(QStringLiteral("set/a.mrl"));
        // No scan type exists yet, so the click ends in one message and must not create the map
        // file either.
        map.ui->btnAdd->click();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(!QFileInfo::exists(QStringLiteral("set/SetMap.xml")));
        // Four names give three scan types: the second "16 scan" is a duplicate and is dropped,
        // while "16 Scan" differs in case and counts as a new one. The last one added becomes
        // current.
        m_names = QStringList{"16 scan", "8 scan", "16 scan", "16 Scan"};
        for (int i = 0; i < 4; ++i)
            map.ui->btnAdd_scanType->click();
        QCOMPARE(map.ui->cboScanType->count(), 3);
        QCOMPARE(map.ui->cboScanType->currentText(), QStringLiteral("16 Scan"));
        // Back to "16 scan", so the entries below belong to the first node, where the check of the
        // written text looks for them.
        map.ui->cboScanType->setCurrentIndex(0);
        // A file directly in set/ by its name, in a folder below by its whole path; one from
        // elsewhere is copied into set/ and then named there.
        const QString below = QDir::current().filePath(QStringLiteral("set/sub/b.mrl"));
        const QString elsewhere = QDir::current().filePath(QStringLiteral("c.mrl"));
        QFile outside(elsewhere);
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("frames");
        outside.close();
        // The braced list copies m_file before the loop starts to overwrite it, so the fourth pass
        // again chooses a.mrl. The names become A, B, C and A.
        for (const QString &file : {m_file, below, elsewhere, m_file}) {
            m_file = file;
            m_names << QFileInfo(file).baseName().toUpper();
            map.ui->btnAdd->click();
        }
        // The same name and file may be listed twice: the second "A=a.mrl" is added, not merged
        // with the first.
        QCOMPARE(rows(map), QStringList({"A=a.mrl", "B=" + below, "C=c.mrl", "A=a.mrl"}));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(map.ui->lwSetMap->currentRow(), 3);
        // An empty name adds nothing.
        m_names = QStringList{QString()};
        map.ui->btnAdd->click();
        QCOMPARE(map.ui->lwSetMap->count(), 4);
        // Row 1 is entry B, whose file lies in a subfolder, so OK must hand back the whole path.
        map.ui->lwSetMap->setCurrentRow(1);
        map.ui->btnOK->click();
        QCOMPARE(map.strPath, below);
        QCOMPARE(map.result(), int(QDialog::Accepted));
    }
    QProcess lint;
    // xmllint has to be on the PATH. With --noout it prints no document, and exit code 0 means the
    // file parsed as well-formed XML.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("set/SetMap.xml")});
    QVERIFY(lint.waitForFinished(10000));
    QCOMPARE(lint.exitCode(), 0);
    QFile file(QStringLiteral("set/SetMap.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QStringLiteral("<SetMap>")));
    // Pins the layout as well as the content: four spaces for a node, eight for an item, and the
    // path as the element's text.
    QVERIFY(text.contains(QStringLiteral("    <Node Name=\"16 scan\">\n        <Item Name=\"A\">a.mrl</Item>")));
    CDlgSetMap again;
    QCOMPARE(again.ui->cboScanType->count(), 3);
    QCOMPARE(again.ui->cboScanType->itemText(2), QStringLiteral("16 Scan"));
    // A new dialog opens on the first scan type, so the four entries appear without choosing
    // anything.
    QCOMPARE(rows(again).size(), 4);
    again.ui->cboScanType->setCurrentIndex(1);
    QCOMPARE(again.ui->lwSetMap->count(), 0);
    again.ui->btnCancel->click();
    QVERIFY(again.strPath.isEmpty());
}

void tst_CDlgSetMap::handEditedFile()
{
    QFile file(QStringLiteral("set/SetMap.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only "one" reaches the combo, neither the nameless node nor "three" after it. Within "one"
    // the item without a name is skipped, and "Z" without text stays as an entry with an empty
    // path.
    file.write("<SetMap><Node Name=\"one\"><Item>x.mrl</Item><Item Name=\"Y\">y.mrl</Item><Item Name=\"Z\"/></Node>"
               "<Node><Item Name=\"W\">w.mrl</Item></Node><Node Name=\"three\"/></SetMap>");
    file.close();
    CDlgSetMap map;
    QCOMPARE(map.ui->cboScanType->count(), 1);
    QCOMPARE(rows(map), QStringList({"Y=y.mrl", "Z="}));
    // An entry without a path gives an empty choice, which the caller takes as nothing chosen.
    map.ui->lwSetMap->setCurrentRow(1);
    map.ui->btnOK->click();
    QVERIFY(map.strPath.isEmpty());
}

void tst_CDlgSetMap::okWithoutEntry()
{
    CDlgSetMap map;
    // Shown first, because the check that the dialog stayed open would otherwise fail on a dialog
    // that was never visible.
    map.show();
    map.ui->btnOK->click();
    QCOMPARE(m_boxes, QStringList{AddOrChooseValueFile});
    QVERIFY(map.isVisible());
}

// The settings dialog loads parameter files from set/ only: a file chosen elsewhere lands there
// as a copy, under a free name when set/ holds another file of its name, and every entry made can
// be loaded. A file that cannot be copied is refused at once.
void tst_CDlgSetMap::fileFromElsewhereIsCopiedIntoSet()
{
    // Creates missing folders and reports success only when all bytes were taken. The file is
    // closed when f goes out of scope, so the dialog finds it complete.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    const QString first = QDir::current().filePath(QStringLiteral("usb/x.mrl"));
    const QString second = QDir::current().filePath(QStringLiteral("mail/x.mrl"));
    QVERIFY(write(first, "one") && write(second, "two"));
    CDlgSetMap map;
    m_names = QStringList{"P10"};
    map.ui->btnAdd_scanType->click();
    struct Case {
        QString file;
        QString entry; // the entry's text, or empty: refused
    };
    // The order matters: the first case puts x.mrl into set/, the second meets that name with
    // other bytes, and the third finds its own earlier copy and uses it again.
    const QList<Case> cases = {
        {first, "x.mrl"},
        {second, "x (2).mrl"},   // another file of that name
        {first, "x.mrl"},        // the copy already there
        {QDir::current().filePath(QStringLiteral("gone/y.mrl")), QString()},
    };
    // Grows only with accepted files, so after the refused case the list must be unchanged.
    QStringList expected;
    for (const Case &c : cases) {
        m_file = c.file;
        m_names << QStringLiteral("entry");
        m_boxes.clear();
        map.ui->btnAdd->click();
        if (c.entry.isEmpty()) {
            QCOMPARE(m_boxes, QStringList{"FileOutsideSet!"});
        } else {
            QVERIFY(m_boxes.isEmpty());
            expected << QStringLiteral("entry=") + c.entry;
            QFile copy(QStringLiteral("set/") + c.entry);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QFile source(c.file);
            QVERIFY(source.open(QIODevice::ReadOnly));
            // Both sources are called x.mrl, so only the bytes show that "x (2).mrl" holds "two"
            // and not "one".
            QCOMPARE(copy.readAll(), source.readAll());
            QVERIFY(!dSetting::paramFilePath(c.entry).isEmpty());
        }
        QCOMPARE(rows(map), expected);
    }
    // Three accepted entries leave two copies: the third case made no further file.
    QCOMPARE(QDir(QStringLiteral("set")).entryList(QDir::Files), QStringList({"SetMap.xml", "x (2).mrl", "x.mrl"}));
}

void tst_CDlgSetMap::screenshots()
{
    const QString artifacts = QStringLiteral(KARVELLO_ARTIFACTS "/dsetting");
    QDir().mkpath(artifacts);
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    m_names = QStringList{"1/16 scan, 32 x 16", "Lobby"};
    m_file = QDir::current().filePath(QStringLiteral("set/lobby.mrl"));
    for (const QString &language : {QStringLiteral("english"), QStringLiteral("chinese")}) {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
        CDlgSetMap map;
        map.loadLanguage();
        // True only in the first pass. The second dialog reads the map saved by the first, so the
        // two queued names are enough for both languages.
        if (map.ui->cboScanType->count() == 0) {
            map.ui->btnAdd_scanType->click();
            map.ui->btnAdd->click();
        }
        map.show();
        QTest::qWait(20);
        QVERIFY(map.grab().save(artifacts + QStringLiteral("/setmap_") + language + QStringLiteral(".png")));
        QVERIFY(!map.windowTitle().isEmpty());
        // The text must leave at least 4 pixels of the button's width: a button 60 pixels wide may
        // carry a text of up to 56.
        for (QAbstractButton *b : map.findChildren<QAbstractButton *>())
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= b->width() - 4, qPrintable(language + ": " + b->text()));
        QVERIFY(!map.ui->lbScanType->text().isEmpty());
    }
}

QTEST_MAIN(tst_CDlgSetMap)
#include "tst_cdlgsetmap.moc"
