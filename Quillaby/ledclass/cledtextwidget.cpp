#include "cledtextwidget.h"

#include "cfreenode.h"
#include "cledanimatecatalogue.h"
#include "cledbaseanimate.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "filehelpers.h"
#include "leddownfolder.h"
#include "ledrichtext.h"
#include "ledxmlnodes.h"
#include "picturereader.h"
#include "pictureprep.h"
#include "pngbands.h"
#include "richtextbytes.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <utility>

Qt::Alignment alignFromIndex(int index, bool horizontal)
{
    if (index == 0)
        return horizontal ? Qt::AlignLeft : Qt::AlignTop;
    if (index == 2)
        return horizontal ? Qt::AlignRight : Qt::AlignBottom;
    return horizontal ? Qt::AlignHCenter : Qt::AlignVCenter;
}

int indexFromAlign(Qt::Alignment align)
{
    if (align == Qt::AlignLeft || align == Qt::AlignTop)
        return 0;
    if (align == Qt::AlignRight || align == Qt::AlignBottom)
        return 2;
    return 1;
}

int continueTickMs(int speed)
{
    const int s = qBound(1, speed, 10);
    return int(100.0 / s + 0.5);
}

namespace {

constexpr int pageTickMs = 25;
int gTextFileReads = 0;
int gTextStrips = 0;

const QString workDir = QStringLiteral("work/");

// The text file a project names, kept inside work/: the editor writes that file on every change,
// so a project from elsewhere must not make it read or overwrite a file outside the working
// folder, nor a project file inside it (work/ holds the projects as "{id}.led"). Only the name of
// a rich-text file (".html") is kept; without a usable one the region gets a fresh file.
QString textFileFromProject(const QString &value)
{
    QString name = value;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const QString suffix = QFileInfo(name).suffix();
    const bool richText = suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0;
    if (isBareFileName(name) && richText)
        return workDir + name;
    qDebug() << "loadAttributes: text file outside work/ replaced:" << value;
    return workDir + newId() + QStringLiteral(".html");
}

} // namespace

CLedTextWidget::CLedTextWidget(QWidget *parent, const QRect &rect)
    : CLedAnimateItem(parent, rect)
    , p_rectList(new QList<QRect>)
    , m_TextFile(workDir + newId() + QStringLiteral(".html"))
{
    p_effectIn = createContinueAnimate(m_ContinueEffect, nullptr);
    connect(p_timer, &QTimer::timeout, this, &CLedTextWidget::run);
    p_timer->setInterval(continueTickMs(m_ContinueSpeed));
    setTicking(true);
}

CLedTextWidget::~CLedTextWidget()
{
    delete p_rectList;
    delete p_contentPixmap;
    delete p_sparePixmap;
}

int CLedTextWidget::pageCount()
{
    settleShape();
    return p_rectList->size();
}

void CLedTextWidget::refreshContent()
{
    auto *out = dynamic_cast<CLedAnimate *>(p_effectOut);
    const bool clears = out && out->clearScreen;
    // The pages as laid out: a hidden region's turn of pages does not lay it out again.
    const int count = p_rectList->size();
    ++m_CurRectIndex;
    if (m_CurRectIndex >= count)
        m_CurRectIndex = 0;
    // Two pages under an exit that keeps the page: the previous page is the next one, ready.
    if (!clears && count == 2 && p_prevPixmap) {
        std::swap(p_curPixmap, p_prevPixmap);
        return;
    }
    keepPreviousPage();
    if (count > 1)
        getCurPixmap();
}

