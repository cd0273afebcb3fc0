#include "leddownfolder.h"

#include "filehelpers.h"
#include "pngbands.h"
#include "signresolution.h"

#include <QColor>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSize>
#include <QTemporaryFile>
#include "appthreads.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

const QString gDownDir = QStringLiteral("down/");

namespace {

// A stamp only for a source file old enough to be trusted (size -1 otherwise): a rewrite within the
// file system clock's resolution of the moment it was hashed could otherwise go unnoticed. One look
// at the file, and the ages compared in UTC: a re-export takes a stamp of every file it names, and
// a local time would consult the time zone each time.
FileStamp stampOf(const QFileInfo &info)
{
    const FileStamp stamp = fileStampOf(info.absoluteFilePath());
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (stamp.size < 0 || nowMs - stamp.mtimeNs / 1000000 < 2000)
        return FileStamp();
    return stamp;
}

void rememberDigest(const QFileInfo &info, const QString &md5)
{
    const FileStamp stamp = stampOf(info);
    if (stamp.size < 0 || md5.isEmpty())
        return;
    keepFileRecord(FileRecord::SourceDigest, info.absoluteFilePath(), stamp, md5);
}

QString rememberedDigest(const QFileInfo &info)
{
    const FileStamp stamp = stampOf(info);
    if (stamp.size < 0)
        return QString();
    return keptFileRecord(FileRecord::SourceDigest, info.absoluteFilePath(), stamp);
}

QString renderingValue(const QSize &size, const QString &name)
{
    return QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(name);
}

// The suffix that names a copy: the text after the last "." of the file name, empty without one.
QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix();
}

// A file that lies under a content name but does not hold that content (cut short by a crash,
// changed by hand) is no copy: it is replaced, or it would keep the sending refused for good.
bool holdsDigest(const QString &path, const QString &md5)
{
    if (!QFile::exists(path))
        return false;
    if (fileHoldsDigest(path, md5))
        return true;
    qDebug() << "copyResToDown: replacing a copy whose bytes do not match its name" << path;
    return false;
}

// copyResToDown for a source whose digest is not known yet: the bytes go into a temporary file in
// dir while they are hashed; the file then takes the content's name, or goes when that name is
// there already. A source that cannot be read leaves name as it is.
void copyHashing(const QString &src, const QFileInfo &info, QString &name, const QString &dir,
                 const QString &suffix)
{
    QTemporaryFile tmp(dir + QStringLiteral(".copy-XXXXXX"));
    bool written = tmp.open();
    Md5Hasher hash;
    if (!streamFile(src, written ? tmp.handle() : -1, &hash, written))
        return;
    const QString md5 = QString::fromLatin1(hash.result().toHex());
    rememberDigest(info, md5);
    const QString newName = md5 + QLatin1Char('.') + suffix;
    if (!name.isEmpty() && name == newName)
        return;
    name.clear();
    if (holdsDigest(dir + newName, md5)) {
        name = newName;
        return;
    }
    // On disk before it takes the content's name, as QSaveFile does for the other copies: after a
    // crash a name never stands for fewer bytes than it names.
    if (written)
        written = tmp.flush() && ::fdatasync(tmp.handle()) == 0;
    if (written) {
        // A damaged file under the name goes first: a rename does not replace it.
        if (QFile::exists(dir + newName))
            QFile::remove(dir + newName);
        if (tmp.rename(dir + newName)) {
            tmp.setAutoRemove(false);
            // A temporary file is private to its owner; the copy is as readable as any other.
            QFile::setPermissions(dir + newName, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            rememberFileDigest(dir + newName, md5);
            name = newName;
            return;
        }
    }
    qDebug() << "copyResToDown: cannot copy" << src << "to" << dir + newName;
}

} // namespace

QString fileMd5Hex(const QString &path)
{
    return QString::fromLatin1(getFileMd5(path).toHex());
}

