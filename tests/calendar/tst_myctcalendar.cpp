// The lunar calendar against Debian's independent lunar calendar (python3-lunardate, run by the
// system's /usr/bin/python3), its date arithmetic and the lunar date text.
#include "lunartext.h"
#include "myctcalendar.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QSet>
#include <QtTest>

namespace {

// Prints "year month day lunarMonth lunarDay" for every civil day the oracle covers, a leap month
// as its negative number.
const char OracleScript[] = R"(
import datetime, sys
from lunardate import LunarDate
d = datetime.date(1900, 1, 31)
end = datetime.date(2100, 1, 1)
out = []
while d < end:
    l = LunarDate.fromSolarDate(d.year, d.month, d.day)
    out.append('%d %d %d %d %d' % (d.year, d.month, d.day, -l.month if l.isLeapMonth else l.month, l.day))
    d += datetime.timedelta(1)
sys.stdout.write('\n'.join(out) + '\n')
)";

} // namespace

// Tests the calendar over its whole oracle range, on chosen dates and through the lunar text. Some
// tests make a MyCTCalendar of their own; getLunar works on one shared calendar, which has to be
// gone before the next test starts.
class TestMyCTCalendar : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row, so deleteCalendar must also
    // cope with there being no calendar. getLunarMakesOneCalendar fails at its first line if one
    // is left over.
    void cleanup() { deleteCalendar(); }

    void agreesWithOracleOnEveryDay();
    void dateArithmetic_data();
    void dateArithmetic();
    void newMoonDays_data();
    void newMoonDays();
    void leapTable();
    void conversionWritesOnlyMonthAndDay();
    void lunarText_data();
    void lunarText();
    void lunarTextStaysInTheLineCharacters();
    void getLunarMakesOneCalendar();
    void queryValueAndItsLog();
};

// Runs the script in its own Python process, then converts each date it printed. Differences are
// collected instead of ending the test at the first, and the day count afterwards keeps an empty
// or cut-short output from passing.
void TestMyCTCalendar::agreesWithOracleOnEveryDay()
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(OracleScript)});
    QVERIFY2(python.waitForFinished(120000), "the oracle did not finish");
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             qPrintable(QStringLiteral("the oracle failed (is python3-lunardate installed?): ")
                        + QString::fromLocal8Bit(python.readAllStandardError())));
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');

    MyCTCalendar calendar;
    QVERIFY(calendar.init(QDir::currentPath()));
    int days = 0;
    int leapDays = 0;
    QStringList wrong;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        // The output ends in a line break, so split leaves an empty last piece, skipped here. A
        // damaged line would be skipped too, and show as a day short in the count below.
        if (f.size() != 5)
            continue;
        const int y = f[0].toInt(), m = f[1].toInt(), d = f[2].toInt();
        const int lm = f[3].toInt(), ld = f[4].toInt();
        CTLunarDate got;
        calendar.ctcl_solar_to_lunar(y, m, d, &got);
        ++days;
        // A negative month is a leap month in the script's output and in CTLunarDate alike, so the
        // two compare directly.
        if (lm < 0)
            ++leapDays;
        // Ten differences are written out; later ones add an empty string, so wrong.size() still
        // gives the true number while the message stays short.
        if (got.lunarMonth != lm || got.lunarDay != ld) {
            if (wrong.size() < 10)
                wrong << QStringLiteral("%1-%2-%3: %4/%5, expected %6/%7")
                             .arg(y).arg(m).arg(d).arg(got.lunarMonth).arg(got.lunarDay).arg(lm).arg(ld);
            else
                wrong << QString();
        }
    }
    // 1900-01-31 to 2099-12-31, leap months included.
    QCOMPARE(days, int(QDate(1900, 1, 31).daysTo(QDate(2100, 1, 1))));
    // 70 * 29 is 2030 days. About seven leap months come in nineteen years, some 73 in these two
    // centuries, so a smaller count means leap months went largely untested.
    QVERIFY(leapDays > 70 * 29);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 days differ: ").arg(wrong.size()) + wrong.join(QStringLiteral("; "))));
}

