// AI RANDOM and AI REPATCH plans: the request text the options write, the
// choices they fix, and what they force into a reply.

#include "ai/Candidate.h"
#include "ai/JsonText.h"
#include "ai/ToolbarPlan.h"
#include "generator/GenerationSettings.h"
#include "generator/MusicTables.h"
#include "library/PatchArchive.h"
#include "tests/ai/AiRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using zorlin::ai::ToolbarPlan;

namespace
{
using Prepare = std::function<void (ZorlinProcessor&)>;

// Writes an option straight into the processor's state tree, with no undo manager, which is where
// the options these tests set are read from when capture builds a plan.
void set (ZorlinProcessor& p, const char* key, const juce::var& value)
{
    p.apvts.state.setProperty (key, value, nullptr);
}

// The parameter rows of a reply as the expansion leaves them.
juce::var expandedRows (const juce::String& compactRows)
{
    // Starts from the rig's new-rack reply and swaps its "parameters" member for the compact rows
    // given as JSON, so every other member stays a valid reply.
    auto reply = ai_rig::with (ai_rig::json (ai_rig::newRackReply()), "parameters", ai_rig::json (compactRows));
    juce::var expanded;
    // A failed expansion fails the calling test but still returns whatever was expanded, so the
    // caller's later checks report too.
    const auto result = zorlin::ai::expandResponse (reply, expanded);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return expanded;
}

// Collects each row's "id" in order; anything but an array gives an empty list, and a row without
// an id adds an empty string.
juce::StringArray idsOf (const juce::var& rows)
{
    juce::StringArray ids;
    if (const auto* all = rows.getArray())
        for (const auto& row : *all)
            ids.add (row["id"].toString());
    return ids;
}

bool isFloatKnob (ZorlinProcessor& p, const juce::String& id)
{
    // An unknown id gives no parameter, so the cast fails and the id counts as no float knob.
    return dynamic_cast<juce::AudioParameterFloat*> (p.apvts.getParameter (id)) != nullptr;
}

// The ids the REPATCH request asks to keep, or none.
juce::StringArray keptIds (const juce::String& text)
{
    // The list runs from just after this phrase up to the first ". ", split on commas with no
    // quote characters; "Keep these controls unchanged: osc1.coarse,osc2.fine. Next" gives
    // osc1.coarse and osc2.fine.
    const juce::String piece ("Keep these controls unchanged: ");
    if (! text.contains (piece))
        return {};
    return juce::StringArray::fromTokens (text.fromFirstOccurrenceOf (piece, false, false).upToFirstOccurrenceOf (". ", false, false),
                                          ",", "");
}
} // namespace

TEST (ToolbarPlan, AiRandomOnAFreshProcessorWritesTheWholeRequest)
{
    ZorlinProcessor p;
    // AI RANDOM on default options with a fixed seed, so every drawn value below is fixed.
    const auto plan = ToolbarPlan::capture (p, false, 123456789);

    EXPECT_FALSE (plan.repatch);
    EXPECT_EQ (plan.direction, 1);
    EXPECT_EQ (plan.caseSize, 10);
    EXPECT_EQ (plan.tempo, 88.0);
    // Theme 12 and cable theme 4 are this seed's draws; the request text still tells the service
    // to keep both at -1, since the plan's own choices are forced into the reply afterwards.
    EXPECT_EQ (plan.theme, 12);
    EXPECT_EQ (plan.cableTheme, 4);
    EXPECT_TRUE (plan.locked.empty());
    // The seed appears in the text only as a variation cue; the tempo, case size and style come
    // from the default options.
    EXPECT_EQ (plan.prompt,
               "AI Random / Melodic\n"
               "Design a fresh, original self-playing patch from individual modules. Surprise me with a coherent sound, not a factory variation.\n"
               "Direction: Melodic. Compose interesting pitched phrases or harmonic layers; vary articulation and timbre instead of only plucks.\n"
               "Style: Breakbeat. Tempo 88.0 BPM. Choose a fresh musical key and scale.\n"
               "Rack capacity: 10 spaces; fit all module widths into that capacity and six-space rows. Output and an audible autonomous voice take priority over extra modules. Keep theme=-1 and cableTheme=-1; QVX handles the appearance locks.\n"
               "Use audible reverb with connected send and stereo returns if it fits/is racked. Use a clearly audible musical echo if it fits/is racked.\n"
               "No MIDI input is required: midiRequired=false. Cable density range: 0.12 to 1.00. Keep source and master levels comfortable. Choose a distinct musical identity for this discovery 123456789; this number is only a variation cue. Return a short original name.");
}

