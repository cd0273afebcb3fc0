// The power and brightness pages of the device settings dialog: the record's power timetable
// (switch now, or up to 15 daily on-periods) and brightness table (one level, or up to four levels
// from given times of day), shown, written, read back, stored and sent.
#include "dsetting.h"
#include "dsettingform.h"

#include "cdmcenter.h"
#include "cled_device.h"
#include "language.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "timeperiod.h"

#include <QMap>

namespace {

constexpr int MaxPowerPeriods = 15;

CLED_device *current()
{
    return gDMCenter && gDMCenter->p_curDevice ? gDMCenter->p_curDevice : &gDefaultDevice;
}

// Byte i of a table, 0 past its end, read as signed as the controllers write it.
int byteAt(const QByteArray &bytes, int i)
{
    return i >= 0 && i < bytes.size() ? int(qint8(bytes.at(i))) : 0;
}

QString timeText(int hour, int minute)
{
    return QTime(hour, minute).toString(QStringLiteral("hh:mm"));
}

} // namespace

QByteArray dSetting::powerTable(const QStringList &periods, bool timetable, bool on)
{
    if (timetable && !periods.isEmpty()) {
        // Each period switches on at its begin and off at its end, in the order of the day; a
        // period past midnight thus has its off point before its on point.
        QMap<int, int> points;
        for (const QString &text : periods) {
            const TimePeriod period(text);
            points.insert(period.begin.hour() * 256 + period.begin.minute(), 1);
            points.insert(period.end.hour() * 256 + period.end.minute(), 0);
        }
        // The count is that of the points written, so no byte is left unset when two points
        // fell together.
        QByteArray bytes(1 + 3 * points.size(), '\0');
        bytes[0] = char(points.size());
        int i = 1;
        for (auto it = points.cbegin(); it != points.cend(); ++it) {
            bytes[i++] = char(it.key() / 256);
            bytes[i++] = char(it.key() % 256);
            bytes[i++] = char(it.value());
        }
        return bytes;
    }
    QByteArray now(2, '\0');
    now[1] = char(on ? 1 : 0);
    return now;
}

QStringList dSetting::powerPeriods(const QByteArray &table)
{
    QStringList out;
    const int periods = table.size() / 6;
    // The first point is an on point unless a period runs past midnight: then the list starts
    // with that period's off point, which closes the last period.
    const int start = (table.size() > 3 && byteAt(table, 3) != 0) ? 1 : 4;
    for (int j = 0; j < periods; ++j) {
        const int i = start + 6 * j;
        const QString begin = timeText(byteAt(table, i), byteAt(table, i + 1));
        const bool wraps = start == 4 && j == periods - 1;
        const QString end = wraps ? timeText(byteAt(table, 1), byteAt(table, 2)) : timeText(byteAt(table, i + 3), byteAt(table, i + 4));
        out << begin + QLatin1Char('-') + end;
    }
    return out;
}

void dSetting::on_btnAdd_periodPower_clicked()
{
    if (ui->lstPeriodPower->count() >= MaxPowerPeriods) {
        promptInformation(this, gSetting.Prompt, langMessage("FullPeriod"));
        return;
    }
    const QString text = ui->tedtTimeOpen->time().toString(QStringLiteral("hh:mm")) + QLatin1Char('-')
        + ui->tedtTimeClose->time().toString(QStringLiteral("hh:mm"));
    const TimePeriod period(text);
    // Switching on and off at one instant is no period: the timetable would hold one point
    // where it announces two.
    if (period.begin == period.end) {
        promptInformation(this, gSetting.Prompt, langMessage("EmptyPeriod"));
        return;
    }
    for (int i = 0; i < ui->lstPeriodPower->count(); ++i) {
        const QString entry = ui->lstPeriodPower->item(i)->text();
        if (entry == text) {
            promptInformation(this, gSetting.Prompt, langMessage("ExistPeriod"));
            return;
        }
        if (TimePeriod(entry).overlaps(period)) {
            promptInformation(this, gSetting.Prompt, langMessage("OverlapPeriod"));
            return;
        }
    }
    ui->lstPeriodPower->addItem(text);
}

void dSetting::on_btnDelete_periodPower_clicked()
{
    QListWidgetItem *item = ui->lstPeriodPower->currentItem();
    if (!item)
        return;
    ui->lstPeriodPower->removeItemWidget(item);
    delete item;
}

