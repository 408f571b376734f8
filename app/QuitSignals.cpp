#include "app/QuitSignals.h"

#include <atomic>

namespace zorlin
{
namespace
{
    // Lock-free, so storing into it is safe inside a signal handler.
    std::atomic<int> quitRequested { 0 };
    static_assert (std::atomic<int>::is_always_lock_free);

    void requestQuit (int)
    {
        quitRequested.store (1);
    }
} // namespace

QuitSignals::QuitSignals (std::function<void()> onQuitRequest) : onQuit (std::move (onQuitRequest))
{
    quitRequested.store (0);

    struct sigaction action {};
    action.sa_handler = requestQuit;
    sigemptyset (&action.sa_mask);
    // Interrupted system calls resume: the program's blocking calls never
    // need to see the signal.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size (signals); ++i)
        ::sigaction (signals[i], &action, &previous[i]);

    startTimer (pollMs);
}

QuitSignals::~QuitSignals()
{
    stopTimer();
    for (size_t i = 0; i < std::size (signals); ++i)
        ::sigaction (signals[i], &previous[i], nullptr);
}

void QuitSignals::timerCallback()
{
    if (quitRequested.exchange (0) != 0 && onQuit != nullptr)
        onQuit();
}
} // namespace zorlin
