/*
 * Writes the musical content of a rolled patch into the draft: the step rows of each pitch source,
 * oscillator timbres, Pulsar clocks and their cabling, envelope and gate shapes, effect settings,
 * and output and send levels. writeComposition runs the composed steps in a fixed order.
 * insertPulsar has to record its voices before envelopesAndGates chooses envelope modes.
 * writeScalePrograms, startSequencers and writeSendLevels are called separately by finishRoll.
 * Every value goes through r.setParam or r.connect, so a later write to the same key replaces an
 * earlier one, and the calling order sets the result. Tempo-related rates come from r.tempo, so
 * 120 BPM gives 2 beats per second.
 */
#include "engine/ModuleTypes.h"
#include "generator/AtlasPatching.h"
#include "generator/GenerationSettings.h"
#include "generator/GuardedKnobs.h"
#include "generator/Roll.h"
#include "modules/FlightPath.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"

#include <algorithm>
#include <array>

namespace zorlin::roll
{
namespace
{
    namespace keys = generation::keys;
    using generation::read;

    constexpr float middleC = 261.6256f;

    // Macro-oscillator models of the rhythm scenes, three each.
    constexpr std::array<std::array<int, 3>, 8> sceneModels {{
        { 24, 29, 30 }, { 25, 13, 26 }, { 33, 15, 32 }, { 37, 16, 43 },
        { 41, 42, 31 }, { 43, 45, 15 }, { 22, 23, 21 }, { 15, 44, 45 },
    }};

    // Modulator frequencies of a twisted oscillator on its narrow range, Hz.
    constexpr std::array<float, 5> narrowModFrequencies { 220.0f, 440.0f, 660.0f, 880.0f, 1320.0f };

    // Steps of the secondary cycle for each rhythm form.
    constexpr std::array<int, 4> secondaryCycles { 4, 3, 5, 7 };

    float beatsPerSecond (const Roll& r) { return r.tempo / 60.0f; }

    int scaleIndex (const Roll& r) { return read (r.state, keys::soundScale); }

    // The root is clamped into the 12 pitch classes.
    int rootNote (const Roll& r) { return juce::jlimit (0, 11, read (r.state, keys::soundRoot)); }

    // The scale index is clamped to 0..15, and the note count is at least 1, so the divisions and
    // modulos by n elsewhere never divide by zero.
    int noteCount (int scale)
    {
        return juce::jmax (1, FlightPath::scales()[(size_t) juce::jlimit (0, 15, scale)].count);
    }

    // A scale degree 0..3n-1 as the step knob value the quantiser plays it
    // from: the middle of the degree's band.
    float degreeValue (int degree, int n) { return ((float) degree + 0.25f) * 10.0f / (3.0f * (float) n); }

    // Always returns a value in 0..n-1, even for negative a: floorMod(-3, 7) is 4.
    int floorMod (int a, int n) { return ((a % n) + n) % n; }

    bool startsWith (const Roll& r, int module, const char* prefix) { return r.keyOf (module).startsWith (prefix); }

    // The module's program starts from its first step once the roll is in.
    void requestRestart (Roll& r, const juce::String& key)
    {
        // Only Flight Path, Orbit and Pulsar modules are queued for a restart. Other keys are
        // ignored.
        const auto* m = r.view().module (r.processor.indexForKey (key));
        if (dynamic_cast<const FlightPath*> (m) != nullptr || dynamic_cast<const Orbit*> (m) != nullptr
            || dynamic_cast<const Pulsar*> (m) != nullptr)
            r.draft.restarts.push_back (key);
    }

    //==========================================================================
    struct Row
    {
        juce::String prefix;
        int stages = 16;
        // primary and secondary mark the two percussion lanes. form marks the row that plays the
        // secondary cycle.
        bool primary = false, secondary = false, form = false;
        bool melody = false, bass = false;
    };

