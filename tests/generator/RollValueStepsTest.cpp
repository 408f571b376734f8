// What the composition of a directed roll writes into its voices, envelopes,
// gates, delays and reverbs, read back from the knobs right after it ran
// (before the later phases of the finish re-voice anything). The expected
// values are the rules of each step: fixed values where a step fixes them,
// the span of a draw where it draws, the list a choice comes from.

#include "generator/MusicTables.h"
#include "generator/Phrase.h"
#include "generator/Roll.h"
#include "tests/generator/RollRig.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
using namespace roll_rig;
using RollValueSteps = RollTest;

// Models a later macro oscillator voice is drawn from: soft styles (0, 1)
// take the pad list, every other style the lead list.
const std::vector<int> padModels { 9, 10, 11, 12, 14, 24, 29, 30, 31, 38, 39, 40 };
// Model 39 is in both lists, so it passes for either style.
const std::vector<int> leadModels { 1, 2, 3, 4, 7, 8, 21, 22, 23, 25, 26, 28, 32, 37, 39 };
// The three models of each rhythm scene, for its drum voices.
const std::vector<int> sceneModels[8] { { 24, 29, 30 }, { 25, 13, 26 }, { 33, 15, 32 }, { 37, 16, 43 },
                                        { 41, 42, 31 }, { 43, 45, 15 }, { 22, 23, 21 }, { 15, 44, 45 } };
// A tracking wavetable voice's modulation frequencies.
const std::vector<float> narrowFrequencies { 220.0f, 440.0f, 660.0f, 880.0f, 1320.0f };
// Middle C in Hz, which the steps write to the coarse knob of every non-drum voice.
constexpr float middleC = 261.6256f;

bool contains (const std::vector<int>& list, int v) { return std::find (list.begin(), list.end(), v) != list.end(); }

// getRawParameterValue returns null for an unknown ID; nullopt lets callers skip knobs that a
// module type lacks.
std::optional<float> maybeKnob (ZorlinProcessor& p, const juce::String& id)
{
    if (const auto* v = p.apvts.getRawParameterValue (id))
        return v->load();
    return std::nullopt;
}

