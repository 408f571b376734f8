/*
 * Checks the process-wide palette against a table of seventeen finishes: for each applyTheme
 * index, the shown colours, gloss, surface style and four derived colours must match. Also covers
 * clamping of theme and cable-scheme indices and the theme generation counter. It checks that a
 * cable scheme replaces a finish's cable colours and that "Match the finish" restores them, and
 * steps the Aurora finish through its cycle. The palette lives in globals, so the fixture resets
 * the cable way and the theme to 0 around every test.
 */
#include "editor/Palette.h"

#include <gtest/gtest.h>

using namespace zorlin;

namespace
{
// A finish as the design lists it: eighteen RRGGBB colours in the order
// panelHi panelLo panelEdge cabinet text textDim boxLine accent headerLight
// knobBlue jackOrange capBlue and cables 0..5, then gloss and surface style.
struct Finish
{
    const char* name;
    // Space-separated six-digit hex values, compared as a single string with the joined output of
    // shownColours.
    const char* colours;
    // Compared with gGloss by EXPECT_FLOAT_EQ, so it must match to within a few float steps.
    float gloss;
    int surface;
};

// Row i must be the finish that applyTheme(i) selects, and its name is also checked against
// themeDefs.
const Finish finishes[] {
    { "Spaceship Silver", "dedcd7 c7c6c1 8f8f8a 2b2018 17171a 45454a 232326 3d72b4 e9e7e1 3d72b4 d0802e 3d72b4 cf8a3b 4a7fc1 c14a42 5f9e6e d4c05a 9a9aa2", 0.34f, 0 },
    { "Midnight",         "16161a 0c0c0f 36363e 141210 e8e6e0 9a98a0 c9c9cf 5a8fd6 e9e7e1 3a4a5e d0802e 4a6f9e b87333 5a8fd6 a04a58 4a9a7a c0a860 8a8a96", 0.28f, 0 },
    { "Sunburst",         "e8dcc4 d8c8a8 9a8a6e 3a2418 2e2418 6a5a44 3a2e1e c05a28 f0e6d2 c05a28 8a3a2a 8a6a3a 8a3a2a c05a28 d8a848 6a5a44 9a7a4a 4a3a28", 0.40f, 0 },
    { "Neon",             "1a1430 120e24 3a2e5e 0a0816 e8e0ff 9a8ac0 ff4ad0 2ee6d6 e8e0ff d63ab8 2ee6d6 7a5aff ff4ad0 2ee6d6 7a5aff ff9a2e 5aff8a e8e0ff", 0.55f, 0 },
    { "Blueprint",        "1e3a5e 16304e 4a6a92 10202e e6eef8 a8c0d8 ffffff ffffff e6eef8 dce8f4 e8b83a 88aacc ffffff e8b83a 88aacc dce8f4 b0c8e0 6a8ab2", 0.16f, 0 },
    { "Aurora",           "121418 0b0d10 34383e 0e100e e6ece6 96a09a bcc8c0 40d0a0 e6ece6 40d0a0 d0a040 50b090 40d0a0 50b0d0 9a70d0 d0a040 70d060 bcc8c0", 0.44f, 0 },
    { "Chrome",           "f2f4f7 c2c8d2 70767f 1b1e22 14161a 53585f 20242a 2f6ea8 f0f3f7 b9c2cd 8894a2 6f8296 1f3a6b 8c2732 1f5c46 2b2f36 c06a1a 5c2f6b", 1.00f, 0 },
    { "Brass",            "f0dca8 c9a54e 8a6a24 2a1e10 2a2008 6d5a24 3a2c10 b8862c f4e6bc d8b258 9a6a1e 8f7028 164a5e 7a1f2c 23303f 2f6b52 f2e6c8 4a2360", 0.94f, 0 },
    { "Copper",           "e8b898 b4643c 7d3e22 251409 2b1608 6f4024 35190c a8532a f2d2ba c07048 8a3c18 8f5030 12525e 1d2f5c f0e2d2 2a2622 2f6b45 6b2246", 0.86f, 0 },
    { "Carbon",           "2a2c30 17181b 45484e 0d0e10 e4e6ea 9195a0 b8bcc4 e23c3c e4e6ea 3c3f46 e23c3c 5a5f68 e23c3c 5a5f68 8a8f98 c0c4cc 9a3030 70757e", 0.62f, 0 },
    { "Sea Foam",         "dff0e8 b6d8c9 6f9486 14302a 123028 466a5e 1e4038 2f8f78 e6f4ee 2f8f78 cf7a4a 4fa890 c4502f 1f3f6b 6b2a5c b8862c 26302e 186054", 0.38f, 0 },
    { "Oxblood",          "4a1e22 2e1114 6d3238 180a0c f0dcd8 b08c88 dcc0bc d8a24a f0dcd8 8a2f36 d8a24a 9a4a50 d8a24a 8a2f36 c07a80 6a2228 e0c090 44161a", 0.50f, 0 },
    { "Saucer Chrome",    "e6ecf2 b8c6d4 7a8a9a 12161c 10161c 3a4652 1c2229 36c8e0 f0f6fc 5a7f9e 36c8e0 7fa8c8 36c8e0 b44ae0 7fe0c0 e0a83a 6a7f9e e6ecf2", 0.95f, 2 },
    { "Hull Plating",     "33383d 212529 4d545c 0e1013 d8dee4 8b939c b4bcc4 e08a2e d8dee4 566068 e08a2e 5f7a8c e08a2e 5f7a8c a8503c 4f8a6a b4a04c 7a828a", 0.30f, 1 },
    { "Xenoglyph",        "1b2b26 101d19 33564c 070d0b c8e8d8 7fa294 a8c8b8 58e0a0 c8e8d8 2f5a4a 58e0a0 3f7a68 58e0a0 e0d06a 3f9a7a b46ae0 88c4a8 2a4a3e", 0.22f, 3 },
    { "Reactor Core",     "14151f 0a0a11 2e3350 05050a e4e6f8 9098c0 c0c6e8 3affd0 e4e6f8 262c48 ff4a9e 4a5a90 3affd0 ff4a9e 6a8aff ffd23a b46aff 8090c0", 0.55f, 4 },
    { "Abduction Beam",   "101a10 08110a 2a4a2a 040804 d8f8c8 8ab080 b8d8a8 8fff3a d8f8c8 2a4420 8fff3a 4a7a34 8fff3a d8ff8a 4a9a2a e0e04a 9ac878 2e4a24", 0.42f, 4 },
};

juce::String hex (juce::Colour c)
{
    // Masks off alpha and pads to six digits, so 0xff0a0b0c prints "a0b0c" and then "0a0b0c",
    // matching the table. Alpha differences never show in these checks.
    return juce::String::toHexString ((int) (c.getARGB() & 0xffffffu)).paddedLeft ('0', 6);
}

juce::String cableColours()
{
    // The cable colours in index order, space-joined like the table.
    juce::StringArray cables;
    for (auto c : colours::cables)
        cables.add (hex (c));
    return cables.joinIntoString (" ");
}

juce::StringArray shownColours()
{
    namespace c = colours;
    juce::StringArray shown;
    // Follows the Finish order exactly: twelve named colours, then the cables, so that the joined
    // string lines up with a table row.
    for (auto colour : { c::panelHi, c::panelLo, c::panelEdge, c::cabinet, c::text, c::textDim, c::boxLine, c::accent,
                         c::headerLight, c::knobBlue, c::jackOrange, c::capBlue })
        shown.add (hex (colour));
    for (auto colour : c::cables)
        shown.add (hex (colour));
    return shown;
}

// Leaves the process-wide palette as the next test expects to find it.
struct PaletteTest : ::testing::Test
{
    void SetUp() override
    {
        applyCableWay (0);
        applyTheme (0);
    }
    // Calling SetUp again leaves the cable way and the theme at 0 even when a test ends on other
    // values.
    void TearDown() override { SetUp(); }
};
} // namespace

