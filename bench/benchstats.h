#ifndef BENCHSTATS_H
#define BENCHSTATS_H

// What every bench program prints beside its figures: the median of the repeated samples with their
// smallest and largest, and the machine the figures were taken on (other work on a shared machine
// moves them). Each bench runs its peer as often as the project's side, in turns whose order
// alternates, so a slower or faster spell of the machine falls on both alike.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

struct BenchSpread
{
    double median = 0;
    double min = 0;
    double max = 0;
    int samples = 0;
};

inline BenchSpread benchSpread(std::vector<double> v)
{
    BenchSpread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.min = v.front();
    s.max = v.back();
    s.samples = int(n);
    return s;
}

// "median 12.3 (min 11.9, max 14.0)" with the given number of decimals.
inline std::string benchText(const BenchSpread &s, int decimals = 1)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "median %.*f (min %.*f, max %.*f)", decimals, s.median, decimals, s.min,
                  decimals, s.max);
    return buf;
}

// The ratio of two medians, 0 when the divisor is 0.
inline double benchRatio(const BenchSpread &a, const BenchSpread &b)
{
    return b.median != 0 ? a.median / b.median : 0.0;
}

// "8 cores, load average 3.10 2.95 2.40"
inline std::string benchMachine()
{
    double load[3] = {-1, -1, -1};
    if (::getloadavg(load, 3) < 0)
        load[0] = load[1] = load[2] = -1;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%ld cores, load average %.2f %.2f %.2f", ::sysconf(_SC_NPROCESSORS_ONLN), load[0],
                  load[1], load[2]);
    return buf;
}

// perf's control fifo (perf record --control fifo:... -D -1), when BENCH_PERF_FIFO names one:
// "enable" and "disable" around what a profile should cover alone.
inline void benchPerfControl(const char *command)
{
    const char *fifo = std::getenv("BENCH_PERF_FIFO");
    if (!fifo || !*fifo)
        return;
    const int fd = ::open(fifo, O_WRONLY);
    if (fd < 0)
        return;
    const std::string line = std::string(command) + "\n";
    if (::write(fd, line.data(), line.size()) < 0)
        std::fprintf(stderr, "perf control: not written\n");
    ::close(fd);
}

// The machine's load over the last minute, printed beside each figure; -1 when unknown.
inline double benchLoad()
{
    double load[3] = {-1, -1, -1};
    return ::getloadavg(load, 3) < 0 ? -1 : load[0];
}

// Marks MPEG audio frame heads (128 kbit/s, 44.1 kHz: 417 bytes a frame) into a piece of noise
// that stands at offset in its file, so the export takes the file for music the controller plays.
inline void stampMp3Frames(char *piece, long long offset, long long size)
{
    static const char head[4] = {'\xFF', '\xFB', '\x90', '\x00'};
    const long long frame = 417;
    for (long long at = offset > 3 ? (offset - 3) / frame * frame : 0; at < offset + size; at += frame)
        for (int j = 0; j < 4; ++j)
            if (at + j >= offset && at + j < offset + size)
                piece[at + j - offset] = head[j];
}

#endif // BENCHSTATS_H
