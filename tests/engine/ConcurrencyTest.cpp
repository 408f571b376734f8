#include "engine/PluginProcessor.h"
#include "modules/Pulsar.h"
#include "modules/ThrusterArray.h"
#include "modules/WaveformReactor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Harness.h"
#include "tests/support/PreparationProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// The message thread edits the patch in every way the engine offers while an
// audio thread renders blocks. Run under ThreadSanitizer this is the race
// check of the engine (scripts/sanitize.sh); in a normal build it checks that
// nothing crashes and the output stays finite.
TEST (Concurrency, EditingWhileAudioRuns)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 256);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop.load())
        {
            midi.clear();
            if (n++ % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n % 24, (juce::uint8) 100), 0);
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
            blocks.fetch_add (1);
        }
    });

    const auto osc = p.indexForKey ("osc2");
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    int round = 0;
    while (juce::Time::getMillisecondCounter() < deadline || blocks.load() < 50)
    {
        switch (round++ % 6)
        {
            case 0: p.performPatchChange ([&] { p.addCableAndPersist ({ osc, 0, p.outIndex, 1, 0 }); }); break;
            case 1: p.performPatchChange ([&] { p.placeModuleAt ("rotB", round % 24); }); break;
            case 2: p.performPatchChange ([&] { p.removeFromCase ("rotB"); }); break;
            case 3: p.stepPatchHistory (-1); break;
            case 4: p.setStateInformation (saved.getData(), (int) saved.getSize()); break;
            case 5: p.performPatchChange ([&] { p.clearSystem(); }); p.setStateInformation (saved.getData(), (int) saved.getSize()); break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GE (blocks.load(), 50);
}

// Outputs of multi-channel modules patched and unpatched while the audio
// thread plays: each channel that comes into use starts in the block the
// cable arrives in, and one that goes out of use stops there, so nothing the
// output module hears is ever stale, unbounded or broken.
TEST (Concurrency, ChannelsComeAndGoWhilePlaying)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 64);
    const auto osc = p.indexForKey ("osc1"), cas = p.indexForKey ("casA"), flt = p.indexForKey ("fltA"),
               lpg = p.indexForKey ("lpgA"), env = p.indexForKey ("envA");
    p.performPatchChange ([&]
    {
        p.addCableAndPersist ({ osc, 0, cas, 1, 0 });   // into filter B
        p.addCableAndPersist ({ osc, 0, flt, 1, 0 });   // into filter 2
        p.addCableAndPersist ({ osc, 0, lpg, 2, 0 });   // into gate 3
        p.addCableAndPersist ({ env, 2, lpg, 6, 0 });   // gate 3's CV
    });
    auto* cyclic = p.apvts.getParameter ("envA3.mode");
    ASSERT_NE (cyclic, nullptr);
    cyclic->setValueNotifyingHost (cyclic->convertTo0to1 (2.0f));

    std::atomic<bool> stop { false }, sane { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    if (! (std::abs (buffer.getSample (c, i)) <= 10.0f))
                        sane = false;
            blocks.fetch_add (1);
        }
    });

    const zorlin::Cable toggled[] {
        { cas, 1, p.outIndex, 0, 0 }, { flt, 1, p.outIndex, 1, 0 }, { lpg, 2, p.outIndex, 2, 0 },
        { osc, 1, p.outIndex, 3, 0 }, { osc, 2, p.outIndex, 3, 0 },
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    for (int round = 0; juce::Time::getMillisecondCounter() < deadline || blocks.load() < 200; ++round)
    {
        const auto& cable = toggled[round % 5];
        if ((round / 5) % 2 == 0)
            p.performPatchChange ([&] { p.addCableAndPersist (cable); });
        else
            p.performPatchChange ([&] { p.removeCableAndPersist (cable); });
        const auto seen = blocks.load();
        while (blocks.load() < seen + 2 && ! stop.load())
            std::this_thread::yield();
    }

    stop = true;
    audio.join();
    EXPECT_TRUE (sane.load());
    EXPECT_GE (blocks.load(), 200);
}

