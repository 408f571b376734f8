// Songlines, rows 32-47: one authored phrase each on the two-row sequencer
// (layout Sequence) or the circular one (layout OrbitSequence), with a delay
// locked to the phrase's tempo.

#include "library/FactoryRows.h"

namespace presets::rows
{

namespace
{
    // One songline's sequencer and voice settings. root indexes rootNames and scale indexes
    // scaleNames; finishSongline later reads root, scale, steps and rate back from the row.
    struct Songline
    {
        PatchLayout layout;
        int root, scale;
        float rate;
        int steps;
        float glide, timbre, decay;
    };

    constexpr int firstRow = 32;

    // index must be 32-47, since table entry 0 is row 32.
    const Songline& songlineOf (int index)
    {
        static const Songline table[16] {
            { Sequence,      0, 10, 2.8f,  8, 0.04f, 1.8f, 0.5f },
            { Sequence,      7,  1, 3.4f, 16, 0.06f, 2.4f, 0.6f },
            { OrbitSequence, 4, 14, 2.2f,  8, 0.05f, 2.0f, 0.8f },
            { Sequence,      9, 10, 4.2f, 12, 0.0f,  3.5f, 0.25f },
            { OrbitSequence, 2,  5, 1.4f, 12, 0.1f,  1.5f, 1.2f },
            { Sequence,      4,  3, 2.0f,  8, 0.02f, 3.0f, 1.0f },
            { Sequence,     11,  6, 3.0f, 16, 0.07f, 1.2f, 0.45f },
            { OrbitSequence, 0,  1, 1.8f, 10, 0.03f, 2.6f, 0.7f },
            { Sequence,      5,  7, 3.8f, 16, 0.04f, 2.0f, 0.4f },
            { Sequence,      9,  4, 2.6f, 12, 0.08f, 2.8f, 0.55f },
            { OrbitSequence, 3, 11, 3.2f, 12, 0.0f,  4.0f, 0.3f },
            { Sequence,      7,  8, 4.6f, 16, 0.05f, 2.2f, 0.35f },
            { OrbitSequence,10,  2, 2.4f,  9, 0.06f, 1.9f, 0.6f },
            { Sequence,      2, 13, 3.6f, 16, 0.09f, 1.4f, 0.5f },
            { OrbitSequence, 5, 15, 1.6f, 11, 0.12f, 2.1f, 0.9f },
            { Sequence,      0,  1, 2.1f,  8, 0.03f, 2.5f, 0.8f },
        };
        return table[index - firstRow];
    }

