// Room for the captions of the form's fixed-position pages (the property pages and the device
// page's buttons), and a default window wide enough for its tool bars. The pages place their
// controls at fixed spots sized for the built-in texts; a language file's longer caption takes
// free room beside it, or room a neighbouring input can spare.
#include "mainwindow.h"

#include "mainwindowform.h"
#include "uihelpers.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

constexpr int Gap = 2;

// The width a caption's text needs; 0 for widgets that are no caption.
int neededWidth(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->pixmap() || l->wordWrap() || l->text().isEmpty())
            return 0;
        return l->sizeHint().width();
    }
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
        return static_cast<QAbstractButton *>(w)->text().isEmpty() ? 0 : w->sizeHint().width();
    // A tool button with its text beside the icon elides what does not fit.
    if (auto *b = qobject_cast<QToolButton *>(w)) {
        if (b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly || b->autoRaise())
            return 0;
        return b->sizeHint().width();
    }
    return 0;
}

// An input that may give up width to a caption beside it, down to what it needs itself: a spin,
// date or time box keeps what its longest value needs with its suffix (its size hint), a list
// what its longest item needs.
int spareWidth(QWidget *w)
{
    if (qobject_cast<QAbstractSpinBox *>(w))
        return qMax(0, w->width() - qMax(w->sizeHint().width(), w->minimumWidth()));
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        const int longest = qobject_cast<QFontComboBox *>(c) ? 0 : comboWidthForItems(c);
        return qMax(0, w->width() - qMax(qMax(w->minimumSizeHint().width(), longest), w->minimumWidth()));
    }
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSlider *>(w))
        return qMax(0, w->width() - qMax(w->minimumSizeHint().width(), w->minimumWidth()));
    // A value or a colour swatch keeps what its text needs, and a swatch half its width.
    if (auto *l = qobject_cast<QLabel *>(w))
        return qMax(0, l->width() - qMax(qMax(l->sizeHint().width(), l->width() / 2), l->minimumWidth()));
    return 0;
}

bool sameRow(const QRect &a, const QRect &b)
{
    return a.top() < b.bottom() && b.top() < a.bottom();
}

// Widens one caption of a parent without a layout by d pixels at most, into free room on its
// right, then on its left, then taking width from the input on its right or on its left.
void widen(QWidget *c, int d)
{
    QWidget *parent = c->parentWidget();
    const QRect area = parent->contentsRect();
    QRect g = c->geometry();
    QWidget *right = nullptr;
    QWidget *left = nullptr;
    int rightEdge = area.right();
    int leftEdge = area.left();
    for (QWidget *s : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (s == c || s->isHidden() || !sameRow(s->geometry(), g))
            continue;
        if (s->x() > g.x() && s->x() - 1 < rightEdge) {
            rightEdge = s->x() - 1;
            right = s;
        } else if (s->x() < g.x() && s->geometry().right() + 1 > leftEdge && s->geometry().right() < g.right()) {
            leftEdge = s->geometry().right() + 1;
            left = s;
        }
    }
    const int freeRight = qMax(0, rightEdge - Gap - g.right());
    const int toRight = qMin(d, freeRight);
    g.setRight(g.right() + toRight);
    d -= toRight;
    if (d > 0) {
        const int freeLeft = qMax(0, g.left() - Gap - leftEdge);
        const int toLeft = qMin(d, freeLeft);
        g.setLeft(g.left() - toLeft);
        d -= toLeft;
    }
    if (d > 0 && right) {
        const int take = qMin(d, spareWidth(right));
        if (take > 0) {
            QRect r = right->geometry();
            r.setLeft(r.left() + take);
            right->setGeometry(r);
            g.setRight(g.right() + take);
            d -= take;
        }
    }
    if (d > 0 && left) {
        const int take = qMin(d, spareWidth(left));
        if (take > 0) {
            QRect l = left->geometry();
            l.setRight(l.right() - take);
            left->setGeometry(l);
            g.setLeft(g.left() - take);
        }
    }
    c->setMaximumWidth(qMax(c->maximumWidth(), g.width()));
    c->setGeometry(g);
}

// The widest a font list at a fixed spot grows to show the machine's families: a longer name shows
// its start in the line, whole in the open list.
constexpr int FontListWidest = 240;
// Room kept after the rightmost control of a holder that grows for a font list.
constexpr int HolderEdge = 4;

// The widget that holds w at its fixed spot: w's parent, or the stack whose page that parent is.
// None where a layout places the holder (it is sized by it, or by the property strip's fitting).
QWidget *fixedHolder(QWidget *w)
{
    QWidget *parent = w->parentWidget();
    if (!parent || parent->layout() || !parent->parentWidget())
        return nullptr;
    return parent;
}