// kind is 1 for a Gregorian date, 0 for a Julian one and -1 for a date that does not exist; the
// other two functions have fixed results even then. dayNumber is dayOfYear on top of a base for
// the year: 734868 for 2013, so 31 August gives 734868 + 243 = 735111.
void TestMyCTCalendar::dateArithmetic_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("dayOfYear");
    QTest::addColumn<int>("dayNumber");

    QTest::newRow("2013-01-01") << 2013 << 1 << 1 << 1 << 1 << 734869;
    QTest::newRow("first Gregorian day") << 1582 << 10 << 15 << 1 << 278 << 577736;
    QTest::newRow("last Julian day") << 1582 << 10 << 4 << 0 << 277 << 577735;
    // In the gap dayOfYear is -1, and dayNumber is the year's base with that added: 577458 - 1 =
    // 577457. Outside the gap the count has no hole: 4 October is day 277, 15 October day 278.
    QTest::newRow("dropped reform day") << 1582 << 10 << 10 << -1 << -1 << 577457;
    QTest::newRow("epoch new moon") << -849 << 1 << 21 << 0 << 21 << -310443;
    QTest::newRow("no 29 February 2013") << 2013 << 2 << 29 << -1 << 60 << 734928;
    QTest::newRow("29 February 2012") << 2012 << 2 << 29 << 1 << 60 << 734562;
    QTest::newRow("31 August") << 2013 << 8 << 31 << 1 << 243 << 735111;
    QTest::newRow("Julian leap year 1500") << 1500 << 2 << 29 << 0 << 60 << 547567;
    QTest::newRow("month 13") << 2013 << 13 << 1 << -1 << 366 << 735234;
    QTest::newRow("Gregorian day 0") << 2000 << 1 << 0 << -1 << 0 << 730119;
}

void TestMyCTCalendar::dateArithmetic()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, kind);
    QFETCH(int, dayOfYear);
    QFETCH(int, dayNumber);
    QCOMPARE(MyCTCalendar::dateKind(year, month, day), kind);
    QCOMPARE(MyCTCalendar::dayOfYear(year, month, day), dayOfYear);
    QCOMPARE(MyCTCalendar::dayNumber(year, month, day), dayNumber);
    // QDate is Gregorian for all years, so only rows of kind 1 can be held against it; Julian rows
    // would be days off.
    if (kind == 1) {
        // Gregorian day numbers are the proleptic ordinals: the Julian day is 1721425 further.
        QCOMPARE(MyCTCalendar::julianDay(year, month, day, 12, 0, 0, 0), double(QDate(year, month, day).toJulianDay()));
        // Qt counts Monday as 1 to Sunday as 7, and the remainder makes Sunday 0. 1 January 2013,
        // a Tuesday, is 2 either way.
        QCOMPARE(MyCTCalendar::weekDay(year, month, day), QDate(year, month, day).dayOfWeek() % 7);
    }
}

void TestMyCTCalendar::newMoonDays_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("lunarDay");
    QTest::newRow("2013 new year (two new moons fit)") << QDate(2013, 2, 10) << 1;
    QTest::newRow("2014 new year") << QDate(2014, 1, 31) << 1;
    QTest::newRow("2015 new year") << QDate(2015, 2, 19) << 1;
    QTest::newRow("2020 new year") << QDate(2020, 1, 25) << 1;
    QTest::newRow("2023 new year") << QDate(2023, 1, 22) << 1;
    QTest::newRow("2024 new year") << QDate(2024, 2, 10) << 1;
    QTest::newRow("eve of 2014") << QDate(2014, 1, 30) << 30;
    QTest::newRow("2013-12-14") << QDate(2013, 12, 14) << 12;
    // A new moon calculated a few minutes too early would start this month on the 7th. This row
    // and the next pin both sides of midnight: the 7th is still day 30, the 8th is day 1.
    QTest::newRow("new moon just after midnight, 2018-11-08") << QDate(2018, 11, 8) << 1;
    QTest::newRow("day before it") << QDate(2018, 11, 7) << 30;
}

