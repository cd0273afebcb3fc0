#include "ftpdcommand.h"

#include <algorithm>
#include <cctype>
#include <ctime>

bool ftpdTakeLine(FtpdLineState &state, const char *data, size_t len, size_t &pos, size_t limit)
{
    while (pos < len) {
        const char c = data[pos++];
        if (c == '\n')
            return true;
        ++state.count;
        if (state.line.size() < limit)
            state.line += (c == '\r') ? '\0' : c;
    }
    return false;
}

void ftpdSplitCommand(const std::string &line, std::string &command, std::string &argument)
{
    std::string text = line.substr(0, line.find('\0'));
    // Telnet commands before the command: an urgent ABOR is preceded by "interrupt process" and
    // "synch" (IAC IP, IAC DM). IAC introduces a two-byte command (three for the option
    // negotiations WILL, WONT, DO, DONT); a DM or IP whose IAC went astray is dropped alone, and an
    // IAC before anything that is no Telnet command is dropped without what follows it.
    size_t start = 0;
    while (start < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[start]);
        if (c == 0xFF && start + 1 < text.size()) {
            const unsigned char command = static_cast<unsigned char>(text[start + 1]);
            if (command >= 0xFB && command <= 0xFE)
                start += std::min<size_t>(3, text.size() - start);
            else if (command >= 0xF0)
                start += 2;
            else
                start += 1;
        } else if (c == 0xFF || c == 0xF2 || c == 0xF4) {
            start += 1;
        } else {
            break;
        }
    }
    text.erase(0, start);
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        command = text;
        argument.clear();
    } else {
        command = text.substr(0, blank);
        argument = text.substr(blank + 1);
    }
}

namespace {

// Leading decimal number of text[from, to), saturated so that huge values cannot wrap into small ones.
uint64_t leadingNumber(const std::string &text, size_t from, size_t to, bool &any)
{
    uint64_t v = 0;
    any = false;
    size_t i = from;
    while (i < to && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < to && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    while (i < to && std::isdigit(static_cast<unsigned char>(text[i]))) {
        any = true;
        if (v < (UINT64_MAX - 9) / 10)
            v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        ++i;
    }
    return negative ? (~v + 1) : v;
}

} // namespace

bool ftpdParsePort(const std::string &argument, uint32_t &address, uint16_t &port)
{
    unsigned values[6] = {0};
    size_t count = 0;
    size_t pos = 0;
    for (;;) {
        size_t comma = argument.find(',', pos);
        const size_t end = comma == std::string::npos ? argument.size() : comma;
        if (count == 6)
            return false; // a seventh number
        bool any = false;
        const uint64_t v = leadingNumber(argument, pos, end, any);
        // A byte written as a larger number is a malformed address, not one to be guessed at.
        if (v > 255)
            return false;
        values[count++] = static_cast<unsigned>(v);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    if (count != 6)
        return false;
    address = (values[0] << 24) | (values[1] << 16) | (values[2] << 8) | values[3];
    port = static_cast<uint16_t>((values[4] << 8) | values[5]);
    return true;
}

bool ftpdParseRest(const std::string &argument, uint64_t &offset)
{
    uint64_t v = 0;
    size_t i = 0;
    while (i < argument.size() && std::isdigit(static_cast<unsigned char>(argument[i]))) {
        const uint64_t d = static_cast<uint64_t>(argument[i] - '0');
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
        ++i;
    }
    if (v == 0 && (argument.empty() || argument[0] != '0'))
        return false;
    // Files are addressed with signed 64-bit offsets.
    if (v > static_cast<uint64_t>(INT64_MAX))
        return false;
    offset = v;
    return true;
}

FtpdMdtmForm ftpdParseMdtm(const std::string &argument, int64_t &when, std::string &path)
{
    if (argument.size() < 15 || argument[14] != ' ')
        return FtpdMdtmForm::Query;
    for (size_t i = 0; i < 14; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(argument[i])))
            return FtpdMdtmForm::Query;
    }
    auto num = [&](size_t from, size_t n) {
        int v = 0;
        for (size_t i = from; i < from + n; ++i)
            v = v * 10 + (argument[i] - '0');
        return v;
    };
    const int year = num(0, 4), month = num(4, 2), day = num(6, 2);
    const int hour = num(8, 2), minute = num(10, 2), second = num(12, 2);
    // timegm() carries any overflow into the next field, so 30 February would quietly become a day
    // of March: every field is checked against the calendar first.
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)
        || hour > 23 || minute > 59 || second > 59)
        return FtpdMdtmForm::ImpossibleDate;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    when = static_cast<int64_t>(timegm(&t));
    path = argument.substr(15);
    return FtpdMdtmForm::Set;
}

std::string ftpdListArgument(const std::string &argument)
{
    if (!argument.empty() && argument[0] == '-') {
        const size_t blank = argument.find(' ');
        if (blank == std::string::npos)
            return std::string();
        return argument.substr(blank + 1);
    }
    return argument;
}
