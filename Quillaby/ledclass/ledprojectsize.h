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

// The bytes a send of the whole project transfers, the same number as
// CLedScreen::getDownLoadSize(false), worked out a few programs at a time so that a caller can
// hand the rest to its event loop between the parts: every program is ticked for sending, each
// part prepares and exports the next programs into the program document, one part writes the
// document, the file list and the index to down/, and the last parts add up the programs' files.
// The parts read the programs at the index they reached: whoever changes the project meanwhile
// must start a new run, as the size of the old one would be wrong.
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

    // How many programs all runs exported since the start; tests bound the work of a click by it.
    static int programsExported();

private:
    enum Phase { Starting, Exporting, Writing, Freeing, Listing, Summing };

    QPointer<CLedScreen> m_screen;
    std::unique_ptr<CFreeNode> m_root;
    // Each exported program written out as the document will hold it (its bytes), a placeholder
    // standing for it in m_root: writing the whole document at once held the window too long.
    QVector<QByteArray> m_pieces;
    // The programs stay in m_root and are written with it (after pieces that did not fit).
    bool m_inline = false;
    QString m_keys;
    QString m_document;
    int m_next = 0;
    Phase m_phase = Starting;
    bool m_failed = false;
    bool m_done = false;
    qint64 m_size = 0;
};

#endif // LEDPROJECTSIZE_H
