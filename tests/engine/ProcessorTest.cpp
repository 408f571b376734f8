/*
 * Checks the processor as a host sees it: the fixed placement of modules in the graph and their
 * key lookups, which modules start active, name, MIDI and bus support, the program list, and how
 * processBlock treats unprepared, oversized, mono and non-finite cases. Further tests cover the
 * editor installing and clearing the processor's callbacks, offline processors rendering on a
 * worker thread beside a live one, the morpher timer taking up program slot changes, and the
 * writer that copies moved knobs into the parameter tree. Most tests build a fresh processor and
 * drive prepareToPlay and processBlock directly or through the harness.
 */
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "generator/Morpher.h"
#include "library/Presets.h"
#include "modules/FlightComputer.h"
#include "modules/Bridge.h"
#include "tests/support/Harness.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

TEST (Processor, BuildsEveryModuleAtItsGraphIndex)
{
    ZorlinProcessor p;
    // Module 0 is the MIDI translator and 385 the output, which sits between the spc and atl
    // pools.
    ASSERT_EQ (p.graph.getNumModules(), 446);
    EXPECT_EQ (p.graph.getModule (0)->name, "translator");
    EXPECT_EQ (p.graph.getModule (385)->name, "bridge");
    EXPECT_EQ (p.midiIndex, 0);
    EXPECT_EQ (p.outIndex, 385);

    struct Pool { const char* first; int index; const char* last; int lastIndex; };
    // Each pool's first and last name and index; pools of 24 or 12 follow each other with no gap
    // except 385, and casX at 445 is the last of the 446 modules.
    const Pool pools[] {
        { "osc1", 1, "osc24", 24 },   { "envA", 25, "envX", 48 },   { "lpgA", 49, "lpgX", 72 },
        { "dlyA", 73, "dlyX", 96 },   { "revA", 97, "revX", 120 },  { "souA", 121, "souX", 144 },
        { "seq", 145, "seq12", 156 }, { "kbd", 157, "kbd12", 168 }, { "mixA", 169, "mixX", 192 },
        { "rtrA", 193, "rtrL", 204 }, { "loopA", 205, "loopL", 216 }, { "twsA", 217, "twsX", 240 },
        { "shfA", 241, "shfX", 264 }, { "fltA", 265, "fltX", 288 }, { "penA", 289, "penX", 312 },
        { "mmA", 313, "mmX", 336 },   { "prgA", 337, "prgX", 360 }, { "rotA", 361, "rotL", 372 },
        { "spcA", 373, "spcL", 384 }, { "atlA", 386, "atlX", 409 }, { "pdxA", 410, "pdxL", 421 },
        { "casA", 422, "casX", 445 },
    };
    for (const auto& pool : pools)
    {
        EXPECT_EQ (p.graph.getModule (pool.index)->name, pool.first);
        EXPECT_EQ (p.graph.getModule (pool.lastIndex)->name, pool.last);
        // Lookup is checked both ways: key to index for each first module, index to key for each
        // last.
        EXPECT_EQ (p.indexForKey (pool.first), pool.index);
        EXPECT_EQ (p.keyForIndex (pool.lastIndex), pool.last);
    }

    // The typed arrays line up with the graph: element 23 of the oscillator arrays is osc24 at
    // index 24, and element 1 of seqModules is the module at 146.
    EXPECT_EQ (p.oscIndices[23], 24);
    EXPECT_EQ ((void*) p.oscModules[23], (void*) p.graph.getModule (24));
    EXPECT_EQ ((void*) p.seqModules[1], (void*) p.graph.getModule (146));
    EXPECT_EQ (p.casIndices[23], 445);
}

TEST (Processor, StartsWithTheAlwaysOnModulesActive)
{
    ZorlinProcessor p;
    EXPECT_TRUE (p.graph.view().flags (0).alwaysOn);
    EXPECT_TRUE (p.graph.view().flags (385).alwaysOn);
    // Indices 337..360 are the prg pool.
    for (int i = 337; i <= 360; ++i)
        EXPECT_TRUE (p.graph.view().flags (i).alwaysOn) << "preset computers run unpatched";
    EXPECT_TRUE (p.graph.view().flags (p.indexForKey ("souA")).active) << "placed in the default rack";
    EXPECT_FALSE (p.graph.view().flags (p.indexForKey ("osc20")).active);
}

