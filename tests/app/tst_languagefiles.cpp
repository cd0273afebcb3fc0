// The shipped language files against each other and against the code: both hold the same keys in
// every part (so a switch reaches every text of every open window), every key the code looks up
// is in both, no English text holds Chinese but the format samples that are data, and Qt's own
// dialogs speak the language of the file.
#include <QtTest>
#include <QtWidgets>

#include <QDomDocument>

#include "appglobals.h"
#include "cfreenode.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"

namespace {

const QStringList Languages = {QStringLiteral("english"), QStringLiteral("chinese")};

// Lists whose entries are what the sign shows, given as written whatever the language: the
// format patterns of the clock and timing pages.
const QStringList SampleLists = {QStringLiteral("DateFormat"), QStringLiteral("WeekFormat"),
                                 QStringLiteral("TimeFormat"), QStringLiteral("FormatTime")};

bool hasHan(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x2e80 && u <= 0x9fff) || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xff00 && u <= 0xffef))
            return true;
    }
    return false;
}

QDomElement readFile(const QString &language)
{
    QFile f(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml"));
    if (!f.open(QIODevice::ReadOnly))
        return QDomElement();
    static QHash<QString, QDomDocument> docs;
    QDomDocument &doc = docs[language];
    doc.setContent(&f);
    return doc.documentElement();
}

QList<QDomElement> childElements(const QDomElement &e)
{
    QList<QDomElement> out;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        out << c;
    return out;
}

// "Section/child" for every child of every part of the file; a list's entries by position and
// value ("Set/WeekFormat/#2=2").
QStringList keysOf(const QDomElement &root)
{
    QStringList keys;
    for (const QDomElement &section : childElements(root)) {
        for (const QDomElement &child : childElements(section)) {
            const QString key = section.tagName() + QLatin1Char('/') + child.tagName();
            keys << key;
            if (section.tagName() == QLatin1String("Set")) {
                const QList<QDomElement> entries = childElements(child);
                for (int i = 0; i < entries.size(); ++i)
                    keys << key + QStringLiteral("/#%1=%2").arg(i).arg(entries[i].attribute(QStringLiteral("Value")));
            }
        }
    }
    return keys;
}

// Every text and attribute value under an element, with where it stands.
void textsOf(const QDomElement &e, const QString &where, QList<QPair<QString, QString>> &out)
{
    const QDomNamedNodeMap attributes = e.attributes();
    for (int i = 0; i < attributes.count(); ++i)
        out << qMakePair(where + QLatin1Char('@') + attributes.item(i).nodeName(), attributes.item(i).nodeValue());
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isText() && !n.nodeValue().trimmed().isEmpty())
            out << qMakePair(where, n.nodeValue().trimmed());
        else if (n.isElement())
            textsOf(n.toElement(), where + QLatin1Char('/') + n.toElement().tagName(), out);
    }
}

