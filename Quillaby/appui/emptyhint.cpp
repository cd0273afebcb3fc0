/*
 * Lays a grey label over an item view's viewport and shows it only while the view has no rows.
 * set() finds or creates the label, and refresh() then decides its place and visibility.
 * Afterwards the model's row signals and the viewport's resize and show events, caught by the
 * event filter, lead back to refresh().
 */
#include "emptyhint.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>

CEmptyHint::CEmptyHint(QAbstractItemView *view)
    : QLabel(view->viewport())
    , m_view(view)
{
    setObjectName(QStringLiteral("emptyHint"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Greyed like a disabled caption, so it is not taken for a row.
    QPalette grey = palette();
    const QColor text = grey.color(QPalette::Text);
    const QColor base = grey.color(QPalette::Base);
    // Halfway between text and base colour: black on white gives (0 + 255) / 2 = 127 per channel.
    grey.setColor(QPalette::WindowText, QColor((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                                               (text.blue() + base.blue()) / 2));
    setPalette(grey);
    view->viewport()->installEventFilter(this);
    watchModel();
}

CEmptyHint *CEmptyHint::set(QAbstractItemView *view, const QString &text)
{
    if (!view)
        return nullptr;
    auto *hint = view->viewport()->findChild<CEmptyHint *>(QStringLiteral("emptyHint"), Qt::FindDirectChildrenOnly);
    if (!hint)
        hint = new CEmptyHint(view);
    hint->setText(text);
    hint->refresh();
    return hint;
}

void CEmptyHint::watchModel()
{
    QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
    // Leaving early for an unchanged model keeps repeated refreshes from stacking up duplicate
    // connections.
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, &CEmptyHint::refresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CEmptyHint::refresh);
    connect(model, &QAbstractItemModel::modelReset, this, &CEmptyHint::refresh);
    connect(model, &QAbstractItemModel::layoutChanged, this, &CEmptyHint::refresh);
}

void CEmptyHint::refresh()
{
    if (!m_view)
        return;
    // Nothing here signals that the view was given another model, so each refresh looks for one; a
    // swap is noticed at the next refresh.
    watchModel();
    QWidget *port = m_view->viewport();
    setGeometry(port->rect().adjusted(4, 4, -4, -4));
    // Rows are counted under the view's root index, so a view rooted in an empty branch shows the
    // hint. No model counts as empty, and testing that first keeps the null model from being
    // called.
    setVisible(!text().isEmpty() && (!m_model || m_view->model()->rowCount(m_view->rootIndex()) == 0));
}

bool CEmptyHint::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        refresh();
    return QLabel::eventFilter(watched, event);
}
