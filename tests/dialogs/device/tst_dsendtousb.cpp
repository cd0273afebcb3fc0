// The USB export dialog: size texts, the program tree's check states and the content-model flags
// they set, the command file's frames, the export onto a folder, onto a tmpfs "stick" in a mount
// namespace of the test's own, and onto one that fills up, Save and the project's size waiting
// for pictures still being made, and Save's copy running off the window's thread.

#include <QtTest>
#include <QtWidgets>

#include "cdmcenter.h"
#include "cled_device.h"
#include "cledcmdbuilder.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cformatthread.h"
#include "cledmedia.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "cledplainregion.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "cremovabledrives.h"
#include "dsendtousb.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "busyguard.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "waittimes.h"
#include "ledprojectsize.h"
#include "appglobals.h"
#include "cfreenode.h"
#include "language.h"
#include "ledframe.h"
#include "promptbox.h"

#include "../../support/hostilebox.h"
#include "settinginfo.h"
#include "../../support/testaudio.h"
#include "../../support/turnprobe.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QJsonObject>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Shown
{
    QString title;
    QString text;
    bool duringExport = false; // an export still held its copy buffers and file verdicts
};

// The command keys of every frame of a command file, in order, and each frame's payload.
QList<QJsonObject> framesOf(const QString &path)
{
    QList<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QDataStream stream(&f);
    QByteArray payload;
    quint16 serial = 0;
    bool encoded = false;
    while (unpackFrame(payload, stream, serial, encoded))
        out << QJsonDocument::fromJson(payload).object();
    return out;
}

// The inode and modification time of a path (not followed when it is a link): a file that was not
// written again keeps both.
QPair<quint64, qint64> identity(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {quint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QStringList commandKeys(const QList<QJsonObject> &frames)
{
    QStringList keys;
    for (const QJsonObject &o : frames) {
        const QJsonObject cmd = o.value("cmd").toObject();
        keys << (cmd.isEmpty() ? QStringLiteral("<no cmd>") : cmd.keys().join('+'));
    }
    return keys;
}

// Every file of a folder with its bytes.
QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                          | QDir::NoDotAndDotDot)) {
        QFile f(fi.absoluteFilePath());
        out.insert(fi.fileName(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<not a file>"));
    }
    return out;
}

// A WAV file of bytes of samples; old: its modification time an hour back, music the operator
// chose long ago.
void writeWav(const QString &path, int bytes, bool old)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray wav = testWav(bytes);
    QCOMPARE(f.write(wav), qint64(wav.size()));
    if (old)
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

void writeNoise(const QString &path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 x = 12345;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < w; ++i) {
            x = x * 1103515245u + 12345u;
            img.setPixel(i, y, x);
        }
    }
    QVERIFY(img.save(path, "PNG"));
}

// A file "operator's media" of long ago: its modification time an hour back. Set back after a
// change too, so that only the change time and the bytes tell the file changed.
bool setBack(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite)
        && f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

// Counts the times a file is opened, as the kernel reports them. Each open is followed by its close
// before the next, so no two reports in a row are alike and none are merged.
class OpenCounter
{
public:
    explicit OpenCounter(const QString &path)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0 && m_watch >= 0; }
    // The opens reported since the last call.
    int take()
    {
        int opens = 0;
        alignas(struct inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return opens;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buf + at);
                if (event->mask & IN_OPEN)
                    ++opens;
                at += ssize_t(sizeof(struct inotify_event)) + event->len;
            }
        }
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

} // namespace

class tst_dSendToUsb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void deletedWhileTheOutcomeShows();
    void cleanup();
    void deletedWhileABoxShows_data();
    void deletedWhileABoxShows();

    void sizeText_data();
    void sizeText();
    void checkStatesSetTheFlags();
    void commandFile_data();
    void commandFile();
    void exportOntoAFolder();
    void cancelledFolderWritesNothing();
    void tmpfsStick_data();
    void tmpfsStick();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void reExportKeepsWhatMatches_data();
    void reExportKeepsWhatMatches();
    void failedExportKeepsThePrevious_data();
    void failedExportKeepsThePrevious();
    void videosNotReadyAreTold_data();
    void videosNotReadyAreTold();
    void musicLeftOutIsTold_data();
    void musicLeftOutIsTold();
    void changedSourceReachesTheStick_data();
    void changedSourceReachesTheStick();
    void eachMusicFileReadOncePerExport();
    void saveWaitsForPicturesBeingMade();
    void saveWaitsForTextBeingMade();
    void leavingDuringTheWaitExportsNothing_data();
    void leavingDuringTheWaitExportsNothing();
    void pictureChangedDuringTheWait();
    void projectSizeWaitsForPictures();
    void copyLeavesTheWindowFree();
    void leavingDuringTheCopy_data();
    void leavingDuringTheCopy();
    void manyProgramsExportedInSlices_data();
    void manyProgramsExportedInSlices();
    void exportSlicesLeaveTimersTheirTurn();
    void recordedProjectSavedFromItsParts_data();
    void recordedProjectSavedFromItsParts();
    void screenshots_data();
    void screenshots();

private:
    // A current screen of 256 x 128 with n programs, each with a picture region of one picture.
    CLedScreen *makeScreen(int programs);
    // Media regions added to the program, one text each, one digit per video in the state the
    // converter left it (0 being converted, 1 converted, 2 failed); video i of region r is
    // media/vR-I.avi, unless names gives the sources.
    static void addVideos(CLedProgram *program, const QStringList &regions, const QStringList &names = {});
    bool mountTmpfs(const QString &dir, const QString &size);
    // Save, and the export it waits to run while pictures are made, to its end.
    void save();
    // The dialog opened again after an export that did not end, and saved.
    void saveAgain();
    // A screen of one program whose picture region shows a picture of noise of w x h, with the
    // stick dialog set to the "stick" folder (with a drive of that name).
    CLedGraphic *noiseScreen(const QString &picture, int w, int h);

    QTemporaryDir *m_dir = nullptr;
    QWidget *m_window = nullptr;
    dSendToUsb *m_dlg = nullptr;
    QList<Shown> m_shown;
    // Questions asked, the answer each gets, and what happens right after the answer.
    QList<Shown> m_asked;
    int m_questionAnswer = 0;
    std::function<void()> m_onQuestion;
    QList<CRemovableDrive> m_drives;
    QStringList m_folderAnswers;
    bool m_namespace = false;
    QString m_namespaceError;
};

void tst_dSendToUsb::initTestCase()
{
    // A mount namespace of the test's own: the tmpfs sticks are seen by no other process and go
    // with it. Made first, while the process has one thread.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        m_namespace = true;
    else
        m_namespaceError = QString::fromLocal8Bit(strerror(errno));
    new CDMCenter;
    setRemovableDriveLister([this]() { return m_drives; });
    gPromptFolder = [this](QWidget *, const QString &, const QString &) {
        return m_folderAnswers.isEmpty() ? QString() : m_folderAnswers.takeFirst();
    };
    gPromptInformation = [this](QWidget *, const QString &title, const QString &text) {
        m_shown << Shown{title, text, ExportScope::running()};
    };
    gPromptQuestion = [this](QWidget *, const QString &title, const QString &text, const QStringList &) {
        m_asked << Shown{title, text};
        const int answer = m_questionAnswer;
        if (m_onQuestion)
            m_onQuestion();
        return answer;
    };
    setRegionMaker(LED_Type_Graphic, graphicRegionMaker());
}

void tst_dSendToUsb::cleanupTestCase()
{
    setRemovableDriveLister({});
    delete gDMCenter;
    gDMCenter = nullptr;
}

void tst_dSendToUsb::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    for (const char *d : {"down", "work", "media", "stick"})
        QDir().mkpath(d);
    m_shown.clear();
    m_drives.clear();
    m_folderAnswers.clear();
    m_window = new QWidget;
    gDMCenter->setCurDevice(nullptr);
    m_dlg = new dSendToUsb(nullptr);
    CPicturePrep::instance()->forget();
}

void tst_dSendToUsb::cleanup()
{
    CPicturePrep::instance()->forget();
    delete m_dlg;
    m_dlg = nullptr;
    gScreenList->clear();
    gCurScreenIndex = -1;
    delete m_window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(QDir::tempPath());
    delete m_dir;
}

CLedScreen *tst_dSendToUsb::makeScreen(int programs)
{
    auto *screen = new CLedScreen(m_window, 256, 128);
    screen->Name = "hall";
    for (int i = 0; i < programs; ++i) {
        auto *p = new CLedProgram(screen);
        p->Name = QStringLiteral("p%1").arg(i);
        const QString pic = QStringLiteral("media/pic%1.png").arg(i);
        QImage img(40 + i, 20, QImage::Format_RGB32);
        img.fill(QColor(i * 60, 10, 10));
        img.save(pic, "PNG");
        auto *region = new CLedGraphic(p, 0, 0, 63, 31);
        region->graphicWidget()->graphicList->append(new CLedGraphicInfo(pic));
        p->regions->append(region);
        screen->programs->append(p);
    }
    gScreenList->append(screen);
    setCurScreen(gScreenList->size() - 1);
    return screen;
}

void tst_dSendToUsb::addVideos(CLedProgram *program, const QStringList &regions, const QStringList &names)
{
    for (int r = 0; r < regions.size(); ++r) {
        auto *region = new CLedMedia(program, 64, 0, 127, 31);
        program->regions->append(region);
        for (int i = 0; i < regions[r].size(); ++i) {
            const QString source = names.value(r, QStringLiteral("media/v%1-%2.avi").arg(r).arg(i));
            CLedMediaInfo *item = region->mediaWidget()->addMedia(source);
            QMutexLocker locker(&CFormatThread::queueMutex);
            item->State = regions[r].mid(i, 1).toInt();
        }
    }
}

void tst_dSendToUsb::save()
{
    m_dlg->btnSave->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->saving(), 60000);
}

void tst_dSendToUsb::saveAgain()
{
    m_dlg->refreshList();
    m_dlg->show();
    QVERIFY(m_dlg->btnSave->isEnabled());
    QVERIFY(m_dlg->twProgram->isEnabled());
    save();
}

CLedGraphic *tst_dSendToUsb::noiseScreen(const QString &picture, int w, int h)
{
    CLedScreen *screen = makeScreen(0);
    auto *program = new CLedProgram(screen);
    writeNoise(picture, w, h);
    auto *region = new CLedGraphic(program, 0, 0, 63, 31);
    region->graphicWidget()->graphicList->append(new CLedGraphicInfo(picture));
    program->regions->append(region);
    screen->programs->append(program);
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    return region;
}

