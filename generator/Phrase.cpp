/*
 * Picks the style of a roll and draws that style's melody, bass line, harmony and groove from the
 * music tables. select takes the fixed soundPalette when it is in range and otherwise draws a
 * style from a shuffle bag kept in the state tree, then writes the result as lastPalette. compose
 * then draws four table indices in a fixed order, each from a bag named after the style, and
 * copies the matching rows into a Phrase. Both functions draw from the caller's rng and write into
 * the state tree they are given.
 */
#include "generator/Phrase.h"

#include "generator/GenerationSettings.h"
#include "generator/MusicTables.h"
#include "generator/ShuffleBag.h"

namespace zorlin::music
{
namespace
{
    // Steps written as digits, one scale degree each.
    template <size_t N>
    void readDegrees (const char* digits, std::array<int, N>& steps, size_t count)
    {
        // Reads only the first count characters, so count must not exceed N or the length of the
        // digit string; nothing here checks either limit.
        for (size_t i = 0; i < count; ++i)
            steps[i] = digits[i] - '0';
    }

    // "motifBag" + 2 -> "motifBag2": every style keeps its own bags.
    juce::Identifier styleKey (const char* name, int palette)
    {
        return juce::String (name) + juce::String (palette);
    }
} // namespace

int select (juce::ValueTree state, juce::Random& rng, bool rhythmic)
{
    auto palette = generation::read (state, generation::keys::soundPalette);
    // Any stored value outside 0..size-1, for example -1, means draw. The rhythmic branch draws a
    // position in rhythmicPalettes and maps it to a style number, and it keeps its own last-drawn
    // key.
    if (palette < 0 || palette >= (int) palettes.size())
        palette = rhythmic ? rhythmicPalettes[(size_t) smart::drawBag (state, rng, "rhythmPaletteBag", "lastRhythmPalette",
                                                                        (int) rhythmicPalettes.size())]
                           : smart::drawBag (state, rng, "paletteBag", generation::keys::lastPalette.id(),
                                             (int) palettes.size());

    // Written even when the style came from the fixed setting, so lastPalette always names the
    // style of the latest roll.
    state.setProperty (generation::keys::lastPalette.id(), palette, nullptr);
    return palette;
}

Phrase compose (juce::ValueTree state, juce::Random& rng, int palette)
{
    jassert (palette >= 0 && palette < (int) palettes.size());
    const auto p = (size_t) palette;
    constexpr int melodicStyle = 2;
    // Motif indices 0..15 pick rows of this style's table. For the melodic style, higher indices
    // pick composed scores, so motif 20 reads composed score 4.
    const auto motifCount = palette == melodicStyle ? 16 + (int) smart::composedScores.size() : 16;

    Phrase phrase;
    // The four draws share one rng. Changing their order changes every later draw, so a given seed
    // would compose a different phrase.
    phrase.motif = smart::drawBag (state, rng, styleKey ("motifBag", palette), styleKey ("lastMotif", palette), motifCount);
    const auto bass = smart::drawBag (state, rng, styleKey ("bassBag", palette), styleKey ("lastBass", palette), 8);
    const auto harmony = smart::drawBag (state, rng, styleKey ("harmonyBag", palette), styleKey ("lastHarmony", palette), 4);
    phrase.grooveIndex = smart::drawBag (state, rng, styleKey ("grooveBag", palette), styleKey ("lastGroove", palette), 8);

    if (phrase.motif < 16)
    {
        // A table motif fills all 16 steps straight from its 16 digits.
        readDegrees (motifs[p][(size_t) phrase.motif], phrase.melody, 16);
    }
    else
    {
        // A composed melody has 8 steps; the 16-step row plays it twice.
        readDegrees (smart::composedScores[(size_t) phrase.motif - 16], phrase.melody, 8);
        for (size_t i = 8; i < 16; ++i)
            phrase.melody[i] = phrase.melody[i - 8];
    }

    // The bass index was drawn from an 8-entry bag, which matches the 8-step bass row.
    readDegrees (bassLines[p][(size_t) bass], phrase.bass, 8);
    phrase.harmony = harmonies[p][(size_t) harmony];
    phrase.groove = grooves[p][(size_t) phrase.grooveIndex];
    return phrase;
}

} // namespace zorlin::music
