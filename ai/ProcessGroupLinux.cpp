// ProcessGroup on Linux: the program runs under a keeper process of ours.
//
// The keeper is forked from the calling thread without exec, so until it
// exits it is a copy of a multi-threaded process in which any lock may have
// been held by a thread that does not exist in the copy. Everything it runs
// (and everything the program's child runs before exec) therefore uses only
// async-signal-safe system calls on memory prepared before the fork: no
// allocation, no stdio, no JUCE.

#include "ai/ProcessGroup.h"

#if defined(__linux__)

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace zorlin::ai
{

namespace
{
    void closeDescriptor (int& fd)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    // How long descendants get to end after SIGTERM, and how long SIGKILL
    // is repeated for processes that keep appearing (a fork bomb) or that
    // the system has not taken away yet.
    constexpr long long graceMs = 500;
    constexpr long long killMs = 5000;
    constexpr int pauseMs = 20;
    constexpr int maxProcesses = 32768;
    constexpr int maxFolderDepth = 16;

    // What the keeper tells the app, as fixed-size records on a pipe.
    enum Report : int
    {
        reportStarted = 1,   // value: the program's pid, or minus the errno of its exec
        reportEnded = 2,     // value: the program's wait status
        reportLost = 3       // the program was collected by the system (SIGCHLD ignored)
    };

    struct Record
    {
        int what;
        int value;
    };

    // The byte that asks the keeper to end the program's tree; the end of
    // the line without it means the app is gone.
    constexpr char endRequest = 'E';

    //==========================================================================
    // Async-signal-safe helpers of the keeper.

    void pause (int ms)
    {
        timespec t { 0, (long) ms * 1000000L };
        while (::nanosleep (&t, &t) != 0 && errno == EINTR) {}
    }

    long long nowMs()
    {
        timespec t {};
        ::clock_gettime (CLOCK_MONOTONIC, &t);
        return (long long) t.tv_sec * 1000 + t.tv_nsec / 1000000;
    }

    void writeAll (int fd, const void* data, size_t size)
    {
        const auto* p = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto n = ::write (fd, p, size);
            if (n > 0)
            {
                p += n;
                size -= (size_t) n;
            }
            else if (n < 0 && errno != EINTR)
            {
                return;
            }
        }
    }

    void report (int fd, int what, int value)
    {
        const Record r { what, value };
        writeAll (fd, &r, sizeof (r));
    }

    // "/proc/<pid>/stat" into `path` (at least 32 bytes).
    void statPath (pid_t pid, char* path)
    {
        const char prefix[] = "/proc/";
        int i = 0;
        for (; prefix[i] != 0; ++i)
            path[i] = prefix[i];
        char digits[16];
        int n = 0;
        for (auto v = (unsigned) pid; n == 0 || v > 0; v /= 10)
            digits[n++] = (char) ('0' + v % 10);
        while (n > 0)
            path[i++] = digits[--n];
        const char suffix[] = "/stat";
        for (int k = 0; suffix[k] != 0; ++k)
            path[i++] = suffix[k];
        path[i] = 0;
    }

    // The parent and the state letter of a process, from its stat line. The
    // command in parentheses may hold any byte, ")" too, so the fields are
    // read after the last ")". False when the process is gone.
    bool parentAndState (pid_t pid, pid_t& parent, char& state)
    {
        char path[32];
        statPath (pid, path);
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char line[1024];
        ssize_t size = 0;
        for (;;)
        {
            size = ::read (fd, line, sizeof (line) - 1);
            if (size >= 0 || errno != EINTR)
                break;
        }
        ::close (fd);
        if (size <= 0)
            return false;
        line[size] = 0;

        const char* close = nullptr;
        for (const char* p = line; *p != 0; ++p)
            if (*p == ')')
                close = p;
        if (close == nullptr || close[1] != ' ' || close[2] == 0 || close[3] != ' ')
            return false;
        state = close[2];
        long value = 0;
        for (const char* p = close + 4; *p >= '0' && *p <= '9'; ++p)
            value = value * 10 + (*p - '0');
        parent = (pid_t) value;
        return true;
    }

    struct LinuxDirent
    {
        unsigned long long inode;
        long long offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };

    // The living (not zombie) descendants of `root`, up to `capacity`: every
    // process in /proc with its parent, then the closure over parent ids. A
    // subreaper's orphaned descendants hang directly below it, so none is
    // missed because a process between them has gone.
    int livingDescendants (pid_t root, pid_t* found, int capacity)
    {
        static pid_t pids[maxProcesses], parents[maxProcesses];
        static char states[maxProcesses];
        static bool inTree[maxProcesses];
        int count = 0;

        const int dir = ::open ("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return 0;
        alignas (8) char buffer[8192];
        for (;;)
        {
            const auto bytes = ::syscall (SYS_getdents64, dir, buffer, sizeof (buffer));
            if (bytes <= 0)
                break;
            for (long offset = 0; offset < bytes;)
            {
                const auto* entry = reinterpret_cast<const LinuxDirent*> (buffer + offset);
                offset += entry->length;
                long value = 0;
                const char* p = entry->name;
                for (; *p >= '0' && *p <= '9'; ++p)
                    value = value * 10 + (*p - '0');
                if (*p != 0 || p == entry->name || count == maxProcesses)
                    continue;
                pid_t parent = 0;
                char state = 0;
                if (parentAndState ((pid_t) value, parent, state))
                {
                    pids[count] = (pid_t) value;
                    parents[count] = parent;
                    states[count] = state;
                    inTree[count] = false;
                    ++count;
                }
            }
        }
        ::close (dir);

        for (bool grew = true; grew;)
        {
            grew = false;
            for (int i = 0; i < count; ++i)
            {
                if (inTree[i])
                    continue;
                bool below = parents[i] == root;
                for (int k = 0; k < count && ! below; ++k)
                    below = inTree[k] && pids[k] == parents[i];
                if (below)
                    inTree[i] = grew = true;
            }
        }

        int n = 0;
        for (int i = 0; i < count && n < capacity; ++i)
            if (inTree[i] && states[i] != 'Z' && states[i] != 'X')
                found[n++] = pids[i];
        return n;
    }

    // Sends `signal` to every living descendant; false when there was none.
    bool signalDescendants (pid_t self, int signal)
    {
        static pid_t found[maxProcesses];
        const int n = livingDescendants (self, found, maxProcesses);
        for (int i = 0; i < n; ++i)
            ::kill (found[i], signal);
        return n > 0;
    }

    // Removes `name` inside `parent` with everything it holds, links not
    // followed; depth-limited.
    void removeTree (int parent, const char* name, int depth)
    {
        if (::unlinkat (parent, name, 0) == 0 || errno == ENOENT)
            return;
        if (depth < maxFolderDepth)
        {
            const int dir = ::openat (parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dir >= 0)
            {
                // Passes until one finds nothing left; what cannot be
                // removed stops it after a bounded number of passes.
                alignas (8) char buffer[4096];
                for (int pass = 0; pass < 64; ++pass)
                {
                    ::lseek (dir, 0, SEEK_SET);
                    bool any = false;
                    for (;;)
                    {
                        const auto bytes = ::syscall (SYS_getdents64, dir, buffer, sizeof (buffer));
                        if (bytes <= 0)
                            break;
                        for (long offset = 0; offset < bytes;)
                        {
                            const auto* entry = reinterpret_cast<const LinuxDirent*> (buffer + offset);
                            offset += entry->length;
                            const char* n = entry->name;
                            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                                continue;
                            removeTree (dir, n, depth + 1);
                            any = true;
                        }
                    }
                    if (! any)
                        break;
                }
                ::close (dir);
            }
        }
        ::unlinkat (parent, name, AT_REMOVEDIR);
    }

    // Closes every descriptor but the `keep` ones (ascending).
    void closeAllBut (const int* keep, int count)
    {
        // Standard input, output and error stay: a descriptor made later
        // must never take one of their numbers.
        int from = 3;
        for (int i = 0; i <= count; ++i)
        {
            const int to = i < count ? keep[i] - 1 : -1;
            if (i < count && to < from)
            {
                from = keep[i] + 1;
                continue;
            }
            if (::syscall (SYS_close_range, (unsigned) from, i < count ? (unsigned) to : ~0u, 0) != 0)
                for (int fd = from; fd <= (i < count ? to : 65535); ++fd)
                    ::close (fd);
            if (i < count)
                from = keep[i] + 1;
        }
    }

    // What one launch needs, all made before the fork.
    struct Prepared
    {
        std::vector<std::string> texts;
        std::vector<char*> argv;
        std::string input, log, folderParent, folderName;
        char** environment = nullptr;
    };

    struct KeeperEnds
    {
        int lifeline;      // read end: the app's line
        int reports;       // write end: news for the app
        int output;        // write end of the output pipe, or -1
    };

    // The program's child between fork and exec.
    [[noreturn]] void execProgram (const Prepared& p, pid_t keeper, int output, int failure)
    {
        ::setpgid (0, 0);
        // Dies with the keeper, even if the keeper is killed outright.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != keeper)
            ::_exit (127);

        const int in = ::open (p.input.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = output >= 0 ? output
                                    : ::open (p.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (in < 0 || out < 0 || ::dup2 (in, 0) < 0 || ::dup2 (out, 1) < 0 || ::dup2 (1, 2) < 0)
        {
            const int e = errno;
            writeAll (failure, &e, sizeof (e));
            ::_exit (127);
        }

        // Every signal as a fresh program expects it: a disposition or a
        // block inherited from the app could make SIGTERM useless.
        struct sigaction fresh {};
        fresh.sa_handler = SIG_DFL;
        sigemptyset (&fresh.sa_mask);
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                ::sigaction (s, &fresh, nullptr);
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

        ::execve (p.argv[0], p.argv.data(), p.environment);
        const int e = errno;
        writeAll (failure, &e, sizeof (e));
        ::_exit (127);
    }

    // The keeper: starts the program, reports its start and end, and ends
    // every descendant, then removes the run's folder, when asked or when
    // the app is gone.
    [[noreturn]] void keep (const Prepared& p, KeeperEnds ends)
    {
        const int keepers[] { ends.lifeline, ends.reports, ends.output };
        int kept[3], count = 0;
        for (const int fd : keepers)
            if (fd >= 0)
                kept[count++] = fd;
        for (int i = 1; i < count; ++i)
            for (int k = i; k > 0 && kept[k - 1] > kept[k]; --k)
                std::swap (kept[k - 1], kept[k]);
        closeAllBut (kept, count);

        // A group of its own, so that a signal to the app's group does not
        // reach it, and deaf to the polite signals: it ends when the app
        // says so or is gone, after the tree it keeps.
        ::setpgid (0, 0);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        for (const int s : { SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM })
            ::sigaction (s, &ignore, nullptr);
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        ::prctl (PR_SET_CHILD_SUBREAPER, 1);

        const pid_t self = ::getpid();
        int failure[2];
        if (::pipe2 (failure, O_CLOEXEC) != 0)
        {
            report (ends.reports, reportStarted, -errno);
            ::_exit (1);
        }

        const pid_t program = ::fork();
        if (program == 0)
            execProgram (p, self, ends.output, failure[1]);
        ::close (failure[1]);
        if (ends.output >= 0)
            ::close (ends.output);

        int execError = 0;
        ssize_t got = 0;
        do
            got = program > 0 ? ::read (failure[0], &execError, sizeof (execError)) : 0;
        while (got < 0 && errno == EINTR);
        ::close (failure[0]);

        if (program < 0 || got == (ssize_t) sizeof (execError))
        {
            report (ends.reports, reportStarted, program < 0 ? -EAGAIN : -(execError != 0 ? execError : EIO));
            if (program > 0)
                while (::waitpid (program, nullptr, 0) < 0 && errno == EINTR) {}
            ::_exit (1);
        }
        report (ends.reports, reportStarted, program);

        bool programDone = false;
        const auto collect = [&] {
            int status = 0;
            if (! programDone)
            {
                const auto r = ::waitpid (program, &status, WNOHANG);
                if (r == program)
                {
                    programDone = true;
                    report (ends.reports, reportEnded, status);
                }
                else if (r < 0 && errno == ECHILD)
                {
                    programDone = true;
                    report (ends.reports, reportLost, 0);
                }
            }
            // Orphans the subreaper took in, once they end.
            while (::waitpid (-1, &status, WNOHANG) > 0) {}
        };

        for (;;)
        {
            collect();
            pollfd line { ends.lifeline, POLLIN, 0 };
            if (::poll (&line, 1, 50) <= 0)
                continue;
            char byte = 0;
            const auto n = ::recv (ends.lifeline, &byte, 1, MSG_DONTWAIT);
            if ((n == 1 && byte == endRequest) || n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }

        // SIGTERM to the whole tree, a grace, then SIGKILL until none is left.
        const auto start = nowMs();
        if (signalDescendants (self, SIGTERM))
        {
            for (;;)
            {
                pause (pauseMs);
                collect();
                if (! signalDescendants (self, 0))
                    break;
                if (nowMs() - start >= graceMs)
                    break;
            }
            while (signalDescendants (self, SIGKILL) && nowMs() - start < graceMs + killMs)
            {
                pause (pauseMs);
                collect();
            }
        }
        collect();

        // The folder goes here, with the tree, whoever asked for the end:
        // the app may be quitting, and once it has asked it may be gone
        // before it could tidy anything itself.
        if (! p.folderName.empty())
        {
            const int parent = ::open (p.folderParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parent >= 0)
            {
                removeTree (parent, p.folderName.c_str(), 0);
                ::close (parent);
            }
        }
        ::_exit (0);
    }
} // namespace

bool ProcessGroup::start (const Launch& launch)
{
    jassert (pid < 0 && keeper < 0 && launch.arguments.size() > 0);

    Prepared prepared;
    for (const auto& argument : launch.arguments)
        prepared.texts.push_back (argument.toStdString());
    for (auto& text : prepared.texts)
        prepared.argv.push_back (text.data());
    prepared.argv.push_back (nullptr);
    prepared.input = launch.input.isEmpty() ? std::string ("/dev/null") : launch.input.toStdString();
    prepared.log = launch.log.toStdString();
    if (launch.folder.isNotEmpty())
    {
        const juce::File folder (launch.folder);
        prepared.folderParent = folder.getParentDirectory().getFullPathName().toStdString();
        prepared.folderName = folder.getFileName().toStdString();
    }
    prepared.environment = environ;

    int pipeEnds[2] { -1, -1 }, line[2] { -1, -1 }, news[2] { -1, -1 };
    const auto closeAll = [&] {
        for (auto* fds : { pipeEnds, line, news })
            for (int i = 0; i < 2; ++i)
                closeDescriptor (fds[i]);
    };
    if ((launch.log.isEmpty() && ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        || ::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0
        || ::pipe2 (news, O_CLOEXEC) != 0)
    {
        closeAll();
        return false;
    }

    const pid_t child = ::fork();
    if (child == 0)
        keep (prepared, { line[1], news[1], pipeEnds[1] });

    closeDescriptor (pipeEnds[1]);
    closeDescriptor (line[1]);
    closeDescriptor (news[1]);
    if (child < 0)
    {
        closeAll();
        return false;
    }

    keeper = child;
    lifeline = line[0];
    reports = news[0];
    line[0] = news[0] = -1;
    if (pipeEnds[0] >= 0)
        ::fcntl (pipeEnds[0], F_SETFL, ::fcntl (pipeEnds[0], F_GETFL) | O_NONBLOCK);
    outputPipe = pipeEnds[0];
    pipeEnds[0] = -1;

    // The keeper's first news comes as soon as exec has succeeded or failed.
    Record first {};
    ssize_t got = 0;
    do
        got = ::read (reports, &first, sizeof (first));
    while (got < 0 && errno == EINTR);

    if (got != (ssize_t) sizeof (first) || first.what != reportStarted || first.value <= 0)
    {
        closeDescriptor (lifeline);
        while (::waitpid (keeper, nullptr, 0) < 0 && errno == EINTR) {}
        keeper = -1;
        closeDescriptor (reports);
        closeDescriptor (outputPipe);
        return false;
    }

    ::fcntl (reports, F_SETFL, ::fcntl (reports, F_GETFL) | O_NONBLOCK);
    pid = first.value;
    reaped = false;
    lost = false;
    exitStatus = -1;
    return true;
}

bool ProcessGroup::readReports()
{
    // False when the keeper is gone without having said how the program ended.
    for (;;)
    {
        Record r {};
        const auto got = ::read (reports, &r, sizeof (r));
        if (got == (ssize_t) sizeof (r))
        {
            if (r.what == reportEnded)
            {
                exitStatus = WIFEXITED (r.value) ? WEXITSTATUS (r.value) : -1;
                reaped = true;
            }
            else if (r.what == reportLost)
            {
                lost = true;
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && errno == EAGAIN;
    }
}

ProcessGroup::State ProcessGroup::poll()
{
    if (pid < 0)
        return State::failed;
    if (reaped)
        return State::exited;
    const bool keeperThere = readReports();
    if (reaped)
        return State::exited;
    return lost || ! keeperThere ? State::failed : State::running;
}

void ProcessGroup::end()
{
    if (keeper < 0)
        return;

    // The keeper ends the tree (at most about half a second of grace, then
    // SIGKILL), removes the folder and exits; its news until then are kept.
    const char byte = endRequest;
    ::send (lifeline, &byte, 1, MSG_NOSIGNAL);
    Record r {};
    ::fcntl (reports, F_SETFL, ::fcntl (reports, F_GETFL) & ~O_NONBLOCK);
    for (;;)
    {
        const auto got = ::read (reports, &r, sizeof (r));
        if (got == (ssize_t) sizeof (r))
        {
            if (r.what == reportEnded && ! reaped)
            {
                exitStatus = WIFEXITED (r.value) ? WEXITSTATUS (r.value) : -1;
                reaped = true;
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    while (::waitpid (keeper, nullptr, 0) < 0 && errno == EINTR) {}
    closeDescriptor (lifeline);
    closeDescriptor (reports);
    keeper = -1;
    pid = -1;
}

bool ProcessGroup::reapLeader (bool)
{
    return reaped;
}

bool ProcessGroup::anyMemberLeft() const
{
    return keeper > 0;
}

} // namespace zorlin::ai

#endif
