/*
 * Holds the mutable palette that painters read and the tables it is filled from: seventeen panel
 * finishes and seven cable schemes. applyTheme copies one finish row into the colours, derives the
 * panel and cap colours from it, then calls applyCableWay so the cables follow the scheme in
 * force. applyCableWay on its own replaces only the six cable colours. auroraStep overwrites five
 * colours with drifting hues on each call, and the next applyTheme puts the finish's own values
 * back. gThemeGen counts applyTheme calls so cached surfaces can tell the palette changed.
 */
#include "editor/Palette.h"

#include <cmath>

namespace zorlin
{
namespace colours
{
    // Start-up values: the first finish, with its derived colours as a fresh
    // start shows them before any finish was applied.
    juce::Colour panel { 0xffd6d5d0 };
    juce::Colour panelHi { 0xffdedcd7 };
    juce::Colour panelLo { 0xffc7c6c1 };
    juce::Colour panelEdge { 0xff8f8f8a };
    juce::Colour cabinet { 0xff2b2018 };
    juce::Colour text { 0xff17171a };
    juce::Colour textDim { 0xff45454a };
    juce::Colour boxLine { 0xff232326 };
    juce::Colour accent { 0xff3d72b4 };
    juce::Colour headerLight { 0xffe9e7e1 };
    juce::Colour knobBlue { 0xff3d72b4 };
    juce::Colour jackOrange { 0xffd0802e };
    juce::Colour capRed { 0xffb43a32 };
    juce::Colour capBlue { 0xff3d72b4 };
    juce::Colour capCream { 0xffd8d2c0 };
    juce::Colour capBlack { 0xff232326 };
    // A cable's colour slot 0..5 indexes this array; these six equal finish 0's cable row, which
    // is also scheme 1's.
    std::array<juce::Colour, 6> cables { juce::Colour (0xffcf8a3b), juce::Colour (0xff4a7fc1), juce::Colour (0xffc14a42),
                                         juce::Colour (0xff5f9e6e), juce::Colour (0xffd4c05a), juce::Colour (0xff9a9aa2) };
} // namespace colours

// Starts at finish 0, the row the start-up colours were taken from, so the index and the palette
// agree before any applyTheme.
int gThemeIndex = 0;
// Scheme 0 is "Match the finish", so until a scheme is chosen the cables follow whichever finish
// is current.
int gCableWay = 0;
// Replaced by the finish row's own gloss on every applyTheme.
float gGloss = 0.35f;
int gSurface = 0;
// Only applyTheme increments it, once per call, even when the same finish is applied again.
int gThemeGen = 0;
// Kept in 0..1 by frac in auroraStep.
float gAuroraPhase = 0.0f;

namespace
{
    // The tables are written as RRGGBB; every finish colour is opaque.
    constexpr juce::uint32 rgb (juce::uint32 v) { return 0xff000000u | v; }

    // The arguments take gloss and surface before header, knob, jack and capBlue, but the returned
    // aggregate puts them last, in ThemeDef's member order; the column comment in themeDefs
    // follows this argument order.
    constexpr ThemeDef finish (const char* name,
                               juce::uint32 hi, juce::uint32 lo, juce::uint32 edge, juce::uint32 cab,
                               juce::uint32 text, juce::uint32 dim, juce::uint32 line, juce::uint32 accent,
                               float gloss, int surface,
                               juce::uint32 header, juce::uint32 knob, juce::uint32 jack, juce::uint32 capBlue,
                               std::array<juce::uint32, 6> c)
    {
        // Aggregate order must match ThemeDef exactly: nearly all fields are juce::uint32, so
        // reordering the struct would compile and silently swap colours.
        return { name, rgb (hi), rgb (lo), rgb (edge), rgb (cab), rgb (text), rgb (dim), rgb (line), rgb (accent),
                 rgb (header), rgb (knob), rgb (jack), rgb (capBlue),
                 { rgb (c[0]), rgb (c[1]), rgb (c[2]), rgb (c[3]), rgb (c[4]), rgb (c[5]) },
                 gloss, surface };
    }

    // Builds a scheme row the same way, making each of the six colours opaque.
    constexpr CableWayDef scheme (const char* name, std::array<juce::uint32, 6> c)
    {
        return { name, { rgb (c[0]), rgb (c[1]), rgb (c[2]), rgb (c[3]), rgb (c[4]), rgb (c[5]) } };
    }

