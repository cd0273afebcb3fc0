#include "pictureprep.h"

#include "signresolution.h"
#include "appthreads.h"
#include "testhook.h"

#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledprogram.h"
#include "cledclockwidget.h"
#include "cledcountwidget.h"
#include "cledscreen.h"
#include "cledtable.h"
#include "cledtextwidget.h"
#include "leddownfolder.h"
#include "picturereader.h"
#include "pngbands.h"
#include "screenpreprun.h"
#include "workwatch.h"

#include <QFont>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QThreadPool>

namespace {

// Whether a picture with an alpha channel uses it, as the pixmap's choice of format judges it: a
// colour table by its colours, 16-bit alpha at full precision, anything else by its 8-bit alpha.
bool hasAlphaPixels(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        for (const QRgb c : image.colorTable()) {
            if (qAlpha(c) != 255)
                return true;
        }
        return false;
    case QImage::Format_Alpha8:
        return true;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const quint16 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (line[4 * x + 3] != 0xFFFF)
                    return true;
            }
        }
        return false;
    default:
        break;
    }
    const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

// Everything the made file depends on besides the decoder: the bytes (by digest), the size, the
// pixmap formats, the writer and the folder it lies in.
QString outputKey(const QString &md5, const QSize &bound, const PixmapFormats &formats, qint64 banded, const QString &dir)
{
    return QStringLiteral("%1 %2x%3 %4/%5 %6 %7")
        .arg(md5)
        .arg(bound.width())
        .arg(bound.height())
        .arg(int(formats.opaque))
        .arg(int(formats.alpha))
        .arg(banded)
        .arg(dir);
}

// The made files by outputKey; only the application's thread reads and writes it.
QHash<QString, QString> &madeFiles()
{
    static QHash<QString, QString> made;
    return made;
}

QString jobKey(const PicturePrepJob &job)
{
    return outputKey(job.source, job.bound, job.formats, job.bandedPixels, job.dir);
}

QString absoluteDownDir()
{
    return QDir(gDownDir).absolutePath() + QLatin1Char('/');
}

} // namespace

