/*
 * Defines the shared wait table, constant-initialized, so other static initializers can read it.
 */
#include "waittimes.h"

CWaitTimes gWaitTimes;