    // Fractional part in 0..1, also for negative input: frac (-0.25f) is 0.75f.
    float frac (float x) { return x - std::floor (x); }
} // namespace

// Built on the first call and shared afterwards. There is no panel column: applyTheme derives the
// panel colour from panelHi and panelLo.
const std::array<ThemeDef, numThemes>& themeDefs()
{
    //                     panelHi   panelLo   edge      cabinet   text      textDim   boxLine   accent   gloss surf  header    knobBlue  jack      capBlue   cables
    static const std::array<ThemeDef, numThemes> table {
        finish ("Spaceship Silver", 0xdedcd7, 0xc7c6c1, 0x8f8f8a, 0x2b2018, 0x17171a, 0x45454a, 0x232326, 0x3d72b4, 0.34f, 0, 0xe9e7e1, 0x3d72b4, 0xd0802e, 0x3d72b4, { 0xcf8a3b, 0x4a7fc1, 0xc14a42, 0x5f9e6e, 0xd4c05a, 0x9a9aa2 }),
        finish ("Midnight",         0x16161a, 0x0c0c0f, 0x36363e, 0x141210, 0xe8e6e0, 0x9a98a0, 0xc9c9cf, 0x5a8fd6, 0.28f, 0, 0xe9e7e1, 0x3a4a5e, 0xd0802e, 0x4a6f9e, { 0xb87333, 0x5a8fd6, 0xa04a58, 0x4a9a7a, 0xc0a860, 0x8a8a96 }),
        finish ("Sunburst",         0xe8dcc4, 0xd8c8a8, 0x9a8a6e, 0x3a2418, 0x2e2418, 0x6a5a44, 0x3a2e1e, 0xc05a28, 0.40f, 0, 0xf0e6d2, 0xc05a28, 0x8a3a2a, 0x8a6a3a, { 0x8a3a2a, 0xc05a28, 0xd8a848, 0x6a5a44, 0x9a7a4a, 0x4a3a28 }),
        finish ("Neon",             0x1a1430, 0x120e24, 0x3a2e5e, 0x0a0816, 0xe8e0ff, 0x9a8ac0, 0xff4ad0, 0x2ee6d6, 0.55f, 0, 0xe8e0ff, 0xd63ab8, 0x2ee6d6, 0x7a5aff, { 0xff4ad0, 0x2ee6d6, 0x7a5aff, 0xff9a2e, 0x5aff8a, 0xe8e0ff }),
        finish ("Blueprint",        0x1e3a5e, 0x16304e, 0x4a6a92, 0x10202e, 0xe6eef8, 0xa8c0d8, 0xffffff, 0xffffff, 0.16f, 0, 0xe6eef8, 0xdce8f4, 0xe8b83a, 0x88aacc, { 0xffffff, 0xe8b83a, 0x88aacc, 0xdce8f4, 0xb0c8e0, 0x6a8ab2 }),
        finish ("Aurora",           0x121418, 0x0b0d10, 0x34383e, 0x0e100e, 0xe6ece6, 0x96a09a, 0xbcc8c0, 0x40d0a0, 0.44f, 0, 0xe6ece6, 0x40d0a0, 0xd0a040, 0x50b090, { 0x40d0a0, 0x50b0d0, 0x9a70d0, 0xd0a040, 0x70d060, 0xbcc8c0 }),
        finish ("Chrome",           0xf2f4f7, 0xc2c8d2, 0x70767f, 0x1b1e22, 0x14161a, 0x53585f, 0x20242a, 0x2f6ea8, 1.00f, 0, 0xf0f3f7, 0xb9c2cd, 0x8894a2, 0x6f8296, { 0x1f3a6b, 0x8c2732, 0x1f5c46, 0x2b2f36, 0xc06a1a, 0x5c2f6b }),
        finish ("Brass",            0xf0dca8, 0xc9a54e, 0x8a6a24, 0x2a1e10, 0x2a2008, 0x6d5a24, 0x3a2c10, 0xb8862c, 0.94f, 0, 0xf4e6bc, 0xd8b258, 0x9a6a1e, 0x8f7028, { 0x164a5e, 0x7a1f2c, 0x23303f, 0x2f6b52, 0xf2e6c8, 0x4a2360 }),
        finish ("Copper",           0xe8b898, 0xb4643c, 0x7d3e22, 0x251409, 0x2b1608, 0x6f4024, 0x35190c, 0xa8532a, 0.86f, 0, 0xf2d2ba, 0xc07048, 0x8a3c18, 0x8f5030, { 0x12525e, 0x1d2f5c, 0xf0e2d2, 0x2a2622, 0x2f6b45, 0x6b2246 }),
        finish ("Carbon",           0x2a2c30, 0x17181b, 0x45484e, 0x0d0e10, 0xe4e6ea, 0x9195a0, 0xb8bcc4, 0xe23c3c, 0.62f, 0, 0xe4e6ea, 0x3c3f46, 0xe23c3c, 0x5a5f68, { 0xe23c3c, 0x5a5f68, 0x8a8f98, 0xc0c4cc, 0x9a3030, 0x70757e }),
        finish ("Sea Foam",         0xdff0e8, 0xb6d8c9, 0x6f9486, 0x14302a, 0x123028, 0x466a5e, 0x1e4038, 0x2f8f78, 0.38f, 0, 0xe6f4ee, 0x2f8f78, 0xcf7a4a, 0x4fa890, { 0xc4502f, 0x1f3f6b, 0x6b2a5c, 0xb8862c, 0x26302e, 0x186054 }),
        finish ("Oxblood",          0x4a1e22, 0x2e1114, 0x6d3238, 0x180a0c, 0xf0dcd8, 0xb08c88, 0xdcc0bc, 0xd8a24a, 0.50f, 0, 0xf0dcd8, 0x8a2f36, 0xd8a24a, 0x9a4a50, { 0xd8a24a, 0x8a2f36, 0xc07a80, 0x6a2228, 0xe0c090, 0x44161a }),
        finish ("Saucer Chrome",    0xe6ecf2, 0xb8c6d4, 0x7a8a9a, 0x12161c, 0x10161c, 0x3a4652, 0x1c2229, 0x36c8e0, 0.95f, 2, 0xf0f6fc, 0x5a7f9e, 0x36c8e0, 0x7fa8c8, { 0x36c8e0, 0xb44ae0, 0x7fe0c0, 0xe0a83a, 0x6a7f9e, 0xe6ecf2 }),
        finish ("Hull Plating",     0x33383d, 0x212529, 0x4d545c, 0x0e1013, 0xd8dee4, 0x8b939c, 0xb4bcc4, 0xe08a2e, 0.30f, 1, 0xd8dee4, 0x566068, 0xe08a2e, 0x5f7a8c, { 0xe08a2e, 0x5f7a8c, 0xa8503c, 0x4f8a6a, 0xb4a04c, 0x7a828a }),
        finish ("Xenoglyph",        0x1b2b26, 0x101d19, 0x33564c, 0x070d0b, 0xc8e8d8, 0x7fa294, 0xa8c8b8, 0x58e0a0, 0.22f, 3, 0xc8e8d8, 0x2f5a4a, 0x58e0a0, 0x3f7a68, { 0x58e0a0, 0xe0d06a, 0x3f9a7a, 0xb46ae0, 0x88c4a8, 0x2a4a3e }),
        finish ("Reactor Core",     0x14151f, 0x0a0a11, 0x2e3350, 0x05050a, 0xe4e6f8, 0x9098c0, 0xc0c6e8, 0x3affd0, 0.55f, 4, 0xe4e6f8, 0x262c48, 0xff4a9e, 0x4a5a90, { 0x3affd0, 0xff4a9e, 0x6a8aff, 0xffd23a, 0xb46aff, 0x8090c0 }),
        finish ("Abduction Beam",   0x101a10, 0x08110a, 0x2a4a2a, 0x040804, 0xd8f8c8, 0x8ab080, 0xb8d8a8, 0x8fff3a, 0.42f, 4, 0xd8f8c8, 0x2a4420, 0x8fff3a, 0x4a7a34, { 0x8fff3a, 0xd8ff8a, 0x4a9a2a, 0xe0e04a, 0x9ac878, 0x2e4a24 }),
    };
    // The reference stays valid for the rest of the program.
    return table;
}

const std::array<CableWayDef, numCableWays>& cableWays()
{
    // Row 0 carries an empty colour list that is never read, because applyCableWay takes the
    // finish's cables for index 0.
    static const std::array<CableWayDef, numCableWays> table {
        CableWayDef { "Match the finish", {} },
        scheme ("Classic bananas", { 0xcf8a3b, 0x4a7fc1, 0xc14a42, 0x5f9e6e, 0xd4c05a, 0x9a9aa2 }),
        scheme ("Studio blacks",   { 0x2e2e32, 0x4a4a50, 0x1c1c20, 0x5e5e66, 0x38383e, 0x26262a }),
        scheme ("Highlighter",     { 0xff3ea5, 0x2ee6d6, 0xb4ff3a, 0xff9a2e, 0x7a5aff, 0xffe83a }),
        scheme ("Pastel",          { 0xf2a9c4, 0xa9d8f2, 0xc6e8b0, 0xf6d9a0, 0xcbb8ea, 0xf0ece0 }),
        scheme ("Signal Core",     { 0xb03a2e, 0x1f6f4a, 0xcf9b1a, 0x2a4f8a, 0x6a4a2a, 0xe4e0d4 }),
        scheme ("Copper + ice",    { 0xb87333, 0xcfe8ff, 0x8a4f22, 0x9fd4f0, 0xe0a074, 0x6f97ad }),
    };
    return table;
}

// Out-of-range input is clamped rather than rejected: -3 becomes finish 0 and 40 becomes finish
// 16.
void applyTheme (int finishIndex)
{
    namespace c = colours;

    // Must be written before the applyCableWay call below, which reads it when scheme 0 is in
    // force.
    gThemeIndex = juce::jlimit (0, numThemes - 1, finishIndex);
    const auto& row = themeDefs()[(size_t) gThemeIndex];

    c::panelHi = juce::Colour (row.panelHi);
    c::panelLo = juce::Colour (row.panelLo);
    // The box background sits halfway between the two panel tones of the row.
    c::panel = c::panelHi.interpolatedWith (c::panelLo, 0.5f);
    c::panelEdge = juce::Colour (row.panelEdge);
    c::cabinet = juce::Colour (row.cabinet);
    c::text = juce::Colour (row.text);
    c::textDim = juce::Colour (row.textDim);
    c::boxLine = juce::Colour (row.boxLine);
    c::accent = juce::Colour (row.accent);
    c::headerLight = juce::Colour (row.headerLight);
    c::knobBlue = juce::Colour (row.knobBlue);
    c::jackOrange = juce::Colour (row.jackOrange);
    c::capBlue = juce::Colour (row.capBlue);

    // The scheme in force decides the cable colours (its own, or this
    // finish's when it is "Match the finish").
    applyCableWay (gCableWay);

    // The cap colours are derived after jackOrange, headerLight and boxLine have their new values.
    // capRed moves 45% of the way from the finish's jack colour toward a fixed red, so it partly
    // follows each finish.
    c::capRed = c::jackOrange.interpolatedWith (juce::Colour (0xffb43a32), 0.45f);
    c::capCream = c::headerLight.darker (0.18f);
    c::capBlack = c::boxLine.darker (0.35f);

    // Gloss and surface style come straight from the row; the generation is bumped last, once
    // every colour has been written.
    gGloss = row.gloss;
    gSurface = row.surface;
    ++gThemeGen;
}

void applyCableWay (int schemeIndex)
{
    // Clamped like the finish index; gThemeIndex is clamped again where it is read, so a stray
    // value in it cannot index past the finish table.
    gCableWay = juce::jlimit (0, numCableWays - 1, schemeIndex);

    // "Match the finish" must show the colours a saved patch reloads with,
    // so the finish's own colours come back at once, not at the next finish.
    const auto& source = gCableWay == 0 ? themeDefs()[(size_t) juce::jlimit (0, numThemes - 1, gThemeIndex)].cables
                                        : cableWays()[(size_t) gCableWay].cables;
    // All six slots are overwritten, so no colour from the previous scheme survives.
    for (size_t i = 0; i < colours::cables.size(); ++i)
        colours::cables[i] = juce::Colour (source[i]);
}

// Advances the phase by 1/720 per call, giving 720 calls per cycle: 24 s at 30 calls per second.
// It does not bump gThemeGen and leaves capRed, capCream and capBlack as applyTheme derived them.
void auroraStep()
{
    namespace c = colours;

    gAuroraPhase = frac (gAuroraPhase + 1.0f / 720.0f);

    // A sine keeps the hue between 0.14 and 0.58: green through cyan to
    // blue and back, never into the reds of the jacks.
    const auto h = frac (0.36f + 0.22f * std::sin (juce::MathConstants<float>::twoPi * gAuroraPhase));
    // The accent sits 0.14 further round the hue circle: when h is 0.58, h2 is 0.72.
    const auto h2 = frac (h + 0.14f);

    c::knobBlue = juce::Colour::fromHSV (h, 0.55f, 0.78f, 1.0f);
    c::accent = juce::Colour::fromHSV (h2, 0.7f, 0.9f, 1.0f);
    c::capBlue = juce::Colour::fromHSV (h, 0.45f, 0.7f, 1.0f);
    c::boxLine = juce::Colour::fromHSV (h2, 0.18f, 0.8f, 1.0f);
    // The jacks take the opposite hue, which wraps: h of 0.58 gives 1.08, and frac turns that into
    // 0.08.
    c::jackOrange = juce::Colour::fromHSV (frac (h + 0.5f), 0.6f, 0.85f, 1.0f);
}

} // namespace zorlin
