/*
 * Drives the conversion worker from the outside: a media item of a region is enqueued, a scripted
 * fake encoder plays one run, and the test then checks the item's state and signals, the files in
 * down/ and the records in format.xml. Each run of a test gets its own temporary folder as the
 * current directory, since the paths used are relative. The encoder program is a static member, so
 * a test that changes it relies on init() to set it back. Results arrive through queued
 * connections, so a test has to run the event loop, mostly through the QTRY macros, before it
 * reads a log. The last test uses the real mencoder, ffmpeg and ffprobe instead.
 */
#include <QtTest>

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <QTemporaryDir>

#include "cformatthread.h"
#include "cfreenode.h"
#include "cledmediainfo.h"
#include "cledmediawidget.h"
#include "filehelpers.h"
#include "leddownfolder.h"

#include "../support/fakeencoder.h"

#include <memory>

namespace {

// A failed check here returns from this helper only: the test is marked as failed, but its caller
// goes on. The file is closed when the function returns, so the bytes can be read by others from
// then on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// with bytes that are not empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lower-case hex, 32 digits: the form in which digests appear in the file names in down/ and in
// the element names of the record.
QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// What one item's signals told.
struct ItemLog
{
    // Values in the order of their delivery, so a test can compare the whole sequence.
    QList<int> progress;
    // One entry for each finished attempt; an empty list means that the item was never told an
    // outcome.
    QList<bool> results;
};

// The item is also the context object, so the connections end with it. The log is held by a bare
// pointer and must stay alive for as long as events are processed while the item exists.
void follow(CLedMediaInfo *item, ItemLog *log)
{
    // Queued, so the lambda runs in the item's own thread and not in the one that emits. The log
    // therefore needs no lock, but it fills only while the event loop runs.
    QObject::connect(item, &CLedMediaInfo::formatProcess, item, [log](int v) { log->progress << v; },
                     Qt::QueuedConnection);
    QObject::connect(item, &CLedMediaInfo::formatResult, item, [log](bool ok) { log->results << ok; },
                     Qt::QueuedConnection);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot with the suffix _data
// fills a table, and its namesake runs once for each row, with init() before and cleanup() after
// every row.
class tst_FormatThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lastProgress_data();
    void lastProgress();
    void encoderOutputs_data();
    void encoderOutputs();
    void sourceFaults_data();
    void sourceFaults();
    void argumentsAndRecord_data();
    void argumentsAndRecord();
    void foundAgainByContent();
    void twoConvertersOfOneSource();
    void recordKeepsOtherElements();
    void withdrawWhileWaiting();
    void withdrawDuringConversion();
    void stopEndsTheEncoder();
    void endsWhileHashingTheSource_data();
    void endsWhileHashingTheSource();
    void queuedWhileEnding();
    void realEncoder();

private:
    CLedMediaWidget *makeWidget(int w, int h);
    CLedMediaInfo *addSource(CLedMediaWidget *widget, const QString &name, const QByteArray &bytes);
    // Holds the fake encoder for the whole run, apart from the folders that are replaced before
    // each test.
    QTemporaryDir m_tools;
    FakeEncoder m_encoder;
    // The current test's working folder, replaced by init().
    QScopedPointer<QTemporaryDir> m_dir;
    // The directory the process started in; cleanup() returns to it so that the temporary folder
    // is no longer current when it is removed.
    QString m_oldDir;
    // Parent of the regions a test makes; deleting it in cleanup() clears away those still there.
    QWidget *m_parent = nullptr;
};

void tst_FormatThread::initTestCase()
{
    QVERIFY(m_tools.isValid());
    QVERIFY(m_encoder.install(m_tools.path()));
    m_oldDir = QDir::currentPath();
    // Static, so this one setting covers the workers of all the tests; none of them changes it
    // again.
    CFormatThread::pollMs = 20;
}

void tst_FormatThread::init()
{
    // Replacing the pointer also removes the previous test's folder with all that was left in it.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The current directory belongs to the process, so worker threads share it and started
    // encoders inherit it. Names such as clip.avi, down/ and format.xml all resolve here.
    QDir::setCurrent(m_dir->path());
    // Some tests place files in down/ or list it without a successful conversion before, so the
    // folder has to exist from the start.
    QDir().mkpath("down");
    // Undoes the change made by the tests that name another program.
    CFormatThread::encoderProgram = m_encoder.program();
    m_encoder.reset();
    m_parent = new QWidget;
    m_parent->resize(512, 256);
}

void tst_FormatThread::cleanup()
{
    // The test's local worker is already gone here, so the remaining regions and items go without
    // a conversion running on them.
    delete m_parent;
    m_parent = nullptr;
    // Deferred deletions of withdrawn items.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(m_oldDir);
    // Environment variables are inherited by each process started later, so a value left set would
    // carry one row's script into the next.
    for (const char *var : {"FAKE_ENC_OUTPUT", "FAKE_ENC_WRITE", "FAKE_ENC_EXIT", "FAKE_ENC_CRASH", "FAKE_ENC_SLEEP"})
        qunsetenv(var);
}

// The size given here is more than geometry: together with the source's digest it selects the
// conversion record, so two regions share a converted file only if their sizes are equal.
CLedMediaWidget *tst_FormatThread::makeWidget(int w, int h)
{
    return new CLedMediaWidget(m_parent, QRect(0, 0, w, h), nullptr);
}

CLedMediaInfo *tst_FormatThread::addSource(CLedMediaWidget *widget, const QString &name, const QByteArray &bytes)
{
    // An existing file is left as it is, so a second call with the same name reuses the first
    // source and ignores the bytes passed. An empty name creates nothing and goes straight to
    // addMedia().
    if (!name.isEmpty() && !QFile::exists(name))
        writeFile(name, bytes);
    return widget->addMedia(name);
}

void tst_FormatThread::lastProgress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("encoder line") << "Pos:   1.5s     37f ( 42%)  0.00fps Trem:   0min" << 42;
    QTest::newRow("the last report counts") << "(5%) ... (17%) ... (63%) Trem" << 63;
    QTest::newRow("one hundred") << "37f (100%)  0.00fps" << 100;
    // The parser hands back 102 as it stands. Limiting it to 100 happens later, on the way to the
    // item's progress signal, as a row of encoderOutputs shows.
    QTest::newRow("three digits are not two") << "(102%)" << 102;
    QTest::newRow("single digit with blanks") << "(  7%)" << 7;
    QTest::newRow("no report") << "Writing header..." << -1;
    // The opening bracket is required; a percentage in other text must not count as a report.
    QTest::newRow("percent without bracket") << "load 42%) end" << -1;
    QTest::newRow("not a number") << "(ab%)" << -1;
    // The search does not stop at the last bracket: (x%) holds no number, so the 40 before it is
    // the answer.
    QTest::newRow("a broken last report leaves the earlier one") << "(40%) (x%)" << 40;
    QTest::newRow("empty") << "" << -1;
}

