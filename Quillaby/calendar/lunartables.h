#ifndef LUNARTABLES_H
#define LUNARTABLES_H

// Data of the lunar calendar (lunartables.cpp).

// Years -849..2100 (index = year + 849): '0' no leap month, '1'..'9', 'a'..'c' the month that is
// followed by a leap month.
extern const char *const lunarLeapMonthTable;
constexpr int lunarTableFirstYear = -849;
constexpr int lunarTableLastYear = 2100;

// A new moon whose computed day (a day number) is replaced by the day the calendar keeps.
struct LunarNewMoonFix
{
    int computed;
    int kept;
};
extern const LunarNewMoonFix lunarNewMoonFixes[];
extern const int lunarNewMoonFixCount;

#endif // LUNARTABLES_H