TEST_F (PaletteTest, EveryFinishShowsItsColoursGlossAndSurface)
{
    for (int i = 0; i < numThemes; ++i)
    {
        const auto& expected = finishes[i];
        SCOPED_TRACE (expected.name);
        // Each iteration applies its theme before reading the globals, so no finish depends on the
        // one before it.
        applyTheme (i);

        EXPECT_STREQ (themeDefs()[(size_t) i].name, expected.name);
        EXPECT_EQ (shownColours().joinIntoString (" "), juce::String (expected.colours));
        EXPECT_FLOAT_EQ (gGloss, expected.gloss);
        EXPECT_EQ (gSurface, expected.surface);

        // The four derived colours.
        namespace c = colours;
        // The derived colours are recomputed from the colours just applied, so these checks hold
        // for every finish without a table column of their own.
        EXPECT_EQ (c::panel, c::panelHi.interpolatedWith (c::panelLo, 0.5f));
        EXPECT_EQ (c::capRed, c::jackOrange.interpolatedWith (juce::Colour (0xffb43a32), 0.45f));
        EXPECT_EQ (c::capCream, c::headerLight.darker (0.18f));
        EXPECT_EQ (c::capBlack, c::boxLine.darker (0.35f));
        EXPECT_TRUE (c::panel.isOpaque() && c::cabinet.isOpaque());
    }
}