// A static function of the text alone, so no worker or encoder is needed; -1 stands for no report
// found.
void tst_FormatThread::lastProgress()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(CFormatThread::lastProgress(text), value);
}

void tst_FormatThread::encoderOutputs_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("written");
    // A conversion counts only if several conditions hold together: a last report of at least 97,
    // exit code 0, no crash and an output file. Each failing row breaks one of them.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("crash");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QList<int>>("progress");

    QTest::newRow("reports to 100 % and ends well")
        << QByteArray("Pos: 0.1s 2f (  5%)\\r|Pos: 1.0s 20f (42%)\\r|Pos: 2.0s 40f (100%)\\n|Writing index...\\n")
        << QByteArray("converted video") << 0 << false << true << QList<int>{5, 42, 100};
    // The lower edge of success: 97 passes and the 96 of the next row fails, though both end with
    // exit code 0 and a written file. The reports reach the item unchanged, with no 100 added.
    QTest::newRow("97 % is the end") << QByteArray("(50%)\\r|(97%)\\n") << QByteArray("video 97") << 0 << false
                                     << true << QList<int>{50, 97};
    QTest::newRow("96 % is not") << QByteArray("(50%)\\r|( 96%)\\n") << QByteArray("video 96") << 0 << false
                                 << false << QList<int>{50, 96};
    QTest::newRow("crash after 97 %") << QByteArray("(97%)\\n") << QByteArray("half a video") << 0 << true << false
                                      << QList<int>{97};
    QTest::newRow("100 % but exit code 1") << QByteArray("(100%)\\n") << QByteArray("video") << 1 << false << false
                                           << QList<int>{100};
    QTest::newRow("100 % but no output file") << QByteArray("(100%)\\n") << QByteArray() << 0 << false << false
                                              << QList<int>{100};
    QTest::newRow("never a report") << QByteArray("Writing header...\\n") << QByteArray("video") << 0 << false
                                    << false << QList<int>{};
    // Read as two digits this would be 2 and fail. Read as 102 it is past 97 and converts, and the
    // item is shown 100.
    QTest::newRow("102 % is not 2 %") << QByteArray("(10%)\\r|(102%)\\n") << QByteArray("video 102") << 0 << false
                                      << true << QList<int>{10, 100};
    // Also written as an escape: a real zero byte would end the literal when the QByteArray is
    // built from it. The 100 behind the zero is not seen, so 30 remains the last report and the
    // conversion fails.
    QTest::newRow("output after a zero byte is ignored") << QByteArray("(30%)\\0(100%)\\n") << QByteArray("v")
                                                         << 0 << false << false << QList<int>{30};
}

