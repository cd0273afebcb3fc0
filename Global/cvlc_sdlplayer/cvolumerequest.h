#ifndef CVOLUMEREQUEST_H
#define CVOLUMEREQUEST_H

#include <functional>
#include <memory>

class QTimer;

// Applies a volume to an output that may not take it yet (libvlc's audio output appears only
// some time after playing starts, and never on a machine without a sound device). A request tries
// at once; only when the output is not at the wanted volume yet does a timer try again, a few
// times, while the program goes on: no wait, no nested event loop, nothing for the operator to
// wait for. The last value asked for wins: a request made while retries run (a slider dragged from
// 70 to 73 asks 70, 71, 72, 73) replaces the value the next retry applies.
class CVolumeRequest
{
public:
    CVolumeRequest();
    ~CVolumeRequest();
    CVolumeRequest(const CVolumeRequest &) = delete;
    CVolumeRequest &operator=(const CVolumeRequest &) = delete;

    // The output's volume now (-1 when there is no output yet).
    std::function<int()> current;
    // Tries to set the volume; true when the output took it.
    std::function<bool(int)> apply;
    // How many attempts a request makes in all before it is given up.
    int attempts = 10;
    // The time between two attempts.
    int retryMs = 100;

    void request(int volume);
    // Drops the retries still to come (the player is being released).
    void cancel();

    // Retries are still to come.
    bool pending() const;
    // The value the retries apply.
    int wanted() const { return m_wanted; }

private:
    void retry();

    std::unique_ptr<QTimer> m_timer;
    int m_wanted = -1;
    int m_left = 0;
};

#endif // CVOLUMEREQUEST_H