TEST (Processor, IdentityAndLayouts)
{
    ZorlinProcessor p;
    EXPECT_EQ (p.getName(), "Tidewell");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());

    using Set = juce::AudioChannelSet;
    struct Case { Set set; bool ok; };
    // Only an output bus is set; stereo and mono are accepted, while wider and disabled sets are
    // refused.
    const Case cases[] { { Set::stereo(), true }, { Set::mono(), true }, { Set::quadraphonic(), false },
                         { Set::create5point1(), false }, { Set::disabled(), false } };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.set);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.ok) << c.set.getDescription();
    }
}

TEST (Processor, ProgramInterface)
{
    ZorlinProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 144);
    EXPECT_EQ (p.getProgramName (0), "MIDI Instruments / Prime Emitter");
    EXPECT_EQ (p.getProgramName (72), "Pads & Drones / Cryo Bay");
    EXPECT_EQ (p.getProgramName (143), presets::factory()[143].category + " / Resonant Grid");
    // Below 0 and from 144 up, including both int limits, no name is returned.
    for (int outside : { -1, 144, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
        EXPECT_TRUE (p.getProgramName (outside).isEmpty()) << outside;

    // 147 is past the 144 programs, so the current program stays at 0.
    p.setCurrentProgram (147);
    EXPECT_EQ (p.getCurrentProgram(), 0) << "an index outside the list is ignored";

    p.setCurrentProgram (32);
    EXPECT_EQ (p.getCurrentProgram(), 32);
    EXPECT_EQ (p.apvts.state["libraryCollection"].toString(), "Factory / Melodic Sequences");

    // The program already current is not applied again: a knob moved since
    // stays where it is.
    p.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.9f);
    p.setCurrentProgram (32);
    // getValue is normalised, so 0.9 means the knob kept the value set after the first selection.
    EXPECT_FLOAT_EQ (p.apvts.getParameter ("osc1.timbre")->getValue(), 0.9f);
}

TEST (Processor, BlocksBeforePrepareAreSilentAndTouchNothing)
{
    ZorlinProcessor p;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.applyGain (0.0f);
    // Every sample starts at 0.5, so a zero magnitude afterwards shows processBlock cleared the
    // buffer rather than passing its input through.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST (Processor, EditorInstallsAndRemovesTheCallbacks)
{
    ZorlinProcessor p;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE ((bool) p.onPatchChanged);
        EXPECT_TRUE ((bool) p.onCabinetChanged);
        // The editor is handed back to the processor before the unique_ptr deletes it at the end
        // of the scope.
        p.editorBeingDeleted (editor.get());
    }
    EXPECT_FALSE ((bool) p.onPatchChanged);
    EXPECT_FALSE ((bool) p.onCabinetChanged);
}

TEST (Processor, OfflineInstancesOnAWorkerThread)
{
    // The assistant builds, renders and drops processors away from the
    // message thread while the live one keeps playing.
    ZorlinProcessor live;
    live.prepareToPlay (48000.0, 512);
    // Atomic because the worker writes it while this thread reads it only after join.
    std::atomic<bool> ok { true };

    std::thread worker ([&]
    {
        for (int round = 0; round < 2; ++round)
        {
            ZorlinProcessor offline;
            offline.prepareToPlay (48000.0, 512);
            auto r = testing_support::renderProcessor (offline, 4800);
            if (! testing_support::allFinite (r.left))
                ok = false;
        }
    });

    // The live processor renders one second on this thread while the worker runs.
    auto r = testing_support::renderProcessor (live, 48000);
    worker.join();
    EXPECT_TRUE (ok.load());
    EXPECT_TRUE (testing_support::allFinite (r.left));
}

TEST (Processor, TheDeviceNeverReceivesANonFiniteSample)
{
    // A module gone wrong, added beside the rack: it sends NaN and infinities
    // into the output module, which passes them on as its design says.
    struct Broken : zorlin::Module
    {
        Broken() : Module ("broken") { addOutput ("out", zorlin::Port::Kind::Audio); }
        void process (int n) override
        {
            for (int i = 0; i < n; ++i)
                outputs[0].buffer[(size_t) i] = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                              : (i % 3 == 1) ? std::numeric_limits<float>::infinity() : 1.0f;
        }
    };

    ZorlinProcessor p;
    const int broken = p.graph.addModule (std::make_unique<Broken>());
    ASSERT_TRUE (p.graph.addCable ({ broken, 0, p.outIndex, 0, 0 }));
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // The output module's own left buffer still holds the NaN at sample 0, so the finite host
    // buffer checked below is the processor's doing.
    EXPECT_FALSE (std::isfinite (p.outModule->left[0])) << "the output module itself lets the NaN through";

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << " sample " << i;

    // The same on a mono device.
    p.setPlayConfigDetails (0, 1, 48000.0, 256);
    juce::AudioBuffer<float> mono (1, 256);
    p.processBlock (mono, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (mono.getSample (0, i)));
}

