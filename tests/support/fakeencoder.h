#ifndef TESTS_FAKEENCODER_H
#define TESTS_FAKEENCODER_H

// A stand-in for the video encoder, as a shell script the suites write into a folder of their own.
// It records its arguments one per line in <folder>/args and its process id in <folder>/pid,
// prints FAKE_ENC_OUTPUT (printf %b: "\r", "\n", "\0" work) in pieces split at "|", a fifth of a
// second apart, so that each piece reaches the reader on its own (no pause after the last one),
// writes FAKE_ENC_WRITE into its last argument (the output file), then crashes (FAKE_ENC_CRASH=1),
// sleeps FAKE_ENC_SLEEP seconds in the same process, or exits with FAKE_ENC_EXIT.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>

class FakeEncoder
{
public:
    // Writes the script into folder; false when it cannot.
    bool install(const QString &folder)
    {
        m_folder = folder;
        static const char script[] = R"(#!/bin/sh
for a; do out="$a"; done
: > "$FAKE_ENC_DIR/args"
for a; do printf '%s\n' "$a" >> "$FAKE_ENC_DIR/args"; done
echo $$ > "$FAKE_ENC_DIR/pid"
IFS='|'
set -f
gap=
for part in $FAKE_ENC_OUTPUT; do if [ -n "$gap" ]; then sleep 0.2; fi; printf '%b' "$part"; gap=1; done
unset IFS
if [ -n "$FAKE_ENC_WRITE" ]; then printf '%s' "$FAKE_ENC_WRITE" > "$out"; fi
if [ "$FAKE_ENC_CRASH" = 1 ]; then kill -SEGV $$; fi
if [ -n "$FAKE_ENC_SLEEP" ]; then exec sleep "$FAKE_ENC_SLEEP"; fi
exit ${FAKE_ENC_EXIT:-0}
)";
        QFile f(program());
        if (!f.open(QIODevice::WriteOnly) || f.write(script) != qint64(sizeof script - 1))
            return false;
        f.close();
        qputenv("FAKE_ENC_DIR", QFile::encodeName(folder));
        return QFile::setPermissions(program(), QFile::permissions(program()) | QFile::ExeOwner);
    }

    QString program() const { return m_folder + QStringLiteral("/fake-encoder"); }

    // What the next runs do.
    void behave(const QByteArray &output, const QByteArray &write, int exitCode = 0, bool crash = false,
                int sleepSeconds = 0)
    {
        qputenv("FAKE_ENC_OUTPUT", output);
        qputenv("FAKE_ENC_WRITE", write);
        qputenv("FAKE_ENC_EXIT", QByteArray::number(exitCode));
        qputenv("FAKE_ENC_CRASH", crash ? "1" : "0");
        if (sleepSeconds > 0)
            qputenv("FAKE_ENC_SLEEP", QByteArray::number(sleepSeconds));
        else
            qunsetenv("FAKE_ENC_SLEEP");
    }

    // Forgets the last run's arguments and process id.
    void reset()
    {
        QFile::remove(m_folder + QStringLiteral("/args"));
        QFile::remove(m_folder + QStringLiteral("/pid"));
    }

    // The last run's arguments; empty when it did not run since reset.
    QStringList arguments() const
    {
        QStringList lines = QString::fromLocal8Bit(read(QStringLiteral("/args"))).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    int pid() const { return read(QStringLiteral("/pid")).trimmed().toInt(); }

    static bool alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

private:
    QByteArray read(const QString &name) const
    {
        QFile f(m_folder + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString m_folder;
};

#endif // TESTS_FAKEENCODER_H
