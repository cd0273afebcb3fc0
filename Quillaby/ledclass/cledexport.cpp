// The download export of a screen: the controller's program document, the files it names and the
// file list, all in down/ under the MD5 of their content, and the index down/save.xml.

#include "cfreenode.h"
#include "cledgraphic.h"
#include "cledgraphicinfo.h"
#include "cledgraphicwidget.h"
#include "cledplayback.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "colorhelpers.h"
#include "downloadlist.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "language.h"
#include "leddownload.h"
#include "ledprojectsize.h"
#include "ledxmlnodes.h"
#include "mediacontent.h"
#include "pictureprep.h"
#include "picturereader.h"
#include "timeperiod.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QScopeGuard>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <utility>
#include <memory>
#include <optional>

namespace {

// What the programs about to be exported will ask of down/ one file at a time, done ahead and
// several at a time: their music copied, their background pictures encoded.
void prepareProgramFiles(const QList<CLedProgram *> &programs, const QString &mirror)
{
    QVector<DownPrepJob> jobs;
    for (CLedProgram *p : programs) {
        if (!p->checked || p->isEmpty())
            continue;
        if (p->bgModel == 1 && !p->bg_graphicName.isEmpty() && isSettledSource(p->bg_graphicName)
            && renderedFromSource(p->bg_graphicName, p->size(), gDownDir).isEmpty()
            && preparedPictureOf(p->bg_graphicName, p->size(), gDownDir).isEmpty()) {
            // Drawn here as the export would draw it; only the encoding moves to another thread.
            p->refreshBackground(p->bg_graphicName, true);
            if (p->bgPixmap && !p->bgPixmap->isNull()) {
                DownPrepJob job;
                job.kind = DownPrepJob::Png;
                job.source = p->bg_graphicName;
                job.image = p->bgPixmap->toImage();
                job.size = p->size();
                jobs << job;
            }
        }
        if (p->bg_musicPlay && !p->bg_musicName.isEmpty() && isPlayableAudio(p->bg_musicName)) {
            DownPrepJob job;
            job.kind = DownPrepJob::Copy;
            job.source = p->bg_musicName;
            job.suffix = QFileInfo(p->bg_musicName).suffix();
            jobs << job;
        }
        // Picture regions name each picture's copy after its source's digest: GIFs are copied as
        // they are, the other pictures only hashed here (drawing them stays with the export).
        for (CLedRegion *r : *p->regions) {
            auto *graphic = r->type == LED_Type_Graphic ? dynamic_cast<CLedGraphic *>(r) : nullptr;
            if (!graphic || r->isEmpty() || !graphic->graphicWidget())
                continue;
            for (const CLedGraphicInfo *info : *graphic->graphicWidget()->graphicList) {
                if (!info || info->SrcFile.isEmpty())
                    continue;
                DownPrepJob job;
                job.source = info->SrcFile;
                if (getImageFormat(info->SrcFile) == QLatin1String("GIF")) {
                    // Only a GIF goes out as it is; the export drops a file that only starts like one.
                    if (!isDecodableGif(info->SrcFile))
                        continue;
                    job.kind = DownPrepJob::Copy;
                    job.suffix = QStringLiteral("gif");
                } else {
                    job.kind = DownPrepJob::Hash;
                }
                jobs << job;
            }
        }
    }
    prepareDownFiles(jobs, gDownDir, mirror);
}

// The program document's screen node, before any program.
CFreeNode *documentRoot(const CLedScreen *screen)
{
    auto *root = new CFreeNode(QStringLiteral("Node"));
    root->setAttribute(QStringLiteral("Level"), QStringLiteral("0"));
    root->setAttribute(QStringLiteral("Type"), QStringLiteral("0"));
    root->setAttribute(QStringLiteral("ID"), screen->ID);
    addKey(root, QStringLiteral("width"), qint64(screen->Width));
    addKey(root, QStringLiteral("height"), qint64(screen->Height));
    addKey(root, QStringLiteral("Name"), screen->Name);
    return root;
}

// What documentRoot writes of the screen.
QString screenKeys(const CLedScreen *screen)
{
    return QStringList{screen->ID, QString::number(screen->Width), QString::number(screen->Height), screen->Name}.join(
        QLatin1Char('\n'));
}

int gProgramsExported = 0;

// The program's music as left out of its export, when it is (CLedProgram::musicLeftOut), named by
// its file or, without one, by its copy in down/.
std::optional<CLedProgram::LeftOut> musicLeftOutItem(const CLedProgram &p)
{
    const CLedProgram::MusicLeftOut why = p.musicLeftOut();
    if (why == CLedProgram::MusicLeftOut::No)
        return std::nullopt;
    return CLedProgram::LeftOut{why == CLedProgram::MusicLeftOut::Missing ? LeftOutWhy::MusicMissing
                                                                          : LeftOutWhy::MusicNotAudio,
                                p.bg_musicName.isEmpty() ? p.bg_musicMD5 : QFileInfo(p.bg_musicName).fileName(),
                                QString(), fileKindOf(p.bg_musicName)};
}

// Adds the region, just left out of its program's export, to what is told, when there is
// something to tell of it (CLedRegion::leftOutWhy).
void noteRegionLeftOut(CLedRegion *r, QVector<CLedProgram::LeftOut> &leftOut)
{
    const LeftOutWhy why = r->leftOutWhy();
    if (why == LeftOutWhy::PicturesGone) {
        // Pictures whose names stand for something else than a file (a folder, a pipe, a device,
        // a loop of links) are named one by one with what they are: "cannot be found" would send
        // the operator looking for a file that is there.
        const QVector<LeftOutFile> files = r->leftOutFiles();
        const bool told = std::any_of(files.cbegin(), files.cend(), [](const LeftOutFile &f) {
            return f.kind != FileKind::Missing && f.kind != FileKind::Regular;
        });
        if (told) {
            for (const LeftOutFile &f : files)
                leftOut << CLedProgram::LeftOut{f.why, f.file, r->name, f.kind};
            return;
        }
    }
    if (why != LeftOutWhy::None)
        leftOut << CLedProgram::LeftOut{why, r->name};
}

// Adds the files the export left out of a region that went out with its other files (one left
// out whole is told as the region, whose sentence says why none of its files went).
void noteFilesLeftOut(CLedRegion *r, QVector<CLedProgram::LeftOut> &leftOut)
{
    for (const LeftOutFile &f : r->leftOutFiles())
        leftOut << CLedProgram::LeftOut{f.why, f.file, r->name, f.kind};
}

// Adds the program to the document when it is sent; false when it should be and cannot be.
// regionPieces: see CLedProgram::exportForDownLoad.
bool exportProgram(CLedProgram *p, CFreeNode *root, QVector<QByteArray> *regionPieces = nullptr)
{
    if (!p->checked)
        return true;
    if (p->isEmpty()) {
        p->noteLeftOutOfEmpty();
        return true;
    }
    ++gProgramsExported;
    if (!p->exportForDownLoad(root, regionPieces)) {
        qDebug() << "exportForDownLoad: program" << p->No << "could not be exported";
        return false;
    }
    return true;
}

// The file list of the document (empty: none could be written) and its entry in down/save.xml;
// the list's name, or an empty text on failure.
QString saveListAndIndex(CLedScreen *screen, const QString &document)
{
    if (document.isEmpty())
        return QString();
    std::unique_ptr<QStringList> entries(screen->downFileList(document));
    const QString list = saveForDownLoad(entries.get(), gDownDir);
    if (list.isEmpty())
        return QString();
    if (!recordInSaveIndex(gDownDir, screen->ID, screen->Name, list))
        qDebug() << "formatForDownLoad: down/save.xml not updated";
    return list;
}

// The depth of a region's node in the program document (the screen's at 0, a program's at 1).
constexpr int RegionDepth = 2;

// A piece's text as the file's bytes (UTF-8), in a block of exactly their size. QString::toUtf8
// makes room for three bytes a character, which was then given back piece after piece: the
// allocator grew slower the larger the project, and the pieces of a large project lie side by
// side until they are joined. The pieces hold no surrogate (their callers keep such text in the
// document); should one come all the same, Qt's own conversion takes it.
QByteArray pieceBytes(const QString &text)
{
    int size = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c.isSurrogate()) {
            QByteArray bytes = text.toUtf8();
            bytes.squeeze();
            return bytes;
        }
        size += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    return bytes;
}