    void composeRow (Roll& r, int j, const Jack& source)
    {
        // Only rot and seq sources carry a step row. Any other source is skipped.
        const auto key = r.keyOf (source.module);
        const bool rot = key.startsWith ("rot");
        if (! rot && ! key.startsWith ("seq"))
            return;

        const auto& P = music::palettes[(size_t) r.palette];
        const auto& S = music::rhythmScenes[(size_t) r.rhythmScene];
        const auto& phrase = r.composition;
        const int count = (int) r.pitchSources.size();
        const int scale = scaleIndex (r);
        const int n = noteCount (scale);
        const bool onlyRhythm = r.direction == 2;

        Row row;
        // A seq module has two rows. Port 0 writes row A and any other port writes row B.
        row.prefix = rot ? key : key + (source.port == 0 ? "A" : "B");
        row.stages = rot ? 12 : 16;
        // With a single pitch source, that row is the melody. Otherwise row 1 is the melody and
        // row 0 the bass.
        row.melody = j == 1 || count == 1;
        row.bass = j == 0 && count >= 2;
        // In rhythmic-only rolls rows 0 and 1 are the percussion lanes. Melodic and rhythmic rolls
        // use rows 4 and 5, but only when there are at least six sources.
        if (r.direction == 2)
        {
            row.primary = j == 0;
            row.secondary = j == 1;
        }
        else if (r.direction == 3 && count >= 6)
        {
            row.primary = j == 4;
            row.secondary = j == 5;
        }
        row.form = r.rhythmForm > 0 && r.formEnabled && ((r.direction == 3 && j == 3) || (r.direction == 2 && j == 2));
        const bool percussion = row.primary || row.secondary;

        // The step count falls back in order: 16 for percussion, then the palette's lead or
        // alternate length, then 4. Form rows use the cycle length, so form 3 gives 7 steps.
        int s = percussion ? 16 : row.melody ? P.leadSteps : row.bass ? P.altSteps : 4;
        if (onlyRhythm && j >= 2)
            s = 16;
        if (row.form)
            s = secondaryCycles[(size_t) r.rhythmForm];
        // A rot row has only 12 stages, so any longer count drops to 8.
        if (rot && s > 12)
            s = 8;
        s = juce::jmax (1, s);

        // cycle is the number of beats one pass of the row lasts.
        float cycle;
        if (onlyRhythm)
            cycle = j == 0 || j == 2 ? S.rateScale : j == 1 ? 4.0f : 2.0f * S.rateScale;
        else
            cycle = percussion ? 4.0f : (float) P.cycleBeats;
        if (row.form)
            cycle = r.rhythmForm == 3 ? 3.5f : 4.0f;

        const auto& X = row.prefix;
        r.setParam (X + ".steps", (float) s);
        // The rate is in steps per second, so s steps span cycle beats. For example, 16 steps at 2
        // beats per second over 4 beats gives 8 steps per second.
        r.setParam (X + ".rate", (float) s * beatsPerSecond (r) / cycle);
        r.setParam (X + ".run", 1.0f);
        // Percussion gets short gates. Bass and filler rows get long ones.
        r.setParam (X + ".gate", percussion ? 8.0f : onlyRhythm ? 18.0f : row.melody ? P.gate : row.bass ? 55.0f : 95.0f);
        r.setParam (X + ".glide", onlyRhythm ? S.glide : row.melody ? P.glide : row.bass ? 0.01f : 0.12f);
        r.setParam (X + ".root", (float) rootNote (r));
        r.setParam (X + ".scale", (float) juce::jlimit (0, 15, scale));
        r.setParam (X + ".quant", onlyRhythm ? 0.0f : 1.0f);

        // Each lane takes its own 16-bit slice of the groove: bits 0–15 for melody, 16–31 for
        // bass, 32–47 for primary and 48–63 for secondary. Any other row plays every step.
        std::uint64_t mask = 0xffff;
        if (row.primary)
            mask = (phrase.groove >> 32) & 0xffff;
        else if (row.secondary)
            mask = (phrase.groove >> 48) & 0xffff;
        else if (! row.form && row.melody)
            mask = phrase.groove & 0xffff;
        else if (! row.form && row.bass)
            mask = (phrase.groove >> 16) & 0xffff;

        // The hit count is capped at the step count.
        const int pulses = juce::jmin (s, j == 1 ? r.sceneLayers + 2 : j >= 3 ? 2 : r.sceneLayers);
        // Every stage knob is written, and stages beyond s repeat the pattern through k.
        for (int i = 1; i <= row.stages; ++i)
        {
            const int k = (i - 1) % s;
            // The harmony changes four times per pass, the melody is read in 16 sections and the
            // bass in 8. Other rows use a fixed offset of 4 on odd rows and 2 on even rows.
            const int h = floorMod (phrase.harmony[(size_t) ((4 * k) / s)], n);
            const int o = row.melody ? phrase.melody[(size_t) ((16 * k) / s)]
                        : row.bass   ? phrase.bass[(size_t) ((8 * k) / s)]
                                     : (j % 2 != 0 ? 4 : 2);
            // The degree is lifted by one octave (n), then folded down until it is below 3n. With
            // n = 7, o = 12 and h = 3, 22 folds to 15.
            int d = o + h + n;
            while (d >= 3 * n)
                d -= n;
            // Any value still negative is folded into the lowest octave.
            if (d < 0)
                d = floorMod (d, n);

            // Rhythmic-only rows are not quantised, so their steps take random values from 0.1 to
            // 1.9.
            const float value = onlyRhythm ? 1.7f * r.rng.nextFloat() + 0.1f : degreeValue (d, n);
            r.setParam (X + ".s" + juce::String (i), value);

            bool play;
            if (onlyRhythm)
                play = row.form || (floorMod (k + 3 * j + r.sceneShift, s) * pulses) % s < pulses;
            else
                play = ((mask >> (15 - ((16 * k) / s) % 16)) & 1u) != 0;
            r.setParam (X + ".play" + juce::String (i), play ? 1.0f : 0.0f);
        }
    }