void tst_FormatThread::encoderOutputs()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, written);
    QFETCH(int, exitCode);
    QFETCH(bool, crash);
    QFETCH(bool, converted);
    QFETCH(QList<int>, progress);

    // The script has to be set before enqueue(), which starts the worker by itself.
    m_encoder.behave(output, written, exitCode, crash);
    CLedMediaWidget *widget = makeWidget(128, 64);
    CLedMediaInfo *item = addSource(widget, "clip.avi", "source bytes");
    ItemLog log;
    follow(item, &log);
    CFormatThread worker;
    QVERIFY(worker.enqueue(item));
    QVERIFY(item->isQueued());
    QTRY_COMPARE_WITH_TIMEOUT(log.results.size(), 1, 10000);
    // The worker ends by itself once its queue is empty; nobody has told it to stop.
    QVERIFY(worker.wait(5000));
    // Delivers what is still posted, so that the progress list is complete before it is compared.
    QCoreApplication::processEvents();

    QCOMPARE(log.results.first(), converted);
    QCOMPARE(log.progress, progress);
    QVERIFY(!item->isQueued());
    // Holds for the failing rows too: the source's digest is kept whatever the encoder does.
    QCOMPARE(item->srcMd5(), md5Hex("source bytes"));
    // Nothing but named-by-content files in down/: the temporary output never stays.
    QVERIFY(!QFile::exists("down/" + item->srcMd5()));
    if (converted) {
        // State 1 is converted, 2 is failed, and 0, seen in later tests, is not converted yet.
        QCOMPARE(item->state(), 1);
        // The name is the digest of the converted bytes, not of the source, so the content can be
        // checked against the name at any time.
        QCOMPARE(item->fileMd5(), md5Hex(written) + ".mp4");
        QCOMPARE(readFile("down/" + item->fileMd5()), written);
        QCOMPARE(MediaFormatRecord::lookup(item->srcMd5(), QSize(128, 64)), item->fileMd5());
    } else {
        QCOMPARE(item->state(), 2);
        QCOMPARE(item->fileMd5(), QString());
        QVERIFY(MediaFormatRecord::lookup(item->srcMd5(), QSize(128, 64)).isNull());
        // A failure leaves neither the encoder's partial output nor a file under a final name.
        QCOMPARE(QDir("down").entryList(QDir::Files), QStringList());
    }
}

void tst_FormatThread::sourceFaults_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("program");
    // An empty program means that the fake encoder set by init() stays in place.
    QTest::newRow("empty source path") << QString() << QString();
    QTest::newRow("missing source file") << "gone.avi" << QString();
    // init() has made this folder, so the path exists but cannot be read as a file.
    QTest::newRow("source is a folder") << "down" << QString();
    QTest::newRow("encoder not installed") << "clip.avi" << "/nonexistent/encoder";
}

void tst_FormatThread::sourceFaults()
{
    QFETCH(QString, source);
    QFETCH(QString, program);
    // This script would succeed if it ran, so the expected failure can only come from the source
    // or from the program path.
    m_encoder.behave("(100%)\\n", "video");
    if (!program.isEmpty())
        CFormatThread::encoderProgram = program;
    if (source == "clip.avi")
        writeFile(source, "bytes");
    CLedMediaWidget *widget = makeWidget(64, 64);
    // Called directly and not through addSource(), which would create the missing file.
    CLedMediaInfo *item = widget->addMedia(source);
    ItemLog log;
    follow(item, &log);
    CFormatThread worker;
    QVERIFY(worker.enqueue(item));
    // A failure, never an item left queued for good.
    QTRY_COMPARE_WITH_TIMEOUT(log.results, QList<bool>{false}, 10000);
    QVERIFY(!item->isQueued());
    QCOMPARE(item->state(), 2);
    // The fake encoder records its arguments when it runs; none here means that it never started.
    QVERIFY(m_encoder.arguments().isEmpty());
    // It may be queued again.
    QVERIFY(worker.wait(5000));
    // The first run has ended by now, so this call has to start the thread anew, and the same
    // fault has to be reported a second time.
    QVERIFY(worker.enqueue(item));
    QTRY_COMPARE_WITH_TIMEOUT(log.results.size(), 2, 10000);
}

