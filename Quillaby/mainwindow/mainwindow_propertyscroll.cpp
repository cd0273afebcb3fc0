// The property pages scroll sideways when the window is narrower than the page shown: at the
// window's smallest size every control of every page can still be reached.
//
// Many pages place their controls at fixed spots, in widgets without a layout; such a widget tells
// its layout nothing of what it holds, so the pages are given the width their controls reach. The
// stacks size to the page shown, not to the widest page, so a narrow page never scrolls.
#include "mainwindow.h"

#include "mainwindowform.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The width fixed-spot controls need, kept on their widget (the form's own minimum is kept too).
const char *const FitWidthProperty = "fitWidth";
const char *const FormMinimumProperty = "formMinimumWidth";
// Room after the rightmost control.
constexpr int EdgeRoom = 4;
// The strip's height as the form gives it.
constexpr int StripHeight = 240;

int formMinimum(QWidget *w)
{
    const QVariant kept = w->property(FormMinimumProperty);
    if (kept.isValid())
        return kept.toInt();
    w->setProperty(FormMinimumProperty, w->minimumWidth());
    return w->minimumWidth();
}

// The widgets that hold fixed-spot controls: plain widgets, frames and group boxes. A control made
// of parts (a spin box and its line edit) is one control, not a holder.
bool isHolder(const QWidget *w)
{
    const char *name = w->metaObject()->className();
    return qstrcmp(name, "QWidget") == 0 || qstrcmp(name, "QFrame") == 0 || qstrcmp(name, "QGroupBox") == 0;
}

bool isStackPage(const QWidget *w)
{
    return qobject_cast<const QStackedWidget *>(w->parentWidget()) != nullptr;
}

// Children first, so a nested widget has its width before its parent measures it. Returns nothing;
// each widget without a layout gets the width its shown children reach.
void fitFixedSpots(QWidget *w)
{
    const QList<QWidget *> children = w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // A tab widget's pages lie in its own stack.
        if (!child->isWindow()
            && (isHolder(child) || qobject_cast<QStackedWidget *>(child) || qobject_cast<QTabWidget *>(child)))
            fitFixedSpots(child);
    }
    if (w->layout() || children.isEmpty() || !isHolder(w))
        return;
    // A holder with a layout of its own, set at a fixed spot, gets at least what its layout needs:
    // nothing else would give it more, and a longer caption would be squeezed off its end.
    for (QWidget *child : children) {
        if (child->isWindow() || !child->layout() || !isHolder(child))
            continue;
        const int needed = child->minimumSizeHint().width();
        if (child->width() < needed && needed <= child->maximumWidth())
            child->resize(needed, child->height());
    }
    int reach = 0;
    for (QWidget *child : children) {
        if (!child->isWindow() && !child->isHidden())
            reach = qMax(reach, child->geometry().right() + 1 + EdgeRoom);
    }
    const int wanted = qMax(formMinimum(w), reach);
    w->setProperty(FitWidthProperty, wanted);
    // A page takes its width when it is shown (see showStackPage); a widget that may not grow
    // keeps its size.
    if (!isStackPage(w) && wanted > w->minimumWidth() && wanted <= w->maximumWidth())
        w->setMinimumWidth(wanted);
}

// Only the page shown counts for the stack's width: the others are ignored sideways.
void sizeStackToCurrent(QStackedWidget *stack)
{
    for (int i = 0; i < stack->count(); ++i) {
        QWidget *page = stack->widget(i);
        const bool shown = page == stack->currentWidget();
        QSizePolicy policy = page->sizePolicy();
        policy.setHorizontalPolicy(shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
        const int fit = page->property(FitWidthProperty).isValid() ? page->property(FitWidthProperty).toInt()
                                                                   : formMinimum(page);
        page->setMinimumWidth(shown ? qMax(fit, formMinimum(page)) : 0);
    }
    stack->updateGeometry();
}

} // namespace

void MainWindow::installPropertyScroll()
{
    QWidget *holder = ui->pageProgramEdit;
    auto *area = new QScrollArea(holder);
    area->setObjectName(QStringLiteral("saProperty"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    area->setFixedHeight(StripHeight);
    delete holder->layout()->replaceWidget(ui->swProgram, area);
    area->setWidget(ui->swProgram);
    m_propertyScroll = area;

    // With its bar shown the strip grows by the bar, so the pages keep their whole height.
    connect(area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        const int height = StripHeight + (max > 0 ? m_propertyScroll->horizontalScrollBar()->sizeHint().height() : 0);
        if (m_propertyScroll->height() == height)
            return;
        m_propertyScroll->setFixedHeight(height);
        ui->swShow->setMinimumHeight(height);
        ui->swShow->setMaximumHeight(height);
    });
    // What the strip shows with no project open or nothing chosen: a word, greyed as the empty
    // lists say what goes in them. The pages lie hidden behind it, with no control to reach.
    m_pageNoProject = new QWidget(ui->swProgram);
    m_pageNoProject->setObjectName(QStringLiteral("pageNoProject"));
    auto *layout = new QVBoxLayout(m_pageNoProject);
    m_lbNoProject = new QLabel(m_pageNoProject);
    m_lbNoProject->setObjectName(QStringLiteral("lbNoProject"));
    m_lbNoProject->setAlignment(Qt::AlignCenter);
    m_lbNoProject->setWordWrap(true);
    QPalette grey = m_lbNoProject->palette();
    const QColor text = grey.color(QPalette::Text);
    const QColor base = grey.color(QPalette::Base);
    grey.setColor(QPalette::WindowText, QColor((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                                               (text.blue() + base.blue()) / 2));
    m_lbNoProject->setPalette(grey);
    layout->addWidget(m_lbNoProject);
    ui->swProgram->addWidget(m_pageNoProject);

    for (QStackedWidget *stack : {ui->swProgram, ui->swElement, ui->swEffective})
        connect(stack, &QStackedWidget::currentChanged, this, &MainWindow::fitPropertyPages);
    // After the language's texts and the captions' room (loadLanguage runs first).
    connect(this, SIGNAL(updateLanguage()), this, SLOT(fitPropertyPages()));
    fitPropertyPages();
}

void MainWindow::fitPropertyPages()
{
    fitFixedSpots(ui->swProgram);
    // The text's effects: the continuous moves take less room than the lists of effects.
    sizeStackToCurrent(ui->swEffective);
    sizeStackToCurrent(ui->swElement);
    sizeStackToCurrent(ui->swProgram);
}

QScrollArea *MainWindow::propertyScroll() const
{
    return m_propertyScroll;
}