    //==========================================================================
    void voiceTimbres (Roll& r)
    {
        const auto& P = music::palettes[(size_t) r.palette];
        // The bit crush is turned on only for rhythm scene 3 or rhythm kit 6.
        const float crush = r.direction == 2 ? (r.rhythmScene == 3 ? 1.2f : 0.0f) : (r.rhythmKit == 6 ? 1.5f : 0.0f);
        // Palette 7 always uses modulator wave 2. Otherwise the wave follows the parity of the
        // voice character.
        const int wave = r.palette == 7 ? 2 : r.voiceCharacter % 2;
        const int voiceCount = (int) r.voices.size();

        for (int k = 0; k < voiceCount; ++k)
        {
            const auto* drum = r.drumFor[(size_t) k];
            const auto Q = r.keyOf (r.voices[(size_t) k].module);

            if (Q.startsWith ("atl"))
            {
                // The first voice gets model 6 and later voices a random model suited to their
                // role. Drum voices are set from the scene, or by lane.
                int model = 6;
                if (k > 0)
                {
                    const auto& list = atlasPatching::candidates (r.palette > 1 ? atlasPatching::lead : atlasPatching::pad);
                    model = list[(size_t) r.rng.nextInt ((int) list.size())];
                }
                if (drum != nullptr)
                {
                    if (r.direction == 2)
                        model = sceneModels[(size_t) r.rhythmScene][(size_t) r.rng.nextInt (3)];
                    else if (drum->lane == 0)
                        model = 34;
                    else if (drum->lane == 1)
                        model = 33;
                    else
                        model = 36 - (r.rng.nextBool() ? 1 : 0);
                }
                // A REPATCH keeps the model; the roles step re-voices it.
                if (! r.repatch)
                    r.setParam (Q + ".model", (float) model);
                // A drum's pitch is clamped to 65..1200 Hz. Other voices start at middle C, and
                // the first voice is set an octave down.
                r.setParam (Q + ".coarse", drum != nullptr ? juce::jlimit (65.0f, 1200.0f, drum->freq) : middleC);
                r.setParam (Q + ".transpose", k == 0 && drum == nullptr ? -12.0f : 0.0f);
                r.setParam (Q + ".fine", 0.0f);
                r.setParam (Q + ".timbre", 3.2f * r.rng.nextFloat() + 2.0f);
                r.setParam (Q + ".colour", 4.0f * r.rng.nextFloat() + 2.0f);
                r.setParam (Q + ".timbreCv", 0.25f);
                r.setParam (Q + ".level", 6.5f);
            }
            else if (Q.startsWith ("pdx"))
            {
                // Drum pitches here are clamped to 55..900 Hz.
                r.setParam (Q + ".coarse", drum != nullptr ? juce::jlimit (55.0f, 900.0f, drum->freq) : middleC);
                r.setParam (Q + ".transpose", k == 0 ? -12.0f : 0.0f);
                r.setParam (Q + ".fine", 0.0f);
                if (! r.repatch)
                {
                    // About 40% of rolls that are not rhythmic-only get a tracking modulator.
                    // Tracking uses the narrow range and pitch modulation. Otherwise the wide
                    // range and morph modulation are used.
                    const bool tracked = r.direction != 2 && r.rng.nextFloat() < 0.4f;
                    r.setParam (Q + ".tableA", (float) r.rng.nextInt (3));
                    r.setParam (Q + ".tableB", (float) (r.direction == 2 && r.rhythmScene == 3 ? r.rng.nextInt (3) + 5
                                                                                                : r.rng.nextInt (4) + 1));
                    r.setParam (Q + ".range", tracked ? 0.0f : 1.0f);
                    r.setParam (Q + ".track", tracked ? 1.0f : 0.0f);
                    r.setParam (Q + ".sync", 0.0f);
                    r.setParam (Q + ".pitchMod", tracked ? 1.0f : 0.0f);
                    r.setParam (Q + ".morphMod", tracked ? 0.0f : 1.0f);
                    r.setParam (Q + ".warpMod", tracked ? 0.0f : (r.rng.nextBool() ? 1.0f : 0.0f));
                }
                // The range is read back rather than taken from tracked, so a repatch, which skips
                // the block above, follows the range already set.
                const bool wide = guardedKnobs::read (r.knobs, Q + ".range", 0.0f) > 0.5f;
                r.setParam (Q + ".warp", r.rng.nextFloat() * (drum != nullptr ? 2.1f : 0.7f) + 0.1f);
                r.setParam (Q + ".morph", 5.0f * r.rng.nextFloat() + 2.0f);
                // The wide range draws from 27..120 Hz. The narrow range picks one of the fixed
                // frequencies.
                r.setParam (Q + ".modfreq", wide ? 93.0f * r.rng.nextFloat() + 27.0f
                                                 : narrowModFrequencies[(size_t) r.rng.nextInt (5)]);
                const float x = r.rng.nextFloat();
                r.setParam (Q + ".index", wide ? 1.4f * x + 0.6f : 0.5f * x + 0.2f);
                r.setParam (Q + ".level", 6.5f);
            }
            else if (drum != nullptr)
            {
                // The drum pitch is jittered by up to ±spread. For example, a frequency of 100
                // with a spread of 10 lands between 90 and 110.
                const float coarse = drum->freq + (2.0f * drum->spread * r.rng.nextFloat() - drum->spread);
                r.setParam (Q + ".coarse", coarse);
                r.setParam (Q + ".transpose", (float) drum->transpose);
                r.setParam (Q + ".fine", 0.0f);
                r.setParam (Q + ".timbre", (0.3f * r.rng.nextFloat() + 0.85f) * drum->timbre);
                r.setParam (Q + ".sym", 5.0f);
                r.setParam (Q + ".order", (float) drum->order);
                r.setParam (Q + ".modwave", (float) drum->modWave);
                r.setParam (Q + ".moddest", (float) drum->modDest);
                // The modulator follows the jittered pitch, so the ratio holds.
                r.setParam (Q + ".modfreq", coarse * drum->modRatio);
                r.setParam (Q + ".modindex", (0.4f * r.rng.nextFloat() + 0.8f) * drum->modIndex);
                r.setParam (Q + ".twist", drum->timbre * 0.6f);
                r.setParam (Q + ".crush", crush);
            }
            else
            {
                float transpose = 0.0f;
                // With two or more voices, the first drops two octaves as the bass. Palettes 0 and
                // 1 also drop voices from the third onward by one octave.
                if (k == 0 && voiceCount >= 2)
                    transpose = -24.0f;
                else if (r.palette < 2 && k > 1)
                    transpose = -12.0f;
                // Later voices of a melody spread a little around the pitch.
                const float fine = k < 2 || ! r.melodic ? 0.0f : (k % 2 == 0 ? 0.045f : -0.045f);
                r.setParam (Q + ".coarse", middleC);
                r.setParam (Q + ".transpose", transpose);
                r.setParam (Q + ".fine", fine);
                // The first voice's timbre is capped at 2. Later voices scatter ±0.6 around the
                // palette's timbre.
                r.setParam (Q + ".timbre", k == 0 ? juce::jmin (P.timbre, 2.0f) : P.timbre + (r.rng.nextFloat() - 0.5f) * 1.2f);
                r.setParam (Q + ".sym", 5.0f);
                r.setParam (Q + ".order", (float) P.oscOrder);
                r.setParam (Q + ".modwave", (float) wave);
                r.setParam (Q + ".moddest", (float) P.oscModDest);
                r.setParam (Q + ".modfreq", (0.3f * r.rng.nextFloat() + 0.85f) * P.modFreq);
                r.setParam (Q + ".modindex", k == 0 ? 0.35f : (0.4f * r.rng.nextFloat() + 0.8f) * P.modIndex);
            }
        }
    }

