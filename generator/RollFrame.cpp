#include "generator/GenerationSettings.h"
#include "generator/Phrase.h"
#include "generator/Roll.h"
#include "generator/ShuffleBag.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorlin::roll
{
namespace
{
    namespace keys = generation::keys;
    using generation::read;

    // Only the tempo roll draws from this generator, so a change in how many
    // draws the rest of a roll makes never moves the tempo.
    constexpr int tempoTag = 0x515658; // "QVX"

    // The scales a melodic roll picks its key from: major, the minors,
    // dorian, mixolydian and the two pentatonics.
    constexpr std::array<int, 7> keyScales { 1, 2, 3, 5, 8, 10, 11 };

    void clearModules (Roll& r)
    {
        // The random sources and loop recorders start afresh, and every knob
        // returns to its default and saves as its default does, so the same
        // seed saves the same patch whatever was loaded before.
        r.draft.clearRandomAndLoops = true;
        r.knobs.allToDefaults();
    }

    void rollTempo (Roll& r)
    {
        const auto& signals = r.processor.signals;
        const float followed = signals.clockFollow.load() ? signals.clockBpm.load() : 0.0f;
        const float clock = std::isfinite (followed) ? followed : 0.0f;

        // Seeded with the tag in 32 bits and sign-extended, as juce::Random
        // takes an int.
        juce::Random tempoRng ((juce::int64) (r.seed ^ tempoTag));

        // The user's range, narrowed to the style's window for melodic
        // directions when the two meet; the patch's own keys stay untouched.
        juce::ValueTree range ("TEMPO");
        for (const auto* key : { keys::soundTempoMin.name, keys::soundTempoMax.name, keys::generationTempo.name })
            if (r.state.hasProperty (key))
                range.setProperty (key, r.state[key], nullptr);

        const auto a = read (r.state, keys::soundTempoMin);
        const auto b = read (r.state, keys::soundTempoMax);
        const auto& style = music::palettes[(size_t) r.palette];
        const auto lo = juce::jmax (juce::jmin (a, b), style.tempoMin);
        const auto hi = juce::jmin (juce::jmax (a, b), style.tempoMax);
        if (r.melodic && lo <= hi)
        {
            range.setProperty (keys::soundTempoMin.id(), lo, nullptr);
            range.setProperty (keys::soundTempoMax.id(), hi, nullptr);
        }

        r.tempo = clock > 0.0f ? clock : (float) generation::rollTempo (range, tempoRng);

        const double written = r.direction > 0 ? (double) r.tempo : 0.0;
        r.state.setProperty (keys::lastSoundDirection.id(), r.direction, nullptr);
        // The modules' tempo follows the key when the draft is applied; an
        // unchanged key is written again so that it does.
        const juce::var tempoKey (written);
        const bool unchanged = r.state[keys::generationTempo.id()].equalsWithSameType (tempoKey);
        r.state.setProperty (keys::generationTempo.id(), tempoKey, nullptr);
        if (unchanged)
            r.draft.setKey (keys::generationTempo.id().toString(), tempoKey);
    }

    void drawRhythm (Roll& r)
    {
        if (! r.rhythmic)
            return;

        r.rhythmKit = smart::drawBag (r.state, r.rng, "rhythmKitBag", "rhythmKit", (int) music::rhythmKits.size());
        if (r.direction == 2)
        {
            r.rhythmScene = smart::drawBag (r.state, r.rng, "rhythmSceneBag", "rhythmScene", (int) music::rhythmScenes.size());
            const auto& scene = music::rhythmScenes[(size_t) r.rhythmScene];
            r.sceneLayers = juce::jlimit (1, 12, scene.layers + r.rng.nextInt (3) - 1);
            r.sceneShift = scene.shift + r.rng.nextInt (4);
        }
        r.rhythmColour = smart::drawBag (r.state, r.rng, "rhythmColourBag", "rhythmColour", 8);
        // Harsh colours leave the noise module out: it would bury the kit.
        r.noiseAllowed = r.rhythmColour < 3;
    }

    void drawKey (Roll& r)
    {
        if (! r.melodic || ! read (r.state, keys::soundVaryKeyScale))
            return;

        const auto storedRoot = read (r.state, keys::soundRoot);
        const auto storedScale = read (r.state, keys::soundScale);

        auto root = r.rng.nextInt (12);
        auto scale = keyScales[(size_t) r.rng.nextInt ((int) keyScales.size())];

        // The next roll always moves away from the last key and scale.
        if (root == storedRoot)
            root = (storedRoot + 1 + r.rng.nextInt (11)) % 12;
        if (scale == storedScale)
        {
            const auto at = (int) (std::find (keyScales.begin(), keyScales.end(), storedScale) - keyScales.begin());
            scale = keyScales[(size_t) ((at + 1 + r.rng.nextInt (6)) % 7)];
        }

        r.state.setProperty (keys::soundRoot.id(), root, nullptr);
        r.state.setProperty (keys::soundScale.id(), scale, nullptr);
    }
} // namespace

void openRoll (Roll& r)
{
    auto& p = r.processor;
    auto& state = r.state;

    // Before anything changes: every bay must end on another type.
    r.utilityBays = utilityPatching::snapshot (p);

    r.locks = r.repatch ? KnobLocks (state, read (state, keys::rpUseAnimLocks))
                        : KnobLocks (knobOptOut::excluded());

    for (const auto* obsolete : { "randSmart", "rpSmart", "rkSmart" })
        state.removeProperty (obsolete, nullptr);

    // Both modes start from a patch without cables.
    r.draft.cables.emplace();

    if (! r.repatch)
        clearModules (r);

    r.rpAllOsc = read (state, keys::rpAllOsc);
    r.rpAllModules = read (state, keys::rpAllModules);
    // A chance: every use compares it with a draw in 0..1, so a stored value
    // beyond that range acts as its nearest end.
    r.melodicChance = read (state, keys::rpMelodicRandom) ? r.rng.nextFloat()
                                                          : (float) juce::jlimit (0.0, 1.0, read (state, keys::rpMelodic));

    r.direction = generation::direction (state);
    if (r.direction == 4)
        r.direction = r.rng.nextInt (4);
    r.melodic = r.direction == 1 || r.direction == 3;
    r.rhythmic = r.direction == 2 || r.direction == 3;

    // Melodic + Rhythmic draws from every style; only Rhythmic keeps to the
    // rhythmic ones.
    r.palette = r.direction > 0 ? music::select (state, r.rng, r.direction == 2) : 2;

    rollTempo (r);
    drawRhythm (r);
    drawKey (r);

    r.voiceCharacter = r.direction > 0 ? smart::drawBag (state, r.rng, "voiceBag", "voiceCharacter", 6)
                                       : r.rng.nextInt (6);

    state.setProperty (keys::smartArrangement.id(), r.direction > 0, nullptr);
    if (r.repatch)
    {
        r.useMidi = read (state, keys::rpMidi);
        r.reverbAllowed = read (state, keys::rpReverb);
        r.delayAllowed = read (state, keys::rpDelay);
    }
    else
    {
        r.useMidi = read (state, keys::randomMidi);
        r.reverbAllowed = read (state, keys::randReverb);
        r.delayAllowed = read (state, keys::randDelay);
    }

    r.caseVary = read (state, keys::randCaseVary);
    r.patchMin = read (state, keys::randPatchMin);
    r.patchMax = read (state, keys::randPatchMax);
    if (r.repatch)
    {
        r.densityRandom = read (state, keys::rpDensityRandom);
        r.repatchDensity = read (state, keys::rpDensity);
    }
    r.caseMin = read (state, keys::randCaseMin);
    r.caseMax = read (state, keys::randCaseMax);

    const auto& all = recipes();
    r.recipe = &all[(size_t) r.rng.nextInt ((int) all.size())];
}

} // namespace zorlin::roll

juce::String ZorlinProcessor::randomizePatch (int seed, bool repatch)
{
    zorlin::roll::Roll roll (*this, seed, repatch);
    zorlin::roll::openRoll (roll);
    zorlin::roll::buildRack (roll);
    zorlin::roll::setUpModules (roll);
    zorlin::roll::wireVoices (roll);
    return zorlin::roll::finishRoll (roll);
}