bool fileHoldsDigest(const QString &path, const QString &md5)
{
    if (md5.isEmpty())
        return false;
    if (knownFileDigest(path) == md5)
        return true;
    const QString have = fileMd5Hex(path);
    if (have.isEmpty())
        return false;
    rememberFileDigest(path, have);
    return have == md5;
}

QString sourceMd5Hex(const QString &path)
{
    const QFileInfo info(path);
    QString md5 = rememberedDigest(info);
    if (md5.isEmpty()) {
        md5 = fileMd5Hex(path);
        rememberDigest(info, md5);
    }
    return md5;
}

QString renderedFromSource(const QString &source, const QSize &size, const QString &dir)
{
    const QFileInfo info(source);
    const FileStamp stamp = stampOf(info);
    if (stamp.size < 0)
        return QString();
    const QString kept = keptFileRecord(FileRecord::Rendering, info.absoluteFilePath(), stamp);
    const QString prefix = renderingValue(size, QString());
    if (!kept.startsWith(prefix))
        return QString();
    const QString name = kept.mid(prefix.size());
    return isWholeDownFile(dir, name) ? name : QString();
}

void rememberRendered(const QString &source, const QSize &size, const QString &name)
{
    const QFileInfo info(source);
    const FileStamp stamp = stampOf(info);
    if (stamp.size < 0 || name.isEmpty())
        return;
    keepFileRecord(FileRecord::Rendering, info.absoluteFilePath(), stamp, renderingValue(size, name));
}

void keepPreparedRendering(const QString &source, const FileStamp &before, const FileStamp &after, bool settled,
                           const QString &md5, const QSize &size, const QString &name)
{
    if (!settled || before.size < 0 || !(before == after) || md5.isEmpty() || name.isEmpty())
        return;
    const QString path = QFileInfo(source).absoluteFilePath();
    keepFileRecord(FileRecord::SourceDigest, path, before, md5);
    keepFileRecord(FileRecord::Rendering, path, before, renderingValue(size, name));
}

bool isWholeDownFile(const QString &dir, const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot != 32 || !isBareFileName(name) || !QFileInfo(dir + name).isFile())
        return false;
    const QString md5 = name.left(dot);
    for (const QChar c : md5) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    }
    if (fileHoldsDigest(dir + name, md5))
        return true;
    qDebug() << "a file in the download folder does not hold what its name says:" << dir + name;
    return false;
}

bool isBareFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString bareFileName(const QString &name, const char *what)
{
    if (name.isEmpty() || isBareFileName(name))
        return name;
    qDebug() << "dropped a file name that is not a bare name:" << what << name;
    return QString();
}

QString storeImageInDown(const QImage &image, const QString &dir)
{
    // A picture of the largest screens goes through the banded writer: Qt's would hold the
    // window for seconds.
    return storePngInDown(pngBytesForDown(image), dir);
}

namespace {
thread_local DownWriteGate *tDownWriteGate = nullptr;
} // namespace

void DownWriteGate::close()
{
    // First, so that a store under way gives up instead of being waited for to its end.
    m_closing = true;
    QMutexLocker locker(&m_lock);
    m_open = false;
}

bool DownWriteGate::isOpen() const
{
    return !m_closing.load();
}

DownWriteScope::DownWriteScope(DownWriteGate *gate) : m_previous(tDownWriteGate)
{
    tDownWriteGate = gate;
}

DownWriteScope::~DownWriteScope()
{
    tDownWriteGate = m_previous;
}

bool downWritesOpen()
{
    const DownWriteGate *gate = tDownWriteGate;
    return !gate || gate->isOpen();
}

const std::atomic<bool> *downWriteStop()
{
    const DownWriteGate *gate = tDownWriteGate;
    return gate ? gate->closing() : nullptr;
}

