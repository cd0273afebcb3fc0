#ifndef FTPDLOG_H
#define FTPDLOG_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// The engine's log file. Every engine thread calls write(); one writer thread appends the lines in the
// order they were posted, each as "[date time] text" CR LF.
class FtpdLog
{
public:
    FtpdLog() = default;
    ~FtpdLog();
    FtpdLog(const FtpdLog &) = delete;
    FtpdLog &operator=(const FtpdLog &) = delete;

    // Opens or creates the file for appending and starts the writer. Without a file the engine runs
    // and its lines are lost.
    bool open(const std::string &path);
    // Writes every line posted so far, then ends the writer and closes the file.
    void close();
    bool write(const std::string &text);

private:
    void run();

    std::FILE *m_file = nullptr;
    std::thread m_writer;
    // How long the writer lets lines gather after a write before it writes again.
    static constexpr std::chrono::milliseconds kGatherPause{20};

    std::mutex m_lock; // guards m_queue, m_quit, m_running and m_idle
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    bool m_quit = false;
    bool m_running = false;
    bool m_idle = false; // the writer waits for a line and must be woken for one
};

#endif