void TestMyCTCalendar::newMoonDays()
{
    QFETCH(QDate, date);
    QFETCH(int, lunarDay);
    QCOMPARE(MyCTCalendar::calcLunarDay(date.year(), date.month(), date.day()), lunarDay);
}

void TestMyCTCalendar::leapTable()
{
    MyCTCalendar calendar;
    // Without its table every year has no leap month.
    QCOMPARE(calendar.leapMonth(2020), 0);
    QVERIFY(calendar.init(QString()));
    QCOMPARE(calendar.yearLimit, 2100);
    // One entry a year from -849 to 2100: 2100 + 849 + 1 = 2950.
    QCOMPARE(calendar.leapMonthTable.size(), 2950);
    QCOMPARE(calendar.leapMonth(2020), 4);
    QCOMPARE(calendar.leapMonth(2033), 11);
    QCOMPARE(calendar.leapMonth(2021), 0);
    QCOMPARE(calendar.leapMonth(-850), 0);
    QCOMPARE(calendar.leapMonth(2101), 0);
    for (int y = -849; y <= 2100; ++y) {
        const int m = calendar.leapMonth(y);
        QVERIFY2(m >= 0 && m <= 12, qPrintable(QString::number(y)));
    }
}

void TestMyCTCalendar::conversionWritesOnlyMonthAndDay()
{
    MyCTCalendar calendar;
    calendar.init(QString());
    CTLunarDate date;
    date.reserved1 = 7;
    date.reserved2 = 9;
    date.texts[3] = QStringLiteral("kept");
    // 23 May 2020 opens the leap fourth month, hence -4 and day 1 below.
    QVERIFY(calendar.ctcl_solar_to_lunar(2020, 5, 23, &date));
    QCOMPARE(date.lunarMonth, -4);
    QCOMPARE(date.lunarDay, 1);
    QCOMPARE(date.reserved1, 7);
    QCOMPARE(date.reserved2, 9);
    QCOMPARE(date.texts[3], QStringLiteral("kept"));
    // The year -1000 lies before the leap table's first year, and the conversion still reports
    // success; what it writes there is not checked.
    QVERIFY(calendar.ctcl_solar_to_lunar(-1000, 1, 1, &date));
}

// The text drops the sign of a leap month, so -4 and 4 read the same. A month or day out of range
// leaves out its own part only: 2 with -1 gives the month alone, 13 with 5 the day alone.
void TestMyCTCalendar::lunarText_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    QTest::newRow("first day of the year") << 1 << 1 << QStringLiteral("农历一月初一");
    QTest::newRow("third of the third") << 3 << 3 << QStringLiteral("农历三月初三");
    QTest::newRow("tenth") << 6 << 10 << QStringLiteral("农历六月初十");
    QTest::newRow("teens") << 11 << 19 << QStringLiteral("农历冬月十九");
    QTest::newRow("twentieth") << 7 << 20 << QStringLiteral("农历七月二十");
    QTest::newRow("twenties") << 10 << 21 << QStringLiteral("农历十月廿一");
    QTest::newRow("last month") << 12 << 25 << QStringLiteral("农历腊月廿五");
    QTest::newRow("thirtieth") << 12 << 30 << QStringLiteral("农历腊月三十");
    QTest::newRow("leap month") << -4 << 15 << QStringLiteral("农历四月十五");
    QTest::newRow("leap twelfth") << -12 << 2 << QStringLiteral("农历腊月初二");
    QTest::newRow("no day") << 2 << -1 << QStringLiteral("农历二月");
    QTest::newRow("month out of range") << 13 << 5 << QStringLiteral("农历初五");
}

void TestMyCTCalendar::lunarText()
{
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, text);
    QCOMPARE(lunarDateText(month, day), text);
}