    //==========================================================================
    void pulsarPrograms (Roll& r)
    {
        // Runs only in rhythmic rolls that have at least one Pulsar.
        if (! r.rhythmic || ! r.isPlaced ("pen"))
            return;

        // b indexes the scene in rhythmic-only rolls and the palette otherwise, so the fast and
        // still tests check different tables.
        const int b = r.direction == 2 ? r.rhythmScene : r.palette;
        const bool fast = r.direction == 2 ? (b == 1 || b == 3 || b == 6) : (b == 7 || b == 8 || b == 9);
        const bool still = b == 5 || b == 6;
        const float bps = beatsPerSecond (r);

        const int pens = r.placedCount ("pen");
        for (int q = 0; q < pens; ++q)
        {
            const auto Q = r.keyOf (r.instanceIndex ("pen", q));
            r.setParam (Q + ".run", 1.0f);
            // The first Pulsar runs at 4 ticks per beat and the others at 3.
            r.setParam (Q + ".rate", (q == 0 ? 4.0f : 3.0f) * bps);
            r.setParam (Q + ".swing", still ? 0.0f : r.rng.nextFloat() * (fast ? 4.0f : 2.0f) + 0.5f);
            const float x = r.rng.nextFloat();
            r.setParam (Q + ".density", r.direction == 2 ? 4.0f * x + 3.0f : x * (fast ? 5.0f : 2.5f) + (fast ? 4.5f : 7.0f));
            r.setParam (Q + ".set", 0.0f);
            // Two clocks on different divisions make the cross rhythm.
            r.setParam (Q + ".divA", q == 0 ? 0.78125f : 1.40625f);
            r.setParam (Q + ".divB", q == 0 ? 2.03125f : 2.65625f);
            // Fast rolls always use rule 3. Others draw one of rules 0..2.
            r.setParam (Q + ".rule", fast ? 3.0f : (float) r.rng.nextInt (3));
            r.setParam (Q + ".limit", (float) (r.rng.nextInt (fast ? 3 : 2) + (fast ? 2 : 1)));
        }

        // Output ports of the Pulsar.
        constexpr int divA = 1, divB = 2, ratchet = 3, tock = 4;
        const int voiceCount = (int) r.voices.size();
        int t;
        // t is the voice the first Pulsar drives. With one voice and no melody, t is 0. With no
        // voices, t is -1, so insertPulsar finds no envelope and does nothing.
        if (r.direction == 3)
            t = r.pitchSources.size() >= 6 && voiceCount >= 6 ? 5 : voiceCount > 3 ? 2 : voiceCount - 1;
        else
            t = juce::jmin (voiceCount, 2) - 1;
        // The voice's old trigger is rerouted into the Pulsar, which then ratchets it.
        insertPulsar (r, t, 0, ratchet, true);

        const int pen = r.instanceIndex ("pen", 0);
        // Without a noise module, the second Pulsar's B division drives voice 4 (3 when the roll
        // has no melody), if that voice exists.
        if (! r.isPlaced ("sou"))
        {
            const int v = r.melodic ? 4 : 3;
            if (pens >= 2 && v < voiceCount)
                insertPulsar (r, v, 1, divB, false);
            return;
        }

        const int noise = r.instanceIndex ("sou", 0);
        const bool two = pens >= 2;
        const int last = voiceCount - 1;
        // A noise voice at the end of the list is clocked by the second Pulsar when there is one,
        // on division B or the tock at random. Otherwise the first Pulsar's tock drives it.
        if (last != t && last >= 0 && r.voices[(size_t) last].module == noise)
            insertPulsar (r, last, two ? 1 : 0, two ? (r.rng.nextBool() ? divB : tock) : tock, false);

        // The noise's held voltages step with the clocks.
        constexpr int qrvPulse = 2, srvPulse1 = 3, srvPulse2 = 4, srv1 = 6;
        // These three clock inputs of the noise module are fed from the Pulsars.
        r.connect ({ pen, divA }, { noise, qrvPulse });
        r.connect ({ pen, tock }, { noise, srvPulse1 });
        r.connect ({ r.instanceIndex ("pen", two ? 1 : 0), divB }, { noise, srvPulse2 });

        const auto W = r.keyOf (noise);
        r.setParam (W + ".n", (float) (r.rng.nextInt (3) + 2));
        r.setParam (W + ".skew", 2.0f * r.rng.nextFloat() + 8.0f);
        r.setParam (W + ".rate1", 0.25f * bps);
        r.setParam (W + ".rate2", 0.5f * bps);

        // Each noise hit decays a little differently.
        for (const auto& e : r.envChannels)
            if (e.voice >= 0 && e.voice < voiceCount && r.voices[(size_t) e.voice].module == noise)
                r.connect ({ noise, srv1 }, { e.module, e.channel + 8 });
    }

