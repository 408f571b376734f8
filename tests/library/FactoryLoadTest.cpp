/*
 * Loads built-in layouts and factory rows into a real ZorlinProcessor and inspects the cables,
 * cabinet, parameters and state tree that result. Helpers reduce the processor to comparable
 * values: cableText from the fixtures, colour slots per cable, raw parameter values, the cabinet's
 * module list, and the full serialised state. layouts holds the expected modules and cable string
 * for each of the seven built-in racks, and later tests compare rows against its entries, such as
 * row 0 against layout 0. Other tests cover applying a row twice, indices outside the list, knob
 * ranges and the undo history a patch change leaves.
 */
#include "engine/PluginProcessor.h"
#include "library/Presets.h"
#include "tests/library/FactoryFixtures.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
using factory_testing::cableText;

// Colour slots in getCables() order, so the literal vectors below depend on cable order as well as
// colour.
std::vector<int> colours (ZorlinProcessor& p)
{
    std::vector<int> v;
    for (const auto& c : p.getCables())
        v.push_back (c.colourSlot);
    return v;
}

float valueOf (ZorlinProcessor& p, const char* id)
{
    // The lookup result is dereferenced directly, so every id passed here must name an existing
    // parameter.
    return p.apvts.getRawParameterValue (id)->load();
}

juce::String cabinetModules (ZorlinProcessor& p)
{
    return p.apvts.state.getChildWithName ("CABINET")["modules"].toString();
}

juce::MemoryBlock stateOf (ZorlinProcessor& p)
{
    // The full serialised state; tests compare two blocks byte for byte to show nothing at all
    // changed.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// modules is comma-separated in cabinet order; cables is space-separated in the form and order
// cableText produces.
struct Layout
{
    const char* modules;
    const char* cables;
};

// The seven built-in racks, by layout number.
const Layout layouts[7] {
    { "midi,kbd,osc1,envA,lpgA,revA,out",
      "midi:0>osc1:0 midi:1>envA:0 kbd:0>osc1:0 kbd:1>envA:0 envA:0>lpgA:4 osc1:0>lpgA:0 lpgA:0>out:0 "
      "lpgA:0>revA:0 revA:0>out:2 revA:1>out:3" },
    { "midi,seq,osc1,envA,lpgA,dlyA,revA,out",
      "seq:0>osc1:0 seq:1>envA:0 midi:0>osc1:0 envA:0>lpgA:4 osc1:0>lpgA:0 lpgA:0>out:0 lpgA:0>dlyA:0 "
      "lpgA:0>dlyA:1 dlyA:0>out:2 dlyA:1>out:3 lpgA:0>revA:0 revA:0>out:2 revA:1>out:3" },
    { "osc1,osc2,envA,lpgA,fltA,souA,revA,out",
      "envA:0>lpgA:4 envA:1>lpgA:5 osc1:0>lpgA:0 osc2:0>fltA:0 fltA:0>lpgA:1 lpgA:0>out:0 lpgA:1>out:1 "
      "souA:3>osc1:1 souA:4>osc2:1 lpgA:0>revA:0 lpgA:1>revA:1 revA:0>out:2 revA:1>out:3" },
    { "souA,osc1,seq,envA,lpgA,fltA,dlyA,revA,out",
      "souA:0>fltA:0 fltA:0>lpgA:0 osc1:0>lpgA:1 seq:1>envA:0 envA:0>lpgA:4 envA:1>lpgA:4 envA:1>lpgA:5 "
      "lpgA:0>out:0 lpgA:1>out:1 lpgA:0>dlyA:0 lpgA:1>dlyA:1 dlyA:0>out:2 dlyA:1>out:3 lpgA:0>revA:0 "
      "lpgA:1>revA:1 revA:0>out:2 revA:1>out:3 souA:3>dlyA:2" },
    { "midi,rotA,osc1,envA,lpgA,dlyA,revA,out",
      "rotA:0>osc1:0 rotA:1>envA:0 midi:0>osc1:0 envA:0>lpgA:4 osc1:0>lpgA:0 lpgA:0>out:0 lpgA:0>dlyA:0 "
      "lpgA:0>dlyA:1 dlyA:0>out:2 dlyA:1>out:3 lpgA:0>revA:0 revA:0>out:2 revA:1>out:3" },
    { "midi,kbd,osc1,souA,spcA,envA,lpgA,revA,out",
      "midi:0>osc1:0 midi:1>envA:0 kbd:0>osc1:0 kbd:1>envA:0 osc1:0>spcA:0 souA:0>spcA:1 spcA:0>lpgA:0 "
      "spcA:1>lpgA:1 envA:0>lpgA:4 envA:0>lpgA:5 lpgA:0>out:0 lpgA:1>out:1 lpgA:0>revA:0 lpgA:1>revA:1 "
      "revA:0>out:2 revA:1>out:3" },
    { "midi,penA,seq,osc1,osc2,envA,lpgA,dlyA,revA,out",
      "penA:0>seq:0 seq:0>osc1:0 seq:1>envA:0 midi:0>osc1:0 envA:0>lpgA:4 osc1:0>lpgA:0 lpgA:0>out:0 "
      "penA:3>envA:1 envA:1>lpgA:5 osc2:0>lpgA:1 lpgA:1>out:1 lpgA:0>dlyA:0 lpgA:0>dlyA:1 dlyA:0>out:2 "
      "dlyA:1>out:3 lpgA:0>revA:0 lpgA:1>revA:1 revA:0>out:2 revA:1>out:3" },
};
} // namespace

