/*
 * Checks how the processor turns its patch into saved state and back: the default patch,
 * byte-identical round trips, which loaded cables, parameters, presets and recorded loops survive,
 * and that malformed input is refused without changing anything. A fixture owns one processor and
 * records the order of its patch and cabinet notices. patchWith takes the processor's current XML,
 * applies one edit and hands it back for loadStateFromXml, so each load case tests a single change
 * against otherwise valid state. Saved blocks from getStateInformation are compared byte for byte,
 * so any difference in order or formatting fails.
 */
#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

namespace
{
// Serialises the whole state with getStateInformation; tests compare these blocks byte for byte.
juce::MemoryBlock stateOf (ZorlinProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Renders each cable as srcKey:srcPort>dstKey:dstPort#colourSlot, so midi:0>osc1:0#1 is the
// translator's port 0 into osc1's port 0 with colour slot 1; module keys rather than indices keep
// the strings readable.
std::vector<std::string> cableTexts (ZorlinProcessor& p)
{
    std::vector<std::string> out;
    for (const auto& c : p.getCables())
        out.push_back ((p.keyForIndex (c.srcModule) + ":" + juce::String (c.srcPort) + ">" + p.keyForIndex (c.dstModule)
                        + ":" + juce::String (c.dstPort) + "#" + juce::String (c.colourSlot)).toStdString());
    return out;
}

struct StateFixture : ::testing::Test
{
    ZorlinProcessor processor;
    std::vector<std::string> notices;

    // The callbacks append in the order they fire, which LoadSendsPatchThenCabinetNotice checks;
    // each TEST_F builds a fresh fixture, so the list starts empty.
    StateFixture()
    {
        processor.onPatchChanged = [this] { notices.push_back ("patch"); };
        processor.onCabinetChanged = [this] { notices.push_back ("cabinet"); };
    }

    // The current patch as XML with one change applied to it.
    std::unique_ptr<juce::XmlElement> patchWith (const std::function<void (juce::XmlElement&)>& change)
    {
        // Built from the processor as it is now, so a case sees whatever earlier loads left in it.
        auto xml = processor.createPatchXml();
        change (*xml);
        return xml;
    }
};
} // namespace

TEST_F (StateFixture, NewProcessorHoldsTheDefaultPatch)
{
    // Eight cables in commit order; the two reverb returns go to output ports 2 and 3.
    EXPECT_EQ (cableTexts (processor), (std::vector<std::string> {
        "midi:0>osc1:0#1", "midi:1>envA:0#2", "envA:0>lpgA:4#0", "osc1:0>lpgA:0#2",
        "lpgA:0>out:0#2", "lpgA:0>revA:0#2", "revA:0>out:2#4", "revA:1>out:3#0" }));

    auto xml = processor.createPatchXml();
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    int params = 0;
    // Only PARAM children carrying an id attribute are counted.
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params += child->hasAttribute ("id") ? 1 : 0;
    EXPECT_EQ (params, 5469);
    EXPECT_EQ (xml->getChildByName ("CABINET")->getStringAttribute ("modules"), ZorlinProcessor::defaultCabinetModules);
    EXPECT_EQ (xml->getChildByName ("CABINET")->getIntAttribute ("size"), 24);
    EXPECT_EQ (xml->getChildByName ("CABLES")->getNumChildElements(), 8);
}

TEST_F (StateFixture, SaveLoadSaveGivesIdenticalBytes)
{
    // A non-default knob and a tree property make both parameters and loose tree properties part
    // of what must come back unchanged.
    processor.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.3f);
    processor.apvts.state.setProperty ("patchName", "Kept through the load", nullptr);
    const auto first = stateOf (processor);

    ZorlinProcessor other;
    other.setStateInformation (first.getData(), (int) first.getSize());
    // Saving the loaded copy must reproduce the exact bytes, so any reordering or reformatting
    // between save and load fails here.
    EXPECT_EQ (stateOf (other), first);
}

