// Whole patches played through an offline processor, checked by ear's
// stand-in: pitch, level and timing measured from the rendered output.

#include "engine/PluginProcessor.h"
#include "modules/FlightPath.h"
#include "modules/IrisGate.h"
#include "modules/Pulsar.h"
#include "modules/ThrusterArray.h"
#include "modules/WaveformReactor.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
void setParam (ZorlinProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void patch (ZorlinProcessor& p, std::vector<zorlin::Cable> cables)
{
    for (auto& c : cables)
        ASSERT_TRUE (p.graph.isValidCable (c)) << p.keyForIndex (c.srcModule) << " -> " << p.keyForIndex (c.dstModule);
    const juce::ScopedLock edit (p.graph.editLock);
    p.graph.commit (std::move (cables));
}
} // namespace

// Clock -> sequencer -> oscillator -> gate <- envelope -> output: the melody
// it plays must lie in the chosen scale.
TEST (PatchScenario, SelfPlayingMelodyStaysInItsScale)
{
    using namespace zorlin;
    ZorlinProcessor p;
    const int pen = p.indexForKey ("penA"), seq = p.indexForKey ("seq"), osc = p.indexForKey ("osc1");
    const int env = p.indexForKey ("envA"), lpg = p.indexForKey ("lpgA");

    patch (p, { { pen, Pulsar::Tick, seq, FlightPath::ClkA, 0 },
                { seq, FlightPath::CvA, osc, WaveformReactor::Pitch, 0 },
                { seq, FlightPath::PulseA, env, ThrusterArray::Trig1, 0 },
                { env, ThrusterArray::Env1, lpg, IrisGate::Cv1, 0 },
                { osc, WaveformReactor::Final, lpg, IrisGate::In1, 0 },
                { lpg, IrisGate::Out1, p.outIndex, 0, 0 } });

    setParam (p, "penA.run", 1.0f);
    setParam (p, "penA.rate", 4.0f);
    setParam (p, "seqA.gate", 60.0f);
    setParam (p, "seqA.scale", 2.0f);  // MINOR
    setParam (p, "seqA.root", 0.0f);   // C
    const float stages[] { 1.0f, 3.7f, 5.2f, 2.4f, 8.9f, 6.1f, 4.4f, 7.3f };
    for (int s = 0; s < 8; ++s)
        setParam (p, "seqA.s" + juce::String (s + 1), stages[s]);
    EXPECT_STREQ (FlightPath::scales()[2].name, "MINOR");

    p.prepareToPlay (48000.0, 512);
    const int stepSamples = 12000;
    const auto r = testing_support::renderProcessor (p, stepSamples * 18);

    const std::set<int> minor { 0, 2, 3, 5, 7, 8, 10 };
    std::set<int> heard;
    int measured = 0;
    for (int step = 1; step < 17; ++step)
    {
        // The middle of each step, where the gate is open and the pitch settled.
        const auto from = (size_t) (step * stepSamples + 1500);
        if (testing_support::rms (r.left, from, from + 4096) < 0.01)
            continue;
        const auto hz = testing_support::dominantFrequency (r.left, 48000.0, from, 4096, 80.0, 1500.0);
        const auto semis = 12.0 * std::log2 (hz / 261.6256);
        const auto note = (int) std::lround (semis);
        EXPECT_NEAR (semis, note, 0.25) << "step " << step << ": " << hz << " Hz is not on a semitone";
        EXPECT_EQ (minor.count (((note % 12) + 12) % 12), 1u) << "step " << step << ": " << hz << " Hz is outside C minor";
        heard.insert (note);
        ++measured;
    }
    EXPECT_GE (measured, 12) << "the patch should sound on most steps";
    EXPECT_GE (heard.size(), 5u) << "a melody, not one note";
}