// The keys the code looks up, by the part of the file they are read from: "Global" (langText,
// langWord, langMessage), "Prompt" (promptText and the message tables), "any" (the key tables of
// the windows, read from "Global" or a window's own element). Each with a file that reads it.
QHash<QString, QHash<QString, QString>> keysTheCodeReads()
{
    struct Pattern
    {
        const char *section;
        QRegularExpression expression;
        QStringList folders; // empty: all
    };
    const QList<Pattern> patterns = {
        {"Global", QRegularExpression(QStringLiteral("lang(?:Text|Word|Message)\\(\\s*(?:QStringLiteral|QLatin1String)?"
                                                     "\\(?\\s*\"([A-Za-z0-9_]+)\"")), {}},
        {"Prompt", QRegularExpression(QStringLiteral("promptText\\(\\s*\"([A-Za-z0-9_]+)\"")), {}},
        {"Prompt", QRegularExpression(QStringLiteral("\\{\\s*\"([A-Za-z0-9_]+)\",\\s*&")), {}},
        {"any", QRegularExpression(QStringLiteral("\\{\\s*(?:ui->\\w+,\\s*)?\"([A-Z][A-Za-z0-9_]*)\",\\s*\"")),
         {QStringLiteral("Quillaby/mainwindow"), QStringLiteral("Quillaby/dialogs"), QStringLiteral("Quillaby/appui")}},
    };
    QHash<QString, QHash<QString, QString>> found;
    for (const char *top : {"Quillaby", "Global"}) {
        QDirIterator it(QStringLiteral(KARVELLO_SOURCE_DIR "/") + QLatin1String(top), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(QStringLiteral(KARVELLO_SOURCE_DIR)).relativeFilePath(path);
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString code = QString::fromUtf8(f.readAll());
            for (const Pattern &p : patterns) {
                if (!p.folders.isEmpty()
                    && std::none_of(p.folders.cbegin(), p.folders.cend(),
                                    [&](const QString &folder) { return relative.startsWith(folder); }))
                    continue;
                QRegularExpressionMatchIterator m = p.expression.globalMatch(code);
                while (m.hasNext())
                    found[QLatin1String(p.section)].insert(m.next().captured(1), relative);
            }
        }
    }
    return found;
}

// Words that read the same in a Chinese window: names of protocols, units and standards.
const QStringList SameInBoth = {QStringLiteral("FTP"),  QStringLiteral("DHCP"), QStringLiteral("USB"),
                                QStringLiteral("APN"),  QStringLiteral("MHz"),  QStringLiteral("kHz"),
                                QStringLiteral("Hz"),   QStringLiteral("ID"),   QStringLiteral("IP"),
                                QStringLiteral("UTC"),  QStringLiteral("Wi"),   QStringLiteral("Fi"),
                                QStringLiteral("LED"),  QStringLiteral("MAC"),  QStringLiteral("DNS"),
                                QStringLiteral("TCP"),  QStringLiteral("UDP"),  QStringLiteral("RGB"),
                                QStringLiteral("KiB"),  QStringLiteral("MiB"),  QStringLiteral("GiB"),
                                QStringLiteral("SIM"),  QStringLiteral("GPS"),  QStringLiteral("PC")};

// The texts of a Chinese file that hold an English word and no Chinese at all, as "where = text".
// Format samples (what the sign shows, English ones among them), the locale's name and the filter
// lists' keys (data sent to the service) are not words for the operator.
QStringList englishOnlyTexts(const QDomElement &root)
{
    QList<QPair<QString, QString>> texts;
    textsOf(root, QStringLiteral("Language"), texts);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    QStringList found;
    for (const auto &t : qAsConst(texts)) {
        const bool sample = std::any_of(SampleLists.cbegin(), SampleLists.cend(), [&](const QString &list) {
            return t.first.startsWith(QStringLiteral("Language/Set/") + list + QLatin1Char('/'));
        });
        if (sample || t.first == QLatin1String("Language/Global/Locale") || t.first.endsWith(QLatin1String("@KeyValue"))
            || t.first.endsWith(QLatin1String("@Value")) || hasHan(t.second))
            continue;
        QRegularExpressionMatchIterator m = word.globalMatch(t.second);
        while (m.hasNext()) {
            const QString w = m.next().captured(0);
            if (!SameInBoth.contains(w)) {
                found << t.first + QStringLiteral(" = ") + t.second;
                break;
            }
        }
    }
    return found;
}

// The open file dialog's button texts, as Qt makes them now; its picture goes into picture when
// one is named.
QStringList fileDialogButtons(const QString &picture = QString())
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!picture.isEmpty()) {
        dialog.resize(640, 400);
        QDir().mkpath(QFileInfo(picture).absolutePath());
        dialog.grab().save(picture);
    }
    QStringList texts;
    for (QDialogButtonBox *box : dialog.findChildren<QDialogButtonBox *>()) {
        for (QAbstractButton *b : box->buttons())
            texts << b->text().remove(QLatin1Char('&'));
    }
    texts.sort();
    return texts;
}

} // namespace

