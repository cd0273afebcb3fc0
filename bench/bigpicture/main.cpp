// Where the time of a Send goes for one region as large as the screen: a screen of W x H with one
// program whose region fills it, a text region with one line of text (as the operator makes it)
// or a picture region showing a photograph of the region's size (a JPEG).
// For the largest screen (8096 x 8096) and a few typical ones it prints, as the median of the
// rounds with min and max:
//   render     the region's emptiness check (the text drawn)
//   decode     the photograph decoded and scaled to the region as the export reads it
//   handover   the drawn picture handed to the writer (QPixmap copy or fromImage, and toImage, as
//              the export does)
//   encode     the PNG bytes, with Qt's PNG writer and with the banded writer (encodePngInBands)
//   md5        the MD5 of those bytes (the file's name)
//   write      the bytes written to down/ under their name (QSaveFile, committed)
//   send       the window's longest stall while the Send's emptiness check and export run from the
//              event loop (a 5 ms timer notes how late it fires) within one export scope, as the
//              Send runs them, down/ emptied first, with the download folder's writer held to Qt's
//              writer ("before") and as shipped ("after")
//   renders    how many times that Send laid out a text region's content picture
// For both kinds also, the region's file (the photograph's, the text's pages) made ahead off the
// window's thread (CPicturePrep) as opening the project or changing it starts it:
//   ahead, window     the window's longest stall while it is made
//   ahead, made in    how long it takes to be made
//   send stall, made ahead       the Send's stall once it is made (down/ not emptied)
//   send stall, made at the Send  the window's Send as it now runs: the picture made off the
//                     window's thread first and the export continued when it is (down/ emptied)
// and whether both writers' files decode to the same pixels. The two sides of every pair take
// turns whose order alternates from round to round; the load average is printed with each size.
// The photograph's file is dated an hour back, as a photograph on disk is.
//
// With "stick", for a photograph of the screen's size in a picture region and as a program's
// background picture (with a small picture region beside it), and for a text region of the
// screen's size with its one line of text, the window's longest stall:
//   send, direct             the export making the region's file itself, the photograph's or
//                            the text's pages (what a Send, and the stick export and the sizes
//                            shown until they waited, did)
//   send, waits              the Send as it runs now: made off the window's thread, then exported
//   stick save, direct       the stick export in one call on the window's thread, as the command
//                            line runs it (CUsbExport), nothing made
//   stick save, waits        the stick dialog's Save as it runs now: the wait, then the export,
//                            its copy onto the stick off the window's thread, to the result
//   stick size, direct       the stick dialog's project size counted at once (getDownLoadSize)
//   stick size, waits        the project selected in the stick dialog as it runs now: "counting"
//                            until the pictures are made, then the size
// each from an empty down/ and nothing made ahead.
//
// With "kinds", for the kinds whose pictures the export draws from the region's own data, each
// region as large as the screen (8096 x 8096 and 1920 x 1080) and its text sized to it: a table
// (40 rows of 10 cells, moving up as a strip), an analogue clock (the dial plate with numerals), a
// digital clock (its four lines, each a sixth of the region high) and a count (a count-down with
// its texts before and after), the window's longest stall:
//   send, direct       the Send's emptiness check and export drawing what they need themselves
//   send, waits        the Send as the window runs it: the screen's pictures made off the
//                      window's thread first (CPicturePrep), then the export
// each from an empty down/ and nothing made ahead, and whether both left the same pictures.
//
// With "preview", a count-down of the screen's size (8096 x 8096 and 1920 x 1080), its texts a
// sixth of it high, shown on the canvas as the editor shows it (a view of 1280 x 800, the zoom that
// fits) while its value ticks each second: the window's longest stall in 3.5 s.
//
// With "close", a photograph of the largest screen (a JPEG, and the same picture as a PNG) in a
// picture region, made ahead for a project that is closed before it is done: the processor time
// the whole process spends from the close until the worker is idle, and that wall time, for a
// close at a quarter, half and three quarters of the time the job takes (measured first, in a
// round that is not closed; the job's own processor time is printed with it).
//
// bench_bigpicture [rounds of the largest screen, default 3] [rounds of the others, default 5]
//                  [text|picture|sends|stick|kinds [table|analogue|digital|count]|preview|close]
// With "text" only the text regions are measured, with "picture" only the picture regions; with
// "sends" only the picture regions' Sends as shipped and the banded writer (no Qt's writer, no
// "before": quick enough to run under a profiler).
#include "cdmcenter.h"
#include "cledcanvasview.h"
#include "cledclock.h"
#include "cledclockwidget.h"
#include "cledcountregions.h"
#include "cledcountwidget.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledscreen.h"
#include "cledtable.h"
#include "cledtabledata.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "dsendtousb.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "pngbands.h"
#include "promptbox.h"

#include "../benchstall.h"
#include "../benchstats.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QPixmap>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QPushButton>
#include <QTreeWidget>
#include <QLabel>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <sys/time.h>
#include <time.h>
#include <string>
#include <vector>

