// What the two REPATCH re-voicing routines share: knob locks hold continuous
// knobs only and never shift the draws, modules are taken in placement order
// and unplaced ones left alone, no cable is made, and whatever a loaded patch
// holds is read safely.

#include "engine/ModuleTypes.h"
#include "generator/AtlasPatching.h"
#include "generator/CascadePatching.h"
#include "generator/ParadoxPatching.h"
#include "modules/Rozezir.h"
#include "modules/WaveformReactor.h"
#include "modules/Zavaded.h"
#include "tests/generator/RevoiceRig.h"

#include <gtest/gtest.h>

#include <map>

using revoice_rig::Rack;
using namespace zorlin;

namespace
{
using Repatch = void (*) (ZorlinProcessor&, juce::Random&, bool, const KnobLocks&);

// One row per re-voicing routine under test. Each test loops over every row, so a new routine only
// needs a row here with a switch that its runs always move and a continuous knob whose locked
// value it never writes.
struct Routine
{
    const char* name;
    Repatch repatch;
    const char* first;      // placed
    const char* second;     // placed
    // Never placed in any rack. The placement test still cables it into `second`, and Rack::cable
    // expects that to succeed, so the module must have an index without a place on the case.
    const char* unplaced;
    const char* lockedFloat;
    float lockedValue;      // outside anything the routine writes
    const char* switchId;   // a choice that changes on every run
    int audioInput;         // where an oscillator may be patched in
};

// The `audioInput` entries are module inputs that take audio. The placement test also uses the
// input right after them for the unplaced module's cable.
const Routine routines[] {
    { "table oscillator", &paradoxPatching::repatch, "pdxA", "pdxB", "pdxC", "pdxA.warp", 7.5f, "pdxA.modwave", Zavaded::FmScanA },
    { "ladder filter", &cascadePatching::repatch, "casA", "casB", "casC", "casA1.cutoff", 17000.0f, "casA1.mode", Rozezir::InA },
};

// Finds the instance behind `key` and reads every parameter id its type lists for it. An unknown
// key flags a failure and gives an empty map, so two unknown keys would compare equal.
std::map<juce::String, float> knobsOf (Rack& rack, const juce::String& key)
{
    const auto instance = findInstance (key);
    EXPECT_TRUE (instance) << key;
    std::map<juce::String, float> values;
    if (instance)
        for (const auto& id : instance.type->parameterIds (instance.instance))
            values[id] = rack.get (id);
    return values;
}

// Raises osc1's coarse knob and feeds its Final output into `first` and its Sine output into
// `second`, so both modules are cabled before any run. Rack::cable fails the test if either cable
// is refused.
void patchOscillator (Rack& rack, const Routine& r)
{
    rack.set ("osc1.coarse", 150.0f);
    rack.cable ("osc1", WaveformReactor::Final, r.first, r.audioInput);
    rack.cable ("osc1", WaveformReactor::Sine, r.second, r.audioInput);
}

// Compares cables position by position, endpoints and colour slot. The same cables in another
// order count as a change.
bool sameCables (const std::vector<Cable>& a, const std::vector<Cable>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (! a[i].sameEndpoints (b[i]) || a[i].colourSlot != b[i].colourSlot)
            return false;
    return true;
}
} // namespace