TEST (ToolbarPlan, AiRepatchKeepsTheRackAndAppearance)
{
    ZorlinProcessor p;
    // The case size is set before capture, and REPATCH must carry it over unchanged.
    p.setCaseSize (14);
    const auto plan = ToolbarPlan::capture (p, true, 123456789);

    EXPECT_TRUE (plan.repatch);
    EXPECT_EQ (plan.direction, 1);
    EXPECT_EQ (plan.tempo, 88.0);
    EXPECT_EQ (plan.caseSize, 14);
    // -1 in both appearance fields means the rack's current look is left as it is.
    EXPECT_EQ (plan.theme, -1);
    EXPECT_EQ (plan.cableTheme, -1);
    EXPECT_TRUE (plan.locked.empty()) << "knobs may move 25% and the animator's selection is not used";

    EXPECT_TRUE (plan.prompt.startsWith (
        "AI Repatch / Melodic\n"
        "Create a distinctly different self-playing sound using exactly this rack. Rebuild its cabling and rethink the sound design. Preserve modules, positions, case size and recorded loops.\n"));
    // With default REPATCH options, knobs may vary 25% and cable density is a fixed 0.60.
    for (const auto* piece : { "Style: Synth pop. ", "Tempo 88.0 BPM. ", "Rack capacity: 14 spaces; ",
                               "Knob variation preference: 25%. ", "Cable density preference: 0.60. " })
        EXPECT_TRUE (plan.prompt.contains (piece)) << piece;
    // REPATCH neither lists kept controls at 25% variation nor writes AI RANDOM's density range.
    for (const auto* piece : { "Keep these controls unchanged: ", "Cable density range: " })
        EXPECT_FALSE (plan.prompt.contains (piece)) << piece;
}

