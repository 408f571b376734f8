// The agent client against a fake "codex" first on PATH: what the agent gets
// (arguments, standard input, files and folders), what the user is told for
// each way a run can end, and that no process of a run outlives it.

#include "ai/CodexPatchClient.h"
#include "ai/Prompt.h"
#include "tests/ai/AiFakes.h"
#include "tests/ai/AiRig.h"
#include "tests/support/Deadlines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using ai_fakes::FakeCodex;
using ai_fakes::object;
using zorlin::ai::CodexPatchClient;

namespace
{
const CodexPatchClient::Cancel never = [] { return false; };
const juce::String noPatch ("Codex did not return a completed patch. Your prompt is saved; try Generate again.");
const juce::String tooLong ("Codex took too long. Try a shorter request.");
const juce::String needsSignIn ("Codex needs a sign-in. Run codex login in Terminal, then check again.");
const juce::String checkStopped ("Connection check cancelled or timed out.");

// Permission bits of a path, including the setuid, setgid and sticky bits kept by the 07777 mask,
// or -1 when it cannot be read. lstat is used so that a symbolic link reports its own mode, not
// its target's.
int modeOf (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

// Hex of the text's UTF-8 bytes with no separators (group size 0). This is the form in which these
// tests compare what the fake recorded for standard input and for the schema file.
juce::String hexOf (const juce::String& text)
{
    return juce::String::toHexString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), 0);
}

// The folders a test run of the client may use: a fresh runtime folder (the
// request folders and the workspace go there), and nothing of the user's.
class CodexClient : public ::testing::Test
{
protected:
    // Skip when /usr/local/bin/codex exists: the client would pick it over the fake on PATH, and
    // the tests would then drive a real agent.
    void SetUp() override
    {
        if (juce::File ("/usr/local/bin/codex").existsAsFile())
            GTEST_SKIP() << "a real codex is installed in /usr/local/bin, which the client prefers to any fake";
        ASSERT_NE (runtime.folder, juce::File());
    }

    // Every request folder must be gone after each test, whether the run succeeded, failed or was
    // cancelled. The workspace is excluded because the client keeps it.
    void TearDown() override
    {
        EXPECT_TRUE (leftovers().isEmpty()) << "request folders left behind: " << leftovers().joinIntoString (", ");
    }

    // Names of the qvx-ai-* folders directly inside the runtime folder, without searching
    // subfolders, less the kept workspace.
    juce::StringArray leftovers() const
    {
        juce::StringArray names;
        for (const auto& f : runtime.folder.findChildFiles (juce::File::findDirectories, false, "qvx-ai-*"))
            if (f.getFileName() != "qvx-ai-workspace")
                names.add (f.getFileName());
        return names;
    }

    juce::File workspace() const
    {
        return runtime.folder.getChildFile ("qvx-ai-workspace");
    }

    // One request with a fixed prompt and model, so tests vary only cancel, progress and limits.
    // Default Limits apply unless a test passes its own.
    static CodexPatchClient::Response run (const CodexPatchClient::Cancel& cancel = never,
                                           const CodexPatchClient::ProgressCallback& progress = {},
                                           CodexPatchClient::Limits limits = {})
    {
        return CodexPatchClient::request ("Make a drone.", cancel, progress, "gpt-6.1-sol", limits);
    }

    // Declared before runtimeVariable so its path exists when the variable is set. Members are
    // destroyed in reverse order, so XDG_RUNTIME_DIR is restored before this folder goes.
    ai_fakes::TempFolder runtime;
    ai_fakes::ScopedEnvironment runtimeVariable { "XDG_RUNTIME_DIR", runtime.folder.getFullPathName() };
};

// A fake script that exits with the given code after writing the given lines. The tests use it to
// stand for each way an agent run can fail.
juce::var exitWith (int code, const juce::StringArray& lines = {})
{
    return object ({ { "exit", code }, { "lines", lines } });
}
} // namespace