void CLedTextWidget::formatGraphic()
{
    // Whatever the content picture was drawn from, it is drawn anew now (reformat records from what).
    m_Rendered = RenderInputs();
    m_Written = RenderInputs();
    // The last picture goes too: a text that now shows nothing must not keep it, and one drawn
    // anew must not leave the old one behind unowned.
    delete p_contentPixmap;
    p_contentPixmap = nullptr;
    p_rectList->clear();
    const bool wasRefused = m_RefusedSize.isValid();
    m_RefusedSize = QSize();
    QTextEdit editor;
    // An empty text is no content, as a missing file is: no blank page.
    if (!loadTextFile(m_TextFile, &editor) || textShowsNothing(editor.document()))
        return;
    if (m_IsContinue && m_ContinueEffect != 1) {
        p_contentPixmap = renderTextStrip(&editor, m_VAlignContinue, &m_RefusedSize);
    } else {
        p_contentPixmap = renderTextEdit(&editor, width(), &m_RefusedSize);
        if (!m_IsContinue && !m_RefusedSize.isValid()) {
            splitTextPages(p_rectList, editor.document(), height());
            // Cut into no page (a background or a rule on a line without a character), the text
            // shows nothing: no content, as a text that shows nothing, not a region sent without
            // a picture.
            if (p_rectList->isEmpty()) {
                delete p_contentPixmap;
                p_contentPixmap = nullptr;
            }
        }
    }
    // Named when the text becomes too large, not again on every keystroke that keeps it so.
    if (m_RefusedSize.isValid() && !wasRefused)
        noteRefusedPicture(shownName(), m_RefusedSize);
    qDebug() << "formatGraphic: " << p_rectList->size();
    m_CurRectIndex = p_rectList->isEmpty() ? -1 : 0;
}

QString CLedTextWidget::shownName() const
{
    // The file is the program's own, in work/ under a random id: the operator never sees it.
    if (const auto *program = qobject_cast<const CLedProgram *>(parentWidget())) {
        for (const CLedRegion *region : *program->regions) {
            if (region->itemWidget == this)
                return program->Name + QStringLiteral(" / ") + region->name;
        }
    }
    return m_TextFile;
}

void CLedTextWidget::getCurPixmap()
{
    if (!p_contentPixmap || p_contentPixmap->isNull())
        return;
    if (m_IsContinue)
        buildStrip();
    else
        buildPage();
    // A new picture comes without a paint: the next tick shows it.
    endRest();
}

void CLedTextWidget::buildPage()
{
    if (m_CurRectIndex < 0 || m_CurRectIndex >= p_rectList->size()) {
        qDebug() << "getCurPixmap() m_CurRectIndex unValid!";
        return;
    }
    const int w = width();
    const int h = height();
    const QRect source = p_rectList->at(m_CurRectIndex);
    p_curPixmap = canvasFor(w, h);
    p_curPixmap->fill(Qt::transparent);
    QPainter painter(p_curPixmap);
    drawContent(&painter, textPagePlace(m_HAlign, m_VAlign, QSize(w, h), source.size()), source);
}

void CLedTextWidget::buildStrip()
{
    ++gTextStrips;
    m_CurRectIndex = 0;
    const QSize content = contentSize();
    const QRect whole(QPoint(0, 0), content);
    QVector<QPoint> places;
    const QSize strip = textStripLayout(m_ContinueEffect, m_HAlign, m_VAlign, size(), content,
                                        m_ContinueInterval, &places);
    p_curPixmap = canvasFor(strip.width(), strip.height());
    p_curPixmap->fill(Qt::transparent);
    QPainter painter(p_curPixmap);
    for (const QPoint &at : qAsConst(places))
        drawContent(&painter, at, whole);
    m_CycleLength = m_ContinueEffect == 1 ? strip.height() : strip.width();
}

QSize CLedTextWidget::contentSize() const
{
    return p_contentPixmap ? p_contentPixmap->size() : QSize();
}

void CLedTextWidget::drawContent(QPainter *painter, const QPoint &at, const QRect &source) const
{
    painter->drawPixmap(at, *p_contentPixmap, source);
}

QPixmap *CLedTextWidget::canvasFor(int width, int height)
{
    if (!p_curPixmap && p_sparePixmap && p_sparePixmap->size() == QSize(width, height))
        std::swap(p_curPixmap, p_sparePixmap);
    return reusePixmap(p_curPixmap, width, height);
}

bool CLedTextWidget::RenderInputs::operator==(const RenderInputs &o) const
{
    // Bytes kept from one reading are shared, and not compared again byte by byte.
    const bool sameText = text.size() == o.text.size() && (text.constData() == o.text.constData() || text == o.text);
    return taken && o.taken && hasText == o.hasText && sameText && textTooLarge == o.textTooLarge && size == o.size
        && continuous == o.continuous && effect == o.effect && interval == o.interval
        && hAlign == o.hAlign && vAlign == o.vAlign && vAlignContinue == o.vAlignContinue;
}