// Fixed and drawn values as the knob holds them: a float parameter rounds
// through its normalised range.
::testing::AssertionResult near (float actual, float expected)
{
    // The tolerance is 0.1% of the expected value but never less than 0.001: 1200 allows 1.2, and
    // 0.25 allows 0.001.
    if (std::abs (actual - expected) <= 1.0e-3f * std::max (1.0f, std::abs (expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " where " << expected << " was written";
}

::testing::AssertionResult within (float actual, float low, float high)
{
    // The slack scales with the upper bound and is added at both ends; for 27 .. 120 it is 0.12.
    const float slack = 1.0e-3f * std::max (1.0f, std::abs (high));
    if (actual >= low - slack && actual <= high + slack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " outside " << low << " .. " << high;
}

// Rounds choice-like knobs to the nearest step; std::lround rounds halves away from zero.
int whole (float v) { return (int) std::lround (v); }

struct Composed
{
    std::unique_ptr<ZorlinProcessor> p;
    // Declared after p, so it is destroyed first, because the Roll was built from *p.
    std::unique_ptr<zorlin::roll::Roll> roll;
    // A REPATCH's voice knobs as they were before the composition.
    std::map<juce::String, float> before;
};

// A roll up to its voices and cables, then the composition alone. A
// `cabinet` makes it a REPATCH of that rack.
Composed compose (int direction, int seed, const juce::String& cabinet)
{
    // A non-empty cabinet turns the roll into a REPATCH of that rack.
    const bool repatch = cabinet.isNotEmpty();
    Composed c { freshProcessor(), nullptr, {} };
    setOption (*c.p, "soundDirection", direction);
    setOption (*c.p, "randomMidi", false);
    if (repatch)
        setCabinet (*c.p, 36, cabinet);
    // The seed and the repatch flag go into the roll, so the same case always rolls the same
    // draws.
    c.roll = std::make_unique<zorlin::roll::Roll> (*c.p, seed, repatch);
    auto& r = *c.roll;
    // The phases run in order and stop after the wiring; the finish after writeComposition is
    // never run, so the knobs hold the composition's writes.
    zorlin::roll::openRoll (r);
    zorlin::roll::buildRack (r);
    zorlin::roll::setUpModules (r);
    zorlin::roll::wireVoices (r);

    // The snapshot is taken before writeComposition, for only the suffixes the voice module has,
    // so the REPATCH checks compare against the wired rack.
    for (const auto& v : r.voices)
    {
        const auto key = r.keyOf (v.module);
        for (const char* suffix : { ".model", ".tableA", ".tableB", ".range", ".track" })
            if (const auto* knob = r.knobs.parameter (key + suffix))
                c.before[key + suffix] = r.knobs.value (*knob);
    }

    // The composition draws from the roll's rng, which the earlier phases have already advanced,
    // so it depends on both the seed and the rack.
    r.composition = zorlin::music::compose (r.state, r.rng, r.palette);
    zorlin::roll::writeComposition (r);
    // The roll keeps what it writes in its draft: the knobs are read back
    // from the patch it makes.
    EXPECT_TRUE (c.p->apply (r.draft).wasOk());
    return c;
}

struct Seen
{
    // Each counter must end above zero, which proves that every kind of check ran at least once.
    int atlModels = 0, pdxTables = 0, keptModels = 0, drumOscs = 0, plainOscs = 0;
    int envelopes = 0, drumEnvelopes = 0, gates = 0, delays = 0, reverbs = 0;
};

void checkVoices (Composed& c, const juce::String& context, Seen& seen)
{
    auto& p = *c.p;
    const auto& r = *c.roll;
    const auto& P = zorlin::music::palettes[(size_t) r.palette];
    const int count = (int) r.voices.size();
    // Rhythm direction: 1.2 only in scene 3; other directions: 1.5 only with kit 6; otherwise 0.
    const float crush = r.direction == 2 ? (r.rhythmScene == 3 ? 1.2f : 0.0f) : (r.rhythmKit == 6 ? 1.5f : 0.0f);
    // Palette 7 always uses wave 2; other palettes use the parity of voiceCharacter, so character
    // 5 gives 1.
    const int wave = r.palette == 7 ? 2 : r.voiceCharacter % 2;

    for (int k = 0; k < count; ++k)
    {
        // drumFor can be shorter than voices; voices past its end count as non-drums.
        const auto* drum = k < (int) r.drumFor.size() ? r.drumFor[(size_t) k] : nullptr;
        const auto Q = r.keyOf (r.voices[(size_t) k].module);
        const auto at = context + ", voice " + juce::String (k) + " " + Q;

        if (Q.startsWith ("atl"))
        {
            // A REPATCH is checked against the snapshot and counts keptModels; a RANDOM checks the
            // rules below and counts atlModels.
            const int model = whole (knob (p, Q + ".model"));
            if (r.repatch)
            {
                EXPECT_EQ (model, whole (c.before[Q + ".model"])) << at << ": a REPATCH keeps the model";
                ++seen.keptModels;
            }
            else
            {
                // Rhythm drums take a model of their scene; other drums go by lane: 0 gives 34, 1
                // gives 33, others 35 or 36; the first non-drum voice gets 6; the rest take lead
                // or pad models by palette.
                if (drum != nullptr && r.direction == 2)
                    EXPECT_TRUE (contains (sceneModels[r.rhythmScene], model)) << at << " model " << model;
                else if (drum != nullptr)
                    EXPECT_TRUE (drum->lane == 0 ? model == 34 : drum->lane == 1 ? model == 33 : (model == 35 || model == 36))
                        << at << " lane " << drum->lane << " model " << model;
                else if (k == 0)
                    EXPECT_EQ (model, 6) << at;
                else
                    EXPECT_TRUE (contains (r.palette > 1 ? leadModels : padModels, model)) << at << " model " << model;
                ++seen.atlModels;
            }
            // A drum pitch is clamped into 65 .. 1200, so a 50 Hz drum is written as 65.
            EXPECT_TRUE (near (knob (p, Q + ".coarse"), drum != nullptr ? juce::jlimit (65.0f, 1200.0f, drum->freq) : middleC)) << at;
            // The first voice is an octave down unless it is a drum.
            EXPECT_TRUE (near (knob (p, Q + ".transpose"), k == 0 && drum == nullptr ? -12.0f : 0.0f)) << at;
            EXPECT_TRUE (near (knob (p, Q + ".fine"), 0.0f)) << at;
            EXPECT_TRUE (within (knob (p, Q + ".timbre"), 2.0f, 5.2f)) << at << " timbre";
            EXPECT_TRUE (within (knob (p, Q + ".colour"), 2.0f, 6.0f)) << at << " colour";
            EXPECT_TRUE (near (knob (p, Q + ".timbreCv"), 0.25f)) << at;
            EXPECT_TRUE (near (knob (p, Q + ".level"), 6.5f)) << at;
        }
        else if (Q.startsWith ("pdx"))
        {
            // The pdx clamp is 55 .. 900 Hz; unlike atl, the first voice is transposed down even
            // when it is a drum.
            EXPECT_TRUE (near (knob (p, Q + ".coarse"), drum != nullptr ? juce::jlimit (55.0f, 900.0f, drum->freq) : middleC)) << at;
            EXPECT_TRUE (near (knob (p, Q + ".transpose"), k == 0 ? -12.0f : 0.0f)) << at;
            EXPECT_TRUE (near (knob (p, Q + ".fine"), 0.0f)) << at;

            // A track knob that rounds to 1 means tracking; a range above 0.5 means the wide
            // range.
            const bool tracked = whole (knob (p, Q + ".track")) == 1;
            const bool wide = knob (p, Q + ".range") > 0.5f;
            if (r.repatch)
            {
                for (const char* suffix : { ".tableA", ".tableB", ".range", ".track" })
                    EXPECT_TRUE (near (knob (p, Q + suffix), c.before[Q + suffix])) << at << suffix << " changed in a REPATCH";
            }
            else
            {
                EXPECT_TRUE (within (knob (p, Q + ".tableA"), 0.0f, 2.0f)) << at;
                // Scene 3 of the rhythm direction draws tableB from 5 .. 7 instead of 1 .. 4.
                if (r.direction == 2 && r.rhythmScene == 3)
                    EXPECT_TRUE (within (knob (p, Q + ".tableB"), 5.0f, 7.0f)) << at;
                else
                    EXPECT_TRUE (within (knob (p, Q + ".tableB"), 1.0f, 4.0f)) << at;
                if (r.direction == 2)
                    EXPECT_FALSE (tracked) << at << ": a rhythm never tracks the keyboard";
                // Exactly one of wide and tracked holds, and pitch and morph modulation follow
                // that choice.
                EXPECT_EQ (wide, ! tracked) << at << ": range and track are opposite";
                EXPECT_TRUE (near (knob (p, Q + ".sync"), 0.0f)) << at;
                EXPECT_TRUE (near (knob (p, Q + ".pitchMod"), tracked ? 1.0f : 0.0f)) << at;
                EXPECT_TRUE (near (knob (p, Q + ".morphMod"), wide ? 1.0f : 0.0f)) << at;
                if (tracked)
                    EXPECT_TRUE (near (knob (p, Q + ".warpMod"), 0.0f)) << at;
                ++seen.pdxTables;
            }
            // Drums may warp up to 2.2, other voices only up to 0.8.
            EXPECT_TRUE (within (knob (p, Q + ".warp"), 0.1f, drum != nullptr ? 2.2f : 0.8f)) << at << " warp";
            EXPECT_TRUE (within (knob (p, Q + ".morph"), 2.0f, 7.0f)) << at << " morph";
            const float modfreq = knob (p, Q + ".modfreq");
            // A wide voice draws modfreq from 27 .. 120; a narrow one must hit one of the listed
            // frequencies.
            if (wide)
                EXPECT_TRUE (within (modfreq, 27.0f, 120.0f)) << at << " modfreq";
            else
                EXPECT_TRUE (std::any_of (narrowFrequencies.begin(), narrowFrequencies.end(),
                                          [modfreq] (float f) { return near (modfreq, f); }))
                    << at << " modfreq " << modfreq;
            if (wide)
                EXPECT_TRUE (within (knob (p, Q + ".index"), 0.6f, 2.0f)) << at << " index";
            else
                EXPECT_TRUE (within (knob (p, Q + ".index"), 0.2f, 0.7f)) << at << " index";
            EXPECT_TRUE (near (knob (p, Q + ".level"), 6.5f)) << at;
        }
        else if (Q.startsWith ("osc") || Q.startsWith ("tws"))
        {
            // The step writes the same knobs to both oscillator types; the
            // ones a type lacks are skipped.
            const auto has = [&p, &Q] (const char* suffix) { return maybeKnob (p, Q + suffix).has_value(); };
            // Unguarded only for coarse, transpose and fine, which both oscillator types are
            // expected to have.
            const auto value = [&p, &Q] (const char* suffix) { return *maybeKnob (p, Q + suffix); };
            const float coarse = value (".coarse");
            if (has (".sym"))
                EXPECT_TRUE (near (value (".sym"), 5.0f)) << at;
            if (drum != nullptr)
            {
                // Drum pitch is drawn within its spread, for example freq 100 with spread 10 gives
                // 90 .. 110.
                EXPECT_TRUE (within (coarse, drum->freq - drum->spread, drum->freq + drum->spread)) << at << " coarse";
                EXPECT_TRUE (near (value (".transpose"), (float) drum->transpose)) << at;
                EXPECT_TRUE (near (value (".fine"), 0.0f)) << at;
                if (has (".timbre"))
                    EXPECT_TRUE (within (value (".timbre"), 0.85f * drum->timbre, 1.15f * drum->timbre)) << at << " timbre";
                if (has (".order"))
                    EXPECT_EQ (whole (value (".order")), drum->order) << at;
                if (has (".modwave"))
                    EXPECT_EQ (whole (value (".modwave")), drum->modWave) << at;
                if (has (".moddest"))
                    EXPECT_EQ (whole (value (".moddest")), drum->modDest) << at;
                // The modulation follows the drawn pitch, as far as the knob reaches.
                if (has (".modfreq"))
                {
                    const auto range = p.apvts.getParameterRange (Q + ".modfreq");
                    // The drawn pitch times the ratio is snapped into the knob's range, so a
                    // product above its top reads as the top.
                    EXPECT_TRUE (near (value (".modfreq"), range.snapToLegalValue (coarse * drum->modRatio))) << at << " modfreq";
                }
                if (has (".modindex"))
                    EXPECT_TRUE (within (value (".modindex"), 0.8f * drum->modIndex, 1.2f * drum->modIndex)) << at << " modindex";
                if (has (".twist"))
                    EXPECT_TRUE (near (value (".twist"), drum->timbre * 0.6f)) << at;
                if (has (".crush"))
                    EXPECT_TRUE (near (value (".crush"), crush)) << at;
                ++seen.drumOscs;
            }
            else
            {
                // With two or more voices the first is two octaves down; in palettes 0 and 1
                // voices from index 2 are one octave down; for example palette 1 with k = 3 gives
                // -12.
                const float transpose = k == 0 && count >= 2 ? -24.0f : r.palette < 2 && k > 1 ? -12.0f : 0.0f;
                // Melodic voices from index 2 are detuned by alternate signs: k = 2 gives +0.045
                // and k = 3 gives -0.045.
                const float fine = k < 2 || ! r.melodic ? 0.0f : k % 2 == 0 ? 0.045f : -0.045f;
                EXPECT_TRUE (near (coarse, middleC)) << at;
                EXPECT_TRUE (near (value (".transpose"), transpose)) << at;
                EXPECT_TRUE (near (value (".fine"), fine)) << at;
                if (has (".timbre"))
                {
                    if (k == 0)
                        EXPECT_TRUE (near (value (".timbre"), std::min (P.timbre, 2.0f))) << at;
                    else
                        EXPECT_TRUE (within (value (".timbre"), P.timbre - 0.6f, P.timbre + 0.6f)) << at << " timbre";
                }
                if (has (".order"))
                    EXPECT_EQ (whole (value (".order")), P.oscOrder) << at;
                if (has (".modwave"))
                    EXPECT_EQ (whole (value (".modwave")), wave) << at;
                if (has (".moddest"))
                    EXPECT_EQ (whole (value (".moddest")), P.oscModDest) << at;
                if (has (".modfreq"))
                    EXPECT_TRUE (within (value (".modfreq"), 0.85f * P.modFreq, 1.15f * P.modFreq)) << at << " modfreq";
                if (has (".modindex"))
                {
                    // The first voice has a fixed index of 0.35; the others are drawn within ±20%
                    // of the palette index.
                    if (k == 0)
                        EXPECT_TRUE (near (value (".modindex"), 0.35f)) << at;
                    else
                        EXPECT_TRUE (within (value (".modindex"), 0.8f * P.modIndex, 1.2f * P.modIndex)) << at << " modindex";
                }
                ++seen.plainOscs;
            }
        }
    }
}

void checkEnvelopesAndGates (Composed& c, const juce::String& context, Seen& seen)
{
    auto& p = *c.p;
    const auto& r = *c.roll;
    // A roll without pitch sources is skipped: its envelopes and gates have no rule to check here.
    if (r.pitchSources.empty())
        return;

    const auto& P = zorlin::music::palettes[(size_t) r.palette];
    // Beats per second turn beat lengths into seconds: at tempo 120, 0.45 beats is 0.225 s.
    const float bps = r.tempo / 60.0f;
    const int count = (int) r.voices.size();
    const auto drumOf = [&r] (int v) { return v < (int) r.drumFor.size() ? r.drumFor[(size_t) v] : nullptr; };

    for (const auto& e : r.envChannels)
    {
        const int v = e.voice;
        // A lone voice is treated as position 1, so it takes the palette attack and decay instead
        // of the first-voice values.
        const int position = count == 1 ? 1 : v;
        const auto* drum = drumOf (v);
        const bool noise = r.keyOf (r.voices[(size_t) v].module).startsWith ("sou");
        const auto at = context + ", " + e.key + " of voice " + juce::String (v);

        // A struck voice's envelope runs once per trigger; the others follow the gate.
        const bool struck = drum != nullptr || r.pulsarVoices.count (v) != 0;
        EXPECT_EQ (whole (knob (p, e.key + ".mode")), struck ? 0 : 1) << at;

        // Positions from 2 lengthen the palette attack, so 0.2 becomes 0.2 * 1.8 + 0.1 = 0.46.
        const float attack = drum != nullptr ? drum->attack : position == 0 ? 0.008f : position == 1 ? P.attack : P.attack * 1.8f + 0.1f;
        EXPECT_TRUE (near (knob (p, e.key + ".attack"), attack)) << at << " attack";

        const float decay = knob (p, e.key + ".decay");
        // A noise voice always gets the fixed 0.006 decay, even when it is a drum.
        if (noise)
            EXPECT_TRUE (near (decay, 0.006f)) << at << " decay";
        else if (drum != nullptr)
            EXPECT_TRUE (within (decay, 0.8f * drum->decay, 1.25f * drum->decay)) << at << " decay";
        else
            EXPECT_TRUE (near (decay, (position == 0 ? 0.45f : P.decayBeats) / bps)) << at << " decay";
        ++seen.envelopes;
        seen.drumEnvelopes += drum != nullptr ? 1 : 0;
    }

    for (const auto& l : r.lpgChannels)
    {
        // Only gate channels whose voice also has an envelope channel are checked.
        const bool shaped = std::any_of (r.envChannels.begin(), r.envChannels.end(),
                                         [&l] (const zorlin::roll::ChannelUse& e) { return e.voice == l.voice; });
        if (! shaped)
            continue;
        const auto* drum = drumOf (l.voice);
        const auto at = context + ", " + l.key + " of voice " + juce::String (l.voice);
        // Drums use their own gate mode; otherwise voice 0 gets mode 1 and the other voices mode
        // 0.
        EXPECT_EQ (whole (knob (p, l.key + ".mode")), drum != nullptr ? drum->lpgMode : l.voice > 0 ? 0 : 1) << at;
        EXPECT_TRUE (near (knob (p, l.key + ".level"), 0.0f)) << at;
        ++seen.gates;
    }
}

void checkEffects (Composed& c, const juce::String& context, Seen& seen)
{
    auto& p = *c.p;
    const auto& r = *c.roll;
    const auto& P = zorlin::music::palettes[(size_t) r.palette];
    const auto& S = zorlin::music::rhythmScenes[(size_t) r.rhythmScene];
    // Palettes 0 and 1 are the soft styles that pick the softer delay and reverb settings.
    const bool soft = r.palette <= 1;

    for (const int d : r.placedModules ("dly"))
    {
        const auto D = r.keyOf (d);
        const auto at = context + ", " + D + " (style " + juce::String (r.palette) + ")";
        EXPECT_EQ (whole (knob (p, D + ".sync")), 1) << at;
        EXPECT_TRUE (near (knob (p, D + ".tempo"), r.tempo)) << at;
        EXPECT_EQ (whole (knob (p, D + ".divA")), P.delayDiv) << at;
        EXPECT_EQ (whole (knob (p, D + ".divB")), r.palette == 10 ? 8 : 5) << at;
        // The rhythm direction takes the scene feedback first, then palette 10 gets 0.46, the soft
        // styles 0.3 and the rest 0.22.
        EXPECT_TRUE (near (knob (p, D + ".fb"), r.direction == 2 ? S.delayFeedback : r.palette == 10 ? 0.46f : soft ? 0.3f : 0.22f)) << at;
        EXPECT_TRUE (near (knob (p, D + ".moddepth"), soft ? 0.5f : 0.12f)) << at;
        EXPECT_TRUE (near (knob (p, D + ".mix"), 1.0f)) << at;
        // Rhythmic rolls damp at 2400 whatever the palette; otherwise palette 7 gets 2200 and
        // every other palette 4200.
        EXPECT_TRUE (near (knob (p, D + ".damp"), r.rhythmic ? 2400.0f : r.palette == 7 ? 2200.0f : 4200.0f)) << at;
        ++seen.delays;
    }

    for (const int v : r.placedModules ("rev"))
    {
        const auto R = r.keyOf (v);
        const auto at = context + ", " + R + " (style " + juce::String (r.palette) + ")";
        EXPECT_TRUE (near (knob (p, R + ".mix"), 1.0f)) << at;
        // The rhythm direction takes the reverb decay from the scene, the other directions from
        // the palette.
        EXPECT_TRUE (near (knob (p, R + ".decay"), r.direction == 2 ? S.reverbDecay : P.reverbDecay)) << at;
        EXPECT_TRUE (near (knob (p, R + ".damp"), r.rhythmic ? 2800.0f : soft ? 3200.0f : 4500.0f)) << at;
        ++seen.reverbs;
    }
}

TEST_F (RollValueSteps, VoicesEnvelopesGatesDelaysAndReverbsTakeTheirStepsValues)
{
    constexpr const char* voicesRack = "seq,seq2,atlA,atlB,pdxA,osc1,osc2,envA,envB,lpgA,lpgB,dlyA,revA,out";
    // Adds a noise module, more oscillators and a tws next to atl and pdx, so drum voices land on
    // every oscillator type.
    constexpr const char* drumRack = "seq,seq2,penA,souA,osc1,osc2,osc3,twsA,atlA,pdxA,envA,envB,lpgA,lpgB,dlyA,revA,out";
    struct Case
    {
        int direction;   // 1 Melodic, 2 Rhythmic, 3 both
        int seed;
        const char* cabinet;   // empty: a RANDOM builds its own rack
    };
    std::vector<Case> cases;
    // For each direction, i = 0 is a RANDOM, i = 2 uses the drum rack and i = 1 and 3 the voice
    // rack; direction 2 with i = 1 uses spread (535).
    for (const int direction : { 1, 2, 3 })
        for (int i = 0; i < 4; ++i)
            cases.push_back ({ direction, spread (i + 17 * direction + 500), i == 0 ? "" : i % 2 == 0 ? drumRack : voicesRack });
    // A few more RANDOM racks, so the model and table draws of new voices are seen.
    for (int i = 0; i < 6; ++i)
        cases.push_back ({ 1 + i % 3, spread (i + 900), "" });

    // Shared by all cases, because each kind of write needs to appear only once in the whole
    // table.
    Seen seen;
    for (const auto& c : cases)
    {
        auto composed = compose (c.direction, c.seed, c.cabinet);
        // An empty cabinet labels the case RANDOM, matching how compose chose between the two.
        const auto context = "direction " + juce::String (c.direction) + ", seed " + juce::String (c.seed)
                           + (juce::String (c.cabinet).isEmpty() ? ", RANDOM" : ", REPATCH");
        checkVoices (composed, context, seen);
        checkEnvelopesAndGates (composed, context, seen);
        checkEffects (composed, context, seen);
    }

    // Every kind of write was looked at somewhere in the table.
    EXPECT_GT (seen.atlModels, 0);
    // Only REPATCH cases with an atl voice can raise this counter.
    EXPECT_GT (seen.keptModels, 0);
    EXPECT_GT (seen.pdxTables, 0);
    EXPECT_GT (seen.drumOscs, 0);
    EXPECT_GT (seen.plainOscs, 0);
    EXPECT_GT (seen.envelopes, 0);
    EXPECT_GT (seen.drumEnvelopes, 0);
    EXPECT_GT (seen.gates, 0);
    EXPECT_GT (seen.delays, 0);
    EXPECT_GT (seen.reverbs, 0);
}

} // namespace
