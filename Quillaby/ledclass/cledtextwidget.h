#ifndef CLEDTEXTWIDGET_H
#define CLEDTEXTWIDGET_H

#include "cledanimateitem.h"

#include "filehelpers.h"
#include "textprep.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QVector>
#include <QSize>
#include <QString>

class CFreeNode;
class CLedProgram;
class CLedRegion;
class QPainter;

// Alignment as the project file stores it: 0 left / top, 2 right / bottom, anything else the
// centre; never Qt's flags.
Qt::Alignment alignFromIndex(int index, bool horizontal);
int indexFromAlign(Qt::Alignment align);

// Timer interval of continuous movement for a speed: floor(100 / speed + 0.5) ms. Speeds outside
// 1..10 (only an edited project file holds one) move as the nearest offered speed.
int continueTickMs(int speed);

// How many times a text or table region laid out and drew its content since the start (tests
// count renders).
int textRenderCount();
// How many times a text region drew and stored its export picture on the window's thread (tests
// count what a picture made ahead spares it).
int textExportPictureCount();
// How many large texts' export pictures are being made ahead for their text and settings as they
// are now (CLedTextWidget::largeAheadBeingMade): a program's, or one region's (0 or 1).
int largeTextPicturesBeingMade(const CLedProgram *program);
int largeTextPicturesBeingMade(const CLedRegion *region);
// How many moving strips a text or table region drew from its content picture on the window's
// thread (buildStrip; tests count the ones a table's render drew on its worker instead).
int textStripCount();
// How many times a text region read its file's bytes to compare what a render would be drawn from
// (tests count what a reading kept spares).
int textFileReadCount();

// Preview of a text region. The rich text of the region's HTML file is laid out at the region's
// width once per reformat; it is then shown page by page (each page entering, staying and leaving
// with the region's effects) or as a strip of copies moving one pixel per tick, to the left, up
// or to the right. The table region's widget derives from it and renders its own content.
class CLedTextWidget : public CLedAnimateItem
{
    Q_OBJECT
public:
    CLedTextWidget(QWidget *parent, const QRect &rect);
    ~CLedTextWidget() override;

    void refreshContent() override;
    int pageCount() override;

    // The region's keys after the base node: the kind's own ones, then the effects.
    virtual void saveAttributes(CFreeNode *regionNode);
    virtual void loadAttributes(const QList<CFreeNode *> &attributes);
    // The file a project's "TextEdit" key names, as this kind keeps it: a text region's own
    // rich-text file, always inside work/.
    virtual QString textFileFromKey(const QString &value) const;
    // Renders the content picture and, in page mode, the page rectangles.
    virtual void formatGraphic();

    bool isContinue() const { return m_IsContinue; }
    int continueEffect() const { return m_ContinueEffect; }
    int continueInterval() const { return m_ContinueInterval; }
    int continueSpeed() const { return m_ContinueSpeed; }
    int curRectIndex() const { return m_CurRectIndex; }
    Qt::Alignment vAlign() const { return m_VAlign; }
    int hAlignIndex() const { return indexFromAlign(m_HAlign); }
    int vAlignIndex() const { return indexFromAlign(m_VAlign); }
    int vAlignContinueIndex() const { return indexFromAlign(m_VAlignContinue); }
    // These change the value only; reformat shows it.
    void setVAlign(Qt::Alignment flags) { m_VAlign = flags; }
    void setHAlignIndex(int index) { m_HAlign = alignFromIndex(index, true); }
    void setVAlignIndex(int index) { m_VAlign = alignFromIndex(index, false); }
    void setVAlignContinueIndex(int index) { m_VAlignContinue = alignFromIndex(index, false); }

    // Switches between continuous movement and pages; lays the text out again for the mode.
    void setContinue(bool on);
    // 0 left, 1 up, any other value right.
    void setContinueEffect(int direction);
    void setContinueSpeed(int speed);
    void setContinueInterval(int pixels);
    // Shows another page; an index out of range or the current one changes nothing.
    void setCurRectIndex(int page);

