#ifndef TESTS_PROJECTFIXTURE_H
#define TESTS_PROJECTFIXTURE_H

// What the project and program-tree suites share: a working folder per case, the prompt hooks of
// messages, questions, file dialogs and menus recorded (promptbox.h), and readers that share no code with the
// program (Python's configparser for the settings file, xmllint for project files).

#include <QtTest>
#include <QtWidgets>

#include "appglobals.h"
#include "cdlgopenproject.h"
#include "cdmcenter.h"
#include "cfreenode.h"
#include "cinisettings.h"
#include "cled_device.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "cvlc_sdlplayer.h"
#include "language.h"
#include "mainwindow.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "waittimes.h"

#include <memory>

// An online sign in the device list, as a search would have found it.
inline CLED_device *addListedDevice(const QByteArray &id, const QByteArray &name, const char *addr, bool selected)
{
    auto *d = new CLED_device;
    d->baId = id;
    d->baName = name;
    d->addr = QHostAddress(QLatin1String(addr));
    d->bSelected = selected;
    d->bOnline = true;
    d->baNetType = "LOCAL,";
    gDeviceMap->insert(id, d);
    return d;
}

struct Shown
{
    QString title;
    QString text;
};

class ProjectFixture
{
public:
    void setUpCase()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        createDirs();
        gTextMap->clear();
        gLastDir.clear();
        messages.clear();
        questions.clear();
        answers.clear();
        openChoices.clear();
        saveChoices.clear();
        dialogCalls.clear();
        menus.clear();
        openLists.clear();
        openListChoice.clear();
    }

    static void setUpSuite()
    {
        initGlobals();
        initSetting(QStringLiteral("absent.ini"));
        // Without a settings file the language would be the locale's; these suites speak Chinese.
        gSetting.Language = QStringLiteral("chinese");
        gSetting.OK = QStringLiteral("OK");
        gSetting.Cancel = QStringLiteral("Cancel");
        gSetting.Prompt = QStringLiteral("Prompt");
        CVLC_SDLPlayer::setVlcOptions({"--aout=alsa", "--alsa-audio-device=null"});
        // The suites drive the window, not the clock: the program's waits are shortened. The
        // working folders hold no Tallowd.conf, so the FTP server's start fails at once twice.
        gWaitTimes.ftpRetryMs = 0;
        gWaitTimes.searchWaitMs = 100;
        gWaitTimes.tickMs = 100;
        gWaitTimes.progressCloseMs = 50;
        gWaitTimes.urlAckWaitMs = 1000;
        gWaitTimes.sizeReplyWaitMs = 1000;
        gWaitTimes.commandReplyWaitMs = 600;
        gWaitTimes.powerReplyWaitMs = 900;
        gDMCenter = new CDMCenter;
    }

    static void tearDownSuite()
    {
        delete gDMCenter;
        gDMCenter = nullptr;
    }

    void installHooks()
    {
        gPromptInformation = [this](QWidget *, const QString &title, const QString &text) {
            messages << Shown{title, text};
        };
        gPromptQuestion = [this](QWidget *, const QString &title, const QString &text, const QStringList &) {
            questions << Shown{title, text};
            return answers.isEmpty() ? 0 : answers.takeFirst();
        };
        gPromptOpenFile = [this](QWidget *, const QString &title, const QString &dir, const QString &filter) {
            dialogCalls << QStringList{title, dir, filter};
            return openChoices.isEmpty() ? QString() : openChoices.takeFirst();
        };
        gPromptSaveFile = [this](QWidget *, const QString &title, const QString &dir, const QString &filter) {
            dialogCalls << QStringList{title, dir, filter};
            return saveChoices.isEmpty() ? QString() : saveChoices.takeFirst();
        };
        // File > Open: the list of work/ is recorded; the project named by openListChoice is taken
        // from it, else the dialog's Browse asks the file chooser (openChoices).
        gPromptDialog = [this, previous = gPromptDialog](QDialog *dialog) {
            auto *open = qobject_cast<CDlgOpenProject *>(dialog);
            if (!open)
                return previous ? previous(dialog) : int(QDialog::Rejected);
            QStringList names;
            QTreeWidget *list = open->projectList();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                names << list->topLevelItem(i)->text(CDlgOpenProject::NameColumn);
            openLists << names;
            if (openListChoice.isEmpty()) {
                open->browseButton()->click();
            } else {
                const QList<QTreeWidgetItem *> found = list->findItems(openListChoice, Qt::MatchExactly);
                if (!found.isEmpty())
                    list->setCurrentItem(found.first());
                open->openButton()->click();
            }
            return open->result();
        };
        gPromptMenu = [this](QMenu *menu) {
            QStringList names;
            for (QAction *a : menu->actions())
                names << a->objectName();
            menus << names;
        };
    }

    MainWindow *makeWindow()
    {
        auto *w = new MainWindow(nullptr);
        w->p_startTimer->stop();
        return w;
    }

    // A window with one new 256x128 project holding one program with one region of the kind.
    MainWindow *windowWithRegion(LED_Type_Edit kind)
    {
        MainWindow *w = makeWindow();
        w->openProject(QString());
        gScreenList->last()->setScreenSize(256, 128);
        w->addProgram();
        w->AddNewItem(kind);
        return w;
    }
    // Selects the first program's region tree item through its program, so the page is filled again.
    static void selectRegion(MainWindow *w, int region)
    {
        QTreeWidgetItem *program = w->ui->twProgram->topLevelItem(0)->child(0);
        w->ui->twProgram->setCurrentItem(program);
        w->ui->twProgram->setCurrentItem(program->child(region));
    }
    // An operator's edit of a spin box: the value, then the end of editing.
    static void enterValue(QSpinBox *box, int value)
    {
        box->setValue(value);
        emit box->editingFinished();
    }

    static QString iniPath() { return settingFile(); }

    static QString ledPath(const CLedScreen *s) { return QStringLiteral("work/") + s->ID + QStringLiteral(".led"); }

    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The settings file as Python's configparser reads it: "section|key=value" lines in file
    // order, the keys unescaped from the INI writer's %XX form.
    static QStringList readIniWithPython(const QString &path)
    {
        const char *script =
            "import configparser,sys,urllib.parse\n"
            "c=configparser.RawConfigParser(strict=False)\n"
            "c.optionxform=str\n"
            "c.read(sys.argv[1],encoding='gb2312')\n"
            "for s in c.sections():\n"
            "  for k,v in c.items(s):\n"
            "    sys.stdout.buffer.write(('%s|%s=%s\\n'%(s,urllib.parse.unquote(k),v)).encode('utf-8'))\n";
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return {QStringLiteral("python failed: ") + QString::fromUtf8(p.readAllStandardError())};
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // xmllint --xpath on a file; "xmllint failed" when the file is not well-formed.
    static QString xpath(const QString &file, const QString &expression)
    {
        QProcess p;
        p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
        if (!p.waitForFinished(20000))
            return QStringLiteral("xmllint did not finish");
        if (p.exitCode() != 0 && p.exitCode() != 10) // 10: the expression selects nothing
            return QStringLiteral("xmllint failed: ") + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    static bool wellFormed(const QString &file)
    {
        return QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}) == 0;
    }

    static QStringList topTexts(MainWindow *w)
    {
        QStringList names;
        for (int i = 0; i < w->ui->twProgram->topLevelItemCount(); ++i)
            names << w->ui->twProgram->topLevelItem(i)->text(0);
        return names;
    }

    static QStringList childTexts(QTreeWidgetItem *item)
    {
        QStringList names;
        for (int i = 0; item && i < item->childCount(); ++i)
            names << item->child(i)->text(0);
        return names;
    }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QList<Shown> messages;
    QList<Shown> questions;
    QList<int> answers;
    QStringList openChoices;
    QStringList saveChoices;
    QList<QStringList> dialogCalls;
    QList<QStringList> menus;
    QList<QStringList> openLists;
    QString openListChoice;
};

#endif // TESTS_PROJECTFIXTURE_H
