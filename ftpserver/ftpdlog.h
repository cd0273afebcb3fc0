#ifndef FTPDLOG_H
#define FTPDLOG_H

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
    std::mutex m_lock; // guards m_queue, m_quit and m_running
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    bool m_quit = false;
    bool m_running = false;
};

#endif
