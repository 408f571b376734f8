// The factory rows with a rack of their own: what each builds when applied
// (modules, case, cables), the values and cables the telling rows are given,
// and the rules that follow from a row's index and tempo.

#include "engine/PluginProcessor.h"
#include "library/FactoryRows.h"
#include "modules/FlightPath.h"
#include "tests/library/FactoryFixtures.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace
{
using factory_testing::cableText;
using factory_testing::last;
using factory_testing::row;

// Padding both the cable text and the wanted cable with a space makes only whole space-separated
// entries match. For example, "envA:1>atlB:1" is not found inside "envA:1>atlB:11", nor at the
// tail of a longer entry. An empty cable list becomes a single space and matches nothing.
bool hasCable (const presets::Def& def, const char* text)
{
    return (" " + cableText (def) + " ").contains (" " + juce::String (text) + " ");
}

// Rack slots a module takes, by its type.
int widthOf (const juce::String& key)
{
    // The match is on the key's prefix, so any key that starts with one of these stems counts as
    // two slots wide, while every other key counts as one. For example, "pdxA@1" occupies slots 1
    // and 2, so the next module in the same rack sits at 3. "osc1" counts as one slot.
    for (const char* wide : { "seq", "pdx", "kbd", "rot", "spc", "rtr", "loop" })
        if (key.startsWith (wide))
            return 2;
    // A single-slot module such as "casA", "envA" or "osc1" lands here.
    return 1;
}

// Lists the factory indices that have a rack of their own: 16–31, 48–71 and 112–143. That is 16 +
// 24 + 32 = 72 rows. The first test compares its coverage count against this list.
std::vector<int> rackRows()
{
    // Filled in ascending order, with no duplicates.
    std::vector<int> rows;
    // The bound of 144 makes 143 the last index examined, so the third range ends there.
    for (int i = 0; i < 144; ++i)
        if ((i >= 16 && i <= 31) || (i >= 48 && i <= 71) || i >= 112)
            rows.push_back (i);
    // Only its size is read by the tests below.
    return rows;
}

//==============================================================================
// The building blocks of the recipes, as cable texts.
// Voice strip n (1 or 2) for `voice`: the filter's cutoff from envelope
// `cutoffEnv` (n when 0), its sends delay first or reverb first.
juce::String strip (int n, const char* voice, bool reverbFirst = false, int cutoffEnv = 0)
{
    // Zero-based channel of this strip on each shared module; strip 1 uses channel 0 and strip 2
    // uses channel 1.
    const auto v = juce::String (n - 1);
    // Zero-based envelope that feeds the filter's cutoff input. With cutoffEnv 0, strip n uses
    // envelope n-1; with cutoffEnv 3, strip 1 uses envelope 2 instead.
    const auto e = juce::String ((cutoffEnv > 0 ? cutoffEnv : n) - 1);
    // Both sends leave the filter's output on the same channel; only their order in the text
    // changes. This matters because the cable texts are compared entry by entry in order.
    const juce::String sends = reverbFirst ? "casA:" + v + ">revA:" + v + " casA:" + v + ">dlyA:" + v
                                           : "casA:" + v + ">dlyA:" + v + " casA:" + v + ">revA:" + v;
    // The chain is voice output 0 into the gate, the gate into the filter, and the filter to out.
    // The strip's own envelope goes to gate input n+3, and the cutoff envelope goes to filter
    // input n+1. Traced for strip (1, "atlA"): "atlA:0>lpgA:0 envA:0>lpgA:4 lpgA:0>casA:0
    // envA:0>casA:2 casA:0>out:0 casA:0>dlyA:0 casA:0>revA:0". Strip 2 uses lpgA:5 and casA:3
    // instead.
    return juce::String (voice) + ":0>lpgA:" + v + " envA:" + v + ">lpgA:" + juce::String (n + 3) + " lpgA:" + v
         + ">casA:" + v + " envA:" + e + ">casA:" + juce::String (n + 1) + " casA:" + v + ">out:" + v + " " + sends;
}

// The third voice runs on gate channel 2 and takes envelope 2 on gate input 6. It skips the filter
// entirely, goes straight to out:0 and sends only to the reverb, with no delay send.
juce::String thirdStrip (const char* voice)
{
    // The texts are fixed, so this block assumes the filter has only two channels in use and that
    // the third voice shares output 0 with strip 1.
    return juce::String (voice) + ":0>lpgA:2 envA:2>lpgA:6 lpgA:2>out:0 lpgA:2>revA:0";
}

// Wet returns in pairs per side: delay then reverb for channel 0 into out:2, then the same for
// channel 1 into out:3.
const char* const returns = "dlyA:0>out:2 revA:0>out:2 dlyA:1>out:3 revA:1>out:3";
// The same four returns, with both delay returns listed before both reverb returns. The clocked
// and veil racks from 112 onward use this order, except 132–137, which use `returns`.
const char* const delayReturnsFirst = "dlyA:0>out:2 dlyA:1>out:3 revA:0>out:2 revA:1>out:3";

// Joins the parts with single spaces. A part may itself hold several space-separated cables, so
// the result is one flat cable text that can be compared directly with cableText.
juce::String join (std::initializer_list<juce::String> parts)
{
    juce::StringArray a;
    for (const auto& s : parts)
        a.add (s);
    return a.joinIntoString (" ");
}
} // namespace