void dSetting::showPeriodPower()
{
    const QByteArray &table = current()->param.baPower;
    if (table.isEmpty() || byteAt(table, 0) == 0) {
        ui->rbPower->setChecked(true);
        (table.size() > 1 && byteAt(table, 1) == 1 ? ui->rbPower_open : ui->rbPower_close)->setChecked(true);
        return;
    }
    ui->rbPowerTiming->setChecked(true);
    ui->lstPeriodPower->clear();
    ui->lstPeriodPower->addItems(powerPeriods(table));
}

void dSetting::updatePeriodPower()
{
    QStringList periods;
    for (int i = 0; i < ui->lstPeriodPower->count(); ++i)
        periods << ui->lstPeriodPower->item(i)->text();
    const bool timetable = !ui->rbPower->isChecked();
    const bool on = ui->rbPower_open->isChecked();
    CLED_device *device = current();
    if (timetable && !periods.isEmpty())
        device->param.baPower = powerTable(periods, true, on);
    else
        device->setPowerState(on ? 1 : 0);
}

void dSetting::showLight()
{
    const QList<QCheckBox *> rows = {ui->cbLight_time1, ui->cbLight_time2, ui->cbLight_time3, ui->cbLight_time4};
    const QList<QTimeEdit *> times = {ui->tedtLightTime1, ui->tedtLightTime2, ui->tedtLightTime3, ui->tedtLightTime4};
    const QList<QSlider *> sliders = {ui->hsLightTime1, ui->hsLightTime2, ui->hsLightTime3, ui->hsLightTime4};
    for (QCheckBox *row : rows)
        row->setChecked(false);
    const QByteArray &table = current()->param.baBright;
    const int count = byteAt(table, 0);
    if (!table.isEmpty() && count != 0) {
        ui->rbLightPeriod->setChecked(true);
        if (count < 0)
            return;
        for (int n = 1; n <= qMin(count, 4); ++n) {
            rows[n - 1]->setChecked(true);
            times[n - 1]->setTime(QTime(byteAt(table, 3 * n - 2), byteAt(table, 3 * n - 1)));
            sliders[n - 1]->setValue(byteAt(table, 3 * n));
        }
        return;
    }
    ui->rbLightFixed->setChecked(true);
    ui->hsLightFixed->setValue(byteAt(table, 1));
}

void dSetting::updateLight()
{
    QByteArray &table = current()->param.baBright;
    if (!ui->rbLightPeriod->isChecked()) {
        table = QByteArray(2, '\0');
        table[1] = char(ui->hsLightFixed->value());
        return;
    }
    const QList<QCheckBox *> rows = {ui->cbLight_time1, ui->cbLight_time2, ui->cbLight_time3, ui->cbLight_time4};
    const QList<QTimeEdit *> times = {ui->tedtLightTime1, ui->tedtLightTime2, ui->tedtLightTime3, ui->tedtLightTime4};
    const QList<QSlider *> sliders = {ui->hsLightTime1, ui->hsLightTime2, ui->hsLightTime3, ui->hsLightTime4};
    // "hh:mm:level" sorts as text in the order of the day.
    QStringList entries;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i]->isChecked())
            entries << times[i]->time().toString(QStringLiteral("hh:mm:")) + QString::number(sliders[i]->value());
    }
    entries.sort();
    table = QByteArray(1 + 3 * entries.size(), '\0');
    table[0] = char(entries.size());
    for (int k = 0; k < entries.size(); ++k) {
        const QStringList fields = entries[k].split(QLatin1Char(':'));
        for (int f = 0; f < 3; ++f)
            table[1 + 3 * k + f] = char(fields.value(f).toInt());
    }
}

void dSetting::on_btnGetPeriodPower_clicked()
{
    getPattern([] { return gDMCenter->sendCmdGetPower(); }, ui->btnGetPeriodPower->text(), [this] { showPeriodPower(); });
}

void dSetting::on_btnSetPeriodPower_clicked()
{
    setPattern([this](CLED_device *) { updatePeriodPower(); }, sendNow([] { return gDMCenter->sendCmdSetPower(); }),
               ui->btnSetPeriodPower->text(), 3000);
}

void dSetting::on_btnSavePower_clicked()
{
    savePattern([this] { updatePeriodPower(); });
    close();
}

void dSetting::on_btnGetLight_clicked()
{
    getPattern([] { return gDMCenter->sendCmdGetBright(); }, ui->btnGetLight->text(), [this] { showLight(); });
}

void dSetting::on_btnSetLight_clicked()
{
    setPattern([this](CLED_device *) { updateLight(); }, sendNow([] { return gDMCenter->sendCmdSetBright(); }),
               ui->btnSetLight->text(), 3000);
}

void dSetting::on_btnSaveLight_clicked()
{
    savePattern([this] { updateLight(); });
    close();
}