bool tst_dSendToUsb::mountTmpfs(const QString &dir, const QString &size)
{
    return ::mount("karvello-stick", QFile::encodeName(dir).constData(), "tmpfs", 0,
                   QByteArray("size=" + size.toLatin1()).constData())
        == 0;
}

void tst_dSendToUsb::sizeText_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0B";
    QTest::newRow("largest in bytes") << qint64(1023) << "1023B";
    QTest::newRow("one kilobyte") << qint64(1024) << "1K";
    QTest::newRow("half a kilobyte less one rounds down") << qint64(1535) << "1K";
    QTest::newRow("one and a half rounds up") << qint64(1536) << "2K";
    QTest::newRow("past 32 bits") << qint64(5) * 1024 * 1024 * 1024 << "5242880K";
}

void tst_dSendToUsb::sizeText()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    m_dlg->showSize(size, "program");
    QCOMPARE(m_dlg->lbShow_size->text(), "program: " + text);
}

void tst_dSendToUsb::checkStatesSetTheFlags()
{
    CLedScreen *screen = makeScreen(3);
    screen->programs->at(2)->checked = false;
    m_dlg->refreshList();
    QTreeWidget *tree = m_dlg->twProgram;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree->topLevelItem(0);
    QCOMPARE(top->text(0), QString("hall"));
    QCOMPARE(top->childCount(), 3);
    QCOMPARE(top->child(0)->child(0)->text(0), QString("Graphic"));
    // Every program is checked when the tree is built, also one left unchecked before.
    for (CLedProgram *p : *screen->programs)
        QVERIFY(p->checked);
    QVERIFY(screen->SendAll);

    auto states = [&]() {
        QString s = top->checkState(0) == Qt::Checked ? "T" : "t";
        for (int i = 0; i < top->childCount(); ++i)
            s += top->child(i)->checkState(0) == Qt::Checked ? "1" : "0";
        s += "|";
        for (CLedProgram *p : *screen->programs)
            s += p->checked ? "1" : "0";
        return s + (screen->SendAll ? "S" : "s");
    };
    top->child(1)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(states(), QString("t101|101S"));
    top->child(0)->setCheckState(0, Qt::Unchecked);
    top->child(1)->setCheckState(0, Qt::Checked);
    QCOMPARE(states(), QString("t011|011S"));
    top->child(0)->setCheckState(0, Qt::Checked);
    QCOMPARE(states(), QString("T111|111S"));
    top->setCheckState(0, Qt::Unchecked);
    QCOMPARE(states(), QString("t000|000s"));
    top->setCheckState(0, Qt::Checked);
    QCOMPARE(states(), QString("T111|111S"));

    // Sizes: a program or region item shows what lies in down/ without rendering.
    const QStringList before = QDir("down").entryList(QDir::Files);
    tree->setCurrentItem(top->child(0));
    QVERIFY(m_dlg->lbShow_size->text().startsWith("p0: "));
    tree->setCurrentItem(top->child(0)->child(0));
    QVERIFY(m_dlg->lbShow_size->text().startsWith("Graphic: "));
    QCOMPARE(QDir("down").entryList(QDir::Files), before);
    tree->setCurrentItem(top);
    QVERIFY(m_dlg->lbShow_size->text().startsWith("hall: "));
    // Counted once its pictures are made off the window's thread.
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->lbShow_size->text().endsWith(QString("counting…")), 20000);
    QVERIFY(m_dlg->lbShow_size->text().startsWith("hall: "));
    QVERIFY(QDir("down").entryList(QDir::Files).size() > before.size());
}

void tst_dSendToUsb::commandFile_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<int>("playModel");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("nothing ticked") << QStringList() << 0 << false << QStringList{"playModel"};
    QTest::newRow("play from SD") << QStringList{"cbPlayModel", "rbSD"} << 2 << false << QStringList{"playModel"};
    QTest::newRow("play from USB") << QStringList{"cbPlayModel"} << 1 << false << QStringList{"playModel"};
    QTest::newRow("smart settings alone") << QStringList{"cbSmart"} << 0 << false
                                          << QStringList{"playModel", "pltmr", "plscan", "plinfo", "pltmr"};
    const QStringList all{"cbSmart", "cbSetScreen", "cbTiming", "cbClear", "cbPower",
                          "cbLight", "cbTrans_model", "cbWifi", "cbAPN"};
    const QStringList allKeys{"playModel", "pltmr", "plscan", "plinfo", "pltmr", "plinfo", "time",
                              "del", "pltmr", "Bright", "netType", "wifi", "apn"};
    QTest::newRow("everything") << all << 0 << false << allKeys;
    QTest::newRow("everything in server mode") << all << 0 << true << allKeys;
}

void tst_dSendToUsb::commandFile()
{
    QFETCH(QStringList, ticked);
    QFETCH(int, playModel);
    QFETCH(bool, server);
    QFETCH(QStringList, keys);
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshUsbList();
    for (const QString &name : ticked) {
        auto *box = m_dlg->findChild<QAbstractButton *>(name);
        QVERIFY2(box, qPrintable(name));
        box->setChecked(true);
    }
    gCmdBuilder->bServer = server;
    save();
    const bool serverAfter = gCmdBuilder->bServer;
    gCmdBuilder->bServer = false;
    QCOMPARE(serverAfter, server);
    QCOMPARE(gDMCenter->p_outStream, static_cast<QDataStream *>(nullptr));
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));

    const QList<QJsonObject> frames = framesOf("stick/DorvLed/usbCmd.ud");
    QCOMPARE(commandKeys(frames), keys);
    QCOMPARE(frames.at(0).value("cmd").toObject().value("playModel").toInt(), playModel);
    QCOMPARE(gDMCenter->p_curDevice->iPlayModel, playModel);
    if (keys.size() >= 5 && keys.at(1) == "pltmr") {
        QCOMPARE(frames.at(1).value("cmd").toObject().value("pltmr").toArray(), QJsonArray({0, 2}));
        QCOMPARE(frames.at(3).value("cmd").toObject().value("plinfo").toArray().size(), 18);
        QCOMPARE(frames.at(4).value("cmd").toObject().value("pltmr").toArray(), QJsonArray({0, 3}));
    }
    // No screen: the command file is all there is.
    QCOMPARE(QDir("stick/DorvLed").entryList(QDir::Files), QStringList{"usbCmd.ud"});
}

// The copy onto the stick ends on the worker, and its outcome shows from the event loop: a real
// box runs the loop until it is read, and the dialog deleted meanwhile (with the window) is not
// closed afterwards.
void tst_dSendToUsb::deletedWhileTheOutcomeShows()
{
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshUsbList();
    const QPointer<dSendToUsb> dlg(m_dlg);
    HostileBoxes boxes([this] {
        delete m_dlg;
        m_dlg = nullptr;
    });
    dlg->btnSave->click();
    QVERIFY(QTest::qWaitFor([&] { return !boxes.shown.isEmpty() && boxes.open() == 0; }, 60000));
    QTest::qWait(50);
    QVERIFY(!dlg);
    QCOMPARE(boxes.texts(), QStringList{"SaveSucc!"});
    QVERIFY(QFileInfo(QStringLiteral("stick/DorvLed")).isDir());
}

// Every box of Save runs the event loop until it is answered (and the folder chooser until a
// folder is chosen), and the window may delete the dialog meanwhile: nothing of the dialog is used
// after the box, and an export not copied yet goes with it, whatever the answer: what it added
// goes, and the previous export on the stick stays whole.
void tst_dSendToUsb::deletedWhileABoxShows_data()
{
    QTest::addColumn<QString>("box");    // "folder", "question", "not ready" or "failure"
    QTest::addColumn<int>("answer");     // to the question: 0 the previous export makes way, 1 not
    QTest::newRow("the folder chooser") << "folder" << 0;
    QTest::newRow("replace the previous export, yes") << "question" << 0;
    QTest::newRow("replace the previous export, no") << "question" << 1;
    QTest::newRow("a video not converted yet") << "not ready" << 0;
    QTest::newRow("a drive that is gone") << "failure" << 0;
}

void tst_dSendToUsb::deletedWhileABoxShows()
{
    QFETCH(QString, box);
    QFETCH(int, answer);
    const QString stick = QDir::current().absoluteFilePath("stick");
    const QString folder = stick + "/DorvLed";
    QMap<QString, QByteArray> first;
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount(QFile::encodeName(stick).constData());
    });
    if (box == "question") {
        // A stick that holds the second export only in place of the first (as in
        // failedExportKeepsThePrevious).
        QVERIFY2(m_namespace, qPrintable("no private mount namespace for a tmpfs stick: " + m_namespaceError));
        QVERIFY(mountTmpfs(stick, "160k"));
        mounted = true;
        CLedGraphic *region = noiseScreen("media/first.png", 250, 120);
        save();
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
        first = contentsOf(folder);
        QCOMPARE(first.size(), 3);
        writeNoise("media/second.png", 250, 128);
        qDeleteAll(*region->graphicWidget()->graphicList);
        region->graphicWidget()->graphicList->clear();
        region->graphicWidget()->graphicList->append(new CLedGraphicInfo("media/second.png"));
    } else if (box == "not ready") {
        CLedScreen *screen = makeScreen(1);
        addVideos(screen->programs->first(), {"0"});
        m_drives << CRemovableDrive{"STICK", stick};
    } else if (box == "failure") {
        makeScreen(1);
        m_drives << CRemovableDrive{"GONE", QDir::current().absoluteFilePath("gone")};
    } else {
        makeScreen(1);
        QVERIFY(QDir().mkpath("picked"));
    }
    m_dlg->refreshList();

    const QPointer<dSendToUsb> dlg(m_dlg);
    const auto deleteDialog = [this] {
        delete m_dlg;
        m_dlg = nullptr;
    };
    HostileBoxes boxes(deleteDialog, answer);
    const auto folderHook = gPromptFolder;
    const auto restore = qScopeGuard([folderHook] { gPromptFolder = folderHook; });
    gPromptFolder = [&](QWidget *, const QString &, const QString &) {
        deleteDialog();
        return QDir::current().absoluteFilePath("picked");
    };
    dlg->btnSave->click();
    QVERIFY(QTest::qWaitFor([&] { return !dlg && boxes.open() == 0; }, 60000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dlg);

    if (box == "folder") {
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(!QFileInfo::exists("picked/DorvLed"));
        return;
    }
    QCOMPARE(boxes.shown.size(), 1);
    const HostileBoxes::Shown &shown = boxes.shown.at(0);
    QVERIFY(!shown.parentOutlived);
    if (box == "question") {
        QCOMPARE(shown.kind, QString("question"));
        QCOMPARE(shown.text, QString("UsbReplacePrevious!"));
        // The first export as it was, nothing of the second.
        const QMap<QString, QByteArray> now = contentsOf(folder);
        QCOMPARE(now.keys(), first.keys());
        QVERIFY(now == first);
    } else if (box == "not ready") {
        QCOMPARE(shown.title, gSetting.Prompt);
        QCOMPARE(shown.text, QString("WaitFileReady!"));
        QVERIFY(contentsOf(folder).isEmpty());
    } else {
        QCOMPARE(shown.title, gSaveToUSBText);
        QVERIFY(!QFileInfo::exists("gone"));
    }
}