TEST_F (StateFixture, LoadCases)
{
    struct Case
    {
        const char* why;
        std::function<void (juce::XmlElement&)> change;
        // Number of cables the processor must hold after the load.
        size_t cables;
    };

    auto cablesOf = [] (juce::XmlElement& x) { return x.getChildByName ("CABLES"); };
    // Each case edits only the CABLES element: a missing CABLES and a list whose every entry is
    // refused both fall back to the default 8, while an explicitly empty list loads none.
    const Case cases[] {
        { "no CABLES: the default patch", [&] (juce::XmlElement& x) { x.removeChildElement (cablesOf (x), true); }, 8 },
        { "empty CABLES: no cables", [&] (juce::XmlElement& x) { cablesOf (x)->deleteAllChildElements(); }, 0 },
        { "only refused cables: the default patch", [&] (juce::XmlElement& x)
          {
              auto* c = cablesOf (x);
              c->deleteAllChildElements();
              auto* bad = c->createNewChildElement ("CABLE");
              bad->setAttribute ("sk", "osc99"); bad->setAttribute ("sp", 0);
              bad->setAttribute ("dk", "out"); bad->setAttribute ("dp", 0);
          }, 8 },
        { "one good cable among bad ones", [&] (juce::XmlElement& x)
          {
              auto* c = cablesOf (x);
              c->deleteAllChildElements();
              auto add = [c] (const char* sk, const char* sp, const char* dk, const char* dp)
              {
                  auto* e = c->createNewChildElement ("CABLE");
                  if (sk) e->setAttribute ("sk", sk);
                  e->setAttribute ("sp", sp); e->setAttribute ("dk", dk); e->setAttribute ("dp", dp);
              };
              // Refused: no source key, a port number too large for an int, a negative destination
              // port; the two identical good cables load as one, giving 1.
              add (nullptr, "0", "out", "0");
              add ("osc1", "99999999999999", "out", "0");
              add ("osc1", "0", "out", "-1");
              add ("osc1", "0", "out", "0");
              add ("osc1", "0", "out", "0");
          }, 1 },
    };

    // The same processor loads every case in turn, and a refused load stops the loop through
    // ASSERT_TRUE.
    for (const auto& c : cases)
    {
        auto xml = patchWith (c.change);
        ASSERT_TRUE (processor.loadStateFromXml (*xml)) << c.why;
        EXPECT_EQ (processor.getCables().size(), c.cables) << c.why;
    }
}

TEST_F (StateFixture, ColourMinusOneIsWrittenByTheEndpointRule)
{
    // The translator's pitch (0, 0) into envP's first attack input (40, 4), left
    // uncoloured: the saved colour is the endpoint rule's.
    processor.graph.commit ({ { 0, 0, 40, 4, -1 } });
    auto xml = processor.createPatchXml();
    // With colour -1 left to the graph, the saved slot must be (0 + 520 + 4) % 6, that is 524 % 6
    // = 2.
    EXPECT_EQ (xml->getChildByName ("CABLES")->getChildElement (0)->getIntAttribute ("colourSlot"), (0 + 520 + 4) % 6);
}

TEST_F (StateFixture, LegacyFilesGetGateAndPlayDefaultsOthersKeepTheirValues)
{
    processor.apvts.getParameter ("seqA.gate")->setValueNotifyingHost (0.8f);
    processor.apvts.getParameter ("rotB.play3")->setValueNotifyingHost (0.0f);
    processor.apvts.getParameter ("envA1.decay")->setValueNotifyingHost (0.9f);
    const auto decayBefore = processor.apvts.getRawParameterValue ("envA1.decay")->load();

    auto xml = patchWith ([] (juce::XmlElement& x)
    {
        // Walking from the last child down lets removeChildElement delete without shifting the
        // children not yet visited.
        for (int i = x.getNumChildElements(); --i >= 0;)
        {
            auto* e = x.getChildElement (i);
            const auto id = e->getStringAttribute ("id");
            if (id.contains (".gate") || id.contains (".play") || id == "envA1.decay")
                x.removeChildElement (e, true);
        }
    });
    // The gate is set to 0.8 again after the XML is built, so a 0 afterwards can only come from
    // the load supplying a value for the missing id.
    processor.apvts.getParameter ("seqA.gate")->setValueNotifyingHost (0.8f);
    ASSERT_TRUE (processor.loadStateFromXml (*xml));

    // Raw values are in plain units: a missing gate loads as 0 and a missing play switch as 1,
    // while envA1.decay, also missing, keeps the value set before.
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("seqA.gate")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("rotB.play3")->load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("envA1.decay")->load(), decayBefore) << "a missing id keeps its value";
}

