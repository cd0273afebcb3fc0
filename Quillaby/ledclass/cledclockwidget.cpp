#include "cledclockwidget.h"
#include "signresolution.h"

#include "cfreenode.h"
#include "colorhelpers.h"
#include "filehelpers.h"
#include "ledxmlnodes.h"
#include "lunartext.h"
#include "picturereader.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

ClockNowSource &nowSource()
{
    static ClockNowSource source;
    return source;
}

const QString DefaultFormats[CLedClockWidget::ItemCount] = {
    QString(),
    QStringLiteral("yyyy-MM-dd"),
    QStringLiteral("星期日,星期一,星期二,星期三,星期四,星期五,星期六"),
    QStringLiteral("hh:mm:ss"),
};

const QList<int> DefaultOrder = {0, 1, 2, 3};

// The line's family and size over the sign's default font: what the line does not name (its
// weight, its style) is never the desktop's, which the preview's painter would take it from.
QFont lineFont(const QString &family, int pixelSize)
{
    QFont font = signDefaultFont();
    font.setFamily(family);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

} // namespace

const QString gLunarGlyphs = QStringLiteral("一二三四五六七八九十农历月初廿冬腊");

void setClockNowSource(ClockNowSource source)
{
    nowSource() = std::move(source);
}

QDateTime clockNow()
{
    if (nowSource())
        return nowSource()();
    // The same millisecond gives the same time: a frame of the canvas draws hundreds of clocks
    // and counts, and each local time asked anew looked the time zone's file up again.
    static qint64 lastMs = -1;
    static QDateTime last;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms != lastMs) {
        last = QDateTime::fromMSecsSinceEpoch(ms);
        lastMs = ms;
    }
    return last;
}