    // Renders everything again; with writeDown it also writes the export picture into down/.
    virtual void reformat(bool writeDown);
    // Builds the current picture from the content picture: the current page, or the strip.
    void getCurPixmap();
    // Renders the region and names its picture in down/ by its MD5 (m_DownFile, empty when there
    // is nothing to show or the picture could not be written).
    void prepareDownFile();
    // Writes the export picture: the strip, or every page stacked top to bottom in cells of the
    // region's size. The current picture is left as it was.
    void saveDownPicture();
    // Renders the region; true when there is nothing to show.
    virtual bool isContentEmpty();
    // How a text too large for a picture is named to the operator: "program / region", as the
    // program tree shows them; the file while the widget is not a region of a program.
    QString shownName() const;

    // The export picture made off the window's thread (CPicturePrep, textprep.h). aheadJob fills
    // the job for the text and settings as they are now, numbered seq, and is true; false when
    // the export would find its picture anyway: written already, made ahead, or being made for
    // the same text and settings. Only a text region's own widget makes its picture ahead (a
    // derived kind renders content of its own).
    bool aheadJob(TextPictureJob *job, quint64 seq);
    // What the job numbered seq made; kept for the export while the text and its settings stay
    // those of the job (and the pictures inside the text the files it read). A result of an
    // earlier job, or one not made, is dropped.
    void takeAhead(quint64 seq, const TextPictureResult &result);
    // Whether that picture is being made now for the text and settings as they are (a job asked
    // for them and not yet taken in), for a text large enough (kAheadWaitBytes) that an export or
    // a size wanted before it is in, reading, laying out and drawing the same text again on the
    // window's thread, would hold it for a noticeable time (16 MiB: seconds, right after a project
    // is opened). A smaller text is drawn at once, in a few milliseconds.
    bool largeAheadBeingMade() const;
    static constexpr int kAheadWaitBytes = 256 * 1024;

    void saveToXml(CFreeNode *regionNode);
    void loadFromXml(CFreeNode *regionNode);
    // The in-effect object for the mode: the continuous move, or the numbered in-effect.
    void rebuildEffectIn();

    QList<QRect> *p_rectList = nullptr;
    QPixmap *p_contentPixmap = nullptr;
    QString m_TextFile;
    QString m_DownFile;
    // Set by saveDownPicture when there was a picture to write and it could not be written.
    bool m_DownFailed = false;
    // The size of the picture the last render would have made when it was too large to make
    // (textPictureFits); invalid otherwise. Such a text shows and exports as missing.
    QSize m_RefusedSize;
    bool m_IsContinue = true;
    int m_CycleLength = 0;
    int m_ContinueEffect = 1;
    int m_ContinueInterval = 0;
    int m_ContinueSpeed = 5;
    // The largest speed and gap the text and table pages offer.
    static constexpr int MaxContinueSpeed = 10;
    static constexpr int MaxContinueInterval = 9999;
    int m_CurRectIndex = -1;
    Qt::Alignment m_HAlign = Qt::AlignHCenter;
    Qt::Alignment m_VAlign = Qt::AlignVCenter;
    Qt::Alignment m_VAlignContinue = Qt::AlignBottom;

signals:
    // The content was laid out and drawn anew (reformat): its pages may have changed.
    void contentRendered();

public slots:
    void run();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The region ticks while it is shown only (CLedBaseItem::setTicking); shown, it is laid out
    // for the size it was given while hidden.
    void showEvent(QShowEvent *event) override;
    // The region's size or mode changed: here the text is laid out again for it. A widget whose
    // layout depends on neither only draws its current picture again when it holds what is needed.
    virtual void regionShapeChanged();
    // The size of the whole content picture, and its part source drawn unscaled with its top-left
    // at `at`: here p_contentPixmap itself. A widget that keeps only the parts of its picture the
    // region can show answers for the whole picture.
    virtual QSize contentSize() const;
    virtual void drawContent(QPainter *painter, const QPoint &at, const QRect &source) const;

private:
    void buildPage();
    void buildStrip();
    void keepStripAsPrevious();
    // The picture a page or strip of the given size is drawn into: the current one when it has
    // that size, else the spare when it has, else a new one.
    QPixmap *canvasFor(int width, int height);

    // During reformat, the picture the last render drew (or the export's scratch page): the next
    // one of the same size is drawn over it instead of into fresh memory. At the largest screen a
    // page is a quarter of a gigabyte, and taking and touching that memory anew cost several times
    // the drawing, at every render of a Send. Freed when the render ends.
    QPixmap *p_sparePixmap = nullptr;
    bool m_Reformatting = false;

