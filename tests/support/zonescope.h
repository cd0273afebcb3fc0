#ifndef ZONESCOPE_H
#define ZONESCOPE_H

// Runs the rest of a scope in another time zone of this process ("Europe/Berlin"), and back in the
// old one when the scope ends. Qt reads the zone again at each conversion of a local time.

#include <QByteArray>
#include <QtGlobal>

#include <time.h>

class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope &) = delete;
    ZoneScope &operator=(const ZoneScope &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

#endif // ZONESCOPE_H
