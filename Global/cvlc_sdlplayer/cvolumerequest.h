#ifndef CVOLUMEREQUEST_H
#define CVOLUMEREQUEST_H

#include <functional>

// Applies a volume to an output that may not take it yet (libvlc's audio output appears only
// some time after playing starts): each attempt first waits a while with the event loop running,
// then tries. The last value asked for wins: a request made while an earlier one is still being
// retried (a slider dragged from 70 to 73 asks 70, 71, 72, 73 in turn, each from inside the
// previous one's wait) replaces the value the running retry applies, and returns at once.
class CVolumeRequest
{
public:
    // The output's volume now (-1 when there is no output yet).
    std::function<int()> current;
    // Tries to set the volume; true when the output took it.
    std::function<bool(int)> apply;
    // One pause between attempts, the event loop running (later requests arrive here).
    std::function<void()> pause;
    // How many attempts a request makes before it is given up.
    int attempts = 10;

    void request(int volume);

    // A retry is running (requests now only replace its value).
    bool busy() const { return m_busy; }

private:
    int m_wanted = -1;
    bool m_busy = false;
};

#endif // CVOLUMEREQUEST_H
