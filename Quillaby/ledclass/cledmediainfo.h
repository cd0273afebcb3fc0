#ifndef CLEDMEDIAINFO_H
#define CLEDMEDIAINFO_H

#include <QObject>
#include <QSize>
#include <QString>
#include <QTime>

class CFreeNode;
class CLedMediaWidget;

// One video of a media region's play list. The sign is sent a copy converted for the region's
// size (see CFormatThread), named by the MD5 of its bytes in down/; State tells whether it is
// there.
//
// Threads: the item lives in the GUI thread. While `queued` is set the conversion worker also
// works on it; `queued`, State, FileMD5 and SrcMD5 are then shared and guarded by
// CFormatThread::queueMutex: the GUI thread reads them through state(), fileMd5() and srcMd5(),
// and sets or clears `queued` only through CFormatThread (enqueue, withdraw).
class CLedMediaInfo : public QObject
{
    Q_OBJECT
public:
    // A new item takes the owner's Adapt; State 0, Volume 100.
    CLedMediaInfo(CLedMediaWidget *owner, const QString &srcFile);
    ~CLedMediaInfo() override;

    // The MD5 of SrcFile's bytes becomes SrcMD5; false (SrcMD5 kept) when the file cannot be read.
    // Reads the whole file: the GUI thread leaves this to the conversion worker.
    bool updateSrcMd5();
    // The play length of SrcFile as time of day from midnight (zero when it cannot be read). The
    // file is parsed once: the page asks again every time it rebuilds its rows.
    QTime duration() const;
    bool needFormat() const { return state() == 0; }
    bool isFormatted() const { return state() == 1; }
    QString srcFile() const { return SrcFile; }
    // The encoder's aspect option: empty when Adapt (fill the region), ":autoaspect" otherwise.
    QString aspectOption() const;

    // Locked reads of the fields the conversion worker writes.
    int state() const;
    QString fileMd5() const;
    QString srcMd5() const;
    bool isQueued() const;

    // An "Item" element's attributes: SrcFile, SrcMD5, FileMD5, Volume, State, Adapt.
    void save(CFreeNode *itemNode);
    // Reads them back and then looks the conversion up again (findFormatted), so a stored State
    // never outlives a converted file that went missing.
    void load(CFreeNode *itemNode);

    // Looks the item up in the conversion record for its SrcMD5 and the owner's size: State 1
    // when the recorded file is in down/ with matching content (formatResult(true)), otherwise
    // State 0 with FileMD5 emptied, a recorded file missing or changed included: such an item is
    // converted again. Only a conversion that ends without a file (formatFinished) gives State 2.
    void findFormatted();
    // A converted item whose file has left down/ since (a folder cleaned while the project stays
    // open) is looked up again (findFormatted), so it is converted again rather than named to a
    // sign that cannot fetch it. True when it was; a queued item is left to the worker.
    bool findGoneConversion();

    // Records a finished conversion (worker thread): with success and the converted file named,
    // State 1, FileMD5 = fileName and formatResult(true); otherwise State 2, FileMD5 emptied and
    // formatResult(false). Clears `queued`. Does nothing and returns false when the item was
    // withdrawn meanwhile (it then belongs to the worker, which deletes it).
    bool formatFinished(bool success, const QString &fileName = QString());

    CLedMediaWidget *owner = nullptr;
    bool queued = false;
    QString SrcFile;
    QString SrcMD5;
    QString FileMD5;
    int Volume = 100;
    bool Adapt = true;
    int State = 0;
    // The region size the item was queued for (set by CFormatThread::enqueue in the GUI thread),
    // so the worker never reads the widget.
    QSize formatSize;

signals:
    void formatProcess(int AiValue);
    void formatResult(bool AbValue);

public slots:
    // Stores the volume and applies it to the playing file at once, whichever item plays.
    void setVolume(int AiValue);

private:
    mutable qint64 m_durationMs = -1;
    mutable QString m_durationOf;
};

// The conversion record "format.xml" of the working folder: under the root "Format", the element
// Media/F<source MD5>/S<width>X<height> holds the name of the converted file in down/.
namespace MediaFormatRecord {
// The recorded name; a null text when there is no record (an empty one when the record is empty).
QString lookup(const QString &srcMd5, const QSize &size);
// Writes or replaces one record, keeping every other element of the file; false when the file
// could not be written, or exists but cannot be read (its records are then left alone).
bool store(const QString &srcMd5, const QSize &size, const QString &fileName);
// Whether a recorded name is a converted file present in down/ whose bytes match its name.
bool fileMatches(const QString &fileName);
} // namespace MediaFormatRecord

#endif // CLEDMEDIAINFO_H
