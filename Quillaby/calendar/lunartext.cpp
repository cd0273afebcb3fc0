/*
 * Turns a civil date into Chinese lunar text through one calendar object that is built on the
 * first request. The conversion fills a record with a month and a day, and the text helpers map
 * those numbers to characters. Deleting the calendar also clears the pointer, so the next request
 * builds it again.
 */
#include "lunartext.h"

#include "myctcalendar.h"

#include <QDebug>
#include <QDir>

namespace {

MyCTCalendar *gCalendar = nullptr;

const QString &monthNumerals()
{
    static const QString numerals = QStringLiteral("一二三四五六七八九十冬腊");
    return numerals;
}

QString dayText(int day)
{
    static const QString tens = QStringLiteral("初十廿三");
    const QString &digits = monthNumerals();
    if (day < 1 || day > 30)
        return QString();
    // The round days have no units digit: 初十, 二十, 三十.
    if (day == 10)
        return QStringLiteral("初十");
    if (day == 20)
        return QStringLiteral("二十");
    if (day == 30)
        return QStringLiteral("三十");
    // Day 23 takes 廿 at index 2 and 三 at index 2; days 1 to 9 take 初 at index 0.
    return QString(tens.at(day / 10)) + digits.at(day % 10 - 1);
}

} // namespace

QString lunarDateText(int lunarMonth, int lunarDay)
{
    QString text = QStringLiteral("农历");
    const int month = lunarMonth < 0 ? -lunarMonth : lunarMonth;
    // Month -4 reads as 四月; month 0 adds nothing.
    if (month >= 1 && month <= 12)
        text += monthNumerals().at(month - 1) + QStringLiteral("月");
    return text + dayText(lunarDay);
}

void initGDM()
{
    gCalendar = new MyCTCalendar;
    if (!gCalendar->init(QDir::currentPath()))
        qDebug() << "p_calendat init err!";
}

void deleteCalendar()
{
    delete gCalendar;
    gCalendar = nullptr;
}

MyCTCalendar *lunarCalendar()
{
    return gCalendar;
}

QString getLunar(const QDate &date)
{
    if (!gCalendar)
        initGDM();
    CTLunarDate lunar;
    gCalendar->ctcl_solar_to_lunar(date.year(), date.month(), date.day(), &lunar);
    return lunarDateText(lunar.lunarMonth, lunar.lunarDay);
}