namespace {

const QByteArray kLine = "<html><body><p style=\"font-family:'Tahoma'; font-size:48px; color:#ff0000\">"
                         "Karvello sign: one line of text</p></body></html>";

using Samples = std::map<std::string, std::vector<double>>;

// A text region notes every layout of its content picture ("formatGraphic: ..." in the debug
// output); counting those notes counts the renders without a hook in the code under measure.
int gTextRenders = 0;
// "sends": the picture regions' Sends as shipped only, without Qt's writer (for a profiler).
bool gSendsOnly = false;
QtMessageHandler gNextHandler = nullptr;

void countRenders(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("formatGraphic:")))
        ++gTextRenders;
    if (gNextHandler)
        gNextHandler(type, context, message);
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

QByteArray qtPng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void emptyDown()
{
    QDir down(gDownDir);
    for (const QString &name : down.entryList(QDir::Files | QDir::Hidden))
        down.remove(name);
}

// The Send's share on the window's thread: the emptiness check and the export, run from the event
// loop while the stall watch ticks. Returns the longest stall in ms.
double sendStall(CLedScreen *screen, bool &exported)
{
    emptyDown();
    BenchStallWatch watch(5);
    QEventLoop loop;
    watch.reset();
    gTextRenders = 0;
    QTimer::singleShot(20, &loop, [&] {
        const ExportScope exporting;
        exported = !screen->isEmpty() && !screen->formatForDownLoad().isEmpty();
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
    });
    loop.exec();
    watch.stop();
    return watch.longestMs();
}

// The Send as the window now runs it: the screen's pictures made off the window's thread first,
// the export continued from the event loop once they are. Returns the longest stall in ms.
double sendStallMadeAtSend(CLedScreen *screen, bool &exported)
{
    emptyDown();
    CPicturePrep::instance()->forget();
    BenchStallWatch watch(5);
    QEventLoop loop;
    watch.reset();
    QTimer::singleShot(20, &loop, [&] {
        CPicturePrep *prep = CPicturePrep::instance();
        prep->prepareScreen(screen);
        prep->whenDone(&loop, [&] {
            const ExportScope exporting;
            exported = !screen->isEmpty() && !screen->formatForDownLoad().isEmpty();
            QTimer::singleShot(30, &loop, &QEventLoop::quit);
        });
    });
    loop.exec();
    watch.stop();
    return watch.longestMs();
}

// The picture made ahead while the window runs: the longest stall and how long it took (ms).
std::pair<double, double> makeAhead(CLedScreen *screen)
{
    CPicturePrep::instance()->forget();
    BenchStallWatch watch(5);
    QEventLoop loop;
    QElapsedTimer t;
    watch.reset();
    QTimer::singleShot(20, &loop, [&] {
        t.start();
        CPicturePrep *prep = CPicturePrep::instance();
        prep->prepareScreen(screen);
        prep->whenDone(&loop, [&] { QTimer::singleShot(30, &loop, &QEventLoop::quit); });
    });
    loop.exec();
    const double took = msSince(t) - 30;
    watch.stop();
    return {watch.longestMs(), took};
}

// Dates a file an hour back.
bool ageFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    return utimes(name.constData(), times) == 0;
}

// A photograph's stand-in: smooth shades with a little grain, saved as a JPEG.
bool writePhoto(const QString &path, const QSize &size)
{
    QImage photo(size, QImage::Format_RGB32);
    quint32 grain = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            grain = grain * 1103515245u + 12345u;
            const int g = int(grain >> 28);
            line[x] = qRgb((x * 255 / size.width() + g) & 0xFF, (y * 255 / size.height() + g) & 0xFF,
                           ((x + y) / 64 + g) & 0xFF);
        }
    }
    return photo.save(path, "JPG", 90);
}

enum Kind { TextRegion, PictureRegion };