qint64 clockNowMSecs()
{
    return nowSource() ? nowSource()().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

// ---- a text line -------------------------------------------------------------------------------

CLedClockTextItem::CLedClockTextItem(int pixelSize, const QString &family, const QColor &color, int type,
                                     const QString &format)
    : font(lineFont(family, pixelSize)), Color(color), Format(format), Type(type)
{
}

void CLedClockTextItem::updateText()
{
    const QDateTime now = clockNow();
    switch (Type) {
    case 0:
        shownText = getLunar(now.date());
        break;
    case 1:
        shownText = now.date().toString(Format);
        break;
    case 2: {
        const int day = now.date().dayOfWeek() % 7; // Sunday first
        const QStringList names = Format.split(QLatin1Char(','), Qt::KeepEmptyParts);
        // A format with too few names keeps what the line showed.
        if (day < names.size())
            shownText = names.at(day);
        break;
    }
    case 3:
        shownText = now.time().toString(Format);
        break;
    default:
        shownText = QStringLiteral("农历三月初三");
        break;
    }
    measure();
}

void CLedClockTextItem::measure()
{
    const QFontMetrics fm(font);
    textWidth = fm.horizontalAdvance(shownText);
    // As high as the pictures the sign draws the line from, so that the sign shows the line where
    // the preview does.
    textAscent = fm.ascent();
    textHeight = fm.ascent() + fm.descent();
}

void CLedClockTextItem::draw(QPainter *painter)
{
    if (Type == 3)
        shownText = clockNow().time().toString(Format);
    painter->setPen(Color);
    painter->setFont(font);
    painter->drawText(basePos, shownText);
}

void CLedClockTextItem::save(CFreeNode *list, int index)
{
    std::unique_ptr<CFreeNode> item(list->addChild(QStringLiteral("Item")));
    item->setAttribute(QStringLiteral("Index"), QString::number(index));
    item->setAttribute(QStringLiteral("Type"), QString::number(Type));
    item->setAttribute(QStringLiteral("FontFamily"), font.family());
    item->setAttribute(QStringLiteral("FontSize"), QString::number(font.pixelSize()));
    item->setAttribute(QStringLiteral("Color"), colorToString(Color));
    item->setAttribute(QStringLiteral("Show"), flagText(Show));
    item->setAttribute(QStringLiteral("Format"), Format);
}

void CLedClockTextItem::load(CFreeNode *item)
{
    Type = readInt(item->attribute(QStringLiteral("Type")));
    font.setFamily(item->attribute(QStringLiteral("FontFamily")));
    if (const int size = readFontSize(item->attribute(QStringLiteral("FontSize"))))
        font.setPixelSize(size);
    Color = stringToColor(item->attribute(QStringLiteral("Color")));
    Show = readFlag(item->attribute(QStringLiteral("Show")));
    Format = item->attribute(QStringLiteral("Format"));
}

// ---- the widget --------------------------------------------------------------------------------

CLedClockWidget::CLedClockWidget(QWidget *parent, const QRect &rect)
    : CLedBaseItem(parent, rect)
{
    for (int i = 0; i < ItemCount; ++i)
        textItems[i] = new CLedClockTextItem(9, QStringLiteral("Tahoma"), QColor(Qt::red), i, DefaultFormats[i]);
    // The plate is drawn when first drawn, exported or made ahead (settlePlate), for the size the
    // clock has then: one drawn here for the size a clock is made with was thrown away by every
    // clock a project file gives its own size and keys, and was most of the time a project of
    // many clocks took to read.
    itemOrder = DefaultOrder;
    updateTextLayout();
    connect(p_timer, &QTimer::timeout, this, &CLedClockWidget::tick);
    p_timer->setInterval(1000);
}

CLedClockWidget::~CLedClockWidget()
{
    delete dialPlate;
    for (CLedClockTextItem *&item : textItems) {
        delete item;
        item = nullptr;
    }
}

bool CLedClockWidget::isEmpty() const
{
    if (IsAnalog)
        return false;
    for (const CLedClockTextItem *item : textItems) {
        if (item->Show)
            return false;
    }
    return true;
}

void CLedClockWidget::updateTextLayout()
{
    m_LinesDate = clockNow().date();
    const int W = width();
    const int H = height();
    int n = 0, sumW = 0, sumH = 0, maxH = 0;
    QList<CLedClockTextItem *> shown;
    for (int slot : qAsConst(itemOrder)) {
        if (!validItem(slot) || !textItems[slot]->Show)
            continue;
        CLedClockTextItem *item = textItems[slot];
        item->updateText();
        shown.append(item);
        ++n;
        if (IsLine) {
            sumW += item->textWidth;
            maxH = qMax(maxH, item->textHeight);
        } else {
            sumH += item->textHeight;
        }
    }
    const int h = IsLine ? maxH : sumH;
    space = 0;
    maxSpace = 0;
    const int half = H / 2;

    if (n <= 1) {
        if (n == 0)
            return;
        int top;
        if (IsLine || AlignText == 128) {
            top = (H - h) / 2;
        } else {
            const int t = (half - h) / 2;
            top = AlignText == 64 ? half + t : t;
        }
        CLedClockTextItem *item = shown.first();
        item->basePos = QPointF((W - item->textWidth) / 2, top + item->textAscent);
        return;
    }

    if (IsLine) {
        if (W > sumW) {
            maxSpace = (W - sumW) / (n - 1);
            space = int(maxSpace * Insert);
        }
        int x = (W - (sumW + (n - 1) * space)) / 2;
        for (CLedClockTextItem *item : qAsConst(shown)) {
            item->basePos = QPointF(x, (H - item->textHeight) / 2 + item->textAscent);
            x += item->textWidth + space;
        }
        return;
    }

    const int area = AlignText == 128 ? H : half;
    if (area > sumH) {
        maxSpace = (area - sumH) / (n - 1);
        space = int(maxSpace * Insert);
    }
    const int total = sumH + (n - 1) * space;
    int top;
    if (AlignText == 128) {
        top = (H - total) / 2;
    } else {
        const int t = (half - total) / 2;
        top = AlignText == 64 ? half + t : t;
    }
    for (CLedClockTextItem *item : qAsConst(shown)) {
        item->basePos = QPointF((W - item->textWidth) / 2, top + item->textAscent);
        top += item->textHeight + space;
    }
}

void CLedClockWidget::setTextInsert(int pixels)
{
    if (maxSpace <= 0) {
        space = 0;
        Insert = 0.0f;
        return;
    }
    if (pixels == space)
        return;
    Insert = float(pixels) / float(maxSpace);
    space = pixels;
    updateTextLayout();
}

void CLedClockWidget::setItemFormat(int n, const QString &format)
{
    if (!validItem(n))
        return;
    textItems[n]->Format = format;
    updateTextLayout();
}

void CLedClockWidget::setItemFontFamily(int n, const QString &family)
{
    if (!validItem(n))
        return;
    textItems[n]->font.setFamily(family);
    updateTextLayout();
}

void CLedClockWidget::setItemColor(int n, const QColor &colour)
{
    if (!validItem(n))
        return;
    textItems[n]->Color = colour;
    updateTextLayout();
}

void CLedClockWidget::setItemFontSize(int n, int pixels)
{
    if (!validItem(n))
        return;
    if (pixels > 0)
        textItems[n]->font.setPixelSize(pixels);
    updateTextLayout();
}

void CLedClockWidget::setAnalog(bool analog)
{
    if (analog == IsAnalog)
        return;
    IsAnalog = analog;
    refreshDialPlate();
    textItems[ItemTime]->Show = !IsAnalog;
    updateTextLayout();
}

void CLedClockWidget::settlePlate()
{
    if (plateOfEarlierSize())
        refreshDialPlate();
}

void CLedClockWidget::refreshDialPlate()
{
    m_PlateSize = size();
    delete dialPlate;
    dialPlate = nullptr;
    const int W = width();
    const int H = height();

    if (!IsAnalog) {
        dialPlate = new QPixmap(W, H);
        dialPlate->fill(Qt::transparent);
        return;
    }
    if (BGIsPixmap) {
        // A pipe or a device named as the dial counts as a missing picture.
        if (AnalogPixmap.isEmpty() || !QFileInfo(AnalogPixmap).isFile())
            return;
        // At most the clock's size, squeezed while it is read; refused above the picture bound.
        const QImage picture = readPicture(AnalogPixmap, QSize(W, H));
        if (!picture.isNull())
            dialPlate = new QPixmap(QPixmap::fromImage(picture));
        return;
    }
    QPixmap drawn(W, H);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.translate(W / 2, H / 2);
        painter.scale(qMin(W, H) / 200.0, qMin(W, H) / 200.0);
        drawScales(&painter);
    }
    // A copy of the pixels alone: the picture drawn on keeps its paint engine for as long as it
    // lives, some 2 kB a clock, which a project of a hundred thousand clocks held for nothing.
    dialPlate = new QPixmap(drawn.copy());
}