QString storePngInDown(const QByteArray &png, const QString &dir)
{
    DownWriteGate *gate = tDownWriteGate;
    if (png.isEmpty() || (gate && gate->m_closing.load()))
        return QString();
    // The name of a large picture takes a tenth of a second and more to hash: a gate closing
    // meanwhile stops it too.
    Md5Hasher hash;
    constexpr int HashPiece = 4 << 20;
    for (int at = 0; at < png.size(); at += HashPiece) {
        if (gate && gate->m_closing.load())
            return QString();
        hash.addData(png.constData() + at, qMin(HashPiece, png.size() - at));
    }
    const QString md5 = QString::fromLatin1(hash.result().toHex());
    const QString name = md5 + QStringLiteral(".png");
    // Held through the write, so that a gate closed meanwhile waits for it and none follows.
    QMutexLocker locker(gate ? &gate->m_lock : nullptr);
    if (gate && !gate->m_open)
        return QString();
    // The same bytes are there already under their name; a damaged file under it is replaced.
    if (QFileInfo(dir + name).isFile() && fileHoldsDigest(dir + name, md5))
        return name;
    QSaveFile file(dir + name);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << Q_FUNC_INFO << "cannot write" << dir + name;
        return QString();
    }
    // A megabyte at a time, so that a gate closing meanwhile is not kept waiting for a large
    // picture's whole write: the unfinished file is dropped, never named.
    constexpr qint64 Piece = 1 << 20;
    for (qint64 at = 0; at < png.size(); at += Piece) {
        if (gate && gate->m_closing.load()) {
            file.cancelWriting();
            return QString();
        }
        const qint64 n = qMin(Piece, qint64(png.size()) - at);
        if (file.write(png.constData() + at, n) != n) {
            file.cancelWriting();
            qDebug() << Q_FUNC_INFO << "cannot write" << dir + name;
            return QString();
        }
    }
    if (gate && gate->m_closing.load()) {
        file.cancelWriting();
        return QString();
    }
    if (!commitSaveFile(file)) {
        qDebug() << Q_FUNC_INFO << "cannot write" << dir + name;
        return QString();
    }
    rememberFileDigest(dir + name, md5);
    return name;
}

QString savePixmapToDown(const QPixmap *pixmap, const QString &dir)
{
    if (!pixmap || pixmap->isNull())
        return QString();
    // A pixmap is saved as the picture it holds: the same bytes either way.
    return storeImageInDown(pixmap->toImage(), dir);
}

