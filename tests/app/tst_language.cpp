/*
 * Checks how a language document turns into the texts the program shows. Each test puts XML into
 * gLanguageDoc, from a string or from a file, and then calls the loader under test:
 * loadGlobalText() for the text map, the box captions and the start-up messages,
 * loadMessageTexts() for one table of messages, or a widget helper that is handed an element of
 * the document. Filling the document changes no text by itself, so a loader has to run after it.
 * Document, map, settings and messages are globals that the tests share, which is why init()
 * rebuilds them before each test and cleanup() frees them afterwards.
 */
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <memory>

#include "appglobals.h"
#include "cfreenode.h"
#include "languagewidgets.h"
#include "messagetexts.h"
#include "settinginfo.h"

namespace {

using NodePtr = std::unique_ptr<CFreeNode>;

// Loads a language document from text, as the program loads "language/<name>.xml".
void loadLanguage(const QString &xml)
{
    // A failed QVERIFY returns from this helper only: the calling test is marked as failed but
    // runs on with whatever the document then holds.
    QVERIFY(gLanguageDoc->setContent(xml));
}

} // namespace

class tst_Language : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so a row never sees what the row before
    // it loaded.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Comes before initGlobals(), so that relative paths used from here on resolve inside the
        // temporary folder and not where the test was started.
        QDir::setCurrent(m_dir.path());
        initGlobals();
        gSetting = SettingInfo();
        // The messages are plain global strings that outlive a test: messageTextsFromPrompt() ends
        // with UserUnexist as "nobody". Checks against the built-in texts hold only after both
        // tables are put back.
        resetMessageTexts(startupMessageTexts());
        resetMessageTexts(mainWindowMessageTexts());
    }

    void cleanup() { freeGlobals(); }

    // A key is looked up by its exact spelling, and the second argument comes back when the key is
    // absent: "File" gives "Datei", while "file" finds nothing and returns its own fallback. Of
    // two elements with one tag the later wins, so "Dup" gives "second".
    void textLookupAndFallbacks()
    {
        loadLanguage(QStringLiteral("<Language><Global><File>Datei</File><Prompt>Hinweis</Prompt>"
                                    "<OK>Gut</OK><Cancel>Abbruch</Cancel><Dup>first</Dup>"
                                    "<Dup>second</Dup></Global></Language>"));
        loadGlobalText();
        QCOMPARE(langText(QStringLiteral("File"), QStringLiteral("File")), QStringLiteral("Datei"));
        // The two lookups of "Foo" differ only in the fallback, which shows that the second
        // argument is returned and not the key.
        QCOMPARE(langText(QStringLiteral("Foo"), QStringLiteral("Foo")), QStringLiteral("Foo"));
        QCOMPARE(langText(QStringLiteral("Foo"), QStringLiteral("Foo!")), QStringLiteral("Foo!"));
        QCOMPARE(langText(QStringLiteral("file"), QStringLiteral("file")), QStringLiteral("file"));
        QCOMPARE(langText(QStringLiteral("Dup"), QString()), QStringLiteral("second"));
        QCOMPARE(gSetting.Prompt, QStringLiteral("Hinweis"));
        QCOMPARE(gSetting.OK, QStringLiteral("Gut"));
        QCOMPARE(gSetting.Cancel, QStringLiteral("Abbruch"));
    }

    // The result of loadFile() is left unchecked on purpose of the case: after a failed load the
    // document must still be usable, so that loadGlobalText() finds no entries and the built-in
    // texts stay in force.
    void missingFileKeepsEmptyRoot()
    {
        gLanguageDoc->loadFile(languageFilePath(QStringLiteral("nosuch")));
        loadGlobalText();
        QVERIFY(gTextMap->isEmpty());
        QVERIFY(gSetting.Prompt.isEmpty());
        QCOMPARE(UserUnexist, QStringLiteral("用户不存在"));
        QCOMPARE(langText(QStringLiteral("Succ"), QStringLiteral("Succ")), QStringLiteral("Succ"));
    }

    void elementsMissing_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("no Global, no Prompt") << "<Language/>";
        QTest::newRow("Global without the box texts") << "<Language><Global><X>y</X></Global></Language>";
        // This Prompt is the section directly under the root, which holds messages. The box
        // caption of the same name is read from inside Global, which this row lacks as well.
        QTest::newRow("empty Prompt") << "<Language><Prompt/></Language>";
    }

    void elementsMissing()
    {
        QFETCH(QString, xml);
        // Marker values tell "left alone" apart from "emptied": an absent element must not
        // overwrite a caption with an empty string.
        gSetting.Prompt = QStringLiteral("before");
        gSetting.OK = QStringLiteral("ok before");
        loadLanguage(xml);
        loadGlobalText();
        QCOMPARE(gSetting.Prompt, QStringLiteral("before"));
        QCOMPARE(gSetting.OK, QStringLiteral("ok before"));
        for (const MessageText &m : startupMessageTexts())
            QCOMPARE(*m.text, QString::fromUtf8(m.builtIn));
    }

    // One key missing keeps its text; an empty element empties its text; both groups load from
    // the same "Prompt" element, and a later language replaces only what it has.
    void messageTextsFromPrompt()
    {
        QString prompt;
        for (const MessageText &m : startupMessageTexts()) {
            if (qstrcmp(m.key, "UserUnexist") == 0)
                continue;
            // PasswordError gets an empty element, the other keys a text made from the key itself:
            // DevSvrDisconnected becomes "en DevSvrDisconnected", so a text stored under the wrong
            // key would show.
            if (qstrcmp(m.key, "PasswordError") == 0)
                prompt += QStringLiteral("<PasswordError/>");
            else
                prompt += QStringLiteral("<%1>en %1</%1>").arg(QLatin1String(m.key));
        }
        // Belongs to the main window's table, so loadGlobalText() must pass it over although it
        // stands in the same element.
        prompt += QStringLiteral("<GetList>Getting the list</GetList>");
        loadLanguage(QStringLiteral("<Language><Prompt>%1</Prompt></Language>").arg(prompt));
        loadGlobalText();
        QCOMPARE(UserUnexist, QStringLiteral("用户不存在"));
        QCOMPARE(PasswordError, QString());
        QCOMPARE(DevSvrDisconnected, QStringLiteral("en DevSvrDisconnected"));
        QCOMPARE(IsContinueAsGetNoResSvr, QStringLiteral("en IsContinueAsGetNoResSvr"));
        // The main window's texts are its own loader's business.
        QCOMPARE(GetList, QStringLiteral("获取列表"));
        loadMessageTexts(gLanguageDoc, mainWindowMessageTexts());
        QCOMPARE(GetList, QStringLiteral("Getting the list"));
        QCOMPARE(CountOfSelectedDev, QStringLiteral("当前选中设备数:"));

        // Loaded over the first language without a reset: DevSvrDisconnected must keep the text of
        // that language, not fall back to the built-in one.
        loadLanguage(QStringLiteral("<Language><Prompt><UserUnexist>nobody</UserUnexist></Prompt></Language>"));
        loadGlobalText();
        QCOMPARE(UserUnexist, QStringLiteral("nobody"));
        QCOMPARE(DevSvrDisconnected, QStringLiteral("en DevSvrDisconnected"));
    }

    void shippedLanguageFilesHoldEveryMessage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("chinese") << "chinese.xml";
        QTest::newRow("english") << "english.xml";
    }

    void shippedLanguageFilesHoldEveryMessage()
    {
        QFETCH(QString, file);
        gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + file);
        // findPath() and childAt() hand out node objects that the caller deletes. Deleting one
        // leaves the element in the document, so the loops below can go on counting and reading.
        NodePtr prompt(gLanguageDoc->findPath(QStringLiteral("Prompt")));
        QVERIFY(prompt);
        QList<MessageText> all = startupMessageTexts();
        all += mainWindowMessageTexts();
        for (const MessageText &m : qAsConst(all)) {
            NodePtr node(prompt->findPath(QString::fromLatin1(m.key)));
            QVERIFY2(node && !node->text().isEmpty(), m.key);
            // The built-in texts are the Chinese ones, so a message changed in the code has to be
            // changed in chinese.xml too.
            if (file == QLatin1String("chinese.xml"))
                QCOMPARE(node->text(), QString::fromUtf8(m.builtIn));
        }
        // One element per key: a second one under the same tag is never read and only hides which
        // text is in force.
        QSet<QString> sections;
        for (int s = 0; s < gLanguageDoc->childCount(); ++s) {
            NodePtr section(gLanguageDoc->childAt(s));
            QVERIFY2(!sections.contains(section->tagName()), qPrintable(section->tagName() + " appears twice"));
            sections.insert(section->tagName());
            // The tag is already recorded, so a second Set section still fails; only the children
            // of Set are exempt from the checks below.
            if (section->tagName() == QLatin1String("Set"))
                continue;
            // Texts and messages are plain words: an element inside one is a misplaced window.
            const bool plain = section->tagName() == QLatin1String("Global") || section->tagName() == QLatin1String("Prompt");
            // Starts afresh for each section: the same tag may stand in two sections, but not
            // twice in one.
            QSet<QString> seen;
            for (int i = 0; i < section->childCount(); ++i) {
                NodePtr child(section->childAt(i));
                const QString where = section->tagName() + QLatin1Char('/') + child->tagName();
                QVERIFY2(!seen.contains(child->tagName()), qPrintable(where + QStringLiteral(" appears twice")));
                seen.insert(child->tagName());
                if (plain)
                    QVERIFY2(child->childCount() == 0, qPrintable(where + QStringLiteral(" holds elements")));
            }
        }
        loadGlobalText();
        QVERIFY(!gSetting.Prompt.isEmpty());
        QVERIFY(!gSetting.OK.isEmpty());
        QVERIFY(!gSetting.Cancel.isEmpty());
    }

    // Elements are matched to objects by tag and object name. lbDeep sits inside the group box
    // while its element lies flat beside gbMain, so nesting does not matter, and the action is
    // reached although it is no widget.
    void applyLanguageToWidgets()
    {
        QWidget window;
        auto *box = new QGroupBox(QStringLiteral("box"), &window);
        box->setObjectName(QStringLiteral("gbMain"));
        auto *deep = new QLabel(QStringLiteral("deep"), box);
        deep->setObjectName(QStringLiteral("lbDeep"));
        auto *titleOnly = new QLabel(QStringLiteral("keep me"), &window);
        titleOnly->setObjectName(QStringLiteral("lbTitleOnly"));
        auto *untouched = new QPushButton(QStringLiteral("form text"), &window);
        untouched->setObjectName(QStringLiteral("btnUntouched"));
        auto *action = new QAction(QStringLiteral("Open"), &window);
        action->setObjectName(QStringLiteral("actionOpen"));

        // The attribute has to suit the kind of object: a group box takes "title", a label "text".
        // The title given for lbTitleOnly is therefore ignored.
        loadLanguage(QStringLiteral("<Language><CDlgTest>"
                                    "<gbMain title=\"Gruppe\"/><lbDeep text=\"tief\"/>"
                                    "<lbTitleOnly title=\"nope\"/><actionOpen text=\"Öffnen\"/>"
                                    "</CDlgTest></Language>"));
        NodePtr element(gLanguageDoc->findPath(QStringLiteral("CDlgTest")));
        applyLanguage(&window, element.get());
        QCOMPARE(box->title(), QStringLiteral("Gruppe"));
        QCOMPARE(deep->text(), QStringLiteral("tief"));
        QCOMPARE(titleOnly->text(), QStringLiteral("keep me"));
        QCOMPARE(untouched->text(), QStringLiteral("form text"));
        QCOMPARE(action->text(), QStringLiteral("Öffnen"));
        // A window without an element in the file passes null, which must leave the texts already
        // applied.
        applyLanguage(&window, nullptr);
        QCOMPARE(deep->text(), QStringLiteral("tief"));
    }

    void exportThenApplyRestoresTexts()
    {
        QWidget window;
        auto *label = new QLabel(QStringLiteral("Name"), &window);
        label->setObjectName(QStringLiteral("lbName"));
        auto *spin = new QSpinBox(&window);
        spin->setObjectName(QStringLiteral("sbCount"));
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        button->setObjectName(QStringLiteral("btnGo"));
        // A push button like btnGo, so its class cannot be what keeps it out of the export; its
        // object name does.
        auto *edit = new QPushButton(QStringLiteral("typed"), &window);
        edit->setObjectName(QStringLiteral("ledtNameEdit"));

        CFreeNode element(QStringLiteral("Window"));
        exportLanguage(&window, &element);
        QStringList tags;
        for (int i = 0; i < element.childCount(); ++i) {
            NodePtr c(element.childAt(i));
            tags << c->tagName();
        }
        QVERIFY2(tags.contains(QStringLiteral("lbName")), qPrintable(tags.join(',')));
        QVERIFY(tags.contains(QStringLiteral("btnGo")));
        QVERIFY(!tags.contains(QStringLiteral("sbCount")));
        QVERIFY(!tags.contains(QStringLiteral("ledtNameEdit")));
        NodePtr name(element.findPath(QStringLiteral("lbName")));
        QCOMPARE(name->attribute(QStringLiteral("text")), QStringLiteral("Name"));

        // Both texts are changed first, so the old ones can only return by way of the exported
        // element.
        label->setText(QStringLiteral("changed"));
        button->setText(QStringLiteral("changed"));
        applyLanguage(&window, &element);
        QCOMPARE(label->text(), QStringLiteral("Name"));
        QCOMPARE(button->text(), QStringLiteral("Go"));
    }

    void comboItemsKeepChoiceByValue()
    {
        loadLanguage(QStringLiteral("<Language><Set>"
                                    "<AnimateIn><i Value=\"0\">Zufall</i><i Value=\"1\">Sofort</i>"
                                    "<i Value=\"5\">Links</i><i>ohne Wert</i></AnimateIn>"
                                    "</Set></Language>"));
        // chosen stands on value 5 at index 1. The new list has that value at index 2, so keeping
        // the index would select "Sofort", while keeping the value selects "Links". The count of 4
        // shows that the two old items are replaced, not added to.
        QComboBox chosen, fresh;
        chosen.addItem(QStringLiteral("随机"), 0);
        chosen.addItem(QStringLiteral("左移"), 5);
        chosen.setCurrentIndex(1);
        NodePtr list(gLanguageDoc->findPath(QStringLiteral("Set/AnimateIn")));
        QMap<QComboBox *, int> boxes{{&chosen, 0}, {&fresh, 0}};
        loadComboItems(boxes, list.get());
        QCOMPARE(chosen.count(), 4);
        QCOMPARE(chosen.currentText(), QStringLiteral("Links"));
        QCOMPARE(chosen.currentData().toInt(), 5);
        // A box without a current item ends on the last entry whose value is 0.
        QCOMPARE(fresh.currentData().toInt(), 0);
        QCOMPARE(fresh.itemData(3).toInt(), 0);
        QCOMPARE(fresh.itemText(1), QStringLiteral("Sofort"));

        QMap<QComboBox *, int> none{{&chosen, 0}};
        loadComboItems(none, nullptr);
        QCOMPARE(chosen.currentText(), QStringLiteral("Links"));
    }

    void headerLists()
    {
        loadLanguage(QStringLiteral("<Language><Set><TableTask><a>Inhalt</a><b>Ziel</b><c>Status</c>"
                                    "</TableTask></Set></Language>"));
        // Header texts go by position, whatever the tags are: the second element names column 1.
        // The tree starts with a single column, so its third text depends on setTreeHeaders()
        // making room.
        QTableWidget table(0, 3);
        QTreeWidget tree;
        NodePtr list(gLanguageDoc->findPath(QStringLiteral("Set/TableTask")));
        setTableHeaders({&table}, list.get());
        setTreeHeaders({&tree}, list.get());
        QCOMPARE(table.horizontalHeaderItem(1)->text(), QStringLiteral("Ziel"));
        QCOMPARE(tree.headerItem()->text(2), QStringLiteral("Status"));
        setTableHeaders({&table}, nullptr);
        QCOMPARE(table.horizontalHeaderItem(0)->text(), QStringLiteral("Inhalt"));
    }

private:
    // One folder for the whole run, removed with the test object; files written into it would stay
    // for the following tests.
    QTemporaryDir m_dir;
};

// The widgets made here need a QApplication, which this macro creates in a widgets build; the
// guiless variant would not.
QTEST_MAIN(tst_Language)
#include "tst_language.moc"
