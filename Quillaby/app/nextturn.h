#ifndef NEXTTURN_H
#define NEXTTURN_H

#include <functional>

class QObject;

// Starts the next turn of work done a turn at a time between the window's events (a Send's
// export, the stick's export slices, the history's settling of measured tables) on a timer of no
// delay of its own, owned by context: the turn is dropped with context.
//
// A single shot of no delay is a posted event, and once the window's timers have run the event
// loop takes a pass of posted events before its timers again: two turns posted one after the
// other then ran back to back before the timers (a region's clock, the cursor's blink) had theirs,
// which waited for two turns' work. As a timer of its own each turn takes its place beside the
// other timers, one turn between two of them. Only one turn should be started at a time: several
// started at once are all due together and run back to back as well.
void startNextTurn(QObject *context, std::function<void()> turn);

#endif // NEXTTURN_H