namespace {

// Gives the temporary copy tmp in folder the name it is bound for, once its bytes are on disk. A
// file under that name that holds the bytes already stays and tmp goes; a different file is
// replaced; a folder or link under the name is left alone (false).
bool settleCopy(QTemporaryFile &tmp, const QString &folder, const QString &name, const QString &md5)
{
    const QString target = folder + name;
    const QFileInfo there(target);
    if (there.isSymLink() || (there.exists() && !there.isFile()))
        return false;
    if (there.exists() && fileHoldsDigest(target, md5))
        return true;
    if (!tmp.flush() || ::fdatasync(tmp.handle()) != 0)
        return false;
    // rename(2) puts the new file in place of a damaged one at once.
    if (::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    tmp.setAutoRemove(false);
    // A temporary file is private to its owner; the copy is as readable as any other.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ReadOther);
    rememberFileDigest(target, md5);
    return true;
}

struct PrepOutcome
{
    FileStamp before;
    QString md5;  // Copy, Hash
    QString name; // Png
};

void runPrepJob(const DownPrepJob &job, PrepOutcome &outcome, const QString &dir, const QString &mirror)
{
    if (job.kind == DownPrepJob::Png) {
        outcome.name = storeImageInDown(job.image, dir);
        return;
    }
    Md5Hasher hash;
    if (job.kind == DownPrepJob::Hash) {
        bool none = false;
        if (streamFile(job.source, -1, &hash, none))
            outcome.md5 = QString::fromLatin1(hash.result().toHex());
        return;
    }
    QTemporaryFile tmp(dir + QStringLiteral(".copy-XXXXXX"));
    std::unique_ptr<QTemporaryFile> twin;
    if (!mirror.isEmpty())
        twin.reset(new QTemporaryFile(mirror + QStringLiteral(".copy-XXXXXX")));
    StreamTarget targets[2];
    if (tmp.open())
        targets[0].fd = tmp.handle();
    else
        targets[0].written = false;
    if (twin && twin->open())
        targets[1].fd = twin->handle();
    else
        targets[1].written = false;
    if (!streamFile(job.source, targets, 2, &hash))
        return;
    outcome.md5 = QString::fromLatin1(hash.result().toHex());
    const QString name = outcome.md5 + QLatin1Char('.') + job.suffix;
    if (targets[0].written)
        settleCopy(tmp, dir, name, outcome.md5);
    if (targets[1].written)
        settleCopy(*twin, mirror, name, outcome.md5);
}

} // namespace

bool isSettledSource(const QString &path)
{
    return stampOf(QFileInfo(path)).size >= 0;
}

void prepareDownFiles(const QVector<DownPrepJob> &jobs, const QString &dir, const QString &mirror)
{
    QVector<int> pending;
    QVector<PrepOutcome> outcomes(jobs.size());
    // A file that several regions or programs show is read once.
    QSet<QString> seen;
    for (int i = 0; i < jobs.size(); ++i) {
        const DownPrepJob &job = jobs.at(i);
        const QString key = QString::number(int(job.kind)) + job.suffix + QLatin1Char('/')
            + QFileInfo(job.source).absoluteFilePath();
        if (job.kind != DownPrepJob::Png && seen.contains(key))
            continue;
        seen.insert(key);
        const QFileInfo info(job.source);
        outcomes[i].before = stampOf(info);
        if (outcomes[i].before.size < 0)
            continue;
        if (job.kind == DownPrepJob::Png) {
            if (job.image.isNull() || !renderedFromSource(job.source, job.size, dir).isEmpty())
                continue;
        } else {
            const QString known = rememberedDigest(info);
            if (!known.isEmpty()
                && (job.kind == DownPrepJob::Hash || QFile::exists(dir + known + QLatin1Char('.') + job.suffix)))
                continue;
        }
        pending << i;
    }
    if (pending.isEmpty())
        return;
    // Spread over the processors, this thread taking part: one job per processor at a time.
    PrepOutcome *results = outcomes.data();
    gSpreadPool.map(pending.size(), [&pending, &jobs, results, &dir, &mirror](int k) {
        const int i = pending.at(k);
        runPrepJob(jobs.at(i), results[i], dir, mirror);
    });
    for (const int i : qAsConst(pending)) {
        const DownPrepJob &job = jobs.at(i);
        const PrepOutcome &outcome = outcomes.at(i);
        // Changed while it was read: what was made of it may not be the file's any more.
        const QFileInfo info(job.source);
        if (!(stampOf(info) == outcome.before))
            continue;
        if (job.kind == DownPrepJob::Png) {
            if (!outcome.name.isEmpty())
                rememberRendered(job.source, job.size, outcome.name);
        } else if (!outcome.md5.isEmpty()) {
            keepFileRecord(FileRecord::SourceDigest, info.absoluteFilePath(), outcome.before, outcome.md5);
        }
    }
}

void copyResToDown(QString &src, QString &name, const QString &dir)
{
    copyResToDown(src, name, dir, suffixOf(src));
}

void copyResToDown(QString &src, QString &name, const QString &dir, const QString &suffix)
{
    if (!name.isEmpty() && !QFile::exists(dir + name))
        name.clear();
    // A recorded copy that still exists stays valid without its source.
    if (src.isEmpty() || !QFile::exists(src))
        return;
    const QFileInfo info(src);
    const QString known = rememberedDigest(info);
    if (known.isEmpty()) {
        // Unknown content: copy and hash in one pass, then name the copy by what was read.
        copyHashing(src, info, name, dir, suffix);
        return;
    }
    const QString newName = known + QLatin1Char('.') + suffix;
    if (!name.isEmpty() && name == newName)
        return;
    name.clear();
    if (holdsDigest(dir + newName, known)) {
        name = newName;
        return;
    }
    if (copyVerified(src, dir + newName, known))
        name = newName;
    else
        qDebug() << "copyResToDown: cannot copy" << src << "to" << dir + newName;
}

bool isResInDown(QString &src, QString &name, const QString &dir)
{
    if (name.isEmpty() && src.isEmpty())
        return true;
    if (!name.isEmpty() && QFile::exists(dir + name)) {
        const QString base = name.left(name.size() - suffixOf(name).size() - 1);
        const bool matches = base + QLatin1Char('.') + suffixOf(name) == name && fileHoldsDigest(dir + name, base);
        if (!matches)
            name.clear();
        return matches;
    }
    if (!src.isEmpty() && !QFile::exists(src))
        src.clear();
    return false;
}

void addDownFileSize(const QString &name, qint64 &total)
{
    if (name.isEmpty())
        return;
    const QFileInfo info(gDownDir + name);
    if (info.exists() && info.isFile())
        total += info.size();
}

namespace {

const QString DigitStrip = QStringLiteral("0123456789");

// A text drawn once into a picture with room all round it, and where its ink fell. The font
// metrics' box of a text is where its ink should be, but the glyphs as drawn may reach a column or
// a row beyond it (hinting, antialiasing), and a narrow glyph's box does not start at the pen
// position: only the drawn pixels tell where the ink is.
// Positions are those of the scratch picture the text was drawn into; only the ink's pixels are
// kept (every other pixel of the scratch picture is transparent).
struct DrawnText
{
    QImage image;     // the drawn pixels inside ink (null when nothing was drawn)
    int margin = 0;   // room left of the metrics' box and above the ascent
    int pen = 0;      // column of the pen position
    int baseline = 0; // row of the baseline
    QRect ink;        // the box of the drawn pixels; empty when nothing was drawn
};

// The memory of the scratch pictures of one text's characters, kept from one character to the
// next. A sign-sized font (a clock of 1,200 pixels on the largest screen) needs tens of megapixels
// of room per character, which the system would otherwise map and clear afresh for each of them.
// The pictures keep the size they have always had: a large glyph drawn as an outline can come
// out a level different at another place in a picture, so the pen stays where it was.
class ScratchPixels
{
public:
    QImage picture(int width, int height)
    {
        const size_t bytes = size_t(width) * size_t(height) * sizeof(QRgb);
        // A picture QImage would refuse to make (over 2 GB) stays a null one, as it would.
        if (width <= 0 || height <= 0 || bytes > size_t(std::numeric_limits<int>::max()))
            return QImage();
        if (m_pixels.size() < bytes)
            m_pixels.resize(bytes);
        return QImage(m_pixels.data(), width, height, width * int(sizeof(QRgb)), QImage::Format_ARGB32_Premultiplied);
    }

private:
    std::vector<uchar> m_pixels;
};

DrawnText drawWithRoom(ScratchPixels &scratch, const QString &text, const QFont &font, const QColor &color)
{
    const QFontMetrics fm(font);
    const QRect box = fm.boundingRect(text);
    DrawnText d;
    // The room depends on the font alone, so texts drawn apart share their baseline row.
    d.margin = qMax(8, fm.height());
    d.pen = d.margin - box.left();
    d.baseline = d.margin + fm.ascent();
    QImage image = scratch.picture(qMax(box.width(), 1) + 2 * d.margin, fm.ascent() + fm.descent() + 2 * d.margin);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QPen(color));
        painter.drawText(QPoint(d.pen, d.baseline), text);
    }
    const int width = image.width(), height = image.height();
    int inkLeft = width, inkRight = -1, inkTop = height, inkBottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // Most rows of the room hold no ink: a row of transparent pixels is passed as a whole.
        if (std::all_of(row, row + width, [](QRgb p) { return p == 0; }))
            continue;
        for (int x = 0; x < width; ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            inkLeft = qMin(inkLeft, x);
            inkRight = qMax(inkRight, x);
            inkTop = qMin(inkTop, y);
            inkBottom = qMax(inkBottom, y);
        }
    }
    if (inkRight >= 0) {
        d.ink = QRect(QPoint(inkLeft, inkTop), QPoint(inkRight, inkBottom));
        d.image = image.copy(d.ink);
    }
    return d;
}