// Two racks built alike differ only in the locks passed to repatch. Everything other than the
// locked knob must then come out the same, including how far each generator has advanced.
TEST (RevoiceRoutines, LocksHoldContinuousKnobsOnlyAndShiftNoDraws)
{
    for (const auto& r : routines)
    {
        SCOPED_TRACE (r.name);
        Rack locked { r.first, r.second }, free { r.first, r.second };
        for (auto* rack : { &locked, &free })
            patchOscillator (*rack, r);

        for (int i = 0; i < 20; ++i)
        {
            // The free rack's run moves the knob away, so both racks start each round from the
            // same value.
            for (auto* rack : { &locked, &free })
                rack->set (r.lockedFloat, r.lockedValue);
            const float switchBefore = locked.get (r.switchId);

            // A lock on a switch means nothing: only continuous knobs are held.
            const KnobLocks locks ({ r.lockedFloat, r.switchId });
            const bool melodic = i % 2 == 0;
            // Both generators get the same seed, so any later disagreement comes from the
            // routines, not the seeds.
            juce::Random a (revoice_rig::spread (i)), b (revoice_rig::spread (i));
            r.repatch (locked.p, a, melodic, locks);
            r.repatch (free.p, b, melodic, {});

            EXPECT_EQ (locked.get (r.lockedFloat), r.lockedValue);
            EXPECT_NE (free.get (r.lockedFloat), r.lockedValue);
            EXPECT_NE (locked.get (r.switchId), switchBefore) << "a locked switch still changes";
            // If holding the knob skipped or added draws, the module after it would be voiced from
            // different outputs and its knobs would differ.
            EXPECT_EQ (knobsOf (locked, r.second), knobsOf (free, r.second)) << "the lock moved the next module's draws";
            // Equal next outputs show that both runs consumed the same number of draws.
            EXPECT_EQ (a.nextInt(), b.nextInt());
        }
    }
}

TEST (RevoiceRoutines, PlacementOrderDecidesTheDrawsAndUnplacedModulesKeepTheirKnobs)
{
    for (const auto& r : routines)
    {
        SCOPED_TRACE (r.name);
        // `alone` and `secondFirst` both voice `second` first. `firstFirst` voices it only after
        // `first` has taken its share of the draws.
        Rack alone { r.second }, secondFirst { r.second, r.first }, firstFirst { r.first, r.second };
        for (auto* rack : { &alone, &secondFirst, &firstFirst })
        {
            patchOscillator (*rack, r);
            // Cabling the unplaced module in shows that a connection alone does not get it
            // re-voiced.
            rack->cable (r.unplaced, 0, r.second, r.audioInput + 1);
        }

        for (int i = 0; i < 10; ++i)
        {
            std::map<Rack*, std::vector<Cable>> cables;
            // Snapshot taken before this round's runs. Only `firstFirst` is checked for the
            // unplaced module.
            const auto unplacedBefore = knobsOf (firstFirst, r.unplaced);
            for (auto* rack : { &alone, &secondFirst, &firstFirst })
            {
                // Each rack's cables are recorded just before its own run and compared just after
                // it.
                cables[rack] = rack->p.getCables();
                // Each rack gets its own generator from the same seed.
                juce::Random rng (revoice_rig::spread (i));
                r.repatch (rack->p, rng, false, {});
                EXPECT_TRUE (sameCables (rack->p.getCables(), cables[rack])) << "a cable was made or removed";
            }

            EXPECT_EQ (knobsOf (alone, r.second), knobsOf (secondFirst, r.second))
                << "the module placed first takes the first draws";
            EXPECT_NE (knobsOf (alone, r.second), knobsOf (firstFirst, r.second))
                << "the module placed second sees the draws the first one left";
            EXPECT_EQ (knobsOf (firstFirst, r.unplaced), unplacedBefore) << "an unplaced module was re-voiced";
        }
    }
}

