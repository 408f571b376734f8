/*
 * Tests the cabinet layout, kept in the CABINET child of the parameter state as a size and a
 * comma-separated list of key or key@slot entries. getPlacements resolves that list into slots.
 * placeModuleAt, removeFromCase, toggleModulePlacement, setCaseSize and clearSystem edit it and
 * fire onCabinetChanged and onPatchChanged. The cases imply rows of six slots that a two-wide
 * module may not cross. An entry that cannot be racked keeps a slot at or past the case end. The
 * fixture records each callback in order, so tests can check which notices fired and in what
 * order.
 */
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct CabinetFixture : ::testing::Test
{
    ZorlinProcessor processor;
    std::vector<std::string> notices;

    CabinetFixture()
    {
        processor.onPatchChanged = [this] { notices.push_back ("patch"); };
        processor.onCabinetChanged = [this] { notices.push_back ("cabinet"); };
    }

    // Writes the raw properties directly, bypassing the processor's editing methods and their
    // notices.
    void store (int size, const juce::String& modules)
    {
        auto cab = processor.apvts.state.getChildWithName ("CABINET");
        cab.setProperty ("size", size, nullptr);
        cab.setProperty ("modules", modules, nullptr);
    }

    juce::String stored() { return processor.apvts.state.getChildWithName ("CABINET")["modules"].toString(); }

    // Formats the resolved placements as key@slot joined by commas, in the order getPlacements
    // returns them.
    std::string resolved()
    {
        juce::StringArray parts;
        for (auto& [key, slot] : processor.getPlacements())
            parts.add (key + "@" + juce::String (slot));
        return parts.joinIntoString (",").toStdString();
    }
};
} // namespace

TEST_F (CabinetFixture, ResolvesStoredListsIntoSlots)
{
    struct Case { int size; const char* modules; const char* expected; const char* why; };
    const Case cases[] {
        { 24, ZorlinProcessor::defaultCabinetModules,
          "midi@0,osc1@1,osc2@2,osc3@3,envA@4,envB@5,lpgA@6,lpgB@7,fltA@8,spcA@9,dlyA@11,revA@12,souA@13,out@14,seq@15,kbd@18,rotA@20",
          "default rack: kbd skips the one-slot gap at the end of its row" },
        { 12, ZorlinProcessor::defaultCabinetModules,
          "midi@0,osc1@1,osc2@2,osc3@3,envA@4,envB@5,lpgA@6,lpgB@7,fltA@8,spcA@9,dlyA@11,revA@12,souA@12,out@12,seq@12,kbd@12,rotA@12",
          "a small case leaves the rest unracked at the case size" },
        { 6, "midi@0,seq@5", "midi@0,seq@5", "a stored slot past the end stays, unracked" },
        { 24, "midi@0,osc1@0,out", "midi@0,osc1@1,out@2", "a taken slot falls back to the first free one" },
        { 24, " osc1 @ 3 , , seq@-2,kbd@x", "osc1@3,seq@0,kbd@4", "spaces, empty entries, negative and missing numbers" },
        { 24, "seq@5", "seq@0", "a two-wide module never straddles a row" },
        { 0, "midi,out", "midi@0,out@0", "no case: everything unracked" },
        { 24, "nosuch@2,osc1", "nosuch@2,osc1@0", "unknown keys still take slots" },
    };

    // Each case overwrites both properties, so no case depends on the one before it.
    for (const auto& c : cases)
    {
        store (c.size, c.modules);
        EXPECT_EQ (resolved(), c.expected) << c.why;
    }
}

TEST_F (CabinetFixture, PlacesAtTheNearestFreeSlot)
{
    struct Case { const char* before; const char* key; int requested; const char* after; const char* why; };
    const Case cases[] {
        { "", "seq", 5, "seq@4", "5 does not fit the row, so the search starts at 4" },
        { "osc1@4,osc2@5", "seq", 5, "osc1@4,osc2@5,seq@6", "4 and 5 taken: 6-7 is the nearest fit" },
        { "osc1@0,osc2@1,osc4@2,osc5@3", "osc3", 2, "osc1@0,osc2@1,osc4@2,osc5@3,osc3@4", "equal distance: later slot wins" },
        { "osc3@0,osc1@1", "osc3", 9, "osc1@1,osc3@9", "an existing entry is moved, never doubled" },
        { "osc1@0", "osc2", -5, "osc1@0,osc2@1", "a negative request starts at slot 0" },
    };

    for (const auto& c : cases)
    {
        // Resets the case to 24 slots and the given list before each placement.
        store (24, c.before);
        processor.placeModuleAt (c.key, c.requested);
        EXPECT_EQ (stored(), c.after) << c.why;
    }

    // With a size of 2 both slots are already taken, so osc3 has nowhere to go.
    store (2, "osc1@0,osc2@1");
    notices.clear();
    processor.placeModuleAt ("osc3", 0);
    EXPECT_EQ (stored(), "osc1@0,osc2@1") << "a full case changes nothing";
    EXPECT_TRUE (notices.empty());
}