void CLedClockWidget::drawScales(QPainter *painter)
{
    // Rectangles by their corner pixels, both included.
    auto box = [](int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); };

    painter->setPen(ColorScaleMinute);
    painter->setBrush(QBrush(ColorScaleMinute));
    for (int k = 1;; ++k) {
        painter->rotate(6);
        if (k == 60)
            break;
        if (k % 5 == 0)
            continue;
        switch (TypeScaleMinute) {
        case 0:
            painter->drawLine(92, 0, 96, 0);
            break;
        case 1:
            painter->drawEllipse(box(92, -2, 95, 1));
            break;
        case 2:
            painter->drawRect(box(90, -2, 95, 1));
            break;
        default:
            break;
        }
    }

    painter->setPen(ColorScaleHour);
    painter->setBrush(QBrush(ColorScaleHour));
    if (TypeScaleHour >= 0 && TypeScaleHour <= 2) {
        for (int i = 0; i < 12; ++i) {
            if (TypeScaleHour == 0)
                painter->drawLine(88, 0, 96, 0);
            else if (TypeScaleHour == 1)
                painter->drawEllipse(box(88, -3, 93, 2));
            else
                painter->drawRect(box(86, -3, 97, 2));
            painter->rotate(30);
        }
        return;
    }
    if (TypeScaleHour == 3) {
        for (int k = 1;; ++k) {
            painter->rotate(30);
            if (k == 12)
                break;
            if (k % 3 == 0)
                continue;
            painter->drawLine(88, 0, 96, 0);
        }
    }
    if (TypeScaleHour < 3)
        return;
    QFont scaleFont(FontFamilyScale);
    scaleFont.setPointSize(qMax(1, SizeScale));
    // The dial is drawn for the sign: its points as a 96-dpi desktop takes them.
    scaleFont = signFont(scaleFont);
    painter->setFont(scaleFont);
    // Numerals where type 3 leaves its four places empty, and at every hour for type 4. Hour h
    // stands at h * 30 degrees clockwise from 12 o'clock.
    if (TypeScaleHour > 4)
        return;
    const QFontMetrics fm(scaleFont);
    for (int hour = 1; hour <= 12; ++hour) {
        if (TypeScaleHour == 3 && hour % 3 != 0)
            continue;
        const double angle = hour * 30.0 * 3.14159265358979323846 / 180.0;
        const double r = 80.0;
        const QPointF centre(r * std::sin(angle), -r * std::cos(angle));
        const QString text = QString::number(hour);
        const QRectF box(centre.x() - fm.horizontalAdvance(text), centre.y() - fm.height(),
                         2.0 * fm.horizontalAdvance(text), 2.0 * fm.height());
        painter->drawText(box, Qt::AlignCenter, text);
    }
}

