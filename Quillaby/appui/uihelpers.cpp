#include "uihelpers.h"

#include "language.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTreeWidgetItem>

namespace {

const char *const FullPathProperty = "karvelloFullPath";

// Puts a line's text start back in view when the focus leaves it, and cuts a shown path again
// when the line's width changes. One per program, installed on the lines that ask for it.
class LineWatcher : public QObject
{
public:
    static LineWatcher *instance()
    {
        static LineWatcher *watcher = new LineWatcher;
        return watcher;
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *line = qobject_cast<QLineEdit *>(object);
        if (!line)
            return false;
        if (event->type() == QEvent::FocusOut && line->property("karvelloShowStart").toBool())
            line->setCursorPosition(0);
        else if ((event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
                 && line->property(FullPathProperty).isValid())
            showPath(line, pathShown(line));
        return false;
    }
};

} // namespace

int getItemLevel(QTreeWidgetItem *item)
{
    int level = 0;
    for (QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

void selectExactText(QComboBox *combo, const QString &text)
{
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            found = i;
            break;
        }
    }
    combo->setCurrentIndex(found);
    if (found < 0 && combo->isEditable())
        combo->setEditText(text);
    // A long name shows its start, not its end.
    if (QLineEdit *line = combo->lineEdit())
        line->setCursorPosition(0);
}

void selectFontFamily(QComboBox *combo, const QString &family)
{
    if (!combo)
        return;
    QString shown = family;
    QString tip;
    if (!family.isEmpty() && combo->findText(family, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        const QString used = QFontInfo(QFont(family)).family();
        if (used != family && combo->findText(used, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0) {
            shown = used;
            tip = langText(QStringLiteral("FontStandsIn"), QStringLiteral("%1 is not installed: %2 is used in its place"))
                      .arg(family, used);
        }
    }
    selectExactText(combo, shown);
    combo->setToolTip(tip);
}

namespace {

// The width at which a list shows a text of the given pixels whole.
int comboWidthForRoom(const QComboBox *combo, int text)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.rect = QRect(QPoint(0, 0), combo->sizeHint());
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // The label is drawn a pixel in from either side of the field; an editable list's line keeps
    // two pixels on either side and one for the cursor.
    const int room = text + (combo->isEditable() ? 5 : 2);
    return room + option.rect.width() - field.width();
}

} // namespace

int comboWidthForItems(const QComboBox *combo)
{
    const QFontMetrics fm = combo->fontMetrics();
    int text = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const int icon = combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4;
        text = qMax(text, fm.horizontalAdvance(combo->itemText(i)) + icon);
    }
    return comboWidthForRoom(combo, text);
}

int comboWidthForText(const QComboBox *combo, const QString &text)
{
    return comboWidthForRoom(combo, combo->fontMetrics().horizontalAdvance(text));
}

void fitComboToItems(QComboBox *combo)
{
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumWidth(qMax(combo->sizeHint().width(), comboWidthForItems(combo)));
}

int lineTextRoom(const QLineEdit *line)
{
    QStyleOptionFrame option;
    option.initFrom(line);
    option.rect = line->contentsRect();
    option.lineWidth = line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (line->isReadOnly())
        option.state |= QStyle::State_ReadOnly;
    const QRect contents = line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line);
    const QMargins margins = line->textMargins();
    // The line keeps two pixels free on either side of its text, and one for the cursor.
    return contents.width() - margins.left() - margins.right() - 4 - 1;
}

void showTextStart(QLineEdit *line)
{
    if (!line)
        return;
    if (!line->property("karvelloShowStart").toBool()) {
        line->setProperty("karvelloShowStart", true);
        line->installEventFilter(LineWatcher::instance());
    }
    if (!line->hasFocus())
        line->setCursorPosition(0);
}

QString elidedPath(const QString &path, const QFontMetrics &metrics, int room)
{
    if (path.isEmpty() || metrics.horizontalAdvance(path) <= room)
        return path;
    const QString shown = QDir::toNativeSeparators(path);
    const int cut = shown.lastIndexOf(QDir::separator());
    const QString name = cut >= 0 ? shown.mid(cut + 1) : shown;
    const QString folder = cut >= 0 ? shown.left(cut + 1) : QString();
    const int nameWidth = metrics.horizontalAdvance(name);
    // The folder shortened in its middle, so its start (the drive or home) and its end (the
    // folder the file lies in) stay; the name whole. A name that alone is too wide is cut in its
    // middle too, keeping its extension.
    if (!folder.isEmpty() && room - nameWidth >= metrics.horizontalAdvance(QStringLiteral("/\u2026/"))) {
        const QString folderShown = metrics.elidedText(folder, Qt::ElideMiddle, room - nameWidth);
        if (folderShown.size() > 1)
            return folderShown + name;
    }
    if (nameWidth <= room)
        return name;
    return metrics.elidedText(name, Qt::ElideMiddle, room);
}

void showPath(QLineEdit *line, const QString &path)
{
    if (!line)
        return;
    if (!line->property(FullPathProperty).isValid())
        line->installEventFilter(LineWatcher::instance());
    line->setProperty(FullPathProperty, path);
    line->setToolTip(QDir::toNativeSeparators(path));
    line->setText(elidedPath(path, line->fontMetrics(), lineTextRoom(line)));
    line->setCursorPosition(0);
}

QString pathShown(const QLineEdit *line)
{
    if (!line)
        return QString();
    const QVariant full = line->property(FullPathProperty);
    return full.isValid() ? full.toString() : line->text();
}
