#ifndef SERIALDEADLINES_H
#define SERIALDEADLINES_H

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <functional>

// The deadlines of datagrams sent to many signs, each awaited for its own wait from the moment it
// went. They are added in the order the datagrams go, and a wait is the same for every datagram of
// one owner, so they come due in that order too: one timer, armed for the earliest still awaited,
// serves them all. The owner says which serials it still awaits; those answered meanwhile are
// passed over. GUI thread only.
class CSerialDeadlines : public QObject
{
    Q_OBJECT
public:
    explicit CSerialDeadlines(QObject *parent = nullptr);

    // The owner's clock: started once, when the first datagram may go.
    void start() { m_clock.start(); }
    bool started() const { return m_clock.isValid(); }
    qint64 elapsed() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

    // The datagram of sno went now and is awaited for waitMs.
    void add(quint16 sno, int waitMs);
    // The serials whose deadline has passed (every one left with all), in the order they went,
    // taken out; the owner settles those it still awaits.
    QList<quint16> takeDue(bool all = false);
    // Arms the timer for the earliest deadline still awaited, or stops it when none is.
    void arm(const std::function<bool(quint16)> &awaited);
    void stop() { m_timer.stop(); }

signals:
    // The earliest armed deadline has passed.
    void due();

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    QList<QPair<qint64, quint16>> m_order; // deadline on m_clock, serial; in the order sent
    int m_head = 0;
};

#endif
