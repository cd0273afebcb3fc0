// Throughput of the frame codec: packing and reading frames (plain and scrambled) of 64 B, 4 KiB
// and the largest payload a frame holds (65,532 B, just under 64 KiB), and the head search over
// 1 MiB of noise, each beside memcpy of the same number of bytes, with the ratio to memcpy; and the
// scrambling loops (16-byte vectors, AVX2 where the processor has it) beside each other.
//
// Usage: bench_protocol [turns (7)]
#include "ledframe.h"

#include "../benchstats.h"

#include <QByteArray>
#include <QTextStream>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the operation until about 0.2 s have passed; returns MB/s over bytesPerRun.
double throughput(qint64 bytesPerRun, const std::function<void()> &op)
{
    qint64 runs = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
        for (int i = 0; i < 16; ++i)
            op();
        runs += 16;
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds(200));
    const double seconds = std::chrono::duration<double>(now - start).count();
    return double(bytesPerRun) * double(runs) / seconds / 1e6;
}

volatile quint64 g_sink = 0;

QByteArray noise(int size, quint32 seed)
{
    std::mt19937 gen(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        b[i] = char(gen() & 0xff);
        // Keep the noise free of heads so that the search runs over all of it.
        if (i >= 3 && quint8(b[i - 3]) == 0xA0 && quint8(b[i - 2]) == 0xB0 && quint8(b[i - 1]) == 0xC0)
            b[i] = 0;
    }
    return b;
}

// One sample of each contender per turn, the order turning each turn, so memcpy is measured as often
// as the codec and beside it in time; median, min and max of the samples.
struct Contender
{
    const char *name;
    std::function<void()> op;
    std::vector<double> samples;
};

void measure(std::vector<Contender> &contenders, qint64 bytesPerRun, int turns)
{
    for (int t = 0; t < turns; ++t) {
        for (size_t k = 0; k < contenders.size(); ++k) {
            Contender &c = contenders[(k + size_t(t)) % contenders.size()];
            c.samples.push_back(throughput(bytesPerRun, c.op));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int turns = argc > 1 ? qMax(1, atoi(argv[1])) : 7;
    QTextStream out(stdout);
    out << "frame codec throughput (MB/s of payload bytes), " << turns
        << " turns, each contender once per turn in turning order; median (min, max)\n";
    out << "scrambling loop chosen for this processor: "
        << (ledKeyLoopAvailable(LedKeyLoop::Avx2) ? "32-byte vectors (AVX2)" : "16-byte vectors") << "\n";
    const auto text = [](const BenchSpread &s) { return QString::fromStdString(benchText(s)); };
    double worstScrambled = 1e9;
    for (int size : {64, 4096, LedFrame::MaxPayload}) {
        const QByteArray payload = noise(size, quint32(size));
        QByteArray copy(size, Qt::Uninitialized);
        const QByteArray plainFrame = packFrame(payload, 1, false);
        const QByteArray scrambledFrame = packFrame(payload, 1, true);
        const auto unpack = [&](const QByteArray &frame) {
            qsizetype pos = 0;
            LedFrame f;
            readFrame(frame.constData(), frame.size(), pos, f);
            g_sink += quint64(f.payload.size());
        };
        std::vector<Contender> cs{
            {"memcpy", [&] {
                 std::memcpy(copy.data(), payload.constData(), size_t(size));
                 g_sink += quint8(copy[size / 2]);
             }, {}},
            {"pack plain", [&] { g_sink += quint64(packFrame(payload, 1, false).size()); }, {}},
            {"unpack plain", [&] { unpack(plainFrame); }, {}},
            {"pack scrambled", [&] { g_sink += quint64(packFrame(payload, 1, true).size()); }, {}},
            {"unpack scrambled", [&] { unpack(scrambledFrame); }, {}},
        };
        measure(cs, size, turns);
        const BenchSpread mem = benchSpread(cs[0].samples);
        out << "\npayload " << size << " B\n";
        for (const Contender &c : cs) {
            const BenchSpread s = benchSpread(c.samples);
            out << "  " << qSetFieldWidth(17) << Qt::left << c.name << qSetFieldWidth(0) << text(s);
            if (&c != &cs[0]) {
                out << "  ratio to memcpy " << QString::number(benchRatio(s, mem), 'f', 2);
                // Small frames cost their allocation more than their bytes; the goal is about the bytes.
                if (QByteArray(c.name).endsWith("scrambled") && size == LedFrame::MaxPayload)
                    worstScrambled = qMin(worstScrambled, benchRatio(s, mem));
            }
            out << "\n";
        }
    }

    // The scrambling loops beside each other and memcpy on the largest payload.
    {
        const int size = LedFrame::MaxPayload;
        const QByteArray payload = noise(size, 11);
        QByteArray copy(size, Qt::Uninitialized);
        std::vector<Contender> cs{{"memcpy", [&] {
                                       std::memcpy(copy.data(), payload.constData(), size_t(size));
                                       g_sink += quint8(copy[size / 2]);
                                   }, {}},
                                  {"16-byte vectors", [&] {
                                       g_sink += quint64(packFrame(payload, 1, true, LedKeyLoop::Portable).size());
                                   }, {}}};
        if (ledKeyLoopAvailable(LedKeyLoop::Avx2)) {
            cs.push_back({"AVX2", [&] {
                              g_sink += quint64(packFrame(payload, 1, true, LedKeyLoop::Avx2).size());
                          }, {}});
        }
        measure(cs, size, turns);
        const BenchSpread mem = benchSpread(cs[0].samples);
        out << "\nscrambling loops, pack of " << size << " B\n";
        for (const Contender &c : cs) {
            const BenchSpread s = benchSpread(c.samples);
            out << "  " << qSetFieldWidth(17) << Qt::left << c.name << qSetFieldWidth(0) << text(s)
                << "  ratio to memcpy " << QString::number(benchRatio(s, mem), 'f', 2) << "\n";
        }
    }

    const int mib = 1 << 20;
    const QByteArray bytes = noise(mib, 7);
    QByteArray copy(mib, Qt::Uninitialized);
    std::vector<Contender> cs{{"memcpy", [&] {
                                   std::memcpy(copy.data(), bytes.constData(), size_t(mib));
                                   g_sink += quint8(copy[mib / 2]);
                               }, {}},
                              {"head search", [&] {
                                   qsizetype pos = 0;
                                   g_sink += quint64(findFrameHead(bytes.constData(), bytes.size(), pos));
                               }, {}}};
    measure(cs, mib, turns);
    const BenchSpread mem = benchSpread(cs[0].samples), search = benchSpread(cs[1].samples);
    out << "\nhead search over 1 MiB of noise: " << text(search) << " MB/s, memcpy " << text(mem)
        << " MB/s, ratio " << QString::number(benchRatio(search, mem), 'f', 2) << "\n";
    out << "\nlower ratio of scrambled pack and unpack of the largest payload to memcpy (medians): " << QString::number(worstScrambled, 'f', 2)
        << " (goal >= 0.50)\n";
    out << "machine: " << QString::fromStdString(benchMachine()) << "\n";
    return 0;
}
