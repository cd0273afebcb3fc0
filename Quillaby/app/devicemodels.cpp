/*
 * Holds the table of controller sizes and builds the two messages about a screen too large for
 * one. A lookup by name returns a reference into a single static list, and the message functions
 * read the limits from the entry they are given. Both messages share one placeholder filler.
 */
#include "devicemodels.h"

#include "language.h"

const QList<DeviceModelInfo> &deviceModels()
{
    static const QList<DeviceModelInfo> models = {
        {QStringLiteral("KV-310"), 384, 256},
    };
    return models;
}

const DeviceModelInfo &deviceModel(const QString &name)
{
    const QList<DeviceModelInfo> &models = deviceModels();
    for (const DeviceModelInfo &m : models) {
        if (m.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return m;
    }
    // first() needs a non-empty list, so the table must keep at least one row.
    return models.first();
}

namespace {

// %1 model, %2 x %3 its largest, %4 x %5 the size asked for; a language text that leaves some of
// them out still reads.
QString fillSizeText(QString text, const DeviceModelInfo &model, int width, int height)
{
    // The replacements run in turn over the whole text, so a model name must not itself contain
    // "%2" to "%5".
    return text.replace(QLatin1String("%1"), model.name)
        .replace(QLatin1String("%2"), QString::number(model.maxWidth))
        .replace(QLatin1String("%3"), QString::number(model.maxHeight))
        .replace(QLatin1String("%4"), QString::number(width))
        .replace(QLatin1String("%5"), QString::number(height));
}

} // namespace

QString sizeBeyondModelText(const DeviceModelInfo &model, int width, int height)
{
    // The limits are inclusive: with 384 x 256 as the largest, 384 x 256 gives no text and 385 x
    // 256 does.
    if (model.fits(width, height))
        return QString();
    return fillSizeText(langText(QStringLiteral("SizeBeyondModel"),
                                 QStringLiteral("%4 x %5 is larger than the %1 shows (at most %2 x %3): "
                                                "the controller cannot show this screen whole.")),
                        model, width, height);
}

// Unlike sizeBeyondModelText, this does not test the size; the caller decides when the question
// applies.
QString sendBeyondModelText(const DeviceModelInfo &model, int width, int height)
{
    return fillSizeText(langText(QStringLiteral("SendBeyondModel"),
                                 QStringLiteral("The screen is %4 x %5 pixels, larger than the %1 shows "
                                                "(at most %2 x %3). Send it anyway?")),
                        model, width, height);
}
