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

// Runs the loop through several rounds of its wait on every watched file and
// the message queue: a byte still in the signal pipe would be taken by then.
void letTheLoopRun()
{
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE (testing_support::flushMessages());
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
        // A second request for the same signal would come now.
        letTheLoopRun();
        EXPECT_EQ (requests, before + 1) << "signal " << sig;
    }
    EXPECT_TRUE (onMessageThread);

    letTheLoopRun();
    EXPECT_EQ (requests, 3) << "no request without a signal";

    // A burst before the loop gets to the pipe is one request.
    for (int n = 0; n < 5; ++n)
        ::kill (::getpid(), SIGTERM);
    EXPECT_TRUE (pumpUntil ([&] { return requests > 3; }, "the quit request for a burst of signals"));
    letTheLoopRun();
    EXPECT_EQ (requests, 4) << "five signals before the loop looked";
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