void tst_FormatThread::argumentsAndRecord_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("adapt");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("record");
    // Both sides are raised to the minimum of 64 for the encoder, 32x16 becoming 64:64, while the
    // record keeps the region's real size, S32X16.
    QTest::newRow("small region raised to 64") << "clip.avi" << 32 << 16 << true << "vcodec=mpeg4"
                                               << "scale=64:64,rotate=1" << "S32X16";
    // With Adapt off the only difference in the arguments is the :autoaspect added to the codec
    // options.
    QTest::newRow("keep the aspect") << "clip.avi" << 128 << 64 << false << "vcodec=mpeg4:autoaspect"
                                     << "scale=128:64,rotate=1" << "S128X64";
    // Passed as a bare name this would reach the encoder as its -o option. The absolute path
    // begins with the folder instead.
    QTest::newRow("a name that looks like an option") << "-o evil.avi" << 200 << 100 << true << "vcodec=mpeg4"
                                                      << "scale=200:100,rotate=1" << "S200X100";
}

void tst_FormatThread::argumentsAndRecord()
{
    QFETCH(QString, source);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, adapt);
    QFETCH(QString, codec);
    QFETCH(QString, scale);
    QFETCH(QString, record);

    m_encoder.behave("(100%)\\n", "made for " + source.toUtf8());
    CLedMediaWidget *widget = makeWidget(width, height);
    // Set before the item is added, because the item is expected to take the value over from its
    // region at that moment.
    widget->Adapt = adapt;
    CLedMediaInfo *item = addSource(widget, source, "bytes of " + source.toUtf8());
    QCOMPARE(item->Adapt, adapt);
    ItemLog log;
    follow(item, &log);
    CFormatThread worker;
    QVERIFY(worker.enqueue(item));
    QTRY_COMPARE_WITH_TIMEOUT(log.results, QList<bool>{true}, 10000);

    const QString md5 = md5Hex("bytes of " + source.toUtf8());
    const QStringList expected = {QDir::current().absoluteFilePath(source),
                                  "-OAC", "mp3lame", "-lameopts", "cbr:br=96", "-srate", "44100", "-OVC", "lavc",
                                  "-lavcopts", codec, "-vf", scale, "-ofps", "20", "-mc", "0", "-o"};
    QStringList arguments = m_encoder.arguments();
    QVERIFY(!arguments.isEmpty());
    // The output is a file of this process's own, moved under its content's name once complete.
    const QString output = arguments.takeLast();
    QVERIFY2(QRegularExpression(QStringLiteral("^down/%1\\.%2\\.[0-9]+\\.part$")
                                    .arg(md5)
                                    .arg(QCoreApplication::applicationPid()))
                 .match(output)
                 .hasMatch(),
             qPrintable(output));
    QCOMPARE(arguments, expected);
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY(!m_encoder.arguments().first().startsWith('-'));

    CFreeNode doc("Format");
    QVERIFY(doc.loadFile("format.xml"));
    // The digest gets the prefix F because an XML name may not begin with a digit, while a digest
    // may. The returned node is released by the scoped pointer.
    QScopedPointer<CFreeNode> node(doc.findPath("Media/F" + md5 + "/" + record));
    QVERIFY(node);
    QCOMPARE(node->text(), item->fileMd5());
}