TEST_F (StateFixture, PresetIsClampedAndTempoPublished)
{
    struct Case { juce::var preset; int expected; };
    // 500 and the out-of-range 1e300 both clamp to the last program index and -3 clamps to 0; each
    // load also carries a generationTempo of 96 that must be published to the signals.
    const Case cases[] { { 500, processor.getNumPrograms() - 1 }, { -3, 0 }, { "1e300", processor.getNumPrograms() - 1 } };
    for (const auto& c : cases)
    {
        auto xml = patchWith ([&] (juce::XmlElement& x) { x.setAttribute ("preset", c.preset.toString()); x.setAttribute ("generationTempo", 96.0); });
        ASSERT_TRUE (processor.loadStateFromXml (*xml));
        EXPECT_EQ (processor.getCurrentProgram(), c.expected) << c.preset.toString();
        EXPECT_FLOAT_EQ (processor.signals.generationTempo.load(), 96.0f);
    }
}

TEST_F (StateFixture, StoredSwitchOutOfRangeIsClamped)
{
    // A clock's Run switch written by hand or by another program.
    struct Case { const char* stored; float expected; };
    // Run is a two-state switch: 7 loads as 1 and -4 as 0, while 0 and 1 pass unchanged.
    const Case cases[] { { "7", 1.0f }, { "1", 1.0f }, { "-4", 0.0f }, { "0", 0.0f } };
    for (const auto& c : cases)
    {
        auto xml = patchWith ([&c] (juce::XmlElement& x)
        {
            for (auto* e : x.getChildWithTagNameIterator ("PARAM"))
                if (e->getStringAttribute ("id") == "penA.run")
                    e->setAttribute ("value", c.stored);
        });
        ASSERT_TRUE (processor.loadStateFromXml (*xml)) << c.stored;
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("penA.run")->load(), c.expected) << c.stored;
    }
}

TEST_F (StateFixture, LoadSendsPatchThenCabinetNotice)
{
    auto xml = processor.createPatchXml();
    // Cleared after building the XML so that only the load's own notices are compared.
    notices.clear();
    ASSERT_TRUE (processor.loadStateFromXml (*xml));
    EXPECT_EQ (notices, (std::vector<std::string> { "patch", "cabinet" }));
}

TEST_F (StateFixture, BadInputIsRefusedAndChangesNothing)
{
    processor.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.4f);
    // Taken after moving a knob, so a refused load that reset parameters would also change these
    // bytes.
    const auto before = stateOf (processor);

    // Every bad input must both return false and leave the saved bytes exactly as before.
    auto check = [&] (const char* why, bool loaded)
    {
        EXPECT_FALSE (loaded) << why;
        EXPECT_EQ (stateOf (processor), before) << why;
    };

    check ("a foreign root", processor.loadStateFromXml (*patchWith ([] (juce::XmlElement& x) { x.setTagName ("RACK"); })));

    // A non-number, each non-finite spelling, an overflowing exponent and an empty string for one
    // knob's value each make the whole load fail.
    for (auto* bad : { "abc", "nan", "inf", "-inf", "1e999", "" })
    {
        auto xml = patchWith ([bad] (juce::XmlElement& x)
        {
            for (auto* e : x.getChildWithTagNameIterator ("PARAM"))
                if (e->getStringAttribute ("id") == "osc1.timbre")
                    e->setAttribute ("value", bad);
        });
        check (bad, processor.loadStateFromXml (*xml));
    }

    // 200000 copies of ten nines make a 2,000,000-character number; the bytes are reserved up
    // front so the loop does not keep regrowing the string.
    juce::String huge;
    huge.preallocateBytes (2'000'000);
    for (int i = 0; i < 200000; ++i)
        huge << "9999999999";
    check ("a huge value", processor.loadStateFromXml (*patchWith ([&] (juce::XmlElement& x)
    {
        // Child 0 is the first element of the patch XML, whichever tag it has.
        x.getChildElement (0)->setAttribute ("value", huge);
    })));

    // Half of a valid blob, an arbitrary 18-byte string and a null pointer with zero size all go
    // through restoreState.
    check ("a truncated blob", processor.restoreState (before.getData(), (int) before.getSize() / 2));
    check ("garbage", processor.restoreState ("not a state at all", 18));
    check ("nothing", processor.restoreState (nullptr, 0));
}