void tst_dSendToUsb::exportOntoAFolder()
{
    CLedScreen *screen = makeScreen(2);
    // Music that is not in down/ yet: the export copies it there and onto the stick.
    QFile tune("media/tune.mp3");
    QVERIFY(tune.open(QIODevice::WriteOnly));
    tune.write(testMp3(30000));
    tune.close();
    screen->programs->at(0)->bg_musicPlay = true;
    screen->programs->at(0)->bg_musicName = "media/tune.mp3";
    m_dlg->refreshList();
    // Left from an earlier export: a stale file, a folder, and a link that leads out of the stick.
    QDir().mkpath("stick/DorvLed/old");
    QFile stale("stick/DorvLed/stale.png");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    QFile outside("media/keep.txt");
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("mine");
    outside.close();
    QVERIFY(QFile::link(QDir::current().absoluteFilePath("media"), "stick/DorvLed/elsewhere"));
    m_folderAnswers << QDir::current().absoluteFilePath("stick");
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QVERIFY(QFile::exists("media/keep.txt"));
    QVERIFY(QFile::exists("media/pic0.png"));
    // Written by the project files' writer thread.
    waitForProjectWrites();
    QVERIFY(QFile::exists("work/" + screen->ID + ".led"));

    QStringList files = QDir("stick/DorvLed").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    QVERIFY(files.removeOne("usbCmd.ud"));
    // The program document, the music and the two pictures, each named by the MD5 of its bytes.
    QCOMPARE(files.size(), 4);
    QProcess md5;
    md5.setWorkingDirectory("stick/DorvLed");
    md5.start("md5sum", files);
    QVERIFY(md5.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(md5.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (const QString &line : lines) {
        const QStringList parts = line.split(QRegularExpression("\\s+"));
        QCOMPARE(QFileInfo(parts.at(1)).completeBaseName(), parts.at(0));
    }

    // Only the first program: its files alone, after emptying the folder again.
    m_dlg->refreshList();
    m_dlg->twProgram->topLevelItem(0)->child(1)->setCheckState(0, Qt::Unchecked);
    m_shown.clear();
    m_folderAnswers << QDir::current().absoluteFilePath("stick") + "/";
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QCOMPARE(QDir("stick/DorvLed").entryList(QDir::Files).size(), 4);

    // Nothing checked: the command file alone, and the project is not saved again.
    m_dlg->twProgram->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(m_dlg->twProgram->topLevelItem(0)->checkState(0), Qt::Unchecked);
    QVERIFY(QFile::remove("work/" + screen->ID + ".led"));
    m_shown.clear();
    m_folderAnswers << QDir::current().absoluteFilePath("stick");
    save();
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QCOMPARE(QDir("stick/DorvLed").entryList(QDir::Files), QStringList{"usbCmd.ud"});
    waitForProjectWrites();
    QVERIFY(!QFile::exists("work/" + screen->ID + ".led"));
}

void tst_dSendToUsb::cancelledFolderWritesNothing()
{
    makeScreen(1);
    m_dlg->refreshList();
    QVERIFY(m_dlg->cboUSB->isEditable());
    QCOMPARE(m_dlg->cboUSB->count(), 0);
    QCOMPARE(m_dlg->cboUSB->currentText(), QString("FindNoUSB!"));
    save(); // the folder dialog is cancelled
    QVERIFY(m_shown.isEmpty());
    QVERIFY(!QFile::exists("/DorvLed"));
    QVERIFY(!QFile::exists("stick/DorvLed"));
    // The root of the file system is refused outright.
    m_folderAnswers << "/";
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("FailedSavePleaseCheck"));
    QVERIFY(!QFile::exists("/DorvLed"));
}

void tst_dSendToUsb::tmpfsStick_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("fits");
    QTest::newRow("room enough") << "16m" << true;
    QTest::newRow("fills up mid-copy") << "120k" << false;
}

void tst_dSendToUsb::tmpfsStick()
{
    QFETCH(QString, size);
    QFETCH(bool, fits);
    QVERIFY2(m_namespace, qPrintable("no private mount namespace for a tmpfs stick: " + m_namespaceError));
    const QString stick = QDir::current().absoluteFilePath("stick");
    QVERIFY(mountTmpfs(stick, size));
    CLedScreen *screen = makeScreen(0);
    // Two programs of a picture of noise each, about 90 kB as PNG.
    for (int i = 0; i < 2; ++i) {
        auto *p = new CLedProgram(screen);
        const QString pic = QStringLiteral("media/noise%1.png").arg(i);
        writeNoise(pic, 250 + i, 120);
        auto *region = new CLedGraphic(p, 0, 0, 63, 31);
        region->graphicWidget()->graphicList->append(new CLedGraphicInfo(pic));
        p->regions->append(region);
        screen->programs->append(p);
    }
    m_drives << CRemovableDrive{"STICK", stick};
    m_dlg->refreshList();
    QCOMPARE(m_dlg->cboUSB->currentText(), QString("RemovableDisk!(STICK)"));
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).title, gSaveToUSBText);
    QCOMPARE(m_shown.at(0).text, fits ? QString("SaveSucc!") : QString("FailedSavePleaseCheck"));
    // Whatever lies on the stick is whole: every file but the command file is named by its MD5.
    const QFileInfoList onStick = QDir(stick + "/DorvLed").entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &fi : onStick) {
        if (fi.fileName() == "usbCmd.ud")
            continue;
        QFile f(fi.absoluteFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex()),
                 fi.completeBaseName());
    }
    QCOMPARE(onStick.size() == 4, fits);
    QVERIFY(::umount(QFile::encodeName(stick).constData()) == 0);
}

void tst_dSendToUsb::failureSaysWhy_data()
{
    QTest::addColumn<QString>("target"); // what the chosen folder is
    QTest::addColumn<QString>("said");   // the key of the message shown
    QTest::newRow("the root of the file system") << "root" << "FailedSaveNotDrive";
    QTest::newRow("a stick pulled out") << "gone" << "FailedSaveNotDrive";
    QTest::newRow("a read-only stick") << "read-only" << "FailedSaveReadOnly";
    QTest::newRow("a full stick") << "full" << "FailedSaveNoRoom";
    // The stick is fine; a picture in down/ no longer holds the bytes its name stands for.
    QTest::newRow("a download copy damaged since it was named") << "damaged" << "FailedSavePleaseCheck";
}

// A failed export says why, in words the operator can act on, naming the folder. A file whose
// bytes are not those its name stands for never reaches the stick under that name.
void tst_dSendToUsb::failureSaysWhy()
{
    QFETCH(QString, target);
    QFETCH(QString, said);
    const QString stick = QDir::current().absoluteFilePath("stick");
    if (target == "read-only" || target == "full")
        QVERIFY2(m_namespace, qPrintable("no private mount namespace for a tmpfs stick: " + m_namespaceError));
    if (!gTextMap)
        initGlobals();
    for (const char *key : {"FailedSaveNotDrive", "FailedSaveReadOnly", "FailedSaveNoRoom"})
        gTextMap->insert(QLatin1String(key), QLatin1String(key) + QStringLiteral(" %1"));
    CLedScreen *screen = makeScreen(0);
    for (int i = 0; i < 2; ++i) {
        auto *p = new CLedProgram(screen);
        const QString pic = QStringLiteral("media/noise%1.png").arg(i);
        writeNoise(pic, 250 + i, 120);
        auto *region = new CLedGraphic(p, 0, 0, 63, 31);
        region->graphicWidget()->graphicList->append(new CLedGraphicInfo(pic));
        p->regions->append(region);
        screen->programs->append(p);
    }
    QString folder = stick + "/";
    if (target == "root") {
        folder = "/";
    } else if (target == "gone") {
        folder = QDir::current().absoluteFilePath("pulled") + "/";
    } else if (target == "read-only") {
        QVERIFY(mountTmpfs(stick, "16m"));
        QVERIFY(::mount("karvello-stick", QFile::encodeName(stick).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    } else if (target == "full") {
        QVERIFY(mountTmpfs(stick, "120k"));
    }
    QString damaged;
    if (target == "damaged") {
        // Flipped as the copy comes to it (on the copying thread), keeping its size: only its
        // bytes tell.
        CUsbExport::beforeFileCopy = [&damaged](const QString &name) {
            if (!damaged.isEmpty() || !name.endsWith(QLatin1String(".png")))
                return;
            QFile file(gDownDir + name);
            if (!file.open(QIODevice::ReadWrite))
                return;
            QByteArray bytes = file.readAll();
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5a);
            if (file.seek(0) && file.write(bytes) == bytes.size() && file.flush())
                damaged = name;
        };
    }
    const auto noHook = qScopeGuard([] { CUsbExport::beforeFileCopy = nullptr; });
    m_folderAnswers << folder;
    m_dlg->refreshList();
    save();
    if (target == "read-only" || target == "full")
        QVERIFY(::umount(QFile::encodeName(stick).constData()) == 0);
    gTextMap->clear();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).title, gSaveToUSBText);
    if (target == "damaged") {
        // Nothing tells the operator more than to check: the drive itself is fine.
        QVERIFY(!damaged.isEmpty());
        QCOMPARE(m_shown.at(0).text, said);
        QVERIFY(contentsOf(stick + "/DorvLed").isEmpty());
    } else {
        QCOMPARE(m_shown.at(0).text, said + " " + QDir::toNativeSeparators(folder));
    }
    // The failed export let go of what it kept before its message waited for the operator.
    QVERIFY(!m_shown.at(0).duringExport);
}

void tst_dSendToUsb::reExportKeepsWhatMatches_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("settled");
    QTest::newRow("unchanged") << "none" << true << false;
    QTest::newRow("unchanged, music written onto the stick while hashed") << "none" << true << true;
    QTest::newRow("same bytes copied back by hand") << "recopy" << true << false;
    QTest::newRow("same size, other bytes") << "flip" << false << false;
    QTest::newRow("same size, other bytes, music written while hashed") << "flip" << false << true;
    QTest::newRow("cut short") << "truncate" << false << false;
    QTest::newRow("a link to another file in its place") << "link" << false << false;
    QTest::newRow("a folder in its place") << "folder" << false << false;
}

