#ifndef LUNARTEXT_H
#define LUNARTEXT_H

#include <QDate>
#include <QString>

class MyCTCalendar;

// The lunar date of a civil date as the clock's lunar line shows it ("农历三月初三"), written only
// with the characters that line can draw: 一二三四五六七八九十农历月初廿冬腊. A leap month is shown
// with the number of the month it follows; a day the calendar cannot place is left out.
QString getLunar(const QDate &date);
// Creates the program's calendar and fills its table (getLunar does this on first use).
void initGDM();
// Deletes the calendar; a later getLunar makes a new one.
void deleteCalendar();
// The calendar in use, null before the first getLunar or after deleteCalendar.
MyCTCalendar *lunarCalendar();
// The text of a lunar month (1..12, negative for a leap month) and day (1..30).
QString lunarDateText(int lunarMonth, int lunarDay);

#endif // LUNARTEXT_H