class tst_LanguageFiles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
        initGlobals();
        gSetting = SettingInfo();
    }
    void cleanup()
    {
        loadQtTranslations(QString());
        freeGlobals();
    }

    void sameKeysInBothFiles();
    void englishHoldsNoChinese();
    void everyKeyTheCodeReadsIsInBoth_data();
    void everyKeyTheCodeReadsIsInBoth();
    void qtDialogsSpeakTheLanguage();
    void fileTypeNamesComeFromTheLanguage_data();
    void fileTypeNamesComeFromTheLanguage();
    void datesFollowTheLanguage_data();
    void datesFollowTheLanguage();
    void unitsAreSpelledRight_data();
    void unitsAreSpelledRight();
    void chineseHoldsNoBareEnglish_data();
    void chineseHoldsNoBareEnglish();
    void fileChooserColumnsShowWhole_data();
    void fileChooserColumnsShowWhole();

private:
    QTemporaryDir m_dir;
};

void tst_LanguageFiles::sameKeysInBothFiles()
{
    const QDomElement english = readFile(QStringLiteral("english"));
    const QDomElement chinese = readFile(QStringLiteral("chinese"));
    QVERIFY(!english.isNull() && !chinese.isNull());
    const QStringList a = keysOf(english);
    const QStringList b = keysOf(chinese);
    QVERIFY(a.size() > 500);
    QStringList onlyEnglish;
    QStringList onlyChinese;
    for (const QString &k : a) {
        if (!b.contains(k))
            onlyEnglish << k;
    }
    for (const QString &k : b) {
        if (!a.contains(k))
            onlyChinese << k;
    }
    QVERIFY2(onlyEnglish.isEmpty(), qPrintable(QStringLiteral("missing in chinese.xml: ") + onlyEnglish.join(QLatin1String(", "))));
    QVERIFY2(onlyChinese.isEmpty(), qPrintable(QStringLiteral("missing in english.xml: ") + onlyChinese.join(QLatin1String(", "))));
}

void tst_LanguageFiles::englishHoldsNoChinese()
{
    QList<QPair<QString, QString>> texts;
    textsOf(readFile(QStringLiteral("english")), QStringLiteral("Language"), texts);
    QVERIFY(texts.size() > 500);
    QStringList chinese;
    for (const auto &t : qAsConst(texts)) {
        // Format samples too: an English window names a Chinese sample in English words (its
        // pattern, what the sign shows, is the item's data).
        if (hasHan(t.second))
            chinese << t.first + QStringLiteral(" = ") + t.second;
    }
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(QLatin1Char('\n'))));
}

void tst_LanguageFiles::everyKeyTheCodeReadsIsInBoth_data()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : Languages)
        QTest::newRow(qPrintable(language)) << language;
}

