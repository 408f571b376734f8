// A load moves each knob once, from the value it held to the value the new
// patch gives it. What the modules read of a knob (the parameter tree's raw
// value) is never a value that neither patch holds: no trip to an end of the
// knob's range on the way to its default, no default on the way to a row's
// own value, no preset computer setting that leaves and comes back, no
// glide that shows the new patch before it starts from the old one.

#include "engine/PluginProcessor.h"
#include "generator/Morpher.h"
#include "library/Presets.h"
#include "modules/FlightComputer.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/Deadlines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
// A value written with the digits that tell two neighbouring floats apart.
juce::String exactly (float v)
{
    return juce::String::formatted ("%.9g", (double) v);
}

// Every value any knob's raw value takes, as the parameter tree tells its
// listeners each time it stores one. Whatever the audio thread could read
// during a load is among them.
class KnobRecorder : private juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit KnobRecorder (ZorlinProcessor& p) : processor (p)
    {
        for (auto* parameter : p.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                positionOf[ranged->paramID] = ids.size();
                ids.push_back (ranged->paramID);
                raws.push_back (p.apvts.getRawParameterValue (ranged->paramID));
                p.apvts.addParameterListener (ranged->paramID, this);
            }
        }
        seen.resize (ids.size());
    }

    ~KnobRecorder() override
    {
        for (const auto& id : ids)
            processor.apvts.removeParameterListener (id, this);
    }

    std::vector<float> now() const
    {
        std::vector<float> values;
        values.reserve (raws.size());
        for (const auto* raw : raws)
            values.push_back (raw->load());
        return values;
    }

    // Runs `load`; a failure names the knobs that took a value on the way
    // that is neither the one they held before nor the one they hold after.
    // `moved` counts the knobs whose value the load changed.
    ::testing::AssertionResult onlyOldOrNew (const std::function<void()>& load, int& moved)
    {
        const auto before = now();
        for (auto& values : seen)
            values.clear();
        load();
        const auto after = now();

        moved = 0;
        int strays = 0;
        juce::String shown;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            moved += before[i] != after[i] ? 1 : 0;
            for (const auto v : seen[i])
                if (v != before[i] && v != after[i] && strays++ < 6)
                    shown << ids[i] << ": " << exactly (before[i]) << " -> " << exactly (v) << " -> " << exactly (after[i]) << "; ";
        }
        if (strays == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << strays << " passing values, " << shown;
    }

private:
    void parameterChanged (const juce::String& id, float value) override
    {
        if (const auto found = positionOf.find (id); found != positionOf.end())
            seen[found->second].push_back (value);
    }

    struct Hash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };

    ZorlinProcessor& processor;
    std::vector<juce::String> ids;
    std::unordered_map<juce::String, size_t, Hash> positionOf;
    std::vector<std::atomic<float>*> raws;
    std::vector<std::vector<float>> seen;
};

void setReal (ZorlinProcessor& p, const juce::String& id, float value)
{
    auto* knob = p.apvts.getParameter (id);
    ASSERT_NE (knob, nullptr) << id;
    knob->setValueNotifyingHost (knob->convertTo0to1 (value));
}

// The preset computers' own settings away from their defaults, so that a
// load that sends them home and back is seen; prgA switches slots at once
// and steps only when told.
void setComputers (ZorlinProcessor& p, float morphSeconds)
{
    setReal (p, "prgA.slots", 8.0f);
    setReal (p, "prgA.rate", 1.7f);
    setReal (p, "prgA.run", 0.0f);
    setReal (p, "prgA.order", 2.0f);
    setReal (p, "prgA.morph", morphSeconds);
    setReal (p, "prgB.morph", 0.5f);
    setReal (p, "prgB.slots", 3.0f);
}

// The slot change the computer makes on a program change, taken up as the
// morpher's next tick takes it up.
void selectSlot (ZorlinProcessor& p, int slot)
{
    p.prgModules[0]->selectSlot (slot);
    p.morpher->timerCallback();
}
} // namespace

