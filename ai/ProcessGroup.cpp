/*
 * Runs one external program as the leader of its own process group and later ends the whole group.
 * start() spawns it with stdin from a file or /dev/null, and with stdout and stderr going together
 * either to a log file or to a non-blocking pipe. poll() and reapLeader() collect the leader's
 * exit status through waitpid. readOutput() drains the pipe up to a byte limit. end(), which the
 * destructor also calls, sends SIGTERM and then SIGKILL to the group. The members pid, reaped,
 * exitStatus and outputPipe carry the state between these calls; pid is -1 when no group is
 * running.
 */
#include "ai/ProcessGroup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#if defined(__APPLE__)
 #include <crt_externs.h>
#endif

namespace zorlin::ai
{

namespace
{
    // Sets the descriptor to -1 even when it was already closed, so a repeated call does nothing.
    void closeDescriptor (int& fd)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
} // namespace

ProcessGroup::~ProcessGroup()
{
    // The group is ended before the pipe closes.
    end();
    closeDescriptor (outputPipe);
}

#if ! defined(__linux__)

namespace
{
    // The SIGTERM grace is 20 sleeps of 25 ms, about 500 ms; after SIGKILL, at most 4 more sleeps,
    // about 100 ms.
    constexpr int graceSleeps = 20;
    constexpr int graceSleepMs = 25;
    constexpr int killedSleeps = 4;

    // The child inherits this process's environment; on macOS it is fetched through _NSGetEnviron.
    char** environment()
    {
       #if defined(__APPLE__)
        return *_NSGetEnviron();
       #else
        return environ;
       #endif
    }

    // The file actions and attributes of one spawn, released on every path.
    struct SpawnSetup
    {
        SpawnSetup()
        {
            posix_spawn_file_actions_init (&actions);
            posix_spawnattr_init (&attributes);
        }

        ~SpawnSetup()
        {
            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);
        }

        SpawnSetup (const SpawnSetup&) = delete;
        SpawnSetup& operator= (const SpawnSetup&) = delete;

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
    };

    bool setUp (SpawnSetup& setup, const ProcessGroup::Launch& launch, int pipeWriteEnd)
    {
        auto& actions = setup.actions;
        const auto input = launch.input.isEmpty() ? juce::String ("/dev/null") : launch.input;
        if (posix_spawn_file_actions_addopen (&actions, 0, input.toRawUTF8(), O_RDONLY, 0) != 0)
            return false;

        // The log is created with mode 0600, and O_NOFOLLOW refuses a log path that is a link.
        if (pipeWriteEnd >= 0)
        {
            // dup2 leaves the new descriptor 1 without close-on-exec, so the child keeps it while
            // the original pipe end closes at exec.
            if (posix_spawn_file_actions_adddup2 (&actions, pipeWriteEnd, 1) != 0)
                return false;
        }
        else if (posix_spawn_file_actions_addopen (&actions, 1, launch.log.toRawUTF8(),
                                                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600) != 0)
        {
            return false;
        }
        // stderr shares stdout's destination.
        if (posix_spawn_file_actions_adddup2 (&actions, 1, 2) != 0)
            return false;

        // SETPGROUP with group 0 makes the child the leader of a new group whose id is its pid,
        // which end() signals as -pid.
        short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;

        // The program gets the three descriptors above and none of ours
        // (sockets, the audio device, other programs' pipes).
       #if defined(__APPLE__)
        flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
       #elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        if (posix_spawn_file_actions_addclosefrom_np (&actions, 3) != 0)
            return false;
       #endif

        // A signal this thread blocks or ignores would otherwise stay blocked
        // or ignored in the program, and SIGTERM could not end it.
        sigset_t none, reset;
        // An empty mask means the program starts with no signal blocked.
        sigemptyset (&none);
        sigemptyset (&reset);
        for (const int s : { SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2 })
            sigaddset (&reset, s);

        return posix_spawnattr_setflags (&setup.attributes, flags) == 0
               && posix_spawnattr_setpgroup (&setup.attributes, 0) == 0
               && posix_spawnattr_setsigmask (&setup.attributes, &none) == 0
               && posix_spawnattr_setsigdefault (&setup.attributes, &reset) == 0;
    }
} // namespace