TEST_F (CodexClient, TheAgentGetsItsArgumentsThePromptAndTheSchemaInPrivateFiles)
{
    FakeCodex codex (object ({ { "response", ai_rig::newRackReply() } }));

    // The prompt mixes LF and CRLF endings so that the standard input check below shows how each
    // is normalised.
    const auto response = CodexPatchClient::request ("Line one\nline two\r\nline three\n", never, {}, "gpt-5.6-terra");
    EXPECT_EQ (response.error, "");
    EXPECT_EQ (response.patch["name"].toString(), "Test Tone");

    const auto records = codex.records();
    ASSERT_EQ (records.size(), 1u);
    const auto& r = records[0];

    juce::StringArray argv;
    for (const auto& a : *r["argv"].getArray())
        argv.add (a.toString());
    // There are 66 arguments. The 11 leading flags and values come first. Then -C, --output-schema
    // and --output-last-message with their paths bring it to 17, four -c pairs to 25, and --model
    // and its value to 27. The 18 --disable pairs bring it to 63, and --enable, its feature and
    // "-" to 66. Index 14 is the schema path, so its parent is the request folder.
    ASSERT_EQ (argv.size(), 66);
    const auto folder = juce::File (argv[14]).getParentDirectory();
    EXPECT_TRUE (folder.getFileName().startsWith ("qvx-ai-"));
    // The request folder is made directly in the runtime folder named by XDG_RUNTIME_DIR.
    EXPECT_EQ (folder.getParentDirectory(), runtime.folder);

    juce::StringArray expected { "--no-daemon", "exec", "--json", "--ignore-user-config", "--ignore-rules", "--ephemeral",
                                 "--skip-git-repo-check", "--sandbox", "read-only", "--color", "never",
                                 "-C", workspace().getFullPathName(),
                                 "--output-schema", folder.getChildFile ("schema.json").getFullPathName(),
                                 "--output-last-message", folder.getChildFile ("response.json").getFullPathName(),
                                 "-c", "approval_policy=\"never\"", "-c", "web_search=\"disabled\"",
                                 "-c", "project_doc_max_bytes=0", "-c", "model_reasoning_effort=\"low\"",
                                 "--model", "gpt-5.6-terra" };
    // Each listed feature adds its own "--disable" pair, in this order.
    for (const auto* feature : { "shell_tool", "unified_exec", "shell_snapshot", "apps", "plugins", "hooks", "computer_use",
                                 "browser_use", "browser_use_external", "in_app_browser", "image_generation", "view_image",
                                 "memories", "multi_agent", "multi_agent_v2", "goals", "code_mode_host",
                                 "skill_mcp_dependency_install" })
        expected.addArray (juce::StringArray { "--disable", feature });
    expected.addArray (juce::StringArray { "--enable", "skip_host_skill_discovery", "-" });
    EXPECT_EQ (argv, expected);
    // The recorded argv leaves out the program, so index 25 here is position 26 when the program
    // counts as 0.
    EXPECT_EQ (argv[25], "--model") << "the model at 26-27 counting the program as 0";

    // Each bare LF becomes CRLF and an existing CRLF is not doubled. So "Line one\nline
    // two\r\nline three\n" arrives as "Line one\r\nline two\r\nline three\r\n".
    EXPECT_EQ (r["stdin"].toString(), hexOf ("Line one\r\nline two\r\nline three\r\n")) << "CRLF only, no BOM";
    // The schema file gets the same line-ending treatment as the prompt. Its byte count pins the
    // schema text itself, so any edit to the schema shows up here.
    const auto schema = juce::String::fromUTF8 (zorlin::ai::replySchema).replace ("\n", "\r\n");
    EXPECT_EQ (schema.getNumBytesAsUTF8(), 943u);
    EXPECT_EQ (r["schema"].toString(), hexOf (schema));

    // Modes the fake saw while it ran: the log file is owner-only 0600, and the request folder and
    // the workspace are owner-only 0700.
    const auto* modes = r["modes"].getDynamicObject();
    ASSERT_NE (modes, nullptr);
    EXPECT_EQ ((int) modes->getProperty ("log"), 0600);
    EXPECT_EQ ((int) modes->getProperty (juce::Identifier (folder.getFullPathName())), 0700) << "while the agent runs";
    EXPECT_EQ ((int) modes->getProperty (juce::Identifier (workspace().getFullPathName())), 0700);

    // After the run the request folder is removed, while the workspace stays at 0700.
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (modeOf (workspace()), 0700) << "the workspace is kept";
}