void tst_dSendToUsb::reExportKeepsWhatMatches()
{
    QFETCH(QString, change);
    QFETCH(bool, kept);
    QFETCH(bool, settled);
    CLedScreen *screen = makeScreen(2);
    QFile tune("media/tune.mp3");
    QVERIFY(tune.open(QIODevice::ReadWrite));
    tune.write(testMp3(300000));
    tune.close();
    // Media the operator chose long ago: the music is copied into down/ and onto the stick in one
    // pass, the pictures hashed ahead.
    if (settled) {
        for (const QFileInfo &fi : QDir("media").entryInfoList(QDir::Files)) {
            QFile f(fi.filePath());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
    }
    QFile outside("media/outside.mp3");
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("not the tune");
    outside.close();
    screen->programs->at(0)->bg_musicPlay = true;
    screen->programs->at(0)->bg_musicName = "media/tune.mp3";
    const QString stick = QDir::current().absoluteFilePath("stick");
    m_drives << CRemovableDrive{"STICK", stick};
    m_dlg->refreshList();
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    const QDir folder(stick + "/DorvLed");
    const QStringList first = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    const QStringList music = folder.entryList({"*.mp3"}, QDir::Files);
    QCOMPARE(music.size(), 1);
    const QString target = folder.filePath(music.first());
    const QStringList others = QStringList(first).filter(".png");
    QCOMPARE(others.size(), 2);
    QMap<QString, QPair<quint64, qint64>> before;
    for (const QString &name : others)
        before.insert(name, identity(folder.filePath(name)));

    if (change == "recopy") {
        QVERIFY(QFile::copy(target, target + ".tmp"));
        QVERIFY(QFile::remove(target));
        QVERIFY(QFile::rename(target + ".tmp", target));
    } else if (change == "flip") {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(150));
        QVERIFY(f.write("#") == 1);
    } else if (change == "truncate") {
        QVERIFY(QFile::resize(target, QFileInfo(target).size() - 1));
    } else if (change == "link") {
        QVERIFY(QFile::remove(target));
        QVERIFY(QFile::link(QDir::current().absoluteFilePath("media/outside.mp3"), target));
    } else if (change == "folder") {
        QVERIFY(QFile::remove(target));
        QVERIFY(QDir().mkpath(target + "/inner"));
    }
    const QPair<quint64, qint64> changed = identity(target);
    // Left over from an older list: a file, and a link leading out of the stick.
    QFile stale(folder.filePath("0123456789abcdef0123456789abcdef.png"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    QVERIFY(QFile::link(QDir::current().absoluteFilePath("media"), folder.filePath("elsewhere")));

    m_shown.clear();
    m_dlg->refreshList();
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), first);
    const QFileInfo now(target);
    QVERIFY(now.isFile() && !now.isSymLink());
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex()),
             now.completeBaseName());
    QCOMPARE(identity(target) == changed, kept);
    // The pictures did not change: they stay as they were, not written again.
    for (const QString &name : others)
        QCOMPARE(identity(folder.filePath(name)), before.value(name));
    // Nothing outside the stick was touched through the link.
    QVERIFY(QFile::exists("media/pic0.png"));
    QFile mine("media/outside.mp3");
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("not the tune"));
}

void tst_dSendToUsb::failedExportKeepsThePrevious_data()
{
    // The first export, a picture of noise of about 90 kB, fits on every stick here. The second
    // brings another picture (750 bytes a row, at most 128 rows on this screen) and maybe music.
    QTest::addColumn<QString>("stick");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("musicBytes");
    QTest::addColumn<bool>("settled"); // music chosen long ago goes onto the stick while it is read
    QTest::addColumn<int>("answer");   // to whether the first export may make way: 0 yes, 1 no
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("failWhenAsked"); // the copies fail right after the answer
    // "saved"; "kept": declined, the first stays; "failed": the first stays; "lost": the first
    // made way and the second failed after that, which the message says.
    QTest::addColumn<QString>("outcome");
    QTest::newRow("fits beside the first") << "400k" << 40 << 0 << false << 0 << false << false << "saved";
    QTest::newRow("fits only in place of the first, replaced")
        << "160k" << 128 << 0 << false << 0 << true << false << "saved";
    QTest::newRow("fits only in place of the first, declined")
        << "160k" << 128 << 0 << false << 1 << true << false << "kept";
    QTest::newRow("fails after the first made way") << "160k" << 128 << 0 << false << 0 << true << true << "lost";
    QTest::newRow("does not fit at all") << "160k" << 40 << 200000 << false << 0 << false << false << "failed";
    QTest::newRow("music fills the stick while it is copied")
        << "160k" << 40 << 300000 << true << 0 << false << false << "failed";
}

void tst_dSendToUsb::failedExportKeepsThePrevious()
{
    QFETCH(QString, stick);
    QFETCH(int, height);
    QFETCH(int, musicBytes);
    QFETCH(bool, settled);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, failWhenAsked);
    QFETCH(QString, outcome);
    QVERIFY2(m_namespace, qPrintable("no private mount namespace for a tmpfs stick: " + m_namespaceError));
    const QString size = stick;
    stick = QDir::current().absoluteFilePath("stick");
    QVERIFY(mountTmpfs(stick, size));
    CLedScreen *screen = makeScreen(0);
    auto *program = new CLedProgram(screen);
    writeNoise("media/first.png", 250, 120);
    auto *region = new CLedGraphic(program, 0, 0, 63, 31);
    region->graphicWidget()->graphicList->append(new CLedGraphicInfo("media/first.png"));
    program->regions->append(region);
    screen->programs->append(program);
    m_drives << CRemovableDrive{"STICK", stick};
    m_dlg->refreshList();
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    const QString folder = stick + "/DorvLed";
    const QMap<QString, QByteArray> first = contentsOf(folder);
    QCOMPARE(first.size(), 3); // command file, program document, picture

    // The second export: another picture, and maybe music.
    writeNoise("media/second.png", 250, height);
    qDeleteAll(*region->graphicWidget()->graphicList);
    region->graphicWidget()->graphicList->clear();
    region->graphicWidget()->graphicList->append(new CLedGraphicInfo("media/second.png"));
    if (musicBytes > 0) {
        writeWav("media/tune.wav", musicBytes, settled);
        program->bg_musicPlay = true;
        program->bg_musicName = "media/tune.wav";
    }
    m_shown.clear();
    m_asked.clear();
    m_questionAnswer = answer;
    if (failWhenAsked) {
        // What the estimate could not see: once the operator has answered, the rendered files
        // are gone from down/ (a disk error, another program), so every copy fails.
        m_onQuestion = []() {
            QDir down(gDownDir);
            for (const QString &name : down.entryList(QDir::Files))
                QVERIFY(down.remove(name));
        };
    }
    const auto noHook = qScopeGuard([this] { m_onQuestion = nullptr; });
    m_dlg->refreshList();
    save();
    QCOMPARE(m_asked.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(m_asked.at(0).title, gSaveToUSBText);
        QCOMPARE(m_asked.at(0).text, QString("UsbReplacePrevious!"));
    }
    QCOMPARE(m_shown.size(), outcome == "kept" ? 0 : 1);
    if (!m_shown.isEmpty())
        QCOMPARE(m_shown.at(0).title, gSaveToUSBText);
    const QMap<QString, QByteArray> now = contentsOf(folder);
    if (outcome == "failed" || outcome == "kept") {
        if (outcome == "failed")
            QCOMPARE(m_shown.at(0).text, QString("FailedSavePleaseCheck"));
        // The first export is there as it was, and nothing of the second is left behind.
        QCOMPARE(now.keys(), first.keys());
        QVERIFY(now == first);
    } else if (outcome == "lost") {
        QCOMPARE(m_shown.at(0).text, QString("FailedSavePleaseCheck\nUsbPreviousRemoved!"));
        // Nothing of either export is left, and no command file names a missing file.
        QCOMPARE(now.keys(), QStringList());
    } else {
        QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
        QCOMPARE(now.size(), 3);
        QVERIFY(now.value("usbCmd.ud") != QByteArray() && now.value("usbCmd.ud") != first.value("usbCmd.ud"));
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            QVERIFY(!first.contains(it.key()) || it.key() == "usbCmd.ud");
            if (it.key() != "usbCmd.ud")
                QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Md5).toHex()),
                         QFileInfo(it.key()).completeBaseName());
        }
    }
    QVERIFY(::umount(QFile::encodeName(stick).constData()) == 0);
}

// Videos not converted keep the whole export off the stick: one still being converted is waited
// for, one whose conversion failed is named, in whichever media region of the program it is.
void tst_dSendToUsb::videosNotReadyAreTold_data()
{
    QTest::addColumn<QStringList>("videos"); // media regions of the first program (addVideos)
    QTest::addColumn<QString>("said");
    QTest::newRow("being converted") << QStringList{"0"} << "WaitFileReady!";
    QTest::newRow("failed") << QStringList{"2"} << "MediaConvertFailed!\n\"media/v0-0.avi\"";
    QTest::newRow("second region failed") << QStringList{"1", "12"} << "MediaConvertFailed!\n\"media/v1-1.avi\"";
    QTest::newRow("second region being converted") << QStringList{"1", "0"} << "WaitFileReady!";
}

void tst_dSendToUsb::videosNotReadyAreTold()
{
    QFETCH(QStringList, videos);
    QFETCH(QString, said);
    CLedScreen *screen = makeScreen(2);
    addVideos(screen->programs->first(), videos);
    m_dlg->refreshList();
    m_folderAnswers << QDir::current().absoluteFilePath("stick");
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, said);
    QVERIFY(!m_shown.at(0).duringExport);
    QVERIFY(contentsOf("stick/DorvLed").isEmpty());
}

// Music that is no audio the sign plays, and regions with nothing to play, stay off the stick; the
// result says so in the language loaded, one line each in program order, naming the program, the
// file or the region and why, after the word that the export is saved.
void tst_dSendToUsb::musicLeftOutIsTold_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("regions");
    for (const char *language : {"english", "chinese"}) {
        QTest::addRow("%s, music", language) << language << false;
        QTest::addRow("%s, music and regions", language) << language << true;
    }
}