bool round(Kind kind, const QSize &size, bool qtFirst, Samples &s, bool &samePixels)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return false;
    QDir().mkpath(QStringLiteral("down"));
    QDir().mkpath(QStringLiteral("work"));
    bool ok = true;
    {
        QWidget window;
        auto *screen = new CLedScreen(&window, quint16(size.width()), quint16(size.height()));
        auto *program = new CLedProgram(screen);
        program->No = 1;
        program->checked = true;
        CLedRegion *region = nullptr;
        QImage image;
        QElapsedTimer t;
        if (kind == TextRegion) {
            auto *textRegion = new CLedText(program, 0, 0, size.width() - 1, size.height() - 1);
            CLedTextWidget *text = textRegion->textWidget();
            ok = writeBytes(text->m_TextFile, kLine);
            text->setContinue(false);
            region = textRegion;
            t.start();
            ok = ok && !region->isEmpty();
            s["render"].push_back(msSince(t));
            // The picture the export stores, as the region hands it over.
            text->prepareDownFile();
            const QImage stored(gDownDir + text->m_DownFile);
            const QPixmap pixmap = QPixmap::fromImage(stored.convertToFormat(QImage::Format_ARGB32_Premultiplied));
            t.restart();
            const QPixmap copy(pixmap);
            image = copy.toImage();
            s["handover"].push_back(msSince(t));
        } else {
            const QString photo = QStringLiteral("photo.jpg");
            ok = writePhoto(photo, size) && ageFile(photo);
            auto *pictureRegion = new CLedGraphic(program, 0, 0, size.width() - 1, size.height() - 1);
            pictureRegion->graphicWidget()->graphicList->append(new CLedGraphicInfo(photo));
            region = pictureRegion;
            t.start();
            ok = ok && !region->isEmpty();
            s["render"].push_back(msSince(t));
            // Read and handed over as the export does it.
            clearPictureCache();
            t.restart();
            const QImage read = readPicture(photo, size);
            s["decode"].push_back(msSince(t));
            t.restart();
            const QPixmap pixmap = QPixmap::fromImage(read);
            image = pixmap.toImage();
            s["handover"].push_back(msSince(t));
        }
        program->regions->append(region);
        screen->programs->append(program);
        ok = ok && !image.isNull();

        QByteArray qt, banded;
        const auto encodeQt = [&] {
            t.restart();
            qt = qtPng(image);
            s["encode, Qt's writer"].push_back(msSince(t));
        };
        const auto encodeBanded = [&] {
            t.restart();
            banded = encodePngInBands(image);
            s["encode, banded writer"].push_back(msSince(t));
        };
        if (gSendsOnly)
            encodeBanded();
        else
            qtFirst ? (encodeQt(), encodeBanded()) : (encodeBanded(), encodeQt());
        if (!gSendsOnly)
            s["file MB, Qt's writer"].push_back(qt.size() / 1e6);
        s["file MB, banded writer"].push_back(banded.size() / 1e6);
        samePixels = samePixels
            && (gSendsOnly
                || (!qt.isEmpty() && !banded.isEmpty()
                    && QImage::fromData(qt).convertToFormat(QImage::Format_ARGB32)
                        == QImage::fromData(banded).convertToFormat(QImage::Format_ARGB32)));

        for (const auto &[what, bytes] : {std::make_pair("Qt's writer", &qt), std::make_pair("banded writer", &banded)}) {
            if (bytes->isEmpty() && gSendsOnly)
                continue;
            t.restart();
            Md5Hasher hash;
            hash.addData(bytes->constData(), bytes->size());
            const QString md5 = QString::fromLatin1(hash.result().toHex());
            s[std::string("md5, ") + what].push_back(msSince(t));
            t.restart();
            QSaveFile file(QStringLiteral("scratch-") + md5 + QStringLiteral(".png"));
            ok = ok && file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size()
                && commitSaveFile(file);
            s[std::string("write, ") + what].push_back(msSince(t));
        }

        const qint64 shipped = bandedPngPixels();
        const auto before = [&] {
            setBandedPngPixels(std::numeric_limits<qint64>::max());
            bool exported = false;
            s["send stall, before"].push_back(sendStall(screen, exported));
            ok = ok && exported;
        };
        const auto after = [&] {
            setBandedPngPixels(shipped);
            bool exported = false;
            s["send stall, after"].push_back(sendStall(screen, exported));
            s["text renders per send"].push_back(gTextRenders);
            ok = ok && exported;
        };
        if (gSendsOnly)
            after();
        else
            qtFirst ? (before(), after()) : (after(), before());
        setBandedPngPixels(shipped);
        {
            // Made ahead, then sent; then made at the Send: the order alternates with the rest.
            const auto ahead = [&] {
                emptyDown();
                const auto [stall, took] = makeAhead(screen);
                s["ahead, window"].push_back(stall);
                s["ahead, made in"].push_back(took);
                BenchStallWatch watch(5);
                QEventLoop loop;
                bool exported = false;
                watch.reset();
                QTimer::singleShot(20, &loop, [&] {
                    const ExportScope exporting;
                    exported = !screen->isEmpty() && !screen->formatForDownLoad().isEmpty();
                    QTimer::singleShot(30, &loop, &QEventLoop::quit);
                });
                loop.exec();
                watch.stop();
                s["send stall, made ahead"].push_back(watch.longestMs());
                ok = ok && exported;
            };
            const auto atSend = [&] {
                bool exported = false;
                s["send stall, made at Send"].push_back(sendStallMadeAtSend(screen, exported));
                ok = ok && exported;
            };
            qtFirst ? (ahead(), atSend()) : (atSend(), ahead());
            CPicturePrep::instance()->forget();
        }
        delete screen;
    }
    QDir::setCurrent(QDir::tempPath());
    return ok;
}

// The longest stall while start() runs from the event loop and until done() holds.
double stallUntil(const std::function<void()> &start, const std::function<bool()> &done)
{
    BenchStallWatch watch(5);
    return benchStallUntil(watch, start, done);
}

