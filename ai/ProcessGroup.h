#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace zorlin::ai
{

// One outside program started as the leader of a process group of its own,
// so that whatever it starts in turn can be ended with it. POSIX only; the
// calls never block for long except where said. Not thread-safe: one thread
// owns a group. Destroying a group that still runs ends it first.
//
// On Linux the program's parent is a keeper: a small process of ours, forked
// without exec, that is a child subreaper, so every descendant of the
// program stays its descendant even after leaving the group or the session
// (setsid), or losing its parent. The keeper ends them all (SIGTERM, then
// SIGKILL) and then removes the run's folder, when end() asks and by itself
// when the app is gone, however it went: it holds the read end of a pipe
// only the app writes to, which the system closes when the app dies. The
// program also gets SIGKILL when the keeper dies (parent-death signal).
// Elsewhere the program is spawned directly and the group is all that can
// be ended.
class ProcessGroup
{
public:
    ProcessGroup() = default;
    ~ProcessGroup();
    ProcessGroup (const ProcessGroup&) = delete;
    ProcessGroup& operator= (const ProcessGroup&) = delete;

    struct Launch
    {
        // The program's full path first, then its arguments.
        juce::StringArray arguments;
        // Opened read-only as standard input; "/dev/null" when empty.
        juce::String input;
        // Standard output and standard error both go into this file
        // (created or truncated, mode 0600). When empty they go into a pipe
        // that readOutput() empties.
        juce::String log;
        // When not empty: a private folder removed with all it holds once
        // everything the program started has ended, by end() or, when the
        // app is gone, by itself (Linux; elsewhere its owner removes it).
        // Whatever the program leaves there must be read before end().
        juce::String folder;
    };

    // Starts the program with the application's environment. False when it
    // could not be started (also when it is not executable).
    bool start (const Launch& launch);

    enum class State
    {
        running,
        exited,     // the leader ended by itself and has been reaped
        failed      // the leader could not be polled; end() the group
    };

    // Polls the leader without blocking; an interrupted poll is retried.
    State poll();

    // The leader's exit code, or -1 when it did not exit normally.
    int exitCode() const { return exitStatus; }

    // Ends the whole group: SIGTERM to every member; up to about half a
    // second for them to go; then SIGKILL to the group while any member is
    // left, and the leader reaped; then the launch's folder is removed.
    // Also the way to stop members that outlived a leader which ended by
    // itself. Blocks at most about a second unless a member cannot die at
    // all.
    void end();

    // Whatever the program wrote into its pipe since the last call, up to
    // `limit` bytes in all (the rest is read and dropped so the program
    // never blocks on a full pipe).
    void readOutput (juce::MemoryBlock& into, size_t limit);

    pid_t processId() const { return pid; }

private:
    bool reapLeader (bool block);
    bool anyMemberLeft() const;

    pid_t pid = -1;
    bool reaped = true;
    int exitStatus = -1;
    int outputPipe = -1;

   #if defined(__linux__)
    bool readReports();

    pid_t keeper = -1;
    int lifeline = -1;     // closing it tells the keeper to end everything
    int reports = -1;      // the keeper's news: the program's start and end
    bool lost = false;     // the keeper could no longer tell how the program ended
   #endif
};

} // namespace zorlin::ai
