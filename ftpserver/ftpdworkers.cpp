#include "ftpdworkers.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

struct FtpdWorkers::State
{
    std::chrono::milliseconds idleLimit;
    int niceIncrement = 0;
    int niceBase = 0;
    bool niceKnown = false;

    mutable std::mutex lock;
    std::condition_variable wake;   // a job queued, or the stop
    std::condition_variable exited; // a thread ended
    std::deque<std::function<void()>> jobs;
    int threads = 0;
    int waiting = 0;
    int busy = 0; // threads running a job
    bool stopping = false;
};

void *FtpdWorkers::threadMain(void *arg)
{
    std::shared_ptr<FtpdWorkers::State> state(std::move(*static_cast<std::shared_ptr<FtpdWorkers::State> *>(arg)));
    delete static_cast<std::shared_ptr<FtpdWorkers::State> *>(arg);
    FtpdWorkers::State &s = *state;

    // sendfile() has no MSG_NOSIGNAL: a reader that hangs up mid-download would raise SIGPIPE and end
    // the whole program. Blocked in this thread, the signal stays pending here and the call just
    // fails with EPIPE.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    // Serving files is background work: when hundreds of sessions run at once, the program's window
    // (and whatever else the machine runs at normal priority) goes first.
    if (s.niceKnown && s.niceIncrement > 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(s.niceBase + s.niceIncrement, 19));

    std::unique_lock<std::mutex> g(s.lock);
    for (;;) {
        if (!s.jobs.empty()) {
            std::function<void()> job = std::move(s.jobs.front());
            s.jobs.pop_front();
            ++s.busy;
            g.unlock();
            job();
            job = nullptr; // what the job holds goes before the thread waits again
            g.lock();
            --s.busy;
            continue;
        }
        if (s.stopping)
            break;
        ++s.waiting;
        const bool woken = s.wake.wait_for(g, s.idleLimit, [&s] { return s.stopping || !s.jobs.empty(); });
        --s.waiting;
        if (!woken)
            break;
    }
    --s.threads;
    s.exited.notify_all();
    return nullptr;
}

FtpdWorkers::FtpdWorkers(std::chrono::milliseconds idleLimit, int niceIncrement) : m_state(std::make_shared<State>())
{
    m_state->idleLimit = idleLimit;
    m_state->niceIncrement = niceIncrement;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    m_state->niceKnown = errno == 0;
    m_state->niceBase = nice;
}

FtpdWorkers::~FtpdWorkers()
{
    stop();
}

bool FtpdWorkers::run(std::function<void()> job)
{
    State &s = *m_state;
    std::unique_lock<std::mutex> g(s.lock);
    if (s.stopping)
        return false;
    s.jobs.push_back(std::move(job));
    // A waiting thread takes it, unless the jobs already queued have claimed every waiting thread.
    if (s.waiting >= static_cast<int>(s.jobs.size())) {
        g.unlock();
        s.wake.notify_one();
        return true;
    }
    auto *arg = new std::shared_ptr<State>(m_state);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    const int err = pthread_create(&id, &attr, &FtpdWorkers::threadMain, arg);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        delete arg;
        s.jobs.pop_back();
        return false;
    }
    ++s.threads;
    return true;
}

void FtpdWorkers::stop(std::chrono::milliseconds bound)
{
    State &s = *m_state;
    std::unique_lock<std::mutex> g(s.lock);
    s.stopping = true;
    s.wake.notify_all();
    // Jobs already queued still run (a session must close its connection); the threads that run
    // none end now.
    s.exited.wait_for(g, bound, [&s] { return s.threads == s.busy && s.jobs.empty(); });
}

int FtpdWorkers::threads() const
{
    std::lock_guard<std::mutex> g(m_state->lock);
    return m_state->threads;
}

int FtpdWorkers::waiting() const
{
    std::lock_guard<std::mutex> g(m_state->lock);
    return m_state->waiting;
}
