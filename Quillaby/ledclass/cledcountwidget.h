#ifndef CLEDCOUNTWIDGET_H
#define CLEDCOUNTWIDGET_H

#include "cledbaseitem.h"
#include "pictureprep.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

class CFreeNode;
class QPainter;
class QPixmap;

// A count region's export pictures made off the window's thread (CPicturePrep queues it), so a
// Send does not hold the window while texts in fonts as large as the sign are drawn and encoded.
// The job holds what the export stores, copied on the application's thread: the pictures of the
// texts before and after the value as the widget holds them (their pixels shared), and the fonts,
// colours and characters of the strips the export would draw now (one whose file is in down/ is
// kept by the export and not drawn). The work draws the strips with the export's function into
// pictures, turns them into the format a pixmap of this display holds them in and stores every
// picture by the same writer, so every file is the export's own byte for byte and name for name.
struct CountPictureJob
{
    QImage front;  // null: none
    QImage behind; // null: none
    bool number = false; // the strips to draw
    bool numberAppend = false;
    bool unit = false;
    QFont numberFont;
    QColor numberColor;
    QString numberChars; // the extra number strip's
    QFont unitFont;
    QColor unitColor;
    QString unitChars;
    PixmapFormats formats;
    QString dir; // absolute, ending in "/"
    qint64 bandedPixels = 0;
};
struct CountPictureResult
{
    bool made = false;   // the work ran to its end
    bool failed = false; // a picture could not be stored
    QString front, behind, number, numberAppend, unit;
};
// The job's pictures stored in its folder, from any thread.
CountPictureResult makeCountPictures(const CountPictureJob &job);
// How many times a count region drew and stored its export pictures on the window's thread (tests
// count what the pictures made ahead spare it).
int countExportDrawCount();

// The preview of a region that shows one live value the controller produces itself (timing,
// temperature, humidity): a text before the value, the value with its unit, a text after it, in a
// row or a stack. The editor shows a sample value; the export tells the controller where each
// piece stands and sends pictures of the glyphs it needs.
class CLedCountWidget : public CLedBaseItem
{
    Q_OBJECT
public:
    CLedCountWidget(QWidget *parent, const QRect &rect);
    ~CLedCountWidget() override;

    // The unit changed: the unit strip is drawn again at the next export.
    virtual void updateFormat();
    // Characters of the unit strip.
    virtual QString usedChars();
    // Characters, besides the ten digits, of the extra number strip.
    virtual QString numberChars();
    // Rebuilds valuePixmap from a sample value.
    void previewText();
    // Draws what previewText puts in valuePixmap with its top left at the painter's origin.
    virtual void paintValue(QPainter *painter);
    // The size previewText gives valuePixmap, from the fonts' metrics alone (invalid for none):
    // the export places the pieces by it without drawing the value.
    virtual QSize previewSize();
    // The place the layout gives a value whose picture has the size `drawn` (invalid: none): that
    // size, except where the value changes while the sign shows it (a count-down), whose place
    // must not follow the moment it is laid out.
    virtual QSize placeSize(const QSize &drawn);
    // The kind's own keys, after the common ones (project file and device node alike).
    virtual void saveAttributes(CFreeNode *node);
    virtual void loadAttributes(QList<CFreeNode *> *keys);

    void updateAppendFront();
    void updateAppendBehind();
    void saveToXml(CFreeNode *regionNode);
    void loadFromXml(CFreeNode *regionNode);
    void updateLayout();
    // The same with the value's picture of the given size (invalid: none).
    void updateLayout(const QSize &value);

    // The export: pictures into down/ (strips only when their name is empty or the file is
    // gone), the device keys, the file names and their size. renderDownFiles is false when a
    // picture was drawn but could not be stored.
    bool renderDownFiles();
    void saveDownAttributes(CFreeNode *node);
    // The export pictures made off the window's thread (CPicturePrep). aheadJob fills the job for
    // the texts and strips as they are now, numbered seq, and is true; false when they are made or
    // being made for the same texts and strips.
    bool aheadJob(CountPictureJob *job, quint64 seq);
    // What the job numbered seq made; the export names it, drawing nothing, while the texts and
    // strips are those of the job and every file is whole in the folder.
    void takeAhead(quint64 seq, const CountPictureResult &result);
    // The pictures made ahead for the texts and strips as they are now; null when there are none.
    const CountPictureResult *madeAhead();
    void appendDownFiles(QStringList &files) const;
    qint64 downFilesSize() const;

