// The assistant's worker against the fake AI server, the fake agent and a
// pasted reply: what the panel can watch while it runs, what it finds when
// it is done, and that the live patch never changes. A live processor plays
// on an "audio" thread the whole time and the message loop keeps running,
// so timers and callbacks that should not reach the job's processor would.

#include "ai/AiPatchJob.h"
#include "ai/JsonText.h"
#include "engine/PluginProcessor.h"
#include "library/PatchArchive.h"
#include "tests/ai/AiFakes.h"
#include "tests/ai/AiRig.h"
#include "tests/ai/AiTesting.h"
#include "tests/support/Deadlines.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

using ai_fakes::answer;
using ai_fakes::FakeAiServer;
using ai_fakes::FakeCodex;
using ai_fakes::object;
using zorlin::AiPatchJob;
using Step = zorlin::AiPatchJob::Step;

namespace
{
// Compared whole against j.message when an exception escapes a step, so any change to the job's
// wording has to be matched here.
const juce::String couldNotFinish ("The request could not finish. Your prompt is saved and your patch is unchanged.");
// The message a cancel leaves; the cancel test expects it whether the job was waiting for the
// server at stage 2 or rendering at stage 3.
const juce::String cancelled ("Cancelled. Your patch is unchanged.");
// Expected when the agent's login check fails; the fake agent produces that case with output "Not
// logged in" and exit status 1.
const juce::String needsSignIn ("Codex needs a sign-in. Run codex login in Terminal, then check again.");
// Appended to a new rack's own summary after a too-quiet candidate is lifted; the leading blank
// joins the two, as in "An oscillator into the output." + raisedSentence.
const juce::String raisedSentence (" QVX raised the master level for a clearer audition.");
// Default path that api() appends to the fake server's URL, so every request the job sends goes to
// the chat-completions route.
const juce::String chatPath ("/v1/chat/completions");

// An edit of the live patch: osc1 up to 330 Hz, under a name with blanks.
const juce::String editReply =
    R"({"name":"  Brighter  ","summary":"Raised the oscillator a fifth.","basePreset":-1,"caseSize":0,"modules":[],)"
    R"("parameters":[["osc1.coarse",330]],"removeCables":[],"addCables":[],"theme":-1,"cableTheme":-1,"midiRequired":false})";

// A new rack whose oscillator reaches the output far too softly.
juce::String quietReply()
{
    // Works by exact text replacement: if newRackReply no longer contains this parameters array
    // verbatim, replace returns the reply unchanged and the test runs without the added out.lev1
    // value.
    return ai_rig::newRackReply().replace (R"("parameters":[["osc1.coarse",220]])",
                                           R"("parameters":[["osc1.coarse",220],["out.lev1",0.5]])");
}

// Fingerprint of a processor's whole patch, taken in SetUp and again in TearDown to show the job
// never changed the live patch.
juce::String digestOf (ZorlinProcessor& p)
{
    const auto xml = p.createPatchXml();
    return zorlin::PatchArchive::digest (*xml, false);
}

// Walks the patch's PARAM children and returns the value of the first one whose id matches; an
// absent id gives an empty string, which getDoubleValue reads as 0, so a missing parameter fails
// the numeric checks instead of crashing.
juce::String paramValue (const juce::XmlElement& patch, const juce::String& id)
{
    for (auto* param : patch.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getStringAttribute ("value");
    return {};
}

// Copies channel c into a vector for dominantFrequency; callers first assert that the buffer has
// two channels, so c stays in range.
std::vector<float> channel (const juce::AudioBuffer<float>& audio, int c)
{
    return { audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples() };
}

// Everything written to JUCE's log while it is installed.
class CapturingLogger : public juce::Logger
{
public:
    // Installed for the fixture's whole life; the destructor sets the current logger to nullptr
    // and does not put back any earlier logger.
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    // Returns a copy taken under the lock, because the job's thread can log while the test thread
    // reads.
    juce::String text()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return all;
    }

private:
    // Can be called from any thread that logs; the lock orders appends, and one message per line
    // lets TearDown search for a phrase.
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        all << message << "\n";
    }