namespace
{
// A processor whose oscillator plays straight into output channel 3, panned
// left by default, so left and right differ.
std::unique_ptr<ZorlinProcessor> soundingProcessor()
{
    auto p = std::make_unique<ZorlinProcessor>();
    // Output port 2 is the third output channel.
    p->graph.commit ({ { p->indexForKey ("osc1"), 0, p->outIndex, 2, 0 } });
    return p;
}
} // namespace

TEST (Processor, LongHostBlocksSoundOnlyForThePreparedLength)
{
    auto p = soundingProcessor();
    // Prepared for 512 but handed 1024: only the first 512 samples carry sound, and the second
    // half of both channels must be exactly zero.
    p->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.01f);
    EXPECT_EQ (buffer.getMagnitude (0, 512, 512), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 512, 512), 0.0f);
}

TEST (Processor, MonoOutputIsTheMeanOfLeftAndRight)
{
    auto stereo = soundingProcessor();
    auto mono = soundingProcessor();
    stereo->prepareToPlay (48000.0, 256);
    mono->setPlayConfigDetails (0, 1, 48000.0, 256);
    mono->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> two (2, 256), one (1, 256);
    juce::MidiBuffer midi;
    // Four blocks each, so both processors have advanced the same amount before comparing.
    for (int block = 0; block < 4; ++block)
    {
        stereo->processBlock (two, midi);
        mono->processBlock (one, midi);
    }
    // Sample 100 must differ between channels, or the mean check could pass with the same signal
    // on both.
    ASSERT_GT (std::abs (two.getSample (0, 100) - two.getSample (1, 100)), 0.01f) << "left and right must differ";
    for (int i = 0; i < 256; ++i)
        EXPECT_FLOAT_EQ (one.getSample (0, i), 0.5f * (two.getSample (0, i) + two.getSample (1, i)));
}

TEST (Processor, TheMorpherTakesUpSlotChanges)
{
    ZorlinProcessor p;
    ASSERT_NE (p.morpher, nullptr);
    EXPECT_TRUE (p.morpher->isTimerRunning()) << "started with the key map on the message thread";

    p.prgModules[0]->selectSlot (5);
    // The timer callback is called directly instead of waiting for the timer.
    p.morpher->timerCallback();
    EXPECT_EQ (p.prgModules[0]->shownSlot.load(), 5);

    // A change the morpher was told to ignore is not taken up.
    p.prgModules[0]->selectSlot (2);
    // stopPatchMorph after selecting slot 2 makes the next callback leave the shown slot at 5.
    p.stopPatchMorph();
    p.morpher->timerCallback();
    EXPECT_EQ (p.prgModules[0]->shownSlot.load(), 5);
}

TEST (Processor, MovedKnobsReachTheTreeAndTheWriterThenRests)
{
    using testing_support::pumpUntil;
    ZorlinProcessor p;
    // The C-style cast reaches the tree state's private Timer base, so the test can see whether
    // that timer runs.
    auto& treeTimer = *(juce::Timer*) &p.apvts;
    // pumpUntil runs the message loop until the condition holds; its text names what was waited
    // for.
    ASSERT_TRUE (pumpUntil ([&] { return ! p.isWritingMovedKnobs(); }, "the first write of every knob to end"));
    EXPECT_FALSE (treeTimer.isTimerRunning()) << "the tree's own timer walks every parameter twice a second";

    // Parameter 100 is any ranged parameter; its child in the tree is found by its id.
    auto* knob = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[100]);
    ASSERT_NE (knob, nullptr);
    const auto child = p.apvts.state.getChildWithProperty ("id", knob->paramID);
    ASSERT_TRUE (child.isValid());

    // Two moves in turn check that the writer starts again after it has rested.
    for (const auto normalised : { 0.25f, 0.75f })
    {
        knob->setValueNotifyingHost (normalised);
        // The tree stores plain values, so the expected one is converted from the normalised value
        // read back from the parameter.
        const auto expected = knob->convertFrom0to1 (knob->getValue());
        EXPECT_TRUE (p.isWritingMovedKnobs()) << "a move starts the writer";
        ASSERT_TRUE (pumpUntil ([&] { return (float) child["value"] == expected; }, "the moved knob to reach the tree"));
        ASSERT_TRUE (pumpUntil ([&] { return ! p.isWritingMovedKnobs(); }, "the writer to rest once nothing moves"));
        EXPECT_FALSE (treeTimer.isTimerRunning());
    }
}
