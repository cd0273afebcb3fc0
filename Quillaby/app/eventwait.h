#ifndef EVENTWAIT_H
#define EVENTWAIT_H

// Returns after msec milliseconds (monotonic clock), delivering events meanwhile: slots, timers and
// network replies run during the delay, so the caller's state may change underneath it. The
// program is busy (busyguard.h) while it waits.
void delayMSec(int msec);

#endif // EVENTWAIT_H