enum StickKind { StickPicture, StickBackground, StickText };

// One round of the "stick" measures; false when an export failed.
bool stickRound(StickKind kind, const QSize &size, bool directFirst, Samples &s)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return false;
    for (const char *d : {"down", "work", "stick"})
        QDir().mkpath(QLatin1String(d));
    const QString photo = QStringLiteral("photo.jpg");
    if (!writePhoto(photo, size) || !ageFile(photo))
        return false;
    bool ok = true;
    QWidget window;
    auto *screen = new CLedScreen(&window, quint16(size.width()), quint16(size.height()));
    auto *program = new CLedProgram(screen);
    program->No = 1;
    program->checked = true;
    if (kind == StickPicture) {
        auto *region = new CLedGraphic(program, 0, 0, size.width() - 1, size.height() - 1);
        region->graphicWidget()->graphicList->append(new CLedGraphicInfo(photo));
        program->regions->append(region);
    } else if (kind == StickText) {
        auto *region = new CLedText(program, 0, 0, size.width() - 1, size.height() - 1);
        ok = writeBytes(region->textWidget()->m_TextFile, kLine);
        region->textWidget()->setContinue(false);
        program->regions->append(region);
    } else {
        program->bgModel = 1;
        program->bg_graphicName = photo;
        const QString small = QStringLiteral("small.png");
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ok = image.save(small, "PNG") && ageFile(small);
        auto *region = new CLedGraphic(program, 0, 0, 31, 15);
        region->graphicWidget()->graphicList->append(new CLedGraphicInfo(small));
        program->regions->append(region);
    }
    screen->programs->append(program);
    gScreenList->clear();
    gScreenList->append(screen);
    setCurScreen(0);
    const QString stick = QDir::current().absoluteFilePath(QStringLiteral("stick")) + QLatin1Char('/');
    gPromptFolder = [stick](QWidget *, const QString &, const QString &) { return stick; };
    int results = 0;
    gPromptInformation = [&results](QWidget *, const QString &, const QString &) { ++results; };
    const auto fresh = [] {
        emptyDown();
        CPicturePrep::instance()->forget();
        clearPictureCache();
        closeFileRecords();
    };
    {
        dSendToUsb dialog(nullptr);
        dialog.refreshList();
        QTreeWidgetItem *top = dialog.twProgram->topLevelItem(0);
        const auto direct = [&] {
            fresh();
            bool exported = false;
            s["send, direct"].push_back(stallUntil(
                [&] {
                    const ExportScope exporting;
                    exported = !screen->isEmpty() && !screen->formatForDownLoad().isEmpty();
                },
                [] { return true; }));
            ok = ok && exported;
            if (!exported)
                std::fprintf(stderr, "send, direct: no export\n");
            fresh();
            bool saved = false;
            s["stick save, direct"].push_back(stallUntil(
                [&] {
                    CUsbExport usb(stick, UsbCommandChoice());
                    saved = usb.begin(true, false);
                    if (saved) {
                        usb.renderAll();
                        saved = usb.end() && !usb.replacesPrevious() && usb.copyHere();
                    }
                },
                [] { return true; }));
            ok = ok && saved;
            if (!saved)
                std::fprintf(stderr, "stick save, direct: not saved\n");
            fresh();
            qint64 bytes = 0;
            s["stick size, direct"].push_back(stallUntil([&] { bytes = screen->getDownLoadSize(true); }, [] { return true; }));
            ok = ok && bytes > 0;
            if (bytes <= 0)
                std::fprintf(stderr, "stick size, direct: no size\n");
        };
        const auto waits = [&] {
            fresh();
            bool exported = false;
            bool sent = false;
            s["send, waits"].push_back(stallUntil(
                [&] {
                    CPicturePrep *prep = CPicturePrep::instance();
                    prep->prepareScreen(screen);
                    prep->whenDone(&dialog, [&] {
                        const ExportScope exporting;
                        exported = !screen->isEmpty() && !screen->formatForDownLoad().isEmpty();
                        sent = true;
                    });
                },
                [&] { return sent; }));
            ok = ok && exported;
            if (!exported)
                std::fprintf(stderr, "send, waits: no export\n");
            fresh();
            results = 0;
            s["stick save, waits"].push_back(stallUntil([&] { dialog.btnSave->click(); },
                                                        [&] { return !dialog.saving() && results > 0; }));
            ok = ok && QFile::exists(stick + QStringLiteral("DorvLed/usbCmd.ud"));
            if (!QFile::exists(stick + QStringLiteral("DorvLed/usbCmd.ud")))
                std::fprintf(stderr, "stick save, waits: not saved\n");
            fresh();
            dialog.refreshList();
            top = dialog.twProgram->topLevelItem(0);
            dialog.twProgram->setCurrentItem(top->child(0));
            QString counting;
            s["stick size, waits"].push_back(stallUntil(
                [&] {
                    dialog.twProgram->setCurrentItem(top);
                    counting = dialog.lbShow_size->text();
                },
                [&] { return dialog.lbShow_size->text() != counting; }));
            ok = ok && !counting.isEmpty() && dialog.lbShow_size->text().endsWith(QLatin1Char('K'));
            if (!dialog.lbShow_size->text().endsWith(QLatin1Char('K')))
                std::fprintf(stderr, "stick size, waits: %s\n", qPrintable(dialog.lbShow_size->text()));
        };
        directFirst ? (direct(), waits()) : (waits(), direct());
        CPicturePrep::instance()->forget();
    }
    gScreenList->clear();
    delete screen;
    QDir::setCurrent(QDir::tempPath());
    return ok;
}

