#ifndef CLEDCOUNTWIDGET_H
#define CLEDCOUNTWIDGET_H

#include "cledbaseitem.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class CFreeNode;
class QPixmap;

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
    virtual void previewText();
    // The kind's own keys, after the common ones (project file and device node alike).
    virtual void saveAttributes(CFreeNode *node);
    virtual void loadAttributes(QList<CFreeNode *> *keys);

    void updateAppendFront();
    void updateAppendBehind();
    void saveToXml(CFreeNode *regionNode);
    void loadFromXml(CFreeNode *regionNode);
    void updateLayout();

    // The export: pictures into down/ (strips only when their name is empty or the file is
    // gone), the device keys, the file names and their size. renderDownFiles is false when a
    // picture was drawn but could not be stored.
    bool renderDownFiles();
    void saveDownAttributes(CFreeNode *node);
    void appendDownFiles(QStringList &files) const;
    qint64 downFilesSize() const;

    QString Format;
    bool IsLine = false;
    int Insert = 0;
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
    // Draws one piece of text into a picture: its font, its colour, bottom-aligned at the left.
    static void drawPiece(QPainter *painter, const QRect &box, const QString &text, const QFont &font,
                          const QColor &colour);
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
    void previewText() override;
    void saveAttributes(CFreeNode *node) override;
    void loadAttributes(QList<CFreeNode *> *keys) override;

    // The value as the preview draws it now: each shown count followed by its unit.
    QString valueText() const;

    QDateTime Target;
    bool IsReverse = true;
    bool ShowDay = true;
    bool ShowHour = true;
    bool ShowMinute = true;
    bool ShowSecond = true;
    QStringList units;
};

#endif // CLEDCOUNTWIDGET_H