TEST_F (StateFixture, DefaultPatchPlaysANoteOnBothChannels)
{
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    const auto r = testing_support::renderProcessor (processor, 48000, 512, &midi);

    // From 0.05 s to 0.5 s both channels must carry sound, and neither may exceed full scale.
    EXPECT_GT (testing_support::rms (r.left, 2400, 24000), 0.01);
    EXPECT_GT (testing_support::rms (r.right, 2400, 24000), 0.01);
    EXPECT_LE (testing_support::peak (r.left), 1.0f);
    EXPECT_LE (testing_support::peak (r.right), 1.0f);
    // Note 60 is middle C, about 261.63 Hz; the measurement allows 3 Hz either way.
    EXPECT_NEAR (testing_support::dominantFrequency (r.left, 48000.0, 4096, 16384, 100.0, 2000.0), 261.63, 3.0);
}

// A loop recorded with Record still on survives saving, loading into a new
// processor and starting its audio device.
TEST (PatchStateLoops, RecordedLoopsTravelWithThePatch)
{
    juce::MemoryBlock saved;
    juce::String recorded;
    {
        ZorlinProcessor source;
        // loopA and loopC are filled with encoded events before Record is switched on for loopA;
        // the 4096 rendered samples then run with Record on.
        source.loopModules[0]->decode ("0:0.5000:1,24000:0.5000:0,48000:0.7000:1,60000:0.7000:0,");
        source.loopModules[2]->decode ("100:1.0000:1,");
        source.apvts.getParameter ("loopA.rec")->setValueNotifyingHost (1.0f);
        source.prepareToPlay (48000.0, 512);
        testing_support::renderProcessor (source, 4096);
        // The encoding taken after rendering is the reference every later check must match.
        recorded = source.loopModules[0]->encode();
        ASSERT_FALSE (recorded.isEmpty());
        source.getStateInformation (saved);

        auto xml = source.createPatchXml();
        auto* loops = xml->getChildByName ("LOOPS");
        ASSERT_NE (loops, nullptr);
        // loopB was never filled, so only two LOOPS entries appear, each keyed by its module key.
        EXPECT_EQ (loops->getNumChildElements(), 2) << "empty recorders are left out";
        EXPECT_EQ (loops->getChildElement (0)->getStringAttribute ("key"), "loopA");
        EXPECT_EQ (loops->getChildElement (1)->getStringAttribute ("key"), "loopC");
    }

    ZorlinProcessor restored;
    // loopB gets content before the load, so the load must be seen clearing it.
    restored.loopModules[1]->decode ("5:1.0000:1,");
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.loopModules[0]->encode(), recorded);
    EXPECT_TRUE (restored.loopModules[1]->encode().isEmpty()) << "a load empties recorders the patch does not name";

    // Two prepares, the second at 44100 Hz with 256-sample blocks, each followed by rendering;
    // loopA's encoding must still equal the saved one.
    restored.prepareToPlay (48000.0, 512);
    testing_support::renderProcessor (restored, 4096);
    restored.prepareToPlay (44100.0, 256);
    testing_support::renderProcessor (restored, 4096, 256);
    EXPECT_EQ (restored.loopModules[0]->encode(), recorded) << "Record left on is no new recording";
}