// What stands for the i-th written-out piece (a program, or regions) at a depth of a document, as
// its line.
QByteArray pieceSlot(int i, int depth)
{
    return QByteArray(depth * CFreeNode::FileIndent, ' ') + "<Node Slot=\"" + QByteArray::number(i) + "\"/>\n";
}

// Exports the program on its own and appends it to pieces, written out as the document's writer
// would write it there, with a placeholder in root; a program whose text the file's encoding
// would write otherwise (a lone surrogate) goes into root itself.
bool exportProgramPiece(CLedProgram *p, CFreeNode *root, QVector<QByteArray> &pieces)
{
    CFreeNode holder(QStringLiteral("Node"));
    if (!exportProgram(p, &holder))
        return false;
    for (int i = 0, n = holder.childCount(); i < n; ++i) {
        std::unique_ptr<CFreeNode> node(holder.childAt(i));
        const QString text = node->fileLayoutElementText(1);
        if (text.isEmpty() || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); })) {
            delete root->appendChild(node.get());
            continue;
        }
        pieces.append(pieceBytes(text));
        std::unique_ptr<CFreeNode> slot(root->addChild(QStringLiteral("Node")));
        slot->setAttribute(QStringLiteral("Slot"), QString::number(pieces.size() - 1));
    }
    return true;
}

