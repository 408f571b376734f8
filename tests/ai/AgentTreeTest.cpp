// The agent's whole process tree belongs to the run: agents that ignore
// SIGTERM, fork a child into a group of its own or into a new session leave
// nothing running after a cancel, after their own end, after the process
// that ran them quit (also in the middle of stopping the run), or after it
// was killed outright. The run's request folder goes with the tree, removed
// by whatever ended it; folders a run left behind all the same are swept at
// the next start, except those of an instance still running.

#include "ai/CodexPatchClient.h"
#include "ai/PrivateFolders.h"
#include "ai/ProcessGroup.h"
#include "tests/ai/AiFakes.h"
#include "tests/ai/AiRig.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using ai_fakes::FakeCodex;
using ai_fakes::object;
using zorlin::ai::CodexPatchClient;

namespace
{
// Set in the environment of a copy of this binary that runs one request as
// the process whose end is under test: "kill" (it is killed while the agent
// runs) or "quit" (it exits once the file named by the GO variable exists).
const char* const helperMode = "TIDEWELL_AGENT_HELPER";
const char* const helperGo = "TIDEWELL_AGENT_HELPER_GO";

template <typename Predicate>
bool within (double ms, Predicate done)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

// The agents of the table: each sleeps far longer than any test waits.
struct Agent
{
    const char* what;
    juce::var script;
};

std::vector<Agent> agents (bool answers)
{
    const auto withReply = [answers] (juce::var script) {
        if (answers)
        {
            script = ai_rig::with (script, "response", ai_rig::newRackReply());
            script = ai_rig::with (script, "sleep", 0);
        }
        return script;
    };
    const auto grandchild = [] (const char* detach) {
        return object ({ { "detach", detach }, { "ignoreTerm", true }, { "sleep", 120 } });
    };
    return {
        { "an agent that ignores SIGTERM", withReply (object ({ { "ignoreTerm", true }, { "sleep", 120 },
                                                                { "grandchild", object ({ { "ignoreTerm", true }, { "sleep", 120 } }) } })) },
        { "a child in a process group of its own", withReply (object ({ { "sleep", 120 }, { "grandchild", grandchild ("group") } })) },
        { "a child in a new session", withReply (object ({ { "sleep", 120 }, { "grandchild", grandchild ("session") } })) },
    };
}

class AgentTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::File ("/usr/local/bin/codex").existsAsFile())
            GTEST_SKIP() << "a real codex is installed in /usr/local/bin, which the client prefers to any fake";
        ASSERT_NE (runtime.folder, juce::File());
    }

    juce::StringArray requestFolders() const
    {
        juce::StringArray names;
        for (const auto& f : runtime.folder.findChildFiles (juce::File::findDirectories, false, "qvx-ai-*"))
            if (f.getFileName() != "qvx-ai-workspace")
                names.add (f.getFileName());
        return names;
    }

    // Nothing of the fake's runs is left: neither a recorded process nor any
    // process whose command line names the fake.
    static void expectNothingRunning (const FakeCodex& codex)
    {
        for (const auto pid : codex.processes())
            EXPECT_FALSE (ai_fakes::running (pid)) << "process " << pid << " of the agent's tree";
        const auto left = ai_fakes::processesNaming (codex.folder());
        EXPECT_TRUE (left.empty()) << left.size() << " processes naming the fake agent, the first " << left[0];
    }

    ai_fakes::TempFolder runtime;
    ai_fakes::ScopedEnvironment runtimeVariable { "XDG_RUNTIME_DIR", runtime.folder.getFullPathName() };
};
} // namespace

TEST_F (AgentTree, NothingOutlivesACancelOrTheAgentsOwnEnd)
{
    for (const bool answers : { false, true })
    {
        for (const auto& agent : agents (answers))
        {
            SCOPED_TRACE (juce::String (agent.what) + (answers ? ", ending by itself" : ", cancelled"));
            FakeCodex codex (agent.script);

            std::atomic<bool> stop { false };
            std::thread canceller ([&] {
                within (20000, [&] { return ! codex.records().empty(); });
                stop = ! answers;
            });
            const auto response = CodexPatchClient::request ("Make a drone.", [&stop] { return stop.load(); }, {},
                                                             "gpt-6.1-sol", { 60000, 10000 });
            canceller.join();

            EXPECT_EQ (response.error, answers ? "" : "Cancelled. Your patch is unchanged.");
            ASSERT_EQ (codex.processes().size(), 2u) << "the agent and its child were both recorded";
            // The client returns once the keeper has ended the whole tree.
            expectNothingRunning (codex);
            EXPECT_TRUE (requestFolders().isEmpty()) << requestFolders().joinIntoString (", ");
        }
    }
}

