// REPATCH of the dual ladder filter: each section of every placed one gets
// another mode and a cutoff that follows the lowest oscillator feeding it,
// found by walking the audio cables upstream.

#include "generator/CascadePatching.h"
#include "modules/Conflux.h"
#include "modules/IrisGate.h"
#include "modules/Prism.h"
#include "modules/Riraz.h"
#include "modules/Rozezir.h"
#include "modules/TimeRift.h"
#include "modules/VoidChamber.h"
#include "modules/WarpCore.h"
#include "modules/WaveformReactor.h"
#include "modules/Zavaded.h"
#include "tests/generator/RevoiceRig.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>

using revoice_rig::Rack;
using namespace zorlin;

namespace
{
// Per mode: how far from the tracked pitch the cutoff may land (factor
// range, the low-pass one narrower in melodic runs), the cutoff's bounds and
// the largest extra CV depth.
struct ModeRule
{
    const char* name;
    double factorLo, factorHi, melodicFactorHi;
    double lowest, highest;
    double cvAmount;
};
// The rows are indexed by the mode value read back from the rack, so they must follow that value's
// order: low-pass, band-pass, high-pass, notch. For example, an unpatched low-pass at 330 Hz may
// land between 330 × 3 = 990 and 330 × 18 = 5940 Hz, or 3960 Hz in a melodic run.
const std::array<ModeRule, 4> modes {{
    { "LP", 3.0, 18.0, 12.0, 280.0, 12000.0, 0.15 },
    { "BP", 0.85, 2.4, 2.4, 90.0, 5000.0, 0.09 },
    { "HP", 0.12, 0.4, 0.4, 25.0, 850.0, 0.05 },
    { "Notch", 1.5, 6.0, 6.0, 180.0, 7000.0, 0.15 },
}};

// Sections are numbered from 1 in parameter ids, so section ("casA", 0) gives "casA1".
juce::String section (const char* key, int n) { return juce::String (key) + juce::String (n + 1); }

// Both bounds get a relative slack of 1e-4 plus an absolute 1e-6, so a value clamped exactly onto
// a bound still counts as inside after it is stored as a parameter. For example, a low bound of
// 280 accepts anything down to about 279.972.
bool within (double value, double lo, double hi) { return value >= lo * (1 - 1e-4) - 1e-6 && value <= hi * (1 + 1e-4) + 1e-6; }

// The factor draw of each section of a rack with one ladder: the mode is the
// section's first draw and the factor its second; a section takes six draws,
// a notch five (it draws no resonance).
std::array<double, 2> factorDraws (juce::int64 seed, int firstMode)
{
    // The twin is seeded like the generator given to repatch, so it replays the same sequence and
    // can pick out the two factor draws without reaching into repatch.
    juce::Random twin (seed);
    std::array<double, 2> r {};
    // This stands for section 1's mode draw. Its value is not needed, because the chosen mode is
    // read back from the rack instead.
    twin.nextInt();
    r[0] = twin.nextFloat();
    // These skip the rest of section 1's draws. A non-notch section has 6 draws, so after mode and
    // factor 4 remain; a notch has 5, so 3 remain. That is why section 1's mode decides where
    // section 2's draws begin.
    for (int i = 0; i < (firstMode == Rozezir::Notch ? 3 : 4); ++i)
        twin.nextInt();
    // This is section 2's mode draw; the nextFloat after it is section 2's factor.
    twin.nextInt();
    r[1] = twin.nextFloat();
    return r;
}

// This is the total draw count of one section. The two sections' counts are summed to check that
// repatch takes exactly that many draws; for example, a low-pass with a notch takes 6 + 5 = 11.
int drawsOf (int mode) { return mode == Rozezir::Notch ? 5 : 6; }
} // namespace

