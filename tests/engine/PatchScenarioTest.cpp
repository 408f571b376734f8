// Whole patches played through an offline processor, checked by ear's
// stand-in: pitch, level and timing measured from the rendered output.

#include "engine/PluginProcessor.h"
#include "modules/FlightPath.h"
#include "modules/IrisGate.h"
#include "modules/Pulsar.h"
#include "modules/ThrusterArray.h"
#include "modules/Translator.h"
#include "modules/WaveformReactor.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// Parameters take normalised values, so the plain value (a rate of 4, a scale index of 2) is first
// mapped into 0..1 through the parameter's own range; a wrong id fails with the id in the message.
void setParam (ZorlinProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Every cable is checked against the graph before any is committed, and a refused one is reported
// by the keys of its two modules; the list then goes to commit in one call.
void patch (ZorlinProcessor& p, std::vector<zorlin::Cable> cables)
{
    for (auto& c : cables)
        ASSERT_TRUE (p.graph.isValidCable (c)) << p.keyForIndex (c.srcModule) << " -> " << p.keyForIndex (c.dstModule);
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
    // Eight distinct stage values, so a correctly quantised sequence should land on several
    // different scale notes rather than repeat one.
    const float stages[] { 1.0f, 3.7f, 5.2f, 2.4f, 8.9f, 6.1f, 4.4f, 7.3f };
    for (int s = 0; s < 8; ++s)
        setParam (p, "seqA.s" + juce::String (s + 1), stages[s]);
    // Index 2 of the scale table must really be MINOR, or the note set checked below would test
    // the wrong scale.
    EXPECT_STREQ (FlightPath::scales()[2].name, "MINOR");

    p.prepareToPlay (48000.0, 512);
    // The measurements assume one sequencer step every 12000 samples, a quarter second at 48 kHz;
    // 18 steps render 216000 samples, and the first and last steps are left unmeasured.
    const int stepSamples = 12000;
    const auto r = testing_support::renderProcessor (p, stepSamples * 18);

    const std::set<int> minor { 0, 2, 3, 5, 7, 8, 10 };
    std::set<int> heard;
    int measured = 0;
    for (int step = 1; step < 17; ++step)
    {
        // The middle of each step, where the gate is open and the pitch settled.
        const auto from = (size_t) (step * stepSamples + 1500);
        // A step whose window is near silent, RMS below 0.01, is skipped rather than failed; the
        // count after the loop limits how many may be.
        if (testing_support::rms (r.left, from, from + 4096) < 0.01)
            continue;
        const auto hz = testing_support::dominantFrequency (r.left, 48000.0, from, 4096, 80.0, 1500.0);
        // Semitones above or below 261.6256 Hz, middle C: 311.13 Hz gives 3.0, an E flat, and 196
        // Hz gives about -5.0, a G.
        const auto semis = 12.0 * std::log2 (hz / 261.6256);
        const auto note = (int) std::lround (semis);
        EXPECT_NEAR (semis, note, 0.25) << "step " << step << ": " << hz << " Hz is not on a semitone";
        // Adding 12 before the second modulo folds negative notes into 0..11: -5 becomes 7, a G,
        // which is in the set C, D, Eb, F, G, Ab, Bb.
        EXPECT_EQ (minor.count (((note % 12) + 12) % 12), 1u) << "step " << step << ": " << hz << " Hz is outside C minor";
        heard.insert (note);
        ++measured;
    }
    // At least 12 of the 16 measured steps must sound, and at least five distinct notes must be
    // heard across them.
    EXPECT_GE (measured, 12) << "the patch should sound on most steps";
    EXPECT_GE (heard.size(), 5u) << "a melody, not one note";
}

// MIDI translator -> oscillator -> gate <- envelope -> output, played by one
// note-on: silent through the retrigger gap, then a steady tone at the note.
TEST (PatchScenario, HandPatchedVoicePlaysTheNote)
{
    using namespace zorlin;
    ZorlinProcessor p;
    const int osc = p.indexForKey ("osc1"), env = p.indexForKey ("envA"), lpg = p.indexForKey ("lpgA");
    patch (p, { { p.midiIndex, Translator::OutPitch, osc, WaveformReactor::Pitch, 0 },
                { p.midiIndex, Translator::OutPulse, env, ThrusterArray::Trig1, 0 },
                { env, ThrusterArray::Env1, lpg, IrisGate::Cv1, 0 },
                { osc, WaveformReactor::Final, lpg, IrisGate::In1, 0 },
                { lpg, IrisGate::Out1, p.outIndex, 0, 0 } });

    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    // MIDI note 69 is A4, 440 Hz, so the oscillator's pitch should follow the translator to that
    // frequency within 1 Hz.
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    const auto r = testing_support::renderProcessor (p, 48000, 512, &midi);

    // The first 32 samples must be exactly zero and sample 32 non-zero, pinning the gate's opening
    // to a single sample.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (r.left[(size_t) i], 0.0f) << "sample " << i << " lies in the retrigger gap";
    EXPECT_NE (r.left[32], 0.0f) << "the gate opens at sample 32";

    // Frequency is measured over 16384 samples from sample 8192, well after the attack, with the
    // search limited to 100..2000 Hz.
    const auto hz = testing_support::dominantFrequency (r.left, 48000.0, 8192, 16384, 100.0, 2000.0);
    EXPECT_NEAR (hz, 440.0, 1.0);
    // Level in two windows, 8000..16000 and 32000..40000; with the key still held their RMS ratio
    // must stay within 5 percent of 1.
    const auto early = testing_support::rms (r.left, 8000, 16000);
    const auto late = testing_support::rms (r.left, 32000, 40000);
    EXPECT_GT (early, 0.05);
    EXPECT_NEAR (late / early, 1.0, 0.05) << "a held note is a steady tone";
}

// The default patch: the note rings on through the reverb, wider than the dry voice.
TEST (PatchScenario, DefaultPatchRingsThroughTheReverb)
{
    // withReverb false: the same patch with the reverb's two return cables pulled.
    auto play = [] (bool withReverb, std::vector<float>& left, std::vector<float>& right)
    {
        ZorlinProcessor p;
        if (! withReverb)
        {
            const int rev = p.indexForKey ("revA");
            // Removing the reverb's two returns to output ports 2 and 3 leaves 6 of the default 8
            // cables, which is checked before playing.
            p.graph.removeCable ({ rev, 0, p.outIndex, 2, 0 });
            p.graph.removeCable ({ rev, 1, p.outIndex, 3, 0 });
            ASSERT_EQ (p.getCables().size(), 6u);
        }
        p.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        // 282 blocks of 512 samples make 144384 samples, about 3 s at 48 kHz; the note-off at
        // block 47 falls at sample 24064, about 0.5 s.
        for (int block = 0; block < 94 * 3; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            if (block == 47)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            // One buffer is reused for every block, so each block's output is appended to the
            // per-channel vectors before the next block overwrites it.
            p.processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 512);
        }
    };

    std::vector<float> left, right, dryLeft, dryRight;
    play (true, left, right);
    play (false, dryLeft, dryRight);

    // Left minus right is zero wherever the channels match; its RMS from 0.1 s to 0.5 s must
    // exceed 0.01.
    std::vector<float> side (left.size());
    for (size_t i = 0; i < side.size(); ++i)
        side[i] = left[i] - right[i];
    EXPECT_GT (testing_support::rms (side, 4800, 24000), 0.01) << "left and right differ";

    // A second after the note-off at 0.5 s the dry voice has died away; the
    // reverb's tail is still clearly there.
    const size_t from = 72000, to = 81600;
    const auto wet = testing_support::rms (left, from, to) + testing_support::rms (right, from, to);
    const auto dry = testing_support::rms (dryLeft, from, to) + testing_support::rms (dryRight, from, to);
    EXPECT_GT (wet, 1e-3);
    EXPECT_GT (wet, 10.0 * dry) << "the tail outlasts the note";
    // The wet render must also stay finite and never go past full scale.
    EXPECT_TRUE (testing_support::allFinite (left) && testing_support::allFinite (right));
    EXPECT_LE (testing_support::peak (left), 1.0f);
}