TEST_F (CabinetFixture, PlacedModulesRunWithoutCables)
{
    // osc9 is not in the default list, so its module starts inactive.
    const int osc9 = processor.indexForKey ("osc9");
    EXPECT_FALSE (processor.graph.view().flags (osc9).active);
    notices.clear();
    // Placing alone activates the module in the graph; no cable is involved, and only the cabinet
    // notice fires.
    processor.placeModuleAt ("osc9", 22);
    EXPECT_TRUE (processor.graph.view().flags (osc9).active);
    EXPECT_EQ (notices, (std::vector<std::string> { "cabinet" }));

    notices.clear();
    processor.removeFromCase ("osc9");
    EXPECT_FALSE (processor.graph.view().flags (osc9).active);
    // Removal sends the cabinet notice first, then the patch notice.
    EXPECT_EQ (notices, (std::vector<std::string> { "cabinet", "patch" }));

    notices.clear();
    processor.removeFromCase ("osc9");
    EXPECT_TRUE (notices.empty()) << "removing what is not listed sends nothing";
}

TEST_F (CabinetFixture, ToggleTreatsUnrackedAsPlaced)
{
    // seq is two-wide, so at slot 5 of a six-slot case it is unracked, yet still listed; the first
    // toggle therefore removes it.
    store (6, "midi@0,seq@5");
    processor.toggleModulePlacement ("seq");
    EXPECT_EQ (stored(), "midi@0");
    processor.toggleModulePlacement ("seq");
    // Slot 0 is taken by midi, so the nearest free slot is 1.
    EXPECT_EQ (stored(), "midi@0,seq@1") << "placed again next to slot 0";
}

TEST_F (CabinetFixture, CaseSizeIsStoredAsGiven)
{
    notices.clear();
    // 30 exceeds the default 24 and is stored unchanged.
    processor.setCaseSize (30);
    EXPECT_EQ (processor.getCaseSize(), 30);
    EXPECT_EQ (notices, (std::vector<std::string> { "cabinet" }));
    store (30, "osc1@27");
    EXPECT_EQ (resolved(), "osc1@27") << "slots beyond 24 are used in a larger case";
}

// How long these take is measured in bench/HostileInputBench.cpp.
TEST_F (CabinetFixture, HostileSizesAndSlotsResolveSafely)
{
    // The size is a var, so it can also be a string that overflows an int or is not a number.
    struct Case { juce::var size; const char* modules; const char* why; };
    const Case cases[] {
        { 2147483647, "osc1@2147483646,seq@2147483646,osc2,kbd@99999999999999999999", "sizes and slots at the int limit" },
        { "999999999999999999999999", "osc1,osc2,seq", "a size beyond the int range" },
        { -2147483647 - 1, "osc1@3,osc2", "the most negative size" },
        { "nonsense", "osc1@4", "a size that is no number" },
    };

    for (const auto& c : cases)
    {
        auto cab = processor.apvts.state.getChildWithName ("CABINET");
        cab.setProperty ("size", c.size, nullptr);
        cab.setProperty ("modules", c.modules, nullptr);

        const auto placements = processor.getPlacements();
        // Each hostile case also runs placement and hint refresh; the test requires no crash and a
        // non-empty resolution.
        processor.placeModuleAt ("osc5", 1000000);
        processor.refreshPlacedHints();
        EXPECT_FALSE (placements.empty()) << c.why;
    }

    // A list far longer than any rack resolves to a rack.
    juce::StringArray many;
    // Two hundred thousand duplicate osc1 entries, with the size at the int maximum.
    for (int i = 0; i < 200000; ++i)
        many.add ("osc1");
    store (2147483647, many.joinIntoString (","));
    const auto placements = processor.getPlacements();
    EXPECT_FALSE (placements.empty());
}

TEST_F (CabinetFixture, ClearSystemLeavesAnEmptyRack)
{
    auto* attack = processor.apvts.getParameter ("osc1.coarse");
    // getParameter returns nullptr for an unknown ID, so every use of the parameter is guarded.
    if (attack != nullptr)
        attack->setValueNotifyingHost (0.9f);
    processor.setCaseSize (18);
    notices.clear();

    // Expected result: the list becomes midi,out and the size is kept. Cables are cleared from
    // both the graph and the CABLES state, the parameter returns to its default, and the cabinet
    // then patch notices fire.
    processor.clearSystem();

    EXPECT_EQ (stored(), "midi,out");
    EXPECT_EQ (resolved(), "midi@0,out@1");
    EXPECT_EQ (processor.getCaseSize(), 18) << "the case keeps its size";
    EXPECT_TRUE (processor.getCables().empty());
    EXPECT_EQ (processor.apvts.state.getChildWithName ("CABLES").getNumChildren(), 0);
    if (attack != nullptr)
        EXPECT_FLOAT_EQ (attack->getValue(), attack->getDefaultValue());
    EXPECT_EQ (notices, (std::vector<std::string> { "cabinet", "patch" }));
}

TEST (ModuleWidth, TwelveInstanceTypesAreTwoWide)
{
    // moduleWidth is static and decided by the key alone.
    for (auto* key : { "seq", "seq12", "kbd", "rotA", "spcL", "rtrB", "loopA", "pdxC" })
        EXPECT_EQ (ZorlinProcessor::moduleWidth (key), 2) << key;
    for (auto* key : { "midi", "out", "osc1", "envA", "casX", "atlA", "prgA" })
        EXPECT_EQ (ZorlinProcessor::moduleWidth (key), 1) << key;
}