// Clearing the system prepares every module again. The audio thread must keep
// finishing blocks meanwhile (silent ones that hand no MIDI back and allocate
// nothing) instead of spinning until the preparation is over: the probe, the
// last module prepared, waits for three finished blocks.
TEST (Concurrency, ClearingTheSystemKeepsTheAudioThreadRunning)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 256);
    std::atomic<int> blocks { 0 };
    auto owned = std::make_unique<testing_support::PreparationProbe> (blocks);
    auto* probe = owned.get();
    p.graph.addModule (std::move (owned));

    std::atomic<bool> stop { false };
    std::atomic<int> blocksInside { 0 }, echoedMidi { 0 };
    std::atomic<uint64_t> allocationsInside { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        while (! stop.load())
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            const bool wasInside = probe->inside.load();
            testing_support::AllocationCounter::reset();
            {
                testing_support::AllocationCounter::Scope counting;
                p.processBlock (buffer, midi);
            }
            if (wasInside && probe->inside.load())
            {
                blocksInside.fetch_add (1);
                allocationsInside.fetch_add (testing_support::AllocationCounter::allocations());
                if (! midi.isEmpty())
                    echoedMidi.fetch_add (1);
            }
            blocks.fetch_add (1);
        }
    });

    probe->armed = true;
    p.performPatchChange ([&] { p.clearSystem(); });
    stop = true;
    audio.join();

    EXPECT_GE (probe->blocksWhilePreparing.load(), 3) << "the audio thread waited for the preparation";
    EXPECT_GE (blocksInside.load(), 1);
    EXPECT_FALSE (probe->processedWhilePreparing.load());
    EXPECT_EQ (echoedMidi.load(), 0) << "the host's MIDI came back as output";
    EXPECT_EQ (allocationsInside.load(), 0u);
    EXPECT_EQ (p.getPlacedModules(), juce::StringArray ({ "midi", "out" })) << "the clear went on to its end";
}

// The editor's reading of a playing patch: a reader polls the cable list and
// the meters through the view while an audio thread renders. Every reading
// is whole and sane while it plays, and afterwards the meters agree with the
// signals in the ports and with the clock's rate.
TEST (Concurrency, TheViewReadsMetersWhilePlaying)
{
    using namespace zorlin;
    ZorlinProcessor p;
    const int osc = p.indexForKey ("osc1"), pen = p.indexForKey ("penA"), env = p.indexForKey ("envA");
    const std::vector<Cable> patch { { osc, WaveformReactor::Sine, p.outIndex, 0, 2 },
                                     { pen, Pulsar::Tick, env, ThrusterArray::Trig1, 3 } };
    ASSERT_EQ (p.graph.commit (patch), 2);
    p.apvts.getParameter ("penA.run")->setValueNotifyingHost (1.0f);
    auto* rate = p.apvts.getParameter ("penA.rate");
    rate->setValueNotifyingHost (rate->convertTo0to1 (20.0f));
    p.prepareToPlay (48000.0, 256);

    constexpr int numBlocks = 400;
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            p.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
        done = true;
    });

    const auto view = p.graph.view();
    int readings = 0, broken = 0;
    uint32_t lastPulses = 0;
    while (! done.load())
    {
        const auto list = view.cables();
        const auto tone = view.meter (0), clock = view.meter (1);
        ++readings;
        const bool sane = list.size() == 2 && list[0].sameEndpoints (patch[0]) && list[1].sameEndpoints (patch[1])
                       && tone && clock
                       && tone->srcPeak >= 0.0f && tone->srcPeak <= 10.0f && std::isfinite (tone->dstLast)
                       && tone->activity >= 0.0f && tone->activity <= 1.0f
                       && clock->pulseCount >= lastPulses && tone->pulseCount == 0;
        if (! sane)
            ++broken;
        if (clock)
            lastPulses = clock->pulseCount;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.join();
    EXPECT_GT (readings, 10);
    EXPECT_EQ (broken, 0);

    // The last block, measured in the ports themselves.
    const auto& sinePort = p.graph.getModule (osc)->outputs[WaveformReactor::Sine].buffer;
    const std::vector<float> sine (sinePort.begin(), sinePort.end());
    const auto& outPort = p.graph.getModule (p.outIndex)->inputs[0];
    const std::vector<float> outIn (outPort.read(), outPort.read() + outPort.buffer.size());
    const auto tone = view.meter (0);
    ASSERT_TRUE (tone);
    EXPECT_GT (tone->srcPeak, 1.0f) << "the oscillator sounds";
    EXPECT_FLOAT_EQ (tone->srcPeak, testing_support::peak (sine));
    EXPECT_FLOAT_EQ (tone->srcLast, sine.back());
    EXPECT_FLOAT_EQ (tone->dstPeak, testing_support::peak (outIn));
    for (int j = 0; j < PatchGraph::scopePoints; ++j)
        EXPECT_FLOAT_EQ (tone->srcScope[(size_t) j], sine[(size_t) j * 4]) << j;

    // 20 ticks a second over the rendered time, the first one a period in.
    const double seconds = numBlocks * 256 / 48000.0;
    EXPECT_NEAR ((double) view.meter (1)->pulseCount, 20.0 * seconds, 1.5);
}