//==============================================================================
TEST (FactoryRacks, EveryRackFitsItsCaseAndTheGraphTakesEveryCable)
{
    // One expected rack shared by every listed row. Its fields are the exact module text, the case
    // size in slots, and the cable count.
    struct Rack
    {
        // Every index here must appear in no other Rack, because the coverage set rejects repeats.
        std::vector<int> rows;
        const char* modules;   // the CABINET text
        // caseSize bounds every placement check below; cables is compared with both the recipe and
        // the applied graph.
        int caseSize, cables;
    };
    // Each modules string lists key@slot pairs in slot order, and widthOf decides how far each one
    // reaches. For example, "seq@6,dlyA@8" leaves slot 7 to the two-slot sequencer.
    const std::vector<Rack> racks {
        { { 16, 19, 21, 24, 26, 27, 29 }, "atlA@0,pdxA@1,casA@3,envA@4,lpgA@5,seq@6,dlyA@8,revA@9,out@10", 12, 23 },
        { { 17, 18, 20, 22, 23, 25, 28, 30, 31 },
          "atlA@0,pdxA@1,casA@3,envA@4,lpgA@5,seq@6,atlB@8,penA@9,dlyA@10,revA@11,out@12", 18, 29 },
        { { 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63 },
          "atlA@0,atlB@1,atlC@2,penA@3,casA@4,envA@5,lpgA@6,dlyA@7,revA@8,out@9", 12, 28 },
        { { 64, 65, 66, 67, 68, 69, 70, 71 }, "atlA@0,atlB@1,atlC@2,casA@3,envA@4,lpgA@5,dlyA@6,revA@7,out@8", 12, 25 },
        { { 112, 116, 117 }, "atlA@0,pdxA@1,casA@3,envA@4,lpgA@5,penA@6,mmA@7,dlyA@8,revA@9,out@10", 18, 25 },
        { { 113 }, "atlA@0,pdxA@1,casA@3,envA@4,lpgA@5,mmA@6,dlyA@7,revA@8,out@9", 18, 22 },
        { { 114, 115, 118, 119 }, "atlA@0,pdxA@1,casA@3,envA@4,lpgA@5,seq@6,mmA@8,dlyA@9,revA@10,out@11", 18, 27 },
        { { 120, 122, 125, 126 }, "atlA@0,atlB@1,casA@2,envA@3,lpgA@4,dlyA@5,revA@6,out@7", 12, 20 },
        { { 121 }, "atlA@0,casA@1,envA@2,lpgA@3,seq@4,dlyA@6,revA@7,out@8", 12, 15 },
        { { 123 }, "pdxA@0,atlB@2,casA@3,envA@4,lpgA@5,dlyA@6,revA@7,out@8", 12, 19 },
        { { 124 }, "pdxA@0,casA@2,envA@3,lpgA@4,seq@6,dlyA@8,revA@9,out@10", 12, 13 },
        { { 127 }, "pdxA@0,atlA@2,casA@3,envA@4,lpgA@5,seq@6,atlB@8,penA@9,dlyA@10,revA@11,out@12", 18, 29 },
        { { 128 }, "pdxA@0,atlB@2,casA@3,envA@4,lpgA@5,dlyA@6,revA@7,out@8", 12, 21 },
        { { 129 }, "atlA@0,atlB@1,casA@2,envA@3,lpgA@4,seq@6,dlyA@8,revA@9,out@10", 12, 28 },
        { { 130 }, "atlA@0,atlB@1,casA@2,envA@3,lpgA@4,penA@5,dlyA@6,revA@7,out@8", 12, 26 },
        { { 131 }, "atlA@0,pdxA@1,casA@3,envA@4,lpgA@5,seq@6,dlyA@8,revA@9,out@10", 12, 26 },
        { { 132, 133, 137 }, "pdxA@0,osc1@2,envA@4,lpgA@5,souA@6,mmA@7,penA@8,dlyA@9,revA@10,out@11", 12, 21 },
        { { 134, 135, 136 }, "pdxA@0,osc1@2,envA@4,lpgA@5,souA@6,mmA@7,penA@8,dlyA@9,revA@10,out@11", 12, 23 },
        { { 138, 139, 140, 141, 142, 143 },
          "atlA@0,pdxA@1,atlB@3,casA@4,envA@5,lpgA@6,seq@7,penA@9,mmA@10,dlyA@11,revA@12,out@13", 18, 34 },
    };

    // insert(...).second is false for an index already seen, so a row listed in two racks stops
    // the test at once.
    std::set<int> covered;
    // A single processor is reused for every row. Each applyPreset must therefore leave no module
    // or cable behind from the row before, or the module text and the cable count below would
    // differ.
    ZorlinProcessor p;
    for (const auto& rack : racks)
    {
        for (int index : rack.rows)
        {
            // ASSERT rather than EXPECT, because checking a duplicated row twice would only repeat
            // the same failures.
            ASSERT_TRUE (covered.insert (index).second) << index;
            const auto& def = row (index);
            // Tags every failure below with the row index and name, since the loop checks many
            // rows with the same expectations.
            SCOPED_TRACE ("row " + std::to_string (index) + " " + def.name.toStdString());

            // The rack as the recipe writes it: no two modules share a slot,
            // each lies inside the case and inside one six-slot row.
            EXPECT_EQ (def.caseSize, rack.caseSize);
            // Slot-by-slot map of which placement owns each slot; -1 means the slot is free.
            std::vector<int> owner ((size_t) def.caseSize, -1);
            for (size_t m = 0; m < def.placements.size(); ++m)
            {
                // The placement index m is stored in owner, so an overlap message names the slot
                // at which two modules collide.
                const auto& [key, slot] = def.placements[m];
                // Width comes from the key's prefix only, via widthOf.
                const int w = widthOf (key);
                EXPECT_GE (slot, 0) << key;
                EXPECT_LE (slot + w, def.caseSize) << key << " leaves the case";
                // The first and last slot must fall in the same group of six. For example, a
                // two-slot module at slot 5 gives 5/6 = 0 but 6/6 = 1, so it fails; at slot 4 it
                // gives 0 and 0, so it passes.
                EXPECT_EQ (slot / 6, (slot + w - 1) / 6) << key << " crosses the end of a row of six";
                // The extra bounds keep a placement that the EXPECTs above already flagged from
                // indexing outside the owner vector.
                for (int s = slot; s < slot + w && s >= 0 && s < def.caseSize; ++s)
                {
                    EXPECT_EQ (owner[(size_t) s], -1) << key << " overlaps at slot " << s;
                    // Recorded even after a failed overlap check, so the later placement is the
                    // one blamed at any further clash.
                    owner[(size_t) s] = (int) m;
                }
            }

            // Applied, the rack is exactly that, and the graph accepted every
            // cable: a refused one would be dropped without a word.
            p.applyPreset (index);
            // The applied rack is read back from the state tree's CABINET child, whose "modules"
            // property holds the comma-separated key@slot text.
            EXPECT_EQ (p.apvts.state.getChildWithName ("CABINET")["modules"].toString(), rack.modules);
            EXPECT_EQ (p.getCaseSize(), rack.caseSize);
            // The recipe's own cable count, checked apart from the graph so that a mismatch shows
            // which of the two is off.
            EXPECT_EQ ((int) def.cables.size(), rack.cables);
            // If the graph refused a cable, this count would fall below the recipe's.
            EXPECT_EQ ((int) p.getCables().size(), rack.cables);
            // The whole text is compared, so a cable that is present but moved fails here too.
            EXPECT_EQ (cableText (p), cableText (def)) << "in the recipe's order";

            // Every value names a real knob and stays inside its range, so
            // nothing is skipped or clamped on the way in. One exception is
            // given, not chosen: the sequenced racks' Zavaded modulation rate
            // of 18 Hz, below the knob's 27 Hz floor, lands at 27.
            std::map<juce::String, float> effective;
            // Later entries for the same id overwrite earlier ones. Only the final value given for
            // each knob is range-checked, and each id is checked once.
            for (const auto& [id, value] : def.values)
                effective[id] = value;
            for (const auto& [id, value] : effective)
            {
                // A null parameter means the recipe names an id the processor does not have;
                // ASSERT ends this test there.
                auto* parameter = p.apvts.getParameter (id);
                ASSERT_NE (parameter, nullptr) << id;
                // Among rack rows, "index <= 31" covers 16–31, and 138 onward covers the clocked
                // sequence rows.
                const bool sequencedBass = index <= 31 || index >= 138;
                // Only the exact pair of pdxA.modfreq at 18 in those rows is exempt. Any other
                // out-of-range value, or 18 on any other knob, is still checked.
                if (sequencedBass && id == "pdxA.modfreq" && value == 18.0f)
                    continue;
                // The comparison uses the parameter's own start and end, in the same plain units
                // the recipe writes.
                const auto range = parameter->getNormalisableRange();
                EXPECT_GE (value, range.start) << id;
                EXPECT_LE (value, range.end) << id;
            }
        }
    }
    // Every row above was inserted once, so this count must equal the 72 produced by rackRows.
    EXPECT_EQ (covered.size(), rackRows().size());
}