void tst_dSendToUsb::musicLeftOutIsTold()
{
    QFETCH(QString, language);
    QFETCH(bool, regions);
    CFreeNode doc(QStringLiteral("Language"));
    QVERIFY(doc.loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    CFreeNode *before = gLanguageDoc;
    gLanguageDoc = &doc;
    loadGlobalText();
    const auto restore = qScopeGuard([before] {
        gLanguageDoc = before;
        loadGlobalText();
    });
    const auto text = [&doc](const QString &key) {
        std::unique_ptr<CFreeNode> node(doc.findPath(QStringLiteral("Global/") + key));
        return node ? node->text() : QString();
    };
    CLedScreen *screen = makeScreen(2);
    QFile notes("media/prices.wav");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("RIFF, but only in name\n");
    notes.close();
    writeWav("media/tune.wav", 4000, false);
    screen->programs->at(0)->No = 1;
    screen->programs->at(0)->bg_musicPlay = true;
    screen->programs->at(0)->bg_musicName = "media/tune.wav";
    screen->programs->at(1)->No = 2;
    screen->programs->at(1)->bg_musicPlay = true;
    screen->programs->at(1)->bg_musicName = "media/prices.wav";
    QStringList said;
    QStringList english;
    if (regions) {
        auto *photos = new CLedGraphic(screen->programs->at(0), 64, 0, 127, 31);
        photos->name = "Photos";
        photos->graphicWidget()->graphicList->append(new CLedGraphicInfo("media/gone.png"));
        screen->programs->at(0)->regions->append(photos);
        auto *welcome = new CLedText(screen->programs->at(1), 64, 0, 127, 31);
        welcome->name = "Welcome";
        screen->programs->at(1)->regions->append(welcome);
        said << text("RegionLeftOut").arg("1", "Photos", text("RegionPicturesGone"));
        english << "Program 1: the region \"Photos\" is left out of the send: its picture files cannot be found.";
    }
    said << text("MusicLeftOut").arg("2", "prices.wav", text("MusicNotAudio"));
    english << "Program 2: the background music \"prices.wav\" is left out of the send: it is not audio the sign "
               "plays (MP3, WAV or WMA).";
    if (regions) {
        said << text("RegionLeftOut").arg("2", "Welcome", text("RegionTextMissing"));
        english << "Program 2: the region \"Welcome\" is left out of the send: its text file cannot be found.";
    }
    m_dlg->refreshList();
    m_folderAnswers << QDir::current().absoluteFilePath("stick");
    save();
    QCOMPARE(m_shown.size(), 1);
    QVERIFY(said.join(' ').contains("prices.wav") && !text("MusicNotAudio").isEmpty() && !text("SaveSucc").isEmpty());
    QCOMPARE(m_shown.at(0).text, text("SaveSucc") + QLatin1Char('\n') + said.join('\n'));
    if (language == "english")
        QCOMPARE(m_shown.at(0).text, "Saved!\n" + english.join('\n'));
    else
        QVERIFY2(!m_shown.at(0).text.contains("left out"), qPrintable(m_shown.at(0).text));
    // The playable music went onto the stick, the other did not.
    const QStringList music = QDir("stick/DorvLed").entryList({"*.wav"}, QDir::Files);
    QCOMPARE(music.size(), 1);
    QCOMPARE(contentsOf("stick/DorvLed").value(music.first()), testWav(4000));
}

// A source changed between two exports (the same size, its modification time put back) goes onto
// the stick again under its new content's name, and the file of the old content goes; the copy
// buffers the export kept are let go when it ends.
void tst_dSendToUsb::changedSourceReachesTheStick_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("music") << "music";
    QTest::newRow("picture") << "picture";
}

void tst_dSendToUsb::changedSourceReachesTheStick()
{
    QFETCH(QString, which);
    CLedScreen *screen = makeScreen(1);
    QFile tune("media/tune.mp3");
    QVERIFY(tune.open(QIODevice::WriteOnly));
    tune.write(testMp3(300000, 1));
    tune.close();
    screen->programs->at(0)->bg_musicPlay = true;
    screen->programs->at(0)->bg_musicName = "media/tune.mp3";
    for (const QFileInfo &fi : QDir("media").entryInfoList(QDir::Files))
        QVERIFY(setBack(fi.filePath()));
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QCOMPARE(keptCopyBuffers(), 0);
    const QString suffix = which == "music" ? ".mp3" : ".png";
    const auto named = [&suffix](const QMap<QString, QByteArray> &files) {
        QSet<QString> out;
        for (const QString &name : files.keys())
            if (name.endsWith(suffix))
                out.insert(name);
        return out;
    };
    const QMap<QString, QByteArray> first = contentsOf("stick/DorvLed");

    // A second export of the unchanged screen leaves every file as it is.
    m_shown.clear();
    m_dlg->refreshList();
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(named(contentsOf("stick/DorvLed")), named(first));

    QByteArray newMusic;
    const QString changed = which == "music" ? "media/tune.mp3" : "media/pic0.png";
    if (which == "music") {
        newMusic = testMp3(300000, 2);
        QCOMPARE(newMusic.size(), first.value(*named(first).cbegin()).size());
        QFile f(changed);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(newMusic), qint64(newMusic.size()));
    } else {
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(QColor(10, 200, 30));
        QVERIFY(img.save(changed, "PNG"));
    }
    QVERIFY(setBack(changed));
    m_shown.clear();
    m_dlg->refreshList();
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    const QMap<QString, QByteArray> second = contentsOf("stick/DorvLed");
    const QSet<QString> added = named(second) - named(first);
    const QSet<QString> gone = named(first) - named(second);
    QCOMPARE(added.size(), 1);
    QCOMPARE(gone.size(), 1);
    const QString name = *added.cbegin();
    const QByteArray bytes = second.value(name);
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
             QFileInfo(name).completeBaseName());
    if (which == "music") {
        QCOMPARE(bytes, newMusic);
    } else {
        const QImage shown = QImage::fromData(bytes, "PNG");
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.pixelColor(0, 0), QColor(10, 200, 30));
    }
    QCOMPARE(keptCopyBuffers(), 0);
}

// Whether a music file is audio is asked by every step of an export (what to tell the operator,
// what to copy ahead, the copy, the readiness test): each export opens the file for it once, and a
// first export once more to copy it.
void tst_dSendToUsb::eachMusicFileReadOncePerExport()
{
    CLedScreen *screen = makeScreen(2);
    QFile tune("media/tune.mp3");
    QVERIFY(tune.open(QIODevice::WriteOnly));
    tune.write(testMp3(200000, 3));
    tune.close();
    for (CLedProgram *p : *screen->programs) {
        p->bg_musicPlay = true;
        p->bg_musicName = "media/tune.mp3";
    }
    for (const QFileInfo &fi : QDir("media").entryInfoList(QDir::Files))
        QVERIFY(setBack(fi.filePath()));
    OpenCounter opens("media/tune.mp3");
    QVERIFY(opens.isValid());
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QCOMPARE(opens.take(), 2);
    m_shown.clear();
    m_dlg->refreshList();
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QCOMPARE(opens.take(), 1);
    QCOMPARE(QDir("stick/DorvLed").entryList({"*.mp3"}, QDir::Files).size(), 1);
}

namespace {

// A photograph's stand-in larger than its region, so the export squeezes it.
bool writePhoto(const QString &path, int seed)
{
    QImage image(480, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x + seed * 70) & 0xFF, (y * 3 + seed) & 0xFF, (x * y + seed) & 0xFF));
    }
    return image.save(path, "JPG", 90);
}

// What the export makes of the picture with nothing made ahead and nothing remembered: its name,
// with its bytes.
QPair<QString, QByteArray> directExport(const QString &source, const QSize &bound)
{
    CPicturePrep::instance()->forget();
    closeFileRecords();
    clearPictureCache();
    const QString copy = QStringLiteral("media/direct-") + QFileInfo(source).fileName();
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        return {};
    CLedGraphicInfo info(copy);
    if (!info.prepareDownFile(bound.width(), bound.height()))
        return {};
    QFile f("down/" + info.FileMD5);
    return {info.FileMD5, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()};
}

CLedGraphic *firstPictureRegion(CLedScreen *screen)
{
    return dynamic_cast<CLedGraphic *>(screen->programs->at(0)->regions->at(0));
}

} // namespace

void tst_dSendToUsb::saveWaitsForPicturesBeingMade()
{
    CLedScreen *screen = makeScreen(2);
    QVERIFY(writePhoto("media/pic0.png", 1)); // a JPEG under the name
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    m_dlg->showSize(2048, "p0");
    CPicturePrep *prep = CPicturePrep::instance();

    m_dlg->btnSave->click();
    // The click has returned with the pictures still being made: the export waits for them,
    // holding the busy state, Save and the tree off, the size line saying why.
    QVERIFY(m_dlg->waitingForPictures());
    QVERIFY(prep->pending() > 0);
    QVERIFY(CBusyState::running(BusyWork::UsbExport));
    QVERIFY(!m_dlg->btnSave->isEnabled());
    QVERIFY(!m_dlg->twProgram->isEnabled());
    QCOMPARE(m_dlg->lbShow_size->text(), QString("PicturesBeingMadeUsb!"));
    QVERIFY(m_shown.isEmpty());
    QVERIFY(!QFile::exists("stick/DorvLed/usbCmd.ud"));
    // A second Save meanwhile starts nothing.
    m_dlg->on_btnSave_clicked();
    QVERIFY(m_dlg->waitingForPictures());

    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->saving(), 60000);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QVERIFY(!CBusyState::busy());
    QVERIFY(m_dlg->btnSave->isEnabled());
    QVERIFY(m_dlg->twProgram->isEnabled());
    QCOMPARE(m_dlg->lbShow_size->text(), QString("p0: 2K"));
    QVERIFY(QFile::exists("stick/DorvLed/usbCmd.ud"));

    // The stick holds each picture under the name and with the bytes the export makes itself.
    const QMap<QString, QByteArray> stick = contentsOf("stick/DorvLed");
    for (int i = 0; i < 2; ++i) {
        auto *region = dynamic_cast<CLedGraphic *>(screen->programs->at(i)->regions->at(0));
        const QString name = region->graphicWidget()->graphicList->at(0)->FileMD5;
        QVERIFY(stick.contains(name));
        const auto direct = directExport(QStringLiteral("media/pic%1.png").arg(i), region->downBound());
        QCOMPARE(direct.first, name);
        QCOMPARE(stick.value(name), direct.second);
    }
}

