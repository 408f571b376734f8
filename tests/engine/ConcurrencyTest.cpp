#include "engine/PluginProcessor.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <atomic>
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
