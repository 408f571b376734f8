#include "generator/Reknob.h"

#include "engine/DraftKeys.h"
#include "engine/DraftKnobs.h"
#include "engine/PatchView.h"
#include "engine/PluginProcessor.h"
#include "generator/GenerationSettings.h"
#include "generator/KnobLocks.h"
#include "generator/KnobRanges.h"
#include "generator/SmartRelationships.h"

#include <array>
#include <limits>
#include <set>

namespace
{
namespace keys = zorlin::generation::keys;
using zorlin::endsWithAny;
using zorlin::generation::read;

// Intervals a pitch knob jumps by when the moves stay musical: octaves,
// fourths and fifths, thirds; staying put counts twice.
constexpr std::array<int, 10> melodicSteps { -12, -7, -5, 0, 0, 3, 4, 5, 7, 12 };

bool isTranspose (const juce::AudioProcessorParameter* p, const juce::String& id)
{
    return id.endsWith (".transpose") && dynamic_cast<const juce::AudioParameterInt*> (p) != nullptr;
}

// The knobs generated moves reach: every continuous knob, and the integer
// transposes, which move in whole semitones.
bool movable (const juce::AudioProcessorParameter* p, const juce::String& id)
{
    return dynamic_cast<const juce::AudioParameterFloat*> (p) != nullptr || isTranspose (p, id);
}

// A sequencer or rotor step, or another stepped control whose id holds
// ".s": its moves land on one of 15 evenly spaced levels.
bool isStepLike (const juce::String& id)
{
    return id.contains (".s") && ! endsWithAny (id, { ".sym", ".size", ".skew", ".swing", ".shift" });
}

bool ownedByAny (const juce::StringArray& keys, const juce::String& id)
{
    for (const auto& key : keys)
        if (key.isNotEmpty() && id.startsWith (key))
            return true;
    return false;
}
} // namespace

void zorlin::reknob::perturb (DraftKnobs& knobs, juce::Random& rng, const juce::StringArray& keys, float amount,
                              bool melodic, const KnobLocks& locks)
{
    if (! (amount > 0.0f))
        return;
    // An infinite amount would make a zero move NaN; the largest float
    // already throws every knob against its limits.
    amount = juce::jmin (amount, std::numeric_limits<float>::max());

    for (const auto* p : knobs.all())
    {
        const auto* param = dynamic_cast<const juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        const auto& id = param->paramID;
        if (! movable (p, id) || ! ownedByAny (keys, id) || locks.holds (id))
            continue;

        const auto c = knobs.position (*param);
        float e;
        if (melodic && id.endsWith (".transpose"))
            e = param->convertTo0to1 ((float) melodicSteps[(size_t) rng.nextInt ((int) melodicSteps.size())]);
        else if (melodic && isStepLike (id))
            e = ((float) rng.nextInt (15) + 0.5f) / 15.0f;
        else
            e = c + (2.0f * rng.nextFloat() - 1.0f) * amount;

        const auto range = zorlin::knobRange (id);
        auto v = range.clamp (e);

        // A move the limit swallowed whole goes the other way instead, so a
        // knob parked at its limit still moves.
        if (std::abs (v - c) < 1.0e-7f && std::abs (e - c) > 1.0e-7f)
            v = range.clamp (c - (e - c));

        if (isTranspose (p, id))
            v = param->convertTo0to1 (std::round (param->convertFrom0to1 (v)));

        knobs.moveTo (*param, v);
    }
}

void ZorlinProcessor::perturbKnobs (juce::Random& rng, const juce::StringArray& keys, float amount, bool melodic,
                                    const zorlin::KnobLocks& locks)
{
    zorlin::PatchDraft draft;
    zorlin::DraftKnobs knobs (*this, draft);
    zorlin::reknob::perturb (knobs, rng, keys, amount, melodic, locks);
    apply (draft);
}

juce::String ZorlinProcessor::reknobPatch (int seed)
{
    juce::Random rng (seed);
    // The knobs and keys REKNOB writes go into one draft, read back through
    // it, and reach the live patch in one change at the end.
    zorlin::PatchDraft draft;
    zorlin::DraftKeys draftKeys (*this, draft);
    zorlin::DraftKnobs knobs (*this, draft);
    auto state = draftKeys.tree();

    // Entries that name no module own no knobs.
    juce::StringArray placed;
    for (const auto& [key, slot] : getPlacements())
    {
        juce::ignoreUnused (slot);
        if (indexForKey (key) >= 0)
            placed.add (key);
    }

    const zorlin::KnobLocks locks (state, read (state, keys::rkUseAnimLocks));
    const auto direction = zorlin::generation::resolvedDirection (state);
    const auto keepArrangement = read (state, keys::smartArrangement);

    // What REKNOB never touches: locked knobs, levels (a re-roll must not
    // fall silent or jump in loudness), the audio bays of the utility
    // module, and outside Explore everything that decides the music: pitch,
    // tempo, scale, envelopes and, when the roll composed them, the
    // sequencers' programs.
    std::set<juce::String> excluded;
    for (auto* p : getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        const auto& id = param->paramID;

        const bool locked = movable (p, id) && locks.holds (id);
        const bool utilityAudio = id.startsWith ("mm") && endsWithAny (id, { "3.k1", "3.k2", "4.k1", "4.k2" });
        const bool musical = direction > 0
                             && ((keepArrangement && (id.startsWith ("seq") || id.startsWith ("rot") || id.startsWith ("pen")))
                                 || endsWithAny (id, { ".coarse", ".fine", ".transpose", ".moddest", ".root", ".scale",
                                                       ".quant", ".rate", ".attack", ".decay", ".glide" }));
        if (locked || zorlin::isLevelKnob (id) || utilityAudio || musical)
            excluded.insert (id);
    }
    const zorlin::KnobLocks exclusion (std::move (excluded));

    const auto amount = (float) read (state, keys::rkAmount);
    zorlin::reknob::perturb (knobs, rng, placed, amount, read (state, keys::rkMelodic), exclusion);
    zorlin::smart::relate (knobs, state, zorlin::PatchView (*this), seed, amount, true, exclusion);

    const auto name = read (state, keys::patchName);

    draft.setKey (keys::patchIdea.id().toString(), "reknobbed");
    draft.reanchorAnimation = true;
    apply (draft);
    return name;
}
