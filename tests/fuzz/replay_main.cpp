// Runs a fuzz target once over every file of the folders given, for builds without the fuzzer
// runtime. The target aborts on a broken invariant, which fails the test.
//
// A target with a mutator of its own (LLVMFuzzerCustomMutator) can also be searched without
// libFuzzer: "--search SEED RUNS MAXLEN" before the folders then also runs RUNS inputs made from
// the files by that mutator, the same series for the same seed (0: a random one). Each is written to
// fuzz_search_input in the folder the program started in before it runs, so the one that fails is
// kept there.
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
    __attribute__((weak));

int main(int argc, char **argv)
{
    int first = 1;
    unsigned seed = 0;
    long runs = 0;
    size_t maxLen = 0;
    if (argc > 4 && std::strcmp(argv[1], "--search") == 0) {
        seed = unsigned(std::strtoul(argv[2], nullptr, 10));
        runs = std::strtol(argv[3], nullptr, 10);
        maxLen = size_t(std::strtoul(argv[4], nullptr, 10));
        first = 5;
        if (!LLVMFuzzerCustomMutator) {
            QTextStream(stderr) << "this target has no mutator to search with\n";
            return 2;
        }
    }
    const QString kept = QDir::current().absoluteFilePath(QStringLiteral("fuzz_search_input"));
    QList<QByteArray> inputs;
    for (int a = first; a < argc; ++a) {
        const QDir dir(QString::fromLocal8Bit(argv[a]));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                return 2;
            inputs << f.readAll();
        }
    }
    int count = 0;
    for (const QByteArray &bytes : qAsConst(inputs)) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        ++count;
    }
    QTextStream(stdout) << "replayed " << count << " inputs\n";
    if (runs > 0 && !inputs.isEmpty()) {
        // Seed 0: a new series each run, for exploring by hand.
        if (seed == 0)
            seed = std::random_device()();
        std::mt19937 rng(seed);
        std::vector<uint8_t> buffer;
        for (long i = 0; i < runs; ++i) {
            const QByteArray &from = inputs.at(int(rng() % unsigned(inputs.size())));
            buffer.assign(from.cbegin(), from.cend());
            buffer.resize(std::max(maxLen, buffer.size()));
            size_t size = size_t(from.size());
            for (int steps = 1 + int(rng() % 4); steps > 0; --steps)
                size = LLVMFuzzerCustomMutator(buffer.data(), size, buffer.size(), unsigned(rng()));
            QFile out(kept);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(reinterpret_cast<const char *>(buffer.data()), qint64(size));
            out.close();
            LLVMFuzzerTestOneInput(buffer.data(), size);
        }
        QFile::remove(kept);
        QTextStream(stdout) << "searched " << runs << " inputs from seed " << seed << "\n";
    }
    return count > 0 ? 0 : 1;
}