void tst_dSendToUsb::saveWaitsForTextBeingMade()
{
    CLedScreen *screen = makeScreen(1);
    // A text region beside the picture, moving to the left.
    CLedProgram *program = screen->programs->at(0);
    auto *region = new CLedText(program, 64, 0, 255, 63);
    program->regions->append(region);
    CLedTextWidget *text = region->textWidget();
    QFile file(text->m_TextFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body><p style=\"font-size:24px; color:#ffff00\">Platform 4: the 9:15 is late</p></body></html>");
    file.close();
    text->reformat(false);
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    CPicturePrep *prep = CPicturePrep::instance();
    prep->forget();
    const int drawn = textExportPictureCount();

    m_dlg->btnSave->click();
    QVERIFY(m_dlg->waitingForPictures());
    QVERIFY(prep->pending() > 0);
    QVERIFY(CBusyState::running(BusyWork::UsbExport));
    QVERIFY(m_shown.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->saving(), 60000);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QVERIFY(!CBusyState::busy());
    QCOMPARE(textExportPictureCount(), drawn);

    // On the stick under the name and with the bytes the export draws itself.
    const QString name = text->m_DownFile;
    QVERIFY(!name.isEmpty());
    const QMap<QString, QByteArray> stick = contentsOf("stick/DorvLed");
    QVERIFY(stick.contains(name));
    prep->forget();
    closeFileRecords();
    QVERIFY(QFile::remove("down/" + name));
    text->prepareDownFile();
    QCOMPARE(textExportPictureCount(), drawn + 1);
    QCOMPARE(text->m_DownFile, name);
    QFile direct("down/" + name);
    QVERIFY(direct.open(QIODevice::ReadOnly));
    QCOMPARE(stick.value(name), direct.readAll());
}

void tst_dSendToUsb::leavingDuringTheWaitExportsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("closed") << "close";
    QTest::newRow("Escape") << "reject";
}

void tst_dSendToUsb::leavingDuringTheWaitExportsNothing()
{
    QFETCH(QString, how);
    makeScreen(1);
    QVERIFY(writePhoto("media/pic0.png", 2));
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    CPicturePrep *prep = CPicturePrep::instance();
    m_dlg->btnSave->click();
    QVERIFY(m_dlg->waitingForPictures());
    if (how == "cancel")
        m_dlg->btnCancel->click();
    else if (how == "close")
        m_dlg->close();
    else
        QTest::keyClick(m_dlg, Qt::Key_Escape);
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(!m_dlg->waitingForPictures());
    QVERIFY(!CBusyState::busy());
    // The pictures are still made; the dropped export never runs.
    QTRY_COMPARE_WITH_TIMEOUT(prep->pending(), 0, 60000);
    QTest::qWait(50);
    QVERIFY(m_shown.isEmpty());
    QVERIFY(!QFile::exists("stick/DorvLed/usbCmd.ud"));

    // Opened again, the dialog saves as ever.
    saveAgain();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QVERIFY(QFile::exists("stick/DorvLed/usbCmd.ud"));
    QVERIFY(!m_dlg->isVisible());
}

void tst_dSendToUsb::pictureChangedDuringTheWait()
{
    CLedScreen *screen = makeScreen(1);
    QVERIFY(writePhoto("media/pic0.png", 3));
    QVERIFY(setBack("media/pic0.png"));
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    m_dlg->btnSave->click();
    QVERIFY(m_dlg->waitingForPictures());
    // Rewritten while the first one is made: the same date, other pixels.
    QVERIFY(writePhoto("media/pic0.png", 4));
    QVERIFY(setBack("media/pic0.png"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->saving(), 60000);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));

    CLedGraphic *region = firstPictureRegion(screen);
    const QString name = region->graphicWidget()->graphicList->at(0)->FileMD5;
    const auto direct = directExport("media/pic0.png", region->downBound());
    QCOMPARE(name, direct.first);
    QCOMPARE(contentsOf("stick/DorvLed").value(name), direct.second);
}

void tst_dSendToUsb::projectSizeWaitsForPictures()
{
    CLedScreen *screen = makeScreen(2);
    QVERIFY(writePhoto("media/pic0.png", 5));
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    QTreeWidgetItem *top = m_dlg->twProgram->topLevelItem(0);
    m_dlg->twProgram->setCurrentItem(nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 60000);
    QVERIFY(writePhoto("media/pic1.png", 6));

    // Selected while a picture is still to be made: counted once it is.
    m_dlg->twProgram->setCurrentItem(top);
    QCOMPARE(m_dlg->lbShow_size->text(), QString("hall: counting…"));
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->lbShow_size->text() != QString("hall: counting…"), 60000);
    const QString shown = m_dlg->lbShow_size->text();
    QCOMPARE(shown, "hall: " + dSendToUsb::sizeText(screen->getDownLoadSize(true)));

    // A program selected while the project is counted keeps its own size.
    m_dlg->twProgram->setCurrentItem(top->child(0));
    QVERIFY(writePhoto("media/pic0.png", 7));
    m_dlg->twProgram->setCurrentItem(top);
    QCOMPARE(m_dlg->lbShow_size->text(), QString("hall: counting…"));
    m_dlg->twProgram->setCurrentItem(top->child(1));
    const QString program = m_dlg->lbShow_size->text();
    QVERIFY(program.startsWith("p1: "));
    QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 60000);
    QTest::qWait(50);
    QCOMPARE(m_dlg->lbShow_size->text(), program);

    // The waits end in the order they began: a count started before Save is shown before the
    // export's result.
    QVERIFY(writePhoto("media/pic1.png", 8));
    m_dlg->twProgram->setCurrentItem(top);
    QCOMPARE(m_dlg->lbShow_size->text(), QString("hall: counting…"));
    QString lineAtResult;
    gPromptInformation = [this, &lineAtResult](QWidget *, const QString &title, const QString &text) {
        lineAtResult = m_dlg->lbShow_size->text();
        m_shown << Shown{title, text, ExportScope::running()};
    };
    const auto restore = qScopeGuard([this] {
        gPromptInformation = [this](QWidget *, const QString &title, const QString &text) {
            m_shown << Shown{title, text, ExportScope::running()};
        };
    });
    m_dlg->btnSave->click();
    QVERIFY(m_dlg->waitingForPictures());
    QCOMPARE(m_dlg->lbShow_size->text(), QString("PicturesBeingMadeUsb!"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->saving(), 60000);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QCOMPARE(lineAtResult, "hall: " + dSendToUsb::sizeText(screen->getDownLoadSize(true)));
}

namespace {

// Holds the copy of an export at one of its files, on the thread that copies: the test sees the
// dialog while the copy runs and lets it go on. Never held longer than a few seconds: where the
// copy ran on the window's thread the test fails on what it sees, not on a hang.
class CopyHold
{
public:
    // at: the file (counted from 1) before which the copy waits; 0 holds none. name, when given,
    // is the file held at instead, wherever it comes.
    explicit CopyHold(int at, const QString &name = QString())
        : m_at(at)
        , m_name(name)
    {
        CUsbExport::beforeFileCopy = [this](const QString &file) {
            const int files = ++m_files;
            if (m_name.isEmpty() ? files != m_at : file != m_name)
                return;
            m_filesAtHold = files;
            m_held = true;
            m_go.tryAcquire(1, 5000);
        };
    }
    ~CopyHold() { CUsbExport::beforeFileCopy = nullptr; }
    bool held() const { return m_held; }
    int files() const { return m_files; }
    // The files the copy had come to when it was held, the held one among them.
    int filesAtHold() const { return m_filesAtHold; }
    void release() { m_go.release(); }

private:
    const int m_at;
    const QString m_name;
    std::atomic<int> m_files{0};
    std::atomic<int> m_filesAtHold{0};
    std::atomic<bool> m_held{false};
    QSemaphore m_go;
};

// Whether this process has the file at path open (on any thread): the copy is reading it.
bool openHere(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir fds("/proc/self/fd");
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (!wanted.isEmpty() && QFile::symLinkTarget(fds.filePath(fd)) == wanted)
            return true;
    }
    return false;
}

// Cuts the file at path to nothing unless ended() comes within a wide limit, and says whether it
// had to: a read of it that was not stopped then ends at once, so the suite fails on the flag
// rather than waiting for the read of a terabyte.
class ReadWatch
{
public:
    explicit ReadWatch(const QString &path)
        : m_thread([this, path] {
            std::unique_lock<std::mutex> guard(m_lock);
            if (m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return m_ended; }))
                return;
            m_cut = true;
            QFile::resize(path, 0);
        })
    {
    }
    ~ReadWatch()
    {
        ended();
        m_thread.join();
    }
    void ended()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_ended = true;
        }
        m_changed.notify_all();
    }
    bool cut() const { return m_cut; }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ended = false;
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};

} // namespace

// The files of Save's export reach the stick while the window goes on: a stick that takes half a
// second a file (the copy is held that long before each) keeps no timer of the window waiting, and
// the result is told once the copy has ended.
void tst_dSendToUsb::copyLeavesTheWindowFree()
{
    makeScreen(2);
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    // The pictures made before, so Save goes straight to the export.
    CPicturePrep::instance()->prepareScreen(curScreen());
    QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 60000);
    // Each file's copy waits until the window's timer has ticked twice: a Save that held the
    // window until the copy's end would give the timer no turn, and the copy would find none.
    std::atomic<int> files{0};
    std::atomic<int> ticks{0};
    std::atomic<int> withoutATurn{0};
    CUsbExport::beforeFileCopy = [&files, &ticks, &withoutATurn](const QString &) {
        ++files;
        const int from = ticks.load();
        QElapsedTimer waited;
        waited.start();
        while (ticks.load() < from + 2 && waited.elapsed() < 10000)
            QThread::msleep(5);
        if (ticks.load() < from + 2)
            ++withoutATurn;
    };
    const auto noHook = qScopeGuard([] { CUsbExport::beforeFileCopy = nullptr; });
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    m_dlg->showSize(2048, "p0");
    tick.start();
    m_dlg->btnSave->click();
    // The click has returned with the copy under way.
    QVERIFY(m_dlg->copying());
    QVERIFY(!m_dlg->waitingForPictures());
    QVERIFY(CBusyState::running(BusyWork::UsbExport));
    QVERIFY(!m_dlg->btnSave->isEnabled());
    QVERIFY(!m_dlg->twProgram->isEnabled());
    QCOMPARE(m_dlg->lbShow_size->text(), QString("UsbFilesBeingCopied!"));
    QVERIFY(m_shown.isEmpty());
    // A second Save meanwhile starts nothing.
    m_dlg->on_btnSave_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->saving(), 60000);
    tick.stop();
    QVERIFY2(files >= 2, qPrintable(QString::number(files)));
    // The window's timer ran while each file was copied.
    QCOMPARE(withoutATurn.load(), 0);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).title, gSaveToUSBText);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QVERIFY(!m_shown.at(0).duringExport);
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(!CBusyState::busy());
    QVERIFY(m_dlg->btnSave->isEnabled());
    QVERIFY(m_dlg->twProgram->isEnabled());
    QCOMPARE(m_dlg->lbShow_size->text(), QString("p0: 2K"));
    // Every file named by its MD5 is whole on the stick, and the command file is there.
    const QMap<QString, QByteArray> stick = contentsOf("stick/DorvLed");
    QVERIFY(stick.contains("usbCmd.ud"));
    QCOMPARE(stick.size(), files.load() + 1);
    for (auto it = stick.cbegin(); it != stick.cend(); ++it) {
        if (it.key() != "usbCmd.ud" && it.key().endsWith(".png"))
            QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Md5).toHex()),
                     QFileInfo(it.key()).completeBaseName());
    }
}

