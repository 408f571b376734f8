#include "app/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zorlin
{
namespace
{
    // The pipe's writing end, for the handler. Lock-free, so reading it is
    // safe inside a signal handler.
    std::atomic<int> requestPipe { -1 };
    static_assert (std::atomic<int>::is_always_lock_free);

    void requestQuit (int)
    {
        // write() is async-signal-safe; the end never blocks, so a burst of
        // signals filling the pipe loses only bytes that would say nothing
        // new. errno is the interrupted code's and is put back.
        const auto savedErrno = errno;
        if (const auto fd = requestPipe.load(); fd >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        }
        errno = savedErrno;
    }

    bool makePipe (int (&ends)[2])
    {
        if (::pipe (ends) != 0)
            return false;
        for (const auto fd : ends)
        {
            ::fcntl (fd, F_SETFD, FD_CLOEXEC);
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        }
        return true;
    }
} // namespace

QuitSignals::QuitSignals (std::function<void()> onQuitRequest) : onQuit (std::move (onQuitRequest))
{
    if (! makePipe (pipeEnds))
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        juce::Logger::writeToLog ("Could not make the pipe for quit signals: Ctrl+C and kill end the app unsaved.");
        return;
    }
    requestPipe.store (pipeEnds[1]);
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { takeRequests(); });

    struct sigaction action {};
    action.sa_handler = requestQuit;
    sigemptyset (&action.sa_mask);
    // Interrupted system calls resume: the program's blocking calls never
    // need to see the signal.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size (signals); ++i)
        ::sigaction (signals[i], &action, &previous[i]);
}

QuitSignals::~QuitSignals()
{
    if (pipeEnds[0] < 0)
        return;
    for (size_t i = 0; i < std::size (signals); ++i)
        ::sigaction (signals[i], &previous[i], nullptr);
    requestPipe.store (-1);
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

void QuitSignals::takeRequests()
{
    char bytes[64];
    bool any = false;
    while (::read (pipeEnds[0], bytes, sizeof (bytes)) > 0)
        any = true;
    if (any && onQuit != nullptr)
        onQuit();
}
} // namespace zorlin
