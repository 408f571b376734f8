/*
 * Exercises the offline render and the review built on it. render plays a processor for 1152000
 * samples in blocks of 512 and returns the stereo audio, its peak and rms, and a verdict message
 * that is empty when the sound passes. review wraps render and, for a quiet new patch, lifts the
 * output master. Most tests swap in ScriptedProcessor so the samples, the MIDI received and the
 * block count are under the test's control; the last two run real patches and measure the pitch
 * that comes out.
 */
#include "ai/Candidate.h"
#include "ai/Render.h"
#include "modules/Bridge.h"
#include "tests/ai/AiRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
using zorlin::ai::RenderResult;

// Verdict texts, compared exactly with RenderResult::message; a passing render has an empty
// message.
const juce::String tooLoud ("The candidate is too loud. Try asking for lower source and output levels.");
const juce::String tooQuiet ("The candidate did not produce enough sound. Try asking for a self-playing patch with connected output.");
const juce::String invalid ("The candidate produced invalid audio.");

// A processor whose blocks the test writes: `signal` gives each sample of
// both channels by its position from the start of the render, scaled by
// the output master relative to 5 when `followMaster` is set. It records
// the MIDI it is handed and can leave a NaN in the output module's own
// block, where the processor's output copy would have silenced it.
class ScriptedProcessor : public ZorlinProcessor
{
public:
    // Called with the sample's index counted from the render's start; the default is silence.
    std::function<float (int64_t)> signal = [] (int64_t) { return 0.0f; };
    bool followMaster = false;
    // Index of the block whose output-module sample 7 turns NaN; -1 never matches because
    // blocksPlayed starts at 0.
    int nanInBlock = -1;

    struct Event
    {
        int block, sample;
        juce::MidiMessage message;
    };
    // Each MIDI event with the block it arrived in and its position inside that block.
    std::vector<Event> midiSeen;
    int blocksPlayed = 0;

    void prepareToPlay (double sampleRate, int blockSize) override
    {
        ZorlinProcessor::prepareToPlay (sampleRate, blockSize);
        // Reset so that each render, which prepares the processor first, counts blocks and sample
        // positions from zero.
        blocksPlayed = 0;
    }

    using ZorlinProcessor::processBlock;
    // The using line above keeps the base class's other processBlock overloads visible beside this
    // override.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (const auto meta : midi)
            midiSeen.push_back ({ blocksPlayed, meta.samplePosition, meta.getMessage() });

        // With followMaster a master of 10 doubles the signal and 5 leaves it as it is.
        const float gain = followMaster ? *apvts.getRawParameterValue ("out.master") / 5.0f : 1.0f;
        const auto n = buffer.getNumSamples();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, signal ((int64_t) blocksPlayed * n + i) * gain);

        if (blocksPlayed == nanInBlock)
        {
            // Zeroing the returned sample keeps the host buffer finite, so the invalid verdict has
            // to come from the output module's own block.
            outModule->left[7] = std::numeric_limits<float>::quiet_NaN();
            buffer.setSample (0, 7, 0.0f);
        }
        ++blocksPlayed;
    }
};

void setMaster (ZorlinProcessor& p, float value)
{
    auto* master = p.apvts.getParameter ("out.master");
    master->setValueNotifyingHost (master->convertTo0to1 (value));
}

float masterOf (ZorlinProcessor& p)
{
    return *p.apvts.getRawParameterValue ("out.master");
}
} // namespace

TEST (Render, VerdictsFollowPeakAndLevel)
{
    struct Case
    {
        const char* what;
        std::function<float (int64_t)> signal;
        int nanInBlock;
        juce::String message;
        double peak, rms;
    };
    // Limits seen here: 0.002 passes and 0.0005 is too quiet; a peak of 0.98 passes but one sample
    // at 1.0 is too loud; an rms of 0.33 is too loud.
    const std::vector<Case> cases {
        { "constant 0.002", [] (int64_t) { return 0.002f; }, -1, "", 0.002, 0.002 },
        { "constant 0.0005", [] (int64_t) { return 0.0005f; }, -1, tooQuiet, 0.0005, 0.0005 },
        { "peak 0.98 at rms 0.2", [] (int64_t k) { return k == 700000 ? 0.98f : (k % 2 == 0 ? 0.2f : -0.2f); }, -1, "", 0.98, 0.2 },
        { "one sample of 1.0", [] (int64_t k) { return k == 1000000 ? 1.0f : 0.01f; }, -1, tooLoud, 1.0, 0.01 },
        { "rms above 0.32", [] (int64_t k) { return k % 2 == 0 ? 0.33f : -0.33f; }, -1, tooLoud, 0.33, 0.33 },
        { "a NaN from the output module", [] (int64_t) { return 0.01f; }, 1000, invalid, 0.01, 0.0 },
    };

    for (const auto& c : cases)
    {
        ScriptedProcessor p;
        p.signal = c.signal;
        p.nanInBlock = c.nanInBlock;
        const auto result = zorlin::ai::render (p, false, {});
        EXPECT_EQ (result.message, c.message) << c.what;
        EXPECT_NEAR (result.peak, c.peak, 1e-6) << c.what;
        EXPECT_NEAR (result.rms, c.rms, 1e-4) << c.what;
        EXPECT_EQ (result.audio.getNumChannels(), 2);
        // 1152000 samples is 24 s at 48 kHz, played as 2250 blocks of 512.
        EXPECT_EQ (result.audio.getNumSamples(), 1152000);
    }
}