CLedTextWidget::RenderInputs CLedTextWidget::renderInputs() const
{
    RenderInputs inputs;
    inputs.taken = true;
    inputs.exportId = ExportScope::current();
    inputs.textStamp = fileStampOf(m_TextFile);
    const RenderInputs *read = nullptr;
    if (inputs.textStamp.size >= 0) {
        for (const RenderInputs *kept : {&m_Ahead.inputs, &m_Rendered, &m_Written}) {
            if (kept->taken && kept->hasText && kept->textSettled && kept->textStamp == inputs.textStamp) {
                read = kept;
                break;
            }
        }
    }
    if (read) {
        inputs.hasText = true;
        inputs.text = read->text;
        inputs.textTooLarge = read->textTooLarge;
        inputs.textSettled = true;
    } else {
        ++gTextFileReads;
        // A write within the clock's last tick may leave the times as they were: only a file left
        // alone for a while is known by them.
        inputs.textSettled = inputs.textStamp.size >= 0
            && QDateTime::currentMSecsSinceEpoch() - inputs.textStamp.mtimeNs / 1000000 >= kSettledMs;
        // Read as the render reads it: a text file that is a pipe or a device is a missing one,
        // and one past the bound a text too large, unread.
        const TextFileBytes got = readTextFileBytes(m_TextFile, &inputs.text);
        inputs.hasText = got != TextFileBytes::Missing;
        inputs.textTooLarge = got == TextFileBytes::TooLarge;
    }
    inputs.size = size();
    inputs.continuous = m_IsContinue;
    inputs.effect = m_ContinueEffect;
    inputs.interval = m_ContinueInterval;
    inputs.hAlign = m_HAlign;
    inputs.vAlign = m_VAlign;
    inputs.vAlignContinue = m_VAlignContinue;
    return inputs;
}

bool CLedTextWidget::sameRender(const RenderInputs &now, const RenderInputs &then) const
{
    if (!(now == then))
        return false;
    if (now.exportId && now.exportId == then.exportId) {
        for (const auto &picture : then.pictures)
            notePictureRead(picture.first);
        return true;
    }
    // Outside that export only a text region's render is taken again: a table's content comes
    // from its cells, which are no input here.
    if (metaObject() != &CLedTextWidget::staticMetaObject)
        return false;
    for (const auto &picture : then.pictures) {
        if (!(fileStampOf(picture.first) == picture.second))
            return false;
    }
    // Taken again, the render counts as having read its pictures (for whoever keeps a result
    // made from it, as the size display does).
    for (const auto &picture : then.pictures)
        notePictureRead(picture.first);
    return true;
}

void CLedTextWidget::noteWritten(const RenderInputs &inputs)
{
    m_Written = inputs;
    m_WrittenDir = gDownDir;
    m_WrittenFile = m_DownFile;
    m_WrittenBands = bandedPngPixels();
}

namespace {
int gTextRenders = 0;
int gTextExportPictures = 0;
} // namespace

int textFileReadCount()
{
    return gTextFileReads;
}

int textStripCount()
{
    return gTextStrips;
}

int textRenderCount()
{
    return gTextRenders;
}

int textExportPictureCount()
{
    return gTextExportPictures;
}

void CLedTextWidget::reformat(bool writeDown)
{
    ++gTextRenders;
    m_ShapeWhileHidden = false;
    m_ShapeSize = size();
    m_WaitingAhead = false;
    RenderInputs inputs = renderInputs();
    m_Rendered = RenderInputs();
    m_Written = RenderInputs();
    // The shown picture is set aside, not freed: the render draws its page over it (see
    // p_sparePixmap). The kept previous page goes first, so the two no longer share pixels.
    QPixmap *shown = p_curPixmap;
    p_curPixmap = nullptr;
    clearPixmaps();
    delete p_sparePixmap;
    p_sparePixmap = shown;
    m_Reformatting = true;
    delete p_contentPixmap;
    p_contentPixmap = nullptr;
    {
        const PictureReadLog read;
        if (!showNothingMadeAhead(inputs))
            formatGraphic();
        inputs.pictures = read.files();
    }
    m_Rendered = inputs;
    m_RenderedEmpty = !p_contentPixmap || p_contentPixmap->isNull();
    if (writeDown) {
        saveDownPicture();
        noteWritten(inputs);
    }
    getCurPixmap();
    m_Reformatting = false;
    delete p_sparePixmap;
    p_sparePixmap = nullptr;
    emit contentRendered();
}

