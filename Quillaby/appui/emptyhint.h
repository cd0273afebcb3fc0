#ifndef EMPTYHINT_H
#define EMPTYHINT_H

#include <QLabel>
#include <QPointer>

class QAbstractItemView;

// A short grey text in the middle of a list, tree or table while it holds no rows, so an empty
// view tells the operator what goes there. Clicks pass through to the view. The hint is a child
// of the view's viewport named "emptyHint"; setting it again only changes its text.
class CEmptyHint : public QLabel
{
    Q_OBJECT

public:
    static CEmptyHint *set(QAbstractItemView *view, const QString &text);

    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CEmptyHint(QAbstractItemView *view);
    void watchModel();

    QPointer<QAbstractItemView> m_view;
    QPointer<QObject> m_model;
};

#endif // EMPTYHINT_H