TEST (FactoryRacks, CablesFollowEachRecipesOrder)
{
    // Strip 1 on atlA and strip 2 on pdxA, both with the default delay-first sends and their own
    // cutoff envelopes. This pair recurs through the cases below.
    const auto stripPair = join ({ strip (1, "atlA"), strip (2, "pdxA") });
    // Sequencer outputs 0 and 1 reach strip 1's voice (inputs 0 and 5) and envelope 0; outputs 2
    // and 3 reach pdxA and envelope 1.
    const juce::String sequenced = "seq:0>atlA:0 seq:1>envA:0 seq:1>atlA:5 seq:2>pdxA:0 seq:3>envA:1";
    // mmA feeds one of its outputs back into its own input 2, then reaches the filter's input 2
    // and one input on each voice.
    const juce::String bayModulation = "mmA:0>mmA:2 mmA:1>casA:2 mmA:0>atlA:1 mmA:1>pdxA:2";

    // One row and the full cable text expected from its recipe, in order.
    struct Expect { int row; juce::String cables; };
    // The expected texts are built from the shared blocks in the order each recipe writes them.
    // Because join keeps part order and the comparison is on the whole string, moving any block
    // breaks the match.
    const Expect cases[] {
        { 16, join ({ stripPair, sequenced, returns }) },
        { 17, join ({ stripPair, sequenced, thirdStrip ("atlB"), "penA:0>atlB:5 penA:0>envA:2", returns }) },
        { 48, join ({ strip (1, "atlA"), "penA:1>atlA:5 penA:1>envA:0", strip (2, "atlB"), "penA:2>atlB:5 penA:2>envA:1",
                      thirdStrip ("atlC"), "penA:3>atlC:5 penA:3>envA:2", returns }) },
        { 49, join ({ strip (1, "atlA"), "penA:1>atlA:5 penA:1>envA:0", strip (2, "atlB"), "penA:2>atlB:5 penA:2>envA:1",
                      thirdStrip ("atlC"), "penA:4>atlC:5 penA:4>envA:2", returns }) },
        { 64, join ({ strip (1, "atlA"), "envA:3>atlA:1", strip (2, "atlB"), "envA:3>atlB:1", thirdStrip ("atlC"),
                      "envA:3>atlC:1", returns }) },
        { 112, join ({ bayModulation, strip (1, "atlA"), "penA:1>envA:0 penA:1>atlA:5", strip (2, "pdxA"),
                       "penA:2>envA:1", delayReturnsFirst }) },
        { 113, join ({ bayModulation, stripPair, delayReturnsFirst }) },
        { 114, join ({ bayModulation, strip (1, "atlA"), "seq:0>atlA:0 seq:1>envA:0 seq:1>atlA:5", strip (2, "pdxA"),
                       "seq:2>pdxA:0 seq:3>envA:1", delayReturnsFirst }) },
        { 120, join ({ strip (1, "atlA", true), "envA:0>atlA:1", strip (2, "atlB", true), "envA:1>atlB:1",
                       delayReturnsFirst }) },
        { 121, join ({ strip (1, "atlA", true), "seq:0>atlA:0 seq:1>envA:0 seq:1>atlA:5 envA:0>atlA:1",
                       delayReturnsFirst }) },
        { 123, join ({ strip (1, "pdxA", true), strip (2, "atlB", true), "envA:1>atlB:1", delayReturnsFirst }) },
        { 124, join ({ strip (1, "pdxA", true), "seq:0>pdxA:0 seq:1>envA:0", delayReturnsFirst }) },
        { 127, join ({ strip (1, "pdxA", true), "seq:0>pdxA:0 seq:1>envA:0", strip (2, "atlA", true),
                       "seq:2>atlA:0 seq:3>envA:1 seq:3>atlA:5 envA:1>atlA:1",
                       "penA:0>atlB:5 penA:0>envA:2 atlB:0>lpgA:2 envA:2>lpgA:6 lpgA:2>out:0", delayReturnsFirst }) },
        { 128, join ({ "envA:2>pdxA:2", strip (1, "pdxA", false, 3), "envA:3>atlB:1 envA:1>atlB:2",
                       strip (2, "atlB", false, 4), delayReturnsFirst }) },
        { 129, join ({ "envA:2>atlA:1 envA:0>atlA:2", strip (1, "atlA", false, 3), "seq:0>atlA:0 seq:1>envA:0 seq:1>atlA:5",
                       "envA:3>atlB:1 envA:1>atlB:2", strip (2, "atlB", false, 4), "seq:2>atlB:0 seq:3>envA:1 seq:3>atlB:5",
                       delayReturnsFirst }) },
        { 130, join ({ "envA:2>atlA:1 envA:0>atlA:2", strip (1, "atlA", false, 3), "penA:1>envA:0 penA:1>atlA:5",
                       "envA:3>atlB:1 envA:1>atlB:2", strip (2, "atlB", false, 4), "penA:2>envA:1 penA:2>atlB:5",
                       delayReturnsFirst }) },
        { 131, join ({ "envA:2>atlA:1 envA:0>atlA:2", strip (1, "atlA", false, 3), "seq:0>atlA:0 seq:1>envA:0 seq:1>atlA:5",
                       "envA:3>pdxA:2", strip (2, "pdxA", false, 4), "seq:2>pdxA:0 seq:3>envA:1", delayReturnsFirst }) },
        { 132, join ({ "souA:3>mmA:0 souA:4>mmA:2", "mmA:0>pdxA:0 mmA:0>osc1:0 mmA:1>pdxA:1 mmA:1>osc1:1",
                       "penA:1>souA:2", "pdxA:0>lpgA:0 envA:0>lpgA:4", "lpgA:0>out:0 lpgA:0>dlyA:0 lpgA:0>revA:0",
                       "osc1:0>lpgA:1 envA:1>lpgA:5", "lpgA:1>out:1 lpgA:1>dlyA:1 lpgA:1>revA:1", returns }) },
        { 134, join ({ "souA:5>mmA:0 souA:4>mmA:2", "mmA:0>pdxA:0 mmA:0>osc1:0 mmA:1>pdxA:1 mmA:1>osc1:1",
                       "penA:1>souA:2", "pdxA:0>lpgA:0 envA:0>lpgA:4 penA:1>envA:0",
                       "lpgA:0>out:0 lpgA:0>dlyA:0 lpgA:0>revA:0", "osc1:0>lpgA:1 envA:1>lpgA:5 penA:2>envA:1",
                       "lpgA:1>out:1 lpgA:1>dlyA:1 lpgA:1>revA:1", returns }) },
        { 138, join ({ stripPair, thirdStrip ("atlB"), sequenced, "penA:1>seq:0 penA:2>seq:1",
                       "penA:2>atlB:5 penA:2>envA:2", "mmA:0>mmA:2 mmA:1>casA:2 mmA:1>atlA:2", returns }) },
        { 140, join ({ stripPair, thirdStrip ("atlB"), sequenced, "penA:1>seq:0 penA:2>seq:1",
                       "penA:3>atlB:5 penA:3>envA:2", "mmA:0>mmA:2 mmA:1>casA:2 mmA:1>atlA:2", returns }) },
        { 142, join ({ stripPair, thirdStrip ("atlB"), sequenced, "penA:4>seq:0 penA:2>seq:1",
                       "penA:2>atlB:5 penA:2>envA:2", "mmA:0>mmA:2 mmA:1>casA:2 mmA:1>atlA:2", returns }) },
    };
    // The recipe's cables are compared here without applying them; the first test checks that the
    // graph keeps the same text.
    for (const auto& c : cases)
        EXPECT_EQ (cableText (row (c.row)), c.cables) << "row " << c.row << " " << row (c.row).name;
}

