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
    // The writer takes everything queued each time it wakes and looks again before it sleeps, so
    // only the first line of a burst needs to wake it: hundreds of sessions logging at once then
    // cost one wake-up and one write for many lines, not one each.
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_running)
            return false;
        wake = m_queue.empty();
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
        m_wake.wait(g, [this] { return m_quit || !m_queue.empty(); });
        while (!m_queue.empty()) {
            std::deque<std::string> lines;
            lines.swap(m_queue);
            g.unlock();
            for (const std::string &line : lines)
                std::fwrite(line.data(), 1, line.size(), m_file);
            std::fflush(m_file);
            g.lock();
        }
        if (m_quit)
            return;
    }
}
