#ifndef CLEDGRAPHICINFO_H
#define CLEDGRAPHICINFO_H

#include <QSize>
#include <QString>

class CFreeNode;
class QImage;

// One picture of a picture region's play list with its own transition: in-effect and its time,
// stay time, out-effect and its time (times in tenths of a second). A GIF plays its own frames
// instead and ignores the effects.
class CLedGraphicInfo
{
public:
    // A picture the operator added: a stay of 5 s.
    explicit CLedGraphicInfo(const QString &srcFile);
    // A record to be filled from a project file.
    CLedGraphicInfo();

    // A new source forgets the file made from the old one.
    void setSrcFile(const QString &path);
    // The file to show: the source while it exists, else its copy in down/ while that exists,
    // else the source.
    QString filePath() const;
    // Whether there is a file to show or send at all: the source, or its copy in down/. A pipe or
    // a device under either name is none.
    bool hasFile() const;

    // The record as attributes of an "Item" element, and back. A missing or unreadable number
    // reads 0; the copy's name is kept only as a bare file name.
    void save(CFreeNode *itemNode) const;
    void load(CFreeNode *itemNode);

    // Makes FileMD5 name the picture's file in down/: a GIF copied unchanged (md5 of the source +
    // ".gif"), any other picture as a PNG at most width x height (a larger one is squeezed to
    // that size, a smaller one kept). The format comes from the file's first bytes, not its name.
    // A source that cannot be read keeps an existing copy. False only when a readable picture
    // could not be written into down/; a file that is no picture just leaves FileMD5 empty.
    bool prepareDownFile(int width, int height);

    // Kept in project files for the controller's GIF speed; the export always sends 100.
    quint8 GifSpeed = 100;
    int PlayEffect = 0;
    int PlayInterval = 30;
    int RemainInterval = 30;
    int ClearEffect = 0;
    int ClearInterval = 30;
    QString SrcFile;
    QString FileMD5;
    // The bound FileMD5 was last made for by prepareDownFile from a readable source; invalid when
    // it was not made so (read from a project, or none made).
    QSize madeFor;
};

// Whether a file's first three bytes are "GIF"; false for a file that cannot be read.
bool isGifFile(const QString &path);

// Decodes a picture with the format its first bytes tell (a JPEG named .png is still a JPEG),
// through the bounded reader: squeezed to fit while it is read when it is larger (a fit that is
// not valid keeps its size); false for a file that is no known picture, does not decode or
// declares more than the bound.
bool loadPictureByContent(const QString &path, QImage &image, const QSize &fit = QSize());

#endif // CLEDGRAPHICINFO_H