void tst_FormatThread::foundAgainByContent()
{
    m_encoder.behave("(100%)\\n", "the converted clip");
    CLedMediaWidget *first = makeWidget(96, 48);
    CLedMediaInfo *a = addSource(first, "clip.avi", "source");
    ItemLog logA;
    follow(a, &logA);
    CFormatThread worker;
    QVERIFY(worker.enqueue(a));
    QTRY_COMPARE_WITH_TIMEOUT(logA.results, QList<bool>{true}, 10000);
    QVERIFY(worker.wait(5000));
    // Forgets the recorded arguments, so that an empty list further down proves that no encoder
    // ran. The script itself stays: the later conversion in this test still writes the same bytes.
    m_encoder.reset();

    // The same bytes under another name, in another region of the same size: found by content.
    QVERIFY(QFile::copy("clip.avi", "copy.avi"));
    CLedMediaWidget *second = makeWidget(96, 48);
    CLedMediaInfo *b = second->addMedia("copy.avi");
    ItemLog logB;
    follow(b, &logB);
    QVERIFY(worker.enqueue(b));
    QTRY_COMPARE_WITH_TIMEOUT(logB.results, QList<bool>{true}, 10000);
    QCOMPARE(b->fileMd5(), a->fileMd5());
    QVERIFY(m_encoder.arguments().isEmpty()); // the encoder did not run again

    // Looking up in the GUI thread: the source's digest known (as a loaded project has it).
    CLedMediaWidget *third = makeWidget(96, 48);
    CLedMediaInfo *c = third->addMedia("copy.avi");
    // With the digest set by hand, findFormatted() can answer at once from the record, without the
    // worker.
    c->SrcMD5 = a->srcMd5();
    c->findFormatted();
    QCOMPARE(c->state(), 1);
    QCOMPARE(c->fileMd5(), a->fileMd5());
    // One pixel more in width is enough to miss the record made for 96x48.
    CLedMediaWidget *other = makeWidget(97, 48);
    CLedMediaInfo *d = other->addMedia("copy.avi");
    d->SrcMD5 = a->srcMd5();
    d->findFormatted();
    QCOMPARE(d->state(), 0); // no record for this size
    // The converted file altered, then deleted: the record no longer holds, and the item is to be
    // converted again, not failed.
    const QString made = a->fileMd5();
    // The name still carries the digest of the old bytes, so the content no longer matches it, and
    // the item loses both its state and its file name.
    writeFile("down/" + made, "tampered");
    c->findFormatted();
    QCOMPARE(c->state(), 0);
    QCOMPARE(c->fileMd5(), QString());
    QVERIFY(QFile::remove("down/" + made));
    c->findFormatted();
    QCOMPARE(c->state(), 0);
    QVERIFY(c->needFormat());
    ItemLog logC;
    follow(c, &logC);
    // The record for this source and size still exists but its file is gone, so the worker must
    // not take the record's word for it.
    QVERIFY(worker.enqueue(c));
    QTRY_COMPARE_WITH_TIMEOUT(logC.results, QList<bool>{true}, 10000);
    QVERIFY(!m_encoder.arguments().isEmpty()); // made again by the encoder
    QCOMPARE(c->fileMd5(), made);
    QVERIFY(QFileInfo::exists("down/" + made));
    m_encoder.reset();

    // A new conversion whose result already lies in down/ keeps that file and drops its output.
    writeFile("down/" + md5Hex("the converted clip") + ".mp4", "the converted clip");
    // Without the record the worker cannot find the earlier result and has to run the encoder
    // again.
    QFile::remove("format.xml");
    CLedMediaInfo *e = addSource(makeWidget(96, 48), "clip.avi", "source");
    ItemLog logE;
    follow(e, &logE);
    QVERIFY(worker.enqueue(e));
    QTRY_COMPARE_WITH_TIMEOUT(logE.results, QList<bool>{true}, 10000);
    // The list holds one name only, so the temporary .part file is gone as well.
    QCOMPARE(QDir("down").entryList(QDir::Files), QStringList{md5Hex("the converted clip") + ".mp4"});
}

// Another editor or a command-line export in the same working folder converting the same source at
// the same time (a second worker stands for the second process): each keeps its own output.
void tst_FormatThread::twoConvertersOfOneSource()
{
    const QString sourceMd5 = md5Hex("source");
    // What a process that died while converting left, and what a live one is writing.
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForFinished(5000));
    const qint64 deadPid = ended.processId() > 0 ? ended.processId() : 999999;
    // Both leftovers follow the worker's pattern of digest, process id, number and .part. They
    // differ in whose process id they carry, which is how abandoned output is told from output
    // still being written.
    const QString left = QStringLiteral("%1.%2.1.part").arg(sourceMd5).arg(deadPid);
    const QString running = QStringLiteral("%1.%2.9.part").arg(sourceMd5).arg(QCoreApplication::applicationPid());
    writeFile("down/" + left, "half a video");
    writeFile("down/" + running, "another worker's output");

    // The first conversion writes its output, then takes two seconds more to end.
    m_encoder.behave("(100%)\\n", "from the first", 0, false, 2);
    CLedMediaInfo *a = addSource(makeWidget(96, 48), "clip.avi", "source");
    ItemLog logA;
    follow(a, &logA);
    CFormatThread first;
    QVERIFY(first.enqueue(a));
    QTRY_COMPARE_WITH_TIMEOUT(logA.progress, QList<int>{100}, 10000);
    // The first encoder has to be running on its own script before the script is changed below;
    // otherwise both might write the second one's bytes.
    QTRY_VERIFY_WITH_TIMEOUT(!m_encoder.arguments().isEmpty(), 5000);

    // The second one starts and ends meanwhile.
    m_encoder.behave("(100%)\\n", "from the second");
    // The file exists already, so this is the same source in a region of the same size: both
    // conversions aim at the same record while their outputs differ.
    CLedMediaInfo *b = addSource(makeWidget(96, 48), "clip.avi", "source");
    ItemLog logB;
    follow(b, &logB);
    CFormatThread second;
    QVERIFY(second.enqueue(b));
    QTRY_COMPARE_WITH_TIMEOUT(logB.results, QList<bool>{true}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(logA.results, QList<bool>{true}, 10000);

    const QString nameA = md5Hex("from the first") + ".mp4";
    const QString nameB = md5Hex("from the second") + ".mp4";
    QCOMPARE(a->fileMd5(), nameA);
    QCOMPARE(b->fileMd5(), nameB);
    QCOMPARE(readFile("down/" + nameA), QByteArray("from the first"));
    QCOMPARE(readFile("down/" + nameB), QByteArray("from the second"));
    // The dead process's output went; the live one's stays.
    QStringList expected{nameA, nameB, running};
    std::sort(expected.begin(), expected.end());
    QStringList found = QDir("down").entryList(QDir::Files);
    std::sort(found.begin(), found.end());
    QCOMPARE(found, expected);
}