void CLedTextWidget::saveDownPicture()
{
    ++gTextExportPictures;
    // The pictures made here are scratch ones; the current picture is put back afterwards.
    QPixmap *kept = p_curPixmap;
    p_curPixmap = nullptr;
    std::unique_ptr<QPixmap> picture;
    // The pages of the layout the picture is made from (laid out just now, or for the same
    // inputs), as they are: asking pageCount could lay the region out anew first.
    const int pages = p_rectList->size();
    if (p_contentPixmap && !p_contentPixmap->isNull()) {
        if (m_IsContinue || pages == 1) {
            // The strip, or the one page: the picture is the one drawn, shared, not copied.
            m_CurRectIndex = 0;
            getCurPixmap();
            if (p_curPixmap)
                picture.reset(new QPixmap(*p_curPixmap));
        } else if (pages > 0) {
            const int w = width();
            const int h = height();
            picture.reset(new QPixmap(w, pages * h));
            picture->fill(Qt::transparent);
            QPainter painter(picture.get());
            for (int n = 0; n < pages; ++n) {
                m_CurRectIndex = n;
                getCurPixmap();
                if (p_curPixmap)
                    painter.drawPixmap(QRect(0, n * h, w, h), *p_curPixmap);
            }
        }
    }
    // A render that follows draws its page over the scratch one.
    if (m_Reformatting) {
        delete p_sparePixmap;
        p_sparePixmap = p_curPixmap;
    } else {
        delete p_curPixmap;
    }
    p_curPixmap = kept;
    m_DownFailed = false;
    // Exported as missing, as a picture too large is; the operator hears of it at each export.
    if (m_RefusedSize.isValid())
        noteRefusedPicture(shownName(), m_RefusedSize);
    if (picture && !picture->isNull()) {
        m_DownFile = savePixmapToDown(picture.get(), gDownDir);
        m_DownFailed = m_DownFile.isEmpty();
    }
}

void CLedTextWidget::prepareDownFile()
{
    // A picture already written for the same inputs is named again, and one already rendered is
    // written without laying the text out again (see RenderInputs). Only this class's reformat
    // records what it rendered; a kind with its own reformat always goes through it.
    const RenderInputs inputs = renderInputs();
    if (sameRender(inputs, m_Written) && m_WrittenDir == gDownDir && m_WrittenBands == bandedPngPixels() && !m_DownFailed
        && m_DownFile == m_WrittenFile && (m_DownFile.isEmpty() || QFile::exists(gDownDir + m_DownFile))) {
        if (m_RefusedSize.isValid())
            noteRefusedPicture(shownName(), m_RefusedSize);
        return;
    }
    m_DownFile.clear();
    // Made ahead off the window's thread for the same text and settings: named, not drawn.
    if (madeAheadFor(inputs)) {
        m_DownFile = m_Ahead.result.name;
        m_DownFailed = false;
        m_RefusedSize = m_Ahead.result.refused;
        if (m_RefusedSize.isValid())
            noteRefusedPicture(shownName(), m_RefusedSize);
        for (const auto &picture : qAsConst(m_Ahead.inputs.pictures))
            notePictureRead(picture.first);
        RenderInputs written = inputs;
        written.pictures = m_Ahead.inputs.pictures;
        noteWritten(written);
        return;
    }
    if (sameRender(inputs, m_Rendered)) {
        saveDownPicture();
        RenderInputs written = inputs;
        written.pictures = m_Rendered.pictures;
        noteWritten(written);
        return;
    }
    reformat(true);
}

namespace {

QString absoluteDir(const QString &dir)
{
    return QDir(dir).absolutePath() + QLatin1Char('/');
}

} // namespace

bool CLedTextWidget::madeAheadFor(const RenderInputs &now) const
{
    const TextPictureResult &made = m_Ahead.result;
    return m_Ahead.made && made.made && !made.failed && m_Ahead.generation == CPicturePrep::instance()->generation()
        && m_Ahead.bands == bandedPngPixels() && m_Ahead.dir == absoluteDir(gDownDir) && sameRender(now, m_Ahead.inputs)
        && (made.name.isEmpty() || isWholeDownFile(m_Ahead.dir, made.name));
}