void tst_LanguageFiles::everyKeyTheCodeReadsIsInBoth()
{
    QFETCH(QString, language);
    const QDomElement root = readFile(language);
    QVERIFY(!root.isNull());
    const auto found = keysTheCodeReads();
    QVERIFY(found.value(QStringLiteral("Global")).size() > 50);
    QVERIFY(found.value(QStringLiteral("Prompt")).size() > 20);
    QSet<QString> anywhere;
    for (const QDomElement &section : childElements(root)) {
        for (const QDomElement &child : childElements(section))
            anywhere.insert(child.tagName());
    }
    QStringList missing;
    for (auto section = found.cbegin(); section != found.cend(); ++section) {
        for (auto key = section.value().cbegin(); key != section.value().cend(); ++key) {
            const bool there = section.key() == QLatin1String("any")
                                   ? anywhere.contains(key.key())
                                   : !root.firstChildElement(section.key()).firstChildElement(key.key()).isNull();
            if (!there)
                missing << QStringLiteral("%1/%2 (read in %3)").arg(section.key(), key.key(), key.value());
        }
    }
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

// Qt's own dialogs (here the file dialog's buttons) follow the language file, and go back to Qt's
// English with the English file.
void tst_LanguageFiles::qtDialogsSpeakTheLanguage()
{
    const QStringList english = fileDialogButtons();
    QVERIFY(english.contains(QStringLiteral("Open")));
    QVERIFY(english.contains(QStringLiteral("Cancel")));
    for (const QString &language : {QStringLiteral("chinese"), QStringLiteral("english"), QStringLiteral("chinese")}) {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
        loadGlobalText();
        const QStringList buttons =
            fileDialogButtons(QStringLiteral(KARVELLO_ARTIFACTS "/languages/file_dialog_") + language + QStringLiteral(".png"));
        QCOMPARE(buttons.size(), english.size());
        if (language == QLatin1String("english")) {
            QCOMPARE(buttons, english);
        } else {
            for (const QString &text : buttons)
                QVERIFY2(hasHan(text), qPrintable(text));
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        }
    }
}

// The names of the file types the choosers offer: English keeps the texts the choosers always had,
// Chinese gives its own words.
void tst_LanguageFiles::fileTypeNamesComeFromTheLanguage_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("english");
    QTest::newRow("pictures") << QStringLiteral("GraphicFiles") << QStringLiteral("Graphic Files");
    QTest::newRow("background pictures") << QStringLiteral("ImageFiles") << QStringLiteral("Image Files");
    QTest::newRow("videos") << QStringLiteral("MediaFiles") << QStringLiteral("Media Files");
    QTest::newRow("music") << QStringLiteral("MusicFiles") << QStringLiteral("Music Files");
    QTest::newRow("workbooks") << QStringLiteral("ExcelFiles") << QStringLiteral("Excel Files");
    QTest::newRow("projects") << QStringLiteral("LedFile") << QStringLiteral("LED File");
}

void tst_LanguageFiles::fileTypeNamesComeFromTheLanguage()
{
    QFETCH(QString, key);
    QFETCH(QString, english);
    // The code asks for the key (so the choosers' filters take it from the file).
    QVERIFY2(keysTheCodeReads().value(QStringLiteral("Global")).contains(key), qPrintable(key));
    for (const QString &language : Languages) {
        QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
        loadGlobalText();
        const QString text = langText(key, QString());
        if (language == QLatin1String("english"))
            QCOMPARE(text, english);
        else
            QVERIFY2(hasHan(text), qPrintable(text));
    }
}

void tst_LanguageFiles::datesFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("han");
    QTest::newRow("english") << QStringLiteral("english") << false;
    QTest::newRow("chinese") << QStringLiteral("chinese") << true;
}

// The language's locale is the default one: date-time inputs, the task table and the file
// chooser's dates read in the window's language, whatever the system's locale.
void tst_LanguageFiles::datesFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(bool, han);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    loadGlobalText();
    const QLocale wanted(gTextMap->value(QStringLiteral("Locale")));
    QCOMPARE(QLocale().name(), wanted.name());

    // In the afternoon, so the words of the hour show where the language has them.
    const QDateTime when(QDate(2027, 12, 15), QTime(21, 48, 10));
    const QString text = uiDateTimeText(when);
    QCOMPARE(hasHan(text), han);
    QVERIFY2(text.contains(QLatin1String("2027")) && text.contains(QLatin1String("48")) && text.contains(QLatin1String("10")),
             qPrintable(text));
    QCOMPARE(wanted.toDateTime(text, uiDateTimeFormat()), when);
    // A date-time input made now shows the same.
    QDateTimeEdit edit;
    edit.setDisplayFormat(uiDateTimeFormat());
    edit.setDateTime(when);
    QCOMPARE(edit.text(), text);

    // The file chooser's "modified" column.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("clip.mp4")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    std::unique_ptr<QFileDialog> dialog(makeFileDialog(nullptr, QStringLiteral("t"), dir.path(), QString(), 0));
    QAbstractItemModel *model = dialog->proxyModel();
    QVERIFY(model);
    auto *files = qobject_cast<QFileSystemModel *>(static_cast<QAbstractProxyModel *>(model)->sourceModel());
    QVERIFY(files);
    const QModelIndex folder = static_cast<QAbstractProxyModel *>(model)->mapFromSource(files->index(dir.path()));
    QTRY_COMPARE(model->rowCount(folder), 1);
    const QString shown = model->index(0, 3, folder).data().toString();
    QCOMPARE(shown, QLocale().toString(QFileInfo(file.fileName()).lastModified(), QLocale::ShortFormat));
    QCOMPARE(hasHan(shown), han);
}