void TestMyCTCalendar::lunarTextStaysInTheLineCharacters()
{
    const QString allowed = QStringLiteral("一二三四五六七八九十农历月初廿冬腊");
    QSet<QString> seen;
    for (int month = -13; month <= 13; ++month) {
        for (int day = -1; day <= 31; ++day) {
            const QString text = lunarDateText(month, day);
            for (const QChar c : text)
                QVERIFY2(allowed.contains(c), qPrintable(QStringLiteral("%1/%2: %3").arg(month).arg(day).arg(text)));
            // Only ordinary months and real days are gathered. Leap months repeat the text of
            // their namesake and would add nothing; two dates sharing a text would leave the set
            // below 360.
            if (month >= 1 && month <= 12 && day >= 1 && day <= 30)
                seen.insert(text);
        }
    }
    // Every lunar date of a year has a text of its own.
    QCOMPARE(seen.size(), 12 * 30);
}

void TestMyCTCalendar::getLunarMakesOneCalendar()
{
    QVERIFY(!lunarCalendar());
    QCOMPARE(getLunar(QDate(2013, 2, 10)), QStringLiteral("农历一月初一"));
    MyCTCalendar *first = lunarCalendar();
    QVERIFY(first);
    QCOMPARE(getLunar(QDate(2020, 5, 23)), QStringLiteral("农历四月初一")); // the leap fourth month
    // A January date can belong to the lunar year before: the leap eleventh month of 2033 starts
    // on 22 December, which puts 10 of its days in December and makes 10 January its twentieth.
    QCOMPARE(getLunar(QDate(2034, 1, 10)), QStringLiteral("农历冬月二十")); // leap eleventh of 2033
    QCOMPARE(lunarCalendar(), first);
    deleteCalendar();
    QVERIFY(!lunarCalendar());
    QCOMPARE(getLunar(QDate(2024, 2, 10)), QStringLiteral("农历一月初一"));
    QVERIFY(lunarCalendar());
}

// The query helper on the default connection (an SQLite database in memory): the first column of
// the last row; a query that fails gives an empty text and two more entries in the log.
void TestMyCTCalendar::queryValueAndItsLog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString before = QDir::currentPath();
    // The log is looked for under a bare file name, so the working directory is moved to an empty
    // folder before the first query.
    QVERIFY(QDir::setCurrent(dir.path()));
    {
        // The inner block ends the life of db and the queries before removeDatabase, which warns
        // of a connection still in use if a handle to it remains.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QVERIFY(QSqlQuery().exec(QStringLiteral("create table leap (year int, month text)")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("insert into leap values (2020, 'four'), (2023, 'two'), (2025, 'six')")));
        // Three rows come back in order of year; the value wanted is the month of 2025, the last
        // row, and not its year, the second column.
        QCOMPARE(MyCTCalendar::queryValue(QStringLiteral("leap"), QStringLiteral("select month, year from leap order by year")),
                 QStringLiteral("six"));
        QCOMPARE(MyCTCalendar::queryValue(QStringLiteral("leap"), QStringLiteral("select month from leap where year = 1")),
                 QString());
        QVERIFY(!QFile::exists(QStringLiteral("mycalendar.log")));
        QCOMPARE(MyCTCalendar::queryValue(QStringLiteral("first"), QStringLiteral("select v from nowhere")), QString());
        QCOMPARE(MyCTCalendar::queryValue(QStringLiteral("second"), QStringLiteral("selec")), QString());
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    QFile log(QStringLiteral("mycalendar.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    // Set back before the comparisons below, because a failing one returns from the function at
    // once.
    QDir::setCurrent(before);
    // Two entries of three lines each, then the end of the last line.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[6], QString());
    for (int entry : {0, 3}) {
        QVERIFY2(lines[entry].startsWith(QStringLiteral("Error time: ")), qPrintable(lines[entry]));
        const QDateTime when = QDateTime::fromString(lines[entry].mid(12), Qt::TextDate);
        QVERIFY2(when.isValid() && qAbs(when.secsTo(QDateTime::currentDateTime())) < 600, qPrintable(lines[entry]));
        QVERIFY(!lines[entry + 2].isEmpty());
    }
    QCOMPARE(lines[1], QStringLiteral("first"));
    QCOMPARE(lines[4], QStringLiteral("second"));
    QVERIFY2(lines[2].contains(QStringLiteral("nowhere")), qPrintable(lines[2]));
}

QTEST_GUILESS_MAIN(TestMyCTCalendar)
#include "tst_myctcalendar.moc"