TEST_F (CodexClient, WithoutARuntimeFolderThePrivateFoldersLiveInTheCacheFolder)
{
    ai_fakes::TempFolder cache;
    // With XDG_RUNTIME_DIR unset, the client falls back to a Tidewell folder under XDG_CACHE_HOME.
    // It makes that folder 0700, along with the workspace inside it.
    const ai_fakes::ScopedEnvironment noRuntime ("XDG_RUNTIME_DIR", std::nullopt);
    const ai_fakes::ScopedEnvironment cacheHome ("XDG_CACHE_HOME", cache.folder.getFullPathName());
    FakeCodex codex (object ({ { "response", ai_rig::newRackReply() } }));

    EXPECT_EQ (run().error, "");
    const auto own = cache.folder.getChildFile ("Tidewell");
    EXPECT_EQ (modeOf (own), 0700);
    EXPECT_EQ (modeOf (own.getChildFile ("qvx-ai-workspace")), 0700);
    ASSERT_EQ (codex.records().size(), 1u);
    // argv entry 14 is the schema path, as in the test above, so its parent is the request folder.
    const auto requestFolder = juce::File (codex.records()[0]["argv"][14].toString()).getParentDirectory();
    EXPECT_EQ (requestFolder.getParentDirectory(), own);
    EXPECT_FALSE (requestFolder.exists());
    EXPECT_FALSE (workspace().exists()) << "nothing went to the runtime folder";
}

TEST_F (CodexClient, NothingStartsWithoutAModelAnAgentOrAPrivateWorkspace)
{
    FakeCodex codex (object ({ { "response", ai_rig::newRackReply() } }));

    // "gpt-7" is not a supported model, so the request fails before any folder is made or any
    // process started.
    EXPECT_EQ (CodexPatchClient::request ("p", never, {}, "gpt-7").error,
               "Choose a supported model in AI Beta before generating.");
    EXPECT_FALSE (workspace().exists()) << "no folder made";

    // The workspace a link, readable by others, or someone else's.
    ai_fakes::TempFolder elsewhere;
    // Each case spoils the workspace in one way. spoil returns false when that setup could not be
    // made, and the case is then reported as skipped.
    struct Case
    {
        const char* why;
        std::function<bool()> spoil;
    };
    const auto path = workspace().getFullPathName();
    const Case cases[] {
        { "a link to another folder", [&] { return elsewhere.folder.createSymbolicLink (workspace(), true); } },
        { "mode 0755", [&] { return workspace().createDirectory() && ::chmod (path.toRawUTF8(), 0755) == 0; } },
        { "another owner", [&] {
              // Handing the folder to uid and gid 65534 needs root, so this case yields false
              // unless the effective user is root.
              return ::geteuid() == 0 && workspace().createDirectory() && ::chmod (path.toRawUTF8(), 0700) == 0
                     && ::chown (path.toRawUTF8(), 65534, 65534) == 0;
          } },
    };
    for (const auto& c : cases)
    {
        // Whatever the previous case left, a link or a folder, is removed first, so each case
        // starts with no workspace.
        SCOPED_TRACE (c.why);
        ::unlink (path.toRawUTF8());
        ::rmdir (path.toRawUTF8());
        if (! c.spoil())
        {
            std::cout << "[ SKIPPED  ] " << c.why << ": needs root to give a folder away\n";
            continue;
        }
        // The client must refuse the spoiled workspace and report it, rather than use it.
        EXPECT_EQ (run().error, "Could not prepare the AI workspace.");
        // In the link case, a client working through the link would reach the target; the target's
        // mode must stay as it was created.
        EXPECT_EQ (modeOf (elsewhere.folder), 0700) << "the link's target was left alone";
    }
    ::unlink (path.toRawUTF8());
    ::rmdir (path.toRawUTF8());
    // None of the refused runs started the agent.
    EXPECT_EQ (codex.records().size(), 0u) << "nothing was started";

    // An agent that cannot be run.
    ::chmod (codex.program().getFullPathName().toRawUTF8(), 0644);
    // With the fake's execute bit removed just above, both a request and the sign-in check report
    // that the agent could not be started, each in its own wording.
    EXPECT_EQ (run().error, "Could not start Codex. Check its installation.");
    EXPECT_EQ (CodexPatchClient::checkConnection (never), "Could not start Codex.");
}

