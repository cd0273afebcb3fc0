#include "signresolution.h"

#include "appthreads.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QScreen>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVector>

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

// A new picture gets the resolution of the desktop Qt takes point sizes at.
QImage desktopPicture()
{
    return QImage(1, 1, QImage::Format_Mono);
}

// Qt turns points into pixels as points * dpi / 72 (taking 75 dpi for 72). The points returned give
// at dpi the very pixels, to the last bit, that the points given give at 96 dpi: a pixel size a
// rounding step off moves the glyphs a row.
qreal signPoints(qreal points, int dpi)
{
    if (dpi == 75)
        dpi = 72;
    const qreal pixels = (points * kSignDpi) / 72.;
    qreal converted = pixels * 72. / dpi;
    for (int step = 0; step < 8; ++step) {
        const qreal got = (converted * dpi) / 72.;
        if (got == pixels)
            break;
        converted = std::nextafter(converted, got < pixels ? std::numeric_limits<qreal>::max() : qreal(0));
    }
    return converted;
}

// Whether Qt scales the desktop by a device pixel ratio. It then draws text without hinting unless a
// font asks for some, where an unscaled desktop hints as fontconfig says. Qt's screens may be asked
// only on the window's thread: the answer is kept from there for every thread (CPicturePrep asks
// before its workers need it), and a worker that asks before is named and told "not scaled".
bool desktopScaled()
{
    static std::atomic<int> scaled{-1}; // -1 until the window's thread has asked
    const int known = scaled.load();
    if (known >= 0)
        return known == 1;
    if (!onWindowThread("desktopScaled()"))
        return false;
    bool any = false;
    for (const QScreen *screen : QGuiApplication::screens())
        any = any || screen->devicePixelRatio() != 1;
    scaled.store(any ? 1 : 0);
    return any;
}

// The hinting Qt gives the family on a desktop it does not scale: fontconfig's for it.
QFont::HintingPreference unscaledHinting(const QString &family)
{
    static QMutex lock;
    static QHash<QString, QFont::HintingPreference> known;
    QMutexLocker locked(&lock);
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return found.value();
    QFont::HintingPreference preference = QFont::PreferFullHinting;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        FcBool hinting = FcTrue;
        int style = FC_HINT_FULL;
        if (FcPatternGetBool(match, FC_HINTING, 0, &hinting) == FcResultMatch && !hinting)
            preference = QFont::PreferNoHinting;
        else if (FcPatternGetInteger(match, FC_HINT_STYLE, 0, &style) == FcResultMatch)
            preference = style == FC_HINT_NONE ? QFont::PreferNoHinting
                         : style == FC_HINT_SLIGHT ? QFont::PreferVerticalHinting
                                                   : QFont::PreferFullHinting;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    known.insert(family, preference);
    return preference;
}

} // namespace

int signDotsPerMeter()
{
    return qRound(kSignDpi / 0.0254);
}

int desktopDpi()
{
    return desktopPicture().logicalDpiY();
}

QFont signDefaultFont()
{
    QFont font(QStringLiteral("DejaVu Sans"), 9, QFont::Normal, false);
    font.setStyleHint(QFont::SansSerif);
    // Whatever is unset would be taken from the application's font wherever the font is used.
    font.resolve(QFont::AllPropertiesResolved);
    return font;
}

QFont signFont(const QFont &font)
{
    // resolve() fills in what font does not set but keeps its own list of what is set: a painter
    // would fill the rest in again, from its device's font.
    QFont converted = font.resolve(signDefaultFont());
    converted.resolve(QFont::AllPropertiesResolved);
    const int dpi = desktopDpi();
    if (dpi != kSignDpi && dpi > 0 && converted.pointSizeF() > 0)
        converted.setPointSizeF(signPoints(converted.pointSizeF(), dpi));
    if (desktopScaled() && converted.hintingPreference() == QFont::PreferDefaultHinting)
        converted.setHintingPreference(unscaledHinting(converted.family()));
    return converted;
}

void useSignPointSizes(QTextDocument *document)
{
    const int dpi = desktopDpi();
    const bool points = dpi != kSignDpi && dpi > 0;
    const bool hinting = desktopScaled();
    if (!document || (!points && !hinting))
        return;
    const QFont base = document->defaultFont();
    document->setDefaultFont(signFont(base));
    // What each run and paragraph mark needs, gathered first: changing a format merges and splits
    // the fragments being walked.
    struct Change
    {
        int from;
        int to;
        QTextCharFormat format;
        bool block;
    };
    const auto changeOf = [&](const QTextCharFormat &format) {
        QTextCharFormat change;
        if (points && format.hasProperty(QTextFormat::FontPointSize))
            change.setFontPointSize(signPoints(format.fontPointSize(), dpi));
        if (hinting && !format.hasProperty(QTextFormat::FontHintingPreference))
            change.setFontHintingPreference(unscaledHinting(format.font().resolve(base).family()));
        return change;
    };
    QVector<Change> changes;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextCharFormat mark = changeOf(block.charFormat());
        if (!mark.properties().isEmpty())
            changes.append({block.position(), block.position(), mark, true});
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat change = changeOf(fragment.charFormat());
            if (!change.properties().isEmpty())
                changes.append({fragment.position(), fragment.position() + fragment.length(), change, false});
        }
    }
    if (changes.isEmpty())
        return;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (const Change &c : qAsConst(changes)) {
        cursor.setPosition(c.from);
        if (c.block) {
            cursor.mergeBlockCharFormat(c.format);
        } else {
            cursor.setPosition(c.to, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(c.format);
        }
    }
    cursor.endEditBlock();
}

void setSignResolution(QImage &image)
{
    if (image.dotsPerMeterX() == signDotsPerMeter() && image.dotsPerMeterY() == signDotsPerMeter())
        return;
    const QImage made = desktopPicture();
    if (image.dotsPerMeterX() != made.dotsPerMeterX() || image.dotsPerMeterY() != made.dotsPerMeterY())
        return;
    image.setDotsPerMeterX(signDotsPerMeter());
    image.setDotsPerMeterY(signDotsPerMeter());
}