    void envelopesAndGates (Roll& r)
    {
        // With no pitch sources, the envelopes and gates keep their earlier settings.
        if (r.pitchSources.empty())
            return;

        const auto& P = music::palettes[(size_t) r.palette];
        const float bps = beatsPerSecond (r);
        const int voiceCount = (int) r.voices.size();
        const auto drumOf = [&r] (int v) { return v >= 0 && v < (int) r.drumFor.size() ? r.drumFor[(size_t) v] : nullptr; };

        for (const auto& e : r.envChannels)
        {
            const int v = e.voice;
            // A single voice takes the shape of position 1, the melody.
            const int position = voiceCount == 1 ? 1 : v;
            const auto* drum = drumOf (v);
            const bool noise = v < voiceCount && startsWith (r, r.voices[(size_t) v].module, "sou");

            // Drums, and voices that insertPulsar recorded, use mode 0. This is why pulsarPrograms
            // runs first.
            const bool hits = drum != nullptr || r.pulsarVoices.count (v) != 0;
            r.setParam (e.key + ".mode", hits ? 0.0f : 1.0f);

            // The first voice gets an 8 ms attack, the melody the palette's attack, and later
            // voices a slower one.
            float attack = position == 0 ? 0.008f : position == 1 ? P.attack : P.attack * 1.8f + 0.1f;
            if (drum != nullptr)
                attack = drum->attack;
            r.setParam (e.key + ".attack", attack);

            float decay;
            if (noise)
                decay = 0.006f;
            else if (drum != nullptr)
                decay = (0.45f * r.rng.nextFloat() + 0.8f) * drum->decay;
            else
                decay = (position == 0 ? 0.45f : P.decayBeats) / bps;
            r.setParam (e.key + ".decay", decay);
        }

        for (const auto& l : r.lpgChannels)
        {
            // Only gates whose voice also has an envelope are set.
            const bool shaped = std::any_of (r.envChannels.begin(), r.envChannels.end(),
                                             [&l] (const ChannelUse& e) { return e.voice == l.voice; });
            if (! shaped)
                continue;
            const auto* drum = drumOf (l.voice);
            // Drums take their own gate mode. Otherwise the first voice uses mode 1 and later
            // voices mode 0.
            r.setParam (l.key + ".mode", drum != nullptr ? (float) drum->lpgMode : (l.voice > 0 ? 0.0f : 1.0f));
            r.setParam (l.key + ".level", 0.0f);
        }
    }