// The document's bytes with each placeholder (at depth) replaced by its piece; empty when a
// placeholder is not found as written (the document is then exported again, its pieces inline).
// The pieces are taken: each goes once it is copied, so the pieces and the document are not held
// whole side by side.
QByteArray documentWithPieces(CFreeNode &root, QVector<QByteArray> &pieces, int depth)
{
    const QByteArray skeleton = root.fileBytes();
    if (skeleton.isEmpty() || skeleton.startsWith("<?"))
        return QByteArray();
    qint64 size = skeleton.size();
    for (const QByteArray &piece : pieces)
        size += piece.size();
    QByteArray bytes;
    bytes.reserve(int(qMin<qint64>(size, CFreeNode::MaxFileBytes)));
    int from = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const QByteArray slot = pieceSlot(i, depth);
        const int at = skeleton.indexOf(slot, from);
        if (at <= 0 || skeleton.at(at - 1) != '\n')
            return QByteArray();
        bytes += QByteArray::fromRawData(skeleton.constData() + from, at - from);
        bytes += std::exchange(pieces[i], QByteArray());
        from = at + slot.size();
    }
    pieces.clear();
    bytes += QByteArray::fromRawData(skeleton.constData() + from, skeleton.size() - from);
    return bytes;
}

// The size of the file list and of every sent program's files.
qint64 sentBytes(CLedScreen *screen, const QString &list)
{
    qint64 total = 0;
    addDownFileSize(list, total);
    for (CLedProgram *p : *screen->programs) {
        if (p->checked)
            total += p->downFilesSize(true);
    }
    return total;
}

} // namespace

QString CLedScreen::formatForDownLoad(const QString &mirror)
{
    const ExportScope exporting;
    // What this export hashed and rendered is trusted by the next one, also after a restart.
    const auto keepRecords = qScopeGuard([] { saveFileRecords(); });
    prepareProgramFiles(*programs, mirror);
    const QString document = exportForDownLoad();
    if (document.isEmpty())
        return QString();
    return saveListAndIndex(this, document);
}

QString CLedScreen::exportForDownLoad()
{
    // The regions' nodes are written out a few hundred at a time, not held in the document all at
    // once: those of a hundred thousand regions took more than a gigabyte.
    std::unique_ptr<CFreeNode> root(documentRoot(this));
    QVector<QByteArray> pieces;
    for (CLedProgram *p : *programs) {
        if (!exportProgram(p, root.get(), &pieces))
            return QString();
    }
    if (!pieces.isEmpty()) {
        const QByteArray bytes = documentWithPieces(*root, pieces, RegionDepth);
        root.reset();
        pieces.clear();
        // An unchanged screen gives the same document, which is kept.
        if (!bytes.isEmpty())
            return saveBytesByContentName(bytes, gDownDir);
        // Not as the whole writer would have written it: exported again, into the document itself.
        root.reset(documentRoot(this));
        for (CLedProgram *p : *programs) {
            if (!exportProgram(p, root.get()))
                return QString();
        }
    }
    return saveByContentName(*root, gDownDir);
}