TEST (LoadedKnobs, EveryKindOfLoadMovesEachKnobOnlyFromItsOldValueToItsNewOne)
{
    library_testing::ScopedHome home;
    ZorlinProcessor p;
    ASSERT_NE (p.morpher, nullptr);
    setComputers (p, 0.0f);

    // A library file of another patch, with computer settings of its own
    // that a slot load leaves out.
    juce::File libraryFile;
    juce::MemoryBlock otherState;
    {
        ZorlinProcessor source;
        source.applyPreset (22);
        setReal (source, "prgA.slots", 3.0f);
        setReal (source, "prgA.rate", 0.4f);
        source.getStateInformation (otherState);
        libraryFile = home.myPatches().getChildFile ("other.zrack");
        ASSERT_TRUE (libraryFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (zorlin::PatchArchive::write (libraryFile, *source.createPatchXml()));
    }
    p.setSlotRef (1, "f:40");
    p.setSlotRef (2, "l:" + libraryFile.getFullPathName());
    p.setSlotRef (3, "f:117");

    struct Case
    {
        const char* what;
        std::function<void()> load;
        bool movesKnobs;
        std::function<void()> before = {};   // done before the load is watched
    };
    const auto change = [&p] (std::function<void()> load) { return [&p, load] { p.performPatchChange (load); }; };
    const auto glideOf = [&p] (float seconds) { return [&p, seconds] { setComputers (p, seconds); }; };
    const Case cases[] {
        { "a factory row", change ([&] { p.applyPreset (3); }), true },
        { "another factory row", change ([&] { p.applyPreset (100); }), true },
        { "the same row again", change ([&] { p.applyPreset (100); }), false },
        { "a slot holding a factory row", [&] { selectSlot (p, 1); }, true, glideOf (0.0f) },
        { "the same slot again", [&] { selectSlot (p, 1); }, false },
        { "a slot holding a library file", [&] { selectSlot (p, 2); }, true },
        { "a RANDOM roll", change ([&] { p.randomizePatch (4711, false); }), true },
        { "a REPATCH roll", change ([&] { p.randomizePatch (815, true); }), true },
        { "REKNOB", change ([&] { p.reknobPatch (99); }), true },
        { "undo of REKNOB", [&] { p.stepPatchHistory (-1); }, true },
        { "redo of it", [&] { p.stepPatchHistory (1); }, true },
        { "a saved state", [&] { p.setStateInformation (otherState.getData(), (int) otherState.getSize()); }, true },
        { "a factory row after it", change ([&] { p.applyPreset (61); }), true },
        { "a saved state read from a file", change ([&] { p.loadSavedState (otherState.getData(), (int) otherState.getSize()); }), true },
        { "a library file of the same patch", change ([&] {
              auto xml = qorv::PatchLibrary::readXml (libraryFile);
              ASSERT_NE (xml, nullptr);
              p.loadPatchFile (*xml);
          }), false },
        { "a module preset naming a knob twice",
          change ([&] { p.applyModule ("osc1", { { ".coarse", 110.0f }, { ".timbre", 0.2f }, { ".coarse", 330.0f } }); }), true },
        // A glide starts from the knobs where they stand: at the load they
        // stay, and only the knobs that do not glide switch.
        { "a slot that glides", [&] {
              selectSlot (p, 3);
              EXPECT_TRUE (p.morpher->morphing);
          }, true, glideOf (2.0f) },
        { "undo of a module preset during the glide", [&] { p.stepPatchHistory (-1); }, true },
    };

    KnobRecorder recorder (p);
    for (const auto& c : cases)
    {
        if (c.before)
            c.before();
        int moved = 0;
        EXPECT_TRUE (recorder.onlyOldOrNew (c.load, moved)) << c.what;
        EXPECT_EQ (moved > 0, c.movesKnobs) << c.what << ": " << moved << " knobs moved";
    }
}

// Every knob a factory row does not name saves as the knob on its default
// does, whatever the patch before held in its place: also a stepped knob
// whose child held text between its steps, which the knob rounded onto its
// default, so that the knob itself kept its value through the load.
TEST (LoadedKnobs, AFactoryRowSavesAsOnAFreshPatchWhateverItWasLoadedOver)
{
    constexpr int row = 30;
    const auto& def = presets::factory()[(size_t) row];

    // The row's knobs as a fresh patch saves them, by id.
    const auto savedKnobs = [] (ZorlinProcessor& p)
    {
        std::map<juce::String, juce::String> knobs;
        const auto xml = p.createPatchXml();
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            knobs[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
        return knobs;
    };
    ZorlinProcessor fresh;
    fresh.applyPreset (row);
    const auto expected = savedKnobs (fresh);

    // The last knob of each stepped kind that the row leaves on its default,
    // given text between its steps that rounds onto the default.
    ZorlinProcessor p;
    std::map<juce::String, juce::String> texts;
    const auto pick = [&] (auto isKind, const char* kind)
    {
        const auto& params = p.getParameters();
        for (int i = params.size(); --i >= 0;)
        {
            auto* knob = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
            if (knob == nullptr || ! isKind (knob) || ! std::isnan (presets::lastValue (def, knob->paramID, NAN)))
                continue;
            const auto& range = knob->getNormalisableRange();
            const auto d = knob->convertFrom0to1 (knob->getDefaultValue());
            texts[knob->paramID] = juce::String (d < range.end ? d + 0.3f : d - 0.3f);
            return;
        }
        ADD_FAILURE() << "no " << kind << " knob the row leaves alone";
    };
    pick ([] (auto* k) { return dynamic_cast<juce::AudioParameterChoice*> (k) != nullptr; }, "choice");
    pick ([] (auto* k) { return dynamic_cast<juce::AudioParameterInt*> (k) != nullptr; }, "whole-number");
    pick ([] (auto* k) { return dynamic_cast<juce::AudioParameterBool*> (k) != nullptr; }, "switch");
    ASSERT_EQ (texts.size(), 3u);

    // The parameter tree writes a knob the first time it hears of it, and
    // from then on only when the knob moves.
    for (const auto& [id, text] : texts)
        p.apvts.getParameter (id)->setValueNotifyingHost (p.apvts.getParameter (id)->getValue());

    auto xml = p.createPatchXml();
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        if (const auto text = texts.find (child->getStringAttribute ("id")); text != texts.end())
            child->setAttribute ("value", text->second);
    ASSERT_TRUE (p.loadStateFromXml (*xml));
    for (const auto& [id, text] : texts)
        ASSERT_EQ (savedKnobs (p).at (id), text) << id << ": the tree keeps the text the knob could not take";

    p.performPatchChange ([&] { p.applyPreset (row); });
    const auto made = savedKnobs (p);
    for (const auto& [id, text] : texts)
        EXPECT_EQ (made.at (id), expected.at (id)) << id << " held " << text;
    EXPECT_TRUE (made == expected) << "every knob saves as on a fresh patch";
}

// The same seen from a real audio thread: it renders blocks and, between
// them, reads every knob's raw value as the modules read them, while the
// message thread loads a hundred patches, factory rows and preset computer
// slots by turns, the slots chosen by program changes the audio thread
// receives. Each value read must be one the knob held before or after the
// loads that ran while it was read.
TEST (LoadedKnobs, TheAudioThreadReadsOnlyOldOrNewValuesWhilePatchesLoad)
{
    ZorlinProcessor p;
    ASSERT_NE (p.morpher, nullptr);
    setComputers (p, 0.0f);
    for (int slot = 0; slot < 8; ++slot)
        p.setSlotRef (slot, "f:" + juce::String (17 * slot + 5));
    constexpr int blockSize = 64;
    p.prepareToPlay (48000.0, blockSize);

    std::vector<std::atomic<float>*> raws;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            raws.push_back (p.apvts.getRawParameterValue (ranged->paramID));
    const auto now = [&raws]
    {
        std::vector<float> values;
        for (const auto* raw : raws)
            values.push_back (raw->load());
        return values;
    };

    // The knobs between loads: states[k] after k loads.
    std::vector<std::vector<float>> states { now() };

    // Twice the number of loads begun, plus one while a load runs.
    std::atomic<int> phase { 0 };
    std::atomic<int> programToSend { -1 };
    std::atomic<int> sweeps { 0 };
    std::atomic<bool> stop { false };

    // A change the audio thread saw: the knob, its new value and the phases
    // read before and after the sweep that saw it.
    struct Change
    {
        int knob;
        float value;
        int from, to;
    };
    std::vector<Change> changes;
    changes.reserve ((size_t) 1 << 20);
    bool overflowed = false;

    std::thread audio ([&, last = states[0]] () mutable
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            midi.clear();
            if (const auto program = programToSend.exchange (-1); program >= 0)
                midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
            p.processBlock (buffer, midi);

            // Several sweeps per block: a block takes far longer than a sweep.
            for (int pass = 0; pass < 8; ++pass)
            {
                const auto from = phase.load();
                const auto first = changes.size();
                for (size_t i = 0; i < raws.size(); ++i)
                {
                    const auto v = raws[i]->load();
                    if (v == last[i])
                        continue;
                    last[i] = v;
                    if (changes.size() < changes.capacity())
                        changes.push_back ({ (int) i, v, from, -1 });
                    else
                        overflowed = true;
                }
                const auto to = phase.load();
                for (auto c = first; c < changes.size(); ++c)
                    changes[c].to = to;
                sweeps.fetch_add (1);
            }
        }
    });

    // Waits on the message thread for the audio thread, within a wide deadline.
    const auto waitFor = [] (const std::function<bool()>& done)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + deadlines::eventMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            std::this_thread::yield();
        }
        return true;
    };

    constexpr int loads = 100;
    for (int k = 0; k < loads && ! testing::Test::HasFatalFailure(); ++k)
    {
        // The reader is running before every load.
        const auto seen = sweeps.load();
        ASSERT_TRUE (waitFor ([&] { return sweeps.load() > seen; })) << "the audio thread stopped before load " << k;

        if (k % 2 == 0)
        {
            phase.fetch_add (1);
            p.applyPreset ((k * 37 + 11) % p.getNumPrograms());
        }
        else
        {
            // The computer steps on a program change in the audio thread;
            // the morpher takes the step up on the message thread.
            const auto count = p.prgModules[0]->changeCount.load();
            programToSend.store ((k / 2) % 8);
            ASSERT_TRUE (waitFor ([&] { return p.prgModules[0]->changeCount.load() != count; }))
                << "the program change before load " << k;
            phase.fetch_add (1);
            p.morpher->timerCallback();
        }
        phase.fetch_add (1);
        states.push_back (now());
    }

    const auto seen = sweeps.load();
    const bool sweptAfter = waitFor ([&] { return sweeps.load() > seen + 1; });
    stop.store (true);
    audio.join();
    ASSERT_TRUE (sweptAfter);
    ASSERT_EQ ((int) states.size(), loads + 1);
    EXPECT_FALSE (overflowed);

    int strays = 0;
    juce::String shown;
    for (const auto& c : changes)
    {
        // A sweep from phase `from` to `to` may have read the knobs of any
        // state from the one before its first load to the one after its last.
        bool held = false;
        for (int s = c.from / 2; s <= (c.to + 1) / 2 && ! held; ++s)
            held = states[(size_t) s][(size_t) c.knob] == c.value;
        if (! held && strays++ < 6)
            shown << dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[c.knob])->paramID << " read " << exactly (c.value)
                  << " during load " << c.from / 2 << "; ";
    }
    EXPECT_EQ (strays, 0) << shown;
    EXPECT_GT (changes.size(), 1000u) << "the loads moved knobs and the audio thread saw them move";
}