// Rows of a text picture: the font's ascent and descent round the baseline, widened to every
// drawn row. top is the first row in the scratch pictures, the result the height.
int pictureRows(const QFontMetrics &fm, int baseline, int margin, const QRect &ink, int *top)
{
    *top = margin;
    int bottom = baseline + fm.descent();
    if (!ink.isEmpty()) {
        *top = qMin(*top, ink.top());
        bottom = qMax(bottom, ink.bottom() + 1);
    }
    return bottom - *top;
}

// The cell of the rule "truncate(w / n + 0.8)" with w the text's bounding width.
int ruleCell(const QFontMetrics &fm, const QString &text, int n)
{
    return int(double(fm.boundingRect(text).width()) / n + 0.8);
}

// A strip of W x H transparent pixels holding each drawn character's ink, its left column given by
// left(i, character) and its rows laid on the common baseline (top is the strip's first row in
// the drawn pictures' rows).
template <typename LeftOf>
QImage paintCharacters(const QVector<DrawnText> &drawn, int W, int H, int top, LeftOf left)
{
    QImage strip(W, H, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        QPainter painter(&strip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int i = 0; i < drawn.size(); ++i) {
            const DrawnText &d = drawn.at(i);
            if (!d.ink.isEmpty())
                painter.drawImage(QPoint(left(i, d), d.ink.top() - top), d.image);
        }
    }
    return strip;
}

