#include "engine/ModuleTypes.h"
#include "generator/GenerationSettings.h"
#include "generator/Reknob.h"
#include "generator/Roll.h"
#include "library/ModulePresets.h"

#include <array>
#include <limits>

namespace zorlin::roll
{
namespace
{
    namespace keys = generation::keys;
    using generation::read;

    // Transposes of a new oscillator: mostly at pitch or an octave down, now
    // and then two octaves down, a fifth or an octave up.
    constexpr std::array<int, 8> steps { -24, -12, -12, 0, 0, 0, 7, 12 };

    // A fresh program for a step sequencer row or a circular sequencer.
    // Every value is drawn before its knob is looked up, so a missing knob
    // never shifts the draws after it.
    void writeSequence (Roll& r, const juce::String& prefix, float rateBase, float rateSpan, int minSteps,
                        int stepChoices, int stages)
    {
        r.setParam (prefix + ".run", 1.0f);
        r.setParam (prefix + ".quant", 1.0f);
        r.setParam (prefix + ".root", (float) r.rng.nextInt (12));
        r.setParam (prefix + ".scale", (float) r.rng.nextInt (16));
        r.setParam (prefix + ".rate", rateBase + rateSpan * r.rng.nextFloat());
        r.setParam (prefix + ".steps", (float) (minSteps + r.rng.nextInt (stepChoices)));
        r.setParam (prefix + ".gate", 0.0f);
        for (int n = 1; n <= stages; ++n)
        {
            r.setParam (prefix + ".s" + juce::String (n), 6.0f * r.rng.nextFloat());
            r.setParam (prefix + ".play" + juce::String (n), 1.0f);
        }
    }

    void presetAndProgram (Roll& r, const juce::String& key)
    {
        const auto type = Roll::typeOf (key);
        if (type == "midi" || type == "out")
            return;

        const auto& presets = qorv::modulePresetsFor (type);
        if (! presets.empty())
        {
            const auto& preset = presets[(size_t) r.rng.nextInt ((int) presets.size())];
            for (const auto& [suffix, value] : preset.values)
                r.setParam (key + suffix, value);
        }

        // After the preset, so the program wins where both set a knob.
        if (type == "seq")
        {
            for (const auto* row : { "A", "B" })
                writeSequence (r, key + row, 1.0f, 7.0f, 4, 13, 16);
        }
        else if (type == "rot")
        {
            writeSequence (r, key, 0.8f, 5.2f, 4, 9, 12);
        }
        else if (type == "pen")
        {
            r.setParam (key + ".run", 1.0f);
            r.setParam (key + ".rate", 1.5f + 6.5f * r.rng.nextFloat());
            const bool swung = r.rng.nextFloat() < 0.4f;
            r.setParam (key + ".swing", swung ? 2.0f + 5.0f * r.rng.nextFloat() : 0.0f);
        }
        else if (type == "osc" || type == "tws" || type == "atl" || type == "pdx")
        {
            r.setParam (key + ".transpose", (float) steps[(size_t) r.rng.nextInt ((int) steps.size())]);
        }
    }

    void varyKnobs (Roll& r)
    {
        const auto stored = r.repatch ? read (r.state, keys::rpKnobVar) : read (r.state, keys::randKnobVar);
        // Limited to what a float holds; the variation itself keeps every knob
        // inside its range however large the amount.
        constexpr double most = std::numeric_limits<float>::max();
        const auto amount = (float) juce::jlimit (-most, most, stored);

        // Only real modules own knobs: a stray key such as "o" would own every
        // oscillator's and the output's.
        juce::StringArray owners;
        for (const auto& [key, slot] : r.rack)
        {
            juce::ignoreUnused (slot);
            const auto instance = findInstance (key);
            if (instance && juce::String (instance.type->key) != "prg")
                owners.add (key);
        }

        // A RANDOM always keeps pitches on musical intervals.
        const bool musical = r.melodicChance > 0.5f || ! r.repatch;
        reknob::perturb (r.knobs, r.rng, owners, amount, musical, r.locks);
    }

    void narrowAndShuffle (Roll& r)
    {
        // Modules whose option is off stay in the case but take no part.
        if (! r.useMidi)
        {
            r.placedByType["midi"].clear();
            r.placedByType["kbd"].clear();
        }
        if (! r.reverbAllowed)
            r.placedByType["rev"].clear();
        if (! r.delayAllowed)
            r.placedByType["dly"].clear();

        for (auto& [type, instances] : r.placedByType)
            shuffle (instances, r.rng);

        shuffle (r.lpgChannelOrder, r.rng);
        shuffle (r.envChannelOrder, r.rng);
        shuffle (r.filterInputOrder, r.rng);
    }

    void collectSources (Roll& r)
    {
        for (const int g : r.placedModules ("seq"))
        {
            r.pitchSources.insert (r.pitchSources.end(), { { g, 0 }, { g, 2 } });
            r.gateSources.insert (r.gateSources.end(), { { g, 1 }, { g, 3 } });
        }
        for (const int g : r.placedModules ("rot"))
        {
            r.pitchSources.push_back ({ g, 0 });
            r.gateSources.push_back ({ g, 1 });
        }
        for (const int g : r.placedModules ("pen"))
        {
            r.gateSources.insert (r.gateSources.end(), { { g, 0 }, { g, 4 }, { g, 3 } });
            if (r.repatch)
                r.gateSources.insert (r.gateSources.end(), { { g, 1 }, { g, 2 } });
        }
        for (const int g : r.placedModules ("sou"))
        {
            r.modulationSources.insert (r.modulationSources.end(), { { g, 3 }, { g, 4 }, { g, 5 } });
            // Without a sequencer an Explore patch still gets a wandering pitch.
            if (! r.repatch && r.direction == 0)
                r.pitchSources.push_back ({ g, 6 });
        }

        if (r.repatch)
        {
            if (r.direction == 0)
            {
                shuffle (r.pitchSources, r.rng);
                shuffle (r.gateSources, r.rng);
            }
            shuffle (r.modulationSources, r.rng);
        }
    }

    void setUpLoops (Roll& r)
    {
        const auto loops = r.placedModules ("loop");
        for (size_t k = 0; k < loops.size(); ++k)
        {
            const int g = loops[k];
            const auto key = r.keyOf (g);
            if (! r.repatch)
            {
                r.setParam (key + ".tempo", r.tempo);
                r.setParam (key + ".bars", 0.0f);
                r.setParam (key + ".play", 1.0f);
                r.setParam (key + ".rec", 0.0f);
            }

            if (! r.pitchSources.empty())
                r.connect (r.pitchSources[k % r.pitchSources.size()], { g, 0 });
            if (! r.gateSources.empty())
                r.connect (r.gateSources[k % r.gateSources.size()], { g, 1 });
        }
    }
} // namespace

void setUpModules (Roll& r)
{
    if (! r.repatch)
        for (const auto& [key, slot] : r.rack)
            presetAndProgram (r, key);

    varyKnobs (r);

    r.lpgChannelOrder = { 0, 1, 2, 3 };
    r.envChannelOrder = { 0, 1, 2, 3 };
    r.filterInputOrder = { 0, 1, 2 };
    if (r.repatch)
        narrowAndShuffle (r);

    r.stack = (float) read (r.state, keys::rpStack);

    collectSources (r);
    setUpLoops (r);
}

} // namespace zorlin::roll
