// The musical tables against their written form: digests of their texts and
// sums of their number columns catch a slip in any single entry, and the
// ranges below catch entries that no step could play.

#include "generator/MusicTables.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace music = zorlin::music;

namespace
{
// Hex digest of the text's UTF-8 bytes. A change to any character, to the order or to the length
// gives a different digest, and each expectation below relies on that.
juce::String sha256 (const juce::String& text)
{
    return juce::SHA256 (text.toUTF8()).toHexString();
}

// Every groove comes out as exactly 16 uppercase digits, so the joined text has fixed boundaries:
// 0xFF becomes 00000000000000FF.
juce::String hex (std::uint64_t value)
{
    return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 16).toUpperCase();
}

// Adds whatever the field returns as a double, so int and float columns share one routine. Float
// entries bring their own rounding, which the tolerance in NumberColumnsAddUp absorbs.
template <typename Rows, typename Field>
double sum (const Rows& rows, Field field)
{
    double total = 0;
    for (const auto& row : rows)
        total += (double) field (row);
    return total;
}

// True only when the text has exactly length characters and each is a digit from 0 up to highest.
// With length 4 and highest '3', 0123 passes, while 0128 and 012 fail.
bool digitsIn (const char* text, size_t length, char highest)
{
    const juce::String s (text);
    if ((size_t) s.length() != length)
        return false;
    for (auto c : s)
        if (c < '0' || c > highest)
            return false;
    return true;
}

// Flattens every scene's voices, scene by scene in table order, so they can be summed, named and
// range-checked as one column. That order feeds the names digest.
std::vector<music::DrumVoice> sceneVoices()
{
    std::vector<music::DrumVoice> voices;
    for (const auto& scene : music::rhythmScenes)
        voices.insert (voices.end(), scene.voices.begin(), scene.voices.end());
    return voices;
}
} // namespace

TEST (MusicTables, TextsMatchTheirDigests)
{
    juce::String motifs, composed, bass, harmonies, grooves;
    // Every table is walked palette by palette in one fixed order, so swapping two different
    // entries changes the text even when the set of entries stays the same.
    for (size_t p = 0; p < 12; ++p)
    {
        for (auto* motif : music::motifs[p])
            motifs << motif;
        for (auto* line : music::bassLines[p])
            bass << line;
        for (const auto& harmony : music::harmonies[p])
            for (auto degree : harmony)
                harmonies << degree;
        for (auto groove : music::grooves[p])
            grooves << hex (groove);
    }
    for (auto* melody : zorlin::smart::composedScores)
        composed << melody;

    // Names are joined with a bar before hashing, so a character moved from one name into its
    // neighbour still changes the text.
    juce::StringArray names;
    for (const auto& p : music::palettes)
        names.add (p.name);
    for (const auto& v : music::drumVoices)
        names.add (v.name);
    for (const auto& k : music::rhythmKits)
        names.add (k.name);
    for (const auto& s : music::rhythmScenes)
        names.add (s.name);
    for (const auto& v : sceneVoices())
        names.add (v.name);
    // ASSERT ends the test here, so an entry added to or dropped from these tables is reported as
    // a count rather than only as a digest mismatch.
    ASSERT_EQ (names.size(), 64);

    EXPECT_EQ (sha256 (motifs), "af0adde3c5600f249a1be8fedab952b6f0bf5e508748935596c5b2e36ce8e356");
    EXPECT_EQ (sha256 (composed), "6508c922b5e6016455a30a22c36b479ffe63acd7d701219c3a56c722b79c4137");
    EXPECT_EQ (sha256 (bass), "c801df4a9eafc228929de47f2c34d50a79c1329574a29f1b64d9c75275e0582a");
    EXPECT_EQ (sha256 (harmonies), "9551ed52b6a0050e48847f9d895d10de7c7aa6ed0a7557bb532b4d542e45415b");
    EXPECT_EQ (sha256 (grooves), "78e94cc90ad8afc93496e1beb3151c251b836dc426bdda73b6546da5103e1b14");
    EXPECT_EQ (sha256 (names.joinIntoString ("|")), "bd551deb8d56b1520f1d4077f0ac361c42d524b8dc89917d849f685487fda56f");
}