TEST (FactoryRacks, TellingRowsCarryTheirValues)
{
    // One knob's last recorded value in one row's recipe.
    struct Expect { int row; const char* id; float value; };
    // Several rows list many values because the first entries of a row also cover values that
    // other rows of its kind share.
    const Expect cases[] {
        // 16 "Star Chart": the melodic rows' shared values and its own.
        { 16, "atlA.model", 28 }, { 16, "atlA.coarse", 130.8128f }, { 16, "atlA.level", 7 }, { 16, "atlA.timbreCv", 0.1f },
        { 16, "atlA.colourCv", 0.06f }, { 16, "atlA.timbre", 3 }, { 16, "atlA.colour", 3.2f },
        { 16, "envA1.attack", 0.002f }, { 16, "envA1.decay", 0.85f }, { 16, "casA1.cutoff", 4200 },
        { 16, "pdxA.coarse", 65.4064f }, { 16, "pdxA.level", 6 }, { 16, "pdxA.warp", 0.12f }, { 16, "pdxA.morph", 1.8f },
        { 16, "pdxA.range", 1 }, { 16, "pdxA.modfreq", 18 }, { 16, "pdxA.index", 0.3f }, { 16, "pdxA.morphMod", 1 },
        { 16, "pdxA.pitchMod", 0 }, { 16, "pdxA.tableA", 0 }, { 16, "pdxA.tableB", 3 },
        { 16, "casA1.mode", 0 }, { 16, "casA2.mode", 0 }, { 16, "casA1.resonance", 0.9f }, { 16, "casA2.resonance", 0.9f },
        { 16, "casA1.drive", 0.3f }, { 16, "casA2.drive", 0.3f }, { 16, "casA1.cv", 0.07f }, { 16, "casA2.cv", 0.07f },
        { 16, "casA1.level", 8.5f }, { 16, "casA2.level", 8.5f }, { 16, "casA2.cutoff", 850 },
        { 16, "seqA.root", 0 }, { 16, "seqA.scale", 2 }, { 16, "seqB.root", 0 }, { 16, "seqB.scale", 2 },
        { 16, "seqA.steps", 16 }, { 16, "seqA.gate", 60 }, { 16, "seqA.glide", 0.008f }, { 16, "seqB.gate", 70 },
        { 16, "seqB.glide", 0.03f }, { 16, "seqB.steps", 8 }, { 16, "envA2.attack", 0.008f }, { 16, "envA2.decay", 1.6f },
        { 16, "out.master", 9 }, { 16, "out.lev1", 6.5f }, { 16, "out.lev2", 6 }, { 16, "out.lev3", 5.5f },
        { 16, "out.lev4", 5.5f }, { 16, "out.pan1", -0.32f }, { 16, "out.pan2", 0.32f },
        { 16, "dlyA.mix", 1 }, { 16, "dlyA.damp", 3800 }, { 16, "dlyA.pingpong", 1 }, { 16, "dlyA.moddepth", 0.12f },
        { 16, "dlyA.sync", 1 }, { 16, "dlyA.tempo", 96 }, { 16, "dlyA.divA", 5 }, { 16, "dlyA.divB", 7 },
        { 16, "dlyA.fb", 0.32f }, { 16, "revA.mix", 1 }, { 16, "revA.size", 0.95f }, { 16, "revA.damp", 4800 },
        { 16, "revA.pre", 0.024f }, { 16, "revA.diff", 0.65f }, { 16, "revA.decay", 2.5f },
        // 17 "Trajectory Plotter": a slow beat row with its kick.
        { 17, "atlA.model", 40 }, { 17, "envA1.attack", 0.06f }, { 17, "envA1.decay", 1.8f }, { 17, "casA1.cutoff", 2800 },
        { 17, "seqA.root", 9 }, { 17, "seqA.scale", 2 }, { 17, "seqA.glide", 0.055f }, { 17, "revA.decay", 4.5f },
        { 17, "atlB.model", 34 }, { 17, "atlB.coarse", 58 }, { 17, "envA3.decay", 0.22f }, { 17, "penA.rate", 112.0f / 60 },
        { 17, "atlB.level", 3 }, { 17, "atlB.timbre", 2.8f }, { 17, "atlB.colour", 3.3f }, { 17, "envA3.attack", 0.001f },
        { 17, "penA.run", 1 }, { 17, "envA2.decay", 0.42f }, { 17, "pdxA.tableA", 1 }, { 17, "pdxA.tableB", 4 },
        { 17, "dlyA.divA", 7 }, { 17, "dlyA.divB", 5 }, { 17, "atlA.timbre", 3.65f }, { 17, "atlA.colour", 3.7f },
        { 17, "casA2.cutoff", 1100 },
        // 48 "Prime Actuator".
        { 48, "atlA.model", 34 }, { 48, "atlB.model", 33 }, { 48, "atlC.model", 35 }, { 48, "atlA.coarse", 52 },
        { 48, "atlB.coarse", 145 }, { 48, "atlC.coarse", 230 }, { 48, "penA.density", 6 }, { 48, "penA.divA", 2.03125f },
        { 48, "penA.divB", 1.40625f }, { 48, "penA.limit", 2 }, { 48, "penA.rule", 0 }, { 48, "penA.swing", 0 },
        { 48, "out.master", 9.5f }, { 48, "dlyA.fb", 0.24f }, { 48, "revA.decay", 1.4f }, { 48, "revA.size", 0.95f },
        { 48, "atlA.level", 9 }, { 48, "atlB.level", 9 }, { 48, "atlC.level", 2.5f }, { 48, "atlC.timbreCv", 0.1f },
        { 48, "atlC.colourCv", 0.06f }, { 48, "casA1.cutoff", 3600 }, { 48, "casA2.cutoff", 2600 },
        { 48, "envA1.attack", 0.001f }, { 48, "envA2.attack", 0.001f }, { 48, "envA3.attack", 0.001f },
        { 48, "envA3.decay", 0.07f }, { 48, "penA.run", 1 }, { 48, "penA.set", 0 }, { 48, "penA.rate", 7.2f },
        { 48, "out.lev1", 9.5f }, { 48, "out.lev2", 9.5f }, { 48, "out.lev3", 7.5f }, { 48, "out.lev4", 7.5f },
        { 48, "atlA.timbre", 2.2f }, { 48, "atlB.timbre", 2.8f }, { 48, "atlC.timbre", 3.4f },
        { 48, "atlA.colour", 2.5f }, { 48, "atlB.colour", 3.5f }, { 48, "atlC.colour", 4.5f },
        { 48, "dlyA.divA", 9 }, { 48, "dlyA.divB", 7 },
        // 64 "Nebula Bank".
        { 64, "atlA.model", 9 }, { 64, "atlB.model", 24 }, { 64, "atlC.model", 12 }, { 64, "atlA.coarse", 130.8128f },
        { 64, "atlB.coarse", 195.9968f }, { 64, "atlC.coarse", 261.6256f }, { 64, "envA1.mode", 2 }, { 64, "envA2.mode", 2 },
        { 64, "envA3.mode", 2 }, { 64, "envA4.mode", 2 }, { 64, "envA4.attack", 5.5f }, { 64, "envA4.decay", 7.3f },
        { 64, "atlA.colour", 2.6f }, { 64, "atlB.colour", 3.15f }, { 64, "atlC.colour", 3.7f }, { 64, "atlA.fine", -0.03f },
        { 64, "atlB.fine", 0.025f }, { 64, "atlC.fine", 0 }, { 64, "atlA.level", 6.7f }, { 64, "atlB.level", 6.7f },
        { 64, "atlC.level", 2.2f }, { 64, "dlyA.fb", 0.34f }, { 64, "dlyA.divA", 4 }, { 64, "dlyA.divB", 7 },
        { 64, "revA.size", 1.3f }, { 64, "out.master", 9.5f }, { 64, "out.lev1", 6.5f }, { 64, "out.lev2", 6 },
        { 64, "out.lev3", 5.8f }, { 64, "out.lev4", 5.8f }, { 64, "atlA.timbre", 2.5f }, { 64, "atlC.timbre", 2.5f },
        { 64, "casA1.cutoff", 2000 }, { 64, "casA2.cutoff", 3600 }, { 64, "envA1.attack", 1.3f },
        { 64, "envA2.attack", 2.05f }, { 64, "envA3.attack", 2.8f }, { 64, "envA1.decay", 2.5f }, { 64, "envA2.decay", 3.6f },
        { 64, "envA3.decay", 4.7f }, { 64, "revA.decay", 6 },
        // 112 "Copper Current", with the clocked racks' own sweep depth and levels.
        { 112, "atlA.model", 45 }, { 112, "atlA.coarse", 240 }, { 112, "atlA.timbre", 4.2f }, { 112, "atlA.colour", 4.5f },
        { 112, "pdxA.coarse", 180 }, { 112, "pdxA.tableA", 5 }, { 112, "pdxA.tableB", 7 }, { 112, "pdxA.warp", 0.6f },
        { 112, "pdxA.morph", 5 }, { 112, "pdxA.modfreq", 44 }, { 112, "pdxA.index", 0.7f }, { 112, "pdxA.warpMod", 1 },
        { 112, "envA1.attack", 0.003f }, { 112, "envA1.decay", 1.2f }, { 112, "envA2.attack", 0.003f },
        { 112, "envA2.decay", 0.45f }, { 112, "casA1.mode", 2 }, { 112, "casA1.cutoff", 180 },
        { 112, "casA1.resonance", 1.8f }, { 112, "casA2.mode", 1 }, { 112, "casA2.resonance", 1.8f },
        { 112, "penA.density", 10 }, { 112, "penA.divA", 1.40625f }, { 112, "penA.divB", 2.65625f },
        { 112, "dlyA.divB", 8 }, { 112, "dlyA.fb", 0.32f }, { 112, "dlyA.damp", 4600 }, { 112, "revA.decay", 2.5f },
        { 112, "revA.size", 1.05f }, { 112, "penA.rate", 98.0f / 15 },
        { 112, "mmA1.type", 4 }, { 112, "mmA1.k2", 1.8f }, { 112, "mmA2.type", 1 }, { 112, "mmA2.k1", 2 }, { 112, "mmA2.k2", 3 },
        { 112, "atlA.level", 8 }, { 112, "atlA.timbreCv", 0.15f }, { 112, "atlA.colourCv", 0.08f },
        { 112, "pdxA.level", 8 }, { 112, "pdxA.morphMod", 1 }, { 112, "pdxA.pitchMod", 0 },
        { 112, "casA1.cv", 0.04f }, { 112, "casA1.drive", 0.7f }, { 112, "casA1.level", 9 }, { 112, "casA2.cutoff", 1400 },
        { 112, "casA2.cv", 0.08f }, { 112, "casA2.drive", 0.7f }, { 112, "casA2.level", 9 },
        { 112, "lpgA1.mode", 0 }, { 112, "lpgA1.level", 0 }, { 112, "lpgA2.mode", 0 }, { 112, "lpgA2.level", 0 },
        { 112, "out.lev1", 7 }, { 112, "out.pan1", -0.3f }, { 112, "out.pan2", 0.3f }, { 112, "out.master", 10 },
        { 112, "dlyA.divA", 7 }, { 112, "dlyA.mix", 1 }, { 112, "dlyA.moddepth", 0.3f }, { 112, "dlyA.pingpong", 1 },
        { 112, "revA.mix", 1 }, { 112, "revA.damp", 4200 }, { 112, "revA.pre", 0.035f },
        // 120 "Aurora Veil".
        { 120, "atlA.model", 14 }, { 120, "atlB.model", 24 }, { 120, "atlA.timbre", 3.7f }, { 120, "atlB.timbre", 3.7f },
        { 120, "atlA.colour", 2.8f }, { 120, "atlB.colour", 4.3f }, { 120, "atlA.timbreCv", 0.2f }, { 120, "atlB.timbreCv", 0.2f },
        { 120, "out.master", 9 }, { 120, "out.lev1", 8 }, { 120, "out.lev2", 8 }, { 120, "out.lev3", 6 }, { 120, "out.lev4", 6 },
        { 120, "out.pan1", -0.28f }, { 120, "out.pan2", 0.28f }, { 120, "atlA.coarse", 261.6256f }, { 120, "atlA.fine", -0.03f },
        { 120, "atlB.coarse", 261.6256f }, { 120, "atlB.fine", 0.03f }, { 120, "atlB.transpose", 7 },
        { 120, "atlA.level", 6.5f }, { 120, "atlB.level", 6.5f }, { 120, "casA1.resonance", 1.3f },
        { 120, "casA2.resonance", 1.3f }, { 120, "casA1.drive", 0.6f }, { 120, "casA1.cv", 0.12f },
        { 120, "casA1.cutoff", 2400 }, { 120, "casA2.cutoff", 3800 }, { 120, "dlyA.divA", 7 }, { 120, "dlyA.divB", 8 },
        { 120, "dlyA.fb", 0.38f }, { 120, "dlyA.pingpong", 1 }, { 120, "dlyA.damp", 4200 }, { 120, "revA.decay", 6 },
        { 120, "revA.damp", 4200 }, { 120, "revA.size", 1.2f }, { 120, "envA1.mode", 2 }, { 120, "envA2.mode", 2 },
        { 120, "envA1.attack", 1.4f }, { 120, "envA2.attack", 2.2f }, { 120, "envA1.decay", 2.8f }, { 120, "envA2.decay", 3.6f },
        // 132 "Glass Estuary".
        { 132, "pdxA.coarse", 130.8128f }, { 132, "pdxA.tableA", 0 }, { 132, "pdxA.tableB", 3 }, { 132, "osc1.coarse", 196 },
        { 132, "osc1.timbre", 1.1f }, { 132, "osc1.order", 0 }, { 132, "souA.n", 3 }, { 132, "lpgA1.mode", 1 },
        { 132, "lpgA1.level", 0 }, { 132, "lpgA2.mode", 1 }, { 132, "lpgA2.level", 0 }, { 132, "mmA1.type", 0 },
        { 132, "mmA1.k2", 5 }, { 132, "mmA2.type", 0 }, { 132, "mmA2.k1", 0.9f }, { 132, "mmA2.k2", 5 },
        { 132, "osc1.sym", 4.8f }, { 132, "osc1.transpose", 0 }, { 132, "pdxA.level", 5.5f }, { 132, "pdxA.morphMod", 1 },
        { 132, "penA.run", 1 }, { 132, "penA.set", 0 }, { 132, "penA.divA", 1.40625f }, { 132, "penA.divB", 2.65625f },
        { 132, "souA.skew", 4.2f }, { 132, "out.master", 7.5f }, { 132, "out.lev1", 6.5f }, { 132, "out.lev2", 4.5f },
        { 132, "out.lev3", 5.8f }, { 132, "out.lev4", 5.8f }, { 132, "out.pan1", -0.32f }, { 132, "out.pan2", 0.32f },
        { 132, "dlyA.divA", 7 }, { 132, "dlyA.divB", 5 }, { 132, "dlyA.mix", 1 }, { 132, "dlyA.damp", 3800 },
        { 132, "dlyA.pingpong", 1 }, { 132, "dlyA.moddepth", 0.12f }, { 132, "revA.damp", 4800 }, { 132, "revA.diff", 0.65f },
        { 132, "revA.pre", 0.024f }, { 132, "souA.rate1", 0.12f }, { 132, "souA.rate2", 0.19f }, { 132, "penA.rate", 2.4f },
        { 132, "envA1.mode", 2 }, { 132, "envA1.attack", 2.1f }, { 132, "envA1.decay", 3.9f }, { 132, "envA2.mode", 2 },
        { 132, "envA2.attack", 1.4f }, { 132, "envA2.decay", 2.8f }, { 132, "mmA1.k1", 0.12f }, { 132, "dlyA.fb", 0.3f },
        { 132, "revA.decay", 6 }, { 132, "revA.size", 1.3f },
        // 138 "Clockwork Canopy".
        { 138, "atlA.model", 24 }, { 138, "atlA.timbre", 3.2f }, { 138, "atlB.coarse", 185 }, { 138, "seqA.steps", 16 },
        { 138, "seqB.steps", 7 }, { 138, "penA.density", 8 }, { 138, "penA.rule", 0 }, { 138, "penA.limit", 2 },
        { 138, "seqA.root", 7 }, { 138, "seqA.scale", 2 }, { 138, "seqB.root", 7 }, { 138, "seqB.scale", 2 },
        { 138, "seqA.run", 0 }, { 138, "seqB.run", 0 }, { 138, "atlA.coarse", 130.8128f }, { 138, "atlA.level", 6 },
        { 138, "atlA.colour", 3.5f }, { 138, "atlB.model", 33 }, { 138, "atlB.level", 2.4f }, { 138, "atlB.timbre", 2.5f },
        { 138, "atlB.colour", 3 }, { 138, "pdxA.coarse", 65.4064f }, { 138, "pdxA.level", 6 }, { 138, "pdxA.morph", 2.5f },
        { 138, "pdxA.warp", 0.12f }, { 138, "pdxA.range", 1 }, { 138, "pdxA.modfreq", 18 }, { 138, "pdxA.index", 0.3f },
        { 138, "pdxA.tableA", 0 }, { 138, "casA2.cutoff", 1100 }, { 138, "envA2.attack", 0.004f },
        { 138, "envA3.attack", 0.001f }, { 138, "envA3.decay", 0.1f }, { 138, "mmA1.type", 4 }, { 138, "mmA1.k2", 2.2f },
        { 138, "mmA2.type", 1 }, { 138, "mmA2.k1", 4 }, { 138, "mmA2.k2", 6 }, { 138, "penA.divA", 0.15625f },
        { 138, "penA.divB", 1.40625f }, { 138, "seqA.gate", 55 }, { 138, "seqA.glide", 0.014f }, { 138, "seqB.gate", 65 },
        { 138, "seqB.glide", 0.022f }, { 138, "out.master", 9 }, { 138, "out.lev1", 6.5f }, { 138, "out.lev2", 6 },
        { 138, "out.lev3", 5.5f }, { 138, "dlyA.fb", 0.3f }, { 138, "dlyA.divA", 7 }, { 138, "dlyA.divB", 5 },
        { 138, "revA.size", 0.95f }, { 138, "revA.damp", 4800 }, { 138, "envA1.attack", 0.002f }, { 138, "envA1.decay", 0.6f },
        { 138, "envA2.decay", 0.4f }, { 138, "mmA1.k1", 3 }, { 138, "revA.decay", 2.4f },
    };
    // Each check reads the last value given for the id, so a later entry in a recipe overrides an
    // earlier one, as it does when applied.
    for (const auto& c : cases)
    {
        // last yields an empty optional when the recipe never sets the id.
        const auto value = last (row (c.row), c.id);
        // ASSERT, because the dereference on the next line would read an empty optional.
        ASSERT_TRUE (value.has_value()) << "row " << c.row << " " << c.id;
        // The tolerance is relative with a floor of 1e-4: a cutoff of 4200 may differ by 0.42,
        // while an attack of 0.002 may differ by only 1e-4. This lets values such as 112.0f / 60
        // match whatever float arithmetic the recipe used.
        EXPECT_NEAR (*value, c.value, 1.0e-4f * std::max (1.0f, std::abs (c.value))) << "row " << c.row << " " << c.id;
    }

    // The category and description that each telling row shows.
    struct Text { int row; const char* category; const char* idea; };
    const Text texts[] {
        { 16, "Melodic Sequences", "A plucked minor theme answers a warm low reed; dotted stereo echoes leave room for the rests." },
        { 17, "Melody & Beats", "Minor chord stabs, a syncopated bass and a restrained kick create a spacious electronic groove." },
        { 48, "Rhythms & Percussion", "Deep kick, brushed metal and fine cymbal ticks in four against three. No MIDI or melodic "
                                      "sequence; stereo delay and reverb reveal the gaps." },
        { 64, "Pads & Drones", "A detuned saw bed, upper harmonics and soft sine fifth swell at independent rates." },
        { 112, "Rhythms & Percussion", "Riraz particles and Zavaded memory metal interlock at /3 and /5. Rozezir trims the "
                                       "edges; stereo echoes leave space between impacts." },
        { 120, "Pads & Drones", "Wide saw cloud and harmonic air through two slowly opening ladder filters." },
        { 132, "Sorvane", "Slowly moving complex tones and a folded sine breathe through low-pass gates; a small pitch drift "
                          "keeps the space alive." },
        { 138, "Dunmere", "Divided clocks move a short harmonic phrase against a seven-step bass; a third clocked metallic "
                          "voice marks the shifting overlap." },
    };
    // Both strings must match exactly, including punctuation and spacing.
    for (const auto& t : texts)
    {
        EXPECT_EQ (row (t.row).category, t.category) << t.row;
        EXPECT_EQ (row (t.row).idea, t.idea) << t.row;
    }

    // Row 16 plays contour C[0] on row A and the first bass line on row B:
    // minor scale, 7 notes, a degree d at (d + 0.25) x 10 / 21 volts.
    const int contour0[16] { 0, 2, 4, -1, 7, 4, 2, -1, 0, 2, 5, 4, 2, -1, 1, 0 };
    // Only eight bass degrees are given; row B reads them with u % 8, so its sixteen steps play
    // this line twice.
    const int bass0[8] { 0, 0, 3, 3, 5, 5, 4, 4 };
    // A rest (-1) in the contour is stored as degree 0 with its play flag at 0. Its pitch is
    // therefore 0.25 × 10 / 21 ≈ 0.119 V. Degree 2 gives 2.25 × 10 / 21 ≈ 1.071.
    for (int u = 0; u < 16; ++u)
    {
        const auto n = juce::String (u + 1);
        // std::max turns a rest into degree 0 before the voltage is worked out, matching what the
        // recipe stores for silent steps.
        EXPECT_NEAR (*last (row (16), "seqA.s" + n), ((float) std::max (contour0[u], 0) + 0.25f) * 10.0f / 21.0f, 1.0e-4f) << n;
        EXPECT_EQ (*last (row (16), "seqA.play" + n), contour0[u] >= 0 ? 1.0f : 0.0f) << n;
        // Step 9 of row B reads bass0[1] = 0, and step 11 reads bass0[3] = 3, which gives 3.25 ×
        // 10 / 21 ≈ 1.548.
        EXPECT_NEAR (*last (row (16), "seqB.s" + n), ((float) bass0[u % 8] + 0.25f) * 10.0f / 21.0f, 1.0e-4f) << n;
    }
}