QImage cellStrip(const QString &text, const QFont &font, const QColor &color);

// textToImage with the font's size as it is.
QImage textPicture(const QString &text, const QFont &font, const QColor &color)
{
    if (text.isEmpty())
        return QImage();
    // The controller cuts the digit strip into ten cells: each digit is laid into its own.
    if (text == DigitStrip)
        return cellStrip(text, font, color);
    const QFontMetrics fm(font);
    ScratchPixels scratch;
    const DrawnText d = drawWithRoom(scratch, text, font, color);

    // Across: the box of the metrics, widened to every drawn column.
    int left = d.margin;
    int right = d.margin + fm.boundingRect(text).width(); // one past the last column
    if (!d.ink.isEmpty()) {
        left = qMin(left, d.ink.left());
        right = qMax(right, d.ink.right() + 1);
    }
    const int w = right - left;
    int W;
    if (text == QLatin1String(":")) {
        W = w + w / 2;
    } else {
        // Every character gets the same cell, and the cells together hold the whole ink.
        const int n = text.size();
        int cell = int(double(w) / n + 0.8);
        if (n * cell < w)
            cell = (w + n - 1) / n;
        W = n * cell;
    }
    int top = 0;
    const int H = pictureRows(fm, d.baseline, d.margin, d.ink, &top);
    if (W <= 0 || H <= 0)
        return QImage();
    // (Pixels beyond the ink, in the scratch picture or past it, come out transparent.)
    if (d.ink.isEmpty()) {
        QImage blank(W, H, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }
    return d.image.copy(QRect(left, top, W, H).translated(-d.ink.topLeft()));
}

// textToCellStripImage with the font's size as it is.
QImage cellStrip(const QString &text, const QFont &font, const QColor &color)
{
    const QVector<uint> chars = text.toUcs4();
    const int n = chars.size();
    if (n == 0)
        return QImage();
    if (n == 1)
        return textPicture(text, font, color);
    const QFontMetrics fm(font);
    ScratchPixels scratch;
    QVector<DrawnText> drawn;
    drawn.reserve(n);
    // The rule's cell, wider only where a character's ink would not fit into it.
    int cell = ruleCell(fm, text, n);
    QRect allInk;
    for (const uint c : chars) {
        drawn.append(drawWithRoom(scratch, QString::fromUcs4(&c, 1), font, color));
        cell = qMax(cell, drawn.last().ink.width());
        allInk |= drawn.last().ink;
    }
    int top = 0;
    const int H = pictureRows(fm, drawn.first().baseline, drawn.first().margin, allInk, &top);
    const int W = n * cell;
    if (cell <= 0 || H <= 0)
        return QImage();
    const bool centred = text == DigitStrip;
    return paintCharacters(drawn, W, H, top, [cell, centred](int i, const DrawnText &d) {
        const int start = i * cell;
        const int free = cell - d.ink.width();
        // Centred, or where the pen would put it at the cell's start, moved in as far as the ink
        // needs.
        return centred ? start + free / 2 : qBound(start, start + d.ink.left() - d.pen, start + free);
    });
}

} // namespace