TEST (Render, CancelStopsBeforeTheNextBlock)
{
    ScriptedProcessor p;
    p.signal = [] (int64_t) { return 0.002f; };
    int asked = 0;
    // The callback is asked before each block and its 101st call returns true, so blocks 0 to 99
    // play and every sample from 100 * 512 = 51200 on stays zero.
    const auto result = zorlin::ai::render (p, false, [&] { return asked++ == 100; });

    EXPECT_EQ (result.message, "Cancelled.");
    // A cancelled render reports rms 0 even though part of it played.
    EXPECT_EQ (result.rms, 0.0);
    EXPECT_EQ (p.blocksPlayed, 100);
    EXPECT_EQ (result.audio.getSample (0, 100 * 512 - 1), 0.002f);
    EXPECT_EQ (result.audio.getSample (1, 100 * 512 - 1), 0.002f);
    EXPECT_EQ (result.audio.getSample (0, 100 * 512), 0.0f) << "block 100 was never played";
    EXPECT_EQ (result.audio.getMagnitude (0, 100 * 512, 1152000 - 100 * 512), 0.0f);
}

TEST (Render, HoldsMiddleCOnlyWhenThePatchNeedsMidi)
{
    for (const bool midiRequired : { true, false })
    {
        ScriptedProcessor p;
        p.signal = [] (int64_t) { return 0.01f; };
        zorlin::ai::render (p, midiRequired, {});

        if (! midiRequired)
        {
            EXPECT_TRUE (p.midiSeen.empty());
            continue;
        }
        ASSERT_EQ (p.midiSeen.size(), 1u) << "one note-on and no note-off";
        const auto& e = p.midiSeen[0];
        // Middle C arrives at the very first sample of the first block and is never released.
        EXPECT_EQ (e.block, 0);
        EXPECT_EQ (e.sample, 0);
        EXPECT_TRUE (e.message.isNoteOn());
        EXPECT_EQ (e.message.getChannel(), 1);
        EXPECT_EQ (e.message.getNoteNumber(), 60);
        EXPECT_EQ (e.message.getVelocity(), 88);
    }
}

TEST (Render, AllocatesItsBuffersOnceNotPerBlock)
{
    using testing_support::AllocationCounter;
    ScriptedProcessor p;
    p.signal = [] (int64_t) { return 0.01f; };
    // Reserving first keeps recording the one note-on from allocating inside the counted scope.
    p.midiSeen.reserve (4);
    // Preparing once beforehand makes the measurement below the cost of preparing again, which
    // render repeats.
    p.prepareToPlay (48000.0, 512);

    // What the render's own preparation of the processor costs.
    AllocationCounter::reset();
    {
        AllocationCounter::Scope counting;
        p.prepareToPlay (48000.0, 512);
    }
    const auto preparing = AllocationCounter::allocations();

    AllocationCounter::reset();
    {
        AllocationCounter::Scope counting;
        const auto result = zorlin::ai::render (p, true, {});
        ASSERT_EQ (result.message, "");
    }
    // The result, the block and the MIDI buffer, over 2250 blocks.
    EXPECT_LE (AllocationCounter::allocations() - preparing, 3u);
}

