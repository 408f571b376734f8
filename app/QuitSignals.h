#pragma once

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>
#include <iterator>

namespace zorlin
{
// SIGINT, SIGTERM and SIGHUP (a terminal's Ctrl+C, a `kill`, a logout) become
// a quit request on the message thread, so they take the application's
// normal quit path, which saves the patch. The handler only sets a flag;
// a message-thread timer takes it up.
class QuitSignals : private juce::Timer
{
public:
    // Installs the handlers in place of the present ones. One at a time.
    explicit QuitSignals (std::function<void()> onQuitRequest);
    // Puts the previous handlers back.
    ~QuitSignals() override;

    static constexpr int pollMs = 100;

private:
    void timerCallback() override;

    std::function<void()> onQuit;
    static constexpr int signals[] { SIGINT, SIGTERM, SIGHUP };
    struct sigaction previous[std::size (signals)] {};

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
} // namespace zorlin
