#ifndef CLEDCLOCKWIDGET_H
#define CLEDCLOCKWIDGET_H

#include "cledbaseitem.h"
#include "pictureprep.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

class CFreeNode;
struct ClockLinePictures;
class QPainter;
class QPixmap;

// The clock's source of the current date and time (the system clock unless a test sets another).
using ClockNowSource = std::function<QDateTime()>;
void setClockNowSource(ClockNowSource source);
QDateTime clockNow();
// The same moment as milliseconds since 1970 (without working out the local time).
qint64 clockNowMSecs();

// The characters the lunar line can show; its picture holds them all.
extern const QString gLunarGlyphs; // "一二三四五六七八九十农历月初廿冬腊"

// One text line of a clock: lunar date, date, week day or time.
class CLedClockTextItem
{
public:
    CLedClockTextItem(int pixelSize, const QString &family, const QColor &color, int type, const QString &format);

    // Recomputes shownText for the current date and time, then measure.
    void updateText();
    void measure();
    // Draws shownText with the left end of its baseline at basePos; a time line takes the current
    // time first.
    void draw(QPainter *painter);
    void save(CFreeNode *list, int index);
    void load(CFreeNode *item);

    // Renders the line's material pictures into the download folder; false when a picture could
    // not be stored.
    bool renderMaterials();
    // The characters of Format that are not letters, each once, in order of first appearance.
    QString formatSymbols() const;
    // Every character the line can show, each once.
    QString glyphSet() const;
    // Renders the glyph strip and appends its Level-4 node to the clock node; false when the strip
    // could not be stored.
    // With made, names the strip made ahead instead of drawing it.
    bool exportGlyphNode(CFreeNode *clockNode, const ClockLinePictures *made = nullptr);

    QFont font;
    QColor Color;
    bool Show = false;
    QString Format;
    QString materialPath;
    QString numMaterialPath;
    QString glyphPath;
    int Type = 0;
    int textWidth = 0;
    // The height of the line's box, the font's ascent and descent, as every picture of the line is
    // high; textAscent rows of it lie above the baseline.
    int textHeight = 0;
    int textAscent = 0;
    QPointF basePos;
    QString shownText;
};

// Seven day pictures of a comma-separated week-day format (Sunday first), their names joined by ","
// in format order; empty unless the format holds exactly seven names.
QString weekdayPictures(const QString &format, const QFont &font, const QColor &color);
// The text as one picture, and in positions the right edge of each character in it: the width of
// the bounding rectangle of the first 1, 2, ... characters, widened where a character's ink needs
// it (textToPositionedStrip). The caller deletes the picture (null for an empty text).
QPixmap *glyphStrip(QStringList *positions, const QString &text, const QFont &font, const QColor &color);

// A clock region's export pictures made off the window's thread (CPicturePrep queues it), so a Send
// at the largest screen does not hold the window while the dial plate is encoded and the lines'
// characters are drawn and encoded. The job holds what the export draws from, copied on the
// application's thread: the dial plate as the widget holds it (its pixels shared), and each shown
// line's kind, font, colour and format. The work draws with the same functions into pictures
// (textToImage and its siblings, what the export's pixmaps are made of), turns them into the
// format a pixmap of this display holds them in and stores them by the same writer, so every file
// is the export's own byte for byte and name for name.
struct ClockLineJob
{
    bool show = false;
    int type = 0;
    QFont font;
    QColor color;
    QString format;
    QString symbols; // formatSymbols()
    QString glyphs;  // glyphSet()
};
struct ClockPictureJob
{
    QImage plate; // null: none
    ClockLineJob lines[4];
    PixmapFormats formats;
    QString dir; // absolute, ending in "/"
    qint64 bandedPixels = 0;
};
struct ClockLinePictures
{
    QString material;
    QString numMaterial;
    QString glyph;
    QStringList positions;
};
struct ClockPictureResult
{
    bool made = false;   // the work ran to its end
    bool failed = false; // a picture could not be stored
    QString plate;
    ClockLinePictures lines[4];
};
// The job's pictures stored in its folder, from any thread.
ClockPictureResult makeClockPictures(const ClockPictureJob &job);

// How many times a clock region drew and stored its export pictures on the window's thread (tests
// count what the pictures made ahead spare it).
int clockExportDrawCount();

