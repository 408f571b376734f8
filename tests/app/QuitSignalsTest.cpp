// A terminal's Ctrl+C, a `kill` and a logout must reach the application as a
// quit request on the message thread, never end it where it stands.

#include "app/QuitSignals.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
int foreignHandlerCalls = 0;
void foreignHandler (int) { ++foreignHandlerCalls; }

using testing_support::pumpUntil;

// Runs the loop until the poll timer, started earlier with a shorter interval,
// has looked at least once more: a request it would raise has been raised.
void letThePollRun()
{
    EXPECT_TRUE (testing_support::letATimerRun (2 * zorlin::QuitSignals::pollMs + 1, "two polls of the signal flag"));
}
} // namespace

TEST (QuitSignals, EachSignalBecomesOneQuitRequestOnTheMessageThread)
{
    int requests = 0;
    bool onMessageThread = true;
    zorlin::QuitSignals signals ([&]
    {
        ++requests;
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    for (const int sig : { SIGINT, SIGTERM, SIGHUP })
    {
        const int before = requests;
        // From another thread, as the kernel may deliver it anywhere.
        std::thread ([sig] { ::kill (::getpid(), sig); }).join();
        EXPECT_EQ (requests, before) << "the handler itself does nothing but set a flag";
        EXPECT_TRUE (pumpUntil ([&] { return requests > before; }, "the quit request for signal " + std::to_string (sig)));
        // One more poll: a second request for the same signal would come now.
        letThePollRun();
        EXPECT_EQ (requests, before + 1) << "signal " << sig;
    }
    EXPECT_TRUE (onMessageThread);

    letThePollRun();
    EXPECT_EQ (requests, 3) << "no request without a signal";
}

TEST (QuitSignals, TheEarlierHandlersComeBack)
{
    struct sigaction mine {};
    mine.sa_handler = foreignHandler;
    sigemptyset (&mine.sa_mask);
    struct sigaction original {};
    ASSERT_EQ (::sigaction (SIGHUP, &mine, &original), 0);

    {
        zorlin::QuitSignals signals ([] {});
        struct sigaction during {};
        ::sigaction (SIGHUP, nullptr, &during);
        EXPECT_NE (during.sa_handler, &foreignHandler);
    }

    ::raise (SIGHUP);
    EXPECT_EQ (foreignHandlerCalls, 1);
    ::sigaction (SIGHUP, &original, nullptr);
}
