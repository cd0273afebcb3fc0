#ifndef CTABLEITEMTEXT_H
#define CTABLEITEMTEXT_H

#include <QLabel>

// The end-time cell of a task-table row, set by the task when it ends.
class CTableItemText : public QLabel
{
    Q_OBJECT
public:
    explicit CTableItemText(QWidget *parent = nullptr);

public slots:
    void textChange(QString AstrText);
};

#endif // CTABLEITEMTEXT_H