enum DrawnKind { TableKind, AnalogClockKind, DigitalClockKind, CountKind };

const char *drawnKindName(DrawnKind kind)
{
    switch (kind) {
    case TableKind: return "table region";
    case AnalogClockKind: return "analogue clock";
    case DigitalClockKind: return "digital clock";
    case CountKind: return "count region";
    }
    return "";
}

// A count-down as large as the region's program, its texts a sixth of it high.
CLedTiming *addCount(CLedProgram *program, const QSize &size)
{
    auto *count = new CLedTiming(program, 0, 0, size.width() - 1, size.height() - 1);
    auto *widget = qobject_cast<CLedTimingWidget *>(count->countWidget());
    // Points as a 96-dpi desktop takes them: a sixth of the region high.
    const int points = qMax(9, size.height() / 8);
    for (QFont *font : {&widget->frontFont, &widget->behindFont, &widget->numberFont, &widget->unitFont})
        font->setPointSize(points);
    widget->AppendFront = QStringLiteral("Opening in");
    widget->AppendBehind = QStringLiteral("left");
    widget->Target = QDateTime::currentDateTime().addDays(3);
    widget->updateFormat();
    widget->updateAppendFront();
    widget->updateAppendBehind();
    return count;
}

// The window's longest stall (ms) while a count of the screen's size is shown on the canvas as
// the editor shows it (a view of 1280 x 800 at the zoom that fits) and its value ticks, for ms.
double countPreviewStall(const QSize &size, int ms)
{
    CLedCanvasView view;
    view.resize(1280, 800);
    auto *screen = new CLedScreen(nullptr, quint16(size.width()), quint16(size.height()));
    auto *program = new CLedProgram(screen);
    program->No = 1;
    program->checked = true;
    program->regions->append(addCount(program, size));
    screen->programs->append(program);
    view.addScreen(screen);
    screen->setVisible(true);
    screen->setCurProgram(0);
    view.setZoom(CLedCanvasView::FitZoom);
    view.show();
    QCoreApplication::processEvents();
    BenchStallWatch watch(5);
    QEventLoop loop;
    watch.reset();
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    watch.stop();
    return watch.longestMs();
}

// The pictures in down/, name by name (a count's program document holds the time of its export).
QStringList downFiles()
{
    QStringList names = QDir(gDownDir).entryList({QStringLiteral("*.png")}, QDir::Files);
    names.sort();
    return names;
}

// One round of the "kinds" measures; false when an export failed. same turns false when the two
// Sends left different files.
bool kindRound(DrawnKind kind, const QSize &size, bool directFirst, Samples &s, bool &same)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return false;
    QDir().mkpath(QStringLiteral("down"));
    QDir().mkpath(QStringLiteral("work"));
    bool ok = true;
    {
        QWidget window;
        auto *screen = new CLedScreen(&window, quint16(size.width()), quint16(size.height()));
        auto *program = new CLedProgram(screen);
        program->No = 1;
        program->checked = true;
        const int w = size.width();
        const int h = size.height();
        CLedRegion *region = nullptr;
        if (kind == TableKind) {
            auto *table = new CLedTable(program, 0, 0, w - 1, h - 1);
            CLedTableWidget *widget = table->tableWidget();
            const int rows = 40;
            const int columns = 10;
            for (int r = 0; r < rows; ++r) {
                auto *line = new CLedTableLine;
                for (int c = 0; c < columns; ++c) {
                    auto *cell = new CLedTableCell;
                    cell->Cell = QStringLiteral("<td colspan=1 rowspan=1%4>R%1 C%2 %3</td>").arg(r).arg(c).arg(r * c);
                    cell->Width = w / columns - 4;
                    cell->Font_size = qMax(8, h / rows / 2);
                    line->CellInfo->append(cell);
                }
                widget->p_tableData->LineList->append(line);
            }
            widget->m_TextFile = QStringLiteral("table.xlsx");
            // Rendered on its worker as an import leaves it, before the Send.
            QEventLoop loop;
            QObject::connect(widget, &CLedTableWidget::rendered, &loop, &QEventLoop::quit);
            widget->reformat(false);
            if (widget->renderPending())
                loop.exec();
            region = table;
        } else if (kind == CountKind) {
            region = addCount(program, size);
        } else {
            auto *clock = new CLedClock(program, 0, 0, w - 1, h - 1);
            CLedClockWidget *widget = clock->clockWidget();
            if (kind == DigitalClockKind) {
                widget->setAnalog(false);
                for (int n = 0; n < CLedClockWidget::ItemCount; ++n) {
                    widget->textItems[n]->Show = true;
                    widget->setItemFontSize(n, qMax(9, h / 6));
                }
            } else {
                widget->TypeScaleHour = 4;
                widget->refreshDialPlate();
            }
            region = clock;
        }
        program->regions->append(region);
        screen->programs->append(program);

        QStringList directFiles, waitFiles;
        const auto direct = [&] {
            CPicturePrep::instance()->forget();
            bool exported = false;
            s["send, direct"].push_back(sendStall(screen, exported));
            directFiles = downFiles();
            ok = ok && exported;
        };
        const auto waits = [&] {
            bool exported = false;
            s["send, waits"].push_back(sendStallMadeAtSend(screen, exported));
            waitFiles = downFiles();
            ok = ok && exported;
        };
        directFirst ? (direct(), waits()) : (waits(), direct());
        same = same && !directFiles.isEmpty() && directFiles == waitFiles;
        s["files"].push_back(directFiles.size());
        CPicturePrep::instance()->forget();
        delete screen;
    }
    QDir::setCurrent(QDir::tempPath());
    return ok;
}

double processCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// One job of photo (size x size) made ahead for a project that is closed closeAt ms after the job
// began (negative: never closed). Adds to s[key] the processor time (ms) from the close until the
// worker is idle and to s[key + ", wall"] that time; not closed, the job's processor and wall
// time from its start. False when nothing was made of a job not closed.
bool closeRound(const QString &photo, const QSize &size, double closeAt, Samples &s, const std::string &key)
{
    CPicturePrep *prep = CPicturePrep::instance();
    emptyDown();
    prep->forget();
    clearPictureCache();
    auto window = std::make_unique<QWidget>();
    auto *screen = new CLedScreen(window.get(), quint16(size.width()), quint16(size.height()));
    auto *program = new CLedProgram(screen);
    program->No = 1;
    program->checked = true;
    auto *region = new CLedGraphic(program, 0, 0, size.width() - 1, size.height() - 1);
    region->graphicWidget()->graphicList->append(new CLedGraphicInfo(photo));
    program->regions->append(region);
    screen->programs->append(program);
    QEventLoop loop;
    QElapsedTimer wall;
    double cpu = 0;
    bool made = false;
    const auto closeNow = [&] {
        cpu = processCpuMs();
        wall.start();
        window.reset();
        // Waits for the job under way.
        prep->forget();
        s[key].push_back(processCpuMs() - cpu);
        s[key + ", wall"].push_back(msSince(wall));
        loop.quit();
    };
    if (closeAt >= 0) {
        QObject receiver;
        setPicturePrepHook([&receiver, &closeNow, closeAt](const QString &, PicturePrepStep step) {
            if (step == PicturePrepStep::Begun)
                QMetaObject::invokeMethod(&receiver, [&closeNow, closeAt] { QTimer::singleShot(int(closeAt), closeNow); },
                                          Qt::QueuedConnection);
        });
        QTimer::singleShot(0, &loop, [&] { prep->prepareScreen(screen); });
        loop.exec();
        setPicturePrepHook({});
        return true;
    }
    // When each step began, from the job's start.
    QMutex stepLock;
    std::map<int, double> steps;
    setPicturePrepHook([&](const QString &, PicturePrepStep step) {
        QMutexLocker locker(&stepLock);
        steps.emplace(int(step), msSince(wall));
    });
    QTimer::singleShot(0, &loop, [&] {
        cpu = processCpuMs();
        wall.start();
        prep->prepareScreen(screen);
        prep->whenDone(&loop, [&] {
            s[key].push_back(processCpuMs() - cpu);
            s[key + ", wall"].push_back(msSince(wall));
            made = !QDir(gDownDir).entryList(QDir::Files).isEmpty();
            loop.quit();
        });
    });
    loop.exec();
    setPicturePrepHook({});
    for (const auto &[step, at] : steps)
        s[key + ", step " + std::to_string(step)].push_back(at);
    return made;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    gNextHandler = qInstallMessageHandler(countRenders);
    pinTextFontSubstitutions();
    const int bigRounds = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    const int rounds = argc > 2 ? qMax(1, atoi(argv[2])) : 5;
    const bool textOnly = argc > 3 && QByteArray(argv[3]) == "text";
    gSendsOnly = argc > 3 && QByteArray(argv[3]) == "sends";
    QTextStream out(stdout);
    if (argc > 3 && QByteArray(argv[3]) == "kinds") {
        bool allSame = true;
        const std::pair<DrawnKind, QSize> kindCases[] = {
            {TableKind, QSize(8096, 8096)},        {AnalogClockKind, QSize(8096, 8096)},
            {DigitalClockKind, QSize(8096, 8096)}, {CountKind, QSize(8096, 8096)},
            {TableKind, QSize(1920, 1080)},        {AnalogClockKind, QSize(1920, 1080)},
            {DigitalClockKind, QSize(1920, 1080)}, {CountKind, QSize(1920, 1080)}};
        // A fifth argument keeps the kinds whose name starts with it ("table", "analogue", "digital", "count").
        const QByteArray only = argc > 4 ? QByteArray(argv[4]) : QByteArray();
        for (const auto &[kind, size] : kindCases) {
            if (!only.isEmpty() && !QByteArray(drawnKindName(kind)).startsWith(only))
                continue;
            Samples s;
            bool same = true;
            const int n = size.width() == 8096 ? bigRounds : rounds;
            for (int i = 0; i < n; ++i) {
                if (!kindRound(kind, size, i % 2 == 0, s, same)) {
                    out << "export failed at " << size.width() << " x " << size.height() << "\n";
                    return 1;
                }
            }
            out << QStringLiteral("%1 %2 x %3, %4 rounds, the window's longest stall, %5\n")
                       .arg(QLatin1String(drawnKindName(kind))).arg(size.width()).arg(size.height()).arg(n)
                       .arg(QString::fromStdString(benchMachine()));
            for (const char *what : {"send, direct", "send, waits"})
                out << QStringLiteral("  %1 %2 ms\n").arg(QLatin1String(what), -14)
                           .arg(QString::fromStdString(benchText(benchSpread(s[what]), 1)));
            out << "  pictures in down/: " << int(s["files"].empty() ? 0 : s["files"].front())
                << ", the same both ways: " << (same ? "yes" : "no") << "\n";
            out.flush();
            allSame = allSame && same;
        }
        return allSame ? 0 : 1;
    }
    if (argc > 3 && QByteArray(argv[3]) == "preview") {
        for (const QSize size : {QSize(8096, 8096), QSize(1920, 1080)}) {
            Samples s;
            const int n = size.width() == 8096 ? bigRounds : rounds;
            for (int i = 0; i < n; ++i)
                s["preview"].push_back(countPreviewStall(size, 3500));
            out << QStringLiteral("count region %1 x %2 shown, %3 rounds of 3.5 s, the window's longest stall, %4\n")
                       .arg(size.width()).arg(size.height()).arg(n).arg(QString::fromStdString(benchMachine()));
            out << QStringLiteral("  ticking        %1 ms\n").arg(QString::fromStdString(benchText(benchSpread(s["preview"]), 1)));
            out.flush();
        }
        return 0;
    }
    if (argc > 3 && QByteArray(argv[3]) == "close") {
        QTemporaryDir dir;
        if (!dir.isValid() || !QDir::setCurrent(dir.path()))
            return 1;
        QDir().mkpath(QStringLiteral("down"));
        const QSize size(8096, 8096);
        if (!writePhoto(QStringLiteral("photo.jpg"), size))
            return 1;
        if (!writeBytes(QStringLiteral("photo.png"), encodePngInBands(QImage(QStringLiteral("photo.jpg")))))
            return 1;
        for (const char *photo : {"photo.jpg", "photo.png"}) {
            if (!ageFile(QLatin1String(photo)))
                return 1;
            Samples s;
            for (int i = 0; i < bigRounds; ++i) {
                if (!closeRound(QLatin1String(photo), size, -1, s, "whole")) {
                    out << "nothing made of " << photo << "\n";
                    return 1;
                }
            }
            const double took = benchSpread(s["whole, wall"]).median;
            for (const int percent : {25, 50, 75}) {
                for (int i = 0; i < bigRounds; ++i)
                    closeRound(QLatin1String(photo), size, took * percent / 100, s, "closed at " + std::to_string(percent) + "%");
            }
            out << QStringLiteral("%1 of %2 x %3 in a picture region made ahead, %4 rounds, %5\n")
                       .arg(QLatin1String(photo)).arg(size.width()).arg(size.height()).arg(bigRounds)
                       .arg(QString::fromStdString(benchMachine()));
            out << QStringLiteral("  not closed: processor %1 ms, made in %2 ms\n")
                       .arg(QString::fromStdString(benchText(benchSpread(s["whole"]), 0)))
                       .arg(QString::fromStdString(benchText(benchSpread(s["whole, wall"]), 0)));
            out << "  its steps begin at (medians):";
            const std::pair<PicturePrepStep, const char *> stepNames[] = {{PicturePrepStep::Begun, "begun"},
                                                                        {PicturePrepStep::Decoding, "decoding"},
                                                                        {PicturePrepStep::Encoding, "encoding"},
                                                                        {PicturePrepStep::Encoded, "encoded"}};
            for (const auto &[step, name] : stepNames) {
                const std::vector<double> &at = s["whole, step " + std::to_string(int(step))];
                if (!at.empty())
                    out << " " << name << " " << int(benchSpread(at).median) << " ms";
            }
            out << "\n";
            for (const int percent : {25, 50, 75}) {
                const std::string key = "closed at " + std::to_string(percent) + "%";
                out << QStringLiteral("  closed at %1% (%2 ms): processor after the close %3 ms, idle after %4 ms\n")
                           .arg(percent).arg(int(took * percent / 100))
                           .arg(QString::fromStdString(benchText(benchSpread(s[key]), 0)))
                           .arg(QString::fromStdString(benchText(benchSpread(s[key + ", wall"]), 0)));
            }
            out.flush();
        }
        QDir::setCurrent(QDir::tempPath());
        return 0;
    }
    if (argc > 3 && QByteArray(argv[3]) == "stick") {
        new CDMCenter;
        const char *stickOrder[] = {"send, direct", "send, waits", "stick save, direct", "stick save, waits",
                                    "stick size, direct", "stick size, waits"};
        const std::pair<StickKind, QSize> stickCases[] = {{StickPicture, QSize(8096, 8096)},
                                                          {StickBackground, QSize(8096, 8096)},
                                                          {StickText, QSize(8096, 8096)},
                                                          {StickPicture, QSize(1920, 1080)},
                                                          {StickBackground, QSize(1920, 1080)},
                                                          {StickText, QSize(1920, 1080)}};
        for (const auto &[kind, size] : stickCases) {
            Samples s;
            const int n = size.width() == 8096 ? bigRounds : rounds;
            for (int i = 0; i < n; ++i) {
                if (!stickRound(kind, size, i % 2 == 0, s)) {
                    out << "export failed at " << size.width() << " x " << size.height() << "\n";
                    return 1;
                }
            }
            out << QStringLiteral("%1 %2 x %3, %4 rounds, the window's longest stall, %5\n")
                       .arg(kind == StickPicture ? "picture region" : kind == StickText ? "text region" : "background picture")
                       .arg(size.width()).arg(size.height()).arg(n)
                       .arg(QString::fromStdString(benchMachine()));
            for (const char *what : stickOrder)
                out << QStringLiteral("  %1 %2 ms\n").arg(QLatin1String(what), -20)
                           .arg(QString::fromStdString(benchText(benchSpread(s[what]), 1)));
            out.flush();
        }
        return 0;
    }
    const bool picturesOnly = gSendsOnly || (argc > 3 && QByteArray(argv[3]) == "picture");
    const char *order[] = {"render", "decode", "handover", "encode, Qt's writer", "encode, banded writer", "md5, Qt's writer",
                           "md5, banded writer", "write, Qt's writer", "write, banded writer",
                           "file MB, Qt's writer", "file MB, banded writer", "send stall, before",
                           "send stall, after", "ahead, window", "ahead, made in", "send stall, made ahead",
                           "send stall, made at Send", "text renders per send"};
    bool allSame = true;
    const std::pair<Kind, QSize> cases[] = {{TextRegion, QSize(8096, 8096)}, {PictureRegion, QSize(8096, 8096)},
                                            {TextRegion, QSize(1920, 1080)}, {PictureRegion, QSize(1920, 1080)},
                                            {TextRegion, QSize(512, 256)}, {TextRegion, QSize(128, 32)}};
    for (const auto &[kind, size] : cases) {
        if ((textOnly && kind != TextRegion) || (picturesOnly && kind != PictureRegion))
            continue;
        Samples s;
        bool samePixels = true;
        const int n = size.width() == 8096 ? bigRounds : rounds;
        for (int i = 0; i < n; ++i) {
            if (!round(kind, size, i % 2 == 0, s, samePixels)) {
                out << "export failed at " << size.width() << " x " << size.height() << "\n";
                return 1;
            }
        }
        out << QStringLiteral("%1 region %2 x %3 (banded writer from %4 pixels), %5 rounds, %6\n")
                   .arg(kind == TextRegion ? "text" : "picture").arg(size.width()).arg(size.height()).arg(bandedPngPixels()).arg(n)
                   .arg(QString::fromStdString(benchMachine()));
        for (const char *what : order) {
            const bool count = QByteArray(what).startsWith("text renders");
            if ((count && kind != TextRegion) || s[what].empty())
                continue;
            const bool mb = QByteArray(what).startsWith("file MB");
            out << QStringLiteral("  %1 %2%3\n").arg(QLatin1String(what), -24)
                       .arg(QString::fromStdString(benchText(benchSpread(s[what]), mb || count ? (count ? 0 : 2) : 1)))
                       .arg(mb || count ? QString() : QStringLiteral(" ms"));
        }
        out << "  both files decode to the same pixels: " << (samePixels ? "yes" : "no") << "\n";
        out.flush();
        allSame = allSame && samePixels;
    }
    return allSame ? 0 : 1;
}