TEST_F (CodexClient, OnlyAbsolutePathEntriesAreSearched)
{
    ai_fakes::TempFolder current;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The working directory moves into a fresh folder so that relative PATH entries resolve there.
    // It is restored after the block.
    ASSERT_TRUE (current.folder.setAsCurrentWorkingDirectory());
    {
        // A codex in a relative PATH entry, and another beside the app.
        FakeCodex codex (object ({ { "response", ai_rig::newRackReply() } }));
        ASSERT_TRUE (current.folder.getChildFile ("bin").createDirectory());
        ASSERT_TRUE (codex.program().copyFileTo (current.folder.getChildFile ("bin/codex")));
        ASSERT_TRUE (codex.program().copyFileTo (current.folder.getChildFile ("codex")));
        // PATH becomes a relative entry, an empty entry, "." and an absolute folder holding no
        // codex. The copies in bin/ and in the working directory are reachable only through the
        // relative entries, so neither may be found.
        const ai_fakes::ScopedEnvironment path ("PATH", "bin::.:" + ai_fakes::TempFolder().folder.getFullPathName());

        // With no executable found, both calls fail with install messages and no process is
        // recorded.
        EXPECT_EQ (CodexPatchClient::executable(), juce::File());
        EXPECT_EQ (run().error, "Install Codex CLI, run codex login, then try again.");
        EXPECT_EQ (CodexPatchClient::checkConnection (never), "Install Codex CLI and run codex login in Terminal.");
        EXPECT_EQ (codex.records().size(), 0u);
    }
    // The directory is restored before the next fake is made. That fake's own folder is first on
    // PATH, so executable() resolves to it.
    previous.setAsCurrentWorkingDirectory();

    FakeCodex codex (object ({}));
    EXPECT_EQ (CodexPatchClient::executable(), codex.program());
}

TEST_F (CodexClient, EachWayARunEndsGivesItsMessage)
{
    struct Case
    {
        const char* why;
        juce::var script;
        juce::String message;
    };
    // One case per way a run ends. The script sets the agent's exit code, its output lines and the
    // response file it writes; message is what the user sees, and empty means success. A bare
    // "error: model" line falls back to noPatch. An exit-1 run with a valid response is also no
    // success.
    const Case cases[] {
        { "usage limit", exitWith (1, { R"({"type":"turn.failed","error":{"message":"You hit your usage limit."}})" }),
          "Codex reported a usage limit. Check your Codex account and try later." },
        { "stream disconnected", exitWith (1, { "ERROR: stream disconnected before completion" }),
          "The Codex connection was interrupted. Your sign-in may still be valid; try Generate again." },
        { "model not found", exitWith (1, { R"({"type":"error","message":"model gpt-6-luna not found"})" }),
          "The selected model is unavailable for this Codex account. Choose another model and generate again." },
        { "the word model alone", exitWith (1, { "error: model" }), noPatch },
        { "an old agent", exitWith (2, { "error: unexpected argument '--ignore-user-config' found" }),
          "This beta needs a newer Codex CLI with --ignore-user-config and structured output support." },
        { "not signed in", exitWith (1, { "ERROR: 401 Unauthorized" }),
          "Codex could not authenticate this request. Check connection; if it still fails, run codex login in Terminal." },
        { "exit 0 without response.json", exitWith (0, { "done" }), noPatch },
        { "exit 1 with a good response.json", ai_rig::with (exitWith (1), "response", ai_rig::newRackReply()), noPatch },
        { "response.json of 524,289 bytes", ai_rig::with (exitWith (0), "responseSize", 524289), "Codex returned an oversized patch." },
        { "an array", ai_rig::with (exitWith (0), "response", "[1]"), "Codex returned an unreadable patch. Try again." },
        { "not JSON", ai_rig::with (exitWith (0), "response", "Sure! Here it is."), "Codex returned an unreadable patch. Try again." },
        { "prose after the object", ai_rig::with (exitWith (0), "response", ai_rig::newRackReply() + " ok"),
          "Codex returned an unreadable patch. Try again." },
        { "broken UTF-8", ai_rig::with (exitWith (0), "responseHex", "7b226e616d65223a22ff227d"),
          "Codex returned an unreadable patch. Try again." },
        { "nested 100,000 deep",
          ai_rig::with (exitWith (0), "response", juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000)),
          "Codex returned an unreadable patch. Try again." },
        { "an object that fails expansion", ai_rig::with (exitWith (0), "response", R"({"modules":{}})"), "Invalid patch table." },
        { "a good reply", ai_rig::with (exitWith (0), "response", ai_rig::newRackReply()), {} },
    };

    FakeCodex codex (object ({}));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // One fake serves every case and only its script changes, so each run adds exactly one
        // record.
        codex.setScript (c.script);
        const auto response = run();
        EXPECT_EQ (response.error, c.message);
        // A patch is returned exactly when there is no error message.
        EXPECT_EQ (response.patch.isVoid(), c.message.isNotEmpty());
    }
    // One record per case shows that each case started the agent once.
    EXPECT_EQ (codex.records().size(), std::size (cases));
}