// Units as the SI writes them, in both files and the forms' own texts.
void tst_LanguageFiles::unitsAreSpelledRight_data()
{
    QTest::addColumn<QString>("wrong");
    QTest::newRow("megahertz") << QStringLiteral("MHZ");
    QTest::newRow("kilohertz") << QStringLiteral("KHZ");
    QTest::newRow("hertz") << QStringLiteral("HZ");
}

void tst_LanguageFiles::unitsAreSpelledRight()
{
    QFETCH(QString, wrong);
    const QRegularExpression word(QStringLiteral("\\b") + wrong + QStringLiteral("\\b"));
    QStringList found;
    for (const QString &language : Languages) {
        QList<QPair<QString, QString>> texts;
        textsOf(readFile(language), language, texts);
        for (const auto &t : qAsConst(texts)) {
            if (word.match(t.second).hasMatch())
                found << t.first + QStringLiteral(" = ") + t.second;
        }
    }
    QDirIterator forms(QStringLiteral(KARVELLO_SOURCE_DIR "/Quillaby"), {QStringLiteral("*.ui")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (forms.hasNext()) {
        QFile f(forms.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QRegularExpression text(QStringLiteral("<string>([^<]*)</string>"));
        QRegularExpressionMatchIterator m = text.globalMatch(QString::fromUtf8(f.readAll()));
        while (m.hasNext()) {
            const QString value = m.next().captured(1);
            if (word.match(value).hasMatch())
                found << f.fileName() + QStringLiteral(" = ") + value;
        }
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    // The clock's unit on the advanced page is named in both files.
    for (const QString &language : Languages)
        QCOMPARE(readFile(language).firstChildElement(QStringLiteral("dSetting")).firstChildElement(QStringLiteral("label_6"))
                     .attribute(QStringLiteral("text")),
                 QStringLiteral("MHz"));
}

void tst_LanguageFiles::chineseHoldsNoBareEnglish_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("found");
    const QString head = QStringLiteral("<Language Name=\"中文\" Index=\"1\">");
    QTest::newRow("a menu entry left in English")
        << head + QStringLiteral("<MainWindow><actionReboot text=\"reboot\"/></MainWindow></Language>")
        << QStringList{QStringLiteral("Language/MainWindow/actionReboot@text = reboot")};
    QTest::newRow("a caption left in English")
        << head + QStringLiteral("<CDlgEdit><lbTel text=\"Tel\"/></CDlgEdit></Language>")
        << QStringList{QStringLiteral("Language/CDlgEdit/lbTel@text = Tel")};
    QTest::newRow("a message left in English")
        << head + QStringLiteral("<Global><NoUpdater>No updater</NoUpdater></Global></Language>")
        << QStringList{QStringLiteral("Language/Global/NoUpdater = No updater")};
    QTest::newRow("names the same in both")
        << head + QStringLiteral("<MainWindow><actionDhcp text=\"DHCP\"/><gbWifi title=\"Wi-Fi\"/></MainWindow>"
                                 "<dSetting><label_6 text=\"MHz\"/><lbApn text=\"APN\"/><lbFtp text=\"FTP\"/>"
                                 "<lbUsb text=\"USB\"/></dSetting></Language>")
        << QStringList();
    QTest::newRow("Chinese with an English name in it")
        << head + QStringLiteral("<MainWindow><actionExportToUSB text=\"导出到U盘 (USB)\"/>"
                                 "<lbFtp text=\"FTP 服务器 Tallowd\"/></MainWindow></Language>")
        << QStringList();
    QTest::newRow("format samples are what the sign shows")
        << head + QStringLiteral("<Set><WeekFormat><Item Value=\"1\">Sunday</Item></WeekFormat>"
                                 "<FilterDev><Item KeyValue=\"width\">宽度</Item></FilterDev></Set></Language>")
        << QStringList();
}

// The key parity between the two files also holds for what the keys say: a Chinese text is
// Chinese, but for a short list of names that read the same in both languages.
void tst_LanguageFiles::chineseHoldsNoBareEnglish()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, found);
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    QCOMPARE(englishOnlyTexts(doc.documentElement()), found);
    // The shipped file has none.
    const QStringList shipped = englishOnlyTexts(readFile(QStringLiteral("chinese")));
    QVERIFY2(shipped.isEmpty(), qPrintable(shipped.join(QLatin1Char('\n'))));
}

void tst_LanguageFiles::fileChooserColumnsShowWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("bytesWord");
    QTest::newRow("english") << QStringLiteral("english") << QStringLiteral("bytes");
    QTest::newRow("chinese") << QStringLiteral("chinese") << QString::fromUtf8("字节");
}

