#ifndef DEBUGLINES_H
#define DEBUGLINES_H

#include <QLoggingCategory>

// The debug lines written for every datagram and report of a send (thousands for a thousand
// signs) are put together as one text, in the words QDebug's stream operators would give, and
// only when debug lines are wanted at all: a program that turned them off makes none.
inline bool debugLinesWanted()
{
    const QLoggingCategory *category = QLoggingCategory::defaultCategory();
    return category && category->isDebugEnabled();
}

#endif