    void delaysAndReverbs (Roll& r)
    {
        const auto& P = music::palettes[(size_t) r.palette];
        const auto& S = music::rhythmScenes[(size_t) r.rhythmScene];
        // Palettes 0 and 1 count as soft: they get more feedback and modulation, and more high end
        // in the reverb.
        const bool soft = r.palette == 0 || r.palette == 1;

        for (const int d : r.placedModules ("dly"))
        {
            const auto D = r.keyOf (d);
            r.setParam (D + ".sync", 1.0f);
            r.setParam (D + ".tempo", r.tempo);
            r.setParam (D + ".divA", (float) P.delayDiv);
            // Palette 10 also gets its own second division and a higher feedback.
            r.setParam (D + ".divB", r.palette == 10 ? 8.0f : 5.0f);
            r.setParam (D + ".fb", r.direction == 2 ? S.delayFeedback : r.palette == 10 ? 0.46f : soft ? 0.3f : 0.22f);
            r.setParam (D + ".moddepth", soft ? 0.5f : 0.12f);
            r.setParam (D + ".mix", 1.0f);
            r.setParam (D + ".damp", r.rhythmic ? 2400.0f : r.palette == 7 ? 2200.0f : 4200.0f);
        }

        for (const int v : r.placedModules ("rev"))
        {
            const auto R = r.keyOf (v);
            r.setParam (R + ".mix", 1.0f);
            r.setParam (R + ".decay", r.direction == 2 ? S.reverbDecay : P.reverbDecay);
            r.setParam (R + ".damp", r.rhythmic ? 2800.0f : soft ? 3200.0f : 4500.0f);
        }
    }