TEST (FactoryLoad, TheBuiltInRacks)
{
    ZorlinProcessor p;
    // Cable counts per layout, matching the number of entries in each layouts string; they sum to
    // the 102 checked below.
    const int counts[7] { 10, 13, 13, 18, 13, 16, 19 };
    int total = 0;
    for (int layout = 0; layout < 7; ++layout)
    {
        p.installPresetCables (layout);
        p.setCabinetForLayout (layout);
        EXPECT_EQ (cableText (p), layouts[layout].cables) << "layout " << layout;
        EXPECT_EQ ((int) p.getCables().size(), counts[layout]) << "layout " << layout;
        EXPECT_EQ (cabinetModules (p), layouts[layout].modules) << "layout " << layout;
        // The cables must also be written to the CABLES child of the state, one child per cable.
        EXPECT_EQ (p.apvts.state.getChildWithName ("CABLES").getNumChildren(), counts[layout]) << "written to the state";
        total += counts[layout];
    }
    EXPECT_EQ (total, 102);

    // Every cable asked for a colour, so each takes the one its ends give.
    p.installPresetCables (2);
    // Layout 2's thirteen cables, in the order of layouts[2].cables.
    EXPECT_EQ (colours (p), (std::vector<int> { 0, 2, 2, 3, 3, 2, 4, 0, 2, 2, 4, 4, 0 }));

    // Cables of an unknown layout are layout 0's; its cabinet stays as it was.
    for (int other : { -1, 7, INT_MAX })
    {
        p.installPresetCables (other);
        EXPECT_EQ (cableText (p), layouts[0].cables) << other;
        p.setCabinetForLayout (other);
        EXPECT_EQ (cabinetModules (p), layouts[6].modules) << other;
    }
}