void CLedClockWidget::resizeEvent(QResizeEvent *event)
{
    CLedBaseItem::resizeEvent(event);
    const QWidget *program = parentWidget();
    if (!program || !program->isHidden())
        refreshDialPlate();
    updateTextLayout();
}

void CLedClockWidget::showEvent(QShowEvent *event)
{
    settlePlate();
    CLedBaseItem::showEvent(event);
}

void CLedClockWidget::followDate()
{
    if (clockNow().date() == m_LinesDate)
        return;
    for (const CLedClockTextItem *item : textItems) {
        if (item->Show && item->Type != ItemTime) {
            updateTextLayout();
            return;
        }
    }
}

void CLedClockWidget::tick()
{
    followDate();
    repaintEverySecond();
}

void CLedClockWidget::playShown()
{
    // Hidden over midnight, its date lines still tell the day it was hidden on: the first picture
    // shown again is of now, the hands and the time line are drawn from the time at each paint.
    followDate();
    update();
    repaintEverySecond();
}

void CLedClockWidget::paintEvent(QPaintEvent *)
{
    settlePlate();
    QPainter painter(this);
    painter.setOpacity(m_Opacity);
    if (dialPlate)
        painter.drawPixmap(QRect(0, 0, width(), height()), *dialPlate, dialPlate->rect());
    drawTextItems(&painter);
    if (IsAnalog)
        drawHands(&painter);
}

void CLedClockWidget::drawTextItems(QPainter *painter)
{
    for (int slot : qAsConst(itemOrder)) {
        if (validItem(slot) && textItems[slot]->Show)
            textItems[slot]->draw(painter);
    }
}

void CLedClockWidget::drawHands(QPainter *painter)
{
    const QTime now = clockNow().time();
    const int W = width();
    const int H = height();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(W / 2, H / 2);
    painter->scale(qMin(W, H) / 200.0, qMin(W, H) / 200.0);
    painter->setPen(Qt::NoPen);

    auto hand = [painter](const QColor &colour, int length, double angle) {
        const QPoint triangle[3] = {QPoint(7, 8), QPoint(-7, 8), QPoint(0, -length)};
        painter->save();
        painter->setBrush(QBrush(colour));
        painter->rotate(angle);
        painter->drawConvexPolygon(triangle, 3);
        painter->restore();
    };
    const double h = now.hour(), m = now.minute(), s = now.second();
    hand(ColorHour, 40, 30.0 * (h + m / 60.0 + s / 3600.0));
    hand(ColorMinute, 70, 6.0 * (m + s / 60.0));
    hand(ColorSecond, 90, 6.0 * s);
    painter->restore();
}

// ---- project keys ------------------------------------------------------------------------------