void tst_FormatThread::recordKeepsOtherElements()
{
    // Stored first, so that the four records written after it have to leave it in place.
    setUploadSucc(true, "down/abc.mp4", "remote name");
    QVERIFY(MediaFormatRecord::store(md5Hex("one"), QSize(64, 32), "a.mp4"));
    QVERIFY(MediaFormatRecord::store(md5Hex("two"), QSize(64, 32), "b.mp4"));
    QVERIFY(MediaFormatRecord::store(md5Hex("one"), QSize(128, 64), "c.mp4"));
    // Same digest and same size as the first call: d.mp4 replaces a.mp4, while the entries for the
    // other digest and the other size stay.
    QVERIFY(MediaFormatRecord::store(md5Hex("one"), QSize(64, 32), "d.mp4"));
    QCOMPARE(MediaFormatRecord::lookup(md5Hex("one"), QSize(64, 32)), QString("d.mp4"));
    QCOMPARE(MediaFormatRecord::lookup(md5Hex("two"), QSize(64, 32)), QString("b.mp4"));
    QCOMPARE(MediaFormatRecord::lookup(md5Hex("one"), QSize(128, 64)), QString("c.mp4"));
    QString text;
    QVERIFY(isUploadSucc("down/abc.mp4", text));
    QCOMPARE(text, QString("remote name"));
    // A digest from outside that is no digest names no record.
    QVERIFY(!MediaFormatRecord::store("../x", QSize(64, 32), "e.mp4"));
    QVERIFY(MediaFormatRecord::lookup("", QSize(64, 32)).isNull());
    // An unreadable record file is left alone rather than replaced by one record.
    writeFile("format.xml", "<Format><Media>");
    QVERIFY(!MediaFormatRecord::store(md5Hex("three"), QSize(64, 32), "f.mp4"));
    QCOMPARE(readFile("format.xml"), QByteArray("<Format><Media>"));
}

void tst_FormatThread::withdrawWhileWaiting()
{
    // Reports 10 % and then stays alive for 30 seconds, which keeps the worker occupied while the
    // items are withdrawn.
    m_encoder.behave("(10%)\\n", "", 0, false, 30);
    CLedMediaWidget *widget = makeWidget(64, 64);
    CLedMediaInfo *busy = addSource(widget, "busy.avi", "busy");
    CLedMediaInfo *waiting = addSource(widget, "waiting.avi", "waiting");
    ItemLog logWaiting;
    follow(waiting, &logWaiting);
    QPointer<CLedMediaInfo> guard(waiting);
    CFormatThread worker;
    QVERIFY(worker.enqueue(busy));
    QVERIFY(worker.enqueue(waiting));
    QVERIFY(!worker.enqueue(waiting)); // never queued twice
    // A process id other than 0 shows that the first item has reached the encoder and the second
    // is still in the queue.
    QTRY_VERIFY(m_encoder.pid() != 0);
    const int pid = m_encoder.pid();

    QPointer<CLedMediaInfo> busyGuard(busy);
    widget->removeMedia(1); // the page's delete: withdrawn, the worker deletes it
    // Removal from the region must not destroy the item on the spot, since the worker may still
    // hold a pointer to it.
    QVERIFY(guard);
    delete widget; // a region that goes withdraws the item being converted: its encoder ends
    QVERIFY(busyGuard);
    QTRY_VERIFY_WITH_TIMEOUT(!FakeEncoder::alive(pid), 3000);
    QVERIFY(worker.wait(5000));
    // Deletion comes through the event loop, which this macro keeps running while it waits.
    QTRY_VERIFY(!guard);
    QTRY_VERIFY(!busyGuard);
    // The waiting item never reached the encoder and got no result.
    QVERIFY(!m_encoder.arguments().join(' ').contains("waiting"));
    QVERIFY(logWaiting.results.isEmpty());
}

