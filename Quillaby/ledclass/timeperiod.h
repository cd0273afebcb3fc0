#ifndef TIMEPERIOD_H
#define TIMEPERIOD_H

#include <QString>
#include <QTime>

// A time of day range, "hh:mm-hh:mm". When end is before begin the period runs past midnight.
// Both ends are included, so a period whose begin equals its end is one instant.
class TimePeriod
{
public:
    TimePeriod();
    explicit TimePeriod(const QString &text);
    TimePeriod(const QTime &begin, const QTime &end);

    QString toString() const;
    bool overlaps(const TimePeriod &other) const;
    bool contains(QTime t) const;
    // Both halves are valid times.
    bool isValid() const;

    QTime begin;
    QTime end;
};

#endif // TIMEPERIOD_H