void tst_dSendToUsb::leavingDuringTheCopy_data()
{
    QTest::addColumn<QString>("how");
    // The previous export had to make way first (the stick holds only one of the two).
    QTest::addColumn<bool>("replaced");
    // Left while the copy reads a file already on the stick under the name of one of the new
    // files, of the right size but of a digest not known, to tell whether it can be kept: a
    // sparse terabyte, which no stick reads in the time the test waits.
    QTest::addColumn<bool>("reading");
    QTest::newRow("Cancel") << "cancel" << false << false;
    QTest::newRow("closed") << "close" << false << false;
    QTest::newRow("Escape") << "reject" << false << false;
    QTest::newRow("dialog deleted") << "delete" << false << false;
    QTest::newRow("Cancel after the previous made way") << "cancel" << true << false;
    QTest::newRow("closed after the previous made way") << "close" << true << false;
    QTest::newRow("Escape after the previous made way") << "reject" << true << false;
    QTest::newRow("dialog deleted after the previous made way") << "delete" << true << false;
    QTest::newRow("Cancel while a file there is read") << "cancel" << false << true;
    QTest::newRow("dialog deleted while a file there is read") << "delete" << false << true;
}

// Leaving the dialog while Save's copy runs stops the copy and takes back what it added: the
// previous export stays on the stick as it was, without a file of the new one, whole or cut. Where
// the previous export had made way already, the stick holds neither, and the operator is told so
// while a window is left to tell it in.
void tst_dSendToUsb::leavingDuringTheCopy()
{
    QFETCH(QString, how);
    QFETCH(bool, replaced);
    QFETCH(bool, reading);
    const QString stick = QDir::current().absoluteFilePath("stick");
    if (replaced) {
        QVERIFY2(m_namespace, qPrintable("no private mount namespace for a tmpfs stick: " + m_namespaceError));
        QVERIFY(mountTmpfs(stick, "160k"));
    }
    const auto unmount = qScopeGuard([&] {
        if (replaced)
            ::umount(QFile::encodeName(stick).constData());
    });
    CLedGraphic *region = noiseScreen("media/first.png", 250, 120);
    save();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    const QString folder = stick + "/DorvLed";
    const QMap<QString, QByteArray> first = contentsOf(folder);
    QCOMPARE(first.size(), 3); // command file, program document, picture

    // The second export: another picture, too large to fit beside the first where that must make
    // way. The copy is held before its second file and the dialog left there.
    writeNoise("media/second.png", 250, replaced ? 128 : 100);
    qDeleteAll(*region->graphicWidget()->graphicList);
    region->graphicWidget()->graphicList->clear();
    region->graphicWidget()->graphicList->append(new CLedGraphicInfo("media/second.png"));
    const QStringList pngsBefore = QDir(gDownDir).entryList({"*.png"}, QDir::Files);
    CPicturePrep::instance()->prepareScreen(curScreen());
    QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 60000);
    // Reading: the new picture's name is on the stick already, beside the previous export, put
    // there by something else (its digest unknown); the copy is held before it instead.
    QString there;
    if (reading) {
        QStringList made = QDir(gDownDir).entryList({"*.png"}, QDir::Files);
        for (const QString &name : pngsBefore)
            made.removeAll(name);
        QCOMPARE(made.size(), 1);
        there = made.first();
        QFile stale(folder + "/" + there);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        QCOMPARE(stale.write("not the picture"), qint64(15));
    }
    // A read not stopped is cut short when the test ends, so the suite never waits for it.
    const auto noTerabyte = qScopeGuard([&] {
        if (reading)
            QFile::resize(folder + "/" + there, 0);
    });
    m_shown.clear();
    m_asked.clear();
    m_questionAnswer = 0;
    m_dlg->refreshList();
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    CopyHold hold(2, there);
    m_dlg->btnSave->click();
    QTRY_VERIFY_WITH_TIMEOUT(hold.held(), 20000);
    QCOMPARE(m_asked.size(), replaced ? 1 : 0);
    QVERIFY(m_dlg->copying());
    QVERIFY(CBusyState::running(BusyWork::UsbExport));
    std::unique_ptr<ReadWatch> watch;
    QPair<quint64, qint64> thereBefore;
    if (reading) {
        // The picture and the file there grow to a terabyte of the same size: the copy must read
        // the one there whole to know whether it holds the picture. Let go, it is seen reading it.
        const qint64 terabyte = qint64(1) << 40;
        QVERIFY(QFile::resize(gDownDir + there, terabyte));
        QVERIFY(QFile::resize(folder + "/" + there, terabyte));
        thereBefore = identity(folder + "/" + there);
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(openHere(folder + "/" + there), 20000);
        QVERIFY(m_dlg->copying());
        watch = std::make_unique<ReadWatch>(folder + "/" + there);
    } else {
        // The first file of the new export is on the stick already.
        QVERIFY(contentsOf(folder).keys() != first.keys());
    }
    if (replaced && how == "delete")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("previous export.*removed.*not copied"));
    if (how == "cancel") {
        m_dlg->btnCancel->click();
    } else if (how == "close") {
        m_dlg->close();
    } else if (how == "reject") {
        QTest::keyClick(m_dlg, Qt::Key_Escape);
    } else {
        // The copy is let go from another thread: the window's waits for the copy to stop.
        std::thread later([&hold, reading] {
            if (reading)
                return;
            QThread::msleep(100);
            hold.release();
        });
        delete m_dlg;
        m_dlg = nullptr;
        later.join();
    }
    if (m_dlg) {
        QVERIFY(!m_dlg->isVisible());
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->saving(), 60000);
    }
    if (watch) {
        watch->ended();
        // The read of the file there stopped with the copy, far short of its end.
        QVERIFY(!watch->cut());
        // And the file stayed: it was there before the export, whatever it holds.
        QCOMPARE(identity(folder + "/" + there), thereBefore);
        QCOMPARE(QFileInfo(folder + "/" + there).size(), qint64(1) << 40);
        QVERIFY(QFile::remove(folder + "/" + there));
    }
    QVERIFY(!CBusyState::busy());
    // Nothing more was copied after the dialog was left.
    QCOMPARE(hold.files(), hold.filesAtHold());
    const QMap<QString, QByteArray> now = contentsOf(folder);
    if (replaced) {
        // Agreed to: the previous export went, and nothing of the new one stays; the operator is
        // told so unless the dialog is gone.
        QCOMPARE(now.keys(), QStringList());
        if (m_dlg) {
            QCOMPARE(m_shown.size(), 1);
            QCOMPARE(m_shown.at(0).title, gSaveToUSBText);
            QCOMPARE(m_shown.at(0).text, QString("UsbPreviousRemovedNotCopied!"));
            QVERIFY(!m_shown.at(0).duringExport);
        } else {
            QVERIFY(m_shown.isEmpty());
        }
    } else {
        // Nothing was said: the stick is as it was.
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(now.keys(), first.keys());
        QVERIFY(now == first);
    }
    if (!m_dlg || reading)
        return;
    // Opened again, the dialog saves as ever.
    m_shown.clear();
    saveAgain();
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QCOMPARE(contentsOf(folder).size(), 3);
}

void tst_dSendToUsb::manyProgramsExportedInSlices_data()
{
    QTest::addColumn<QString>("how"); // what the operator does while the export runs
    QTest::newRow("nothing") << "";
    QTest::newRow("a second Save") << "save";
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("closed") << "close";
}

// Save of a project of many programs exports them a few at a time between the window's events: a
// timer fires while the export runs, and Save and the tree are off meanwhile. A second Save starts
// nothing; Cancel or closing drops the export and takes back what it added to the stick. Carried
// through, the stick holds the same files, by name and bytes, as the export in one call (the
// command's road) puts into another folder.
void tst_dSendToUsb::manyProgramsExportedInSlices()
{
    QFETCH(QString, how);
    makeScreen(3 * DownExportRun::ChunkPrograms + 2);
    CPicturePrep::instance()->prepareScreen(curScreen());
    QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 60000);
    // The tree ticks every program.
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    // The export in one call as the command line makes it, onto a folder of its own.
    QVERIFY(QDir().mkpath("whole"));
    {
        CUsbExport usb(QDir::current().absoluteFilePath("whole") + '/', UsbCommandChoice());
        QVERIFY(usb.begin(false, false));
        usb.renderAll();
        QVERIFY(usb.end());
        QVERIFY(!usb.replacesPrevious());
        QVERIFY(usb.copyHere());
    }
    QMap<QString, QByteArray> whole = contentsOf("whole/DorvLed");
    QVERIFY2(whole.size() > 3 * DownExportRun::ChunkPrograms, qPrintable(QStringList(whole.keys()).join(' ')));
    // The command file carries the serials of its moment.
    whole.remove("usbCmd.ud");
    m_shown.clear();

    const int sliceMs = gWaitTimes.exportSliceMs;
    gWaitTimes.exportSliceMs = 0;
    const auto restore = qScopeGuard([sliceMs] { gWaitTimes.exportSliceMs = sliceMs; });
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    // What a plain save writes of the project as it is at the click: the Save's file, made at the
    // click and written by the project files' writer thread, holds the same bytes.
    QString plainPath = QStringLiteral("plain.led");
    QVERIFY(curScreen()->saveProject(plainPath));
    const QString projectFile = QStringLiteral("work/") + curScreen()->ID + QStringLiteral(".led");
    waitForProjectWrites();
    QFile::remove(projectFile);
    int turns = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (m_dlg->exporting())
            ++turns;
    });
    probe.start();
    m_dlg->btnSave->click();
    // The click has returned with the export under way.
    QVERIFY(m_dlg->exporting());
    QVERIFY(!m_dlg->waitingForPictures());
    QVERIFY(CBusyState::running(BusyWork::UsbExport));
    QVERIFY(!m_dlg->btnSave->isEnabled());
    QVERIFY(!m_dlg->twProgram->isEnabled());
    QCOMPARE(m_dlg->lbShow_size->text(), QString("ProgramsBeingExportedUsb!"));
    QTRY_VERIFY(turns > 0);
    QVERIFY(m_dlg->exporting());
    if (how == "save") {
        m_dlg->on_btnSave_clicked();
    } else if (how == "cancel") {
        m_dlg->btnCancel->click();
    } else if (how == "close") {
        m_dlg->close();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->saving(), 60000);
    probe.stop();
    waitForProjectWrites();
    {
        QFile plain(plainPath), written(projectFile);
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), plain.readAll());
    }
    QVERIFY(!m_dlg->exporting());
    QVERIFY(!CBusyState::busy());
    QVERIFY(m_dlg->btnSave->isEnabled());
    QVERIFY(m_dlg->twProgram->isEnabled());
    if (how == "cancel" || how == "close") {
        // Dropped: nothing of it stays on the stick, and nothing is told.
        QTest::qWait(50);
        QVERIFY(m_shown.isEmpty());
        QVERIFY(contentsOf("stick/DorvLed").isEmpty());
        return;
    }
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
    QMap<QString, QByteArray> sliced = contentsOf("stick/DorvLed");
    QVERIFY(sliced.remove("usbCmd.ud") == 1);
    QCOMPARE(sliced, whole);
}