    // Indexed by the clamped root 0-11 and scale 0-15 when the idea text is composed.
    const char* const rootNames[12] { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    const char* const scaleNames[16] { "chromatic", "major", "minor", "harmonic minor", "melodic minor", "Dorian",
                                       "Phrygian", "Lydian", "Mixolydian", "Locrian", "major pentatonic",
                                       "minor pentatonic", "blues", "whole-tone", "Hirajoshi", "Phrygian dominant" };

    // The sequencer module a layout plays on. songline writes its values under this prefix, and
    // finishSongline reads them back under the same one.
    juce::String prefixOf (PatchLayout layout)
    {
        return layout == OrbitSequence ? "rotA" : "seqA";
    }
} // namespace

// k & 15 folds any k into 0-15, so the result is always one of the sixteen 16-entry rows.
const int* contour (int k)
{
    static constexpr int shapes[16][16] {
        { 0, 2, 4, -1, 7, 4, 2, -1, 0, 2, 5, 4, 2, -1, 1, 0 },
        { 0, -1, 0, 4, -1, 7, 4, -1, 3, -1, 3, 5, -1, 7, 5, 3 },
        { 0, 4, 7, 4, 2, 5, 9, -1, 3, 7, 10, 7, 2, 5, 4, -1 },
        { 0, 2, 4, 7, 9, 7, 4, 2, 0, -1, 4, -1, 7, 5, 2, -1 },
        { 0, -1, 3, 0, -1, 5, 3, -1, 0, 6, 5, -1, 3, 0, -1, -1 },
        { 0, 2, -1, 4, 6, -1, 4, -1, 1, 3, -1, 5, 7, -1, 3, 1 },
        { 0, 0, 4, -1, 7, 7, 4, -1, 3, 3, 5, -1, 7, 5, 3, -1 },
        { 0, 2, 4, 7, 0, 2, 5, 7, 3, 5, 7, 10, 3, 5, 4, 2 },
        { 7, -1, 5, 4, -1, 2, 0, -1, 4, -1, 2, 1, -1, 0, -1, -1 },
        { 0, 7, -1, 4, 0, -1, 5, 2, 0, 7, 4, -1, 3, 5, -1, 2 },
        { 0, -1, 2, -1, 4, -1, 7, -1, 5, -1, 4, -1, 2, 1, 0, -1 },
        { 0, 4, -1, 7, -1, 4, -1, 2, 3, 5, -1, 7, -1, 5, -1, 3 },
        { 0, 2, 4, -1, 0, 4, -1, 7, 5, -1, 4, 2, 0, -1, 2, -1 },
        { 0, 4, 7, 11, 9, 7, 4, -1, 3, 5, 7, 10, 7, 5, 3, -1 },
        { 0, -1, 0, 2, 4, -1, 7, -1, 3, -1, 5, 4, 2, -1, 1, 0 },
        { 0, 0, -1, 7, 0, -1, 3, 5, -1, 0, 7, -1, 4, 2, -1, -1 },
    };
    return shapes[k & 15];
}

// Builds a songline row: the shared values first, then the layout's sequencer settings and the
// voice's timbre and decay appended after them.
Def songline (int index)
{
    static const ValueList shared {
        { "seqA.run", 1 }, { "seqA.quant", 1 }, { "envA1.mode", 0 }, { "envA1.attack", 0.001f },
        { "envA1.decay", 0.18f }, { "out.lev2", 4.5f },
    };

    const auto& s = songlineOf (index);
    auto row = mk ("Songlines", listing (index).name, s.layout, shared, { { "out.lev3", 6 }, { "out.lev4", 6 } });

    auto set = [&row] (const juce::String& id, float value) { row.values.emplace_back (id, value); };

    // The shared list starts seqA, so Orbit rows append seqA.run 0 after it and start rotA
    // instead.
    if (s.layout == OrbitSequence)
    {
        set ("seqA.run", 0);
        set ("rotA.run", 1);
        set ("rotA.quant", 1);
    }

    const auto p = prefixOf (s.layout);
    set (p + ".root", (float) s.root);
    set (p + ".scale", (float) s.scale);
    set (p + ".rate", s.rate);
    set (p + ".steps", (float) s.steps);
    set (p + ".glide", s.glide);
    set ("osc1.timbre", s.timbre);
    set ("envA1.decay", s.decay);
    return row;
}

// Reads back what songline wrote, under the same prefix, then appends the stages, master level,
// delay tempo, modulation and idea.
void finishSongline (Def& row, int index)
{
    const auto p = prefixOf (row.layout);
    const int stages = row.layout == OrbitSequence ? 12 : 16;
    // Clamped to at least 1, so the u % steps below never divides by zero.
    const int steps = juce::jmax (1, (int) lastValue (row, p + ".steps", 1.0f));
    // Clamped so the name tables and kScaleLen are never indexed out of range.
    const int scale = juce::jlimit (0, 15, (int) lastValue (row, p + ".scale", 0.0f));
    const int root = juce::jlimit (0, 11, (int) lastValue (row, p + ".root", 0.0f));
    const int notes = kScaleLen[scale];
    // index + 5 over rows 32-47 gives 37-52, which mod 16 covers each of the sixteen contours
    // once: row 32 plays contour 5, and row 43 plays contour 0.
    const int* const shape = contour ((index + 5) % 16);

    auto set = [&row] (const juce::String& id, float value) { row.values.emplace_back (id, value); };

    // A phrase shorter than the stage count repeats. 8 steps over 16 stages plays shape entries
    // 0-7 twice, and 10 steps over Orbit's 12 stages plays entries 0 and 1 again on stages 11 and
    // 12. A rest (-1) still gets a voltage, but its play flag is 0.
    for (int u = 0; u < stages; ++u)
    {
        const int d = shape[u % steps];
        set (p + ".s" + juce::String (u + 1), stageVolts (d, notes));
        set (p + ".play" + juce::String (u + 1), d >= 0 ? 1.0f : 0.0f);
    }

    set ("out.master", 4.8f);

    // The phrase steps in eighth notes: r steps a second make r x 30 beats a
    // minute. Single precision, the value the delay's tempo knob then holds.
    const float rate = lastValue (row, p + ".rate", -1.0f);
    // With no rate value the tempo falls back to 60; row 32's rate of 2.8 gives 84.
    row.tempo = rate >= 0.0f ? rate * 30.0f : 60.0f;
    set ("dlyA.sync", 1);
    set ("dlyA.tempo", row.tempo);
    set ("dlyA.divA", 7);
    set ("dlyA.divB", 5);

    // Rows 32, 36, 40 and 44 get a fixed modulation setting on osc1, and the rest set its
    // modulation index to 0.
    if (index % 4 == 0)
    {
        set ("osc1.moddest", 3);
        set ("osc1.modfreq", 390);
        set ("osc1.modindex", 1.3f);
    }
    else
    {
        set ("osc1.moddest", 0);
        set ("osc1.modfreq", 1);
        set ("osc1.modindex", 0);
    }

    // Row 32 reads "Gentle 8-step C major pentatonic phrase on Flight Path, ..." from steps 8,
    // root 0 and scale 10.
    row.idea = "Gentle " + juce::String (steps) + "-step " + rootNames[root] + " " + scaleNames[scale]
             + " phrase on " + (row.layout == OrbitSequence ? "Orbit" : "Flight Path")
             + ", with stereo delay and reverb."
             + " Authored call-and-response contour with rests and tempo-locked echoes.";
}

} // namespace presets::rows
