// Copies of the app on one account each take their own number: the first
// keeps the shared settings, every other one a file of its own, and a
// number comes free as soon as its copy ends.

#include "app/InstanceLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

TEST (InstanceLock, EachCopyTakesTheLowestFreeNumberAndAnEndedCopyFreesIt)
{
    juce::TemporaryFile folder;
    const auto dir = folder.getFile().getChildFile ("settings");

    auto first = std::make_unique<zorlin::InstanceLock> (dir, "Tidewell");
    auto second = std::make_unique<zorlin::InstanceLock> (dir, "Tidewell");
    auto third = std::make_unique<zorlin::InstanceLock> (dir, "Tidewell");
    EXPECT_EQ (first->number(), 1);
    EXPECT_EQ (second->number(), 2);
    EXPECT_EQ (third->number(), 3);
    EXPECT_TRUE (dir.getChildFile ("Tidewell-2.lock").existsAsFile());

    second.reset();
    EXPECT_EQ (zorlin::InstanceLock (dir, "Tidewell").number(), 2) << "the freed number is taken again";

    // Another process sees the same claims, and its end, even a crash,
    // gives its number back.
    first.reset();
    const std::string lockPath = dir.getChildFile ("Tidewell.lock").getFullPathName().toStdString();
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Only system calls after a fork; the lock is left to the exit.
        const int d = ::open (lockPath.c_str(), O_RDWR);
        ::_exit (d >= 0 && ::flock (d, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child took number 1";
    EXPECT_EQ (zorlin::InstanceLock (dir, "Tidewell").number(), 1);

    folder.getFile().deleteRecursively();
}

TEST (InstanceLock, WithoutAFolderForLocksTheCopyIsTheFirst)
{
    // A regular file where the folder should be: no lock can be taken.
    juce::TemporaryFile blocker;
    ASSERT_TRUE (blocker.getFile().replaceWithText ("x"));
    EXPECT_EQ (zorlin::InstanceLock (blocker.getFile(), "Tidewell").number(), 1);
}
