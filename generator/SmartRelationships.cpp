#include "generator/SmartRelationships.h"

#include "engine/DraftKeys.h"
#include "engine/DraftKnobs.h"
#include "engine/PatchView.h"
#include "engine/PluginProcessor.h"
#include "generator/GenerationSettings.h"
#include "generator/KnobLocks.h"
#include "modules/FlightPath.h"

#include <cmath>
#include <vector>

namespace zorlin::smart
{

const std::array<Character, 5> characters {{
    { "Plucked glass",     0.008f, 0.55f, 1.5f, 0.16f, 1.2f },
    { "Warm pulse",        0.02f,  0.8f,  0.8f, 0.09f, 0.7f },
    { "Metallic motion",   0.004f, 0.35f, 3.0f, 0.2f,  2.0f },
    { "Breathing texture", 0.3f,   1.8f,  1.8f, 0.3f,  4.0f },
    { "Dry mechanism",     0.002f, 0.24f, 2.4f, 0.04f, 0.4f },
}};

const std::array<float, 6> ratios { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f };

} // namespace zorlin::smart

namespace
{
namespace keys = zorlin::generation::keys;
using zorlin::generation::read;

constexpr int metallicIdea = 2;
constexpr int breathingIdea = 3;

// The one way a relation reaches a knob: the given share of the way from
// where the knob stands to its target, unless the knob is locked. Missing
// ids are skipped, so the draws made for them still happen.
struct Relations
{
    zorlin::DraftKnobs& knobs;
    float amount;
    const zorlin::KnobLocks& locks;

    const juce::RangedAudioParameter* writable (const juce::String& id) const
    {
        const auto* p = knobs.parameter (id);
        if (p == nullptr)
            return nullptr;
        if (dynamic_cast<const juce::AudioParameterFloat*> (p) != nullptr && locks.holds (id))
            return nullptr;
        return p;
    }

    void set (const juce::String& id, double target) const
    {
        if (const auto* p = writable (id))
        {
            const auto t = p->convertTo0to1 ((float) target);
            const auto c = knobs.position (*p);
            knobs.moveTo (*p, juce::jlimit (0.0f, 1.0f, c + (t - c) * amount));
        }
    }

    // The knob's value in its own units; fallback when there is no such knob.
    float raw (const juce::String& id, float fallback) const { return knobs.value (id, fallback); }

