#ifndef CTABLEITEMSTATE_H
#define CTABLEITEMSTATE_H

#include <QLabel>

// The state cell of a task-table row: the translated name of the task's state. Any state that is
// not an end or a wait (Sending among them) also restarts the row's progress cell at 0.
class CTableItemState : public QLabel
{
    Q_OBJECT
public:
    explicit CTableItemState(QWidget *parent = nullptr);

    // The text a state shows (its language key, or "Sending" for states without one).
    static QString stateText(int AiState);

signals:
    void sendProgress(int AiValue);

public slots:
    void stateChange(int AiState);
};

#endif // CTABLEITEMSTATE_H
