#ifndef CLEDPROGRAM_H
#define CLEDPROGRAM_H

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <QWidget>

#include "cledregion.h"

class CFreeNode;
class CLedRegion;
class CLedScreen;
class QPixmap;
class TimePeriod;

// One entry of a screen's play list: its play rules, background, background music and regions.
// The widget has the screen's size; only the current program of a screen is visible, and only it
// lies in the screen's display area (the others in its rest area).
class CLedProgram : public QWidget
{
    Q_OBJECT
public:
    // The most regions a program holds in the editor. Each region is a widget of its own on the
    // canvas, and Qt paints a widget among its siblings at a cost that grows with their number:
    // a program of ten thousand regions kept a core busy while it merely showed; up to a few
    // hundred the cost stays small. The window opens no project with a program of more (the
    // command line exports such a project all the same) and adds none past it.
    static constexpr int MaxRegions = 500;

    // A new hidden program; the creator appends it to the screen's programs.
    explicit CLedProgram(CLedScreen *screen);
    ~CLedProgram() override;

    // Also moves the program between the screen's display area (shown) and its rest area.
    void setVisible(bool visible) override;

    CLedRegion *curRegion();
    CLedRegion *setCurRegion(int n);
    bool isEmpty();
    // Also switches the background music off when there is a media region.
    bool hasMediaRegion();
    bool hasOverlappingPeriod(const TimePeriod &p);
    void raiseRegionWidgets();
    void setBgMusicVolume(int volume);
    void playMedia();

    // Gives the widget the screen's size and pulls every region back inside it (a real-time
    // region takes the whole new size). Whether a region moved or was cut or resized (a larger
    // screen moves none but a real-time region).
    bool fitToScreen();
    // Starts the background music when it is on and its file exists; it repeats while this
    // program stays current.
    void playBgMusic();

    // Background: rebuilds the pixmap (an empty path means the stored picture), chooses a
    // picture, tells which file to load and which music file to show. The picture is read once,
    // at most the program's size, and refused above the picture bound (picturereader.h); one
    // that takes long to decode is read on a worker thread and shows when it is done, unless
    // wait asks for it before this returns (the export does).
    void refreshBackground(QString path, bool wait = false);
    void setBackgroundPicture(QString path);
    QString bgPicturePath();
    QString bgMusicPath();
    void setBgMusic(QString path);
    void setBgMusicPlay(bool on);

    // Project file: appends the program node with its regions / rebuilds the program from one.
    void saveToXml(CFreeNode *parent);
    void loadFromXml(CFreeNode *node);
    // The stand-alone document of Copy: the screen's Width and Height, then the program node.
    CFreeNode *copyToXml();

    // Download export: appends the program's controller node and renders its files into down/;
    // false when something could not be written. With regionPieces, the regions' nodes are
    // written out as the document's writer writes them (at the depth of a region, every
    // RegionsPerPiece regions) and appended to it, an element <Node Slot="i"/> standing in the
    // program's node for piece i: the document never holds more than those regions' nodes.
    bool exportForDownLoad(CFreeNode *screenNode, QVector<QByteArray> *regionPieces = nullptr);
    static constexpr int RegionsPerPiece = 256;
    // Stores the background picture into down/ and records its name in bg_graphicMD5. Whether the
    // export may go on: true also when there is nothing to store (no picture, one that is gone or
    // no file, or does not decode: the copy of an earlier export or the plain colour stands); false
    // only when a picture that decodes could not be stored.
    bool storeBackgroundInDown();
    // Computes the values a save writes that are computed rather than made (computedvalues.h)
    // from their sources as they are now, as the export would: the background's and the music's
    // copies and the real-time resources' pictures (the picture regions make theirs as they are
    // written). Called before the program is written into a project file, so that the file's
    // bytes never depend on whether a size count or a send made them before.
    void computeValuesForFile();
    // Appends the names of the background picture, the music copy and the regions' files.
    void appendDownFiles(QStringList &files);
    // Bytes of the program's files in down/; prepares them first unless ready.
    qint64 downFilesSize(bool ready);
    // The music copy is in down/ and every video of every media region is converted.
    bool checkFilesReady();
    // The sources of the program's videos whose conversion failed (CLedMediaPlaylist::failedMedia),
    // region by region.
    QStringList failedVideos() const;
    // Whether the background music (its source, or without one its copy in down/) is audio the
    // controller plays; anything else is never copied out.
    bool musicIsPlayable() const;
    // Copies the music into down/ and records the copy in bg_musicMD5, when it is playable audio;
    // otherwise clears bg_musicMD5. Whether the export may go on: false only when music that is
    // there could not be copied into down/.
    bool storeMusicInDown();
    // Why the background music the program is set to play stays out of an export: it does not,
    // its file cannot be found, or the file is not audio the controller plays.
    enum class MusicLeftOut { No, Missing, NotAudio };
    MusicLeftOut musicLeftOut() const;
    // The operator's sentence naming the music file and why it stays out of the send, in the
    // language loaded; empty when the music goes out (or there is none).
    QString musicLeftOutText() const;
    // The same in a few words, for the program's page.
    QString musicLeftOutWords() const;