TEST (FactoryRacks, IndexAndTempoRules)
{
    // A run of rows from first to last whose tempo rises by step for each index. A step of 0 means
    // the run shares one tempo.
    struct Tempo { int first, last; float start, step; };
    // Worked numbers: row 67 has tempo 60 + 4 × 3 = 72; row 137 has 72 + 9 × 5 = 117; row 143 has
    // 96 + 7 × 5 = 131.
    for (const auto& t : { Tempo { 64, 71, 60, 4 }, Tempo { 132, 137, 72, 9 }, Tempo { 138, 143, 96, 7 },
                           Tempo { 120, 123, 92, 0 }, Tempo { 125, 126, 92, 0 }, Tempo { 124, 124, 94, 0 },
                           Tempo { 128, 128, 72, 0 } })
        for (int i = t.first; i <= t.last; ++i)
        {
            // The formula is exact in float for these small integers, so FLOAT_EQ is enough.
            EXPECT_FLOAT_EQ (row (i).tempo, t.start + t.step * (float) (i - t.first)) << i;
            // The delay's tempo knob must carry the row's tempo, which keeps synced divisions in
            // step with the rest of the row.
            EXPECT_FLOAT_EQ (*last (row (i), "dlyA.tempo"), row (i).tempo) << i << ": the delay follows the tempo";
        }

    // Rates as a share of the tempo, by row.
    struct Rate { std::vector<int> rows; const char* id; float divisor; };
    // Each entry says that, in the listed rows, the knob equals tempo / divisor. For example, row
    // 16 at tempo 96 gives seqA 96/30 = 3.2 and seqB 96/120 = 0.8. Row 48 gives penA 108/15 = 7.2.
    const Rate rates[] {
        { { 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31 }, "seqA.rate", 30 },
        { { 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31 }, "seqB.rate", 120 },
        { { 17, 18, 22, 23, 30 }, "penA.rate", 60 },
        { { 20, 25, 28, 31 }, "penA.rate", 120 },
        { { 48, 55, 63, 112, 116, 117, 130, 138, 139, 140, 141, 142, 143 }, "penA.rate", 15 },
        { { 114, 118, 119, 129, 138, 143 }, "seqA.rate", 30 },
        { { 114, 118, 119, 129, 138, 143 }, "seqB.rate", 60 },
        { { 115 }, "seqA.rate", 120 },
        { { 115 }, "seqB.rate", 120 },
        { { 121, 124, 127, 131 }, "seqA.rate", 30 },
        { { 121, 124, 127, 131 }, "seqB.rate", 40 },
        { { 127 }, "penA.rate", 20 },
        { { 132, 135, 137 }, "penA.rate", 30 },
    };
    // A row may appear in several entries, such as 138 for seqA, seqB and penA, and each entry is
    // checked on its own.
    for (const auto& r : rates)
        for (int i : r.rows)
        {
            const auto value = last (row (i), r.id);
            ASSERT_TRUE (value.has_value()) << i << " " << r.id;
            // The tolerance here is absolute, 1e-4. Rates stay small: row 143 at 131 BPM gives
            // seqA ≈ 4.367.
            EXPECT_NEAR (*value, row (i).tempo / r.divisor, 1.0e-4f) << i << " " << r.id;
        }

    struct Expect { int row; const char* id; float value; };
    // Single values that follow from a row's place in its run or are the row's own. The worked
    // ones are commented by their j below.
    const Expect cases[] {
        { 16, "seqA.rate", 3.2f }, { 16, "seqB.rate", 0.8f }, { 48, "penA.rate", 7.2f },
        { 138, "seqA.rate", 3.2f }, { 138, "seqB.rate", 1.6f }, { 138, "penA.rate", 6.4f },
        // Row 19, j = 3: its twelve steps of C[3] rest on steps 10 and 12;
        // row B takes the first bass line.
        { 19, "atlA.timbre", 4.95f }, { 19, "atlA.colour", 3.2f }, { 19, "pdxA.tableA", 0 }, { 19, "pdxA.tableB", 3 },
        { 19, "casA2.cutoff", 1600 }, { 19, "dlyA.divA", 5 }, { 19, "dlyA.divB", 7 }, { 19, "seqA.steps", 12 },
        { 19, "seqA.play10", 0 }, { 19, "seqA.play12", 0 }, { 19, "seqA.play9", 1 }, { 19, "seqA.play13", 1 },
        { 19, "seqB.s3", 3.25f * 10 / 7 / 3 }, { 19, "seqB.s5", 5.25f * 10 / 7 / 3 },
        // Row 27, j = 11: timbre and colour cycle with the index.
        { 27, "atlA.timbre", 4.95f }, { 27, "atlA.colour", 4.2f }, { 27, "pdxA.tableA", 2 }, { 27, "pdxA.tableB", 4 },
        { 27, "casA2.cutoff", 1600 }, { 30, "dlyA.fb", 0.44f },
        // Rhythm racks: the voices' timbres and colours turn with j.
        { 53, "atlA.timbre", 2.2f + 0.6f }, { 53, "atlB.timbre", 2.2f + 1.2f }, { 53, "atlC.timbre", 2.2f + 1.8f },
        { 53, "atlA.colour", 2.5f }, { 53, "atlB.colour", 3.5f }, { 53, "atlC.colour", 4.5f },
        { 53, "penA.rule", 1 }, { 53, "penA.limit", 4 }, { 53, "penA.density", 4 },
        { 53, "dlyA.divA", 7 }, { 53, "dlyA.divB", 5 }, { 60, "revA.size", 1.3f }, { 61, "penA.rule", 1 },
        { 64, "casA1.cutoff", 2000 }, { 64, "casA2.cutoff", 3600 }, { 64, "revA.decay", 6 },
        { 66, "casA1.cutoff", 2800 }, { 66, "casA2.cutoff", 4400 }, { 66, "revA.decay", 9 }, { 66, "atlB.timbre", 3.8f },
        { 67, "envA1.decay", 4.3f }, { 67, "envA2.decay", 5.4f }, { 67, "envA3.decay", 6.5f },
        { 67, "envA1.attack", 1.3f }, { 67, "envA3.attack", 2.8f },
        { 137, "souA.rate1", 0.37f }, { 137, "souA.rate2", 0.375f },
        // Row 143, j = 5.
        { 143, "atlA.timbre", 5.2f }, { 143, "atlB.coarse", 320 }, { 143, "pdxA.tableA", 2 }, { 143, "pdxA.tableB", 4 },
        { 143, "seqB.steps", 7 }, { 143, "seqB.s2", 0.25f * 10 / 7 / 3 }, { 143, "seqB.play2", 0 },
        { 143, "seqB.s4", 4.25f * 10 / 7 / 3 }, { 143, "seqB.play4", 1 },
        // The Dunmere rows' own.
        { 139, "seqA.steps", 8 }, { 139, "seqB.steps", 5 }, { 140, "penA.rule", 3 }, { 140, "penA.limit", 5 },
        { 142, "seqA.root", 2 }, { 142, "seqA.scale", 10 }, { 142, "penA.density", 5.5f },
        { 141, "casA1.mode", 1 }, { 141, "casA1.cutoff", 2100 }, { 141, "casA1.resonance", 2 }, { 141, "casA2.mode", 3 },
        { 141, "casA2.resonance", 1.5f }, { 141, "envA1.attack", 0.07f }, { 141, "envA1.decay", 2.1f },
        { 141, "envA2.decay", 1.8f }, { 141, "mmA1.k1", 1.8f }, { 141, "revA.decay", 5.2f }, { 141, "revA.size", 1.3f },
        // The veil's own filters.
        { 125, "casA1.cutoff", 500 }, { 125, "casA2.cutoff", 900 }, { 125, "casA1.resonance", 4 }, { 125, "casA2.drive", 2 },
        { 125, "casA1.cv", 0.25f }, { 126, "casA1.mode", 3 }, { 126, "casA2.mode", 3 }, { 126, "casA1.cutoff", 800 },
        { 126, "casA2.cutoff", 2200 }, { 126, "casA2.resonance", 0 }, { 121, "revA.decay", 2.3f },
        { 124, "revA.decay", 2.3f }, { 123, "pdxA.fine", -0.03f }, { 123, "atlB.transpose", 7 },
        { 127, "out.lev1", 8 }, { 127, "out.lev3", 6 }, { 127, "out.master", 6 }, { 127, "revA.damp", 3800 },
        { 129, "out.lev1", 7.5f }, { 129, "out.lev2", 6.5f }, { 129, "out.lev3", 5.8f }, { 129, "out.pan1", -0.4f },
        { 129, "out.pan2", 0.4f }, { 129, "revA.damp", 3800 },
    };
    // Checked the same way as the values in the test above: the last entry, relative tolerance
    // with a floor of 1e-4.
    for (const auto& c : cases)
    {
        const auto value = last (row (c.row), c.id);
        ASSERT_TRUE (value.has_value()) << "row " << c.row << " " << c.id;
        EXPECT_NEAR (*value, c.value, 1.0e-4f * std::max (1.0f, std::abs (c.value))) << "row " << c.row << " " << c.id;
    }
}

