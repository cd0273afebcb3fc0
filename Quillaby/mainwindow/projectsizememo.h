#ifndef PROJECTSIZEMEMO_H
#define PROJECTSIZEMEMO_H

#include "filehelpers.h"
#include "picturereader.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPair>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class CLedScreen;

// The project page's last download size, kept so that selecting the project again counts nothing
// while nothing the count was made from changed. What the count is made from:
//   - the project as its edit history last recorded it (its text, given by the caller, who gives
//     a null text while a change is not recorded yet: no size is kept or taken then), and the
//     project's name, size and model, its programs and how many regions each has, as they are (a
//     change made without a record, a rename on the page before its record);
//   - the files on disk: every file the text names (a picture, a video, music, a text's file in
//     work/, also one named that is missing, as it may appear) and every picture the count read
//     within its slices (SliceLog), each with its FileStamp;
//   - what is made outside the text: pictures of picture regions and backgrounds made for down/
//     and videos converted (invalidate()).
// A count that saw any of these change while it ran, or a file changed in the two seconds before
// it began (a rewrite within the clock's resolution could go unnoticed), is not kept.
class CProjectSizeMemo
{
public:
    CProjectSizeMemo();
    ~CProjectSizeMemo();
    CProjectSizeMemo(const CProjectSizeMemo &) = delete;
    CProjectSizeMemo &operator=(const CProjectSizeMemo &) = delete;

    // The kept size of the screen when it stands for text; -1 when it must be counted.
    qint64 find(CLedScreen *screen, const QString &text) const;
    // A count of the screen starts from text; the pictures its slices read are noted (SliceLog).
    void begin(CLedScreen *screen, const QString &text);
    // Whether the count begun last, not ended yet, was begun from text with the screen as it is
    // now, and nothing it is made from outside the text changed since: a count begun again would
    // come to the same size.
    bool runsFrom(CLedScreen *screen, const QString &text) const;
    // The count begun last ended with size, the project then standing for text: kept when nothing
    // it was made from changed since begin().
    void end(CLedScreen *screen, const QString &text, qint64 size);
    // A picture was made or a video converted: no kept size or count under way stands.
    void invalidate();
    // How many files the kept size depends on.
    int watchedFiles() const { return m_files.size(); }
    // Whether the kept size depends on the file at path (absolute, as a picture read is noted).
    bool watches(const QString &path) const;

    // The pictures read on the calling thread while it lives belong to the count begun last. It
    // is made around each slice of the count and never held across a turn of the event loop:
    // between slices the window reads pictures of its own (a preview, a page shown), which the
    // count does not depend on, and a change to one of them must not drop the size counted.
    class SliceLog
    {
    public:
        explicit SliceLog(CProjectSizeMemo &memo);
        ~SliceLog();
        SliceLog(const SliceLog &) = delete;
        SliceLog &operator=(const SliceLog &) = delete;

    private:
        CProjectSizeMemo &m_memo;
        const quint64 m_run;
        PictureReadLog m_log;
    };

    // A file changed less than this before a count began may be rewritten within the clock's
    // resolution afterwards without a new stamp: such a count is not kept. Tests that make their
    // files just before a count shorten it.
    static int settleMs;

private:
    struct Shape;
    static Shape shapeOf(CLedScreen *screen);
    static bool sameText(const QString &a, const QString &b);

    // The kept count.
    QPointer<CLedScreen> m_screen;
    QString m_text;
    qint64 m_size = -1;
    QVector<QPair<QString, FileStamp>> m_files;
    std::unique_ptr<Shape> m_shape;

    // The count under way.
    QPointer<CLedScreen> m_runScreen;
    QString m_runText;
    std::unique_ptr<Shape> m_runShape;
    // The pictures the count's slices read, each once with the stamp it had when first read.
    QVector<QPair<QString, FileStamp>> m_runRead;
    // Grows with every begin(): a slice of a count begun over adds nothing to the new one.
    quint64 m_runNo = 0;
    // The files the text names, looked for off the window's thread while the count runs (a large
    // project's text is megabytes).
    QFuture<QSet<QString>> m_runNames;
    qint64 m_runStartNs = 0;
    quint64 m_runGeneration = 0;
    quint64 m_generation = 0;
};

#endif // PROJECTSIZEMEMO_H