// Each case patches a different path into the ladder and names the pitch each section should
// track. The expected cutoff is then rebuilt from the replayed factor draws.
TEST (CascadePatching, CutoffFollowsTheLowestOscillatorUpstream)
{
    struct Case
    {
        const char* why;
        std::function<void (Rack&)> patch;
        // Index 0 is section 1, fed by InA, and index 1 is section 2, fed by InB.
        double pitch[2]; // what each section should track
    };
    // This is the pitch a section tracks when no oscillator reaches it.
    const double mid = 330.0;
    const Case cases[] {
        { "nothing patched", [] (Rack&) {}, { mid, mid } },
        { "30 Hz counts as 55 Hz", [] (Rack& r)
          {
              // The tracked pitch is held to a 55 Hz floor, so a 30 Hz oscillator counts as 55 Hz.
              r.set ("osc1.coarse", 30.0f);
              r.cable ("osc1", WaveformReactor::Final, "casA", Rozezir::InA);
          }, { 55.0, mid } },
        { "2 kHz counts as 1500 Hz", [] (Rack& r)
          {
              // The tracked pitch is held to a 1500 Hz ceiling. The Sine output counts as audio
              // just as Final does.
              r.set ("osc1.coarse", 2000.0f);
              r.cable ("osc1", WaveformReactor::Sine, "casA", Rozezir::InB);
          }, { mid, 1500.0 } },
        { "the lower of two mixed oscillators wins", [] (Rack& r)
          {
              r.set ("osc1.coarse", 200.0f);
              r.set ("osc2.coarse", 120.0f);
              r.cable ("osc1", WaveformReactor::Final, "mixA", Conflux::In1);
              r.cable ("osc2", WaveformReactor::Final, "mixA", Conflux::In2);
              // The mixer's output follows both of its inputs, and the lower oscillator, 120 Hz,
              // wins over 200 Hz.
              r.cable ("mixA", Conflux::OutL, "casA", Rozezir::InA);
          }, { 120.0, mid } },
        { "transpose and fine of the macro and twisted oscillators", [] (Rack& r)
          {
              // Transpose is in semitones and fine is in semitones too: 220 Hz down 12 gives 110
              // Hz, and up 0.5 gives 110 × 2^(0.5/12) ≈ 113.2 Hz.
              r.set ("atlA.coarse", 220.0f);
              r.set ("atlA.transpose", -12.0f);
              r.set ("atlA.fine", 0.5f);
              r.set ("twsA.coarse", 300.0f);
              r.cable ("atlA", Riraz::Output, "casA", Rozezir::InA);
              r.cable ("twsA", WarpCore::Final, "casA", Rozezir::InB);
          }, { 110.0 * std::pow (2.0, 0.5 / 12.0), 300.0 } },
        { "the table oscillator", [] (Rack& r)
          {
              // 400 Hz transposed up one semitone gives 400 × 2^(1/12) ≈ 423.8 Hz.
              r.set ("pdxA.coarse", 400.0f);
              r.set ("pdxA.transpose", 1.0f);
              r.cable ("pdxA", Zavaded::Final, "casA", Rozezir::InA);
          }, { 400.0 * std::pow (2.0, 1.0 / 12.0), mid } },
        { "a gate passes its own channel only", [] (Rack& r)
          {
              r.set ("osc1.coarse", 90.0f);
              r.set ("osc2.coarse", 250.0f);
              // The channels are crossed on purpose, so a walk that mixed the gate's channels
              // would swap the two expected pitches.
              r.cable ("osc1", WaveformReactor::Final, "lpgA", IrisGate::In2);
              r.cable ("osc2", WaveformReactor::Final, "lpgA", IrisGate::In1);
              r.cable ("lpgA", IrisGate::Out1, "casA", Rozezir::InA);
              r.cable ("lpgA", IrisGate::Out2, "casA", Rozezir::InB);
          }, { 250.0, 90.0 } },
        { "an oscillator into the gate's second channel does not reach its first", [] (Rack& r)
          {
              r.set ("osc1.coarse", 90.0f);
              r.cable ("osc1", WaveformReactor::Final, "lpgA", IrisGate::In2);
              // Only Out1 is cabled, and nothing reaches In1, so section 1 falls back to 330 Hz.
              r.cable ("lpgA", IrisGate::Out1, "casA", Rozezir::InA);
          }, { mid, mid } },
        { "a filter bank passes its own channel only", [] (Rack& r)
          {
              r.set ("osc1.coarse", 150.0f);
              r.cable ("osc1", WaveformReactor::Final, "fltA", Prism::In3);
              r.cable ("fltA", Prism::Out3, "casA", Rozezir::InB);
              // Out1 has nothing upstream, so section 1 stays at 330 Hz, while Out3 carries In3's
              // 150 Hz to section 2.
              r.cable ("fltA", Prism::Out1, "casA", Rozezir::InA);
          }, { mid, 150.0 } },
        { "a delay passes its own channel only", [] (Rack& r)
          {
              r.set ("osc1.coarse", 600.0f);
              r.cable ("osc1", WaveformReactor::Final, "dlyA", TimeRift::InB);
              r.cable ("dlyA", TimeRift::OutA, "casA", Rozezir::InA);
              // Only InB is fed, so only section 2, through OutB, tracks 600 Hz.
              r.cable ("dlyA", TimeRift::OutB, "casA", Rozezir::InB);
          }, { mid, 600.0 } },
        { "another ladder passes each section's own input", [] (Rack& r)
          {
              r.set ("osc1.coarse", 500.0f);
              r.cable ("osc1", WaveformReactor::Final, "casB", Rozezir::InB);
              r.cable ("casB", Rozezir::OutB, "casA", Rozezir::InA);
              // casB's outputs are crossed into casA. casA's InA reaches casB's OutB and then
              // casB's InB, where the 500 Hz oscillator sits. casA's InB reaches casB's unfed InA.
              r.cable ("casB", Rozezir::OutA, "casA", Rozezir::InB);
          }, { 500.0, mid } },
        { "a reverb mixes both its inputs", [] (Rack& r)
          {
              r.set ("osc1.coarse", 70.0f);
              r.set ("osc2.coarse", 300.0f);
              r.cable ("osc1", WaveformReactor::Final, "revA", VoidChamber::InL);
              r.cable ("osc2", WaveformReactor::Final, "revA", VoidChamber::InR);
              // The reverb's right output follows both inputs, so the 70 Hz oscillator on the left
              // input is still found.
              r.cable ("revA", VoidChamber::OutR, "casA", Rozezir::InA);
          }, { 70.0, mid } },
        { "a control output is not followed", [] (Rack& r)
          {
              r.set ("osc1.coarse", 100.0f);
              r.cable ("osc1", WaveformReactor::Final, "mixA", Conflux::In1);
              // The Env output drives a pan CV input, not audio, so the walk must stop there and
              // leave section 1 at 330 Hz.
              r.cable ("mixA", Conflux::Env, "mixB", Conflux::PanCv1);
              r.cable ("mixB", Conflux::OutL, "casA", Rozezir::InA);
          }, { mid, mid } },
        { "a feedback loop with an oscillator in it", [] (Rack& r)
          {
              r.set ("osc1.coarse", 180.0f);
              r.cable ("lpgA", IrisGate::Out1, "fltA", Prism::In1);
              // The gate and the filter bank feed each other, so the walk must stop on a module it
              // has already visited. It must still find the oscillator on the same gate input.
              r.cable ("fltA", Prism::Out1, "lpgA", IrisGate::In1);
              r.cable ("osc1", WaveformReactor::Final, "lpgA", IrisGate::In1);
              r.cable ("lpgA", IrisGate::Out1, "casA", Rozezir::InA);
          }, { 180.0, mid } },
        { "feedback loops with no oscillator, one through the ladder itself", [] (Rack& r)
          {
              r.cable ("lpgA", IrisGate::Out1, "fltA", Prism::In1);
              r.cable ("fltA", Prism::Out1, "lpgA", IrisGate::In1);
              r.cable ("lpgA", IrisGate::Out1, "casA", Rozezir::InA);
              // The ladder feeds its own second section. With no oscillator anywhere, both loops
              // must end and leave both sections at 330 Hz.
              r.cable ("casA", Rozezir::OutB, "casA", Rozezir::InB);
          }, { mid, mid } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // A fresh rack for each case keeps one case's cables and knobs out of the next.
        Rack rack { "casA" };
        c.patch (rack);
        // The cable list is snapshotted before any repatch, for the check that repatch makes no
        // cable.
        const auto cables = rack.p.getCables();

        for (int i = 0; i < 60; ++i)
        {
            // Odd seeds are melodic, so both factor ranges of each mode are exercised.
            const bool melodic = i % 2 == 1;
            const auto seed = revoice_rig::spread (i);
            juce::Random rng (seed);
            cascadePatching::repatch (rack.p, rng, melodic, {});

            const int mode[] { (int) rack.get ("casA1.mode"), (int) rack.get ("casA2.mode") };
            // This must come after repatch, because section 1's chosen mode decides where section
            // 2's factor draw sits in the sequence.
            const auto r = factorDraws (seed, mode[0]);
            for (int n = 0; n < 2; ++n)
            {
                const auto& rule = modes[(size_t) mode[n]];
                const double hi = melodic ? rule.melodicFactorHi : rule.factorHi;
                // The expected cutoff is pitch × (factorLo + (hi − factorLo) × r), held to the
                // mode's bounds. For example, a non-melodic low-pass at 330 Hz with r = 0.5 gives
                // 330 × 10.5 = 3465 Hz. A high-pass at 55 Hz with r = 0 gives 6.6 Hz, which is
                // raised to 25 Hz.
                const double expected = juce::jlimit (rule.lowest, rule.highest,
                                                      c.pitch[n] * (rule.factorLo + (hi - rule.factorLo) * r[(size_t) n]));
                EXPECT_NEAR (rack.get (section ("casA", n) + ".cutoff"), expected, expected * 1e-3)
                    << "section " << n + 1 << " " << rule.name << ", seed " << i;
            }
            // The generator must have advanced by exactly the two sections' draw counts. Any extra
            // or missing draw would shift every later draw of a roll.
            EXPECT_TRUE (revoice_rig::consumed (rng, seed, drawsOf (mode[0]) + drawsOf (mode[1]))) << "seed " << i;
        }
        // Only the cable count is compared. Repatching changes knobs and must not add or remove
        // cables.
        EXPECT_EQ (rack.p.getCables().size(), cables.size()) << "no cable is made";
    }
}

TEST (CascadePatching, EveryModeChangesToEachOtherAboutEqually)
{
    // Two ladders give four sections per repatch.
    Rack rack { "casA", "casB" };
    int counts[4][4] {};
    for (int i = 0; i < 800; ++i)
    {
        const juce::String ids[] { "casA1.mode", "casA2.mode", "casB1.mode", "casB2.mode" };
        int before[4];
        for (int s = 0; s < 4; ++s)
        {
            // Each section starts in a different mode, and the modes rotate each iteration. Each
            // mode therefore starts 800 times across the 3200 section repatches.
            before[s] = (i + s) % 4;
            rack.set (ids[s], (float) before[s]);
        }
        juce::Random rng (revoice_rig::spread (i));
        // Every third run is melodic, so the mode change is checked in both kinds of run.
        cascadePatching::repatch (rack.p, rng, i % 3 == 0, {});
        for (int s = 0; s < 4; ++s)
        {
            const int after = (int) rack.get (ids[s]);
            // A repatch must always move a section to a different mode, never keep the one it had.
            ASSERT_NE (after, before[s]) << ids[s];
            // counts[from][to] tallies each change, so from each mode the three other modes should
            // each get about a third.
            ++counts[before[s]][after];
        }
    }
    // 800 sections from each mode: a third is 267 with a spread of about 13.
    for (int from = 0; from < 4; ++from)
        for (int to = 0; to < 4; ++to)
            if (to != from)
                EXPECT_NEAR (counts[from][to], 800.0 / 3.0, 45.0) << modes[(size_t) from].name << " -> " << modes[(size_t) to].name;
}

TEST (CascadePatching, KnobsStayInEachModesBounds)
{
    // Tracked pitches at both limits and in between: the cutoffs must meet
    // each mode's bounds and never pass them.
    Rack rack { "casA", "casB" };
    // The first oscillator lands two octaves below 27.5 Hz, at about 6.9 Hz, which is held to 55
    // Hz.
    rack.set ("osc1.coarse", 27.5f);
    rack.set ("osc1.transpose", -24.0f);
    // The second lands two octaves above 3520 Hz, at 14080 Hz, which is held to 1500 Hz. casB's
    // second section stays unpatched at 330 Hz, which gives a pitch in between.
    rack.set ("osc2.coarse", 3520.0f);
    rack.set ("osc2.transpose", 24.0f);
    rack.cable ("osc1", WaveformReactor::Final, "casA", Rozezir::InA);
    rack.cable ("osc2", WaveformReactor::Final, "casA", Rozezir::InB);
    rack.cable ("osc2", WaveformReactor::Sine, "casB", Rozezir::InA);

    // lowest starts high and highest starts at zero, so the first cutoff seen for a mode replaces
    // both. The sign flags record whether the CV depth was seen both positive and negative.
    struct Seen { double lowest = 1e9, highest = 0; bool positive = false, negative = false; };
    std::array<Seen, 4> seen;
    for (int i = 0; i < 1200; ++i)
    {
        const bool melodic = i % 2 == 0;
        juce::Random rng (revoice_rig::spread (i));
        cascadePatching::repatch (rack.p, rng, melodic, {});

        for (const auto* key : { "casA", "casB" })
            for (int n = 0; n < 2; ++n)
            {
                const auto id = section (key, n);
                const int mode = (int) rack.get (id + ".mode");
                const auto& rule = modes[(size_t) mode];
                auto& s = seen[(size_t) mode];
                const double cutoff = rack.get (id + ".cutoff");
                // Every cutoff must lie within its mode's bounds, with the small slack of within.
                EXPECT_TRUE (within (cutoff, rule.lowest, rule.highest)) << id << " " << rule.name << " at " << cutoff;
                s.lowest = std::min (s.lowest, cutoff);
                s.highest = std::max (s.highest, cutoff);

                const double resonance = rack.get (id + ".resonance");
                // A notch section draws no resonance, so its resonance must be exactly zero.
                if (mode == Rozezir::Notch)
                    EXPECT_EQ (resonance, 0.0) << id;
                else
                    EXPECT_TRUE (within (resonance, 0.5, melodic ? 2.2 : 3.2)) << id << " resonance " << resonance;
                // The drive range is narrower in melodic runs: 0.2 to 1.2, against 0.2 to 2.0.
                EXPECT_TRUE (within (rack.get (id + ".drive"), 0.2, melodic ? 1.2 : 2.0)) << id;

                const double cv = rack.get (id + ".cv");
                // The CV depth's size runs from 0.03 up to 0.03 plus the mode's extra depth. For a
                // low-pass that is 0.03 to 0.18, and it may take either sign.
                EXPECT_TRUE (within (std::abs (cv), 0.03, 0.03 + rule.cvAmount)) << id << " " << rule.name << " cv " << cv;
                (cv > 0 ? s.positive : s.negative) = true;
            }
    }
    // The extremes: the tracked pitch held to 55..1500 Hz times the factor
    // range, held to the mode's bounds. A band-pass or high-pass cannot
    // reach its upper bound from 1500 Hz.
    for (size_t m = 0; m < modes.size(); ++m)
    {
        // For example, the high-pass gives max (25, 55 × 0.12 = 6.6) = 25 and the low-pass gives
        // max (280, 165) = 280, so a clamped bound is reached exactly.
        const double lowest = std::max (modes[m].lowest, 55.0 * modes[m].factorLo);
        // The band-pass gives min (5000, 1500 × 2.4) = 3600 and the high-pass gives min (850, 600)
        // = 600, while the low-pass and notch top out at their bounds. The non-melodic factorHi is
        // used because it reaches further than the melodic one.
        const double highest = std::min (modes[m].highest, 1500.0 * modes[m].factorHi);
        EXPECT_NEAR (seen[m].lowest, lowest, lowest * 1e-3) << modes[m].name;
        // The upper extreme gets a 2% tolerance because for band-pass and high-pass it needs a
        // factor draw near 1, whereas the lower extremes are exact clamps or come from a draw near
        // 0.
        EXPECT_NEAR (seen[m].highest, highest, highest * 2e-2) << modes[m].name;
        EXPECT_TRUE (seen[m].positive && seen[m].negative) << modes[m].name << ": the CV depth takes both signs";
    }
}

// With nothing upstream the tracked pitch is 330 Hz, so a low-pass lands between 990 and 5940 Hz,
// or up to 3960 Hz with the melodic factor of 12.
TEST (CascadePatching, AnUnpatchedLowPassOpensThreeToEighteenTimes330Hz)
{
    for (const bool melodic : { false, true })
    {
        Rack rack { "casA" };
        int lowPasses = 0;
        for (int i = 0; i < 400; ++i)
        {
            juce::Random rng (revoice_rig::spread (i));
            cascadePatching::repatch (rack.p, rng, melodic, {});
            for (int n = 0; n < 2; ++n)
                if ((int) rack.get (section ("casA", n) + ".mode") == Rozezir::LowPass)
                {
                    ++lowPasses;
                    EXPECT_TRUE (within (rack.get (section ("casA", n) + ".cutoff"), 990.0, melodic ? 3960.0 : 5940.0));
                }
        }
        // Over 800 sections, at least 100 low-passes must turn up, so the range check is not
        // passed by checking nothing.
        EXPECT_GT (lowPasses, 100);
    }
}

TEST (CascadePatching, AReVoicedLadderStillPlaysTheNoteItTracks)
{
    // Every mode's cutoff sits where the played note survives it: below the
    // low-pass and the notch, above the high-pass, around the band-pass.
    Rack rack { "osc1", "casA" };
    rack.set ("osc1.coarse", 110.0f);
    rack.cable ("osc1", WaveformReactor::Final, "casA", Rozezir::InA);
    // Only section 1's output is heard, so only section 1's mode and cutoff matter here.
    rack.cable ("casA", Rozezir::OutA, "out", 0);
    // The processor is prepared at 48 kHz with 512-sample blocks, which renderProcessor then uses.
    rack.p.prepareToPlay (48000.0, 512);

    std::set<int> modesHeard;
    for (int i = 0; i < 16; ++i)
    {
        juce::Random rng (revoice_rig::spread (i));
        // Seeds alternate between melodic and non-melodic runs, as in the other tests.
        cascadePatching::repatch (rack.p, rng, i % 2 == 0, {});
        const int mode = (int) rack.get ("casA1.mode");
        modesHeard.insert (mode);

        const auto out = testing_support::renderProcessor (rack.p, 24576);
        ASSERT_TRUE (testing_support::allFinite (out.left));
        // Only samples 8192 to 24576 are judged, so the start of the render is left out of the
        // level, peak and pitch checks.
        const size_t from = 8192, n = 16384;
        const double level = testing_support::rms (out.left, from, from + n);
        // The strongest frequency is searched between 40 and 5000 Hz.
        const double hz = testing_support::dominantFrequency (out.left, 48000.0, from, n, 40.0, 5000.0);
        // This is the dominant frequency as a multiple of the 110 Hz note; for example, 220 Hz
        // gives 2.
        const double harmonic = hz / 110.0;
        SCOPED_TRACE (juce::String (modes[(size_t) mode].name) + " at " + juce::String (rack.get ("casA1.cutoff")) + " Hz");
        EXPECT_GT (level, 0.02) << "the note is lost";
        // A peak of 1.0 or more means the re-voiced filter has run away.
        EXPECT_LT (testing_support::peak (out.left, from, from + n), 1.0f) << "the re-voiced filter runs away";
        // The dominant frequency must lie within 2% of a whole harmonic of 110 Hz.
        EXPECT_NEAR (harmonic, std::round (harmonic), 0.02 * std::round (harmonic)) << hz << " Hz is no harmonic of 110 Hz";
        // A band-pass placed around the note may let the second harmonic dominate. The other modes
        // must keep the fundamental strongest.
        if (mode == Rozezir::BandPass)
            EXPECT_LE (std::round (harmonic), 2.0) << hz << " Hz";
        else
            EXPECT_EQ (std::round (harmonic), 1.0) << hz << " Hz";
    }
    // The 16 seeds must between them reach all four modes in section 1.
    EXPECT_EQ (modesHeard.size(), 4u);
}
