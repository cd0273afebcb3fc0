#ifndef PROJECTSIZEMEMO_H
#define PROJECTSIZEMEMO_H

#include "filehelpers.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPair>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class CLedScreen;
class PictureReadLog;

// The project page's last download size, kept so that selecting the project again counts nothing
// while nothing the count was made from changed. What the count is made from:
//   - the project as its edit history last recorded it (its text, given by the caller, who gives
//     a null text while a change is not recorded yet: no size is kept or taken then), and the
//     project's name, size and model, its programs and how many regions each has, as they are (a
//     change made without a record, a rename on the page before its record);
//   - the files on disk: every file the text names (a picture, a video, music, a text's file in
//     work/, also one named that is missing, as it may appear) and every picture the count read,
//     each with its FileStamp;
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
    // A count of the screen starts from text: the pictures it reads are noted from now on.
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
    std::unique_ptr<PictureReadLog> m_runLog;
    // The files the text names, looked for off the window's thread while the count runs (a large
    // project's text is megabytes).
    QFuture<QSet<QString>> m_runNames;
    qint64 m_runStartNs = 0;
    quint64 m_runGeneration = 0;
    quint64 m_generation = 0;
};

#endif // PROJECTSIZEMEMO_H