bool CLedTextWidget::aheadJob(TextPictureJob *job, quint64 seq)
{
    if (!job || metaObject() != &CLedTextWidget::staticMetaObject)
        return false;
    const QString dir = absoluteDir(gDownDir);
    const qint64 bands = bandedPngPixels();
    const quint64 generation = CPicturePrep::instance()->generation();
    // Every change of a project asks again for every text region: while the text file is the
    // same file unchanged and the settings are those asked for, its bytes are not read again.
    const FileStamp textStamp = fileStampOf(m_TextFile);
    const RenderInputs &asked = m_Ahead.inputs;
    if (asked.taken && textStamp.size >= 0 && textStamp == m_Ahead.textStamp && m_Ahead.generation == generation
        && m_Ahead.dir == dir && m_Ahead.bands == bands && asked.size == size() && asked.continuous == m_IsContinue
        && asked.effect == m_ContinueEffect && asked.interval == m_ContinueInterval && asked.hAlign == m_HAlign
        && asked.vAlign == m_VAlign && asked.vAlignContinue == m_VAlignContinue) {
        if (!m_Ahead.made)
            return false;
        bool picturesKept = true;
        for (const auto &picture : asked.pictures)
            picturesKept = picturesKept && fileStampOf(picture.first) == picture.second;
        const TextPictureResult &made = m_Ahead.result;
        if (picturesKept && made.made && !made.failed && (made.name.isEmpty() || isWholeDownFile(dir, made.name)))
            return false;
    }
    const RenderInputs inputs = renderInputs();
    // The export would name the picture it wrote last, or the one made ahead.
    if (sameRender(inputs, m_Written) && absoluteDir(m_WrittenDir) == dir && m_WrittenBands == bands && !m_DownFailed
        && m_DownFile == m_WrittenFile && (m_DownFile.isEmpty() || isWholeDownFile(dir, m_DownFile)))
        return false;
    if (madeAheadFor(inputs))
        return false;
    // Being made for these very inputs.
    if (!m_Ahead.made && m_Ahead.inputs == inputs && m_Ahead.dir == dir && m_Ahead.bands == bands
        && m_Ahead.generation == generation)
        return false;
    m_Ahead = Ahead();
    m_Ahead.seq = seq;
    m_Ahead.generation = generation;
    m_Ahead.textStamp = textStamp;
    m_Ahead.inputs = inputs;
    m_Ahead.inputs.exportId = 0;
    m_Ahead.dir = dir;
    m_Ahead.bands = bands;
    *job = TextPictureJob();
    job->hasText = inputs.hasText;
    job->text = inputs.text;
    job->textTooLarge = inputs.textTooLarge;
    job->placeAs(inputs, dir, bands);
    job->vAlignContinue = inputs.vAlignContinue;
    job->style = textDocumentStyle();
    return true;
}

bool CLedTextWidget::showNothingMadeAhead(const RenderInputs &inputs)
{
    if (metaObject() != &CLedTextWidget::staticMetaObject || !madeAheadFor(inputs) || !m_Ahead.result.empty)
        return false;
    // What formatGraphic leaves for a text without a picture, without reading or measuring it.
    m_Rendered = RenderInputs();
    m_Written = RenderInputs();
    p_rectList->clear();
    const bool wasRefused = m_RefusedSize.isValid();
    m_RefusedSize = m_Ahead.result.refused;
    if (m_RefusedSize.isValid() && !wasRefused)
        noteRefusedPicture(shownName(), m_RefusedSize);
    for (const auto &picture : qAsConst(m_Ahead.inputs.pictures))
        notePictureRead(picture.first);
    m_CurRectIndex = -1;
    return true;
}

void CLedTextWidget::takeAhead(quint64 seq, const TextPictureResult &result)
{
    if (takeAheadResult(m_Ahead, seq, result))
        m_Ahead.inputs.pictures = result.pictures;
}

bool CLedTextWidget::isContentEmpty()
{
    const RenderInputs inputs = renderInputs();
    if (sameRender(inputs, m_Rendered))
        return m_RenderedEmpty;
    if (madeAheadFor(inputs))
        return m_Ahead.result.empty;
    reformat(false);
    return !p_contentPixmap || p_contentPixmap->isNull();
}