namespace {

QPixmap *asNewPixmap(const QImage &image)
{
    return image.isNull() ? nullptr : new QPixmap(QPixmap::fromImage(image));
}

} // namespace

// Texts are drawn for a sign: point sizes as a 96-dpi desktop takes them (signFont).
QImage textToImage(const QString &text, const QFont &font, const QColor &color)
{
    return textPicture(text, signFont(font), color);
}

QImage textToCellStripImage(const QString &text, const QFont &font, const QColor &color)
{
    return cellStrip(text, signFont(font), color);
}

QPixmap *textToPixmap(const QString &text, const QFont &font, const QColor &color)
{
    return asNewPixmap(textToImage(text, font, color));
}

QPixmap *textToCellStrip(const QString &text, const QFont &font, const QColor &color)
{
    return asNewPixmap(textToCellStripImage(text, font, color));
}

QPixmap *textToPositionedStrip(const QString &text, const QFont &font, const QColor &color, QList<int> *edges)
{
    return asNewPixmap(textToPositionedStripImage(text, font, color, edges));
}

QImage textToPositionedStripImage(const QString &text, const QFont &givenFont, const QColor &color, QList<int> *edges)
{
    const QFont font = signFont(givenFont);
    edges->clear();
    const int n = text.size();
    if (n == 0)
        return QImage();
    const QFontMetrics fm(font);
    // The painter places glyphs at fractional advances while the metrics' boxes add up whole ones:
    // drawn as one text, the characters drift away from the edges the metrics give, more with every
    // character. Each character is therefore drawn alone and laid against its own edge.
    ScratchPixels scratch;
    QVector<DrawnText> drawn;
    drawn.reserve(n);
    QRect allInk;
    int metricsEdge = 0;
    int edge = 0;
    for (int i = 0; i < n; ++i) {
        // A surrogate pair is drawn whole at its first half; the second half draws nothing.
        const QChar c = text.at(i);
        QString character(c);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            character += text.at(i + 1);
        else if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            character.clear();
        drawn.append(character.isEmpty() ? DrawnText() : drawWithRoom(scratch, character, font, color));
        const int next = fm.boundingRect(text.left(i + 1)).width();
        // As wide as the metrics make the character, wider only where its ink would not fit.
        edge += qMax(next - metricsEdge, drawn.last().ink.width());
        metricsEdge = next;
        edges->append(edge);
        allInk |= drawn.last().ink;
    }
    const DrawnText room = drawWithRoom(scratch, QString(), font, color);
    int top = 0;
    const int H = pictureRows(fm, room.baseline, room.margin, allInk, &top);
    const int w = edge;
    int W;
    if (text == QLatin1String(":")) {
        W = w + w / 2;
    } else {
        int cell = int(double(w) / n + 0.8);
        if (n * cell < w)
            cell = (w + n - 1) / n;
        W = n * cell;
    }
    if (W <= 0 || H <= 0)
        return QImage();
    // The character's ink ends at its edge.
    return paintCharacters(drawn, W, H, top, [edges](int i, const DrawnText &d) { return edges->at(i) - d.ink.width(); });
}
