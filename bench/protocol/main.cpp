// Throughput of the frame codec: packing and reading frames (plain and scrambled) of 64 B, 4 KiB
// and the largest payload a frame holds (65,532 B, just under 64 KiB), and the head search over
// 1 MiB of noise, each beside memcpy of the same number of bytes, with the ratio to memcpy.
#include "ledframe.h"

#include <QByteArray>
#include <QTextStream>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>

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

} // namespace

int main()
{
    QTextStream out(stdout);
    out << "frame codec throughput (MB/s; payload bytes per second)\n";
    out << qSetFieldWidth(10) << "payload" << "mode" << "pack" << "unpack" << "memcpy" << "pack/mem" << "unpk/mem"
        << qSetFieldWidth(0) << "\n";
    for (int size : {64, 4096, LedFrame::MaxPayload}) {
        const QByteArray payload = noise(size, quint32(size));
        QByteArray copy(size, Qt::Uninitialized);
        const double mem = throughput(size, [&] {
            std::memcpy(copy.data(), payload.constData(), size_t(size));
            g_sink += quint8(copy[size / 2]);
        });
        for (bool scrambled : {false, true}) {
            const double pack = throughput(size, [&] { g_sink += quint64(packFrame(payload, 1, scrambled).size()); });
            const QByteArray frame = packFrame(payload, 1, scrambled);
            const double unpack = throughput(size, [&] {
                qsizetype pos = 0;
                LedFrame f;
                readFrame(frame.constData(), frame.size(), pos, f);
                g_sink += quint64(f.payload.size());
            });
            out << qSetFieldWidth(10) << size << (scrambled ? "scrambled" : "plain") << qSetRealNumberPrecision(1)
                << Qt::fixed << pack << unpack << mem << qSetRealNumberPrecision(2) << pack / mem << unpack / mem
                << qSetFieldWidth(0) << "\n";
        }
    }

    const int mib = 1 << 20;
    const QByteArray bytes = noise(mib, 7);
    QByteArray copy(mib, Qt::Uninitialized);
    const double search = throughput(mib, [&] {
        qsizetype pos = 0;
        g_sink += quint64(findFrameHead(bytes.constData(), bytes.size(), pos));
    });
    const double mem = throughput(mib, [&] {
        std::memcpy(copy.data(), bytes.constData(), size_t(mib));
        g_sink += quint8(copy[mib / 2]);
    });
    out << "\nhead search over 1 MiB of noise: " << qSetRealNumberPrecision(1) << Qt::fixed << search
        << " MB/s (memcpy " << mem << " MB/s)\n";
    return 0;
}
