// A terminal's Ctrl+C, a `kill` and a logout must reach the application as a
// quit request on the message thread, never end it where it stands.

#include "app/QuitSignals.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
int foreignHandlerCalls = 0;
void foreignHandler (int) { ++foreignHandlerCalls; }

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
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
        pump (3 * zorlin::QuitSignals::pollMs);
        EXPECT_EQ (requests, before + 1) << "signal " << sig;
    }
    EXPECT_TRUE (onMessageThread);

    pump (3 * zorlin::QuitSignals::pollMs);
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
