#include "projectsizememo.h"

#include "appthreads.h"

#include "cledprogram.h"
#include "cledscreen.h"
#include "picturereader.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Every value of the text that may name a file: attribute values and element texts of one line
// with a dot or a slash in them (names, numbers and colours are left out by that; a file without
// either would be named relative to the working folder with no suffix, which no region makes).
QSet<QString> namedFiles(const QString &text)
{
    QSet<QString> names;
    const auto takeAsIs = [&names](const QStringRef &value) {
        if (value.isEmpty() || value.size() > 4096 || value.contains(QLatin1Char('\n')))
            return;
        if (value.contains(QLatin1Char('.')) || value.contains(QLatin1Char('/')))
            names.insert(value.toString());
    };
    // A text region names its file in work/ by the bare name.
    const auto take = [&names, &takeAsIs](const QStringRef &value) {
        takeAsIs(value);
        if (!value.isEmpty() && value.size() <= 4096 && !value.contains(QLatin1Char('/'))
            && value.contains(QLatin1Char('.')) && !value.contains(QLatin1Char('\n')))
            names.insert(QStringLiteral("work/") + value);
    };
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            for (const QXmlStreamAttribute &a : reader.attributes())
                take(a.value());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                take(reader.text());
            break;
        default:
            break;
        }
    }
    return names;
}

// Where the names are looked for while the count runs.
CWorkerPool gNamesPool(1);

QFuture<QSet<QString>> namedFilesOf(const QString &text)
{
    if (text.isNull())
        return QFuture<QSet<QString>>();
    // Without a worker (the application is ending) they are looked for here.
    if (QThreadPool *pool = gNamesPool.pool())
        return QtConcurrent::run(pool, namedFiles, text);
    return finishedFuture(namedFiles(text));
}

} // namespace

int CProjectSizeMemo::settleMs = 2000;

// The programs and regions there are: a change made without a record (code that adds or deletes
// them directly) is seen although the text is the same.
struct CProjectSizeMemo::Shape
{
    QString keys;
    QStringList programs;
    QVector<int> regions;
    bool operator==(const Shape &o) const { return keys == o.keys && programs == o.programs && regions == o.regions; }
};

CProjectSizeMemo::CProjectSizeMemo() = default;
CProjectSizeMemo::~CProjectSizeMemo() = default;

CProjectSizeMemo::Shape CProjectSizeMemo::shapeOf(CLedScreen *screen)
{
    Shape shape;
    // The keys a count's document starts with: a rename on the page not yet recorded is seen.
    shape.keys = QStringList{screen->ID, screen->Name, QString::number(screen->Width), QString::number(screen->Height),
                             screen->DeviceModel}
                     .join(QLatin1Char('\n'));
    shape.programs.reserve(screen->programs->size());
    shape.regions.reserve(screen->programs->size());
    for (CLedProgram *p : qAsConst(*screen->programs)) {
        shape.programs.append(p->ID);
        shape.regions.append(p->regions->size());
    }
    return shape;
}

bool CProjectSizeMemo::sameText(const QString &a, const QString &b)
{
    // The history hands out the text it holds: the same text is mostly the same data.
    if (a.isNull() || b.isNull())
        return false;
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

qint64 CProjectSizeMemo::find(CLedScreen *screen, const QString &text) const
{
    if (!screen || m_screen != screen || m_size < 0 || !m_shape || !sameText(text, m_text))
        return -1;
    if (!(shapeOf(screen) == *m_shape))
        return -1;
    for (const auto &file : m_files) {
        if (!(fileStampThroughLinks(file.first) == file.second))
            return -1;
    }
    return m_size;
}

void CProjectSizeMemo::begin(CLedScreen *screen, const QString &text)
{
    m_runScreen = screen;
    m_runText = text;
    m_runShape.reset(screen && !text.isNull() ? new Shape(shapeOf(screen)) : nullptr);
    m_runRead.clear();
    ++m_runNo;
    m_runNames = namedFilesOf(text);
    m_runStartNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    m_runGeneration = m_generation;
}

bool CProjectSizeMemo::runsFrom(CLedScreen *screen, const QString &text) const
{
    if (!screen || m_runScreen != screen || !m_runShape || m_runGeneration != m_generation || !sameText(text, m_runText))
        return false;
    return shapeOf(screen) == *m_runShape;
}

void CProjectSizeMemo::end(CLedScreen *screen, const QString &text, qint64 size)
{
    const QVector<QPair<QString, FileStamp>> read = std::exchange(m_runRead, {});
    const std::unique_ptr<Shape> shape = std::move(m_runShape);
    const QString runText = std::exchange(m_runText, QString());
    QFuture<QSet<QString>> namesFuture = std::exchange(m_runNames, QFuture<QSet<QString>>());
    if (!screen || m_runScreen != screen || !shape || m_runGeneration != m_generation || !sameText(text, runText)
        || !(shapeOf(screen) == *shape))
        return;
    QVector<QPair<QString, FileStamp>> files;
    // Found long before a count ends; a count that ended sooner waits for the rest.
    QSet<QString> names = namesFuture.result();
    for (const auto &picture : read) {
        // A picture that changed while the count read it gives no size to keep.
        if (!(fileStampOf(picture.first) == picture.second))
            return;
        names.insert(picture.first);
    }
    files.reserve(names.size());
    for (const QString &name : qAsConst(names)) {
        const FileStamp stamp = fileStampThroughLinks(name);
        if (stamp.size >= 0 && stamp.mtimeNs > m_runStartNs - qint64(settleMs) * 1000000) {
            qDebug() << "project size not kept: a file it depends on changed just before or while it was counted"
                     << name;
            return;
        }
        files.append(qMakePair(name, stamp));
    }
    m_screen = screen;
    m_text = runText;
    m_size = size;
    m_files = files;
    m_shape = std::make_unique<Shape>(*shape);
}

bool CProjectSizeMemo::watches(const QString &path) const
{
    for (const auto &file : m_files) {
        if (file.first == path)
            return true;
    }
    return false;
}

CProjectSizeMemo::SliceLog::SliceLog(CProjectSizeMemo &memo)
    : m_memo(memo), m_run(memo.m_runNo)
{
}

CProjectSizeMemo::SliceLog::~SliceLog()
{
    if (m_run != m_memo.m_runNo)
        return;
    for (const auto &picture : m_log.files()) {
        bool seen = false;
        for (const auto &known : qAsConst(m_memo.m_runRead))
            seen = seen || known.first == picture.first;
        if (!seen)
            m_memo.m_runRead.append(picture);
    }
}

void CProjectSizeMemo::invalidate()
{
    ++m_generation;
    m_screen = nullptr;
    m_text.clear();
    m_size = -1;
    m_files.clear();
    m_shape.reset();
}