    // The unit text: the pages offer a few characters (the longest list pattern, in words, has
    // 25); a file's is taken up to MaxFormatChars, since the unit strip draws every character at
    // the unit's size (a few hundred took seconds and hundreds of megabytes of pictures).
    QString Format;
    static constexpr int MaxFormatChars = 64;
    bool IsLine = false;
    // The gap between the pieces, in pixels: the count page offers 0 to MaxInsert, and a file's
    // value is read within that (a gap of 2^31 overflowed the layout's sums).
    int Insert = 0;
    static constexpr int MaxInsert = 99;
    // The texts before and after the value: each of its characters is drawn at its size, and a
    // few thousand took seconds and a gigabyte of pictures, far past what any region shows. The
    // page takes at most MaxAppendChars characters, and a file's text is cut there (never inside
    // a character of two halves).
    static constexpr int MaxAppendChars = 128;
    static QString boundedAppendText(const QString &text);
    QString AppendFront;
    QFont frontFont;
    QColor frontColor = QColor(255, 0, 0, 255);
    QString AppendBehind;
    QFont behindFont;
    QColor behindColor = QColor(255, 0, 0, 255);
    QFont numberFont;
    QColor numberColor = QColor(255, 0, 0, 255);
    QFont unitFont;
    QColor unitColor = QColor(255, 0, 0, 255);
    QPixmap *frontPixmap = nullptr;
    QPixmap *valuePixmap = nullptr;
    QPixmap *behindPixmap = nullptr;
    QPoint frontPos;
    QPoint valuePos;
    QPoint behindPos;
    QString frontFile;
    QString behindFile;
    QString numberFile;
    QString numberAppendFile;
    QString unitFile;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Ahead
    {
        quint64 seq = 0;
        quint64 generation = 0; // CPicturePrep's when asked
        qint64 frontKey = 0;    // the pictures' cache keys, 0 for none
        qint64 behindKey = 0;
        CountPictureJob strips; // the strips' part of the job (no pictures)
        bool made = false;
        CountPictureResult result;
    };
    Ahead m_Ahead;
    Ahead aheadInputs();
    static bool sameInputs(const Ahead &a, const Ahead &b);
    // Whether the inputs now are those of the job asked for: a strip the job drew, its file now
    // in down/ under the name the count holds, is the job's own file (what the export would keep
    // is what the job made), not a change.
    bool sameAsAhead(Ahead now) const;

protected:
    // Draws one piece of text into a picture: its font, its colour, bottom-aligned at the left.
    static void drawPiece(QPainter *painter, const QRect &box, const QString &text, const QFont &font,
                          const QColor &colour);

    // The sign's fonts of the number and the unit (signFont of numberFont and unitFont), their
    // height and the widths of texts measured in them, kept while those fonts stay the same. A
    // preview is drawn again whenever a region over or under it changes, at every frame of a
    // moving one, and measured its counts and units anew each time: text shaping was most of what
    // a canvas of many overlapping regions cost. The widths are those QFontMetrics gives.
    class SignMetrics;
    SignMetrics &signMetrics();

private:
    std::unique_ptr<SignMetrics> m_SignMetrics;
};

class CLedTempWidget : public CLedCountWidget
{
    Q_OBJECT
public:
    CLedTempWidget(QWidget *parent, const QRect &rect);
    void updateFormat() override;
    QString numberChars() override;
    void saveAttributes(CFreeNode *node) override;
    void loadAttributes(QList<CFreeNode *> *keys) override;

    bool IsCelsius = true;
};

class CLedHumidWidget : public CLedCountWidget
{
    Q_OBJECT
public:
    CLedHumidWidget(QWidget *parent, const QRect &rect);
};

// Whole seconds left until the target (counting down) or passed since it (counting up), never
// negative; both moments as unsigned 32-bit seconds since 1970 (outside that range, or invalid,
// they count 4294967295).
quint32 remainingSeconds(const QDateTime &target, const QDateTime &now, bool reverse);
// The counts of the shown units (days, hours, minutes, seconds; shown[i] says whether unit i is),
// as written: a hidden unit's share goes to the next shown one, the smallest shown unit is
// rounded up, the days have at least two digits. One text per shown unit, in that order.
QStringList timingCounts(quint32 remaining, const bool shown[4]);

class CLedTimingWidget : public CLedCountWidget
{
    Q_OBJECT
public:
    CLedTimingWidget(QWidget *parent, const QRect &rect);
    void updateFormat() override;
    QString usedChars() override;
    void paintValue(QPainter *painter) override;
    QSize previewSize() override;
    // Each shown count as two digits followed by its unit (the widest value below 100 days), or
    // the preview's estimate when no unit is shown: the value stands at the left of that place,
    // which follows only the project, so the same project gives the same files at any moment and
    // in any zone, and the value does not move on the sign as it counts.
    QSize placeSize(const QSize &drawn) override;
    void saveAttributes(CFreeNode *node) override;
    void loadAttributes(QList<CFreeNode *> *keys) override;

    // The value as the preview draws it now: each shown count followed by its unit.
    QString valueText() const;
    // remainingSeconds of Target now (clockNowMSecs).
    quint32 remainingNow() const;

    QDateTime Target;
    bool IsReverse = true;
    bool ShowDay = true;
    bool ShowHour = true;
    bool ShowMinute = true;
    bool ShowSecond = true;
    QStringList units;

private:
    // Target's seconds, for the local date, time and kind of time they were worked out for.
    mutable quint32 m_TargetSeconds = 0;
    mutable qint64 m_TargetDay = 0;
    mutable int m_TargetMs = -1;
    mutable int m_TargetSpec = -1;
};

#endif // CLEDCOUNTWIDGET_H