TEST (FactoryLoad, AKeyboardRowOnASmallCase)
{
    ZorlinProcessor p;
    // A case of 8 slots, so the test can show that a row on a built-in rack leaves the case size
    // alone.
    p.setCaseSize (8);
    auto& state = p.apvts.state;
    // Keys a patch load should clear, set first so their removal is visible.
    for (const char* key : { "libraryFile", "patchName", "generationNotice", "smartArrangement", "patchIdea", "smartIdea" })
        state.setProperty (key, "left over", nullptr);
    state.setProperty ("ioInputChannel", 3, nullptr);
    state.setProperty ("ioReceivePort", 9100, nullptr);
    state.setProperty ("ioSendHost", "studio.local", nullptr);
    state.setProperty ("prgSlot2", "f:72", nullptr);
    // Loading another row first makes row 0's load a change from a different rack, not the initial
    // state.
    p.applyPreset (5);

    p.applyPreset (0);
    EXPECT_EQ (cabinetModules (p), "midi,kbd,osc1,envA,lpgA,revA,out");
    EXPECT_EQ (p.getCaseSize(), 8) << "a row on a built-in rack keeps the case";
    EXPECT_EQ (cableText (p), layouts[0].cables);
    EXPECT_EQ (colours (p), (std::vector<int> { 1, 2, 2, 3, 0, 2, 2, 2, 4, 0 }));
    EXPECT_EQ (p.getCurrentProgram(), 0);

    EXPECT_EQ (state["patchHints"], juce::var (false));
    EXPECT_EQ ((int) state["flowMode"], 2);
    EXPECT_EQ (state["flow"], juce::var (true));
    EXPECT_EQ ((int) state["theme"], 4);
    EXPECT_EQ ((int) state["cableway"], 5);
    EXPECT_EQ (state["libraryCollection"].toString(), "Factory / MIDI Instruments");
    EXPECT_EQ ((double) state["generationTempo"], 0.0);
    EXPECT_EQ (state["smartIdea"].toString(), "A classic Waveform Reactor voice with a rounded attack and spacious reverb.");
    // Each of these was set to "left over" above, and the load removes it.
    for (const char* gone : { "patchName", "libraryFile", "generationNotice", "smartArrangement", "patchIdea" })
        EXPECT_FALSE (state.hasProperty (gone)) << gone;

    // This machine's connections and the slot references are not the patch's.
    EXPECT_EQ ((int) state["ioInputChannel"], 3);
    EXPECT_EQ ((int) state["ioReceivePort"], 9100);
    EXPECT_EQ (state["ioSendHost"].toString(), "studio.local");
    EXPECT_EQ (state["prgSlot2"].toString(), "f:72");

    // Every knob the row does not name is back at its default.
    EXPECT_EQ (valueOf (p, "osc1.timbre"), 2.5f);
    EXPECT_EQ (valueOf (p, "envA1.mode"), 1.0f);
}

TEST (FactoryLoad, ModulesWithoutRoomLieOutsideTheCaseButKeepTheirCables)
{
    ZorlinProcessor p;
    p.setCaseSize (8);
    // Row 80 needs more slots than the case of 8 has, yet the case size stays, so some placements
    // land at slot 8 or beyond.
    p.applyPreset (80);   // ten slots of modules

    EXPECT_EQ (p.getCaseSize(), 8);
    int outside = 0;
    for (const auto& [key, slot] : p.getPlacements())
        outside += slot >= 8 ? 1 : 0;
    EXPECT_GT (outside, 0);
    // Every cable of the rack remains, including those to modules lying outside the case.
    EXPECT_EQ (cableText (p), layouts[3].cables) << "every cable of the rack still exists";
}