TEST_F (PaletteTest, IndicesAreClampedAndEveryFinishCountsAsAChange)
{
    // SetUp has already applied theme 0, and applyTheme(-3) lands on 0 again, yet the generation
    // must still rise. Both calls count, giving before + 2.
    const auto before = gThemeGen;
    applyTheme (-3);
    EXPECT_EQ (gThemeIndex, 0);
    applyTheme (40);
    // 40 is clamped to 16, the last of the seventeen finishes.
    EXPECT_EQ (gThemeIndex, 16);
    EXPECT_EQ (gThemeGen, before + 2);

    applyCableWay (9);
    // Cable ways run from 0 to 6.
    EXPECT_EQ (gCableWay, 6);
    applyCableWay (-2);
    EXPECT_EQ (gCableWay, 0);

    EXPECT_STREQ (cableWays()[0].name, "Match the finish");
    EXPECT_STREQ (cableWays()[6].name, "Copper + ice");
}

TEST_F (PaletteTest, SchemesOverrideTheFinishAndMatchTheFinishRestoresItAtOnce)
{
    applyCableWay (3);
    // Theme 9 is Carbon. Its panel colour comes from the finish while the cables come from scheme
    // 3.
    applyTheme (9);
    EXPECT_EQ (hex (colours::panelHi), "2a2c30");
    EXPECT_EQ (cableColours(), "ff3ea5 2ee6d6 b4ff3a ff9a2e 7a5aff ffe83a");

    // "Match the finish" shows what a saved patch reloads with, right away.
    applyCableWay (0);
    // These are the last six entries of Carbon's row in the table, restored without applying the
    // theme again.
    EXPECT_EQ (cableColours(), "e23c3c 5a5f68 8a8f98 c0c4cc 9a3030 70757e");
}

TEST_F (PaletteTest, AuroraSweepsFiveColoursOverA720TickCycle)
{
    applyTheme (auroraTheme);

    gAuroraPhase = 0.0f;
    // Each step advances the phase by 1/720, so 720 steps make one full cycle. min(phase, 1 −
    // phase) accepts a result just below 1 as well as one just above 0 after the wrap.
    for (int i = 0; i < 720; ++i)
        auroraStep();
    EXPECT_NEAR (std::min (gAuroraPhase, 1.0f - gAuroraPhase), 0.0f, 1.0e-4f);

    // A quarter of the way round the sine peaks: hue 0.58 for the knobs.
    gAuroraPhase = 0.25f - 1.0f / 720.0f;
    // Saved before the step, to show that the step leaves the derived caps alone.
    const auto capBlack = colours::capBlack;
    auroraStep();
    // Allows one level per RGB channel for rounding between the stepped colour and fromHSV; alpha
    // is not compared.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= 1 && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= 1
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= 1;
    };
    EXPECT_TRUE (near (colours::knobBlue, juce::Colour::fromHSV (0.58f, 0.55f, 0.78f, 1.0f))) << hex (colours::knobBlue);
    EXPECT_TRUE (near (colours::accent, juce::Colour::fromHSV (0.72f, 0.7f, 0.9f, 1.0f))) << hex (colours::accent);
    EXPECT_TRUE (near (colours::jackOrange, juce::Colour::fromHSV (0.08f, 0.6f, 0.85f, 1.0f))) << hex (colours::jackOrange);
    EXPECT_TRUE (near (colours::capBlue, juce::Colour::fromHSV (0.58f, 0.45f, 0.7f, 1.0f)));
    EXPECT_TRUE (near (colours::boxLine, juce::Colour::fromHSV (0.72f, 0.18f, 0.8f, 1.0f)));
    EXPECT_EQ (colours::capBlack, capBlack) << "derived caps wait for the next finish";

    // Leaving Aurora restores the new finish's fixed colours at once.
    applyTheme (7);
    // d8b258 is the knobBlue entry of the Brass row (theme 7), replacing the Aurora value at once.
    EXPECT_EQ (hex (colours::knobBlue), "d8b258");
}