QStringList *CLedScreen::downFileList(const QString &programDocument)
{
    QStringList files;
    files << programDocument;
    for (CLedProgram *p : *programs) {
        if (p->checked)
            p->appendDownFiles(files);
    }
    auto *entries = new QStringList;
    // Each name once, found in a set: a list searched for every file takes the square of their number.
    QSet<QString> seen;
    seen.reserve(files.size());
    for (const QString &f : qAsConst(files)) {
        if (!f.isEmpty() && !seen.contains(f)) {
            seen.insert(f);
            entries->append(f);
        }
    }
    return entries;
}

qint64 CLedScreen::getDownLoadSize(bool checkedOnly)
{
    if (!checkedOnly)
        setSendAll(true);
    return sentBytes(this, formatForDownLoad());
}

DownExportRun::DownExportRun(CLedScreen *screen, const QString &mirror, bool tickAll)
    : m_screen(screen)
    , m_mirror(mirror)
    , m_tickAll(tickAll)
{
}

DownExportRun::~DownExportRun() = default;

CLedScreen *DownExportRun::screen() const
{
    return m_screen;
}

bool DownExportRun::step(int budgetMs)
{
    if (m_done)
        return true;
    if (!m_screen) {
        m_list.clear();
        m_root.reset();
        m_pieces.clear();
        m_phase = Over;
        m_done = true;
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    // The screen's own keys lead the document: a run that began with others begins again.
    const QString keys = screenKeys(m_screen);
    if (m_phase == Starting || keys != m_keys) {
        m_phase = Exporting;
        m_keys = keys;
        m_next = 0;
        m_failed = false;
        m_document.clear();
        m_list.clear();
        // The programs only: the project's send choice (the file's SendAll) is the operator's,
        // and a count changes nothing a save writes.
        if (m_tickAll) {
            for (CLedProgram *p : qAsConst(*m_screen->programs))
                p->checked = true;
        }
        m_root.reset(documentRoot(m_screen));
        m_pieces.clear();
    }
    const QList<CLedProgram *> &programs = *m_screen->programs;
    const auto spent = [&] { return clock.elapsed() >= budgetMs; };
    if (m_phase == Exporting) {
        while (!m_failed && m_next < programs.size()) {
            const QList<CLedProgram *> part = programs.mid(m_next, ChunkPrograms);
            {
                const ExportScope exporting;
                prepareProgramFiles(part, m_mirror);
                for (CLedProgram *p : part) {
                    if (!(m_inline ? exportProgram(p, m_root.get()) : exportProgramPiece(p, m_root.get(), m_pieces))) {
                        m_failed = true;
                        break;
                    }
                }
            }
            m_next += part.size();
            if (spent())
                return false;
        }
        m_phase = Writing;
        if (spent())
            return false;
    }
    // The document, letting it go and the list are parts of their own: each of them takes long
    // in a large project.
    if (m_phase == Writing) {
        if (m_failed) {
            m_document.clear();
        } else if (m_inline) {
            m_document = saveByContentName(*m_root, gDownDir);
        } else {
            const QByteArray bytes = documentWithPieces(*m_root, m_pieces, 1);
            if (bytes.isEmpty()) {
                // Not as the whole writer would have written it: the programs are exported again,
                // into the document itself.
                m_inline = true;
                m_phase = Starting;
                return false;
            }
            m_document = saveBytesByContentName(bytes, gDownDir);
        }
        m_phase = Freeing;
        if (spent())
            return false;
    }
    if (m_phase == Freeing) {
        m_root.reset();
        m_pieces.clear();
        m_phase = Listing;
        if (spent())
            return false;
    }
    if (m_phase == Listing) {
        {
            const ExportScope exporting;
            m_list = saveListAndIndex(m_screen, m_document);
            // What this export hashed and rendered is trusted by the next one, also after a restart.
            saveFileRecords();
        }
        m_phase = Over;
    }
    m_done = true;
    return true;
}

ProjectSizeRun::ProjectSizeRun(CLedScreen *screen)
    : m_screen(screen)
{
}

ProjectSizeRun::~ProjectSizeRun() = default;

CLedScreen *ProjectSizeRun::screen() const
{
    return m_screen;
}

int ProjectSizeRun::programsExported()
{
    return gProgramsExported;
}

bool ProjectSizeRun::step(int budgetMs)
{
    if (m_done)
        return true;
    if (!m_screen) {
        m_export.reset();
        m_size = 0;
        m_done = true;
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    // A change of the screen's own keys while the files are added up starts the count over.
    if (!m_export || (m_summing && screenKeys(m_screen) != m_keys)) {
        m_export = std::make_unique<DownExportRun>(m_screen, QString(), true);
        m_keys = screenKeys(m_screen);
        m_summing = false;
        m_next = 0;
        m_size = 0;
    }
    const auto spent = [&] { return clock.elapsed() >= budgetMs; };
    if (!m_summing) {
        if (!m_export->step(budgetMs))
            return false;
        m_keys = screenKeys(m_screen);
        m_size = 0;
        addDownFileSize(m_export->list(), m_size);
        m_summing = true;
        m_next = 0;
        if (spent())
            return false;
    }
    // The programs' files, as sentBytes adds them.
    const QList<CLedProgram *> &programs = *m_screen->programs;
    while (m_next < programs.size()) {
        CLedProgram *p = programs.at(m_next++);
        if (p->checked)
            m_size += p->downFilesSize(true);
        if (m_next % 32 == 0 && spent())
            return false;
    }
    m_done = true;
    return true;
}

bool CLedScreen::checkFilesReady(bool onlyChecked)
{
    for (CLedProgram *p : *programs) {
        if (onlyChecked && !p->checked)
            continue;
        if (!p->checkFilesReady())
            return false;
    }
    return true;
}

QString CLedScreen::filesNotReadyText(bool onlyChecked) const
{
    QStringList failed;
    for (const CLedProgram *p : *programs) {
        if (onlyChecked && !p->checked)
            continue;
        for (const QString &source : p->failedVideos()) {
            // Quoted: a box wraps a long path at its spaces, and the quotes keep each path whole.
            const QString shown = QLatin1Char('"') + QDir::toNativeSeparators(source) + QLatin1Char('"');
            if (!failed.contains(shown))
                failed << shown;
        }
    }
    if (failed.isEmpty())
        return langMessage("WaitFileReady");
    return langText(QStringLiteral("MediaConvertFailed"), QStringLiteral("MediaConvertFailed!")) + QLatin1Char('\n')
           + failed.join(QLatin1Char('\n'));
}

bool CLedProgram::exportForDownLoad(CFreeNode *screenNode, QVector<QByteArray> *regionPieces)
{
    leftOut.clear();
    std::unique_ptr<CFreeNode> node(addStructureNode(screenNode, 1, 0));
    CFreeNode *n = node.get();
    addKey(n, QStringLiteral("No"), qint64(No));
    if (usePeriod) {
        addKey(n, QStringLiteral("startDate"), dateBegin.toString(QStringLiteral("yyMMdd")));
        addKey(n, QStringLiteral("stopDate"), dateEnd.toString(QStringLiteral("yyMMdd")));
        addKey(n, QStringLiteral("validWeek"), weekText(week));
        for (const TimePeriod *p : *PeriodList) {
            std::unique_ptr<CFreeNode> period(addStructureNode(n, 1, 1));
            addKey(period.get(), QStringLiteral("startTime"), p->begin.toString(QStringLiteral("hhmm")));
            addKey(period.get(), QStringLiteral("stopTime"), p->end.toString(QStringLiteral("hhmm")));
        }
    }
    if (playMode != 0) {
        const qint64 seconds = qint64(playTime.hour()) * 3600 + playTime.minute() * 60 + playTime.second();
        addKey(n, QStringLiteral("playTime"), seconds);
    } else {
        addKey(n, QStringLiteral("playCount"), qint64(playCount));
    }
    if (bgModel != 0) {
        if (!storeBackgroundInDown()) {
            qDebug() << "exportForDownLoad: the background picture of program" << No << "could not be stored";
            return false;
        }
        if (!bg_graphicMD5.isEmpty())
            addKey(n, QStringLiteral("BGPic"), bg_graphicMD5);
        else
            addKey(n, QStringLiteral("BGColor"), colorToString(QColor(0, 0, 0, 255)));
    } else {
        addKey(n, QStringLiteral("BGColor"), colorToString(bgColor));
    }
    if (bg_musicPlay) {
        // Asked before the copy: storing forgets a copy in down/ that it leaves out.
        if (const std::optional<LeftOut> music = musicLeftOutItem(*this))
            leftOut << *music;
        if (!storeMusicInDown()) {
            qDebug() << "exportForDownLoad: the music of program" << No << "could not be stored";
            return false;
        }
        if (!bg_musicMD5.isEmpty()) {
            addKey(n, QStringLiteral("BGMPath"), bg_musicMD5);
            addKey(n, QStringLiteral("BGMVolume"), qint64(bg_musicVolume));
        }
    }
    // A region is left out when it is empty, or when its export writes nothing (pictures none of
    // which goes out, a table whose render gave no picture).
    // Told by the last child, not by counting them: a count walks every region written before,
    // and a program of many regions would take their square.
    QDomElement written = n->lastChildElement();
    // The regions' nodes written since the last piece begin after this one.
    QDomElement pieceAfter = written;
    const auto takePiece = [&] {
        if (!regionPieces || n->lastChildElement() == pieceAfter)
            return;
        const QString text = n->childElementsText(pieceAfter, RegionDepth);
        // A lone surrogate the file's encoding writes otherwise: those regions stay in the node.
        if (!text.isEmpty() && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); })) {
            n->removeChildrenAfter(pieceAfter);
            regionPieces->append(pieceBytes(text));
            std::unique_ptr<CFreeNode> slot(n->addChild(QStringLiteral("Node")));
            slot->setAttribute(QStringLiteral("Slot"), QString::number(regionPieces->size() - 1));
        }
        pieceAfter = written = n->lastChildElement();
    };
    int inPiece = 0;
    for (CLedRegion *r : *regions) {
        if (r->isEmpty()) {
            noteRegionLeftOut(r, leftOut);
            continue;
        }
        if (!r->exportForDownLoad(n)) {
            qDebug() << "exportForDownLoad: region" << r->name << "could not be exported";
            return false;
        }
        const QDomElement now = n->lastChildElement();
        if (now == written)
            noteRegionLeftOut(r, leftOut);
        else
            noteFilesLeftOut(r, leftOut);
        written = now;
        if (++inPiece == RegionsPerPiece) {
            takePiece();
            inPiece = 0;
        }
    }
    takePiece();
    return true;
}

