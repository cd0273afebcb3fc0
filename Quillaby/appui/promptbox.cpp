#include "promptbox.h"

#include "settinginfo.h"

#include <QApplication>
#include <QColorDialog>
#include <QListView>
#include <QStringListModel>
#include <QCursor>
#include <QFontMetrics>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

#include <algorithm>

namespace {

// Lines a message box shows as they stand; a longer text (a result line per sign of a large send
// or search) keeps its first line on top and scrolls the rest, so the box stays on the screen.
constexpr int MaxPlainLines = 20;
// Lines measured for the box's width: the longest by their count of characters. A thousand lines
// laid out one by one would hold the window for longer than the operator should wait.
constexpr int MeasuredLines = 16;

int widestOf(const QFontMetrics &metrics, const QStringList &lines)
{
    QList<QPair<int, int>> byLength; // (characters, index)
    byLength.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        byLength << qMakePair(int(lines.at(i).size()), i);
    const int take = qMin(MeasuredLines, int(byLength.size()));
    std::partial_sort(byLength.begin(), byLength.begin() + take, byLength.end(),
                      [](const QPair<int, int> &a, const QPair<int, int> &b) { return a.first > b.first; });
    int widest = 0;
    for (int i = 0; i < take; ++i)
        widest = qMax(widest, metrics.horizontalAdvance(lines.at(byLength.at(i).second)));
    return widest;
}

// A message box's own sizing leaves the title only its text plus a little: under a window manager
// with an icon and three buttons in the title bar a short box cut "Save to USB" to "...". The
// spacer holds the box at the width its title needs.
void reserveTitleRoom(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(titleRoomNeeded(&box, box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, qMax(1, grid->columnCount()));
}

// The file chooser's "Size" and "Date Modified" columns in the window's language: Qt's file model
// writes them in the system's locale whatever the default is ("803 bytes" in a Chinese window).
class CLocaleDateProxy : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && (index.column() == 1 || index.column() == 3)) {
            if (auto *files = qobject_cast<QFileSystemModel *>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                if (index.column() == 3) {
                    const QDateTime modified = files->lastModified(source);
                    if (modified.isValid())
                        return QLocale().toString(modified, QLocale::ShortFormat);
                } else if (!files->isDir(source)) {
                    return QLocale().formattedDataSize(files->size(source));
                }
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The chooser's list of details sizes its columns for sample texts ("128.88 GB") without the
// cell's margins, which elided real sizes and dates ("20....KiB"): the size, type and date take
// what their texts need, and the name the rest.
void fitFileColumns(QFileDialog *dialog)
{
    for (QTreeView *view : dialog->findChildren<QTreeView *>()) {
        QHeaderView *header = view->header();
        if (!header || header->count() < 4)
            continue;
        header->setStretchLastSection(false);
        header->setMinimumSectionSize(qMax(header->minimumSectionSize(), view->fontMetrics().horizontalAdvance(QStringLiteral("wwwwww"))));
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // Room for a name beside the three columns.
    const QSize least(qMax(dialog->width(), 800), qMax(dialog->height(), 460));
    if (least != dialog->size())
        dialog->resize(least);
    // The places on the left ("Computer", the home folder) read whole: once the dialog shows with
    // its size, the splitter gives their list what its longest entry needs.
    QTimer::singleShot(0, dialog, [dialog] {
        auto *places = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
        auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter"));
        if (!places || !splitter || splitter->count() != 2 || splitter->indexOf(places) != 0)
            return;
        const int need = places->sizeHintForColumn(0) + 2 * places->frameWidth() + 4;
        QList<int> sizes = splitter->sizes();
        if (sizes.size() != 2 || sizes[0] >= need || sizes[0] + sizes[1] < 2 * need)
            return;
        sizes[1] -= need - sizes[0];
        sizes[0] = need;
        splitter->setSizes(sizes);
    });
}

// Runs a box made on the heap as a child of its parent, and deletes it afterwards unless it went
// with the parent meanwhile: a box runs the event loop until it is answered, and a reply or a
// timer may delete the dialog it belongs to. A box on the stack would then be deleted twice (by
// the parent, and again as the stack unwinds). False when the box went while it showed.
template<typename Box, typename After>
bool runOwnedBox(Box *box, const After &after)
{
    const QPointer<Box> alive(box);
    box->exec();
    if (!alive)
        return false;
    after(*box);
    delete box;
    return true;
}

void showScrollingBox(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QStringList &lines)
{
    QDialog &box = *new QDialog(parent);
    box.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&box);
    auto *top = new QHBoxLayout;
    auto *picture = new QLabel(&box);
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    picture->setPixmap(QMessageBox::standardIcon(icon).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    top->addWidget(picture, 0, Qt::AlignTop);
    auto *summary = new QLabel(lines.value(0), &box);
    summary->setObjectName(QStringLiteral("lbSummary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(summary, 1);
    layout->addLayout(top);
    // A list over the lines: only the rows in sight are laid out, each once, when shown.
    auto *rest = new QListView(&box);
    rest->setObjectName(QStringLiteral("lvLines"));
    rest->setModel(new QStringListModel(lines.mid(1), rest));
    rest->setUniformItemSizes(true);
    rest->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rest->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rest->setWordWrap(false);
    layout->addWidget(rest, 1);
    auto *buttons = new QDialogButtonBox(&box);
    buttons->addButton(gSetting.OK, QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    const QFontMetrics metrics = box.fontMetrics();
    const int widest = qMax(metrics.horizontalAdvance(lines.value(0)) / 2, widestOf(metrics, lines.mid(1)));
    const int rows = qMin(int(lines.size()) - 1, MaxPlainLines);
    box.setMinimumWidth(titleRoomNeeded(&box, title));
    box.resize(qMax(qBound(360, widest + side + 80, 720), box.minimumWidth()),
               rows * metrics.lineSpacing() + side + 3 * buttons->sizeHint().height());
    runOwnedBox(&box, [](QDialog &) {});
}

void showOneButtonBox(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > MaxPlainLines) {
        showScrollingBox(icon, parent, title, lines);
        return;
    }
    auto *box = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    box->addButton(gSetting.OK, QMessageBox::AcceptRole);
    reserveTitleRoom(*box);
    runOwnedBox(box, [](QMessageBox &) {});
}

QString runFileDialog(QWidget *parent, const QString &title, const QString &dir, const QString &filter, int mode)
{
    QString chosen;
    runOwnedBox(makeFileDialog(parent, title, dir, filter, mode), [&chosen](QFileDialog &dialog) {
        if (dialog.result() == QDialog::Accepted)
            chosen = dialog.selectedFiles().value(0);
    });
    return chosen;
}

QString realOpenFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    return runFileDialog(parent, title, dir, filter, 0);
}

QString realSaveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    return runFileDialog(parent, title, dir, filter, 1);
}

QString realFolder(QWidget *parent, const QString &title, const QString &dir)
{
    return runFileDialog(parent, title, dir, QString(), 2);
}

QColor realColor(QWidget *parent, const QColor &initial)
{
    // As QColorDialog::getColor, whose dialog is on the stack.
    auto *dialog = new QColorDialog(initial, parent);
    QColor chosen;
    runOwnedBox(dialog, [&chosen](QColorDialog &d) {
        if (d.result() == QDialog::Accepted)
            chosen = d.selectedColor();
    });
    return chosen;
}

void realMenu(QMenu *menu)
{
    menu->exec(QCursor::pos());
}

int realDialog(QDialog *dialog)
{
    return dialog->exec();
}

} // namespace

QString plainTitle(const QString &title)
{
    QString out = title;
    // The East Asian form names the key in brackets after the word: "最近打开(&R)".
    static const QRegularExpression bracketed(QStringLiteral("\\s*[(\\x{ff08}]&[^&\\s][)\\x{ff09}]"));
    out.remove(bracketed);
    QString plain;
    for (int i = 0; i < out.size(); ++i) {
        if (out[i] == QLatin1Char('&')) {
            if (i + 1 < out.size() && out[i + 1] == QLatin1Char('&')) {
                plain += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        plain += out[i];
    }
    return plain;
}

int titleRoomNeeded(const QWidget *box, const QString &title)
{
    QFont font = box ? box->font() : QApplication::font();
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(title);
    const QStyle *style = box ? box->style() : QApplication::style();
    // The window's icon and its minimise, maximise and close buttons, each about a bar high, and
    // the bar's margins.
    const int bar = qMax(style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box), QFontMetrics(font).height() + 8);
    return text + 5 * bar;
}

QFileDialog *makeFileDialog(QWidget *parent, const QString &title, const QString &dir, const QString &filter, int mode)
{
    auto *dialog = new QFileDialog(parent, title, dir, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (mode == 1) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    } else if (mode == 2) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setOption(QFileDialog::DontResolveSymlinks);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    dialog->setProxyModel(new CLocaleDateProxy(dialog));
    fitFileColumns(dialog);
    return dialog;
}

void showInformationBox(QWidget *parent, const QString &title, const QString &text)
{
    showOneButtonBox(QMessageBox::Information, parent, title, text);
}

void showCriticalBox(QWidget *parent, const QString &title, const QString &text)
{
    showOneButtonBox(QMessageBox::Critical, parent, title, text);
}

int showQuestionBox(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton *> added;
    for (const QString &b : buttons)
        added << box->addButton(b, QMessageBox::ActionRole);
    if (!added.isEmpty())
        box->setDefaultButton(static_cast<QPushButton *>(added.first()));
    reserveTitleRoom(*box);
    // A box that went with its parent was answered by no one.
    int answer = -1;
    runOwnedBox(box, [&answer, &added](QMessageBox &b) { answer = added.indexOf(b.clickedButton()); });
    return answer;
}

std::function<void(QWidget *, const QString &, const QString &)> gPromptInformation = showInformationBox;
std::function<void(QWidget *, const QString &, const QString &)> gPromptCritical = showCriticalBox;
std::function<int(QWidget *, const QString &, const QString &, const QStringList &)> gPromptQuestion = showQuestionBox;
std::function<QString(QWidget *, const QString &, const QString &, const QString &)> gPromptOpenFile = realOpenFile;
std::function<QString(QWidget *, const QString &, const QString &, const QString &)> gPromptSaveFile = realSaveFile;
std::function<QString(QWidget *, const QString &, const QString &)> gPromptFolder = realFolder;
std::function<QColor(QWidget *, const QColor &)> gPromptColor = realColor;
std::function<void(QMenu *)> gPromptMenu = realMenu;
std::function<int(QDialog *)> gPromptDialog = realDialog;

void resetPromptHooks()
{
    gPromptInformation = showInformationBox;
    gPromptCritical = showCriticalBox;
    gPromptQuestion = showQuestionBox;
    gPromptOpenFile = realOpenFile;
    gPromptSaveFile = realSaveFile;
    gPromptFolder = realFolder;
    gPromptColor = realColor;
    gPromptMenu = realMenu;
    gPromptDialog = realDialog;
}

void promptInformation(QWidget *parent, const QString &title, const QString &text)
{
    if (gPromptInformation)
        gPromptInformation(parent, plainTitle(title), text);
}

void promptCritical(QWidget *parent, const QString &title, const QString &text)
{
    if (gPromptCritical)
        gPromptCritical(parent, plainTitle(title), text);
}

int promptQuestion(QWidget *parent, const QString &title, const QString &text)
{
    return promptChoice(parent, title, text, QStringList{gSetting.OK, gSetting.Cancel});
}

int promptChoice(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons)
{
    return gPromptQuestion ? gPromptQuestion(parent, plainTitle(title), text, buttons) : -1;
}

QString promptOpenFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    return gPromptOpenFile ? gPromptOpenFile(parent, plainTitle(title), dir, filter) : QString();
}

QString promptSaveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    return gPromptSaveFile ? gPromptSaveFile(parent, plainTitle(title), dir, filter) : QString();
}

QString promptFolder(QWidget *parent, const QString &title, const QString &dir)
{
    return gPromptFolder ? gPromptFolder(parent, plainTitle(title), dir) : QString();
}

QColor promptColor(QWidget *parent, const QColor &initial)
{
    return gPromptColor ? gPromptColor(parent, initial) : QColor();
}

void promptMenu(QMenu *menu)
{
    if (gPromptMenu && menu)
        gPromptMenu(menu);
}

void promptActionMenu(QWidget *parent, const QList<QAction *> &actions)
{
    // On the heap, owned by its parent: the window may go while the menu runs the event loop.
    auto *menu = new QMenu(parent);
    const QPointer<QMenu> alive(menu);
    QPointer<QAction> chosen;
    for (QAction *real : actions) {
        if (!real)
            continue;
        QAction *standIn = menu->addAction(real->icon(), real->text());
        standIn->setObjectName(real->objectName());
        standIn->setEnabled(real->isEnabled());
        standIn->setVisible(real->isVisible());
        standIn->setCheckable(real->isCheckable());
        standIn->setChecked(real->isChecked());
        standIn->setStatusTip(real->statusTip());
        standIn->setToolTip(real->toolTip());
        // Shown beside the text; the real action keeps the key.
        standIn->setShortcutContext(Qt::WidgetShortcut);
        standIn->setShortcut(real->shortcut());
        const QPointer<QAction> target(real);
        QObject::connect(standIn, &QAction::triggered, menu, [&chosen, target] { chosen = target; });
    }
    promptMenu(menu);
    if (!alive)
        return;
    delete menu;
    if (!chosen)
        return;
    QTimer::singleShot(0, chosen.data(), [action = chosen] {
        if (action && action->isEnabled())
            action->trigger();
    });
}

int promptDialog(QDialog *dialog)
{
    return gPromptDialog && dialog ? gPromptDialog(dialog) : int(QDialog::Rejected);
}