TEST (ToolbarPlan, EachSettingWritesItsPiece)
{
    // Each case sets options on a fresh processor, then names text that must appear, text that
    // must not, and a check on the plan's tempo.
    struct Case
    {
        const char* what;
        bool repatch;
        Prepare setup;
        std::vector<juce::String> present, absent;
        std::function<bool (double)> tempoOk;
    };
    // A rolled tempo is a whole number of BPM from 60 to 160.
    const auto rolled = [] (double t) { return t >= 60.0 && t <= 160.0 && t == std::floor (t); };
    const std::vector<Case> cases {
        { "Explore", false, [] (auto& p) { set (p, "soundDirection", 0); },
          { "AI Random / Explore\n",
            "Direction: Explore. Explore evolving modular textures, contrasts and space. A tune or regular beat is optional.\n" },
          { "Style: " }, rolled },
        { "a fixed key and scale", false,
          [] (auto& p) {
              // Turning off key and scale variation makes the stored root and scale fixed: root 9
              // with scale 2 must read "Key A, scale MINOR".
              set (p, "soundVaryKeyScale", false);
              set (p, "soundRoot", 9);
              set (p, "soundScale", 2);
          },
          { "Key A, scale MINOR.\n" }, { "Choose a fresh musical key and scale." }, rolled },
        { "the MIDI clock's tempo", false,
          [] (auto& p) {
              // Following the clock with a positive clock tempo makes that tempo the plan's,
              // stated with its source.
              p.signals.clockFollow = true;
              p.signals.clockBpm = 128.0f;
          },
          { "Tempo 128.0 BPM from the external MIDI clock. " }, {}, [] (double t) { return t == 128.0; } },
        { "clock follow without a clock", false,
          [] (auto& p) {
              // A clock tempo of 0 counts as no clock, so the tempo is rolled as usual.
              p.signals.clockFollow = true;
              p.signals.clockBpm = 0.0f;
          },
          { "Tempo " }, { "from the external MIDI clock" }, rolled },
        { "a clock that is not followed", false,
          [] (auto& p) {
              // A clock tempo is ignored unless it is followed.
              p.signals.clockFollow = false;
              p.signals.clockBpm = 128.0f;
          },
          {}, { "from the external MIDI clock" }, rolled },
        { "no reverb, no delay", false,
          [] (auto& p) {
              set (p, "randReverb", false);
              set (p, "randDelay", false);
          },
          { "Do not add a reverb path. Do not add a delay path.\n" }, { "Use audible reverb", "musical echo" }, rolled },
        { "no MIDI", false, [] (auto& p) { set (p, "randomMidi", false); },
          { "No MIDI input is required: midiRequired=false. Do not use MIDI input. " }, {}, rolled },
        { "REPATCH reads its own reverb and MIDI keys", true,
          [] (auto& p) {
              // In REPATCH, clearing randReverb still leaves the reverb text, while rpDelay and
              // rpMidi do take effect.
              set (p, "randReverb", false);
              set (p, "rpDelay", false);
              set (p, "rpMidi", false);
          },
          { "Use audible reverb with connected send", "Do not add a delay path.\n", "Do not use MIDI input. " }, {}, rolled },
        { "every module", true,
          [] (auto& p) {
              // With both set, every-module wins and the every-oscillator text is left out.
              set (p, "rpAllModules", true);
              set (p, "rpAllOsc", true);
          },
          { "Give every available module a purposeful role. " }, { "Use every oscillator" }, rolled },
        { "every oscillator", true, [] (auto& p) { set (p, "rpAllOsc", true); },
          { "Use every oscillator at comfortable mix levels. " }, { "Give every available module" }, rolled },
        { "a rolled density", true, [] (auto& p) { set (p, "rpDensityRandom", true); },
          { "Cable density preference: choose a fresh density. " }, {}, rolled },
        { "a density and knob share", true,
          [] (auto& p) {
              // 0.426 rounds to 43%; the density check is a prefix, so "0.34" or "0.345" both
              // pass.
              set (p, "rpDensity", 0.345);
              set (p, "rpKnobVar", 0.426);
          },
          { "Knob variation preference: 43%. ", "Cable density preference: 0.34" }, {}, rolled },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZorlinProcessor p;
        c.setup (p);
        // Seed 2024 for every case, so only the prepared options differ between cases.
        const auto plan = ToolbarPlan::capture (p, c.repatch, 2024);
        for (const auto& piece : c.present)
            EXPECT_TRUE (plan.prompt.contains (piece)) << piece << "\nin:\n" << plan.prompt;
        for (const auto& piece : c.absent)
            EXPECT_FALSE (plan.prompt.contains (piece)) << piece;
        EXPECT_TRUE (c.tempoOk (plan.tempo)) << plan.tempo;
        // Whichever way the tempo was reached, the text names the plan's tempo to one decimal.
        EXPECT_TRUE (plan.prompt.contains ("Tempo " + juce::String (plan.tempo, 1) + " BPM")) << "the text names the plan's tempo";
    }
}

TEST (ToolbarPlan, AnyDirectionDrawsARealOneAndTheSameSeedGivesTheSamePlan)
{
    std::set<int> directions;
    for (int seed = 1; seed <= 60; ++seed)
    {
        ZorlinProcessor p;
        // Even seeds capture REPATCH, odd ones AI RANDOM; capturing twice from one processor with
        // one seed must give identical plans.
        const auto a = ToolbarPlan::capture (p, seed % 2 == 0, seed * 7919);
        const auto b = ToolbarPlan::capture (p, seed % 2 == 0, seed * 7919);
        EXPECT_EQ (a.prompt, b.prompt);
        EXPECT_EQ (a.direction, b.direction);
        EXPECT_EQ (a.caseSize, b.caseSize);
        EXPECT_EQ (a.tempo, b.tempo);
        EXPECT_EQ (a.theme, b.theme);
        EXPECT_EQ (a.cableTheme, b.cableTheme);

        ASSERT_GE (a.direction, 0);
        ASSERT_LE (a.direction, 3);
        directions.insert (a.direction);
        // The first line pairs the mode with the direction's name from the generator's table.
        EXPECT_TRUE (a.prompt.startsWith ((a.repatch ? "AI Repatch / " : "AI Random / ")
                                          + zorlin::generation::directions[a.direction] + "\n"));
        // Direction 0, Explore, writes no style; every other direction does.
        EXPECT_EQ (a.prompt.contains ("Style: "), a.direction > 0);
    }
    // Over 60 seeds all four directions must appear, so a direction drawn from a narrower range
    // fails here.
    EXPECT_EQ (directions.size(), 4u);
}

