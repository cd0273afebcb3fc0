#ifndef PROJECTHISTORY_H
#define PROJECTHISTORY_H

#include <QSet>
#include <QString>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>

class CLedScreen;

// Where the program tree's selection was within a project: -1 for the project's own item, a
// program without a region for the program's item.
struct ProjectPlace
{
    int program = -1;
    int region = -1;
    bool operator==(const ProjectPlace &o) const { return program == o.program && region == o.region; }
    QString text() const { return QString::number(program) + QLatin1Char('/') + QString::number(region); }
};

// One project's edit history. Every step keeps the project's text (CLedScreen::historyXml)
// before and after the change, so undoing rebuilds the project as it was, whatever the change
// was; texts of neighbouring steps are shared, not copied. The history is a child of its screen
// and goes with it; it survives switching between projects, not a restart.
class CProjectHistory : public QUndoStack
{
    Q_OBJECT
public:
    // The most steps kept; older ones are forgotten.
    static constexpr int StepLimit = 200;

    explicit CProjectHistory(CLedScreen *screen);
    CLedScreen *screen() const { return m_screen; }
    // The bytes the steps keep of the project's texts, a text shared by two steps counted once.
    qint64 heldBytes() const;

    // The project as the last step (or the start) left it, and where the selection was then.
    QString settled;
    ProjectPlace settledPlace;

    // Rebuilds the screen from a text and selects place; installed by the window.
    std::function<void(CLedScreen *, const QString &, const ProjectPlace &)> restore;

private:
    CLedScreen *m_screen;
};

// One step: undo restores the text before, redo the text after. A step made by editing one
// control of a property page takes in the next edits of the same control at the same place, so
// a run of typing or of spin-box steps is undone at once.
class CProjectStep : public QUndoCommand
{
public:
    CProjectStep(CProjectHistory *history, const QString &before, const ProjectPlace &placeBefore,
                 const QString &after, const ProjectPlace &placeAfter, const QString &field);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;
    // Adds the texts this step keeps that are not in seen yet.
    void addHeld(QSet<const void *> &seen, qint64 &bytes) const;

private:
    void apply(const QString &xml, const ProjectPlace &place);

    CProjectHistory *m_history;
    QString m_before;
    ProjectPlace m_placeBefore;
    QString m_after;
    ProjectPlace m_placeAfter;
    QString m_field;
    // The change is already made when the step is pushed.
    bool m_done = true;
};

#endif // PROJECTHISTORY_H