void CLedTextWidget::setContinue(bool on)
{
    if (on == m_IsContinue)
        return;
    m_IsContinue = on;
    endRest();
    clearEffects();
    regionShapeChanged();
    m_Phase = PhaseIn;
    m_Tick = 0;
    if (on) {
        p_timer->setInterval(continueTickMs(m_ContinueSpeed));
        p_effectIn = createContinueAnimate(m_ContinueEffect, nullptr);
    } else {
        p_timer->setInterval(pageTickMs);
        p_effectIn = createAnimate(m_EffectIn, nullptr, false);
        p_effectOut = createAnimate(m_EffectOut, nullptr, true);
    }
}

void CLedTextWidget::setContinueEffect(int direction)
{
    if (direction == m_ContinueEffect)
        return;
    m_ContinueEffect = direction;
    regionShapeChanged();
    // The move belongs to continuous mode only; in page mode the in-effect stays the page's own.
    if (m_IsContinue)
        p_effectIn = createContinueAnimate(direction, p_effectIn);
}

void CLedTextWidget::setContinueSpeed(int speed)
{
    if (speed == m_ContinueSpeed)
        return;
    m_ContinueSpeed = speed;
    if (m_IsContinue)
        p_timer->setInterval(continueTickMs(speed));
}

void CLedTextWidget::setContinueInterval(int pixels)
{
    if (pixels == m_ContinueInterval)
        return;
    m_ContinueInterval = pixels;
    getCurPixmap();
}

void CLedTextWidget::setCurRectIndex(int page)
{
    if (page == m_CurRectIndex || page < 0 || page >= pageCount())
        return;
    m_CurRectIndex = page;
    getCurPixmap();
    update();
}

void CLedTextWidget::saveAttributes(CFreeNode *regionNode)
{
    addKey(regionNode, QStringLiteral("isContinue"), flagText(m_IsContinue));
    addKey(regionNode, QStringLiteral("AnimateEffect_Continue"), qint64(m_ContinueEffect));
    addKey(regionNode, QStringLiteral("Speed_Continue"), qint64(m_ContinueSpeed));
    addKey(regionNode, QStringLiteral("Interval_Continue"), qint64(m_ContinueInterval));
    addKey(regionNode, QStringLiteral("HAlign"), qint64(indexFromAlign(m_HAlign)));
    addKey(regionNode, QStringLiteral("VAlign"), qint64(indexFromAlign(m_VAlign)));
    addKey(regionNode, QStringLiteral("VAlign_Continue"), qint64(indexFromAlign(m_VAlignContinue)));
    addKey(regionNode, QStringLiteral("TextEdit"), m_TextFile);
}

void CLedTextWidget::loadAttributes(const QList<CFreeNode *> &attributes)
{
    for (CFreeNode *attribute : attributes) {
        const QString key = attribute->attribute(QStringLiteral("Name"));
        const QString value = attribute->text();
        if (key == QLatin1String("isContinue"))
            m_IsContinue = readInt(value) != 0;
        else if (key == QLatin1String("AnimateEffect_Continue"))
            m_ContinueEffect = readInt(value);
        // Within what the pages offer (speed 1 to MaxContinueSpeed, gap up to MaxContinueInterval
        // pixels); a speed that is no number still reads 0, as ever. The sign was sent the file's
        // value as it was, a negative speed or a gap of 2^31 pixels.
        else if (key == QLatin1String("Speed_Continue"))
            m_ContinueSpeed = qBound(0, readInt(value), MaxContinueSpeed);
        else if (key == QLatin1String("Interval_Continue"))
            m_ContinueInterval = qBound(0, readInt(value), MaxContinueInterval);
        else if (key == QLatin1String("HAlign"))
            m_HAlign = alignFromIndex(readInt(value), true);
        else if (key == QLatin1String("VAlign"))
            m_VAlign = alignFromIndex(readInt(value), false);
        else if (key == QLatin1String("VAlign_Continue"))
            m_VAlignContinue = alignFromIndex(readInt(value), false);
        else if (key == QLatin1String("TextEdit"))
            m_TextFile = textFileFromKey(value);
    }
}

QString CLedTextWidget::textFileFromKey(const QString &value) const
{
    return textFileFromProject(value);
}

void CLedTextWidget::saveToXml(CFreeNode *regionNode)
{
    saveAttributes(regionNode);
    saveEffects(regionNode, 4);
}

void CLedTextWidget::loadFromXml(CFreeNode *regionNode)
{
    std::unique_ptr<QList<CFreeNode *>> attributes(regionNode->children(QStringLiteral("Attribute")));
    if (attributes) {
        loadAttributes(*attributes);
        loadEffects(*attributes, 4);
        qDeleteAll(*attributes);
    }
    rebuildEffectIn();
    p_timer->setInterval(m_IsContinue ? continueTickMs(m_ContinueSpeed) : pageTickMs);
}