TEST (ToolbarPlan, ANewThemeAndCableWayNeverRepeatTheCurrentOnes)
{
    struct Case
    {
        const char* what;
        juce::var theme, cableway;
        // The sets must match exactly, so every listed value has to turn up and nothing else may.
        std::set<int> themes, ways;   // every value that may come
    };
    // Builds lo..hi leaving out one value; -1 lies below every range, so it leaves nothing out.
    const auto range = [] (int lo, int hi, int without) {
        std::set<int> s;
        for (int i = lo; i <= hi; ++i)
            if (i != without)
                s.insert (i);
        return s;
    };
    // Stored values are clamped before the current one is left out: 9999 gives the same themes as
    // 16, and -7 the same cable ways as 0.
    const Case cases[] {
        { "the last ones", 16, 6, range (0, 15, -1), range (0, 5, -1) },
        { "theme 3, cable way 2", 3, 2, range (0, 16, 3), range (0, 6, 2) },
        { "neither stored: the default finish and scheme", {}, {}, range (0, 16, 4), range (0, 6, 5) },
        { "stored as 0", 0, 0, range (1, 16, -1), range (1, 6, -1) },
        { "out of every range", 9999, -7, range (0, 15, -1), range (1, 6, -1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZorlinProcessor p;
        // A void value leaves the option unset, so the processor's defaults apply.
        if (! c.theme.isVoid())
            set (p, "theme", c.theme);
        if (! c.cableway.isVoid())
            set (p, "cableway", c.cableway);

        std::set<int> themes, ways;
        // 400 seeds are enough to draw every allowed value at least once, which the exact
        // comparison needs.
        for (int seed = 0; seed < 400; ++seed)
        {
            const auto plan = ToolbarPlan::capture (p, false, seed * 104729 + 11);
            themes.insert (plan.theme);
            ways.insert (plan.cableTheme);
        }
        EXPECT_EQ (themes, c.themes);
        EXPECT_EQ (ways, c.ways);
    }

    ZorlinProcessor locked;
    // With both randomisations off, AI RANDOM keeps the current look and writes -1 for both.
    set (locked, "randTheme", false);
    set (locked, "randCableWay", false);
    const auto plan = ToolbarPlan::capture (locked, false, 5);
    EXPECT_EQ (plan.theme, -1);
    EXPECT_EQ (plan.cableTheme, -1);
}

TEST (ToolbarPlan, NoKnobVariationLocksEveryContinuousKnob)
{
    ZorlinProcessor p;
    // No knob variation at all turns REPATCH into a lock on every continuous knob.
    set (p, "rpKnobVar", 0);
    const auto plan = ToolbarPlan::capture (p, true, 99);
    const auto racked = p.getPlacedModules();

    int floats = 0;
    // Every float parameter is locked, racked or not, and the locked set holds nothing else.
    for (auto* parameter : p.getParameters())
        if (auto* knob = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            ++floats;
            EXPECT_EQ (plan.locked.count (knob->paramID), 1u) << knob->paramID;
        }
    EXPECT_EQ ((int) plan.locked.size(), floats) << "nothing but continuous knobs";
    // Choices such as a mode selector stay free even when every knob is locked.
    EXPECT_EQ (plan.locked.count ("envA1.mode"), 0u) << "a choice";

    const auto kept = keptIds (plan.prompt);
    ASSERT_FALSE (kept.isEmpty());
    // The ids are joined by a bare comma; a blank after it would leave a leading space on each
    // split id.
    EXPECT_FALSE (plan.prompt.contains ("unchanged: " + kept[0] + ", ")) << "no blank after a comma";
    EXPECT_TRUE (kept.contains ("osc1.coarse"));
    // The locked set covers osc24 too, but the text lists only knobs of racked modules.
    EXPECT_FALSE (kept.contains ("osc24.coarse")) << "osc24 is not in the case";
    EXPECT_TRUE (plan.prompt.contains ("Knob variation preference: 0%. "));
    for (int i = 0; i < kept.size(); ++i)
    {
        // Each listed id belongs to a racked module, is a float knob, and the list is in strictly
        // ascending order.
        EXPECT_TRUE (racked.contains (p.ownerKeyForParam (kept[i]))) << kept[i];
        EXPECT_TRUE (isFloatKnob (p, kept[i])) << kept[i];
        if (i > 0)
            EXPECT_LT (kept[i - 1], kept[i]);
    }
    // The listed count equals the locked knobs whose owner is racked, so none is left out of the
    // text.
    int rackedFloats = 0;
    for (const auto& id : plan.locked)
        rackedFloats += racked.contains (p.ownerKeyForParam (id)) ? 1 : 0;
    EXPECT_EQ (kept.size(), rackedFloats);

    // Constrain drops the row of the locked knob and keeps the choice.
    auto reply = expandedRows (R"([["osc1.coarse",300],["envA1.mode",2]])");
    plan.constrain (reply);
    EXPECT_EQ (idsOf (reply["parameters"]), juce::StringArray { "envA1.mode" });
}

TEST (ToolbarPlan, TheAnimatorsHeldKnobsLockOnlyWhenAsked)
{
    struct Case
    {
        const char* what;
        juce::var useAnimLocks, knobVar;
        std::set<juce::String> locked;
        juce::String keep;   // the ids the text lists
    };
    // When asked, the held float knobs lock at 50% variation: envA1.mode is a choice and no.such
    // is unknown, so both drop out, and osc24.coarse locks but is not listed as it is not racked.
    const Case cases[] {
        { "not asked", false, 0.5, {}, {} },
        { "asked", true, 0.5, { "osc1.coarse", "osc24.coarse" }, "osc1.coarse" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZorlinProcessor p;
        // The held knobs are stored as one comma-separated string.
        set (p, "knobHeld", "osc1.coarse,envA1.mode,osc24.coarse,no.such");
        set (p, "rpUseAnimLocks", c.useAnimLocks);
        set (p, "rpKnobVar", c.knobVar);
        const auto plan = ToolbarPlan::capture (p, true, 3);
        EXPECT_EQ (plan.locked, c.locked);
        EXPECT_EQ (keptIds (plan.prompt).joinIntoString (","), c.keep);
        // The keep phrase appears only when there are ids to list.
        EXPECT_EQ (plan.prompt.contains ("Keep these controls unchanged: "), c.keep.isNotEmpty());

        // AI RANDOM never locks.
        EXPECT_TRUE (ToolbarPlan::capture (p, false, 3).locked.empty());
    }
}

TEST (ToolbarPlan, HostileOptionsStayWithinTheirRanges)
{
    // Every style the text may name is a palette name from the music tables.
    const auto styles = [] {
        juce::StringArray names;
        for (const auto& palette : zorlin::music::palettes)
            names.add (palette.name);
        return names;
    }();

    // "rpKnobVar" as a number that is none, text that is none, and a number
    // no percentage can hold.
    const std::pair<juce::var, juce::String> knobVars[] {
        { std::numeric_limits<double>::quiet_NaN(), "25" },
        { "abc", "0" },
        { 1e300, "2147483647" },
    };
    // Each knob value runs with the same other hostile options: NaN reads as the default 25, "abc"
    // as 0, and 1e300 clamps to the largest int.
    for (const auto& [knobVar, share] : knobVars)
    {
        ZorlinProcessor p;
        set (p, "soundDirection", 99);
        set (p, "soundPalette", -5);
        // The minimum tempo is above the maximum; the plan's tempo must still land in 40..220.
        set (p, "soundTempoMin", 1000);
        set (p, "soundTempoMax", -50);
        // An out-of-range root and scale must still end as "Key B, scale CHROMATIC".
        set (p, "soundRoot", 40);
        set (p, "soundScale", -3);
        set (p, "soundVaryKeyScale", false);
        set (p, "rpKnobVar", knobVar);
        set (p, "theme", 9999);
        set (p, "cableway", -7);
        set (p, "randSizeMin", 99);
        set (p, "randPatchMin", "x");

        for (int seed = 0; seed < 40; ++seed)
            for (const bool repatch : { false, true })
            {
                // The trace names the knob value, seed and mode, as 40 seeds in two modes run per
                // value.
                SCOPED_TRACE (knobVar.toString() + " seed " + juce::String (seed) + (repatch ? " repatch" : " random"));
                const auto plan = ToolbarPlan::capture (p, repatch, seed);
                ASSERT_GE (plan.direction, 0);
                ASSERT_LE (plan.direction, 3);
                EXPECT_GE (plan.tempo, 40.0);
                EXPECT_LE (plan.tempo, 220.0);
                // AI RANDOM always picks a real theme from 0 to 16 and cable theme from 1 to 6;
                // REPATCH may also write -1.
                EXPECT_GE (plan.theme, repatch ? -1 : 0);
                EXPECT_LE (plan.theme, 16);
                EXPECT_GE (plan.cableTheme, repatch ? -1 : 1);
                EXPECT_LE (plan.cableTheme, 6);
                // Whatever the stored size minimum, the case size is even and between 4 and 24.
                EXPECT_TRUE (plan.caseSize >= 4 && plan.caseSize <= 24 && plan.caseSize % 2 == 0) << plan.caseSize;

                const auto firstLine = plan.prompt.upToFirstOccurrenceOf ("\n", false, false);
                EXPECT_TRUE (firstLine.endsWith (" / " + zorlin::generation::directions[plan.direction]));
                EXPECT_TRUE (plan.prompt.contains ("Key B, scale CHROMATIC.\n"));
                if (plan.direction > 0)
                {
                    // The style runs from "Style: " to the first ". " and must name a known
                    // palette.
                    const auto style = plan.prompt.fromFirstOccurrenceOf ("Style: ", false, false).upToFirstOccurrenceOf (". ", false, false);
                    EXPECT_TRUE (styles.contains (style)) << style;
                }
                if (repatch)
                {
                    EXPECT_TRUE (plan.prompt.contains ("Knob variation preference: " + share + "%. "));
                    // Only a share that reads as exactly 0 locks the knobs; the huge share locks
                    // nothing.
                    EXPECT_EQ (plan.locked.empty(), share != "0") << "no variation locks every knob";
                }
                else
                {
                    // Under these options the range starts at 0.00, unlike the 0.12 of a fresh
                    // processor.
                    EXPECT_TRUE (plan.prompt.contains ("Cable density range: 0.00 to 1.00. "));
                }
            }
    }
}

TEST (ToolbarPlan, ConstrainForcesThePlansChoicesAndDropsOnlyLockedRows)
{
    // A plan built by hand, with no capture, so constrain is checked on its fields alone.
    ToolbarPlan plan;
    plan.caseSize = 12;
    plan.theme = 7;
    plan.cableTheme = -1;
    plan.locked = { "osc1.coarse" };

    // The locked id appears twice, and both of its rows must go.
    auto reply = expandedRows (R"([["osc1.coarse",300],["osc1.fine",1],["osc1.coarse",310]])");
    // The reply asks for a different look, size and MIDI than the plan allows.
    auto* o = reply.getDynamicObject();
    o->setProperty ("theme", 3);
    o->setProperty ("cableTheme", 6);
    o->setProperty ("caseSize", 24);
    o->setProperty ("midiRequired", true);
    // Kept as JSON text to show later that constrain touched nothing but its own members.
    const auto cablesBefore = zorlin::ai::toJsonLine (reply["addCables"]);

    plan.constrain (reply);
    // The forced theme is written as an int, not left as another type.
    EXPECT_TRUE (reply["theme"].isInt());
    EXPECT_EQ ((int) reply["theme"], 7);
    EXPECT_EQ ((int) reply["cableTheme"], -1);
    EXPECT_EQ ((int) reply["caseSize"], 12);
    EXPECT_TRUE (reply["midiRequired"].isBool());
    EXPECT_FALSE ((bool) reply["midiRequired"]);
    // Only the unlocked row survives, in its original place.
    EXPECT_EQ (idsOf (reply["parameters"]), juce::StringArray { "osc1.fine" });
    EXPECT_EQ (zorlin::ai::toJsonLine (reply["addCables"]), cablesBefore) << "other tables are untouched";

    // Void, text, an array and a number are not objects, so constrain must leave each exactly as
    // it was.
    for (juce::var notAnObject : { juce::var(), juce::var ("text"), juce::var (juce::Array<juce::var> { 1, 2 }), juce::var (4) })
    {
        const auto text = zorlin::ai::toJsonLine (notAnObject);
        plan.constrain (notAnObject);
        EXPECT_EQ (zorlin::ai::toJsonLine (notAnObject), text);
    }
}

TEST (ToolbarPlan, ConstrainOnUnreadableParametersLeavesTheRefusalToTheCandidate)
{
    ToolbarPlan plan;
    plan.caseSize = 10;
    plan.locked = { "osc1.coarse" };

    // Builds a JSON object from name and value pairs, for rows shaped by hand.
    const auto object = [] (std::initializer_list<std::pair<const char*, juce::var>> members) {
        auto* o = new juce::DynamicObject();
        for (const auto& [name, value] : members)
            o->setProperty (name, value);
        return juce::var (o);
    };
    const auto rowsOf = [] (std::initializer_list<juce::var> rows) { return juce::var (juce::Array<juce::var> (rows)); };
    // The one row constrain is allowed to remove in these cases.
    const auto locked = object ({ { "id", "osc1.coarse" }, { "value", 300 } });

    struct Case
    {
        const char* what;
        juce::var parameters;
        juce::String left;      // the rows after constrain, as JSON
        juce::String message;   // the candidate's refusal
    };
    // Rows constrain cannot read are kept as they are and only the locked row goes; the candidate
    // build then refuses with the message given.
    const Case cases[] {
        { "missing", {}, "", "Invalid or oversized patch edits." },
        { "not an array", "osc1.coarse=300", "", "Invalid or oversized patch edits." },
        { "a row that is not an object", rowsOf ({ locked, juce::var ("osc1.fine"), locked }), R"(["osc1.fine"])",
          "Unknown, unracked or duplicate control: " },
        { "a row without an id", rowsOf ({ object ({ { "value", 2 } }), locked }), R"([{"value":2}])",
          "Unknown, unracked or duplicate control: " },
        { "an id that is a number", rowsOf ({ object ({ { "id", 12 }, { "value", 2 } }), locked }), R"([{"id":12,"value":2}])",
          "Unknown, unracked or duplicate control: 12" },
    };

    ZorlinProcessor live;
    const auto before = live.createPatchXml();
    // A digest of the live patch, taken before any candidate is built, to show later that building
    // never touched it.
    const auto liveDigest = zorlin::PatchArchive::digest (*before, false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::var expanded;
        ASSERT_TRUE (zorlin::ai::expandResponse (ai_rig::json (ai_rig::newRackReply()), expanded).wasOk());
        // A void entry becomes an undefined "parameters" member.
        auto reply = ai_rig::with (expanded, "parameters", c.parameters.isVoid() ? juce::var::undefined() : c.parameters);
        plan.constrain (reply);
        // The plan's choices are forced even when the parameter rows cannot be read.
        EXPECT_EQ ((int) reply["caseSize"], 10);
        EXPECT_EQ ((int) reply["theme"], -1);
        EXPECT_EQ ((int) reply["cableTheme"], -1);
        EXPECT_FALSE ((bool) reply["midiRequired"]);
        // The rows left behind are compared only when there was an array to filter.
        if (c.parameters.isArray())
            EXPECT_EQ (zorlin::ai::toJsonLine (reply["parameters"]), c.left);

        ZorlinProcessor offline;
        // Each candidate is built on its own offline processor from the live patch's XML.
        const auto built = zorlin::ai::buildCandidate (offline, *before, reply, true, false);
        EXPECT_EQ (built.getErrorMessage(), c.message);
    }
    const auto after = live.createPatchXml();
    // After every refusal the live patch is unchanged.
    EXPECT_EQ (zorlin::PatchArchive::digest (*after, false), liveDigest);
}

TEST (ToolbarPlan, MarkWritesTheGeneratorsBookkeeping)
{
    for (const bool repatch : { false, true })
    {
        ZorlinProcessor p;
        ToolbarPlan plan;
        // Only the mode, tempo and direction are set, as mark reads these three.
        plan.repatch = repatch;
        plan.tempo = 127.5;
        plan.direction = 2;
        plan.mark (p);

        const auto& state = p.apvts.state;
        // The tempo is stored as a double and the direction as an int, not as text.
        EXPECT_TRUE (state["generationTempo"].isDouble());
        EXPECT_EQ ((double) state["generationTempo"], 127.5);
        EXPECT_TRUE (state["lastSoundDirection"].isInt());
        EXPECT_EQ ((int) state["lastSoundDirection"], 2);
        EXPECT_EQ (state["patchIdea"].toString(), repatch ? "AI Repatch" : "AI Random");

        // They travel in the patch.
        const auto xml = p.createPatchXml();
        // The stored values also appear as attributes of the exported patch XML.
        EXPECT_EQ (xml->getStringAttribute ("patchIdea"), repatch ? "AI Repatch" : "AI Random");
        EXPECT_EQ (xml->getDoubleAttribute ("generationTempo"), 127.5);
    }
}