void CLedProgram::noteLeftOutOfEmpty()
{
    leftOut.clear();
    for (CLedRegion *r : *regions)
        noteRegionLeftOut(r, leftOut);
}

bool CLedProgram::storeBackgroundInDown()
{
    // A copy cut short or changed on disk since it was made is no copy.
    if (!bg_graphicMD5.isEmpty() && !isWholeDownFile(gDownDir, bg_graphicMD5))
        bg_graphicMD5.clear();
    // A picture that is gone, or is a pipe or a device, leaves the copy of an earlier export, or
    // the plain colour.
    if (bg_graphicName.isEmpty() || !QFileInfo(bg_graphicName).isFile())
        return true;
    // The same picture at the same size was stored already: rendering it again gives those bytes.
    if (bgModel == 1) {
        const QString earlier = renderedFromSource(bg_graphicName, size(), gDownDir);
        if (!earlier.isEmpty()) {
            bg_graphicMD5 = earlier;
            return true;
        }
        // Made ahead from the file's bytes as they are now (see pictureprep.h): the same file
        // this would draw and store.
        const QString ahead = preparedPictureOf(bg_graphicName, size(), gDownDir);
        if (!ahead.isEmpty()) {
            bg_graphicMD5 = ahead;
            rememberRendered(bg_graphicName, size(), ahead);
            return true;
        }
    }
    refreshBackground(bg_graphicName, true);
    // A picture that does not decode shows the plain colour, as a missing one does; one that
    // decodes but cannot be written fails the export instead of silently sending black.
    if (!bgPixmap || bgPixmap->isNull())
        return true;
    const QString stored = savePixmapToDown(bgPixmap, gDownDir);
    if (stored.isEmpty())
        return false;
    bg_graphicMD5 = stored;
    if (bgModel == 1)
        rememberRendered(bg_graphicName, size(), stored);
    return true;
}

