#pragma once

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>
#include <iterator>

namespace zorlin
{
// SIGINT, SIGTERM and SIGHUP (a terminal's Ctrl+C, a `kill`, a logout) become
// a quit request on the message thread, so they take the application's
// normal quit path, which saves the patch. The handler only writes a byte
// into a pipe, which is safe inside a signal handler; the run loop watches
// the pipe's other end and wakes for it, so nothing polls while no signal
// comes. Signals that arrive before the loop gets to the pipe make one
// request.
class QuitSignals
{
public:
    // Installs the handlers in place of the present ones. One at a time.
    explicit QuitSignals (std::function<void()> onQuitRequest);
    // Puts the previous handlers back.
    ~QuitSignals();

private:
    void takeRequests();

    std::function<void()> onQuit;
    int pipeEnds[2] { -1, -1 };
    static constexpr int signals[] { SIGINT, SIGTERM, SIGHUP };
    struct sigaction previous[std::size (signals)] {};

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
} // namespace zorlin