// The preview of a clock region: an analog dial with three hands, or up to four text lines (lunar
// date, date, week day, time) in a stack or a row, repainted once a second.
class CLedClockWidget : public CLedBaseItem
{
    Q_OBJECT
public:
    CLedClockWidget(QWidget *parent, const QRect &rect);
    ~CLedClockWidget() override;

    bool isEmpty() const;
    void updateTextLayout();
    void setTextInsert(int pixels);
    void setItemFormat(int n, const QString &format);
    void setItemFontFamily(int n, const QString &family);
    void setItemColor(int n, const QColor &colour);
    void setItemFontSize(int n, int pixels);
    void setAnalog(bool analog);
    void refreshDialPlate();
    // A clock of a program not shown draws its plate for a new size once it is shown, drawn,
    // exported or asked for its pictures ahead: an undo of a smaller screen resizes a thousand
    // clocks. A hidden widget gets its resize event only once shown, so the plate goes by the
    // size it was drawn for, not by the event.
    void settlePlate();
    void saveAttributes(CFreeNode *regionNode);
    void loadAttributes(CFreeNode *regionNode);
    // The material pictures of the shown lines and the dial plate into down/, then the layout;
    // false when a picture could not be stored.
    bool renderDownFiles();
    // The export pictures made off the window's thread (CPicturePrep). aheadJob fills the job for
    // the dial plate and lines as they are now, numbered seq, and is true; false when they are made
    // or being made for the same plate and lines.
    bool aheadJob(ClockPictureJob *job, quint64 seq);
    // What the job numbered seq made; the export names it, drawing nothing, while the plate and the
    // lines are those of the job and every file is whole in the folder.
    void takeAhead(quint64 seq, const ClockPictureResult &result);
    // The pictures made ahead for the plate and lines as they are now; null when there are none.
    const ClockPictureResult *madeAhead() const;

    // Slots of the lines.
    enum { ItemLunar = 0, ItemDate = 1, ItemWeek = 2, ItemTime = 3, ItemCount = 4 };

    QString dialPlatePath;
    QPixmap *dialPlate = nullptr;
    QColor ColorHour = QColor(255, 0, 0, 128);
    QColor ColorMinute = QColor(0, 255, 0, 128);
    QColor ColorSecond = QColor(0, 0, 255, 128);
    CLedClockTextItem *textItems[ItemCount] = {};
    bool IsAnalog = true;
    bool BGIsPixmap = false;
    QString AnalogPixmap;
    QColor ColorScaleHour = QColor(Qt::yellow);
    QColor ColorScaleMinute = QColor(Qt::white);
    int TypeScaleHour = 2;
    int TypeScaleMinute = 1;
    QString FontFamilyScale = QStringLiteral("Tahoma");
    int SizeScale = 9;
    int AlignText = 64;
    float Insert = 0.0f;
    bool IsLine = false;
    int space = 0;
    int maxSpace = 0;
    QList<int> itemOrder;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void playShown() override;

private:
    // One tick a second while shown: the time drawn anew, the date lines laid out again when the
    // day changed.
    void tick();
    void followDate();
    // The day the lines' texts were made for (updateTextLayout).
    QDate m_LinesDate;
    // The size the plate was drawn for: another one means the plate is of an earlier size
    // (settlePlate).
    QSize m_PlateSize;
    bool plateOfEarlierSize() const { return m_PlateSize != size(); }
    struct Ahead
    {
        quint64 seq = 0;
        quint64 generation = 0; // CPicturePrep's when asked
        qint64 plateKey = 0;    // the dial plate's cache key, 0 for none
        ClockLineJob lines[4];
        PixmapFormats formats;
        QString dir;
        qint64 bands = 0;
        bool made = false;
        ClockPictureResult result;
    };
    Ahead m_Ahead;
    Ahead aheadInputs() const;
    static bool sameInputs(const Ahead &a, const Ahead &b);
    void drawTextItems(QPainter *painter);
    void drawHands(QPainter *painter);
    void drawScales(QPainter *painter);
    bool validItem(int n) const { return n >= 0 && n < ItemCount; }
};

#endif // CLEDCLOCKWIDGET_H
