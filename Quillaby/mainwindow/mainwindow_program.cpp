// The program page's slots that the frame wires, and the page helpers it uses.
#include "mainwindow.h"

#include "cledprogram.h"
#include "cledscreen.h"
#include "mainwindowform.h"

#include <QComboBox>
#include <QPalette>

void MainWindow::fillNumberCombo(QComboBox *combo, int from, int to, int step)
{
    combo->clear();
    if (step <= 0)
        return;
    for (int v = from; v <= to; v += step)
        combo->addItem(QString::number(v));
}

void MainWindow::fillBackground(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setBrush(widget->backgroundRole(), QBrush(colour));
    widget->setPalette(palette);
}

void MainWindow::on_rbPlayCount_clicked()
{
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    if (ui->rbPlayCount->isChecked())
        program->playMode = 0;
    else if (ui->rbPlayTime->isChecked())
        program->playMode = 1;
}

void MainWindow::WeekChanged(int tag)
{
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    const QList<QCheckBox *> days = {ui->cbMonday, ui->cbTuesday, ui->cbWednesday, ui->cbThursday,
                                     ui->cbFriday, ui->cbSaturday, ui->cbSunday};
    if (tag < 0 || tag >= days.size())
        tag = 0;
    const quint8 bit = quint8(0x80 >> tag);
    if (days[tag]->isChecked())
        program->week |= bit;
    else
        program->week &= quint8(~bit);
}

void MainWindow::on_rbBackground_Color_clicked()
{
    ui->btBGColorEdit->setEnabled(ui->rbBackground_Color->isChecked());
    ui->btBGGraphicSelect->setEnabled(ui->rbBackground_Graphic->isChecked());
    if (bFillingPage)
        return;
    CLedProgram *program = curProgram();
    if (!program)
        return;
    program->bgModel = ui->rbBackground_Color->isChecked() ? 0 : 1;
    program->refreshBackground(QString());
}