void tst_FormatThread::withdrawDuringConversion()
{
    m_encoder.behave("(33%)\\n", "", 0, false, 30);
    CLedMediaWidget *widget = makeWidget(64, 64);
    CLedMediaInfo *item = addSource(widget, "clip.avi", "clip");
    ItemLog log;
    follow(item, &log);
    int destroyed = 0;
    // Counts deletions, because a QPointer could show that the item went but not that it went just
    // once.
    connect(item, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
    CFormatThread worker;
    QVERIFY(worker.enqueue(item));
    // Waiting for the report makes sure that the withdrawal hits a running encoder and not an item
    // still in the queue.
    QTRY_COMPARE_WITH_TIMEOUT(log.progress, QList<int>{33}, 5000);
    const int pid = m_encoder.pid();
    QVERIFY(FakeEncoder::alive(pid));

    QElapsedTimer clock;
    clock.start();
    // Taken out of the region's list first, so that the region no longer refers to an item that is
    // about to be deleted.
    CFormatThread::withdraw(widget->mediaList.takeFirst());
    // The encoder would run for 30 s: ended within half of that, it was ended by the withdrawal.
    QTRY_VERIFY_WITH_TIMEOUT(!FakeEncoder::alive(pid), 15000);
    QVERIFY2(clock.elapsed() < 15000, "the encoder outlived the withdrawal");
    QVERIFY(worker.wait(5000));
    QTRY_COMPARE(destroyed, 1);
    // Leaves time for a second deletion to be posted and carried out, if there were one.
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed, 1); // once
    // A withdrawn item gets no result at all, unlike a stopped one, which is told false.
    QVERIFY(log.results.isEmpty());
    QCOMPARE(QDir("down").entryList(QDir::Files), QStringList());
}

void tst_FormatThread::stopEndsTheEncoder()
{
    m_encoder.behave("(20%)\\n", "", 0, false, 30);
    CLedMediaWidget *widget = makeWidget(64, 64);
    CLedMediaInfo *first = addSource(widget, "a.avi", "a");
    CLedMediaInfo *second = addSource(widget, "b.avi", "b");
    ItemLog log;
    follow(first, &log);
    // On the heap, so that the worker can be destroyed before the last checks on the item it never
    // took.
    auto *worker = new CFormatThread;
    QVERIFY(worker->enqueue(first));
    QVERIFY(worker->enqueue(second));
    QTRY_COMPARE_WITH_TIMEOUT(log.progress, QList<int>{20}, 5000);
    const int pid = m_encoder.pid();
    // The main window's stop: QThread's interruption request.
    worker->requestInterruption();
    // Far below the script's 30 seconds, so the thread can end in time only by ending the encoder.
    QVERIFY(worker->wait(2000));
    QVERIFY(!FakeEncoder::alive(pid));
    QTRY_COMPARE(log.results, QList<bool>{false});
    QCOMPARE(first->state(), 2);
    // The second stays with its region, unconverted, and is no longer marked as queued once the
    // worker is gone; a stopped worker takes nothing more.
    QVERIFY(!worker->enqueue(first));
    delete worker;
    QVERIFY(!second->isQueued());
    // State 0 and not 2: the item was never tried, so it must not count as failed.
    QCOMPARE(second->state(), 0);
}

void tst_FormatThread::endsWhileHashingTheSource_data()
{
    // Selects the way of ending: 0 requestInterruption(), 1 stop(), 2 withdraw().
    QTest::addColumn<int>("how");
    QTest::newRow("the window closes (interruption)") << 0;
    QTest::newRow("stop") << 1;
    QTest::newRow("withdrawn") << 2;
}

