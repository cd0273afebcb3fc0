/*
 * Converts a solar date to a lunar day and month by arithmetic on day numbers. The day is the
 * distance from the latest fitting computed new moon; the month comes from the rounded number of
 * lunations since a fixed epoch, less the leap months listed in a table. That table is the state
 * the month depends on, so init must run before a conversion. The day calculation and the date
 * helpers are static and need no object.
 */
#include "myctcalendar.h"

#include "lunartables.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <cstring>

namespace {

constexpr double Pi = 3.14159265358979323846;
const int MonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isJulianLeap(int year)
{
    // The remainder is also 0 for year 0 and for negative multiples of 4, so year -4 counts as
    // leap.
    return year % 4 == 0;
}

bool isGregorianLeap(int year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int monthLength(int month, bool leap)
{
    // The month is not checked here: callers must pass 1 to 12, or the index leaves the array.
    return MonthLength[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The day a new moon is kept on: the computed one, unless the calendar is known to differ.
int keptNewMoon(int computed)
{
    for (int i = 0; i < lunarNewMoonFixCount; ++i) {
        if (lunarNewMoonFixes[i].computed == computed)
            return lunarNewMoonFixes[i].kept;
    }
    return computed;
}

} // namespace

MyCTCalendar::MyCTCalendar() = default;

MyCTCalendar::~MyCTCalendar() = default;

bool MyCTCalendar::init(const QString &)
{
    yearLimit = lunarTableLastYear;
    leapMonthTable = QByteArray(lunarLeapMonthTable);
    // One character per year makes 2100 + 849 + 1 = 2950; any other length reports failure.
    return leapMonthTable.size() == yearLimit - lunarTableFirstYear + 1;
}

bool MyCTCalendar::ctcl_solar_to_lunar(int year, int month, int day, CTLunarDate *date)
{
    date->lunarDay = calcLunarDay(year, month, day);
    date->lunarMonth = calcLunarMonth(year, month, day);
    return true;
}

int MyCTCalendar::leapMonth(int year) const
{
    const int index = year - lunarTableFirstYear;
    // Before init the table is empty, so any year gives 0 here.
    if (year > yearLimit || index < 0 || index >= leapMonthTable.size())
        return 0;
    const char c = leapMonthTable.at(index);
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'c')
        return c - 'a' + 10;
    return 0;
}

int MyCTCalendar::dateKind(int year, int month, int day)
{
    const bool julian = year < 1582 || (year == 1582 && (month < 10 || (month == 10 && day < 5)));
    if (!julian && year == 1582 && month == 10 && day < 15)
        return -1;
    // This check must stay ahead of monthLength, which uses the month as an array index.
    if (month < 1 || month > 12 || day < 1)
        return -1;
    const bool leap = julian ? isJulianLeap(year) : isGregorianLeap(year);
    if (day > monthLength(month, leap))
        return -1;
    return julian ? 0 : 1;
}

int MyCTCalendar::dayOfYear(int year, int month, int day)
{
    const int kind = dateKind(year, month, day);
    const bool leap = kind != 0 ? isGregorianLeap(year) : isJulianLeap(year);
    int sum = day;
    for (int m = 1; m < month && m <= 12; ++m)
        sum += monthLength(m, leap);
    if (year == 1582) {
        // The reform dropped ten days: 15 October is 273 + 15 - 10 = 278, right after 277 for 4
        // October.
        if (kind == 1)
            return sum - 10;
        if (kind == -1)
            return -1;
    }
    return sum;
}

int MyCTCalendar::dayNumber(int year, int month, int day)
{
    // From 1583 the century terms and the + 2 below join in without a jump: 31 December 1582 is
    // 577813 and 1 January 1583 is 577814.
    int n = dayOfYear(year, month, day) + 365 * (year - 1) + (year - 1) / 4 - 2;
    if (year > 1582)
        n += (year - 1) / 400 - (year - 1) / 100 + 2;
    return n;
}

int MyCTCalendar::calcLunarDay(int year, int month, int day)
{
    const double T = (year - 1899.5) / 100.0;
    const double T2 = T * T;
    const double T3 = T2 * T;
    // Lunations from 1900 to the year, at 12.3685 a year: 2000 gives 1236. The candidates in the
    // loop are counted from this one.
    const double k = std::floor((year - 1900) * 12.3685);
    const double A = 0.53058868 * k + 0.75933 - 0.0002172 * T2 - 0.000000155 * T3 - 0.000837 * T + 1.0 / 3.0 + 0.5;
    const double B = 0.1734 - 0.000393 * T;
    const double C = 29.0 * k + 693595.0;
    // Whole turns are dropped before scaling by 2 * Pi, which keeps the sine arguments small. N
    // and F are built the same way.
    const double M = 2 * Pi * fracOf(0.08084821133 * k) + 6.2696450428426145 - 5.811946409141118e-7 * T2
                     - 6.056292504420323e-8 * T3;
    const double N = 2 * Pi * fracOf(0.07171366128 * k) + 5.3411490794034036 + 0.00018728430071450353 * T2
                     + 2.1572269554649913e-7 * T3;
    const double F = 2 * Pi * fracOf(0.08519585128 * k) + 0.3716922988217204 - 2.884680187696228e-5 * T2
                     - 4.171336912266447e-8 * T3;
    const double D = dayNumber(year, month, day);

    // Of the candidate new moons the latest one on or before the date wins: when a 29-day month's
    // next new moon falls on the date, the date is day 1.
    int result = -1;
    for (int i = -1; i <= 13; ++i) {
        // Each step adds what one more k would: 2 * Pi * 0.08084821133 is about 0.50798. The steps
        // for N and F also contain a full turn, which the sines ignore.
        const double Mi = M + 0.507984293 * i;
        const double Ni = N + 6.73377553 * i;
        const double Fi = F + 6.818486628 * i;
        // 28 and 1.53058868 together make the mean month of 29.53058868 days; the sine terms move
        // the mean new moon to the corrected one.
        const double q = C + 28.0 * i + A + 1.53058868 * i + B * std::sin(Mi) - 0.4068 * std::sin(Ni)
                         + 0.0021 * std::sin(2 * Mi) + 0.0161 * std::sin(2 * Ni) + 0.0104 * std::sin(2 * Fi)
                         - 0.0074 * std::sin(Mi - Ni) - 0.0051 * std::sin(Mi + Ni);
        const int Q = keptNewMoon(int(std::floor(q)));
        const double diff = std::trunc(D - Q);
        if (diff >= 0 && diff <= 29)
            result = int(diff) + 1;
    }
    return result;
}

int MyCTCalendar::calcLunarMonth(int year, int month, int day) const
{
    const int L = calcLunarDay(year, month, day);
    const int d = L - int(std::floor(L / 100.0)) * 100;
    // Taking d off gives the day before the new moon, so the days of one lunar month share one
    // count. Adding 0.5 rounds to the nearest lunation, as real months differ from the mean
    // length.
    const double G = std::floor((double(dayNumber(year, month, day)) - dayNumber(-849, 1, 21) - d) / 29.530588 + 0.5);

    double E = G;
    if (year >= -849) {
        int leaps = 0;
        for (int y = -849; y <= year; ++y) {
            if (leapMonth(y) != 0)
                ++leaps;
        }
        E = G - leaps;
    }
    // The ranges do not overlap, so at most one shift applies: -255 takes 1, while -256 takes 3.
    if (year >= 238 && year <= 240)
        E += 1;
    else if (year >= 9 && year <= 23)
        E += 1;
    else if (year == -255)
        E += 1;
    else if (year >= -721 && year <= -256)
        E += 3;
    else if (year < -721)
        E += 4;

    // Maps the count to 1..12: E = 3 gives 1, E = 14 gives 12 and E = 2 wraps to 12. The 0.5
    // absorbs rounding in the fraction.
    const int m = int(std::floor(fracOf((E - 3) / 12.0) * 12 + 1 + 0.5));
    const int leap = leapMonth(year);
    // A leap month of last year can run into January. With 11 in last year's entry and m = 11, 10
    // January as lunar day 20 began before New Year and gives -11.
    if (m == leapMonth(year - 1) && month == 1 && day < d)
        return -m;
    // A leap month of this year lies after its own civil month; a January or February date with the
    // same number still belongs to the months of the lunar year before.
    if (m == leap && month >= m)
        return -m;
    // Before this year's leap month the count already holds it, so the month is one further on;
    // month 12 of the year before is followed by month 1.
    if (m < leap)
        return m % 12 + 1;
    // January and February dates still lack this year's leap month, though it is already
    // subtracted. With leap month 4, a January date with m = 11 becomes 12, and a February date
    // with m = 12 becomes 1.
    if (month < m && leap != 0)
        return m % 12 + 1;
    return m;
}

int MyCTCalendar::monthDayOfYear(int year, int dayInYear)
{
    const bool leap = year > 1582 ? isGregorianLeap(year) : isJulianLeap(year);
    int rest = dayInYear;
    for (int m = 1; m <= 12; ++m) {
        const int len = monthLength(m, leap);
        // Packs month and day into one number: day 60 gives 301 in a common year and 229 in a leap
        // year.
        if (rest <= len)
            return m * 100 + rest;
        rest -= len;
    }
    return 12 * 100 + rest;
}

int MyCTCalendar::daysBeforeYear(int year)
{
    // Up to 1582 this is two more than the part dayNumber adds to the day of the year; from 1583
    // the two agree.
    int n = 365 * (year - 1) + (year - 1) / 4;
    if (year > 1582)
        n += (year - 1) / 400 - (year - 1) / 100;
    return n;
}

double MyCTCalendar::julianDay(int year, int month, int day, int hour, int minute, double second, double zone)
{
    // Julian days begin at noon, hence the 0.5; zone is in hours ahead of UTC. 2000-01-01 12:00
    // with zone 0 gives 730120 + 1721425 = 2451545.
    return dayNumber(year, month, day) + 1721425 + (hour + (minute + second / 60.0) / 60.0) / 24.0 - 0.5 - zone / 24.0;
}

int MyCTCalendar::weekDay(int year, int month, int day)
{
    const int r = dayNumber(year, month, day) % 7;
    // 0 is Sunday: 2000-01-01 has day number 730120, remainder 6, a Saturday. Negative day numbers
    // leave a negative remainder, which is moved into 0..6.
    return r < 0 ? r + 7 : r;
}

double MyCTCalendar::solarTermDay(int year, int term, int precise)
{
    const double y = year;
    const double n = term;
    const double h = y - 100;
    double S = y * (365.2423112 - 6.4e-14 * h * h - 3.047e-8 * h) + 15.218427 * n + 1721050.71301;
    // Any other value of precise leaves out the periodic correction and gives the mean position.
    if (precise == 1) {
        const double f = 0.0003 * y - 0.372781384 - 0.2617913325 * n;
        const double g = 2.313908653 * y - 0.439822951 - 3.0443 * n;
        S += (1.945 * std::sin(f) - 0.01206 * std::sin(2 * f)) * (1.048994 - 0.00002583 * y) - 0.0018 * std::sin(g);
    }
    return S - dayNumber(year, 1, 0) - 1721425;
}

int MyCTCalendar::sexagenaryYear(int year, int month, int day, int hour)
{
    // A date before term 3 still belongs to the previous cycle year.
    const bool beforeSpring = solarTermDay(year, 3, 1) - 1 > dayOfYear(year, month, day) + hour / 24.0;
    const double x = (year - (beforeSpring ? 1 : 0) - 3) / 60.0;
    // 1984 gives 1 and 2000 gives 17; the sixtieth year of the cycle, such as 1983, gives 0.
    return int(std::floor(fracOf(x) * 60 + 0.5));
}

double MyCTCalendar::fracOf(double x)
{
    // Rounding down keeps negatives in range: -0.25 gives 0.75.
    return x - std::floor(x);
}

double MyCTCalendar::floorMod(double a, double b)
{
    return b * fracOf(a / b);
}

double MyCTCalendar::roundOf(double x)
{
    // Halves go up: 2.5 gives 3 and -2.5 gives -2.
    return std::floor(x + 0.5);
}

int MyCTCalendar::stemIndex(int n)
{
    return n % 10;
}

int MyCTCalendar::branchIndex(int n)
{
    return n % 12;
}

double MyCTCalendar::meanAngle(double a, double b, double c, double d, double e, double f)
{
    // Same form as the angles in calcLunarDay, with a as the lunation count and b as the
    // centuries.
    return d + 2 * Pi * fracOf(c * a) - e * b * b - f * b * b * b;
}

QString MyCTCalendar::queryValue(const QString &context, const QString &sql)
{
    QSqlQuery query;
    // A failed query also returns an empty text, so the log is what tells it from a query without
    // rows.
    if (!query.exec(sql)) {
        writeCalendarLog(context, query.lastError().text());
        return QString();
    }
    QString value;
    while (query.next())
        value = query.value(0).toString();
    return value;
}

void writeCalendarLog(const QString &context, const QString &error)
{
    QFile log(QStringLiteral("mycalendar.log"));
    // If the log cannot be opened, the entry is dropped silently.
    if (!log.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    const QString text = QStringLiteral("Error time: ") + QDateTime::currentDateTime().toString(Qt::TextDate)
                         + QLatin1Char('\n') + context + QLatin1Char('\n') + error + QLatin1Char('\n');
    log.write(text.toUtf8());
}
