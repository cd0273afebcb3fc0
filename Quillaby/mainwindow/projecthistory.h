#ifndef PROJECTHISTORY_H
#define PROJECTHISTORY_H

#include <QByteArray>
#include <QString>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>
#include <memory>

class CLedScreen;
class CProjectStep;
class QThreadPool;

// Where the program tree's selection was within a project: -1 for the project's own item, a
// program without a region for the program's item.
struct ProjectPlace
{
    int program = -1;
    int region = -1;
    bool operator==(const ProjectPlace &o) const { return program == o.program && region == o.region; }
    QString text() const { return QString::number(program) + QLatin1Char('/') + QString::number(region); }
};

// What differs between an older and a newer text: the stretch between what the two share at the
// front and at the back, as it reads in each. Either text gives the other back exactly. An edit of
// one program of a large project keeps a few lines instead of two projects; a stretch past
// PackFrom bytes (a change that reaches all over the project) is kept compressed. It is
// compressed on a worker: the change holds the text it was taken from (shared, not copied) until
// then, and gives the stretch from either. A large table's import compressed megabytes on the
// window's thread when its step was made.
class TextChange
{
public:
    static constexpr int PackFrom = 16 * 1024;

    TextChange() = default;
    // front and back: how many characters the two texts are known to share at the front and at the
    // back; the comparison starts past them (it finds the same change).
    TextChange(const QString &older, const QString &newer, int front = 0, int back = 0);
    // How many characters all changes made so far compared, each text counted (tests count what a
    // change with known shared ends spares).
    static qint64 comparedChars();
    // How many characters all changes unpacked so far from their compressed stretches in their
    // callers' calls (tests count what the kept texts and the texts made ahead spare), and how many
    // the worker unpacked making the next undo's or redo's text ahead (CProjectHistory).
    static qint64 unpackedChars();
    static qint64 unpackedAheadChars();
    // How many characters all texts given back so far (forward, backward) were written anew, in
    // all, on any thread (tests count the texts a merge of two steps spares).
    static qint64 writtenChars();
    // The one worker that compresses the long stretches and makes texts ahead, in the order they
    // came; null without an application. Tests hold it to find the work queued behind it.
    static QThreadPool *worker();

    // The change from first's older text to second's newer text (last), where second starts from
    // the text first leads to (middle), without either end text made: only what lies between the
    // ends the two changes leave alone is put together and compared. Two edits of one field
    // beside a text of 64 MiB made the older text anew and compared both texts through. Sets
    // *fits to false (and gives an empty change) when the changes do not fit the texts.
    static TextChange joined(const TextChange &first, const TextChange &second, const QString &middle, const QString &last,
                             bool *fits);

    // The newer text from the older one, and back. A text of another length than the one the
    // change was taken from gives a null text.
    QString forward(const QString &older) const;
    QString backward(const QString &newer) const;
    // Whether giving the older (newer) text back writes a compressed stretch.
    bool backwardUnpacks() const { return bool(m_older.packed); }
    bool forwardUnpacks() const { return bool(m_newer.packed); }
    // Whether the two texts were the same.
    bool isEmpty() const { return m_older.chars == 0 && m_newer.chars == 0; }
    // The bytes the change keeps, once compressed: a stretch still waiting for its worker is
    // compressed first (on the calling thread unless the worker has it in hand).
    qint64 heldBytes() const { return m_older.heldBytes() + m_newer.heldBytes(); }

    // Keeps the two whole texts the change was taken from (shared, not copied) beside its
    // compressed stretches, so that giving either text back copies its stretch out of the kept
    // text instead of unpacking it, or gives the kept text itself when the text it is given is
    // the other kept one; a null text lets that side's go. Only a compressed stretch
    // keeps its text: a short one is copied from its own bytes anyway. The kept texts are not
    // counted in heldBytes.
    void keepTexts(const QString &older, const QString &newer);
    // The texts kept, null where none is.
    QString keptOlder() const { return m_older.kept; }
    QString keptNewer() const { return m_newer.kept; }

private:
    struct Packed;
    // One side's stretch: its UTF-16 units, or past PackFrom bytes the same compressed.
    struct Stretch
    {
        QByteArray bytes;
        std::shared_ptr<Packed> packed;
        int chars = 0;
        // With packed: the whole text the stretch was taken from, while it is kept (keepTexts).
        QString kept;
        static Stretch of(const QString &text, int from, int chars);
        // Writes the stretch's chars units, found from the text's character from on, to to; false
        // when the kept bytes do not give them.
        bool writeTo(QChar *to, int from) const;
        qint64 heldBytes() const;
    };
    static QString replaced(const QString &text, int front, int back, const Stretch &old, const Stretch &with);

    int m_front = 0;
    int m_back = 0;
    Stretch m_older;
    Stretch m_newer;
};

// One project's edit history. A step is a change of the project's text (CLedScreen::historyXml),
// so undoing rebuilds the project as it was, whatever the change was. Steps keep only what their
// change made differ (TextChange); the history keeps the one whole text they lead to, and undo and
// redo walk from it, the next one's text made ahead on the worker that compresses. The history is
// a child of its screen and goes with it; it survives switching between projects, not a restart.
class CProjectHistory : public QUndoStack
{
    Q_OBJECT
public:
    // The most steps kept; older ones are forgotten.
    static constexpr int StepLimit = 200;