    bool has (const juce::String& id) const { return knobs.parameter (id) != nullptr; }
};

struct Context
{
    const Relations& to;
    juce::Random& rng;
    const zorlin::smart::Character& character;
    int idea;
    double beat;              // seconds
    std::array<int, 8> figure; // scale degrees
    bool melodic;
    bool reknob;
    bool keepArrangement;     // REKNOB on a roll's own sequencer programs
    const std::vector<zorlin::Cable>& cables;
    const zorlin::PatchView& patch;
};

double pitchRatio (const Context& x, const juce::String& key)
{
    return std::exp2 (x.to.raw (key + ".transpose", 0.0f) / 12.0);
}

void complexOscillator (Context& x, const juce::String& key)
{
    const auto ratio = zorlin::smart::ratios[(size_t) x.rng.nextInt (6)];
    const auto coarse = x.to.raw (key + ".coarse", 261.6256f);
    const auto slow = x.to.raw (key + ".modfreq", 0.0f) < 20.0f;

    // A slow modulator becomes a period of 2 to 8 beats, an audio-rate one a
    // harmonic of the carrier.
    const auto modfreq = slow ? 1.0 / ((x.rng.nextInt (7) + 2) * x.beat) : ratio * coarse * pitchRatio (x, key);
    x.to.set (key + ".modfreq", modfreq);
    x.to.set (key + ".modindex", x.character.index);
    const auto sym = 4.0 + 2.0 * x.rng.nextFloat();
    x.to.set (key + ".sym", sym);
    const auto timbre = x.idea == metallicIdea ? 6.0 : 2.0 + 3.0 * x.rng.nextFloat();
    x.to.set (key + ".timbre", timbre);
}

void macroOscillator (Context& x, const juce::String& key)
{
    const auto timbre = x.idea == metallicIdea ? 5.2 : 2.3 + 2.4 * x.rng.nextFloat();
    x.to.set (key + ".timbre", timbre);
    const auto colour = x.idea == breathingIdea ? 4.8 : 2.0 + 3.0 * x.rng.nextFloat();
    x.to.set (key + ".colour", colour);
    const auto timbreCv = 0.15 + 0.15 * x.rng.nextFloat();
    x.to.set (key + ".timbreCv", timbreCv);
    const auto colourCv = 0.1 + 0.15 * x.rng.nextFloat();
    x.to.set (key + ".colourCv", colourCv);
}

void twistedOscillator (Context& x, const juce::String& key)
{
    static constexpr double multiples[] { 0.5, 1.0, 1.5, 2.0 };

    const auto lowRange = x.to.raw (key + ".range", 0.0f) > 0.5f;
    const auto tracking = x.to.raw (key + ".track", 0.0f) > 0.5f;
    const auto base = tracking ? 440.0 : x.to.raw (key + ".coarse", 261.6256f) * pitchRatio (x, key);

    const auto modfreq = lowRange ? 108.0 / ((x.rng.nextInt (5) + 2) * x.beat) : base * multiples[x.rng.nextInt (4)];
    x.to.set (key + ".modfreq", modfreq);
    const auto warp = x.idea == metallicIdea ? 1.8 : 0.3 + 0.8 * x.rng.nextFloat();
    x.to.set (key + ".warp", warp);
    const auto morph = 2.0 + 5.0 * x.rng.nextFloat();
    x.to.set (key + ".morph", morph);
    x.to.set (key + ".index", juce::jlimit (0.2, 2.2, 0.35 * x.character.index));
}

void ladderFilter (Context& x, const juce::String& key)
{
    for (int channel = 1; channel <= 2; ++channel)
    {
        const auto id = key + juce::String (channel);
        const auto mode = (int) x.to.raw (id + ".mode", 0.0f);

        // The second section sits higher, so the pair spreads instead of doubling.
        double cutoff = channel == 1 ? 2800.0 : 3800.0;
        if (mode == 1)
            cutoff = 1100.0;
        else if (mode == 2)
            cutoff = 220.0;
        else if (mode == 3)
            cutoff = channel == 1 ? 1800.0 : 2700.0;

        x.to.set (id + ".cutoff", cutoff);
        x.to.set (id + ".resonance", mode == 3 ? 0.0 : (x.idea == metallicIdea ? 3.8 : 1.8));
        x.to.set (id + ".drive", x.idea == metallicIdea ? 2.0 : 1.0);
    }
}

// The rate knob of the clock behind a cable's source, or empty when the
// source is no clock.
juce::String clockRateId (const zorlin::PatchView& p, const zorlin::Cable& cable)
{
    const auto source = p.keyOf (cable.srcModule);
    if (source.startsWith ("seq"))
        return source + (cable.srcPort <= 1 ? "A" : "B") + ".rate";
    if (source.startsWith ("rot") || source.startsWith ("pen"))
        return source + ".rate";
    return {};
}

void envelope (Context& x, const juce::String& key)
{
    // The roll's envelopes follow their clocks; REKNOB leaves their shapes
    // to the user.
    if (x.reknob)
        return;

    const auto module = x.patch.indexOf (key);
    for (int channel = 0; channel < 4; ++channel)
    {
        juce::String rateId;
        for (const auto& cable : x.cables)
        {
            if (cable.dstModule != module || cable.dstPort != channel)
                continue;
            rateId = clockRateId (x.patch, cable);
            if (rateId.isNotEmpty())
                break;
        }
        if (rateId.isEmpty())
            continue;

        const auto rate = juce::jmax (0.1, (double) x.to.raw (rateId, (float) (1.0 / x.beat)));
        const auto period = 1.0 / rate;
        const auto id = key + juce::String (channel + 1);
        x.to.set (id + ".attack", juce::jlimit (0.0005, 0.5, x.character.attack * period));
        x.to.set (id + ".decay", juce::jlimit (0.025, 4.0, x.character.decay * period));
    }
}

void reverb (Context& x, const juce::String& key)
{
    x.to.set (key + ".mix", x.character.mix);
    x.to.set (key + ".decay", x.character.space);
    x.to.set (key + ".damp", x.idea == metallicIdea ? 5500.0 : 2800.0);
}

void delay (Context& x, const juce::String& key)
{
    x.to.set (key + ".mix", x.character.mix);
    x.to.set (key + ".fb", x.idea == breathingIdea ? 0.42 : 0.23);

    // A delay synced to its own tempo keeps its divisions.
    if (x.to.has (key + ".sync") && x.to.raw (key + ".sync", 0.0f) >= 0.5f)
        return;
    x.to.set (key + ".timeA", 0.75 * x.beat);
    x.to.set (key + ".timeB", x.beat);
}

void stepRows (Context& x, const juce::String& key, bool sequencer)
{
    if (! x.melodic || x.keepArrangement)
        return;

    struct Row
    {
        const char* letter;
        int offset; // where in the figure the row starts
    };
    // Row A plays the figure from its start, row B from its middle.
    static const std::vector<Row> sequencerRows { { "A", 7 }, { "B", 11 } };
    static const std::vector<Row> rotorRows { { "", 7 } };
    const auto& rows = sequencer ? sequencerRows : rotorRows;
    const int steps = sequencer ? 16 : 12;

    const auto& scales = zorlin::FlightPath::scales();
    for (const auto& row : rows)
    {
        const auto id = key + row.letter;
        const auto scale = juce::jlimit (0, 15, juce::roundToInt (x.to.raw (id + ".scale", 11.0f)));
        const auto n = scales[(size_t) scale].count;

        for (int i = 1; i <= steps; ++i)
        {
            // Drawn for every step, so a locked or missing step changes
            // nothing for the steps after it.
            const auto u = x.rng.nextFloat();
            if (u > x.to.amount)
                continue;

            const auto* p = x.to.writable (id + ".s" + juce::String (i));
            if (p == nullptr)
                continue;

            // Degree d in the middle of the quantiser's three octaves, a
            // quarter degree up so the value sits inside the degree's band.
            const auto d = x.figure[(size_t) ((row.offset + i) % 8)] % (n + 1);
            const auto volts = ((float) d + (float) n + 0.25f) * 10.0f / (3.0f * (float) n);
            x.to.knobs.set (p->paramID, volts);
        }
    }
}

} // namespace