void CLedProgram::computeValuesForFile()
{
    // Only from a source that is there: a file gone (or a pipe, a device) leaves the name the
    // project holds, which may still name a copy in down/; so does a source from which nothing
    // can be made (a picture that does not decode).
    if (bgModel != 0 && QFileInfo(bg_graphicName).isFile()) {
        const QString held = bg_graphicMD5;
        storeBackgroundInDown();
        if (bg_graphicMD5.isEmpty())
            bg_graphicMD5 = held;
    }
    if (bg_musicPlay && QFileInfo(bg_musicName).isFile() && isPlayableAudio(bg_musicName)) {
        const QString held = bg_musicMD5;
        storeMusicInDown();
        if (bg_musicMD5.isEmpty())
            bg_musicMD5 = held;
    }
    for (CLedRegion *r : qAsConst(*regions))
        r->computeValuesForFile();
}

void CLedProgram::appendDownFiles(QStringList &files)
{
    // Every mode but the plain colour names the stored picture in the program document ("BGPic"),
    // so the list carries it for each of them: a controller must fetch what it is told to show.
    if (bgModel != 0 && !bg_graphicMD5.isEmpty())
        files << bg_graphicMD5;
    if (bg_musicPlay && !bg_musicMD5.isEmpty())
        files << bg_musicMD5;
    for (CLedRegion *r : *regions)
        r->appendDownFiles(files);
}

