#ifndef FTPDFORMAT_H
#define FTPDFORMAT_H

#include <string>

// printf into a string that grows to fit: replies and log lines with long paths are never cut.
std::string ftpdFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
