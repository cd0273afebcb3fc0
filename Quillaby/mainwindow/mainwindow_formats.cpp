// The format lists of the clock and timing pages. What a region stores and the sign is sent is a
// pattern ("yyyy-MM-dd", the seven day names from Sunday, "0D00h00m00s"); the list shows a name for
// it, which a language file may word as it likes. So each item keeps its pattern as data, and the
// pages read and select by that data, never by the text shown.
#include "mainwindow.h"

#include "mainwindowform.h"

#include <QComboBox>

namespace {

// The week list names each set of day names by its Sunday. A known first name stands for its
// whole set, so choosing "Sunday" shows Monday on Mondays and sends seven day pictures; any other
// text is taken as it is.
QString weekPattern(const QString &text)
{
    static const QStringList sets = {
        QStringLiteral("星期日,星期一,星期二,星期三,星期四,星期五,星期六"),
        QStringLiteral("Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday"),
        QStringLiteral("SUN,MON,TUE,WED,THU,FRI,SAT"),
    };
    if (text.contains(QLatin1Char(',')))
        return text;
    for (const QString &set : sets) {
        if (set.section(QLatin1Char(','), 0, 0) == text)
            return set;
    }
    return text;
}

} // namespace

QList<QComboBox *> MainWindow::formatLists() const
{
    return {ui->cbbFormatDate, ui->cbbFormatWeek, ui->cbbFormatTime, ui->cbbFormat_timing};
}

void MainWindow::initFormatLists()
{
    // The form's own items are the patterns, in the order of the language files' item values.
    for (QComboBox *combo : formatLists()) {
        QStringList patterns;
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            patterns << (combo == ui->cbbFormatWeek ? weekPattern(text) : text);
            combo->setItemData(i, i);
        }
        m_formatPatterns.insert(combo, patterns);
    }
    applyFormatPatterns();
}

void MainWindow::applyFormatPatterns()
{
    for (QComboBox *combo : formatLists()) {
        const QStringList patterns = m_formatPatterns.value(combo);
        for (int i = 0; i < combo->count(); ++i) {
            bool known = false;
            const int value = combo->itemData(i).toInt(&known);
            QString pattern;
            if (known && value >= 0 && value < patterns.size())
                pattern = patterns.at(value);
            else // an item a language file adds: its text is its pattern
                pattern = combo == ui->cbbFormatWeek ? weekPattern(combo->itemText(i)) : combo->itemText(i);
            combo->setItemData(i, pattern, FormatPatternRole);
        }
    }
}

QString MainWindow::formatPattern(const QComboBox *combo, int index)
{
    if (index < 0 || index >= combo->count())
        return QString();
    const QVariant pattern = combo->itemData(index, FormatPatternRole);
    return pattern.isValid() ? pattern.toString() : combo->itemText(index);
}

int MainWindow::findFormatPattern(const QComboBox *combo, const QString &pattern)
{
    if (pattern.isEmpty())
        return -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (formatPattern(combo, i) == pattern)
            return i;
    }
    return -1;
}