TEST (FactoryRacks, StructureOfTheLaterRacks)
{
    // For rows 132–137, no placement may cover slot 3. A module covers it when it starts at or
    // before 3 and ends past it. For example, osc1@2 with width 1 ends at 3, which is allowed,
    // while a two-slot key at 2 would fail.
    for (int i = 132; i <= 137; ++i)
    {
        for (const auto& [key, slot] : row (i).placements)
            EXPECT_FALSE (slot <= 3 && slot + widthOf (key) > 3) << i << ": " << key << " takes slot 3";
        // The three rows 134–136 add the clock-to-envelope cables and take mmA's input from
        // souA:5. The other three rows of the run must have none of these.
        const bool struck = i >= 134 && i <= 136;
        EXPECT_EQ (hasCable (row (i), "penA:1>envA:0"), struck) << i;
        EXPECT_EQ (hasCable (row (i), "penA:2>envA:1"), struck) << i;
        EXPECT_EQ (hasCable (row (i), "souA:5>mmA:0"), struck) << i << ": the held random";
    }

    // Both sequencer rows are loaded stopped, and only penA's run switch is on.
    for (int i = 138; i <= 143; ++i)
    {
        // These dereferences assume both run values are present in every row 138–143.
        EXPECT_EQ (*last (row (i), "seqA.run"), 0.0f) << i;
        EXPECT_EQ (*last (row (i), "seqB.run"), 0.0f) << i;
        // Comparing the optional directly with 1.0f fails, rather than crashes, when the row never
        // sets penA.run.
        EXPECT_EQ (last (row (i), "penA.run"), 1.0f) << i << ": the clock runs once the row loads";
    }
    // Row 142 drives seq input 0 from penA:4 instead of penA:1.
    EXPECT_TRUE (hasCable (row (142), "penA:4>seq:0"));
    EXPECT_FALSE (hasCable (row (142), "penA:1>seq:0"));
    // Row 140 triggers atlB from penA:3.
    EXPECT_TRUE (hasCable (row (140), "penA:3>atlB:5"));
    EXPECT_EQ (*last (row (140), "dlyA.divA"), 9.0f);
    EXPECT_EQ (*last (row (140), "dlyA.divB"), 7.0f);

    // In row 127 the third voice's gate reaches the main output...
    EXPECT_TRUE (hasCable (row (127), "lpgA:2>out:0"));
    EXPECT_FALSE (hasCable (row (127), "lpgA:2>revA:0")) << "the third voice stays dry";

    // These four clocked rows also load with penA running.
    for (int i : { 112, 116, 117, 130 })
        EXPECT_EQ (last (row (i), "penA.run"), 1.0f) << i << ": only the clock strikes the voices";
}