PixmapFormats pixmapFormats()
{
    PixmapFormats formats;
    QImage opaque(1, 1, QImage::Format_RGB888);
    opaque.fill(Qt::black);
    formats.opaque = QPixmap::fromImage(opaque).toImage().format();
    QImage clear(1, 1, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    formats.alpha = QPixmap::fromImage(clear).toImage().format();
    return formats;
}

QImage asPixmapImage(const QImage &image, const PixmapFormats &formats)
{
    if (image.isNull())
        return QImage();
    QImage::Format format;
    if (image.depth() == 1)
        format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    else if (!image.hasAlphaChannel() || !hasAlphaPixels(image))
        format = formats.opaque;
    else
        format = formats.alpha;
    // An opaque picture in a 32-bit format with alpha is taken as it is, its alpha bytes kept.
    if (format == QImage::Format_RGB32
        && (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)) {
        QImage same = image;
        same.reinterpretAsFormat(QImage::Format_RGB32);
        return same;
    }
    return image.convertToFormat(format);
}

namespace {
// Read on the workers while a test sets it.
CTestHook<const QString &, PicturePrepStep> gStepHook;

void reachedStep(const QString &source, PicturePrepStep step)
{
    gStepHook(source, step);
}
} // namespace

void setPicturePrepHook(const std::function<void(const QString &source, PicturePrepStep step)> &hook)
{
    gStepHook = hook;
}

PicturePrepResult makePicturePrep(const PicturePrepJob &job)
{
    PicturePrepResult result;
    reachedStep(job.source, PicturePrepStep::Begun);
    result.before = fileStampOf(job.source);
    if (result.before.size < 0)
        return result;
    result.settled = QDateTime::currentMSecsSinceEpoch() - result.before.mtimeNs / 1000000 >= 2000;
    // The header first: a refused size or a file that is no picture is never read whole.
    const PictureInfo probe = probePicture(job.source);
    if (probe.status != PictureStatus::Ok || probe.format == "gif") {
        // Judged: while the file stays as it is, nothing is made of it and it is not asked for
        // again (a size waiting for it would otherwise ask for it without end).
        if (probe.status != PictureStatus::Missing)
            result.after = fileStampOf(job.source);
        return result;
    }
    QFile file(job.source);
    if (!openRegularFile(file))
        return result;
    // Decoding and encoding a photograph take seconds of every core at the largest size: a job
    // given up meanwhile (its window closed) stops between its steps and within the slow ones,
    // and the next project's jobs start sooner.
    WorkWatch decoding;
    decoding.stop = downWriteStop();
    QByteArray bytes;
    if (file.size() < (qint64(1) << 30))
        bytes.reserve(int(file.size()));
    Md5Hasher hash;
    constexpr qint64 Piece = 1 << 20;
    for (;;) {
        if (decoding.stopped())
            return result;
        const QByteArray piece = file.read(Piece);
        if (piece.isEmpty())
            break;
        hash.addData(piece.constData(), piece.size());
        bytes += piece;
    }
    const bool whole = file.error() == QFileDevice::NoError;
    file.close();
    if (!whole)
        return result;
    result.md5 = QString::fromLatin1(hash.result().toHex());
    if (!downWritesOpen())
        return result;
    // Decoded from the bytes just hashed, so the digest names exactly what was decoded.
    decoding.underWay = [&job] { reachedStep(job.source, PicturePrepStep::Decoding); };
    PictureInfo info;
    QImage picture = readPictureData(bytes, job.bound, &info, decoding);
    bytes = QByteArray();
    if (picture.isNull() && !decoding.stopped() && info.status != PictureStatus::Ok) {
        // Damaged or cut short: judged as a file that is no picture is.
        result.after = fileStampOf(job.source);
        return result;
    }
    if (picture.isNull() || info.format == "gif" || !downWritesOpen())
        return result;
    const QImage stored = asPixmapImage(picture, job.formats);
    picture = QImage();
    if (!downWritesOpen())
        return result;
    WorkWatch encoding;
    encoding.stop = decoding.stop;
    encoding.underWay = [&job] { reachedStep(job.source, PicturePrepStep::Encoding); };
    const QByteArray png = pngBytesForDown(stored, job.bandedPixels, encoding);
    if (encoding.stopped())
        return result;
    reachedStep(job.source, PicturePrepStep::Encoded);
    result.name = storePngInDown(png, job.dir);
    result.after = fileStampOf(job.source);
    return result;
}

QString preparedPicture(const QString &sourceMd5, const QSize &bound, const QString &dir)
{
    const QHash<QString, QString> &made = madeFiles();
    if (made.isEmpty() || sourceMd5.isEmpty())
        return QString();
    const QString absDir = QDir(dir).absolutePath() + QLatin1Char('/');
    const QString name = made.value(outputKey(sourceMd5, bound, pixmapFormats(), bandedPngPixels(), absDir));
    return !name.isEmpty() && isWholeDownFile(absDir, name) ? name : QString();
}

QString preparedPictureOf(const QString &source, const QSize &bound, const QString &dir)
{
    if (madeFiles().isEmpty() || source.isEmpty())
        return QString();
    return preparedPicture(sourceMd5Hex(source), bound, dir);
}

namespace {
QPointer<CPicturePrep> gPrep;

// One picture at a time: each needs hundreds of megabytes at the largest size, and its encoding
// spreads over every core by itself. The application's end stops it first (stopWork): a text is
// drawn with the application's fonts.
CWorkerPool gPrepPool(1, 30000, &CPicturePrep::stopWork);

// Drops the jobs queued and waits for the one under way.
void dropQueuedAndWait()
{
    if (QThreadPool *pool = gPrepPool.pool(false)) {
        pool->clear();
        pool->waitForDone();
    }
}
} // namespace

void CPicturePrep::stopWork()
{
    if (!gPrep)
        return;
    gPrep->m_stopping = true;
    dropQueuedAndWait();
}

void CPicturePrep::startJob(std::function<void()> job)
{
    // Without a pool the application is ending: nothing is made any more.
    if (QThreadPool *pool = gPrepPool.pool())
        pool->start(std::move(job));
}

CPicturePrep *CPicturePrep::instance()
{
    QPointer<CPicturePrep> &prep = gPrep;
    if (!prep) {
        // Its timers and the screens it asks about belong to the window's thread.
        onWindowThread("CPicturePrep::instance()");
        prep = new CPicturePrep;
        // Gone with the application, waiting for a job under way.
        if (QCoreApplication *app = QCoreApplication::instance())
            prep->setParent(app);
    }
    return prep;
}

CPicturePrep::CPicturePrep()
{
    m_turnTimer = new QTimer(this);
    m_turnTimer->setSingleShot(true);
    connect(m_turnTimer, &QTimer::timeout, this, &CPicturePrep::prepareNextTurn);
    // Text jobs convert point sizes for the signs in the worker; what the desktop's screens are is
    // read here, in the window's thread, where Qt's screens may be asked.
    signFont(signDefaultFont());
}

CPicturePrep::~CPicturePrep()
{
    m_stopping = true;
    dropQueuedAndWait();
}

bool CPicturePrep::prepare(const QString &source, const QSize &bound, QObject *owner)
{
    if (source.isEmpty() || !bound.isValid() || bound.isEmpty())
        return false;
    PicturePrepJob job;
    job.source = QFileInfo(source).absoluteFilePath();
    job.bound = bound;
    job.dir = absoluteDownDir();
    job.formats = pixmapFormats();
    job.bandedPixels = bandedPngPixels();
    const FileStamp stamp = fileStampOf(job.source);
    if (stamp.size < 0)
        return false;
    const QString key = jobKey(job);
    const auto known = m_queued.constFind(key);
    // A made file is trusted while it is the file this run wrote or checked, unchanged (its digest
    // record holds); one cut short or changed since is made again.
    if (known != m_queued.constEnd() && known->stamp == stamp
        && (!known->done || known->name.isEmpty()
            || (QFileInfo(job.dir + known->name).isFile()
                && knownFileDigest(job.dir + known->name) == known->name.section(QLatin1Char('.'), 0, 0)))) {
        if (!known->done)
            wantedBy(known->seq, owner);
        return !known->done;
    }
    // GIFs go out as they are: the export copies them.
    if (isGifFile(job.source)) {
        m_queued.insert(key, Queued{stamp, 0, QString(), true});
        return false;
    }
    const quint64 seq = ++m_seq;
    m_queued.insert(key, Queued{stamp, seq, QString(), false});
    m_pending.emplace(seq, key);
    const auto gate = std::make_shared<DownWriteGate>();
    m_pictureJobs.emplace(seq, PictureJob{gate, {}, false});
    wantedBy(seq, owner);
    startJob([this, seq, job, gate] {
        DownWriteScope scope(gate.get());
        const PicturePrepResult result = m_stopping || !gate->isOpen() ? PicturePrepResult() : makePicturePrep(job);
        QMetaObject::invokeMethod(this, [this, seq, job, result] { takeIn(seq, job, result); }, Qt::QueuedConnection);
    });
    return true;
}

void CPicturePrep::wantedBy(quint64 seq, QObject *owner)
{
    const auto job = m_pictureJobs.find(seq);
    if (job == m_pictureJobs.end())
        return;
    if (!owner) {
        job->second.unowned = true;
        return;
    }
    job->second.owners.insert(owner);
    const auto watch = m_owners.find(owner);
    if (watch != m_owners.end()) {
        watch->jobs.insert(seq);
        return;
    }
    const QObject *key = owner;
    m_owners.insert(key, OwnerWatch{connect(owner, &QObject::destroyed, this, [this, key] { ownerGone(key); }), {seq}});
}

void CPicturePrep::ownerGone(const QObject *owner)
{
    const OwnerWatch watch = m_owners.take(owner);
    bool given = false;
    for (const quint64 seq : watch.jobs) {
        const auto job = m_pictureJobs.find(seq);
        if (job == m_pictureJobs.end())
            continue;
        job->second.owners.remove(owner);
        if (job->second.unowned || !job->second.owners.isEmpty())
            continue;
        // Waits for a file being written, so that nothing reaches down/ once this returns.
        job->second.gate->close();
        m_pictureJobs.erase(job);
        const auto pending = m_pending.find(seq);
        if (pending == m_pending.end())
            continue;
        // The next prepare of the file queues it anew; the worker's result, if any, is not taken in.
        const auto queued = m_queued.find(pending->second);
        if (queued != m_queued.end() && queued->seq == seq)
            m_queued.erase(queued);
        m_pending.erase(pending);
        given = true;
    }
    // From the event loop: the owner goes from inside whatever deletes it.
    if (given)
        QMetaObject::invokeMethod(this, [this] { runWaiters(); }, Qt::QueuedConnection);
}

void CPicturePrep::releaseOwners(quint64 seq)
{
    const auto job = m_pictureJobs.find(seq);
    if (job == m_pictureJobs.end())
        return;
    for (const QObject *owner : qAsConst(job->second.owners)) {
        const auto watch = m_owners.find(owner);
        if (watch == m_owners.end())
            continue;
        watch->jobs.remove(seq);
        if (watch->jobs.isEmpty()) {
            disconnect(watch->gone);
            m_owners.erase(watch);
        }
    }
    m_pictureJobs.erase(job);
}

int CPicturePrep::prepareScreen(CLedScreen *screen)
{
    if (screen && m_turns && m_turns->screen() == screen) {
        m_turns.reset();
        m_turnTimer->stop();
    }
    int making = 0;
    if (screen) {
        for (CLedProgram *program : qAsConst(*screen->programs))
            making += prepareProgram(program);
    }
    return making;
}

void CPicturePrep::prepareScreenInTurns(CLedScreen *screen)
{
    if (!screen || screen->programs->size() <= WholeScreenPrograms) {
        prepareScreen(screen);
        return;
    }
    // Another screen's turns are not given up: each step asks for its own project.
    if (m_turns && m_turns->screen() && m_turns->screen() != screen)
        prepareScreen(m_turns->screen());
    // Programs added or removed later come with a step of their own, which starts over.
    m_turns = std::make_shared<ScreenPrepRun>(screen);
    m_turnTimer->start(0);
}

void CPicturePrep::prepareProgramsInTurns(CLedScreen *screen, const QVector<CLedProgram *> &programs)
{
    if (!screen || programs.isEmpty())
        return;
    if (m_turns && m_turns->screen() == screen && !m_turns->done()) {
        m_turns->add(programs);
        return;
    }
    if (programs.size() <= WholeScreenPrograms) {
        for (CLedProgram *program : programs)
            prepareProgram(program);
        return;
    }
    if (m_turns && m_turns->screen() && m_turns->screen() != screen)
        prepareScreen(m_turns->screen());
    m_turns = std::make_shared<ScreenPrepRun>(screen, programs);
    m_turnTimer->start(0);
}

bool CPicturePrep::preparingInTurns() const
{
    return m_turns && !m_turns->done();
}

void CPicturePrep::prepareNextTurn()
{
    // About a frame's worth of regions a turn, at least one program.
    constexpr int TurnMs = 10;
    if (!m_turns)
        return;
    if (m_turns->step(TurnMs))
        m_turns.reset();
    else
        m_turnTimer->start(0);
}

int CPicturePrep::prepareProgram(CLedProgram *program)
{
    if (!program)
        return 0;
    int making = 0;
    // A background picture is stored at the program's size, as a picture region at its bound;
    // the other background kinds store no picture of the file.
    if (program->bgModel == 1 && !program->bg_graphicName.isEmpty() && QFileInfo(program->bg_graphicName).isFile())
        making += prepare(program->bg_graphicName, program->size(), program) ? 1 : 0;
    for (CLedRegion *region : qAsConst(*program->regions))
        making += prepareRegion(region);
    return making;
}

int CPicturePrep::prepareRegion(CLedRegion *region)
{
    if (region && region->type == LED_Type_Text) {
        auto *text = qobject_cast<CLedTextWidget *>(region->itemWidget);
        return text && prepareText(text) ? 1 : 0;
    }
    if (region && region->type == LED_Type_Clock) {
        auto *clock = qobject_cast<CLedClockWidget *>(region->itemWidget);
        return clock && prepareClock(clock) ? 1 : 0;
    }
    if (region && (region->type == LED_Type_Timing || region->type == LED_Type_Temp || region->type == LED_Type_Humid)) {
        auto *count = qobject_cast<CLedCountWidget *>(region->itemWidget);
        return count && prepareCount(count) ? 1 : 0;
    }
    if (region && region->type == LED_Type_Table) {
        auto *table = qobject_cast<CLedTableWidget *>(region->itemWidget);
        return table && prepareTable(table) ? 1 : 0;
    }
    auto *graphic = region && region->type == LED_Type_Graphic ? dynamic_cast<CLedGraphic *>(region) : nullptr;
    if (!graphic || !graphic->graphicWidget())
        return 0;
    int making = 0;
    const QSize bound = graphic->downBound();
    for (const CLedGraphicInfo *info : qAsConst(*graphic->graphicWidget()->graphicList)) {
        if (info && prepare(info->SrcFile, bound, graphic->graphicWidget()))
            ++making;
    }
    return making;
}

bool CPicturePrep::prepareText(CLedTextWidget *widget)
{
    TextPictureJob job;
    if (!widget || !widget->aheadJob(&job, m_seq + 1))
        return false;
    const quint64 seq = ++m_seq;
    // Keyed apart from any picture's job key, which is never empty.
    m_pending.emplace(seq, QString());
    m_textTargets.emplace(seq, QPointer<CLedTextWidget>(widget));
    const QString file = widget->m_TextFile;
    const std::shared_ptr<DownWriteGate> gate = gateOf(widget);
    startJob([this, seq, job, file, gate] {
        DownWriteScope scope(gate.get());
        const TextPictureResult result = m_stopping || !gate->isOpen() ? TextPictureResult() : makeTextPicture(job);
        QMetaObject::invokeMethod(this, [this, seq, file, result] { takeInText(seq, file, result); }, Qt::QueuedConnection);
    });
    return true;
}

bool CPicturePrep::prepareTable(CLedTableWidget *widget)
{
    if (!widget)
        return false;
    // A wait for this table's render still pending: the job, once there is one, takes its number.
    quint64 waiting = 0;
    const auto wait = m_tableWaits.constFind(widget);
    if (wait != m_tableWaits.constEnd() && m_pending.count(wait->seq))
        waiting = wait->seq;
    else if (wait != m_tableWaits.constEnd())
        dropTableWait(widget);
    TablePictureJob job;
    const quint64 seq = waiting ? waiting : m_seq + 1;
    switch (widget->aheadTableJob(&job, seq)) {
    case CLedTableWidget::AheadStep::RenderDue:
        if (!waiting) {
            ++m_seq;
            m_pending.emplace(seq, QString());
            // A region deleted before its render is shown ends the wait.
            const QObject *key = widget;
            m_tableWaits.insert(key, TableWait{seq, connect(widget, &QObject::destroyed, this, [this, key] {
                                                   dropTableWait(key);
                                               })});
        }
        return true;
    case CLedTableWidget::AheadStep::Making:
        if (waiting)
            dropTableWait(widget);
        return true;
    case CLedTableWidget::AheadStep::None:
        if (waiting)
            dropTableWait(widget);
        return false;
    case CLedTableWidget::AheadStep::Queue:
        break;
    }
    if (waiting) {
        disconnect(m_tableWaits.value(widget).gone);
        m_tableWaits.remove(widget);
    } else {
        ++m_seq;
        m_pending.emplace(seq, QString());
    }
    m_tableTargets.emplace(seq, QPointer<CLedTableWidget>(widget));
    const std::shared_ptr<DownWriteGate> gate = gateOf(widget);
    startJob([this, seq, job, gate] {
        DownWriteScope scope(gate.get());
        const TextPictureResult result = m_stopping || !gate->isOpen() ? TextPictureResult() : makeTablePicture(job);
        QMetaObject::invokeMethod(this, [this, seq, result] { takeInTable(seq, result); }, Qt::QueuedConnection);
    });
    return true;
}

std::shared_ptr<DownWriteGate> CPicturePrep::gateOf(QObject *widget)
{
    std::shared_ptr<DownWriteGate> &gate = m_gates[widget];
    if (!gate) {
        gate = std::make_shared<DownWriteGate>();
        const QObject *key = widget;
        connect(widget, &QObject::destroyed, this, [this, key] {
            if (const std::shared_ptr<DownWriteGate> gone = m_gates.take(key))
                gone->close();
        });
    }
    return gate;
}

void CPicturePrep::dropTableWait(const QObject *widget)
{
    const auto wait = m_tableWaits.find(widget);
    if (wait == m_tableWaits.end())
        return;
    disconnect(wait->gone);
    const quint64 seq = wait->seq;
    m_tableWaits.erase(wait);
    if (!m_pending.erase(seq))
        return;
    // From the event loop: this may be called from inside whatever asked for the table.
    QMetaObject::invokeMethod(this, [this] { runWaiters(); }, Qt::QueuedConnection);
}

void CPicturePrep::takeInTable(quint64 seq, const TextPictureResult &result)
{
    const auto pending = m_pending.find(seq);
    if (pending == m_pending.end())
        return;
    m_pending.erase(pending);
    const auto target = m_tableTargets.find(seq);
    // A region deleted meanwhile takes nothing, and its worker stored nothing after it went.
    if (target != m_tableTargets.end()) {
        if (target->second)
            target->second->takeAheadTable(seq, result);
        m_tableTargets.erase(target);
    }
    emit prepared(QString(), result.name);
    runWaiters();
}

bool CPicturePrep::prepareClock(CLedClockWidget *widget)
{
    ClockPictureJob job;
    if (!widget || !widget->aheadJob(&job, m_seq + 1))
        return false;
    const quint64 seq = ++m_seq;
    m_pending.emplace(seq, QString());
    m_clockTargets.emplace(seq, QPointer<CLedClockWidget>(widget));
    const std::shared_ptr<DownWriteGate> gate = gateOf(widget);
    startJob([this, seq, job, gate] {
        DownWriteScope scope(gate.get());
        const ClockPictureResult result = m_stopping || !gate->isOpen() ? ClockPictureResult() : makeClockPictures(job);
        QMetaObject::invokeMethod(this, [this, seq, result] { takeInClock(seq, result); }, Qt::QueuedConnection);
    });
    return true;
}

void CPicturePrep::takeInClock(quint64 seq, const ClockPictureResult &result)
{
    const auto pending = m_pending.find(seq);
    if (pending == m_pending.end())
        return;
    m_pending.erase(pending);
    const auto target = m_clockTargets.find(seq);
    // A region deleted meanwhile takes nothing, and its worker stored nothing after it went.
    if (target != m_clockTargets.end()) {
        if (target->second)
            target->second->takeAhead(seq, result);
        m_clockTargets.erase(target);
    }
    emit prepared(QString(), result.plate);
    runWaiters();
}

bool CPicturePrep::prepareCount(CLedCountWidget *widget)
{
    CountPictureJob job;
    if (!widget || !widget->aheadJob(&job, m_seq + 1))
        return false;
    const quint64 seq = ++m_seq;
    m_pending.emplace(seq, QString());
    m_countTargets.emplace(seq, QPointer<CLedCountWidget>(widget));
    const std::shared_ptr<DownWriteGate> gate = gateOf(widget);
    startJob([this, seq, job, gate] {
        DownWriteScope scope(gate.get());
        const CountPictureResult result = m_stopping || !gate->isOpen() ? CountPictureResult() : makeCountPictures(job);
        QMetaObject::invokeMethod(this, [this, seq, result] { takeInCount(seq, result); }, Qt::QueuedConnection);
    });
    return true;
}

void CPicturePrep::takeInCount(quint64 seq, const CountPictureResult &result)
{
    const auto pending = m_pending.find(seq);
    if (pending == m_pending.end())
        return;
    m_pending.erase(pending);
    const auto target = m_countTargets.find(seq);
    // A region deleted meanwhile takes nothing, and its worker stored nothing after it went.
    if (target != m_countTargets.end()) {
        if (target->second)
            target->second->takeAhead(seq, result);
        m_countTargets.erase(target);
    }
    emit prepared(QString(), result.front);
    runWaiters();
}

void CPicturePrep::takeInText(quint64 seq, const QString &file, const TextPictureResult &result)
{
    const auto pending = m_pending.find(seq);
    if (pending == m_pending.end())
        return;
    m_pending.erase(pending);
    const auto target = m_textTargets.find(seq);
    // A region deleted meanwhile takes nothing, and its worker stored nothing after it went.
    if (target != m_textTargets.end()) {
        if (target->second)
            target->second->takeAhead(seq, result);
        m_textTargets.erase(target);
    }
    emit prepared(file, result.name);
    runWaiters();
}

void CPicturePrep::whenDone(QObject *context, const std::function<void()> &then)
{
    Waiter waiter{++m_lastWaiter, m_seq, context, then, {}};
    // What then holds (a Send's busy state, say) goes with its context, not when the jobs are in:
    // a photograph may take seconds after the window that waited for it has closed.
    if (context) {
        const quint64 id = waiter.id;
        waiter.gone = connect(context, &QObject::destroyed, this, [this, id] { dropWaiter(id); });
    }
    m_waiters << waiter;
    QMetaObject::invokeMethod(this, [this] { runWaiters(); }, Qt::QueuedConnection);
}

void CPicturePrep::dropWaiter(quint64 id)
{
    // Taken out of the list before it is freed: what it held may queue work as it goes.
    std::function<void()> dropped;
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
        if (it->id == id) {
            dropped = std::move(it->then);
            m_waiters.erase(it);
            break;
        }
    }
}