qint64 CLedProgram::downFilesSize(bool ready)
{
    if (!ready) {
        if (bgModel != 0)
            storeBackgroundInDown();
        if (bg_musicPlay)
            storeMusicInDown();
    }
    qint64 total = 0;
    if (bgModel != 0)
        addDownFileSize(bg_graphicMD5, total);
    if (bg_musicPlay && !bg_musicMD5.isEmpty())
        addDownFileSize(bg_musicMD5, total);
    for (CLedRegion *r : *regions)
        total += r->downFilesSize(ready);
    return total;
}

bool CLedProgram::musicIsPlayable() const
{
    if (!bg_musicName.isEmpty() && QFileInfo(bg_musicName).isFile())
        return isPlayableAudio(bg_musicName);
    return !bg_musicMD5.isEmpty() && isPlayableAudio(gDownDir + bg_musicMD5);
}

bool CLedProgram::storeMusicInDown()
{
    // Music is copied out only when it is audio: a project names its music by any path, and
    // whatever is copied here is published to the signs.
    if (!musicIsPlayable()) {
        if (!bg_musicName.isEmpty() || !bg_musicMD5.isEmpty())
            qDebug() << "storeMusicInDown:"
                     << (musicLeftOut() == MusicLeftOut::Missing ? "no such file" : "not audio the controller plays")
                     << "- left out:" << bg_musicName << bg_musicMD5;
        bg_musicMD5.clear();
        return true;
    }
    const bool hasSource = !bg_musicName.isEmpty() && QFileInfo(bg_musicName).isFile();
    copyResToDown(bg_musicName, bg_musicMD5, gDownDir);
    // Music that is there but could not be copied would leave the sign silent under an export
    // reported as done.
    return !hasSource || !bg_musicMD5.isEmpty();
}

CLedProgram::MusicLeftOut CLedProgram::musicLeftOut() const
{
    if (!bg_musicPlay || (bg_musicName.isEmpty() && bg_musicMD5.isEmpty()) || musicIsPlayable())
        return MusicLeftOut::No;
    // A pipe or a device named as the music is as missing as a file that is gone.
    const bool there = (!bg_musicName.isEmpty() && QFileInfo(bg_musicName).isFile())
                       || (!bg_musicMD5.isEmpty() && QFile::exists(gDownDir + bg_musicMD5));
    return there ? MusicLeftOut::NotAudio : MusicLeftOut::Missing;
}

QString CLedProgram::musicLeftOutText() const
{
    const std::optional<LeftOut> music = musicLeftOutItem(*this);
    return music ? leftOutText(*music) : QString();
}