//==============================================================================
// Measured: what two of the racks play.

TEST (FactoryRacks, NebulaBankHoldsItsChord)
{
    ZorlinProcessor p;
    // Prepared before the row is applied and rendered, at 48 kHz with 512-sample blocks. The
    // sample counts below are all built on 48000.
    p.prepareToPlay (48000.0, 512);
    p.applyPreset (64);
    // Ten seconds, 480000 samples per channel.
    const auto r = testing_support::renderProcessor (p, 10 * 48000);

    // Seconds 4 to 10, both channels: each chord tone is the strongest peak
    // within 10 Hz of where it belongs, within 1.5 Hz of it, and stands well
    // out of its surroundings.
    std::vector<float> mix;
    // Skips the first 4 × 48000 samples and sums left and right, leaving 288000 mono samples.
    for (size_t i = 4 * 48000; i < r.left.size(); ++i)
        mix.push_back (r.left[i] + r.right[i]);
    // These are row 64's three voice pitches, atlA/B/C.coarse set to 130.8128, 195.9968 and
    // 261.6256, rounded.
    for (double hz : { 130.8, 196.0, 261.6 })
    {
        // Searches only the 20 Hz window around each tone, so a stronger tone elsewhere cannot be
        // picked.
        const auto found = testing_support::dominantFrequency (mix, 48000.0, 0, mix.size(), hz - 10.0, hz + 10.0);
        EXPECT_NEAR (found, hz, 1.5) << hz;

        const auto spectrum = testing_support::magnitudeSpectrum (mix, 0, mix.size());
        // The largest power of two not above the sample count: 288000 samples give n = 262144. It
        // is passed to bandEnergy with the spectrum.
        size_t n = 1;
        while (n * 2 <= mix.size())
            n *= 2;
        // Energy in a 3 Hz band on the tone.
        const auto at = testing_support::bandEnergy (spectrum, 48000.0, n, hz - 1.5, hz + 1.5);
        // Two 20 Hz bands, 4 to 24 Hz below and above the tone, 40 Hz in all. The 4 Hz gap keeps
        // the tone's own spread out of them.
        const auto around = testing_support::bandEnergy (spectrum, 48000.0, n, hz - 24.0, hz - 4.0)
                          + testing_support::bandEnergy (spectrum, 48000.0, n, hz + 4.0, hz + 24.0);
        // around × 3 / 40 rescales the 40 Hz of neighbours to the 3 Hz width of `at`. The tone's
        // band must therefore hold over ten times the energy of an equal slice of its
        // surroundings.
        EXPECT_GT (at, 10.0 * around * 3.0 / 40.0) << hz << " Hz does not stand out";
    }
}

