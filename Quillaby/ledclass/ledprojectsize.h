#ifndef LEDPROJECTSIZE_H
#define LEDPROJECTSIZE_H

#include <QPointer>
#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <memory>

class CFreeNode;
class CLedScreen;

// The download export of CLedScreen::formatForDownLoad, with the same files, names and bytes,
// worked out a few programs at a time so that a caller can hand the rest to its event loop between
// the parts: each part prepares and exports the next programs into the program document, one part
// writes the document, one lets it go, and the last writes the file list and the index to down/.
// The parts read the programs at the index they reached: whoever lets the programs be added,
// removed or changed meanwhile must start a new run (a change of the screen's own keys starts it
// over by itself). A run whose screen was deleted ends without a list.
class DownExportRun
{
public:
    // mirror: as formatForDownLoad's. tickAll: every program is ticked for sending first (the
    // screen's SendAll is left alone), as a size count of the whole project does. Each part runs
    // in an export scope (ExportScope) of its own, within the caller's when the caller holds one
    // across the parts.
    explicit DownExportRun(CLedScreen *screen, const QString &mirror = QString(), bool tickAll = false);
    ~DownExportRun();
    DownExportRun(const DownExportRun &) = delete;
    DownExportRun &operator=(const DownExportRun &) = delete;

    // Works for about budgetMs (at least one part); true when the export is over.
    bool step(int budgetMs);
    bool done() const { return m_done; }
    // The file list's name (MD5 hex + ".xml"); empty when the export failed or its screen is gone.
    QString list() const { return m_list; }
    CLedScreen *screen() const;
    // The programs exported so far in the current pass.
    int programsDone() const { return m_next; }

    // How many programs a part prepares and exports: their files are still prepared several at once.
    static constexpr int ChunkPrograms = 8;

private:
    enum Phase { Starting, Exporting, Writing, Freeing, Listing, Over };

    QPointer<CLedScreen> m_screen;
    const QString m_mirror;
    const bool m_tickAll;
    std::unique_ptr<CFreeNode> m_root;
    // Each exported program written out as the document will hold it (its bytes), a placeholder
    // standing for it in m_root: writing the whole document at once held the window too long.
    QVector<QByteArray> m_pieces;
    // The programs stay in m_root and are written with it (after pieces that did not fit).
    bool m_inline = false;
    QString m_keys;
    QString m_document;
    QString m_list;
    int m_next = 0;
    Phase m_phase = Starting;
    bool m_failed = false;
    bool m_done = false;
};

// The bytes a send of the whole project transfers, the same number as
// CLedScreen::getDownLoadSize(false), worked out a few programs at a time (a DownExportRun with
// every program ticked for sending, then the programs' files added up a few at a time).
// Whoever changes the project meanwhile must start a new run, as the size of the old one would be
// wrong.
class ProjectSizeRun
{
public:
    explicit ProjectSizeRun(CLedScreen *screen);
    ~ProjectSizeRun();
    ProjectSizeRun(const ProjectSizeRun &) = delete;
    ProjectSizeRun &operator=(const ProjectSizeRun &) = delete;

    // Works for about budgetMs (at least one program); true when the size is known. A run whose
    // screen was deleted ends with a size of 0.
    bool step(int budgetMs);
    bool done() const { return m_done; }
    qint64 size() const { return m_size; }
    CLedScreen *screen() const;

    // How many programs all runs (and exports) exported since the start; tests bound the work of a
    // click by it.
    static int programsExported();

private:
    QPointer<CLedScreen> m_screen;
    std::unique_ptr<DownExportRun> m_export;
    // The keys the export began with: a change while the files are added up starts it over.
    QString m_keys;
    bool m_summing = false;
    int m_next = 0;
    bool m_done = false;
    qint64 m_size = 0;
};

#endif // LEDPROJECTSIZE_H