void tst_FormatThread::endsWhileHashingTheSource()
{
    // A video of some gigabytes keeps the worker hashing for seconds before its encoder starts.
    // Told to end meanwhile, it ends as promptly as it does while the encoder runs: the window's
    // wait at closing is bounded, and a worker that outlasts it runs on into the process's exit.
    // (The file is all holes: it takes no room and reads as zeros.)
    QFETCH(int, how);
    CLedMediaWidget *widget = makeWidget(64, 64);
    {
        QFile huge("huge.avi");
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // 4 << 30 is 4294967296 bytes, more than an int can hold, hence the cast before the shift.
        QVERIFY(huge.resize(qint64(4) << 30));
    }
    CLedMediaInfo *item = widget->addMedia("huge.avi");
    ItemLog log;
    follow(item, &log);
    QPointer<CLedMediaInfo> guard(item);
    std::unique_ptr<CFormatThread> worker(new CFormatThread);
    QVERIFY(worker->enqueue(item));
    // Gives the thread time to start hashing. The check after it guards the test itself: a worker
    // already finished would prove nothing.
    QTest::qWait(100);
    QVERIFY(worker->isRunning());
    if (how == 0)
        worker->requestInterruption();
    else if (how == 1)
        worker->stop();
    else
        CFormatThread::withdraw(widget->mediaList.takeFirst());
    const bool ended = worker->wait(2000);
    // A QThread must not be destroyed while it runs, so a late worker is waited for without limit
    // before the failure is reported.
    if (!ended)
        worker->wait();
    QVERIFY2(ended, "the worker went on hashing the source after it was told to end");
    // No process id was recorded, so the encoder was never started.
    QCOMPARE(m_encoder.pid(), 0);
    if (how == 2) {
        QTRY_VERIFY(!guard);
        QVERIFY(log.results.isEmpty());
    } else {
        // As a stop during the encoding: the item is told it did not convert.
        QTRY_COMPARE(log.results, QList<bool>{false});
        QCOMPARE(item->state(), 2);
    }
    QCOMPARE(QDir("down").entryList(QDir::Files), QStringList());
    QVERIFY(QFile::remove("huge.avi"));
}

void tst_FormatThread::queuedWhileEnding()
{
    // Each item is queued from the previous one's result, that is while the run that produced it
    // is deciding to end or has just ended: none may be stranded.
    m_encoder.behave("(100%)\\n", "video");
    CLedMediaWidget *widget = makeWidget(64, 64);
    const int count = 12;
    // Each source has other bytes and so another digest. Equal contents would be found through the
    // record and would skip the encoder.
    for (int i = 0; i < count; ++i)
        addSource(widget, QString("clip%1.avi").arg(i), QByteArray::number(i));
    CFormatThread worker;
    int done = 0;
    for (int i = 0; i < count; ++i) {
        CLedMediaInfo *item = widget->mediaList.at(i);
        // Queued, so the next enqueue() comes from the test's thread while the worker may be going
        // idle. The index is captured by value, because the loop variable is gone by the time the
        // lambda runs.
        connect(item, &CLedMediaInfo::formatResult, this, [&, i](bool) {
            ++done;
            if (i + 1 < count)
                QVERIFY(worker.enqueue(widget->mediaList.at(i + 1)));
        }, Qt::QueuedConnection);
    }
    QVERIFY(worker.enqueue(widget->mediaList.first()));
    // A single stranded item would break the chain: its result never comes, the next one is never
    // queued, and done stays below 12.
    QTRY_COMPARE_WITH_TIMEOUT(done, count, 20000);
    for (CLedMediaInfo *item : widget->mediaList)
        QVERIFY(!item->isQueued());
}

// Needs mencoder, ffmpeg and ffprobe on the search path; if one is missing the test fails and is
// not skipped.
void tst_FormatThread::realEncoder()
{
    CFormatThread::encoderProgram = QStringLiteral("mencoder");
    QProcess ffmpeg;
    // Makes a clip of two seconds with a picture of 160x120 and a tone, so that both the video and
    // the audio options have something to work on.
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                            "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-shortest", "-c:v", "mpeg4",
                            "-c:a", "aac", "clip.mp4"});
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);

    CLedMediaWidget *widget = makeWidget(128, 64);
    CLedMediaInfo *item = widget->addMedia("clip.mp4");
    ItemLog log;
    follow(item, &log);
    CFormatThread worker;
    QVERIFY(worker.enqueue(item));
    QTRY_COMPARE_WITH_TIMEOUT(log.results, QList<bool>{true}, 60000);
    QVERIFY(!log.progress.isEmpty());
    QCOMPARE(log.progress.last(), 100);
    const QString out = "down/" + item->fileMd5();
    QCOMPARE(md5Hex(readFile(out)) + ".mp4", item->fileMd5());

    QProcess probe;
    // Prints each chosen field of the first video stream as a key=value line, which allows a plain
    // comparison of lists.
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height", "-of", "default=noprint_wrappers=1", out});
    QVERIFY(probe.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Scaled to the region and turned a quarter for the sign's controller.
    QCOMPARE(lines, QStringList({"codec_name=mpeg4", "width=64", "height=128"}));
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(tst_FormatThread)
#include "tst_formatthread.moc"