TEST (FactoryRacks, DunmereRowsStepOnlyOnTheirClock)
{
    // The row starts its clock; stopped right after loading, nothing moves.
    ZorlinProcessor p;
    // Prepared at 48 kHz and 512 samples, the rate and block size that stepsOver assumes.
    p.prepareToPlay (48000.0, 512);
    p.applyPreset (138);
    // Confirms that applying row 138 switched the clock on before the test stops it.
    ASSERT_GT (p.apvts.getRawParameterValue ("penA.run")->load(), 0.5f);
    // setValueNotifyingHost takes a normalised value, so 0 here sets the run switch to off.
    p.apvts.getParameter ("penA.run")->setValueNotifyingHost (0.0f);
    // The module at the "seq" key is cast to FlightPath to reach its activeSteps; the cast gives
    // null for any other module type.
    auto* seq = dynamic_cast<zorlin::FlightPath*> (p.graph.getModule (p.indexForKey ("seq")));
    ASSERT_NE (seq, nullptr);

    // Steps taken by each sequencer row over `seconds`, block by block.
    auto stepsOver = [&] (int seconds, double& level)
    {
        // Count of observed step changes for sequencer rows 0 and 1.
        std::array<int, 2> moves {};
        // Starts from the steps current when stepsOver is called, so a change is counted only if
        // it happens during this run.
        std::array<int, 2> previous { seq->activeSteps[0].load(), seq->activeSteps[1].load() };
        double sum = 0.0;
        size_t count = 0;
        // Whole blocks only: 2 seconds give 96000 / 512 = 187 blocks, and 5 seconds give 468
        // blocks.
        for (int b = 0; b < seconds * 48000 / 512; ++b)
        {
            const auto r = testing_support::renderProcessor (p, 512);
            for (size_t i = 0; i < r.left.size(); ++i)
            {
                // Only the left channel goes into the level.
                sum += (double) r.left[i] * r.left[i];
                ++count;
            }
            for (size_t row = 0; row < 2; ++row)
            {
                const int now = seq->activeSteps[row].load();
                // Steps are compared only at block ends, so two steps inside one 512-sample block
                // (about 10.7 ms) count as one. At 6.4 steps a second, ticks are about 156 ms
                // apart.
                moves[row] += now != previous[row] ? 1 : 0;
                previous[row] = now;
            }
        }
        // RMS in decibels. The 1e-12 keeps log10 finite when the block is fully silent, giving
        // about -240 dB.
        level = 20.0 * std::log10 (std::sqrt (sum / (double) count) + 1.0e-12);
        return moves;
    };

    double level = 0.0;
    // Two seconds with the clock stopped.
    const auto stopped = stepsOver (2, level);
    EXPECT_EQ (stopped[0], 0);
    EXPECT_EQ (stopped[1], 0);
    // Silence is required as well as stillness, since the clock is what triggers the voices.
    EXPECT_LT (level, -80.0) << "nothing strikes a voice while the clock stands";

    // Started, row A steps on every tick (6.4 a second at 96 BPM) and row B
    // on every third.
    p.apvts.getParameter ("penA.run")->setValueNotifyingHost (1.0f);
    // Five seconds at 6.4 ticks a second gives 32 expected row-A steps.
    const auto running = stepsOver (5, level);
    EXPECT_NEAR (running[0], 32, 2);
    // 32 / 3 is integer division, so row B is expected to take 10 steps, give or take 2.
    EXPECT_NEAR (running[1], 32 / 3, 2);
    // The running clock must make the voices clearly audible on the left channel.
    EXPECT_GT (level, -40.0);
}