    std::mutex mutex;
    juce::String all;
};

// A point the job's thread waits at until the test lets it go on.
struct Gate
{
    // Once signalled the event stays open, so a pass made before the job reaches the gate is not
    // lost.
    void pass() { open.signal(); }
    // Gives up after 20 seconds and returns, so a test that fails before passing the gate still
    // lets the job thread move on.
    void wait() { open.wait (20000); }
    // True makes the event manual-reset: after one signal every wait returns at once.
    juce::WaitableEvent open { true };
};

// Each test gets a fresh temp folder as XDG_RUNTIME_DIR, a live processor playing on its own
// thread, and one job pointer; TearDown drops the job, waits until every job is freed, stops the
// audio, then checks the live digest and the log.
class AiJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TempFolder leaves folder as a default File when mkdtemp fails; the test stops here
        // rather than run with that runtime directory.
        ASSERT_NE (runtime.folder, juce::File());
        // An oscillator into the output: the live patch plays by itself.
        live.graph.commit ({ { live.indexForKey ("osc1"), 0, live.outIndex, 0, 0 } });
        // The cable is written to state before the digest, so TearDown compares against the wired
        // patch as it plays.
        live.writeCablesToState();
        liveDigest = digestOf (live);

        // Same rate and block size as the buffer the audio thread passes on every call.
        live.prepareToPlay (48000.0, 512);
        // Calls processBlock about every 4 ms until stopAudio is set; the output is never read,
        // and the thread runs alongside every job so that any touch of the live processor from
        // another thread happens while it plays.
        audio = std::thread ([this] {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            while (! stopAudio)
            {
                live.processBlock (block, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (4));
            }
        });
    }

    void TearDown() override
    {
        job.reset();
        // The job's own thread can still hold it after the reset, so the fixture waits for
        // living() to reach zero before stopping audio and checking the live patch.
        EXPECT_TRUE (waitFor ([] { return AiPatchJob::living() == 0; }, deadlines::eventMs)) << "waited for every job to be freed";
        stopAudio = true;
        audio.join();
        // Checked only after the audio thread has joined, so processBlock cannot run during the
        // digest.
        EXPECT_EQ (digestOf (live), liveDigest) << "the live patch is untouched";
        // JUCE logs this phrase when a thread has to be stopped by force; finding it means some
        // job thread did not end on its own.
        EXPECT_FALSE (logger.text().contains ("killing thread by force")) << logger.text();
    }

    // A codex at /usr/local/bin is used in preference to the fake on PATH, so tests that script
    // the agent skip when one exists.
    static bool needsFakeAgent()
    {
        return ! juce::File ("/usr/local/bin/codex").existsAsFile();
    }

    // Keeps the message loop running (timers, async updates) until `ready`
    // holds or `ms` have passed.
    template <typename Predicate>
    static bool waitFor (Predicate ready, double ms)
    {
        // Checks the predicate before running the loop, so a condition that already holds returns
        // true at once; each pass runs about 2 ms of the message loop on this thread, where timers
        // and async calls are delivered.
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
        while (! ready())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        return true;
    }

    // A generation on a copy of the live patch, configured by `setup`, started.
    AiPatchJob& start (const std::function<void (AiPatchJob&)>& setup)
    {
        // Replaces any earlier job pointer; the previous job is then freed once nothing else holds
        // it.
        job = AiPatchJob::create();
        EXPECT_TRUE (job->takeLivePatch (live));
        // Setup runs before startThread, so the job's fields are never written while its thread
        // runs.
        setup (*job);
        job->startThread();
        return *job;
    }

    // Polls the atomic done flag while the message loop keeps running; 60 seconds by default.
    bool finishes (double ms = 60000)
    {
        return waitFor ([this] { return job->done.load(); }, ms);
    }

    // Connection kind 1 pointed at the fake server; every test that uses a FakeAiServer for the
    // job builds its connection here.
    static zorlin::ai::Connection api (const FakeAiServer& server, const juce::String& path = chatPath)
    {
        return ai_testing::connection (1, server.url (path), "test-model", "sk-test");
    }

    CapturingLogger logger;
    ai_fakes::TempFolder runtime;
    ai_fakes::ScopedEnvironment runtimeVariable { "XDG_RUNTIME_DIR", runtime.folder.getFullPathName() };
    ZorlinProcessor live;
    juce::String liveDigest;
    std::thread audio;
    std::atomic<bool> stopAudio { false };
    AiPatchJob::Ptr job;
};
} // namespace