    // Something an export leaves out of the program for having nothing to play, which goes
    // unnoticed on a sign that is silent or shows less: the background music (name: its file) or
    // a region (name: as the program tree shows it), and why.
    struct LeftOut
    {
        LeftOutWhy why;
        QString name;
        // For one file of a region (LeftOutFile): the region it was put in, as the tree shows it.
        QString region = QString();
        // For a file that is not there (music or a picture): what stands under its name instead.
        FileKind kind = FileKind::Missing;
    };
    // What the program's latest export left out, the music first, then the regions in their order:
    // recorded by exportForDownLoad, and for a checked program with nothing to send at all, which
    // no export writes, by noteLeftOutOfEmpty. Read once that export is over.
    QVector<LeftOut> leftOut;
    // Records the regions of a program with nothing to send (isEmpty) as left out; its music is
    // not told, as it goes nowhere without the program.
    void noteLeftOutOfEmpty();
    // The operator's sentence for one of them, naming the program by its number, in the language
    // loaded.
    QString leftOutText(const LeftOut &item) const;

public slots:
    void replayMusic();

protected:
    void paintEvent(QPaintEvent *event) override;

public:
    QString ID;
    int No = 1;
    QString Name = QStringLiteral("program");
    quint8 playMode = 0;
    quint8 playCount = 1;
    QTime playTime = QTime(1, 0, 0);
    bool usePeriod = false;
    QDate dateBegin = QDate(2000, 1, 1);
    QDate dateEnd = QDate(2099, 12, 31);
    quint8 week = 254;
    QList<TimePeriod *> *PeriodList;
    CLedScreen *screen;
    QList<CLedRegion *> *regions;
    bool checked = false;
    int curRegionIndex = -1;
    float bgAlpha = 1.0f;
    quint8 bgModel = 0;
    QColor bgColor = QColor(0, 0, 0, 255);
    QString bg_graphicName;
    QString bg_graphicMD5;
    QString bg_musicName;
    QString bg_musicMD5;
    quint8 bg_musicVolume = 100;
    bool bg_musicPlay = false;
    QPixmap *bgPixmap = nullptr;
    // This program's part of the project's history text as last built (CLedScreen::historyXml);
    // empty when it must be built anew. Whoever changes a program other than the one being edited
    // clears it.
    QString historyText;
    // The part of the history text the program had when its pictures were last asked to be made
    // ahead after a step (MainWindow::prepareChangedPrograms): a program whose part is still that
    // one changed nothing its pictures are made from.
    QString picturesAskedFor;
    // A program with large texts (CLedText::ContentSplice), as its history text was last written:
    // written with the texts' stand-ins, the texts, and the part they made. The same written text
    // and the same texts (mostly the very strings) make the same part: it is taken again as it is.
    struct HistoryShape
    {
        QString standIns;
        QStringList texts;
        QString part;
        // Whether the part made with other is the same as this one: its text with stand-ins and
        // its texts are (the texts mostly the very strings), with no long text compared.
        bool madeAlike(const HistoryShape &other) const
        {
            if (standIns != other.standIns || texts.size() != other.texts.size())
                return false;
            for (int i = 0; i < texts.size(); ++i) {
                if (!texts.at(i).isSharedWith(other.texts.at(i)) && texts.at(i) != other.texts.at(i))
                    return false;
            }
            return true;
        }
    };
    HistoryShape historyShape;
    // The shape of picturesAskedFor, when it was made so.
    HistoryShape picturesAskedShape;

private:
    // The program node as it was read, and the region nodes that no region class here reads (an
    // unknown kind), each with the region read before it (null: before the first): the writer puts
    // them back in their places, so a project keeps what a newer version wrote into it.
    CFreeNode *keptNode = nullptr;
    QList<QPair<const CLedRegion *, CFreeNode *>> keptRegionNodes;
    void clearKeptNodes();
    // The kept region nodes by where they go: after the region they followed (null: before the
    // first), and those whose region is gone at the program's end.
    struct KeptRegionPlaces
    {
        QHash<const CLedRegion *, QVector<CFreeNode *>> after;
        QVector<CFreeNode *> orphans;
    };
    KeptRegionPlaces keptRegionPlaces() const;
    // Appends copies of the kept nodes.
    void writeKeptRegionNodes(CFreeNode *node, const QVector<CFreeNode *> &kept);
    // Counts background requests, so a picture read on a worker is taken only by the request
    // that asked for it.
    quint64 m_bgRequest = 0;
};

#endif // CLEDPROGRAM_H