// Whoever ends the tree removes the folder with it: end() returns with
// nothing of the run left, while the reply of an agent that ended by
// itself is still there to read until then.
TEST_F (AgentTree, TheRequestFolderGoesWithTheTree)
{
    using zorlin::ai::ProcessGroup;
    for (const bool answers : { false, true })
    {
        for (const auto& agent : agents (answers))
        {
            SCOPED_TRACE (juce::String (agent.what) + (answers ? ", ending by itself" : ", stopped"));
            FakeCodex codex (agent.script);
            const auto folder = zorlin::ai::privateFolders::makeTemporary (runtime.folder);
            ASSERT_NE (folder, juce::File());
            const auto prompt = folder.getChildFile ("prompt.txt");
            const auto reply = folder.getChildFile ("response.json");
            ASSERT_TRUE (prompt.replaceWithText ("Make a drone."));

            ProcessGroup group;
            ASSERT_TRUE (group.start ({ { codex.program().getFullPathName(), "exec", "--output-last-message", reply.getFullPathName() },
                                        prompt.getFullPathName(), folder.getChildFile ("process.log").getFullPathName(),
                                        folder.getFullPathName() }));
            ASSERT_TRUE (within (30000, [&] { return codex.processes().size() == 2; }))
                << "waiting for the agent to record itself and its child";
            if (answers)
            {
                ASSERT_TRUE (within (30000, [&] { return group.poll() != ProcessGroup::State::running; }))
                    << "waiting for the agent to end by itself";
                EXPECT_TRUE (reply.existsAsFile()) << "the reply is kept until the tree is ended";
            }

            group.end();
            EXPECT_FALSE (folder.exists()) << "the request folder outlived end()";
            expectNothingRunning (codex);
        }
    }
}

// The process under test in the next test: a copy of this binary that runs
// one request, with the fake agent and the runtime folder of the test that
// started it (so no fixture of its own). Skipped in an ordinary run.
TEST (AgentTreeHelper, RunsOneRequest)
{
    const auto* mode = std::getenv (helperMode);
    if (mode == nullptr)
        GTEST_SKIP() << "only run as the helper of TheTreeDiesWithTheProcessThatRanIt";

    const juce::String how (mode);
    if (how == "kill")
    {
        CodexPatchClient::request ("Make a drone.", [] { return false; }, {}, "gpt-6.1-sol", { 600000, 10000 });
        return;
    }

    // A quit while a request runs on a worker, the way the app quits with a
    // run still going: the process exits without waiting for it. With
    // "cancel" the run is told to stop first, as the app's quit tells it,
    // and the process exits once the end of the tree is under way (a member
    // that ignores SIGTERM has had it), before the tree is gone.
    const juce::File go (std::getenv (helperGo));
    const bool stops = how == "cancel";
    std::thread ([go, stops] {
        CodexPatchClient::request ("Make a drone.", [go, stops] { return stops && go.exists(); }, {}, "gpt-6.1-sol",
                                   { 600000, 10000 });
    }).detach();
    within (60000, [&] { return go.exists(); });
    if (stops)
    {
        const auto terms = CodexPatchClient::executable().getSiblingFile ("terms.log");
        within (60000, [&] { return terms.existsAsFile(); });
    }
    std::exit (0);
}