// The prompt gate holds the job at stage 1; the server holds its answer until the release file
// exists, so stage 2 lasts long enough for elapsed to count; the candidate gate holds stage 3;
// only then is the finished preview checked.
TEST_F (AiJob, AnEditGoesThroughEveryStageToAReviewedPreview)
{
    const auto release = runtime.folder.getChildFile ("release");
    auto reply = answer (200, ai_fakes::chatEnvelope (editReply));
    reply.getDynamicObject()->setProperty ("waitFor", release.getFullPathName());
    FakeAiServer server ({ reply });
    ASSERT_GT (server.port, 0) << server.failure;

    Gate afterPrompt, afterCandidate;
    // onStep runs on the job's thread, so waiting inside it pauses the job at that step while the
    // test reads stage.
    auto& j = start ([&] (AiPatchJob& j) {
        j.connection = api (server);
        j.prompt = "Raise the oscillator a fifth.";
        j.onStep = [&] (Step step) {
            if (step == Step::prompt)
                afterPrompt.wait();
            if (step == Step::candidate)
                afterCandidate.wait();
        };
    });

    EXPECT_TRUE (waitFor ([&] { return j.stage == 1; }, deadlines::eventMs));
    afterPrompt.pass();
    // The server holds its answer: the job waits at 2 and reports progress.
    EXPECT_TRUE (waitFor ([&] { return j.stage == 2 && j.elapsed >= 1; }, deadlines::eventMs));
    EXPECT_FALSE (j.done.load());
    release.create();
    EXPECT_TRUE (waitFor ([&] { return j.stage == 3; }, deadlines::eventMs));
    afterCandidate.pass();
    ASSERT_TRUE (finishes());

    EXPECT_EQ (j.message, "");
    EXPECT_EQ (j.summary, "Raised the oscillator a fifth.") << "an edit is never lifted";
    ASSERT_NE (j.candidate, nullptr);
    EXPECT_EQ (j.candidate->getStringAttribute ("patchName"), "Brighter");
    EXPECT_NEAR (paramValue (*j.candidate, "osc1.coarse").getDoubleValue(), 330.0, 1e-3);
    // The raw reply keeps the name's blanks, while the candidate's patchName has them trimmed.
    EXPECT_EQ (j.patch["name"].toString(), "  Brighter  ");

    ASSERT_EQ (j.preview.audio.getNumChannels(), 2);
    // 1152000 samples at 48000 Hz is 24 seconds of stereo preview.
    ASSERT_EQ (j.preview.audio.getNumSamples(), 1152000);
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (testing_support::dominantFrequency (channel (j.preview.audio, c), 48000.0, 96000, 65536), 330.0, 0.5)
            << "the preview plays the candidate, channel " << c;

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    // The request body is JSON text, so the prompt's line break appears in it as backslash-n,
    // written here as an escaped backslash.
    EXPECT_TRUE (requests[0]["body"].toString().contains ("USER SOUND REQUEST:\\nRaise the oscillator a fifth."));
}

