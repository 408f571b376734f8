/*
 * Reruns the Google Test test now running in a fresh copy of this executable with an edited
 * environment, and lets the test tell which copy it is in. The child is marked by an environment
 * variable holding the test's full name, which inChild compares with the running test.
 * runCurrentTest sets that marker, clears the sharding variables and polls the child until it
 * exits or a deadline passes.
 */
#include "tests/support/OwnProcess.h"

#include "tests/support/Deadlines.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace own_process
{

namespace
{
    constexpr const char* marker = "TIDEWELL_OWN_PROCESS";

    std::string currentTestName()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info != nullptr ? std::string (info->test_suite_name()) + "." + info->name() : std::string();
    }

    std::string nameOf (const std::string& entry)
    {
        return entry.substr (0, entry.find ('='));
    }
} // namespace

bool inChild()
{
    const char* running = std::getenv (marker);
    // A marker naming another test does not count, so only the test that was asked for takes the
    // child branch.
    return running != nullptr && running == currentTestName();
}

int runCurrentTest (const std::vector<Setting>& settings)
{
    const auto test = currentTestName();
    // Outside a test body there is no current test, so there is nothing to rerun.
    if (test.empty())
        return -1;

    auto all = settings;
    all.push_back ({ marker, test });
    if (std::none_of (settings.begin(), settings.end(), [] (const Setting& s) { return s.first == "XDG_DATA_HOME"; }))
        all.push_back ({ "XDG_DATA_HOME", std::nullopt });
    // A copy that inherited this run's shard would find the one test it is
    // asked for in another shard, run nothing and still exit 0.
    all.push_back ({ "GTEST_TOTAL_SHARDS", std::nullopt });
    all.push_back ({ "GTEST_SHARD_INDEX", std::nullopt });
    all.push_back ({ "GTEST_SHARD_STATUS_FILE", std::nullopt });

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        // Every inherited entry whose name appears in `all` is dropped, including those given no
        // value, which is how a Setting without a value removes a variable. The ones with values
        // are appended afterwards.
        if (std::none_of (all.begin(), all.end(), [&] (const Setting& s) { return s.first == nameOf (entry); }))
            environment.push_back (entry);
    }
    for (const auto& [name, value] : all)
        if (value.has_value())
            environment.push_back (name + "=" + *value);

    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    // A filter of the exact test name makes the child run only this test.
    std::vector<std::string> arguments { program, "--gtest_filter=" + test, "--gtest_brief=1" };

    // argv and envp point into the strings of `arguments` and `environment`, which must outlive
    // the posix_spawn call.
    std::vector<char*> argv, envp;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    pid_t child = 0;
    if (::posix_spawn (&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;

    // A whole process of this binary: its start-up as well as the test, so
    // several times the wait for a single event.
    const auto deadline = juce::Time::getMillisecondCounter() + 4 * deadlines::eventMs;
    int status = 0;
    for (;;)
    {
        // WNOHANG polls without blocking so the deadline can be checked every 10 ms; an EINTR
        // failure just retries on the next turn.
        const auto ended = ::waitpid (child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR)
            return -1;
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::kill (child, SIGKILL);
            // Reaps the killed child so it does not stay a zombie, retrying while interrupted.
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
            {
            }
            return -1;
        }
        juce::Thread::sleep (10);
    }
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

} // namespace own_process