    // start: the project's text as it was opened or made.
    CProjectHistory(CLedScreen *screen, const QString &start);
    ~CProjectHistory() override;
    CLedScreen *screen() const { return m_screen; }
    // The bytes the history keeps of the project's texts: the steps' changes, the texts kept
    // beside them, the text made ahead and the text they lead to, a text shared with settled
    // counted once.
    qint64 heldBytes() const;

    // Pushes the change from before to after as a step; a step of the same key (not empty) as the
    // last one is merged into it.
    // sameFront and sameBack: characters before and after are known to share at the front and at the
    // back (CLedScreen::takeSharedEnds).
    void record(const QString &before, const ProjectPlace &placeBefore, const QString &after,
                const ProjectPlace &placeAfter, const QString &key, int sameFront = 0, int sameBack = 0);
    // Sets settled, sharing the steps' text when it is the same.
    void settle(const QString &text);
    // Names the step last pushed (the tips of Undo and Redo show it); a step merged into the one
    // before keeps that one's name.
    void nameLastStep(const QString &name);

    // The bytes of the text made ahead for the next undo or redo, 0 while none is made.
    qint64 aheadBytes() const;
    // How many texts made ahead undo and redo took, and how many works made ahead live (waiting,
    // under way or made, in any history): tests count what is spared and what is let go.
    static qint64 aheadTaken();
    static int aheadAlive();

    // The project as the last step (or the start) left it, and where the selection was then.
    QString settled;
    ProjectPlace settledPlace;

    // Rebuilds the screen from a text and selects place; installed by the window.
    std::function<void(CLedScreen *, const QString &, const ProjectPlace &)> restore;

private:
    friend class CProjectStep;
    struct Ahead;
    // Lets go the texts every step but step keeps (CProjectStep::keepTexts).
    void keepOnly(const CProjectStep *step);
    // The text the next undo or redo would unpack is made on the worker ahead of it: after an
    // undo the next step's undo from the history's text, after a redo or a new step the next
    // step's redo; where there is none (or it unpacks nothing), the step beyond the one moved the
    // other way, from that step's kept text (its own undo or redo gives the kept text). Work made
    // ahead for anything else is let go.
    void prepareNextAhead(const CProjectStep *moved, bool undone);
    // Whether the undo (undo true) or redo of the step at position unpacks a stretch.
    bool aheadWorth(bool undo, int position) const;
    // Makes the undo or redo of the step at position ahead from from, keeping the work made
    // for the same; anything else made ahead is let go (also with a null from).
    void prepareAhead(bool undo, int position, const QString &from);
    // The text made ahead for step's undo (redo) from from, waited for when the worker has it in
    // hand; null when none was made for it (then the caller unpacks, and the work is let go).
    QString takeAhead(const CProjectStep *step, bool undo, const QString &from);
    void dropAhead();
    CLedScreen *m_screen;
    // The text at index(): what the step below it left, or the start. Undo and redo rebuild the
    // neighbouring texts from it.
    QString m_current;
    // While record() pushes: the text at index() before the new step, for a merge.
    QString m_previous;
    // The next undo's or redo's text, made (or to be made) on the worker; shared with its job.
    std::shared_ptr<Ahead> m_ahead;
};

// One step: undo restores the text before, redo the text after. A step made by editing one
// control of a property page takes in the next edits of the same control at the same place, so
// a run of typing or of spin-box steps is undone at once.
class CProjectStep : public QUndoCommand
{
public:
    // current: the text the history's steps lead to before this one.
    CProjectStep(CProjectHistory *history, const QString &current, const QString &before, const ProjectPlace &placeBefore,
                 const QString &after, const ProjectPlace &placeAfter, const QString &field, int sameFront = 0,
                 int sameBack = 0);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;
    qint64 heldBytes() const { return m_gap.heldBytes() + m_change.heldBytes(); }
    // The whole texts the step keeps beside its change, null where none is.
    QString keptOlder() const { return m_change.keptOlder(); }
    QString keptNewer() const { return m_change.keptNewer(); }

private:
    friend class CProjectHistory;
    // The step last made, undone or redone keeps the texts before and after it whole, one of them
    // the history's current text: undoing it again or redoing it then copies instead of
    // unpacking a compressed stretch, which for a change all over a large project (a smaller
    // screen) was some 40 % of the undo's work. The other steps let theirs go, and a step below a
    // change made without a step (m_gap) keeps none once undone or redone, so the history keeps
    // at most one project's text more than it did.
    void keepTexts(const QString &before, const QString &after);
    void apply(const QString &xml, const ProjectPlace &place);

    CProjectHistory *m_history;
    // Names the step's change for work made ahead: a new one for every step made and every
    // merge, so that nothing made for another step (or this one before it changed) fits it.
    quint64 m_serial;
    // From the text the step below left to the text before this change. Empty unless the project
    // changed in between without a step: a save of a project that was not current, or a project
    // that read back from a step's text other than the text was.
    TextChange m_gap;
    TextChange m_change;
    ProjectPlace m_placeBefore;
    ProjectPlace m_placeAfter;
    QString m_field;
    // The change is already made when the step is pushed.
    bool m_done = true;
};

// Where the worker stands making the next undo's or redo's text ahead: begun (the work taken in
// hand, nothing unpacked yet) and unpacked (the text made, not yet given to the history). Called
// on the worker without the work's lock, so that a test can hold the job there while the window
// undoes, redoes or closes the project; nothing when empty. Set it only while no job runs.
enum class HistoryAheadStep { Begun, Unpacked };
void setHistoryAheadHook(const std::function<void(bool undo, HistoryAheadStep step)> &hook);

#endif // PROJECTHISTORY_H