// The same quiet reply comes from the API (kind 1), the fake agent (kind 0) and pasted text (kind
// 3), and each path must produce the same lifted candidate.
TEST_F (AiJob, AQuietNewPatchIsLiftedWhicheverWayTheReplyCame)
{
    if (! needsFakeAgent())
        GTEST_SKIP() << "a real codex is installed in /usr/local/bin, which the client prefers to any fake";

    FakeAiServer server ({ answer (200, ai_fakes::chatEnvelope (quietReply())) });
    FakeCodex codex (object ({ { "response", quietReply() } }));

    for (const int kind : { 1, 0, 3 })
    {
        SCOPED_TRACE ("kind " + juce::String (kind));
        auto& j = start ([&] (AiPatchJob& j) {
            j.fresh = true;
            j.prompt = "A soft tone.";
            j.connection = kind == 1 ? api (server) : ai_testing::connection (kind, {});
            // Set for every kind; the counts at the end show the server and the agent were still
            // each asked once, so the pasted text does not take their place.
            j.pasted = "\n " + quietReply() + " \n";
        });
        ASSERT_TRUE (finishes());
        EXPECT_EQ (j.message, "");
        EXPECT_EQ (j.stage, 3);
        EXPECT_EQ (j.summary, "An oscillator into the output." + raisedSentence);
        ASSERT_NE (j.candidate, nullptr);
        EXPECT_GT (paramValue (*j.candidate, "out.master").getDoubleValue(), 5.1) << "the candidate keeps the lifted master";
        EXPECT_GT (j.preview.rms, 0.02) << "the preview is the lifted render";
        EXPECT_FALSE (j.agentChecked.load()) << "only a toolbar run checks the agent";
    }
    EXPECT_EQ (server.requests().size(), 1u);
    // One record means one exec only, with no login run before it, because no plan was set.
    EXPECT_EQ (codex.records().size(), 1u) << "one exec, no sign-in check";
}