bool ProcessGroup::start (const Launch& launch)
{
    // argv[0] must be a path: posix_spawn does not search PATH.
    jassert (pid < 0 && launch.arguments.size() > 0);

    int pipeEnds[2] { -1, -1 };
    // A pipe is made only when no log file is named.
    if (launch.log.isEmpty())
    {
       #if defined(__APPLE__)
        if (::pipe (pipeEnds) != 0)
            return false;
        for (const int fd : pipeEnds)
            ::fcntl (fd, F_SETFD, FD_CLOEXEC);
       #else
        if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
            return false;
       #endif
        ::fcntl (pipeEnds[0], F_SETFL, ::fcntl (pipeEnds[0], F_GETFL) | O_NONBLOCK);
    }

    SpawnSetup setup;
    // texts owns the characters that argv points into, so it must outlive posix_spawn.
    std::vector<std::string> texts;
    for (const auto& argument : launch.arguments)
        texts.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    pid_t child = -1;
    const bool started = setUp (setup, launch, pipeEnds[1])
                         && posix_spawn (&child, argv[0], &setup.actions, &setup.attributes, argv.data(), environment()) == 0;
    // The parent closes its write end on every path, so the reader sees end-of-file once the
    // program and its descendants have closed theirs.
    closeDescriptor (pipeEnds[1]);
    if (! started)
    {
        closeDescriptor (pipeEnds[0]);
        return false;
    }

    pid = child;
    reaped = false;
    exitStatus = -1;
    outputPipe = pipeEnds[0];
    return true;
}

// Without blocking, returns false while the leader still runs; it returns true once the status is
// collected or the child is gone.
bool ProcessGroup::reapLeader (bool block)
{
    if (reaped)
        return true;

    int status = 0;
    for (;;)
    {
        const auto result = ::waitpid (pid, &status, block ? 0 : WNOHANG);
        if (result == pid)
        {
            // A leader ended by a signal leaves exitStatus at -1.
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            reaped = true;
            return true;
        }
        if (result == 0)
            return false;
        if (errno == EINTR)
            continue;
        // No such child any more (someone else reaped it): nothing to wait for.
        if (errno == ECHILD)
            reaped = true;
        return reaped;
    }
}

ProcessGroup::State ProcessGroup::poll()
{
    // Never started, or already ended.
    if (pid < 0)
        return State::failed;
    if (reaped)
        return State::exited;

    int status = 0;
    for (;;)
    {
        const auto result = ::waitpid (pid, &status, WNOHANG);
        if (result == 0)
            return State::running;
        if (result == pid)
        {
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            reaped = true;
            return State::exited;
        }
        if (errno != EINTR)
            return State::failed;
    }
}

bool ProcessGroup::anyMemberLeft() const
{
    // The group keeps the leader's id as long as any member lives; a leader
    // not yet reaped counts as a member.
    return ::kill (-pid, 0) == 0;
}

void ProcessGroup::end()
{
    if (pid < 0)
        return;

    // A leader that has already exited is reaped first, so its zombie no longer counts as a
    // member.
    reapLeader (false);
    if (anyMemberLeft())
    {
        ::kill (-pid, SIGTERM);
        // At most 21 checks with 20 sleeps between them before escalating.
        for (int sleeps = 0;; ++sleeps)
        {
            reapLeader (false);
            if (! anyMemberLeft() || sleeps == graceSleeps)
                break;
            juce::Thread::sleep (graceSleepMs);
        }

        // Whatever ignored SIGTERM, the leader or anything it started.
        if (anyMemberLeft())
        {
            ::kill (-pid, SIGKILL);
            reapLeader (true);
            // Killed members that the leader left behind are reaped by the
            // system, not by us: give that a moment, but not forever (a
            // system that never reaps them keeps them as zombies).
            for (int sleeps = 0; anyMemberLeft() && sleeps < killedSleeps; ++sleeps)
            {
                ::kill (-pid, SIGKILL);
                juce::Thread::sleep (graceSleepMs);
            }
        }
    }
    // The final blocking reap leaves no zombie, and setting pid to -1 turns a second end() or the
    // destructor into a no-op.
    reapLeader (true);
    pid = -1;
}

#endif

// Reads until the non-blocking pipe is empty or closed, and drops bytes past the limit so the
// program never stalls on a full pipe. For example, with a limit of 10000, 9000 bytes held and
// 4096 read, only 1000 are appended.
void ProcessGroup::readOutput (juce::MemoryBlock& into, size_t limit)
{
    if (outputPipe < 0)
        return;

    char block[4096];
    for (;;)
    {
        const auto count = ::read (outputPipe, block, sizeof (block));
        if (count > 0)
        {
            const auto room = limit > into.getSize() ? limit - into.getSize() : 0;
            into.append (block, juce::jmin ((size_t) count, room));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // End-of-file closes the pipe, so later calls return at once; a read that would block also
        // just returns.
        if (count == 0)
            closeDescriptor (outputPipe);
        return;
    }
}

} // namespace zorlin::ai