void ZorlinProcessor::applySmartRelationships (int seed, float amount, bool reknob, const zorlin::KnobLocks& locks)
{
    zorlin::PatchDraft draft;
    zorlin::DraftKeys keys (*this, draft);
    zorlin::DraftKnobs knobs (*this, draft);
    zorlin::smart::relate (knobs, keys.tree(), zorlin::PatchView (*this), seed, amount, reknob, locks);
    apply (draft);
}

void zorlin::smart::relate (DraftKnobs& knobs, juce::ValueTree state, const PatchView& patch, int seed, float amount,
                            bool reknob, const KnobLocks& locks)
{
    if (! (amount > 0.0f))
    {
        state.removeProperty (keys::smartIdea.id(), nullptr);
        return;
    }

    juce::Random rng ((juce::int64) (seed ^ 0x534D4152)); // "SMAR"
    rng.nextInt();
    rng.nextInt();

    const auto direction = zorlin::generation::resolvedDirection (state);
    const auto idea = rng.nextInt ((int) zorlin::smart::characters.size());
    const auto& character = zorlin::smart::characters[(size_t) idea];

    auto tempo = read (state, keys::generationTempoForSmart);
    if (! (tempo > 0.0))
        tempo = 100.0;
    const auto beat = tempo < 40.0 ? 1.5 : 60.0 / juce::jmin (tempo, 220.0);

    const auto cables = patch.cables();

    // One small figure of scale degrees that every rewritten row shares:
    // root, a step or two up, a random degree, and an octave or the root.
    const auto n = zorlin::FlightPath::scales()[(size_t) read (state, keys::soundScale)].count;
    const auto a = juce::jmin (n - 1, 2);
    const auto b = juce::jmin (n - 1, 4);
    const auto second = rng.nextBool() ? a : b;
    const auto any = rng.nextInt (n);
    const auto octave = rng.nextBool() ? 0 : n;

    const auto keepArrangement = reknob && read (state, keys::smartArrangement);
    const Relations relations { knobs, amount, locks };
    Context context { relations, rng, character, idea, beat, { 0, second, a, any, 0, second, b, octave },
                      direction == 1 || direction == 3, reknob, keepArrangement, cables, patch };

    for (const auto& [key, slot] : patch.placements())
    {
        juce::ignoreUnused (slot);
        if (key.startsWith ("osc"))
            complexOscillator (context, key);
        else if (key.startsWith ("atl"))
            macroOscillator (context, key);
        else if (key.startsWith ("pdx"))
            twistedOscillator (context, key);
        else if (key.startsWith ("cas"))
            ladderFilter (context, key);
        else if (key.startsWith ("env"))
            envelope (context, key);
        else if (key.startsWith ("rev"))
            reverb (context, key);
        else if (key.startsWith ("dly"))
            delay (context, key);
        else if (key.startsWith ("seq"))
            stepRows (context, key, true);
        else if (key.startsWith ("rot"))
            stepRows (context, key, false);
    }

    if (! keepArrangement)
        state.setProperty (keys::smartIdea.id(), juce::String (character.name), nullptr);
}