void CPicturePrep::forget()
{
    dropQueuedAndWait();
    // Results already posted find their jobs gone and are dropped.
    m_pending.clear();
    m_textTargets.clear();
    m_tableTargets.clear();
    for (const TableWait &wait : qAsConst(m_tableWaits))
        disconnect(wait.gone);
    m_tableWaits.clear();
    m_clockTargets.clear();
    m_countTargets.clear();
    for (const OwnerWatch &watch : qAsConst(m_owners))
        disconnect(watch.gone);
    m_owners.clear();
    m_pictureJobs.clear();
    ++m_generation;
    m_queued.clear();
    madeFiles().clear();
    runWaiters();
}

void CPicturePrep::takeIn(quint64 seq, const PicturePrepJob &job, const PicturePrepResult &result)
{
    const auto pending = m_pending.find(seq);
    if (pending == m_pending.end())
        return;
    const QString key = pending->second;
    m_pending.erase(pending);
    releaseOwners(seq);
    if (!result.md5.isEmpty() && !result.name.isEmpty())
        madeFiles().insert(outputKey(result.md5, job.bound, job.formats, job.bandedPixels, job.dir), result.name);
    const auto queued = m_queued.find(key);
    if (queued != m_queued.end() && queued->seq == seq) {
        // A file that changed after it was queued or while it was read is queued again by the
        // next prepare.
        if (queued->stamp == result.before && result.before == result.after) {
            queued->done = true;
            queued->name = result.name;
        } else {
            m_queued.erase(queued);
        }
    }
    // Kept for the next runs too, when it was made under the writer and in the folder they use.
    if (job.bandedPixels == bandedPngPixels() && job.dir == absoluteDownDir())
        keepPreparedRendering(job.source, result.before, result.after, result.settled, result.md5, job.bound, result.name);
    emit prepared(job.source, result.name);
    emit picturePrepared(job.source, result.name);
    runWaiters();
}

void CPicturePrep::runWaiters()
{
    const quint64 lowest = m_pending.empty() ? m_seq + 1 : m_pending.begin()->first;
    QList<Waiter> ready;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (it->upTo < lowest) {
            disconnect(it->gone);
            ready << *it;
            it = m_waiters.erase(it);
        } else {
            ++it;
        }
    }
    for (const Waiter &w : qAsConst(ready)) {
        if (w.context && w.then)
            w.then();
    }
}