// Makes w d pixels wider at its fixed spot: what stands right of it in its row moves right by d,
// and its holder grows where they then reach past it, and so on outwards, so nothing overlaps.
void widenInPlace(QWidget *w, int d)
{
    if (d <= 0)
        return;
    QWidget *holder = fixedHolder(w);
    const QRect g = w->geometry();
    int before = 0;
    int after = 0;
    if (holder) {
        for (QWidget *s : holder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (s->isWindow())
                continue;
            before = qMax(before, s->geometry().right() + 1);
            if (s != w && sameRow(s->geometry(), g) && s->x() > g.x())
                s->move(s->x() + d, s->y());
        }
    }
    w->setMaximumWidth(qMax(w->maximumWidth(), g.width() + d));
    w->setMinimumWidth(qMax(w->minimumWidth(), g.width() + d));
    w->resize(g.width() + d, g.height());
    if (!holder)
        return;
    for (QWidget *s : holder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!s->isWindow())
            after = qMax(after, s->geometry().right() + 1);
    }
    // A page of a stack is as wide as its stack shows it, whatever size a page not yet laid out
    // has; it grows with its stack where the stack stands at a fixed spot (a page of the property
    // strip's stacks gets its width from the strip's fitting).
    auto *stack = qobject_cast<QStackedWidget *>(holder->parentWidget());
    const int width = stack ? stack->contentsRect().width() : holder->width();
    // The holder keeps the room it had after its controls, at least a few pixels of it.
    const int room = qMin(qMax(0, width - before), HolderEdge);
    const int grow = after + room - width;
    if (grow <= 0)
        return;
    if (stack && !fixedHolder(stack))
        return;
    widenInPlace(stack ? static_cast<QWidget *>(stack) : holder, grow);
}

} // namespace

void MainWindow::fitFontLists()
{
    // The font lists at the pages' fixed spots show any family of the machine whole: the family a
    // region uses, or the one drawn in place of a family the machine lacks, is what the operator
    // reads there.
    for (QFontComboBox *fonts : ui->swProgram->findChildren<QFontComboBox *>()) {
        if (!fixedHolder(fonts))
            continue;
        const int need = qMin(comboWidthForItems(fonts), FontListWidest);
        widenInPlace(fonts, need - fonts->width());
    }
}

void MainWindow::fitCaptions()
{
    // First, so that no caption then takes the width the lists need.
    fitFontLists();
    QList<QWidget *> captions = ui->swProgram->findChildren<QWidget *>();
    captions += ui->pgDeviceSet->findChildren<QWidget *>();
    for (QWidget *c : qAsConst(captions)) {
        QWidget *parent = c->parentWidget();
        const int need = neededWidth(c);
        if (!parent || need <= 0)
            continue;
        if (parent->layout()) {
            // A layout gives a caption what it asks for once it asks.
            c->setMinimumWidth(need);
        } else if (need > c->width()) {
            widen(c, need - c->width());
            // A tool button that still lacks room gives it from its icon.
            auto *b = qobject_cast<QToolButton *>(c);
            if (b && neededWidth(b) > b->width()) {
                const int side = qMax(16, b->iconSize().width() - (neededWidth(b) - b->width()));
                b->setIconSize(QSize(side, side));
            }
        }
    }
    fitNameFields();
}

void MainWindow::fitNameFields()
{
    // A name field at a fixed spot holds a name of the operator's: it takes the room its caption
    // beside it does not need, so that a name of a dozen letters ("Morning show") shows whole.
    const QPair<QLabel *, QLineEdit *> pairs[] = {{ui->lbProgram_No_2, ui->ledtProgram_name},
                                                  {ui->lbName_project, ui->ledtName_project}};
    for (const auto &pair : pairs) {
        QLabel *caption = pair.first;
        QLineEdit *field = pair.second;
        const int need = caption->sizeHint().width();
        QRect c = caption->geometry();
        QRect f = field->geometry();
        if (need <= 0 || f.top() > c.bottom() || c.top() > f.bottom() || c.right() >= f.left())
            continue;
        c.setWidth(need);
        f.setLeft(c.right() + 1 + Gap * 2);
        caption->setMinimumWidth(qMin(caption->minimumWidth(), need));
        caption->setGeometry(c);
        field->setMinimumWidth(qMin(field->minimumWidth(), f.width()));
        field->setMaximumWidth(qMax(field->maximumWidth(), f.width()));
        field->setGeometry(f);
        showTextStart(field);
    }
}

void MainWindow::fitToolBars()
{
    // Only the default size: a window the operator has on screen keeps its size.
    if (isVisible())
        return;
    int row = 0;
    for (QToolBar *bar : findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (toolBarArea(bar) == Qt::TopToolBarArea && !bar->isHidden())
            row += bar->sizeHint().width() + Gap * 4;
    }
    // The bars' hints before the window is first laid out fall a little short of their shown widths.
    // Not bound to the screen: a window manager keeps a window on a screen narrower than that.
    const int wanted = qMax(width(), row + 64);
    if (wanted > width())
        resize(wanted, height());
}