TEST_F (AiJob, ACancelEndsTheRunWithinASecond)
{
    const auto never = runtime.folder.getChildFile ("never");
    auto held = answer (200, ai_fakes::chatEnvelope (editReply));
    // Nothing creates this file, so the holding server never answers and is killed when it is
    // destroyed.
    held.getDynamicObject()->setProperty ("waitFor", never.getFullPathName());
    FakeAiServer holding ({ held });
    FakeAiServer answering ({ answer (200, ai_fakes::chatEnvelope (editReply)) });

    struct Case
    {
        const char* what;
        FakeAiServer& server;
        int stage;
    };
    const Case cases[] {
        { "while the server holds its answer", holding, 2 },
        { "during the render", answering, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The render case waits until stage 3 and the review step has been reported, so the cancel
        // arrives during the render rather than before it.
        std::atomic<bool> rendering { false };
        auto& j = start ([&] (AiPatchJob& j) {
            j.connection = api (c.server);
            j.prompt = "Anything.";
            j.onStep = [&] (Step step) { rendering = rendering || step == Step::review; };
        });
        ASSERT_TRUE (waitFor ([&] { return j.stage == c.stage && (c.stage < 3 || rendering); }, deadlines::eventMs));
        // Shows the job is still running after 150 ms, so the cancel is what ends it, not a
        // natural finish.
        juce::Thread::sleep (150);
        EXPECT_FALSE (j.done.load());

        // The cancel ends the job where it stands, with the cancel's message.
        j.signalThreadShouldExit();
        // Uses the short event deadline instead of the 60-second default, which bounds how long a
        // cancel may take.
        ASSERT_TRUE (finishes (deadlines::eventMs)) << "waited for the cancelled job to finish";
        EXPECT_EQ (j.message, cancelled);
        // The stage stays where the cancel found it.
        EXPECT_EQ (j.stage, c.stage);
    }
}

TEST_F (AiJob, AReplyThatIsNoPatchOrBreaksTheRulesBuildsNothing)
{
    struct Case
    {
        const char* what;
        juce::String content;
        int stage;
        juce::String message;
    };
    // Prose fails at stage 2 as not a patch; an edit naming basePreset -2 parses but fails at
    // stage 3 when the candidate is checked.
    const Case cases[] {
        { "prose", "Here is a warm evolving pad with a slow filter sweep.", 2,
          "The response is not a complete JSON patch. Copy the full JSON response or try generating again." },
        { "a new rack's base in an edit", editReply.replace (R"("basePreset":-1)", R"("basePreset":-2)"), 3,
          "Candidate needs another try: The response selected an invalid starting patch." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeAiServer server ({ answer (200, ai_fakes::chatEnvelope (c.content)) });
        auto& j = start ([&] (AiPatchJob& j) {
            j.connection = api (server);
            j.prompt = "Make it warmer.";
        });
        ASSERT_TRUE (finishes());
        EXPECT_EQ (j.message, c.message);
        EXPECT_EQ (j.stage, c.stage);
        EXPECT_EQ (j.candidate, nullptr);
        EXPECT_EQ (j.preview.audio.getNumSamples(), 0);
        EXPECT_EQ (j.summary, "");
    }
}

// Answers that once brought the whole app down: each run ends with the
// service's fault named, builds nothing, and the next run works.
TEST_F (AiJob, AnAnswerOfAnyShapeEndsTheRunAndTheNextRunStillWorks)
{
    // An HTML error page with a text/html header; the fake server sends the headers member as
    // given.
    auto page = answer (200, "<html><body>Bad gateway</body></html>");
    page.getDynamicObject()->setProperty ("headers", ai_rig::json (R"([["Content-Type", "text/html"]])"));
    // Each body is broken: truncated JSON, 500000 nested arrays, an empty object, HTML, empty
    // choices, an error object, and choices as an object instead of an array.
    const juce::var shapes[] {
        answer (200, R"({"choices": [{"mess)"),
        answer (200, juce::String::repeatedString ("[", 500000) + juce::String::repeatedString ("]", 500000)),
        answer (200, "{}"),
        page,
        answer (200, R"({"choices": []})"),
        answer (200, R"({"error": {"message": "overloaded"}})"),
        answer (200, R"({"choices": {"message": {"content": "x"}}})"),
    };

    for (const auto& shape : shapes)
    {
        // Cut to 80 characters because the nested shape runs to a million characters.
        SCOPED_TRACE (zorlin::ai::toJsonLine (shape).substring (0, 80));
        FakeAiServer server ({ shape });
        auto& j = start ([&] (AiPatchJob& j) {
            j.connection = api (server);
            j.prompt = "Make it warmer.";
        });
        ASSERT_TRUE (finishes()) << "waiting for the run to end";
        EXPECT_TRUE (j.message.startsWith ("The provider") || j.message.startsWith ("The endpoint")) << j.message;
        EXPECT_EQ (j.stage, 2);
        EXPECT_EQ (j.candidate, nullptr);
        EXPECT_TRUE (j.patch.isVoid());
    }

    // After seven broken answers a normal run must still produce the edited candidate.
    FakeAiServer server ({ answer (200, ai_fakes::chatEnvelope (editReply)) });
    auto& j = start ([&] (AiPatchJob& j) {
        j.connection = api (server);
        j.prompt = "Make it warmer.";
    });
    ASSERT_TRUE (finishes()) << "waiting for the run after the broken answers";
    EXPECT_EQ (j.message, "");
    ASSERT_NE (j.candidate, nullptr);
    EXPECT_NEAR (paramValue (*j.candidate, "osc1.coarse").getDoubleValue(), 330.0, 1e-3);
}

// onStep throws at each step in turn; the check case runs only the check step at stage 0, and the
// others use pasted text, so no server is needed.
TEST_F (AiJob, AnExceptionInAnyStepEndsWithTheSavedPromptMessage)
{
    struct Case
    {
        bool check;
        Step step;
        int stage;
    };
    const Case cases[] {
        { true, Step::check, 0 },
        { false, Step::prompt, 1 },
        { false, Step::request, 2 },
        { false, Step::candidate, 3 },
        { false, Step::review, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("step " + juce::String ((int) c.step));
        job = AiPatchJob::create();
        auto& j = *job;
        j.check = c.check;
        // A check run does not take a live patch.
        if (! c.check)
            EXPECT_TRUE (j.takeLivePatch (live));
        j.connection = ai_testing::connection (3, {});
        j.pasted = editReply;
        j.prompt = "Brighter.";
        j.onStep = [&] (Step step) {
            if (step == c.step)
                throw std::runtime_error ("a step failed");
        };
        j.startThread();
        ASSERT_TRUE (finishes());
        EXPECT_EQ (j.message, couldNotFinish);
        EXPECT_EQ (j.stage, c.stage);
        EXPECT_EQ (j.candidate, nullptr);
    }
}

TEST_F (AiJob, ACheckReportsWhatTheConnectionSays)
{
    if (! needsFakeAgent())
        GTEST_SKIP() << "a real codex is installed in /usr/local/bin, which the client prefers to any fake";

    // Each case rewrites the fake agent's script with its own login result before the job starts.
    FakeCodex codex (object ({}));
    FakeAiServer server ({ answer (200, R"({"data":[]})") });
    FakeAiServer missing ({ answer (404) });

    struct Case
    {
        const char* what;
        zorlin::ai::Connection connection;
        juce::var login;
        juce::String message;
    };
    // Only the answering API case reaches this server; the missing one has its own, and
    // copy-and-paste has nothing to check.
    const Case cases[] {
        { "a signed-in agent", ai_testing::connection (0, {}), object ({ { "output", "Logged in as tester\n" } }), "" },
        { "an agent without a sign-in", ai_testing::connection (0, {}), object ({ { "output", "Not logged in\n" }, { "exit", 1 } }),
          needsSignIn },
        { "an answering API", api (server), {}, "" },
        { "an API that is not there", api (missing), {},
          "The API endpoint or model was not found. Check both in Connection settings." },
        { "copy and paste", ai_testing::connection (3, {}), {}, "Choose an API connection." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        codex.setScript (object ({ { "login", c.login } }));
        job = AiPatchJob::create();
        job->check = true;
        job->connection = c.connection;
        job->startThread();
        ASSERT_TRUE (finishes());
        EXPECT_EQ (job->message, c.message);
        EXPECT_EQ (job->stage, 0);
        // A check never sets agentChecked, even when it asked the agent for its sign-in.
        EXPECT_FALSE (job->agentChecked.load());
    }
    // The one request the check made is a GET.
    EXPECT_EQ (server.requests().size(), 1u);
    EXPECT_EQ (server.requests()[0]["method"].toString(), "GET");
}

TEST_F (AiJob, AToolbarRunThroughTheAgentChecksItsSignInFirst)
{
    if (! needsFakeAgent())
        GTEST_SKIP() << "a real codex is installed in /usr/local/bin, which the client prefers to any fake";

    const auto plan = zorlin::ai::ToolbarPlan::capture (live, false, 123456789);
    ASSERT_EQ (plan.caseSize, 10);

    // What agentChecked read when the prompt began: -1 never got there.
    std::atomic<int> checkedAtPrompt { -1 };
    // Resets checkedAtPrompt before each start so a value from the previous case cannot remain.
    const auto run = [&]() -> AiPatchJob& {
        checkedAtPrompt = -1;
        return start ([&plan, &checkedAtPrompt] (AiPatchJob& j) {
            j.fresh = true;
            j.prompt = plan.prompt;
            j.plan = plan;
            j.connection = ai_testing::connection (0, {});
            // Captures the job by pointer so the step callback can read agentChecked at the moment
            // the prompt step begins.
            j.onStep = [self = &j, &checkedAtPrompt] (Step step) {
                if (step == Step::prompt)
                    checkedAtPrompt = self->agentChecked ? 1 : 0;
            };
        });
    };

    {
        SCOPED_TRACE ("not signed in");
        FakeCodex codex (object ({ { "login", object ({ { "output", "Not logged in\n" }, { "exit", 1 } }) },
                                   { "response", ai_rig::newRackReply() } }));
        auto& j = run();
        ASSERT_TRUE (finishes());
        EXPECT_EQ (j.message, needsSignIn);
        EXPECT_EQ (j.stage, 0);
        EXPECT_FALSE (j.agentChecked.load());
        EXPECT_EQ (checkedAtPrompt, -1) << "no prompt was built";
        // The only runs recorded are logins: after the failed sign-in no exec followed.
        for (const auto& record : codex.records())
            EXPECT_EQ (record["argv"][0].toString(), "login") << "the agent never ran an exec";
    }
    {
        SCOPED_TRACE ("signed in");
        // The AI asks for other appearance and a MIDI voice; the plan wins.
        const auto reply = ai_rig::newRackReply()
                               .replace (R"("theme":-1,"cableTheme":-1,"midiRequired":false)",
                                         R"("theme":2,"cableTheme":1,"midiRequired":true)");
        FakeCodex codex (object ({ { "login", object ({ { "output", "Logged in as tester\n" } }) }, { "response", reply } }));
        auto& j = run();
        ASSERT_TRUE (finishes());
        EXPECT_EQ (j.message, "");
        EXPECT_TRUE (j.agentChecked.load());
        EXPECT_EQ (checkedAtPrompt, 1) << "checked before the prompt was built";

        const auto records = codex.records();
        // Two runs: the login check, then the exec that carried the prompt.
        ASSERT_EQ (records.size(), 2u);
        juce::MemoryBlock stdinBytes;
        // The fake agent records its stdin as hex.
        stdinBytes.loadFromHexString (records[1]["stdin"].toString());
        // The agent gets its prompt with CR LF line ends.
        EXPECT_TRUE (stdinBytes.toString().contains (("USER SOUND REQUEST:\n" + plan.prompt).replace ("\n", "\r\n")));

        ASSERT_NE (j.candidate, nullptr);
        // The plan's case size, asserted to be 10 above, wins over the reply.
        EXPECT_EQ (j.candidate->getChildByName ("CABINET")->getIntAttribute ("size"), 10);
        EXPECT_EQ (j.candidate->getIntAttribute ("theme"), plan.theme);
        EXPECT_EQ (j.candidate->getIntAttribute ("cableway"), plan.cableTheme);
        EXPECT_EQ (j.candidate->getStringAttribute ("patchIdea"), "AI Random");
        EXPECT_EQ (j.candidate->getDoubleAttribute ("generationTempo"), plan.tempo);
        // The reply asked for a MIDI voice, but the job's patch ends with midiRequired false.
        EXPECT_FALSE ((bool) j.patch["midiRequired"]);
    }
}

TEST_F (AiJob, DroppingARunningJobReturnsAtOnceAndItsThreadEndsByItself)
{
    if (! needsFakeAgent())
        GTEST_SKIP() << "a real codex is installed in /usr/local/bin, which the client prefers to any fake";

    // The hanging server never answers; the fake agent sleeps 60 seconds and starts a grandchild
    // that also sleeps 60 seconds.
    FakeAiServer hanging ({ object ({ { "hang", true } }) });
    FakeCodex codex (object ({ { "sleep", 60 }, { "grandchild", object ({ { "sleep", 60 } }) } }));

    for (const int kind : { 1, 0 })
    {
        SCOPED_TRACE ("kind " + juce::String (kind));
        auto& j = start ([&] (AiPatchJob& j) {
            j.connection = kind == 1 ? api (hanging) : ai_testing::connection (0, {});
            j.prompt = "Anything.";
        });
        // Waits until the request or exec has been recorded, so the job is dropped while the
        // outside party is holding it.
        ASSERT_TRUE (waitFor ([&] { return j.stage == 2 && (kind == 1 ? hanging.requests().size() : codex.records().size()) == 1; },
                              deadlines::eventMs));
        juce::Thread::sleep (100);

        // The caller never waits for the thread: the job lives on after the
        // reset returns, and is freed once its thread ends by itself (the
        // server and the agent would hold it for a minute).
        EXPECT_TRUE (ai_testing::jobOutlives ([this] { job.reset(); })) << "the caller waited for the thread";
    }

    // Every pid the fake agent recorded, its own and its children's, must have ended.
    for (const auto pid : codex.processes())
        EXPECT_FALSE (ai_fakes::running (pid)) << "process " << pid << " outlived its job";
}
