#pragma once

// A test that needs the environment as a fresh process reads it. GLib reads
// HOME and XDG_DATA_HOME once, at their first use in a process, and keeps
// them; a test that changes them after that is not heard. Such a test runs
// its body again in a new process of this test binary, where the changed
// variables are in place before anything reads them:
//
//     if (! own_process::inChild())
//     {
//         EXPECT_EQ (own_process::runCurrentTest ({ { "HOME", home } }), 0);
//         return;
//     }
//     ... the body, in the new process ...
//
// The new process runs only this test; its output goes to this one's.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace own_process
{

// A variable to set for the new process, or, without a value, to remove.
using Setting = std::pair<std::string, std::optional<std::string>>;

// True in the process runCurrentTest started for the test now running.
bool inChild();

// Runs the test now running in a new process of this binary, its
// environment this one's with `settings` applied and XDG_DATA_HOME removed
// unless `settings` gives it (a developer's own would lead to their own
// files). Returns the process's exit code once it ended: 0 when the test
// passed. -1 when it could not be started, ended by a signal or did not end
// within a wide deadline (it is killed then).
int runCurrentTest (const std::vector<Setting>& settings);

} // namespace own_process