    void rhythmLevels (Roll& r)
    {
        if (! r.rhythmic)
            return;

        const auto& S = music::rhythmScenes[(size_t) r.rhythmScene];
        const auto& K = music::rhythmKits[(size_t) r.rhythmKit];
        // Fixed levels and pans for the first three outputs.
        r.setParam ("out.lev1", 6.5f);
        r.setParam ("out.lev2", 7.0f);
        r.setParam ("out.lev3", 2.8f);
        // Output 4 follows the scene's or the kit's level. For example, a scene level of 0.2 gives
        // 3.2, and that result is clamped.
        r.setParam ("out.lev4", r.direction == 2 ? juce::jlimit (2.2f, 4.2f, S.level * 10.0f + 1.2f)
                                                 : juce::jlimit (2.2f, 3.8f, K.level * 10.0f + 1.4f));
        r.setParam ("out.pan1", 0.0f);
        r.setParam ("out.pan2", -0.15f);
        r.setParam ("out.pan3", 0.3f);
        r.setParam ("out.pan4", 0.15f);
    }
} // namespace

//==============================================================================
void insertPulsar (Roll& r, int position, int penInstance, int penOutput, bool reroute)
{
    // Acts only on the first envelope channel recorded for the voice. A voice without one is left
    // unchanged.
    const auto entry = std::find_if (r.envChannels.begin(), r.envChannels.end(),
                                     [position] (const ChannelUse& e) { return e.voice == position; });
    if (entry == r.envChannels.end())
        return;

    const int envelope = entry->module, channel = entry->channel;
    const int pen = r.instanceIndex ("pen", penInstance);
    constexpr int ratIn = 1;

    // Every cable into the channel's trigger input is removed. With reroute, each old source is
    // sent into the Pulsar's input 1.
    for (const auto& c : r.view().cables())
    {
        if (c.dstModule != envelope || c.dstPort != channel)
            continue;
        r.draft.disconnect ({ r.keyOf (c.srcModule), c.srcPort, r.keyOf (c.dstModule), c.dstPort });
        --r.inputCount[{ envelope, channel }];
        if (reroute)
            r.connect (c.srcModule, c.srcPort, pen, ratIn);
    }

    // The chosen Pulsar output now triggers the envelope.
    r.connect (pen, penOutput, envelope, channel);
    // Recorded so that envelopesAndGates gives this voice a percussive envelope mode.
    r.pulsarVoices.insert (position);
}

void startSequencers (Roll& r)
{
    // A seq module runs two rows, A and B. Pulsars and rots each have a single run knob.
    for (const auto& key : findModuleType ("seq")->instanceKeys())
    {
        r.setParam (key + "A.run", 1.0f);
        r.setParam (key + "B.run", 1.0f);
    }
    for (const auto* type : { "pen", "rot" })
        for (const auto& key : findModuleType (type)->instanceKeys())
            r.setParam (key + ".run", 1.0f);
}

void writeScalePrograms (Roll& r)
{
    const int root = rootNote (r);
    const int scale = scaleIndex (r);
    const int n = noteCount (scale);
    const float bps = beatsPerSecond (r);

    // Seven random degrees are drawn, and the array stays zero at index 0.
    std::array<int, 8> a {};
    for (int i = 1; i <= 7; ++i)
        a[(size_t) i] = r.rng.nextInt (n);
    // An 8-step figure in the middle octave. Steps 1 and 5 play the scale root (degree n), and
    // steps 2–3 and 6–7 repeat the same two drawn degrees.
    const std::array<int, 8> degrees { n, n + a[1], n + a[2], n + a[3], n, n + a[1], n + a[2], n + a[7] };

    // Counts rows across every module, so successive rows alternate between 2 and 1 steps per
    // beat.
    int rowCounter = 0;
    for (const auto& [key, slot] : r.rack)
    {
        juce::ignoreUnused (slot);
        const auto type = Roll::typeOf (key);
        if (type == "seq" || type == "rot" || type == "pen")
            requestRestart (r, key);

        if (type == "seq" || type == "rot")
        {
            const int stages = type == "seq" ? 16 : 12;
            const juce::StringArray rows = type == "seq" ? juce::StringArray { key + "A", key + "B" } : juce::StringArray { key };
            for (const auto& X : rows)
            {
                r.setParam (X + ".run", 1.0f);
                r.setParam (X + ".quant", r.direction == 2 ? 0.0f : 1.0f);
                r.setParam (X + ".root", (float) root);
                r.setParam (X + ".scale", (float) scale);
                r.setParam (X + ".rate", bps * (rowCounter % 2 == 0 ? 2.0f : 1.0f));
                r.setParam (X + ".steps", 8.0f);
                r.setParam (X + ".glide", 0.0f);
                ++rowCounter;
                // All 16 or 12 stages are filled by repeating the 8-step figure, even though only
                // 8 steps play.
                for (int i = 1; i <= stages; ++i)
                    r.setParam (X + ".s" + juce::String (i), degreeValue (degrees[(size_t) ((i - 1) % 8)], n));
            }
        }
        else if (type == "pen")
        {
            r.setParam (key + ".rate", 2.0f * bps);
            r.setParam (key + ".swing", 0.0f);
            r.setParam (key + ".run", 1.0f);
        }
        else if (type == "osc" || type == "tws")
        {
            r.setParam (key + ".coarse", 261.62558f);
            r.setParam (key + ".fine", 0.0f);
            // In rolls without a melody, the oscillator is transposed to the root two octaves
            // down.
            r.setParam (key + ".transpose", r.melodic ? 0.0f : (float) (root - 24));
            r.setParam (key + ".moddest", 2.0f);
        }
        else if (type == "env" && r.rhythmic)
        {
            for (int m = 1; m <= 4; ++m)
            {
                r.setParam (key + juce::String (m) + ".attack", 0.003f);
                // In rhythmic rolls each envelope fills half a beat: at 2 beats per second, 3 ms
                // of attack plus 0.247 s of decay.
                r.setParam (key + juce::String (m) + ".decay", 0.5f / bps - 0.003f);
            }
        }
    }
}

void writeComposition (Roll& r)
{
    // Every row is composed before the timbres. The Pulsars must follow, so that envelopesAndGates
    // sees the voices they drive.
    for (int j = 0; j < (int) r.pitchSources.size(); ++j)
        composeRow (r, j, r.pitchSources[(size_t) j]);
    voiceTimbres (r);
    pulsarPrograms (r);
    envelopesAndGates (r);
    delaysAndReverbs (r);
    rhythmLevels (r);
}

void writeSendLevels (Roll& r)
{
    // The sends are written only when a send end exists and a delay or reverb is both placed and
    // allowed.
    const bool delays = r.isPlaced ("dly") && r.delayAllowed;
    const bool reverbs = r.isPlaced ("rev") && r.reverbAllowed;
    if (! r.hasSendEnd || ! (delays || reverbs))
        return;

    for (const int d : r.placedModules ("dly"))
    {
        const auto D = r.keyOf (d);
        r.setParam (D + ".mix", 1.0f);
        // The feedback already written is clamped into 0.22..0.68.
        r.setParam (D + ".fb", juce::jlimit (0.22f, 0.68f, guardedKnobs::read (r.knobs, D + ".fb", 0.0f)));
    }
    for (const int v : r.placedModules ("rev"))
        r.setParam (r.keyOf (v) + ".mix", 1.0f);

    const auto& P = music::palettes[(size_t) r.palette];
    // Explore uses a fixed level of 5. Other directions derive it from the palette: a return level
    // of 0.3 gives 5.8.
    float level = r.direction == 0 ? 5.0f : juce::jlimit (4.2f, 6.5f, P.returnLevel * 8.0f + 3.4f);

    // Rhythmic directed rolls take their level from the scene, or a fixed 3.6, and always route
    // through outputs 3 and 4. This replaces the levels rhythmLevels wrote.
    if (r.rhythmic && r.direction != 0)
    {
        const auto& S = music::rhythmScenes[(size_t) r.rhythmScene];
        level = r.direction == 2 ? juce::jlimit (3.2f, 4.5f, S.level * 10.0f + 2.0f) : 3.6f;
        r.setParam ("out.lev3", level);
        r.setParam ("out.lev4", level);
        r.setParam ("out.pan3", -0.7f);
        r.setParam ("out.pan4", 0.7f);
    }
    else if (r.isPlaced ("rtr"))
    {
        // Through a router, channels 3 and 4 carry the returns.
        const auto R = r.keyOf (r.instanceIndex ("rtr", 0));
        r.setParam (R + "3.level", level);
        r.setParam (R + "4.level", level);
        r.setParam (R + "3.angle", 5.0f);
        r.setParam (R + "4.angle", 0.0f);
        r.setParam (R + "3.radius", 8.0f);
        r.setParam (R + "4.radius", 8.0f);
    }
    else if (r.isPlaced ("mix"))
    {
        // Through a mixer, channels 5 and 6 carry the returns, panned hard left and right.
        const auto M = r.keyOf (r.instanceIndex ("mix", 0));
        r.setParam (M + "5.level", level);
        r.setParam (M + "6.level", level);
        r.setParam (M + "5.pan", -1.0f);
        r.setParam (M + "6.pan", 1.0f);
    }
    else
    {
        // With no router or mixer, the returns go straight to outputs 3 and 4.
        r.setParam ("out.lev3", level);
        r.setParam ("out.lev4", level);
        r.setParam ("out.pan3", -1.0f);
        r.setParam ("out.pan4", 1.0f);
    }
}

} // namespace zorlin::roll
