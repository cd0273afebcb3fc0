#ifndef FTPDENGINE_H
#define FTPDENGINE_H

#include "ftpdconfig.h"
#include "ftpdlog.h"
#include "ftpdusertable.h"
#include "ftpdworkers.h"

#include <arpa/inet.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

// One session as the engine sees it: the sockets that stop must shut down to wake it.
struct FtpdSessionSlot
{
    int controlFd = -1;
    int dataFd = -1;
    int passiveFd = -1;
    uint32_t peerAddress = 0; // the client's IPv4 address, network byte order
    bool loggedIn = false;    // counted among the engine's logins (guarded by the engine's lock)
    bool done = false;
};

// Everything one started engine shares between its threads. Session threads hold it through a
// shared pointer, so a session that outlives the stop's bounded wait still finds valid state.
struct FtpdEngine
{
    FtpdConfig config;
    std::shared_ptr<const FtpdUserTable> users;
    std::shared_ptr<FtpdLog> log;
    std::string banner = "Tallowd 1.0";
    int failedLoginDelayMs = 1000;

    std::atomic<uint32_t> loggedIn{0};    // sessions logged in
    std::atomic<uint32_t> connections{0}; // session threads running
    // Sessions that have not logged in (yet) that may run at once: MaxConnections counts logins,
    // and this bounds the threads a flood of connections that never log in can take.
    uint32_t maxPendingLogins = 512;
    // Told of every client turned away by a limit (set at start, read-only afterwards).
    std::function<void(uint32_t, const std::string &)> refused;
    std::atomic<bool> stopping{false};

    std::mutex lock; // guards sessions and the descriptors recorded in the slots
    std::condition_variable sessionEnded;
    std::list<FtpdSessionSlot> sessions;
    // Sessions not yet done by client address (IPv4, network byte order), and how many slots of
    // ended sessions the list still holds: the accept thread checks and tidies without a walk over
    // every session for each connection.
    std::unordered_map<uint32_t, uint32_t> openFrom;
    size_t doneSlots = 0;

    int listenFd = -1;
    std::thread acceptThread;
    std::unique_ptr<FtpdWorkers> workers; // run the sessions

    // One session from this client (IPv4, network byte order) fewer; the caller holds the lock.
    void forgetOpen(uint32_t peerAddress)
    {
        const auto from = openFrom.find(peerAddress);
        if (from != openFrom.end() && --from->second == 0)
            openFrom.erase(from);
    }

    void write(const std::string &line) const
    {
        if (log)
            log->write(line);
    }

    // A client (IPv4 address in network byte order) was refused with this reply.
    void tellRefused(uint32_t peerAddress, const std::string &reply) const
    {
        if (refused)
            refused(ntohl(peerAddress), reply);
    }
};

// Runs one session on a worker thread (the control connection is recorded in the slot).
void ftpdSessionThread(std::shared_ptr<FtpdEngine> engine, FtpdSessionSlot *slot);

#endif