TEST (FactoryLoad, ValuesApplyInOrderAfterAReset)
{
    ZorlinProcessor p;
    // setValueNotifyingHost takes a normalised value, so 1.0 is the knob's top; row 72 does not
    // name it, so the load must set it back to its default of 5.
    p.apvts.getParameter ("spcA.q")->setValueNotifyingHost (1.0f);
    p.applyPreset (72);

    EXPECT_FLOAT_EQ (valueOf (p, "envA1.attack"), 4.0f) << "its own value over the section's 2.5";
    EXPECT_FLOAT_EQ (valueOf (p, "envA2.attack"), 6.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "revA.decay"), 14.0f) << "its own 15, then the finished 14";
    EXPECT_NEAR (valueOf (p, "osc1.coarse"), 146.83f, 0.01f);
    EXPECT_NEAR (valueOf (p, "osc2.coarse"), 220.0f, 0.01f);
    EXPECT_FLOAT_EQ (valueOf (p, "spcA.q"), 5.0f) << "a knob the row does not name is reset";
    EXPECT_EQ (p.apvts.state["smartIdea"].toString(), "D and A swells rise gradually into a broad, lingering room.");
    EXPECT_EQ (p.apvts.state["libraryCollection"].toString(), "Factory / Pads & Drones");
    EXPECT_EQ ((int) p.apvts.state["theme"], 0);
    EXPECT_EQ ((int) p.apvts.state["cableway"], 1);

    // A songline brings its tempo to the state and to the audio thread.
    p.applyPreset (35);
    // The state stores the float product widened to double, not 126.0.
    EXPECT_EQ ((double) p.apvts.state["generationTempo"], (double) (4.2f * 30.0f));
    EXPECT_EQ (p.signals.generationTempo.load(), 4.2f * 30.0f);
    EXPECT_NEAR (valueOf (p, "dlyA.tempo"), 126.0f, 1.0e-3f);
    EXPECT_EQ (valueOf (p, "seqA.run"), 1.0f);

    // A value beyond a knob's range stops at its end.
    p.applyPreset (1);
    // Row 1 names the delay feedback although its rack has no delay module, and the parameter
    // still takes the value.
    EXPECT_FLOAT_EQ (valueOf (p, "dlyA.fb"), 0.45f) << "named by the row though its rack has no delay";
    // A row without a tempo sets the audio-thread tempo back to 0 after row 35's.
    EXPECT_EQ (p.signals.generationTempo.load(), 0.0f);
}

TEST (FactoryLoad, ApplyingARowAgainChangesNothing)
{
    ZorlinProcessor once, again;
    once.applyPreset (44);

    again.applyPreset (44);
    // Another row and two repeated loads between the first and last must leave the same result as
    // a single load.
    again.applyPreset (90);
    again.applyPreset (44);
    again.applyPreset (44);

    EXPECT_EQ (cableText (again), cableText (once));
    EXPECT_TRUE (stateOf (again) == stateOf (once)) << "parameters, cables, rack and keys";
}

TEST (FactoryLoad, AnIndexOutsideTheListChangesNothing)
{
    ZorlinProcessor p;
    p.applyPreset (73);
    // Set after the load so any change made by an out-of-range index would show in the byte
    // comparison.
    p.apvts.state.setProperty ("patchName", "Kept", nullptr);
    const auto before = stateOf (p);
    const auto cables = cableText (p);

    for (int index : { -1, 144, INT_MIN, INT_MAX })
    {
        p.applyPreset (index);
        p.setCurrentProgram (index);
        // The current program stays at 73 for every index, including the extremes of int.
        EXPECT_EQ (p.getCurrentProgram(), 73) << index;
        EXPECT_EQ (cableText (p), cables) << index;
        EXPECT_TRUE (stateOf (p) == before) << index;
    }
}

TEST (FactoryLoad, OneUndoStepOnlyInsideAPatchChange)
{
    ZorlinProcessor p;
    const auto steps = p.history.snapshots.size();
    // applyPreset alone adds no snapshots.
    p.applyPreset (3);
    EXPECT_EQ (p.history.snapshots.size(), steps) << "no bracket of its own";

    // Wrapping the load in performPatchChange records the state before and after it, two snapshots
    // in all.
    p.performPatchChange ([&] { p.applyPreset (75); });
    EXPECT_EQ (p.history.snapshots.size(), steps + 2) << "the state before and after the load";
    // Stepping back one restores the state before the wrapped load, which is row 3 on the keyboard
    // rack of layout 0.
    ASSERT_TRUE (p.stepPatchHistory (-1));
    EXPECT_EQ (cableText (p), layouts[0].cables) << "back to the keyboard voice";
}
