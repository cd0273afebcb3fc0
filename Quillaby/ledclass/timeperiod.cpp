/*
 * Parses, prints and compares time-of-day ranges held as two QTime halves. Text that does not
 * parse leaves an invalid half, for which contains() and overlaps() answer false. Both take an end
 * before the begin as running past midnight: contains() by a second condition, overlaps() by
 * splitting the range in spansOf().
 */
#include "timeperiod.h"

#include <QStringList>

namespace {

const char *const kFormat = "hh:mm";
const int kLastMsec = 24 * 3600 * 1000 - 1;

struct Span
{
    int from;
    int to;
};

// The period as one or two spans of milliseconds since midnight, both ends included.
int spansOf(const TimePeriod &p, Span out[2])
{
    const int b = p.begin.msecsSinceStartOfDay();
    const int e = p.end.msecsSinceStartOfDay();
    if (e >= b) {
        out[0] = {b, e};
        return 1;
    }
    // 22:00-06:00 becomes 79200000 to 86399999 and 0 to 21600000.
    out[0] = {b, kLastMsec};
    out[1] = {0, e};
    return 2;
}

} // namespace

TimePeriod::TimePeriod() : begin(0, 0), end(23, 59)
{
}

TimePeriod::TimePeriod(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    begin = QTime::fromString(parts.value(0), kFormat);
    // Without a dash in the text, value(1) is an empty string, which parses to an invalid time.
    end = QTime::fromString(parts.value(1), kFormat);
}

TimePeriod::TimePeriod(const QTime &b, const QTime &e) : begin(b), end(e)
{
}

QString TimePeriod::toString() const
{
    return begin.toString(kFormat) + QLatin1Char('-') + end.toString(kFormat);
}

bool TimePeriod::isValid() const
{
    return begin.isValid() && end.isValid();
}

bool TimePeriod::overlaps(const TimePeriod &other) const
{
    // A period with a half that did not parse covers no instant.
    if (!isValid() || !other.isValid())
        return false;
    Span a[2], b[2];
    const int na = spansOf(*this, a);
    const int nb = spansOf(other, b);
    for (int i = 0; i < na; ++i) {
        for (int j = 0; j < nb; ++j) {
            // Closed spans meet even at a single shared end: 08:00-10:00 overlaps 10:00-12:00.
            if (a[i].from <= b[j].to && b[j].from <= a[i].to)
                return true;
        }
    }
    return false;
}

bool TimePeriod::contains(QTime t) const
{
    if (!isValid() || !t.isValid())
        return false;
    if (end < begin)
        return t >= begin || t <= end;
    return begin <= t && t <= end;
}
