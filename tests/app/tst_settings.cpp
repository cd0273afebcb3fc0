#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>

#include "cinisettings.h"
#include "settinginfo.h"

namespace {

void writeGb2312(const QString &path, const QString &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QTextCodec::codecForName("GB2312")->fromUnicode(text));
}

// Reads an INI file with Python's configparser (an INI reader that shares no code with ours) and
// returns "section|key=value" lines; section names keep their case, so a second spelling of one
// group shows up as a second section.
QStringList readWithPython(const QString &path)
{
    const char *script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='gb2312')\n"
        "for s in c.sections():\n"
        "  for k,v in c.items(s):\n"
        "    sys.stdout.buffer.write(('%s|%s=%s\\n'%(s,k,v)).encode('utf-8'))\n";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {QStringLiteral("python failed: ") + QString::fromUtf8(p.readAllStandardError())};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QDir::setCurrent(m_dir->path());
        gSetting = SettingInfo();
    }

    void everyKeyRoundTripsThroughGb2312()
    {
        // Mixed spellings of one group, as an operator or an older writer may leave them.
        writeGb2312(QStringLiteral("Karvello.ini"),
                    QStringLiteral("[Setting]\n"
                                   "language=chinese\n"
                                   "Version=3.1\n"
                                   "TITLE=卡维罗 编辑器\n"
                                   "LoginIcon=images/登录.png\n"
                                   "SuffixBgPic=(*.jpg)\n"
                                   "SuffixPic=(*.png *.gif)\n"
                                   "SuffixMusic=(*.mp3)\n"
                                   "SuffixMedia=(*.mp4 *.mkv)\n"
                                   "ShowRT=true\n"
                                   "LogRefresh=0\n"
                                   "LinkSvr=1\n"
                                   "CanSetID=1\n"
                                   "WebPwd=秘密\n"
                                   "[UnCloseProject]\n"
                                   "size=0\n"));
        QString seenLinkSvr, seenCanSetId;
        initSetting(QStringLiteral("Karvello.ini"), [&](CIniSettings *s) {
            seenLinkSvr = s->text(QStringLiteral("setting/LinkSvr"));
            seenCanSetId = s->text(QStringLiteral("Setting/CanSetID"));
        });
        QCOMPARE(gSetting.Language, QStringLiteral("chinese"));
        QCOMPARE(gSetting.Version, QStringLiteral("3.1"));
        QCOMPARE(gSetting.Title, QStringLiteral("卡维罗 编辑器"));
        QCOMPARE(gSetting.LoginIcon, QStringLiteral("images/登录.png"));
        QCOMPARE(gSetting.SuffixBgPic, QStringLiteral("(*.jpg)"));
        QCOMPARE(gSetting.SuffixPic, QStringLiteral("(*.png *.gif)"));
        QCOMPARE(gSetting.SuffixMusic, QStringLiteral("(*.mp3)"));
        QCOMPARE(gSetting.SuffixMedia, QStringLiteral("(*.mp4 *.mkv)"));
        QVERIFY(gSetting.ShowRT);
        QCOMPARE(seenLinkSvr, QStringLiteral("1"));
        QCOMPARE(seenCanSetId, QStringLiteral("1"));

        // The writer spells its group "Setting", the device centre's writer too; one group results.
        gSetting.Language = QStringLiteral("english");
        writeSetting(QStringLiteral("Karvello.ini"), [](CIniSettings *s) {
            s->beginGroup(QStringLiteral("Setting"));
            s->setValue(QStringLiteral("LinkSvr"), 0);
            s->setValue(QStringLiteral("DevListenPort"), 55555);
            s->endGroup();
        });

        const QStringList lines = readWithPython(m_dir->filePath(QStringLiteral("Karvello.ini")));
        QStringList sections;
        for (const QString &l : lines)
            sections << l.section(QLatin1Char('|'), 0, 0);
        sections.removeDuplicates();
        QCOMPARE(sections.size(), 2);
        QVERIFY2(sections.contains(QStringLiteral("UnCloseProject")), qPrintable(lines.join('\n')));
        const QString g = sections.at(sections.indexOf(QStringLiteral("UnCloseProject")) == 0 ? 1 : 0);
        QVERIFY2(lines.contains(g + QStringLiteral("|language=english")), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(g + QStringLiteral("|TITLE=卡维罗 编辑器")));
        QVERIFY(lines.contains(g + QStringLiteral("|LoginIcon=images/登录.png")));
        QVERIFY(lines.contains(g + QStringLiteral("|WebPwd=秘密")));
        QVERIFY(lines.contains(g + QStringLiteral("|LinkSvr=0")));
        QVERIFY(lines.contains(g + QStringLiteral("|DevListenPort=55555")));
        QVERIFY(lines.contains(g + QStringLiteral("|Version=3.1")));
        QVERIFY(lines.contains(QStringLiteral("UnCloseProject|size=0")));

        // And our own reader gets the same values back.
        gSetting = SettingInfo();
        initSetting(QStringLiteral("Karvello.ini"));
        QCOMPARE(gSetting.Language, QStringLiteral("english"));
        QCOMPARE(gSetting.Title, QStringLiteral("卡维罗 编辑器"));
    }

    void missingOrEmptyFileGivesDefaults_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("no file, zh_CN") << false << QByteArray("zh_CN.UTF-8") << QStringLiteral("chinese");
        QTest::newRow("no file, en_US") << false << QByteArray("en_US.UTF-8") << QStringLiteral("english");
        QTest::newRow("empty file, zh_CN") << true << QByteArray("zh_CN.UTF-8") << QStringLiteral("chinese");
        QTest::newRow("empty file, C") << true << QByteArray("C") << QStringLiteral("english");
    }

    void missingOrEmptyFileGivesDefaults()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, locale);
        QFETCH(QString, language);
        // The language a file does not name is the locale's (LC_ALL decides over the others).
        const QByteArray oldLcAll = qgetenv("LC_ALL");
        const bool hadLcAll = qEnvironmentVariableIsSet("LC_ALL");
        qputenv("LC_ALL", locale);
        const auto restore = qScopeGuard([&]() {
            if (hadLcAll)
                qputenv("LC_ALL", oldLcAll);
            else
                qunsetenv("LC_ALL");
        });
        if (exists)
            writeGb2312(QStringLiteral("Karvello.ini"), QString());
        gSetting.ShowRT = true;
        initSetting(QStringLiteral("Karvello.ini"));
        QCOMPARE(gSetting.Language, language);
        QCOMPARE(gSetting.Version, QStringLiteral("2.8"));
        QCOMPARE(gSetting.Title, QStringLiteral("Karvello"));
        QCOMPARE(gSetting.LoginIcon, QStringLiteral(":/png/images/login_back.png"));
        QCOMPARE(gSetting.SuffixMusic, QStringLiteral("(*.wav *.wma *.mp3)"));
        QVERIFY(!gSetting.ShowRT);
        gSetting.Language = QStringLiteral("english");
        bool writerCalled = false;
        writeSetting(QStringLiteral("Karvello.ini"), [&](CIniSettings *) { writerCalled = true; });
        QCOMPARE(QFile::exists(QStringLiteral("Karvello.ini")), exists);
        QCOMPARE(writerCalled, exists);
    }

    void boolKeys_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("empty") << "" << false;
    }

    void boolKeys()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        QFile::remove(QStringLiteral("errLog.txt"));
        writeGb2312(QStringLiteral("errLog.txt"), QStringLiteral("old"));
        writeGb2312(QStringLiteral("Karvello.ini"),
                    QStringLiteral("[setting]\nShowRT=%1\nLogRefresh=%1\n").arg(value));
        initSetting(QStringLiteral("Karvello.ini"));
        QCOMPARE(gSetting.ShowRT, expected);
        QCOMPARE(QFile::exists(QStringLiteral("errLog.txt")), !expected);
    }

    void settingFileNameFromProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program in another folder") << "/opt/karvello/bin/Karvello" << "Karvello.ini";
        QTest::newRow("with extension") << "Karvello.exe" << "Karvello.ini";
        QTest::newRow("several dots") << "/x/my.editor.exe" << "my.ini";
        QTest::newRow("dotted folder") << "./build.d/Karvello" << "Karvello.ini";
    }

    void settingFileNameFromProgram()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(settingFileName(program), expected);
    }

    // The project reopen list lives in its own group; its keys carry braces, which the INI writer
    // escapes, and it is removed whole before each save, whatever its spelling in the file.
    void groupOperationsFoldCase()
    {
        writeGb2312(QStringLiteral("Karvello.ini"),
                    QStringLiteral("[setting]\nLanguage=chinese\n[uncloseproject]\nold.led=Old\n"));
        {
            CIniSettings s(QStringLiteral("Karvello.ini"));
            s.remove(QStringLiteral("UnCloseProject"));
            s.beginGroup(QStringLiteral("UnCloseProject"));
            s.setValue(QStringLiteral("{1b2c}.led"), QStringLiteral("项目"));
            s.setValue(QStringLiteral("size"), 0);
            s.endGroup();
        }
        CIniSettings s(QStringLiteral("Karvello.ini"));
        QCOMPARE(s.childGroups().size(), 2);
        s.beginGroup(QStringLiteral("UNCLOSEPROJECT"));
        QStringList keys = s.childKeys();
        keys.sort();
        QCOMPARE(keys, QStringList({QStringLiteral("size"), QStringLiteral("{1b2c}.led")}));
        QCOMPARE(s.text(QStringLiteral("{1B2C}.LED")), QStringLiteral("项目"));
        s.endGroup();
        QCOMPARE(s.text(QStringLiteral("SETTING/language")), QStringLiteral("chinese"));
        QVERIFY(!s.contains(QStringLiteral("uncloseproject/old.led")));
    }

    void exitKeepsWhatItDoesNotWrite_data()
    {
        QTest::addColumn<QString>("eol");
        QTest::newRow("LF lines") << "\n";
        QTest::newRow("CRLF lines") << "\r\n";
    }

    // At exit only the language and the network keys are written, each on its own line: comments,
    // blank lines, the order, keys with Chinese names and everything else stay byte for byte.
    void exitKeepsWhatItDoesNotWrite()
    {
        QFETCH(QString, eol);
        const QStringList before{
            "; Karvello options, kept by hand",
            "# the sign in the hall",
            "[Setting]",
            "Language = chinese",
            "Title=卡维罗",
            "; the device server",
            "SvrIP=10.1.1.1",
            "显示名称=大厅屏",
            "LinkSvr=1",
            "",
            "[UnCloseProject]",
            "; reopened at start",
            "a.led=甲",
            "size=0",
            "",
            "[备注]",
            "说明=不要删除",
        };
        writeGb2312(QStringLiteral("Karvello.ini"), before.join(eol) + eol);
        gSetting = SettingInfo();
        initSetting(QStringLiteral("Karvello.ini"));
        gSetting.Language = QStringLiteral("english");
        writeSetting(QStringLiteral("Karvello.ini"), [](CIniSettings *s) {
            s->beginGroup(QStringLiteral("Setting"));
            s->setValue(QStringLiteral("LinkSvr"), 0);
            s->setValue(QStringLiteral("SvrIP"), QStringLiteral("10.1.1.1"));
            s->setValue(QStringLiteral("WebPath"), QStringLiteral("/svc,v2"));
            s->setValue(QStringLiteral("DevListenPort"), 55555);
            s->endGroup();
        });
        QStringList after = before;
        after[3] = "Language = english";
        after[8] = "LinkSvr=0";
        after.insert(9, "DevListenPort=55555");
        after.insert(10, "WebPath=\"/svc,v2\"");
        QFile f(QStringLiteral("Karvello.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QTextCodec::codecForName("GB2312")->toUnicode(f.readAll());
        f.close();
        QCOMPARE(text.split(eol), (after + QStringList{QString()}));

        // The reopen list is rewritten whole, its comment stays, and the reader gets every value.
        {
            CIniSettings ini(QStringLiteral("Karvello.ini"));
            ini.remove(QStringLiteral("UnCloseProject"));
            ini.beginGroup(QStringLiteral("UnCloseProject"));
            ini.setValue(QStringLiteral("{9f}.led"), QStringLiteral("乙"));
            ini.setValue(QStringLiteral("size"), 0);
            ini.endGroup();
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QTextCodec::codecForName("GB2312")->toUnicode(f.readAll()).split(eol);
        f.close();
        QCOMPARE(lines.mid(0, 12), after.mid(0, 12));
        QCOMPARE(lines.mid(12, 4), QStringList({"[UnCloseProject]", "; reopened at start", "size=0", "%7B9f%7D.led=乙"}));
        QCOMPARE(lines.mid(16), after.mid(16) + QStringList{QString()});
        CIniSettings read(QStringLiteral("Karvello.ini"));
        QCOMPARE(read.text(QStringLiteral("uncloseproject/{9F}.led")), QStringLiteral("乙"));
        QVERIFY(!read.contains(QStringLiteral("UnCloseProject/a.led")));
        QCOMPARE(read.text(QStringLiteral("setting/WebPath")), QStringLiteral("/svc,v2"));
        QCOMPARE(read.text(QStringLiteral("setting/Title")), QStringLiteral("卡维罗"));
    }

    // Whatever else the file holds, a write that reached the disk is reported as done, and the disk
    // holds the old lines unchanged with only the written keys changed or added.
    void writeSucceedsWhateverTheFileHolds_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("hash comment") << QStringList{"[setting]", "# hash comment", "Language=chinese", "LinkSvr=1"}
                                      << QStringList{"[setting]", "# hash comment", "Language=english", "LinkSvr=0",
                                                     "DevListenPort=55555"};
        QTest::newRow("indented comments of both kinds")
            << QStringList{"  # first", "[setting]", "\t; second", "Language=chinese", "   #LinkSvr=7"}
            << QStringList{"  # first", "[setting]", "\t; second", "Language=english", "   #LinkSvr=7",
                           "DevListenPort=55555", "LinkSvr=0"};
        QTest::newRow("blank lines and a line without =")
            << QStringList{"", "[setting]", "", "this line means nothing", "Language=chinese", "", "",
                           "[UnCloseProject]", "size=0"}
            << QStringList{"", "[setting]", "", "this line means nothing", "Language=english",
                           "DevListenPort=55555", "LinkSvr=0", "", "", "[UnCloseProject]", "size=0"};
        QTest::newRow("comment after a value")
            << QStringList{"[Setting]", "Language=chinese ; the shop's language", "LinkSvr = 1;server"}
            << QStringList{"[Setting]", "Language=english ; the shop's language", "LinkSvr = 0;server",
                           "DevListenPort=55555"};
        QTest::newRow("unknown keys, a GB2312 key and another group")
            << QStringList{"[setting]", "显示名称=大厅屏", "Odd=\"a, b\"", "Language=chinese", "[备注]", "说明=x"}
            << QStringList{"[setting]", "显示名称=大厅屏", "Odd=\"a, b\"", "Language=english",
                           "DevListenPort=55555", "LinkSvr=0", "[备注]", "说明=x"};
        QTest::newRow("nothing to change") << QStringList{"# kept", "[setting]", "Language=english", "LinkSvr=0",
                                                          "DevListenPort=55555"}
                                           << QStringList{"# kept", "[setting]", "Language=english", "LinkSvr=0",
                                                          "DevListenPort=55555"};
    }

    void writeSucceedsWhateverTheFileHolds()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        writeGb2312(QStringLiteral("Karvello.ini"), before.join('\n') + '\n');
        gSetting = SettingInfo();
        initSetting(QStringLiteral("Karvello.ini"));
        gSetting.Language = QStringLiteral("english");
        const bool stored = writeSetting(QStringLiteral("Karvello.ini"), [](CIniSettings *s) {
            s->beginGroup(QStringLiteral("Setting"));
            s->setValue(QStringLiteral("LinkSvr"), 0);
            s->setValue(QStringLiteral("DevListenPort"), 55555);
            s->endGroup();
        });
        QVERIFY(stored);
        QFile f(QStringLiteral("Karvello.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QTextCodec::codecForName("GB2312")->toUnicode(f.readAll());
        QCOMPARE(text.split('\n'), after + QStringList{QString()});
        CIniSettings read(QStringLiteral("Karvello.ini"));
        QCOMPARE(read.status(), QSettings::NoError);
        QCOMPARE(read.text(QStringLiteral("setting/language")), QStringLiteral("english"));
        QCOMPARE(read.text(QStringLiteral("setting/linksvr")), QStringLiteral("0"));
    }

    // A write that did not reach the disk is reported, and the file is never clobbered.
    void writeThatFailsIsReported_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("folder missing") << "no/such/folder/Karvello.ini";
        QTest::newRow("path is a folder") << "afolder";
    }

    void writeThatFailsIsReported()
    {
        QFETCH(QString, path);
        QVERIFY(QDir().mkpath(QStringLiteral("afolder")));
        CIniSettings s(path);
        s.setValue(QStringLiteral("setting/Language"), QStringLiteral("english"));
        s.sync();
        QCOMPARE(s.status(), QSettings::AccessError);
        QVERIFY(QFileInfo(QStringLiteral("afolder")).isDir());
    }

    // The file holds passwords: it is read and changed in memory, and nothing of it is left in the
    // temporary folder or beside it in the working folder.
    void noCopyOfTheFileAnywhere()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });
        QCOMPARE(QDir::tempPath(), tmp.path());
        writeGb2312(QStringLiteral("Karvello.ini"),
                    QStringLiteral("[setting]\nWebPwd=s3cret-web\nFtpPwd=s3cret-ftp\nAdvancedPwd=s3cret-adv\n"
                                   "Language=chinese\n"));
        QString seen;
        initSetting(QStringLiteral("Karvello.ini"), [&](CIniSettings *s) { seen = s->text("setting/WebPwd"); });
        QCOMPARE(seen, QStringLiteral("s3cret-web"));
        gSetting.Language = QStringLiteral("english");
        QVERIFY(writeSetting(QStringLiteral("Karvello.ini")));
        {
            CIniSettings ini(QStringLiteral("Karvello.ini"));
            ini.remove(QStringLiteral("UnCloseProject"));
            ini.setValue(QStringLiteral("UnCloseProject/{a}.led"), QStringLiteral("甲"));
        }
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Karvello.ini")});
        CIniSettings read(QStringLiteral("Karvello.ini"));
        QCOMPARE(read.text(QStringLiteral("setting/FtpPwd")), QStringLiteral("s3cret-ftp"));
        QCOMPARE(read.text(QStringLiteral("uncloseproject/{A}.led")), QStringLiteral("甲"));
    }

    // Values written by Qt's own INI writer read back the same through this reader, and values this
    // writer stores read back the same through Qt's reader.
    void valuesMatchQtsIniForm_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("qtWritesIt"); // false: Qt's writer would lose it (not in GB2312)
        QTest::newRow("plain") << QVariant(QStringLiteral("10.1.1.1")) << true;
        QTest::newRow("commas and equals") << QVariant(QStringLiteral("/svc,v2=a;b")) << true;
        QTest::newRow("spaces around") << QVariant(QStringLiteral("  padded  ")) << true;
        QTest::newRow("quotes and backslashes") << QVariant(QStringLiteral("C:\\dir\\\"x\"")) << true;
        QTest::newRow("line breaks and tabs") << QVariant(QStringLiteral("a\nb\tc\r")) << true;
        QTest::newRow("Chinese") << QVariant(QStringLiteral("卡维罗 大厅屏")) << true;
        QTest::newRow("leading at") << QVariant(QStringLiteral("@home")) << true;
        QTest::newRow("empty") << QVariant(QString()) << true;
        QTest::newRow("number") << QVariant(55555) << true;
        QTest::newRow("list") << QVariant(QStringList{"/a b/c", "d,e", QString()}) << true;
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\x80 z", 4)) << true;
        QTest::newRow("outside GB2312") << QVariant(QStringLiteral("/home/ユーザー/ü/😀1")) << false;
    }

    void valuesMatchQtsIniForm()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, qtWritesIt);
        if (qtWritesIt) {
            {
                QSettings qt(QStringLiteral("byqt.ini"), QSettings::IniFormat);
                qt.setIniCodec("GB2312");
                qt.setValue(QStringLiteral("Setting/Key"), value);
            }
            CIniSettings ours(QStringLiteral("byqt.ini"));
            QCOMPARE(ours.value(QStringLiteral("setting/key")).toString(), value.toString());
            if (value.type() == QVariant::StringList)
                QCOMPARE(ours.value(QStringLiteral("setting/key")).toStringList(), value.toStringList());
            QCOMPARE(ours.value(QStringLiteral("setting/key")).toByteArray(), value.toByteArray());
        }
        writeGb2312(QStringLiteral("ours.ini"), QStringLiteral("; by hand\n[Setting]\nOther=1\n"));
        {
            CIniSettings ours(QStringLiteral("ours.ini"));
            ours.setValue(QStringLiteral("setting/Key"), value);
        }
        QSettings qt(QStringLiteral("ours.ini"), QSettings::IniFormat);
        qt.setIniCodec("GB2312");
        QCOMPARE(qt.value(QStringLiteral("Setting/Key")).toString(), value.toString());
        if (value.type() == QVariant::StringList)
            QCOMPARE(qt.value(QStringLiteral("Setting/Key")).toStringList(), value.toStringList());
        QCOMPARE(qt.value(QStringLiteral("Setting/Key")).toByteArray(), value.toByteArray());
        CIniSettings again(QStringLiteral("ours.ini"));
        if (value.type() == QVariant::StringList)
            QCOMPARE(again.value(QStringLiteral("setting/key")).toStringList(), value.toStringList());
        QCOMPARE(again.value(QStringLiteral("setting/key")).toString(), value.toString());
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