TEST (MusicTables, NumberColumnsAddUp)
{
    using P = music::Palette;
    using V = music::DrumVoice;
    const auto& palettes = music::palettes;
    const auto scenes = sceneVoices();

    struct Case { const char* column; double total, expected; };
    const Case cases[] {
        { "palettes tempoMin", sum (palettes, [] (const P& p) { return p.tempoMin; }), 1089 },
        { "palettes tempoMax", sum (palettes, [] (const P& p) { return p.tempoMax; }), 1551 },
        { "palettes gate", sum (palettes, [] (const P& p) { return p.gate; }), 696 },
        { "palettes modFreq", sum (palettes, [] (const P& p) { return p.modFreq; }), 944.56 },
        { "palettes reverbDecay", sum (palettes, [] (const P& p) { return p.reverbDecay; }), 29.1 },
        { "drum voices freq", sum (music::drumVoices, [] (const V& v) { return v.freq; }), 4385.878 },
        { "drum voices decay", sum (music::drumVoices, [] (const V& v) { return v.decay; }), 2.74 },
        { "drum voices transpose", sum (music::drumVoices, [] (const V& v) { return v.transpose; }), -12 },
        { "scene voices freq", sum (scenes, [] (const V& v) { return v.freq; }), 9377 },
        { "scene voices modRatio", sum (scenes, [] (const V& v) { return v.modRatio; }), 20.4979 },
        { "scene voices decay", sum (scenes, [] (const V& v) { return v.decay; }), 27.143 },
        { "scenes level", sum (music::rhythmScenes, [] (const auto& s) { return s.level; }), 1.57 },
        { "scenes delayFeedback", sum (music::rhythmScenes, [] (const auto& s) { return s.delayFeedback; }), 2.3 },
        { "kits level", sum (music::rhythmKits, [] (const auto& k) { return k.level; }), 0.97 },
    };
    // The tolerance is relative with a floor. 4385.878 allows about 0.44, -12 allows 0.0012, and
    // 0.97 allows 0.0001 because the scale never drops below 1.
    for (const auto& c : cases)
        EXPECT_NEAR (c.total, c.expected, 1e-4 * std::max (1.0, std::abs (c.expected))) << c.column;

    // These are pinned entry by entry, since reordering entries leaves every sum unchanged. The
    // same seven palettes are what the rhythmic bag in PhraseTest yields.
    EXPECT_EQ (juce::String (music::rhythmKits[0].name), "Hand drums");
    EXPECT_EQ (music::rhythmKits[0].voices, (std::array<int, 6> { 2, 3, 6, 4, 5, 8 }));
    EXPECT_EQ (music::rhythmicPalettes, (std::array<int, 7> { 4, 5, 7, 8, 9, 10, 11 }));
}

TEST (MusicTables, EveryEntryIsPlayable)
{
    for (size_t p = 0; p < 12; ++p)
    {
        const auto& palette = music::palettes[p];
        EXPECT_LT (palette.tempoMin, palette.tempoMax) << palette.name;
        for (auto* motif : music::motifs[p])
            EXPECT_TRUE (digitsIn (motif, 16, '7')) << motif;
        for (auto* line : music::bassLines[p])
            EXPECT_TRUE (digitsIn (line, 8, '7')) << line;
        for (const auto& harmony : music::harmonies[p])
            for (auto degree : harmony)
                EXPECT_TRUE (degree >= 0 && degree <= 7);
    }
    for (auto* melody : zorlin::smart::composedScores)
        EXPECT_TRUE (digitsIn (melody, 8, '5')) << melody;

    // Kit voices are indices into drumVoices and must fall inside it.
    for (const auto& kit : music::rhythmKits)
        for (auto voice : kit.voices)
            EXPECT_TRUE (voice >= 0 && voice < (int) music::drumVoices.size()) << kit.name;

    // Scene voices and the shared drum voices face one rule: lane 0 to 2, and positive frequency,
    // decay and attack.
    auto voices = sceneVoices();
    voices.insert (voices.end(), music::drumVoices.begin(), music::drumVoices.end());
    for (const auto& v : voices)
    {
        EXPECT_TRUE (v.lane >= 0 && v.lane <= 2) << v.name;
        EXPECT_TRUE (v.freq > 0 && v.decay > 0 && v.attack > 0) << v.name;
    }
}