TEST_F (CodexClient, ARunPastItsDeadlineOrFloodingItsLogIsStopped)
{
    // The agent would sleep far longer than any wait below: only the limit
    // or the flood's check can end these runs in time.
    FakeCodex codex (object ({ { "sleep", 300 } }));
    // Both limits are 2000 ms, so whichever of them governs a request ends this one at two
    // seconds.
    const CodexPatchClient::Limits limits { 2000, 2000 };

    auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (run (never, {}, limits).error, tooLong);
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    // The run must end no earlier than the limit and not much later; deadlines::eventMs is the
    // slack allowed for noticing it.
    EXPECT_GE (took, 2000.0);
    EXPECT_LT (took, 2000.0 + deadlines::eventMs) << "the time limit did not end the run";

    // The fake writes its flood and then sleeps. With default limits, only the client's check on
    // output size can end the run this soon, and it reports the same tooLong message.
    codex.setScript (object ({ { "flood", 4194305 + 65536 }, { "sleep", 300 } }));
    start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (run().error, tooLong);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) deadlines::eventMs) << "the flood did not end the run";

    // Every process the fake recorded must have ended, not only the one the client started.
    for (const auto pid : codex.processes())
        EXPECT_FALSE (ai_fakes::running (pid));
}

TEST_F (CodexClient, ACancelEndsEveryProcessOfTheRunEvenThoseIgnoringSigterm)
{
    struct Case
    {
        const char* why;
        bool leaderIgnores;
    };
    // The grandchild ignores SIGTERM in both cases, and the cancel must still end it. This must
    // hold whether or not the leader ignores SIGTERM too.
    for (const auto& c : { Case { "leader and grandchild ignore SIGTERM", true }, Case { "only the grandchild ignores it", false } })
    {
        SCOPED_TRACE (c.why);
        FakeCodex codex (object ({ { "sleep", 300 }, { "ignoreTerm", c.leaderIgnores },
                                   { "grandchild", object ({ { "ignoreTerm", true }, { "sleep", 300 } }) } }));

        std::atomic<bool> stop { false };
        std::atomic<double> cancelledAt { 0.0 };
        // The canceller waits up to eventMs for the fake's first record. It then waits 100 ms more
        // so the grandchild exists before stop is set.
        std::thread canceller ([&] {
            // Once the agent has started its grandchild.
            const auto end = juce::Time::getMillisecondCounterHiRes() + deadlines::eventMs;
            while (codex.records().empty() && juce::Time::getMillisecondCounterHiRes() < end)
                juce::Thread::sleep (10);
            juce::Thread::sleep (100);
            // The time is stored before stop, so the main thread measures from a moment no later
            // than the cancel itself.
            cancelledAt = juce::Time::getMillisecondCounterHiRes();
            stop = true;
        });
        // The client polls this Cancel, which turns true only once the canceller sets stop.
        const auto response = run ([&stop] { return stop.load(); });
        const auto returnedAt = juce::Time::getMillisecondCounterHiRes();
        canceller.join();

        EXPECT_EQ (response.error, "Cancelled. Your patch is unchanged.");
        EXPECT_LT (returnedAt - cancelledAt.load(), (double) deadlines::eventMs) << "the cancel did not end the run";
        const auto pids = codex.processes();
        // The fake recorded two pids, one for the leader and one for the grandchild.
        ASSERT_EQ (pids.size(), 2u);
        for (const auto pid : pids)
            EXPECT_FALSE (ai_fakes::running (pid)) << pid;
    }
}