TEST (Review, LiftsTheMasterOfAQuietNewPatchOnce)
{
    // One sample in a hundred at the peak: rms = peak / 10.
    const auto sparse = [] (float peak) { return [peak] (int64_t k) { return k % 100 == 0 ? peak : 0.0f; }; };

    struct Case
    {
        const char* what;
        float peak, master;
        bool fresh;
        bool raised;
        float masterAfter;
        juce::String message;
    };
    // Only a fresh patch that is quiet but not near silent, with room above its master, is lifted,
    // here from 5 to 10; an edit, a master already at 10, a loud patch and a near-silent one keep
    // theirs.
    const Case cases[] {
        { "quiet new patch", 0.05f, 5.0f, true, true, 10.0f, "" },
        { "almost silent new patch", 0.00005f, 5.0f, true, false, 5.0f, tooQuiet },
        { "quiet edit", 0.05f, 5.0f, false, false, 5.0f, "" },
        { "master already at the top", 0.05f, 10.0f, true, false, 10.0f, "" },
        { "loud enough", 0.5f, 5.0f, true, false, 5.0f, "" },
    };

    for (const auto& c : cases)
    {
        ScriptedProcessor p;
        p.followMaster = true;
        // Scaled by 5 / master so the output peak at the starting master is exactly c.peak, e.g.
        // 0.05 * 5 / 10 = 0.025 played at gain 2 gives 0.05.
        p.signal = sparse (c.peak * 5.0f / c.master);
        setMaster (p, c.master);

        // Starts true so a case expecting false shows that review wrote it.
        bool raised = true;
        const auto result = zorlin::ai::review (p, false, c.fresh, raised, {});
        EXPECT_EQ (raised, c.raised) << c.what;
        EXPECT_FLOAT_EQ (masterOf (p), c.masterAfter) << c.what;
        EXPECT_EQ (result.message, c.message) << c.what;
        // The output follows the master: the returned render is the one
        // played at the master the review left.
        EXPECT_NEAR (result.peak, (double) c.peak * c.masterAfter / c.master, 1e-6) << c.what;
    }
}

TEST (Render, AnOscillatorIntoTheOutputHoldsItsPitchOnBothChannels)
{
    ZorlinProcessor p;
    // One cable from osc1's output 0 to the output's input 0, colour 0, also written into the
    // state.
    p.graph.commit ({ { p.indexForKey ("osc1"), 0, p.outIndex, 0, 0 } });
    p.writeCablesToState();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto result = zorlin::ai::render (p, false, {});
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::cout << "[ render ] 24 s of one oscillator into the output in " << seconds << " s\n";

    ASSERT_EQ (result.audio.getNumSamples(), 1152000);
    EXPECT_EQ (result.message, "");
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float> x (result.audio.getReadPointer (c), result.audio.getReadPointer (c) + 1152000);
        // 261.63 Hz is middle C; checked from 1 s in and near the end, where the 32768-sample
        // window from 1100000 ends before 1152000.
        EXPECT_NEAR (testing_support::dominantFrequency (x, 48000.0, 48000, 65536), 261.63, 0.5) << "channel " << c;
        EXPECT_NEAR (testing_support::dominantFrequency (x, 48000.0, 1100000, 32768), 261.63, 0.5) << "the end of channel " << c;
        EXPECT_NEAR (testing_support::rms (x), result.rms, 0.01 * result.rms);
    }
}

// The job's road, on a thread of its own as the job runs it: a reply for a
// new rack (an oscillator at 220 Hz into the output) expanded, built on an
// offline processor made on that thread, and reviewed.
TEST (Review, ANewPatchFromAReplyPlaysWhatItAsksForOffTheMessageThread)
{
    ZorlinProcessor live;
    const auto before = live.createPatchXml();
    const auto reply = ai_rig::json (ai_rig::newRackReply());

    juce::String failure;
    RenderResult preview;
    bool raised = true;
    std::thread job ([&] {
        ZorlinProcessor offline;
        juce::var expanded;
        // Expand, build on top of the live patch's XML, then review; the first failure's message
        // stops the chain.
        if (const auto r = zorlin::ai::expandResponse (reply, expanded); r.failed())
            failure = r.getErrorMessage();
        else if (const auto b = zorlin::ai::buildCandidate (offline, *before, expanded, true, false); b.failed())
            failure = b.getErrorMessage();
        else
            preview = zorlin::ai::review (offline, false, true, raised, [] { return false; });
    });
    job.join();

    ASSERT_EQ (failure, "");
    EXPECT_EQ (preview.message, "");
    EXPECT_FALSE (raised) << "loud enough as it is";
    ASSERT_EQ (preview.audio.getNumSamples(), 1152000);
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float> x (preview.audio.getReadPointer (c), preview.audio.getReadPointer (c) + 1152000);
        // Checked from 2 s in, 96000 samples from the start.
        EXPECT_NEAR (testing_support::dominantFrequency (x, 48000.0, 96000, 65536), 220.0, 0.5) << "channel " << c;
    }
}
