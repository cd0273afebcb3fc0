#ifndef WORKWATCH_H
#define WORKWATCH_H

#include <atomic>
#include <functional>

// What a long piece of work done for someone who may stop wanting it (a picture decoded and
// encoded ahead for a project that may close meanwhile) is asked and told as it goes, from every
// thread it spreads to.
struct WorkWatch
{
    // Once it reads true the work gives up at its next check and gives no result. Null: never.
    const std::atomic<bool> *stop = nullptr;
    // Called once, when the work is under way (its first data taken or made); other threads of the
    // same work that reach that point meanwhile wait for it to return. Tests hold the work there.
    std::function<void()> underWay;

    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
};

#endif // WORKWATCH_H
