// Pictures that cannot be made (empty, cut short, damaged, no picture at all, too large) shown in
// picture regions of the window: each file is judged once while it stays as it is, a refusal is
// told once, and while the region is on show nothing reads the file again; the size that waits for
// the pictures comes instead of "counting…" staying for ever. Opens of the files are counted by the
// kernel (inotify), whoever opens them.

#include "projectfixture.h"
#include "../support/hugepictures.h"

#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "dsendtousb.h"
#include "ledsizecache.h"
#include "pictureprep.h"
#include "picturereader.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Counts the opens of watched files as the kernel reports them, from the event loop.
class OpenCounter
{
public:
    OpenCounter()
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) {
            m_notifier.reset(new QSocketNotifier(m_fd, QSocketNotifier::Read));
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
        }
    }
    ~OpenCounter()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    bool watch(const QString &path)
    {
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
        if (wd < 0)
            return false;
        m_paths.insert(wd, path);
        return true;
    }
    // Reads what is queued now.
    void drain()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                if (e->mask & IN_Q_OVERFLOW)
                    overflowed = true;
                else if (e->mask & IN_OPEN)
                    ++opens[m_paths.value(e->wd)];
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
    }
    QHash<QString, int> opens;
    bool overflowed = false;

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_paths;
};

QByteArray pngBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The broken pictures, by a name for the failure: each one's file under media/.
QMap<QString, QString> writeBrokenPictures()
{
    const QMap<QString, QString> files{
        {QStringLiteral("empty PNG"), QStringLiteral("media/empty.png")},
        {QStringLiteral("PNG cut short"), QStringLiteral("media/cut.png")},
        {QStringLiteral("PNG with a wrong CRC"), QStringLiteral("media/crc.png")},
        {QStringLiteral("text named .jpg"), QStringLiteral("media/notes.jpg")},
        {QStringLiteral("no picture"), QStringLiteral("media/archive.png")},
        {QStringLiteral("JPEG declaring 60000 x 60000"), QStringLiteral("media/huge.jpg")},
    };
    const QByteArray good = pngBytes(64, 32);
    writeBytes(files.value(QStringLiteral("empty PNG")), QByteArray());
    writeBytes(files.value(QStringLiteral("PNG cut short")), good.left(good.size() / 2));
    // The first data chunk's checksum spoilt: the header still sizes it.
    QByteArray crc = good;
    const int idat = crc.indexOf("IDAT");
    const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(crc.constData() + idat - 4));
    crc[int(idat + 4 + length)] = char(crc[int(idat + 4 + length)] ^ 0x5A);
    writeBytes(files.value(QStringLiteral("PNG with a wrong CRC")), crc);
    writeBytes(files.value(QStringLiteral("text named .jpg")), "Shopping list: bread, milk, tea\n");
    writeBytes(files.value(QStringLiteral("no picture")), QByteArray("PK\x03\x04", 4) + QByteArray(300, 'z'));
    hugepictures::writeHugeJpeg(files.value(QStringLiteral("JPEG declaring 60000 x 60000")), 60000, 60000);
    return files;
}

} // namespace

class tst_BrokenPictures : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpSuite(); }
    void init()
    {
        setUpCase();
        installHooks();
        clearDownSizeCache();
        clearPictureCache();
        takeRefusedPictures();
        CPicturePrep::instance()->forget();
        QDir().mkpath("media");
    }
    void cleanup()
    {
        resetPromptHooks();
        runDeferredDeletes();
    }
    void cleanupTestCase() { tearDownSuite(); }

    void idleCostOfBrokenPictures_data();
    void idleCostOfBrokenPictures();
};

void tst_BrokenPictures::idleCostOfBrokenPictures_data()
{
    QTest::addColumn<QString>("shown");
    QTest::newRow("the region's page") << QStringLiteral("region");
    QTest::newRow("the program's page") << QStringLiteral("program");
    QTest::newRow("the project's page") << QStringLiteral("project");
    QTest::newRow("the USB dialog") << QStringLiteral("usb");
}

// One program with a picture region per broken picture and one with a good picture, shown for
// five seconds of the event loop: every file is opened a few times at most (a good picture is
// opened about three times; the fault opened a broken one a thousand times a second), the
// too-large one is told in one box, and the size shows.
void tst_BrokenPictures::idleCostOfBrokenPictures()
{
    QFETCH(QString, shown);
    const QMap<QString, QString> broken = writeBrokenPictures();
    QVERIFY(writeBytes(QStringLiteral("media/good.png"), pngBytes(40, 20)));

    OpenCounter counter;
    QVERIFY2(counter.ok(), "inotify cannot be used here");
    std::unique_ptr<MainWindow> w(makeWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(256, 128);
    w->addProgram();
    QStringList files = broken.values();
    files << QStringLiteral("media/good.png");
    for (const QString &file : qAsConst(files)) {
        w->AddNewItem(LED_Type_Graphic);
        auto *region = dynamic_cast<CLedGraphic *>(screen->programs->first()->regions->last());
        QVERIFY(region);
        region->graphicWidget()->addGraphic(file);
        region->graphicWidget()->setCurGraphic(0);
    }
    for (const QString &file : qAsConst(files))
        QVERIFY2(counter.watch(file), qPrintable(file));
    messages.clear();

    QString sizeText;
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    QTreeWidgetItem *program = project->child(0);
    // Five seconds of the event loop, the opens counted as they come; the size read at the end.
    const auto runFiveSeconds = [&counter](const std::function<QString()> &size, QString *last) {
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        counter.drain();
        *last = size();
    };
    if (shown == QLatin1String("usb")) {
        w->ui->twProgram->setCurrentItem(program);
        gPromptDialog = [&](QDialog *dialog) {
            auto *usb = qobject_cast<dSendToUsb *>(dialog);
            if (!usb)
                return int(QDialog::Rejected);
            usb->twProgram->setCurrentItem(usb->twProgram->topLevelItem(0));
            runFiveSeconds([usb] { return usb->lbShow_size->text(); }, &sizeText);
            return int(QDialog::Rejected);
        };
        w->ui->actionExportToUSB->trigger();
    } else {
        if (shown == QLatin1String("region")) {
            w->ui->twProgram->setCurrentItem(program);
            w->ui->twProgram->setCurrentItem(program->child(0));
        } else {
            w->ui->twProgram->setCurrentItem(shown == QLatin1String("program") ? program : project);
        }
        runFiveSeconds([&w] { return w->lbStatusSize->text(); }, &sizeText);
    }
    counter.drain();
    QVERIFY2(!counter.overflowed, "the files were opened too often to be counted");
    for (const QString &file : qAsConst(files)) {
        const int opens = counter.opens.value(file);
        qInfo("%s: opened %d times", qPrintable(file), opens);
        QVERIFY2(opens <= 40, qPrintable(QStringLiteral("%1 opened %2 times").arg(file).arg(opens)));
    }
    // The size came: the pictures that cannot be made count nothing.
    QVERIFY2(!sizeText.isEmpty() && !sizeText.contains(langText(QStringLiteral("SizeCounting"), QStringLiteral("counting…"))),
             qPrintable(sizeText));
    // The too-large one was told, once, and nothing else was.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(QStringLiteral("huge.jpg")), qPrintable(messages.first().text));
    QCOMPARE(CPicturePrep::instance()->pending(), 0);
    w.reset();
    runDeferredDeletes();
    QCOMPARE(gScreenList->size(), 0);
}

QTEST_MAIN(tst_BrokenPictures)
#include "tst_brokenpictures.moc"
