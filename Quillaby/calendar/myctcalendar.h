#ifndef MYCTCALENDAR_H
#define MYCTCALENDAR_H

#include <QByteArray>
#include <QObject>
#include <QString>

// The result of a solar-to-lunar conversion; the caller owns it (usually on its stack).
struct CTLunarDate
{
    // 1..12; the negative number for the leap month that follows month n (-n).
    int lunarMonth = 0;
    // 1..30; -1 when no new moon fits the date.
    int lunarDay = 0;
    // Not written by the conversion.
    int reserved1 = 0;
    int reserved2 = 0;
    QString texts[10];
    ~CTLunarDate() = default;
};

// Civil (solar) dates to the month and day of the Chinese lunar calendar. The day comes from the
// mean new moons with their periodic corrections, the month from the lunations counted since an
// epoch new moon less the leap months of the leap-month table.
class MyCTCalendar : public QObject
{
public:
    MyCTCalendar();
    ~MyCTCalendar() override;

    // Fills the leap-month table (built in; the folder is where a table file could lie) and sets
    // yearLimit. True when the table is ready.
    bool init(const QString &folder);
    // Always true: lunarDay, then lunarMonth; nothing else of the record is written.
    bool ctcl_solar_to_lunar(int year, int month, int day, CTLunarDate *date);
    // The month followed by a leap month in that year (1..12), 0 for none or a year outside the table.
    int leapMonth(int year) const;

    // 0 a valid Julian-calendar date (up to 1582-10-04), 1 a valid Gregorian one (from 1582-10-15),
    // -1 an invalid date (1582-10-05..14 included).
    static int dateKind(int year, int month, int day);
    static int dayOfYear(int year, int month, int day);
    // Days counted without a gap across the calendar reform; 0001-01-01 (Gregorian) is day 1.
    static int dayNumber(int year, int month, int day);
    // Day of the lunar month 1..30, -1 when no candidate new moon fits.
    static int calcLunarDay(int year, int month, int day);
    int calcLunarMonth(int year, int month, int day) const;

    // Helpers of the same family that the conversion does not need.
    static int monthDayOfYear(int year, int dayInYear);
    static int daysBeforeYear(int year);
    static double julianDay(int year, int month, int day, int hour, int minute, double second, double zone);
    static int weekDay(int year, int month, int day);
    static double solarTermDay(int year, int term, int precise);
    static int sexagenaryYear(int year, int month, int day, int hour);
    static double fracOf(double x);
    static double floorMod(double a, double b);
    static double roundOf(double x);
    static int stemIndex(int n);
    static int branchIndex(int n);
    static double meanAngle(double a, double b, double c, double d, double e, double f);
    // Runs the SQL on the default database connection and gives the first column of the last
    // row as text (empty without rows); a failure is written to the calendar log with context.
    static QString queryValue(const QString &context, const QString &sql);

    // One character per year from -849 (index 0) to yearLimit: '0' no leap month, '1'..'9', 'a'..'c'
    // the month followed by the leap month.
    QByteArray leapMonthTable;
    int yearLimit = 0;

private:
    Q_DISABLE_COPY(MyCTCalendar)
};

// Appends "Error time: " and the current date and time (Qt's text form), then each text, one per
// line, to "mycalendar.log" in the current folder.
void writeCalendarLog(const QString &context, const QString &error);

#endif // MYCTCALENDAR_H