// The file chooser's list of details shows each file's size and date whole, in the window's
// language, whatever the sizes Qt gives the columns for its sample texts.
void tst_LanguageFiles::fileChooserColumnsShowWhole()
{
    QFETCH(QString, language);
    QFETCH(QString, bytesWord);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    loadGlobalText();
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        int size;
    } files[] = {{"tone.mp3", 803}, {"menu board, autumn.png", 20999}, {"clip.mp4", 3 * 1024 * 1024 + 77}};
    for (const auto &f : files) {
        QFile file(dir.filePath(QLatin1String(f.name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(f.size));
        // In the afternoon, so the words of the hour show where the language has them.
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(21, 48, 10)), QFileDevice::FileModificationTime));
        file.close();
    }
    std::unique_ptr<QFileDialog> dialog(makeFileDialog(nullptr, QStringLiteral("t"), dir.path(), QString(), 0));
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTreeView *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(view && view->isVisible());
    QAbstractItemModel *model = view->model();
    QTRY_COMPARE(model->rowCount(view->rootIndex()), 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QHeaderView *header = view->header();
    QStringList cut;
    bool bytesSeen = false;
    for (int row = 0; row < 3; ++row) {
        for (int column : {1, 3}) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QString text = index.data().toString();
            QVERIFY(!text.isEmpty());
            bytesSeen = bytesSeen || text.endsWith(bytesWord);
            // The cell draws its text inside the item's margins on either side.
            const int need = view->fontMetrics().horizontalAdvance(text) + 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            if (header->sectionSize(column) < need)
                cut << QStringLiteral("\"%1\": %2 < %3").arg(text).arg(header->sectionSize(column)).arg(need);
            if (column == 3)
                QCOMPARE(hasHan(text), language == QLatin1String("chinese"));
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    // The bytes of the small file are counted in the window's words.
    QVERIFY(bytesSeen);
    // The places beside the list read whole.
    auto *places = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    QVERIFY(places);
    QTRY_VERIFY2(places->viewport()->width() >= places->sizeHintForColumn(0),
                 qPrintable(QStringLiteral("%1 < %2").arg(places->viewport()->width()).arg(places->sizeHintForColumn(0))));
    // The name keeps a column a name can be read in.
    const int nameNeed = static_cast<QAbstractItemView *>(view)->sizeHintForColumn(0);
    QVERIFY2(header->sectionSize(0) >= nameNeed, qPrintable(QStringLiteral("%1 < %2").arg(header->sectionSize(0)).arg(nameNeed)));
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/languages"));
    dialog->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/languages/file_dialog_details_") + language + QStringLiteral(".png"));
}

QTEST_MAIN(tst_LanguageFiles)
#include "tst_languagefiles.moc"