// Builds a patch from a default processor, overwrites chosen PARAM values with out-of-range ones
// and rewrites the cabinet list. The patch is then loaded and both routines are run on it
// repeatedly.
TEST (RevoiceRoutines, OutOfRangeValuesFromALoadedPatchAreReadSafely)
{
    // A hand-edited or foreign patch: switches, tables, modes and the model
    // far outside their lists, extreme tuning, and cabinet entries that only
    // look like modules of these types.
    ZorlinProcessor source;
    auto xml = source.createPatchXml();
    ASSERT_NE (xml, nullptr);
    const std::map<juce::String, double> stored {
        { "pdxA.sync", 7 }, { "pdxA.tableA", 12 }, { "pdxA.tableB", -3 }, { "pdxA.modwave", 9 },
        { "pdxA.range", 5 }, { "pdxA.track", 0 }, { "pdxA.pitchMod", 1e9 }, { "pdxA.transpose", 99 },
        { "pdxA.coarse", 1e7 }, { "casA1.mode", 9 }, { "casA2.mode", -4 }, { "atlA.model", 99 },
        { "osc1.coarse", -50 }, { "osc1.transpose", -99.5 },
    };
    // Only PARAM elements whose id is in `stored` are rewritten. Ids the patch lacks are simply
    // not added.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (const auto it = stored.find (param->getStringAttribute ("id")); it != stored.end())
            param->setAttribute ("value", it->second);
    // The cabinet list mixes keys of real modules with look-alikes such as "pdx", "casZ" and
    // "cas".
    if (auto* cabinet = xml->getChildByName ("CABINET"))
        cabinet->setAttribute ("modules", "midi,out,pdx,casZ,pdxA,casA,atlA,cas");

    Rack rack {};
    ASSERT_TRUE (rack.p.loadStateFromXml (*xml));
    // Two cables into casA, from osc1 and from pdxA, give the ladder filter audio sources during
    // the runs.
    rack.cable ("osc1", WaveformReactor::Final, "casA", Rozezir::InA);
    rack.cable ("pdxA", Zavaded::Final, "casA", Rozezir::InB);

    // The parameters hold the stored values limited to their lists, and
    // that is what the routines read and move away from.
    const std::map<juce::String, float> held {
        { "pdxA.sync", 2 }, { "pdxA.tableA", 7 }, { "pdxA.tableB", 0 }, { "pdxA.modwave", 2 },
        { "casA1.mode", 3 }, { "casA2.mode", 0 }, { "atlA.model", 46 },
    };
    // Loading limits each stored value to its parameter's range. For example, tableA 12 is held as
    // 7, tableB -3 as 0 and atlA.model 99 as 46.
    for (const auto& [id, value] : held)
        EXPECT_EQ (rack.get (id), value) << id;
    const int model = (int) rack.get ("atlA.model");
    {
        // One generator serves both routines, paradox first. Each listed value must move off its
        // limited value in this first run.
        juce::Random rng (1);
        paradoxPatching::repatch (rack.p, rng, false, {});
        cascadePatching::repatch (rack.p, rng, false, {});
        for (const auto* id : { "pdxA.tableA", "pdxA.tableB", "pdxA.modwave", "casA1.mode", "casA2.mode" })
            EXPECT_NE (rack.get (id), held.at (id)) << id;
    }

    for (int i = 0; i < 200; ++i)
    {
        const bool melodic = i % 2 == 0;
        juce::Random rng (revoice_rig::spread (i));
        // The role cycles through every role via i % numRoles. The choice must lie in 0..46 and
        // differ from the held model.
        const int chosen = atlasPatching::choose (rng, model, (atlasPatching::Role) (i % atlasPatching::numRoles), false);
        EXPECT_TRUE (chosen >= 0 && chosen < 47 && chosen != model) << chosen;

        paradoxPatching::repatch (rack.p, rng, melodic, {});
        cascadePatching::repatch (rack.p, rng, melodic, {});

        EXPECT_LE (rack.get ("pdxA.sync"), 2.0f);
        // Melodic runs keep both tables at or below 4. Other runs may reach 7.
        EXPECT_LE (rack.get ("pdxA.tableA"), melodic ? 4.0f : 7.0f);
        EXPECT_LE (rack.get ("pdxA.tableB"), melodic ? 4.0f : 7.0f);
        EXPECT_LE (rack.get ("pdxA.modwave"), 2.0f);
        for (const auto* id : { "pdxA.modfreq", "pdxA.index", "casA1.cutoff", "casA2.cutoff" })
            EXPECT_TRUE (std::isfinite (rack.get (id))) << id;
        for (const auto* id : { "casA1.cutoff", "casA2.cutoff" })
        {
            const float cutoff = rack.get (id);
            // The upper bound allows a relative slack of 1e-4 for float rounding, so 12000 becomes
            // 12001.2.
            EXPECT_TRUE (cutoff >= 25.0f && cutoff <= 12000.0f * 1.0001f) << id << " " << cutoff;
        }
    }
}