TEST_F (AgentTree, TheTreeDiesWithTheProcessThatRanIt)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    ai_fakes::TempFolder signals;
    const auto go = signals.folder.getChildFile ("go");
    const ai_fakes::ScopedEnvironment goVariable (helperGo, go.getFullPathName());
    // The helper runs its one test whichever shard of the suite this process
    // is: it would inherit the shard and, in any but the first, run nothing.
    const ai_fakes::ScopedEnvironment noShards ("GTEST_TOTAL_SHARDS", std::nullopt);
    const ai_fakes::ScopedEnvironment noShardIndex ("GTEST_SHARD_INDEX", std::nullopt);

    for (const juce::String how : { "kill", "quit", "cancel" })
    {
        for (const auto& agent : agents (false))
        {
            SCOPED_TRACE (juce::String (agent.what) + ", the process "
                          + (how == "kill" ? "killed" : how == "quit" ? "quitting" : "quitting while it stops the run"));
            go.deleteFile();
            FakeCodex codex (agent.script);
            const ai_fakes::ScopedEnvironment modeVariable (helperMode, how);

            juce::ChildProcess helper;
            ASSERT_TRUE (helper.start (juce::StringArray { self.getFullPathName(), "--gtest_filter=AgentTreeHelper.RunsOneRequest" }, 0));
            ASSERT_TRUE (within (30000, [&] { return codex.processes().size() == 2; }))
                << "waiting for the helper's agent to record itself and its child";
            ASSERT_EQ (requestFolders().size(), 1) << "the run's request folder";

            if (how == "kill")
                helper.kill();   // SIGKILL
            else
                go.create();
            EXPECT_TRUE (helper.waitForProcessToFinish (30000)) << "waiting for the helper to end";

            // The keeper notices the app is gone, ends the tree and tidies.
            EXPECT_TRUE (within (20000, [&] {
                for (const auto pid : codex.processes())
                    if (ai_fakes::running (pid))
                        return false;
                return ai_fakes::processesNaming (codex.folder()).empty();
            })) << "waiting for every process of the agent's tree to end";
            expectNothingRunning (codex);
            EXPECT_TRUE (within (10000, [&] { return requestFolders().isEmpty(); }))
                << "waiting for the request folder to go: " << requestFolders().joinIntoString (", ");
        }
    }
}

// What the sweep at start finds: folders of runs whose app is gone go, the
// rest stays.
TEST_F (AgentTree, TheSweepAtStartRemovesOnlyFoldersOfAppsThatAreGone)
{
    namespace folders = zorlin::ai::privateFolders;

    const auto gone = ai_fakes::goneOwner();
    ASSERT_TRUE (gone.isNotEmpty());
    const ai_fakes::OtherProcess other;
    ASSERT_TRUE (other.owner.isNotEmpty());

    const auto ours = folders::makeTemporary (runtime.folder);
    ASSERT_NE (ours, juce::File());
    ASSERT_TRUE (ours.getChildFile ("prompt.txt").replaceWithText ("a prompt"));

    struct Case
    {
        const char* why;
        juce::String owner;    // "-" for no owner file
        double ageMinutes;
        bool removed;
    };
    const Case cases[] {
        { "owner gone", gone, 0, true },
        { "owner's pid reused by another process", juce::String ((int) ::getpid()) + " 1", 0, true },
        { "owner unreadable", "nonsense", 0, true },
        { "owner empty", "", 0, true },
        { "no owner, two minutes old", "-", 2, true },
        { "no owner, just made", "-", 0, false },
        { "owner another instance still running", other.owner, 0, false },
    };

    std::vector<juce::File> made;
    for (const auto& c : cases)
    {
        const auto folder = folders::makeTemporary (runtime.folder);
        ASSERT_NE (folder, juce::File());
        folder.getChildFile ("prompt.txt").replaceWithText ("a prompt");
        if (c.owner == "-")
            folder.getChildFile ("owner").deleteFile();
        else
            folder.getChildFile ("owner").replaceWithText (c.owner);
        folder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (c.ageMinutes));
        made.push_back (folder);
    }

    // Not request folders of ours, whatever their names say.
    const auto workspace = runtime.folder.getChildFile ("qvx-ai-workspace");
    ASSERT_TRUE (folders::prepare (workspace));
    const auto target = runtime.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (target.getChildFile ("owner").replaceWithText ("nonsense"));
    const auto link = runtime.folder.getChildFile ("qvx-ai-linked");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto open = runtime.folder.getChildFile ("qvx-ai-opened");
    ASSERT_TRUE (open.createDirectory());
    ::chmod (open.getFullPathName().toRawUTF8(), 0755);

    EXPECT_EQ (folders::removeStale (runtime.folder), 5);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ (made[i].exists(), ! cases[i].removed) << cases[i].why;
    EXPECT_TRUE (ours.getChildFile ("prompt.txt").existsAsFile()) << "this running process's folder is kept";
    EXPECT_TRUE (workspace.isDirectory());
    EXPECT_TRUE (target.getChildFile ("owner").existsAsFile()) << "a link is not followed";
    EXPECT_TRUE (open.isDirectory()) << "a folder that is not private is not ours";
}