QString CLedProgram::leftOutText(const LeftOut &item) const
{
    const auto said = [](const char *key, const char *english) {
        return langText(QLatin1String(key), QString::fromUtf8(english));
    };
    const bool music = item.why == LeftOutWhy::MusicMissing || item.why == LeftOutWhy::MusicNotAudio;
    QString reason;
    switch (item.why) {
    case LeftOutWhy::None:
        return QString();
    case LeftOutWhy::MusicMissing:
        // A folder, a pipe or a device under the music's name is said as such.
        reason = item.kind == FileKind::Missing || item.kind == FileKind::Regular
                     ? said("MusicMissing", "the file cannot be found")
                     : fileKindReason(item.kind);
        break;
    case LeftOutWhy::MusicNotAudio:
        reason = said("MusicNotAudio", "it is not audio the sign plays (MP3, WAV or WMA)");
        break;
    case LeftOutWhy::PicturesGone:
        reason = said("RegionPicturesGone", "its picture files cannot be found");
        break;
    case LeftOutWhy::NotPictures:
        reason = said("RegionNotPictures", "none of its files is a picture the sign shows");
        break;
    case LeftOutWhy::TextFileMissing:
        reason = said("RegionTextMissing", "its text file cannot be found");
        break;
    case LeftOutWhy::NoTablePicture:
        reason = said("RegionNoTablePicture", "no picture could be made of its table");
        break;
    case LeftOutWhy::PictureMissing:
        reason = item.kind == FileKind::Missing || item.kind == FileKind::Regular
                     ? said("PictureMissing", "the file cannot be found")
                     : fileKindReason(item.kind);
        break;
    case LeftOutWhy::PictureNotAPicture:
        reason = said("PictureNotAPicture", "it is not a picture the sign shows");
        break;
    case LeftOutWhy::PictureTooLarge:
        reason = said("PictureTooLargeWhy", "it is larger than the largest screen (%1 x %1 pixels)").arg(kMaxPictureSide);
        break;
    case LeftOutWhy::PictureDamaged:
        reason = said("PictureDamaged", "it is damaged or cut short");
        break;
    }
    // One line per item, whatever the names hold.
    if (!item.region.isEmpty())
        return said("PictureLeftOut", "Program %1: the picture \"%2\" of the region \"%3\" is left out of the send: %4.")
            .arg(QString::number(No), printableName(item.name), printableName(item.region), reason);
    const QString sentence = music
                                 ? said("MusicLeftOut", "Program %1: the background music \"%2\" is left out of the send: %3.")
                                 : said("RegionLeftOut", "Program %1: the region \"%2\" is left out of the send: %3.");
    return sentence.arg(QString::number(No), printableName(item.name), reason);
}

QString CLedProgram::musicLeftOutWords() const
{
    switch (musicLeftOut()) {
    case MusicLeftOut::Missing:
        return langText(QStringLiteral("MusicNotSentMissing"), QStringLiteral("Not sent: file missing"));
    case MusicLeftOut::NotAudio:
        return langText(QStringLiteral("MusicNotSentNotAudio"), QStringLiteral("Not sent: not audio"));
    case MusicLeftOut::No:
        break;
    }
    return QString();
}

QString CLedScreen::leftOutText() const
{
    QStringList lines;
    for (const CLedProgram *p : *programs) {
        if (!p->checked)
            continue;
        for (const CLedProgram::LeftOut &item : p->leftOut)
            lines << p->leftOutText(item);
    }
    return lines.join(QLatin1Char('\n'));
}

QString CLedScreen::leftOutOfEmptyText()
{
    for (CLedProgram *p : *programs) {
        if (p->checked)
            p->noteLeftOutOfEmpty();
    }
    return leftOutText();
}

bool CLedProgram::checkFilesReady()
{
    // Music that is no audio is left out of the export; it is nothing to wait for.
    if (bg_musicPlay && musicIsPlayable() && !isResInDown(bg_musicName, bg_musicMD5, gDownDir))
        return false;
    // The window gives a program one media region; a project file may hold more, and each one's
    // videos go out.
    for (CLedRegion *r : *regions) {
        if (r->type != LED_Type_Media)
            continue;
        // A program with a video plays no background music.
        bg_musicPlay = false;
        auto *list = dynamic_cast<CLedMediaPlaylist *>(r->itemWidget);
        if (list && !list->allFormatted())
            return false;
    }
    return true;
}

QStringList CLedProgram::failedVideos() const
{
    QStringList sources;
    for (CLedRegion *r : *regions) {
        if (r->type != LED_Type_Media)
            continue;
        if (auto *list = dynamic_cast<CLedMediaPlaylist *>(r->itemWidget))
            sources << list->failedMedia();
    }
    return sources;
}
