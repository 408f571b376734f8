#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"
#include "modules/Translator.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Harness.h"
#include "tests/support/InstructionSets.h"

#include <gtest/gtest.h>

using testing_support::AllocationCounter;

namespace
{
// Every module placed in the case so each one runs, with cables through the
// output and back into the translator so MIDI output is produced too.
void makeBusy (ZorlinProcessor& p)
{
    p.setCaseSize (1000);
    ZorlinProcessor::Placements all;
    for (int i = 0; i < p.graph.getNumModules(); ++i)
        all.emplace_back (p.keyForIndex (i), i * 2);
    p.writePlacements (all);

    // The translator's notes recorded and played back by a loop recorder,
    // whose output goes back into the translator and on to MIDI out.
    using zorlin::MemoryCore;
    using zorlin::Translator;
    const int loop = p.indexForKey ("loopA");
    for (const zorlin::Cable c : { zorlin::Cable { p.midiIndex, Translator::OutPitch, loop, MemoryCore::InPitch, 0 },
                                   zorlin::Cable { p.midiIndex, Translator::OutPulse, loop, MemoryCore::InGate, 0 },
                                   zorlin::Cable { loop, MemoryCore::OutPitch, p.midiIndex, Translator::InPitch, 0 },
                                   zorlin::Cable { loop, MemoryCore::OutGate, p.midiIndex, Translator::InGate, 0 },
                                   zorlin::Cable { p.midiIndex, Translator::OutPitch, p.indexForKey ("osc2"), 0, 0 } })
        EXPECT_TRUE (p.graph.addCable (c));

    for (auto* id : { "loopA.rec", "loopA.play", "loopA.overdub" })
        p.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
    p.apvts.getParameter ("loopA.bars")->setValueNotifyingHost (0.0f); // one bar: it loops during the test
}

// A busy rack played for a thousand blocks while cables come and go; the
// audio thread neither allocates nor frees.
void playBusyRackCountingAllocations()
{
    ZorlinProcessor p;
    makeBusy (p);
    p.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // The message thread's edits between blocks: cables come and go.
    std::vector<zorlin::Cable> candidates;
    for (int src = 0; src < p.graph.getNumModules(); src += 7)
        for (int dst = 1; dst < p.graph.getNumModules(); dst += 13)
            for (int sp = 0; sp < (int) p.graph.getModule (src)->outputs.size(); ++sp)
                for (int dp = 0; dp < (int) p.graph.getModule (dst)->inputs.size(); ++dp)
                    if (p.graph.isValidCable ({ src, sp, dst, dp, 0 }))
                        candidates.push_back ({ src, sp, dst, dp, 0 });

    uint64_t allocations = 0, frees = 0;
    for (int block = 0; block < 1000; ++block)
    {
        midi.clear();
        for (int k = 0; k < 64; ++k)
            midi.addEvent (k % 2 ? juce::MidiMessage::noteOff (1, 40 + k) : juce::MidiMessage::noteOn (1, 40 + k, (juce::uint8) 90), k * 2);
        midi.addEvent (juce::MidiMessage::midiClock(), 10);

        if (! candidates.empty())
        {
            const auto& c = candidates[(size_t) block % candidates.size()];
            if (block % 2 == 0)
                p.graph.addCable (c);
            else
                p.graph.removeCable (c);
        }

        const bool warm = block >= 10;
        if (warm)
            AllocationCounter::reset();
        {
            AllocationCounter::Scope counting;
            p.processBlock (buffer, midi);
        }
        if (warm)
        {
            allocations += AllocationCounter::allocations();
            frees += AllocationCounter::frees();
        }
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_GT (p.loopModules[0]->encode().length(), 0) << "the loop recorder really recorded";
}
} // namespace

// On each set of loops the CPU has.
TEST (Realtime, TheAudioPassAllocatesNothing)
{
    testing_support::forEachInstructionSet ([] { playBusyRackCountingAllocations(); });
}

TEST (Realtime, CounterSeesAllocationsOnItsOwnThreadOnly)
{
    AllocationCounter::reset();
    std::thread other ([] { auto v = std::make_unique<std::vector<int>> (100); });
    other.join();
    EXPECT_EQ (AllocationCounter::allocations(), 0u);
    {
        AllocationCounter::Scope counting;
        auto v = std::make_unique<std::vector<int>> (100);
    }
    EXPECT_EQ (AllocationCounter::allocations(), 2u);
    EXPECT_EQ (AllocationCounter::frees(), 2u);
}