    // What a render depends on. One export asks a text region several times whether it is empty
    // and for its picture (the screen, the program and the region each check), selecting a region
    // asks for the program's and the region's size, and every render costs tens of milliseconds
    // at the largest screen and seconds for a text of megabytes: a render whose inputs are
    // unchanged is not done again. Within one export the inputs are the text and the region's
    // settings; outside it, also every picture the text named, each still the same file (see
    // FileStamp) as when the render read it.
    struct RenderInputs
    {
        bool taken = false; // false: nothing was rendered from these, never reused
        quint64 exportId = 0; // the export they were taken in, 0 outside one
        QVector<QPair<QString, FileStamp>> pictures; // what the render read, filled by it
        bool hasText = false;
        QByteArray text;
        bool textTooLarge = false; // past kMaxTextFileBytes: not read, text empty
        // The text file as it was just before its bytes were read, and whether it had then been
        // left unchanged long enough (kSettledMs) for any later write to show in its times.
        FileStamp textStamp;
        bool textSettled = false;
        QSize size;
        bool continuous = false;
        int effect = 0;
        int interval = 0;
        Qt::Alignment hAlign;
        Qt::Alignment vAlign;
        Qt::Alignment vAlignContinue;
        bool operator==(const RenderInputs &o) const;
    };
    // The inputs as they are now. The text file still the one a kept render, export or picture
    // made ahead read (its FileStamp unchanged, and settled then) is not read again: its bytes are
    // those, shared. A text of megabytes was read and compared again each time the region was asked
    // for its size, its emptiness or its picture, several times a selection.
    RenderInputs renderInputs() const;
    static constexpr qint64 kSettledMs = 2000;
    // Whether a render from then gives what one from now would.
    bool sameRender(const RenderInputs &now, const RenderInputs &then) const;
    // The inputs of the content picture the last reformat of this class drew, and whether it was empty.
    RenderInputs m_Rendered;
    bool m_RenderedEmpty = true;
    // The inputs, folder and outcome of the last export picture written from such a render.
    RenderInputs m_Written;
    QString m_WrittenDir;
    QString m_WrittenFile;
    qint64 m_WrittenBands = 0; // the writer's threshold then (see pngbands.h)
    void noteWritten(const RenderInputs &inputs);

    // The last job asked for by aheadJob and, once taken in, what it made.
    struct Ahead
    {
        quint64 seq = 0;
        quint64 generation = 0; // CPicturePrep's when asked: a forget drops what was asked before
        RenderInputs inputs;    // exportId 0, pictures filled once made
        FileStamp textStamp;    // the text file's, taken before its bytes were read
        QString dir;            // absolute
        qint64 bands = 0;
        bool made = false;
        TextPictureResult result;
    };
    Ahead m_Ahead;
    // Whether the picture made ahead is the one the export would make from now.
    bool madeAheadFor(const RenderInputs &now) const;
    // A render from inputs for which the job made ahead found nothing to draw (a text too large
    // for a picture, an unreadable file): set up as formatGraphic would leave it, without laying
    // megabytes out again each time the region is shown; false when a render is needed.
    bool showNothingMadeAhead(const RenderInputs &inputs);
    // The region shown or reshaped while its large text's export picture is being made ahead
    // (largeAheadBeingMade): the preview shows nothing until the picture maker has taken in what
    // it queued, and then renders, from the maker's verdict when there was nothing to draw
    // (showNothingMadeAhead). False, changing nothing, when it renders now.
    bool waitForAhead();
    bool m_WaitingAhead = false;
    // A text region of a program not shown is laid out for a new size once it is shown, drawn or
    // asked for its pages (settleShape): an undo of a smaller screen resizes thousands of them.
    // Hidden, they lie outside what the canvas draws (CLedScreen::restArea) and mostly get their
    // resize events only once shown. An export and a
    // picture made ahead go by the region's size itself (renderInputs), not by this layout.
    bool m_ShapeWhileHidden = false;
    // The size the region was last laid out or settled for: another one is a resize not yet
    // laid out for (settleShape).
    QSize m_ShapeSize;
    void settleShape();
};

#endif // CLEDTEXTWIDGET_H