TEST_F (CodexClient, WhatTheAgentLeftRunningIsStoppedWhenItEnds)
{
    // The agent succeeds while its grandchild would sleep 30 s; a successful run must not leave
    // the grandchild behind.
    FakeCodex codex (object ({ { "response", ai_rig::newRackReply() }, { "grandchild", object ({ { "sleep", 30 } }) } }));
    EXPECT_EQ (run().error, "");
    const auto pids = codex.processes();
    ASSERT_EQ (pids.size(), 2u);
    // The second recorded pid is the grandchild.
    EXPECT_FALSE (ai_fakes::running (pids[1])) << "the grandchild outlived the run";
}

TEST_F (CodexClient, APollThatFailsEndsTheGroupAndIsNoSuccess)
{
    // With SIGCHLD ignored the system collects the agent itself, and the
    // client's next poll fails: neither an exit code nor the agent's state
    // is known any more.
    FakeCodex codex (object ({ { "response", ai_rig::newRackReply() }, { "grandchild", object ({ { "sleep", 30 } }) } }));
    // SIGCHLD is set to SIG_IGN only around this one run, and the previous action is restored
    // right after, so other tests keep normal child handling.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ (::sigaction (SIGCHLD, &ignore, &previous), 0);
    const auto response = run();
    ::sigaction (SIGCHLD, &previous, nullptr);

    // The fake wrote a good response, yet without a known exit status the run counts as no
    // success.
    EXPECT_EQ (response.error, noPatch);
    const auto pids = codex.processes();
    ASSERT_EQ (pids.size(), 2u);
    EXPECT_FALSE (ai_fakes::running (pids[1])) << "the grandchild outlived the run";
}

TEST_F (CodexClient, ProgressCountsSecondsAndTheTimeSinceOutput)
{
    struct Case
    {
        const char* why;
        juce::var script;
        bool talks;
    };
    juce::StringArray lines;
    for (int i = 0; i < 8; ++i)
        lines.add ("{\"type\":\"item\",\"n\":" + juce::String (i) + "}");
    const Case cases[] {
        { "a line every 300 ms for 2.5 s", object ({ { "lines", lines }, { "lineInterval", 0.3 }, { "sleep", 0.1 } }), true },
        { "silent for 2.5 s", object ({ { "sleep", 2.5 } }), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        FakeCodex codex (c.script);
        std::vector<CodexPatchClient::Progress> reports;
        // Progress reports are collected on the calling side; the response itself is not checked
        // here.
        run (never, [&reports] (const CodexPatchClient::Progress& p) { reports.push_back (p); });

        // The run lasts 2.5 s after the agent starts, and starting it takes
        // longer on a busy machine: three reports at least, one a second.
        ASSERT_GE (reports.size(), 3u);
        bool talked = false;
        for (size_t i = 0; i < reports.size(); ++i)
        {
            const auto& r = reports[i];
            // Reports come one a second from zero, so the i-th report has elapsed i.
            EXPECT_EQ (r.elapsed, (int) i);
            EXPECT_TRUE (r.sawOutput || ! talked) << "output once seen stays seen";
            talked = talked || r.sawOutput;
            // Once output was seen, idle (seconds since the last line) stays at 1 or less, because
            // lines arrive every 0.3 s.
            if (c.talks && talked)
                EXPECT_LE (r.idle, 1) << "a line came within the last second";
            if (! c.talks)
            {
                // With no output, idle counts from the start, so it equals elapsed.
                EXPECT_EQ (r.idle, r.elapsed);
                EXPECT_FALSE (r.sawOutput);
            }
        }
        EXPECT_EQ (talked, c.talks);
    }
}

TEST_F (CodexClient, TheSignInCheckNeedsExitZeroAndALineThatSaysLoggedIn)
{
    struct Case
    {
        const char* why;
        juce::var login;
        juce::String message;
    };
    // A sign-in passes for "Logged in as", "logged in using" in either letter case, or such a line
    // after other output. "Not logged in" fails. So does exit 1, even with an accepted line, and
    // so does no output at all.
    const Case cases[] {
        { "logged in as a user", object ({ { "output", "Logged in as tester\n" } }), {} },
        { "logged in with a key", object ({ { "output", "logged in using an API key\n" } }), {} },
        { "on a later line", object ({ { "output", "Checking...\nLogged in using ChatGPT\n" } }), {} },
        { "not logged in", object ({ { "output", "Not logged in\n" } }), needsSignIn },
        { "logged in, but exit 1", object ({ { "output", "Logged in as tester\n" }, { "exit", 1 } }), needsSignIn },
        { "no output", object ({}), needsSignIn },
    };

    FakeCodex codex (object ({}));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        codex.setScript (object ({ { "login", c.login } }));
        EXPECT_EQ (CodexPatchClient::checkConnection (never), c.message);
    }
    const auto records = codex.records();
    ASSERT_EQ (records.size(), std::size (cases));
    // The check runs the agent with exactly "login status" as its arguments.
    EXPECT_EQ (records[0]["argv"].size(), 2);
    EXPECT_EQ (records[0]["argv"][0].toString() + " " + records[0]["argv"][1].toString(), "login status");

    // A check that hangs, past its limit or until cancelled.
    codex.setScript (object ({ { "login", object ({ { "output", "Logged in" }, { "sleep", 300 } }) } }));
    auto start = juce::Time::getMillisecondCounterHiRes();
    // With limits {180000, 1000}, the login that sleeps 300 s must end within about a second. So
    // the 1000 ms value is what bounds a check here.
    EXPECT_EQ (CodexPatchClient::checkConnection (never, { 180000, 1000 }), checkStopped);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0 + deadlines::eventMs) << "the check's limit did not end it";

    std::atomic<bool> stop { false };
    std::thread canceller ([&stop] {
        juce::Thread::sleep (300);
        stop = true;
    });
    // A timeout and a cancel both give the same checkStopped message.
    start = juce::Time::getMillisecondCounterHiRes();
    // A limit far beyond the wait below: only the cancel can end the check.
    EXPECT_EQ (CodexPatchClient::checkConnection ([&stop] { return stop.load(); }, { 180000, 120000 }), checkStopped);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 300.0 + deadlines::eventMs) << "the cancel did not end the check";
    canceller.join();

    // The hung login processes from both checks must be gone.
    for (const auto pid : codex.processes())
        EXPECT_FALSE (ai_fakes::running (pid)) << pid;
}