// A timer of the window's (a clock's tick, the cursor's blink), due at the end of every slice of
// the stick's export, has its tick before the next slice: no two slices run back to back. The
// export runs in an event loop of its own as in the application (a test's waits give timers their
// turn after every pass, which the application's loop does not).
void tst_dSendToUsb::exportSlicesLeaveTimersTheirTurn()
{
    makeScreen(6 * DownExportRun::ChunkPrograms);
    CPicturePrep::instance()->prepareScreen(curScreen());
    QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 60000);
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    // Each slice works for 1 ms at least, as long as the timer's interval below, which is
    // therefore due at the end of every slice.
    const int sliceMs = gWaitTimes.exportSliceMs;
    gWaitTimes.exportSliceMs = 1;
    const auto restore = qScopeGuard([sliceMs] { gWaitTimes.exportSliceMs = sliceMs; });

    const int turnsBefore = m_dlg->exportTurns();
    m_dlg->btnSave->click();
    QVERIFY(m_dlg->exporting());
    // The click ran the first slice itself: the probe counts from after it.
    const int mostBetweenTicks = turnsBetweenTicks([this] { return m_dlg->exportTurns(); },
                                                   [this] { return !m_dlg->saving(); }).most;
    QVERIFY(!m_dlg->saving());
    const int turns = m_dlg->exportTurns() - turnsBefore;
    QVERIFY2(turns > 2, qPrintable(QString::number(turns)));
    QVERIFY2(mostBetweenTicks == 1, qPrintable(QStringLiteral("%1 slices between two ticks").arg(mostBetweenTicks)));
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
}

void tst_dSendToUsb::recordedProjectSavedFromItsParts_data()
{
    QTest::addColumn<bool>("recorded"); // the window recorded the project as it opened the dialog
    QTest::addColumn<int>("saves");
    QTest::newRow("recorded") << true << 1;
    QTest::newRow("not recorded, a part out of date") << false << 1;
    QTest::newRow("recorded, saved again after its export") << true << 2;
}

// The project file the stick's Save writes (off the window's thread) holds the bytes a plain save
// writes at the click: made of the programs' kept parts of the history text when the window
// recorded the project as it opened the dialog, written whole otherwise, and after an export of
// the dialog (which may change what the programs write) written whole again.
void tst_dSendToUsb::recordedProjectSavedFromItsParts()
{
    QFETCH(bool, recorded);
    QFETCH(int, saves);
    CLedScreen *screen = makeScreen(1);
    // Programs the file takes from their parts: one without a region and one with a text region,
    // whose part holds its text apart from the file.
    auto *plain = new CLedProgram(screen);
    plain->Name = QStringLiteral("plain");
    screen->programs->append(plain);
    auto *texted = new CLedProgram(screen);
    texted->Name = QStringLiteral("texted");
    auto *text = new CLedText(texted, 0, 0, 63, 31);
    {
        QFile file(text->textWidget()->m_TextFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p>Hall</p></body></html>");
    }
    texted->regions->append(text);
    screen->programs->append(texted);
    m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
    m_dlg->refreshList();
    // The parts as a record leaves them.
    screen->historyXml();
    if (recorded)
        m_dlg->recordedScreen = screen;
    else
        texted->Name = QStringLiteral("renamed since");
    const QString projectFile = QStringLiteral("work/") + screen->ID + QStringLiteral(".led");
    for (int save = 1; save <= saves; ++save) {
        if (save > 1) {
            // A change the window's record has not seen.
            plain->Name = QStringLiteral("renamed after the export");
        }
        QString plainPath = QStringLiteral("plain%1.led").arg(save);
        QVERIFY(screen->saveProject(plainPath));
        waitForProjectWrites();
        QFile::remove(projectFile);
        m_shown.clear();
        m_folderAnswers << QDir::current().absoluteFilePath("stick");
        saveAgain();
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.at(0).text, QString("SaveSucc!"));
        waitForProjectWrites();
        QFile want(plainPath), written(projectFile);
        QVERIFY(want.open(QIODevice::ReadOnly));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), want.readAll());
    }
    QVERIFY(!m_dlg->recordedScreen);
}

void tst_dSendToUsb::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

void tst_dSendToUsb::screenshots()
{
    QFETCH(QString, language);
    initGlobals();
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + ".xml"));
    loadGlobalText();
    makeScreen(2);
    for (bool drive : {true, false}) {
        m_drives.clear();
        if (drive)
            m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
        m_dlg->loadLanguage();
        m_dlg->refreshList();
        m_dlg->showSize(2048, "p0");
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
        QCOMPARE(m_dlg->cboUSB->currentText().isEmpty(), false);
        const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/dialogs");
        QDir().mkpath(dir);
        QVERIFY(m_dlg->grab().save(dir + "/dsendtousb-" + (drive ? "stick-" : "nostick-") + language + ".png"));
        m_dlg->hide();
    }
    // The size line while the project is counted and while Save waits for its pictures.
    {
        const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/dialogs");
        m_drives.clear();
        m_drives << CRemovableDrive{"STICK", QDir::current().absoluteFilePath("stick")};
        m_dlg->refreshList();
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
        QTreeWidgetItem *top = m_dlg->twProgram->topLevelItem(0);
        m_dlg->twProgram->setCurrentItem(top->child(0));
        CPicturePrep::instance()->forget();
        m_dlg->twProgram->setCurrentItem(top);
        QVERIFY(m_dlg->lbShow_size->text().endsWith(langText(QStringLiteral("SizeCounting"), QString())));
        QVERIFY(m_dlg->grab().save(dir + "/dsendtousb-counting-" + language + ".png"));
        CPicturePrep::instance()->forget();
        m_dlg->btnSave->click();
        QVERIFY(m_dlg->waitingForPictures());
        QCOMPARE(m_dlg->lbShow_size->text(), langText(QStringLiteral("PicturesBeingMadeUsb"), QString()));
        QVERIFY(m_dlg->grab().save(dir + "/dsendtousb-waiting-" + language + ".png"));
        m_dlg->hide();
        QVERIFY(!m_dlg->waitingForPictures());
        // And while the files are being copied: the line says so, whole.
        QTRY_COMPARE_WITH_TIMEOUT(CPicturePrep::instance()->pending(), 0, 60000);
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
        CopyHold hold(1);
        m_dlg->btnSave->click();
        QTRY_VERIFY_WITH_TIMEOUT(hold.held(), 20000);
        QVERIFY(m_dlg->copying());
        QCOMPARE(m_dlg->lbShow_size->text(), langText(QStringLiteral("UsbFilesBeingCopied"), QString()));
        QVERIFY(!m_dlg->lbShow_size->text().isEmpty());
        QVERIFY(m_dlg->lbShow_size->heightForWidth(m_dlg->lbShow_size->width()) <= m_dlg->lbShow_size->height());
        QVERIFY(m_dlg->grab().save(dir + "/dsendtousb-copying-" + language + ".png"));
        m_dlg->hide();
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->saving(), 20000);
        QVERIFY(m_shown.isEmpty());
    }
    // The question before the previous export makes way, and the failure or the stop after it did,
    // as the real boxes show them: each is grabbed and closed from the event loop it runs.
    const auto question = gPromptQuestion;
    const auto information = gPromptInformation;
    const auto folder = gPromptFolder;
    resetPromptHooks();
    const QString dir = QStringLiteral(KARVELLO_BINARY_DIR "/artifacts/dialogs");
    QStringList grabbed;
    const auto grabBox = [&](const QString &name) {
        QTimer::singleShot(0, [&grabbed, dir, name]() {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            if (box->grab().save(dir + "/" + name))
                grabbed << name;
            // A question box has no escape button, so it is ended rather than closed.
            if (auto *dialog = qobject_cast<QDialog *>(box))
                dialog->done(0);
            else
                box->close();
        });
    };
    grabBox("dsendtousb-replace-" + language + ".png");
    promptQuestion(m_dlg, gSaveToUSBText, langText(QStringLiteral("UsbReplacePrevious"), QString()));
    grabBox("dsendtousb-removed-" + language + ".png");
    promptInformation(m_dlg, gSaveToUSBText,
                      langText(QStringLiteral("FailedSavePleaseCheck"), QString()) + QLatin1Char('\n')
                          + langText(QStringLiteral("UsbPreviousRemoved"), QString()));
    // And the copy stopped by the operator after the previous export made way.
    grabBox("dsendtousb-stopped-" + language + ".png");
    promptInformation(m_dlg, gSaveToUSBText, langText(QStringLiteral("UsbPreviousRemovedNotCopied"), QString()));
    // Videos that could not be converted, named by their paths as the operator chose them.
    CLedScreen *screen = makeScreen(1);
    addVideos(screen->programs->first(), {"2", "2"},
              {"/home/operator/Videos/Spring sale 2026/lobby-loop-final-edit.mp4", "/media/stick/clips/prices.mp4"});
    grabBox("dsendtousb-videofailed-" + language + ".png");
    promptInformation(m_dlg, gSetting.Prompt, screen->filesNotReadyText(false));
    gPromptQuestion = question;
    gPromptInformation = information;
    gPromptFolder = folder;
    QCOMPARE(grabbed.size(), 4);
    gLanguageDoc->setContent(QStringLiteral("<Language/>"));
    gTextMap->clear();
    gSaveToUSBText = QString::fromUtf8("保存到USB");
}

QTEST_MAIN(tst_dSendToUsb)
#include "tst_dsendtousb.moc"