void CLedClockWidget::saveAttributes(CFreeNode *regionNode)
{
    addKey(regionNode, QStringLiteral("IsAnalog"), flagText(IsAnalog));
    addKey(regionNode, QStringLiteral("ColorHour"), colorToString(ColorHour));
    addKey(regionNode, QStringLiteral("ColorMinute"), colorToString(ColorMinute));
    addKey(regionNode, QStringLiteral("ColorSecond"), colorToString(ColorSecond));
    addKey(regionNode, QStringLiteral("BGIsPixmap"), flagText(BGIsPixmap));
    addKey(regionNode, QStringLiteral("AnalogPixmap"), AnalogPixmap);
    addKey(regionNode, QStringLiteral("ColorScaleHour"), colorToString(ColorScaleHour));
    addKey(regionNode, QStringLiteral("ColorScaleMinute"), colorToString(ColorScaleMinute));
    addKey(regionNode, QStringLiteral("TypeScaleHour"), qint64(TypeScaleHour));
    addKey(regionNode, QStringLiteral("TypeScaleMinute"), qint64(TypeScaleMinute));
    addKey(regionNode, QStringLiteral("FontFamilyScale"), FontFamilyScale);
    addKey(regionNode, QStringLiteral("SizeScale"), qint64(SizeScale));
    addKey(regionNode, QStringLiteral("AlignText"), qint64(AlignText));
    addKey(regionNode, QStringLiteral("Insert"), percentText(double(Insert)));
    addKey(regionNode, QStringLiteral("IsLine"), flagText(IsLine));

    std::unique_ptr<CFreeNode> list(regionNode->addChild(QStringLiteral("List")));
    list->setAttribute(QStringLiteral("Name"), QStringLiteral("TextItem"));
    for (int i = 0; i < ItemCount; ++i)
        textItems[i]->save(list.get(), i);
}

void CLedClockWidget::loadAttributes(CFreeNode *regionNode)
{
    for (const auto &kv : keysOf(regionNode)) {
        const QString &key = kv.first;
        const QString &value = kv.second;
        if (key == QLatin1String("IsAnalog"))
            IsAnalog = readFlag(value);
        else if (key == QLatin1String("ColorHour"))
            ColorHour = stringToColor(value);
        else if (key == QLatin1String("ColorMinute"))
            ColorMinute = stringToColor(value);
        else if (key == QLatin1String("ColorSecond"))
            ColorSecond = stringToColor(value);
        else if (key == QLatin1String("BGIsPixmap"))
            BGIsPixmap = readFlag(value);
        else if (key == QLatin1String("AnalogPixmap"))
            AnalogPixmap = value;
        else if (key == QLatin1String("ColorScaleHour"))
            ColorScaleHour = stringToColor(value);
        else if (key == QLatin1String("ColorScaleMinute"))
            ColorScaleMinute = stringToColor(value);
        else if (key == QLatin1String("TypeScaleHour"))
            TypeScaleHour = readInt(value);
        else if (key == QLatin1String("TypeScaleMinute"))
            TypeScaleMinute = readInt(value);
        else if (key == QLatin1String("FontFamilyScale"))
            FontFamilyScale = value;
        else if (key == QLatin1String("SizeScale"))
            SizeScale = qMin(readInt(value), MaxFontSize);
        else if (key == QLatin1String("AlignText"))
            AlignText = readInt(value);
        else if (key == QLatin1String("Insert"))
            Insert = float(readPercent(value));
        else if (key == QLatin1String("IsLine"))
            IsLine = readFlag(value);
    }

    // The four slots keep their kinds whatever the file says; the kinds read give the display
    // order only when they name each slot once, so a short list or a foreign kind never leaves a
    // line without its slot.
    QList<int> order;
    std::unique_ptr<CFreeNode> list(regionNode->findPath(QStringLiteral("List")));
    if (list && list->isValid()) {
        std::unique_ptr<QList<CFreeNode *>> items(list->children(QStringLiteral("Item")));
        for (int i = 0; i < items->size(); ++i) {
            CFreeNode *item = items->at(i);
            if (i < ItemCount) {
                textItems[i]->load(item);
                order.append(textItems[i]->Type);
                textItems[i]->Type = i;
            }
            delete item;
        }
    }
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    itemOrder = sorted == DefaultOrder ? order : DefaultOrder;
    refreshDialPlate();
}