void CLedTextWidget::rebuildEffectIn()
{
    if (m_IsContinue)
        p_effectIn = createContinueAnimate(m_ContinueEffect, p_effectIn);
    else
        p_effectIn = createAnimate(m_EffectIn, p_effectIn, false);
}

void CLedTextWidget::keepStripAsPrevious()
{
    if (p_prevPixmap != p_curPixmap)
        delete p_prevPixmap;
    p_prevPixmap = p_curPixmap ? new QPixmap(*p_curPixmap) : nullptr;
}

void CLedTextWidget::run()
{
    if (!p_curPixmap) {
        restWithoutPage();
        return;
    }
    if (!m_IsContinue) {
        CLedAnimateItem::run();
        return;
    }
    ++m_Tick;
    repaintPreview();
    if (m_Tick >= m_CycleLength) {
        m_Tick = 0;
        keepStripAsPrevious();
    }
}

void CLedTextWidget::paintEvent(QPaintEvent *event)
{
    settleShape();
    if (!m_IsContinue) {
        CLedAnimateItem::paintEvent(event);
        return;
    }
    // A moving strip is never at rest.
    noteDrawn(nullptr);
    if (!p_curPixmap || !p_effectIn)
        return;
    QPainter painter(this);
    painter.setOpacity(m_Opacity);
    p_effectIn->draw(&painter, 0, 0, width() - 1, height() - 1, p_curPixmap, m_Tick, p_prevPixmap);
}

void CLedTextWidget::resizeEvent(QResizeEvent *event)
{
    CLedAnimateItem::resizeEvent(event);
    // Only a text region's own widget: a derived kind measures what it shows as it is resized.
    const QWidget *program = parentWidget();
    if (metaObject() == &CLedTextWidget::staticMetaObject && program && program->isHidden()) {
        m_ShapeWhileHidden = true;
        return;
    }
    m_ShapeWhileHidden = false;
    m_ShapeSize = size();
    regionShapeChanged();
}

void CLedTextWidget::showEvent(QShowEvent *event)
{
    CLedAnimateItem::showEvent(event);
    settleShape();
}

void CLedTextWidget::settleShape()
{
    // A region resized while its program was hidden may not have had its resize event yet.
    const bool stale = std::exchange(m_ShapeWhileHidden, false) || m_ShapeSize != size();
    m_ShapeSize = size();
    if (stale)
        regionShapeChanged();
}

void CLedTextWidget::regionShapeChanged()
{
    if (waitForAhead())
        return;
    reformat(false);
}

bool CLedTextWidget::largeAheadBeingMade() const
{
    return metaObject() == &CLedTextWidget::staticMetaObject && m_Ahead.inputs.taken && !m_Ahead.made
        && m_Ahead.inputs.text.size() > kAheadWaitBytes && m_Ahead.generation == CPicturePrep::instance()->generation()
        && renderInputs() == m_Ahead.inputs;
}

int largeTextPicturesBeingMade(const CLedRegion *region)
{
    if (!region || region->type != LED_Type_Text)
        return 0;
    const auto *text = qobject_cast<const CLedTextWidget *>(region->itemWidget);
    return text && text->largeAheadBeingMade() ? 1 : 0;
}

int largeTextPicturesBeingMade(const CLedProgram *program)
{
    int making = 0;
    if (program) {
        for (const CLedRegion *region : qAsConst(*program->regions))
            making += largeTextPicturesBeingMade(region);
    }
    return making;
}

bool CLedTextWidget::waitForAhead()
{
    if (!largeAheadBeingMade())
        return false;
    // Nothing is shown meanwhile, as for a text without a picture.
    m_Rendered = RenderInputs();
    m_Written = RenderInputs();
    clearPixmaps();
    delete p_contentPixmap;
    p_contentPixmap = nullptr;
    p_rectList->clear();
    m_CurRectIndex = -1;
    update();
    if (m_WaitingAhead)
        return true;
    m_WaitingAhead = true;
    CPicturePrep::instance()->whenDone(this, [this] {
        if (!m_WaitingAhead)
            return;
        reformat(false);
        update();
    });
    return true;
}
