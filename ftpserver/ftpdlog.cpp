#include "ftpdlog.h"

#include <clocale>
#include <ctime>
#include <locale.h>

FtpdLog::~FtpdLog()
{
    close();
}

bool FtpdLog::open(const std::string &path)
{
    close();
    m_file = std::fopen(path.c_str(), "ab");
    if (!m_file)
        return false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_quit = false;
        m_running = true;
        m_idle = false;
        m_queue.clear();
    }
    m_writer = std::thread(&FtpdLog::run, this);
    return true;
}

void FtpdLog::close()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_running)
            return;
        m_quit = true;
        m_running = false;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool FtpdLog::write(const std::string &text)
{
    // The system locale's short date and time, as the operator's other logs show them.
    static locale_t userLocale = [] {
        locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    }();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[128] = {0};
    if (userLocale)
        strftime_l(stamp, sizeof stamp, "%x %X", &local, userLocale);
    else
        std::strftime(stamp, sizeof stamp, "%x %X", &local);

    std::string line;
    line.reserve(text.size() + 40);
    line += '[';
    line += stamp;
    line += "] ";
    line += text;
    line += "\r\n";
    // Only a writer asleep for want of lines needs waking: one that is writing or gathering takes
    // this line with the rest of its burst.
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_running)
            return false;
        wake = m_idle;
        m_idle = false;
        m_queue.push_back(std::move(line));
    }
    if (wake)
        m_wake.notify_one();
    return true;
}

void FtpdLog::run()
{
    std::unique_lock<std::mutex> g(m_lock);
    for (;;) {
        m_idle = m_queue.empty();
        m_wake.wait(g, [this] { return m_quit || !m_queue.empty(); });
        m_idle = false;
        while (!m_queue.empty()) {
            std::deque<std::string> lines;
            lines.swap(m_queue);
            g.unlock();
            for (const std::string &line : lines)
                std::fwrite(line.data(), 1, line.size(), m_file);
            std::fflush(m_file);
            g.lock();
            // The first line after a quiet spell is written at once. Then the writer gathers for a
            // moment: hundreds of sessions logging at once would otherwise wake it (and pay a
            // wake-up in the session) every line or two. A close ends the pause.
            if (!m_quit)
                m_wake.wait_for(g, kGatherPause, [this] { return m_quit; });
        }
        if (m_quit)
            return;
    }
}
