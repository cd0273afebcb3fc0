#ifndef FTPDWORKERS_H
#define FTPDWORKERS_H

#include <chrono>
#include <functional>
#include <memory>

// The threads that run the server's sessions. A thread whose session ended waits a while for the
// next one instead of ending: a send to hundreds of signs starts a session for each, and making and
// ending a thread each time costs more than the session's own work in the program. Threads run
// with a small stack (a session needs a few pages of it), a little below the priority of the
// thread that made the pool, and with SIGPIPE blocked.
class FtpdWorkers
{
public:
    static constexpr size_t kStackSize = 256u << 10;

    // idleLimit: how long a thread waits for a next job before it ends.
    // niceIncrement: how much lower than the creating thread the workers run.
    FtpdWorkers(std::chrono::milliseconds idleLimit, int niceIncrement);
    // Stops the pool (see stop()).
    ~FtpdWorkers();
    FtpdWorkers(const FtpdWorkers &) = delete;
    FtpdWorkers &operator=(const FtpdWorkers &) = delete;

    // Runs the job on a waiting thread, or on a new one. False (and the job not run) when the pool
    // is stopped or no thread can be made.
    bool run(std::function<void()> job);
    // Takes no more jobs, ends the waiting threads and waits up to `bound` for them to go. Threads
    // still running a job end when it returns; they hold nothing of the pool's owner.
    void stop(std::chrono::milliseconds bound = std::chrono::seconds(1));

    // Threads alive, and those of them waiting for a job (for tests and the bench).
    int threads() const;
    int waiting() const;

private:
    struct State;
    static void *threadMain(void *arg);
    std::shared_ptr<State> m_state;
};

#endif