TEST (CodexFailureMessage, TheFirstMatchingRuleOfTheGatheredErrorsWins)
{
    struct Case
    {
        const char* why;
        const char* log;
        const char* message;
    };
    // failureMessage takes a whole log and returns the message of the first rule that matches
    // among the lines it gathers. An empty log, or no gathered line, gives noPatch.
    const char* const auth = "Codex could not authenticate this request. Check connection; if it still fails, run codex login in Terminal.";
    const char* const usage = "Codex reported a usage limit. Check your Codex account and try later.";
    const char* const model = "The selected model is unavailable for this Codex account. Choose another model and generate again.";
    const char* const interrupted = "The Codex connection was interrupted. Your sign-in may still be valid; try Generate again.";
    // Per the cases, these lines are gathered: JSON events of type error or turn.failed that carry
    // a message, lines beginning "error:" in any letter case, and a line with ERROR in capitals
    // after other text. Plain lines, other event types, a lowercase "error:" mid-line, and a
    // turn.failed without a message are ignored.
    const Case cases[] {
        { "empty", "", noPatch.toRawUTF8() },
        { "an error event", R"({"type":"error","message":"Quota exceeded"})", usage },
        { "refresh token", "Error: refresh_token expired", auth },
        { "authentication before usage", "ERROR: not logged in, rate limit", auth },
        { "model access", "error: no access to model x", model },
        { "connection", "2024 ERROR connection reset", interrupted },
        { "timed out", "error: request timed out", interrupted },
        { "error: in any letter case", "Error: stream disconnected", interrupted },
        { "a plain line is not gathered", "stream disconnected", noPatch.toRawUTF8() },
        { "an event of another type is not gathered", R"({"type":"item","text":"usage limit"})", noPatch.toRawUTF8() },
        { "lowercase error inside a line is not gathered", "note: an error: usage limit", noPatch.toRawUTF8() },
        { "a failed turn without a message", R"({"type":"turn.failed"})", noPatch.toRawUTF8() },
    };
    // Authentication is tried before usage, so "not logged in, rate limit" yields the auth
    // message. "Quota exceeded" in an error event counts as a usage limit.
    for (const auto& c : cases)
        EXPECT_EQ (CodexPatchClient::failureMessage (c.log), c.message) << c.why;
}
