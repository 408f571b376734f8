// The module preset menu and the preset boxes, without a screen: the menu's
// items for a given clipboard text, what choosing each does to the patch,
// the undo history and the store, and the names the boxes show.

#include "app/AppSettings.h"
#include "library/ModulePresetStore.h"
#include "tests/editor/EditorRig.h"
#include "tests/library/KnobSnapshot.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;
using knob_snapshot::allValues;
using knob_snapshot::movedBetween;
using knob_snapshot::set;
using library_testing::ScopedHome;
using qorv::ModulePresetStore;

namespace juce
{
// Menu texts read as text in a failure message.
inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "[" << texts.joinIntoString (" | ") << "]";
}
} // namespace juce

namespace
{
// One line of a menu as the user sees it.
struct Row
{
    juce::String text;
    bool header = false, separator = false, enabled = false, ticked = false;
};

// Walks only the menu's top level, in order, since MenuItemIterator does not search submenus by
// default, and copies each item's flags into a Row.
std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();
        rows.push_back ({ item.text, item.isSectionHeader, item.isSeparator, item.isEnabled, item.isTicked });
    }
    return rows;
}

// Separators become "---" and headers keep their text, so a whole menu compares as one array. For
// example, a header, two items and a separator read as { "OSC3  PRESETS", "Bell", "Sub Bass",
// "---" }.
juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& row : rowsOf (menu))
        texts.add (row.separator ? juce::String ("---") : row.text);
    return texts;
}

// Returns the first top-level item with this text that is not a section header, so a header such
// as "YOURS" is never returned. The pointer points into the menu and is valid only while that menu
// lives.
const juce::PopupMenu::Item* itemNamed (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (items.getItem().text == text && ! items.getItem().isSectionHeader)
            return &items.getItem();
    return nullptr;
}

// Chooses an item as the menu would: it must be there, enabled and able to
// be triggered.
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // A failed ASSERT here returns from this helper only. The calling test goes on, with the
    // failure recorded.
    const auto* item = itemNamed (menu, text);
    ASSERT_NE (item, nullptr) << text;
    ASSERT_TRUE (item->isEnabled) << text;
    ASSERT_NE (item->itemID, 0) << text << ": JUCE triggers no item without an id";
    ASSERT_TRUE ((bool) item->action) << text;
    item->action();
}

// Keeps the menu's order and any duplicates: a built-in and a user preset of the same name give
// "Bell" twice.
juce::StringArray tickedIn (const juce::PopupMenu& menu)
{
    juce::StringArray ticked;
    for (const auto& row : rowsOf (menu))
        if (row.ticked)
            ticked.add (row.text);
    return ticked;
}

// Maps the parameter's normalised 0..1 value back into its own range. The id must name an existing
// parameter, because the result of getParameter is used without a check.
float valueOf (ZorlinProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// at() throws std::out_of_range for a key that is not in poolIndex. The dynamic_cast gives nullptr
// when the pooled component is not a PanelBase.
zorlin::PanelBase* panelOf (ZorlinEditor& e, const juce::String& key)
{
    return dynamic_cast<zorlin::PanelBase*> (e.pool[(size_t) e.poolIndex.at (key)].panel.get());
}

struct EditorPresetsTest : ::testing::Test
{
    // The preferences file is made once per process: under the suite's
    // home, not under one that a test removes.
    static void SetUpTestSuite() { appSettings(); }

    // Each test gets its own home. typeFolder below reads the files the store writes beneath it.
    ScopedHome home;
    // Builds the per-type folder path from the home that the fixture's tests write and read, for
    // example ".../Module Presets/osc" for "osc".
    juce::File typeFolder (const juce::String& type) const
    {
        return home.home.getChildFile (".config/Application Support/ZORLIN/Module Presets").getChildFile (type);
    }
};
} // namespace

TEST_F (EditorPresetsTest, MenuOffersBuiltInsYoursAndTheActionsInOrder)
{
    // The case is six wide, with osc3 in slot 0 and the output in slot 5, so menus can be built
    // for osc3.
    EditorRig rig ({ { "opened", true } }, { 6, "osc3@0,out@5" });
    auto& e = *rig.editor;
    auto& p = rig.processor;
    // With no preset matching the module's current values, nothing is ticked in the first menu.
    set (p, "osc3.timbre", 7.3f); // no built-in preset holds this

    const juce::StringArray builtIns { "Pure Sine", "Soft Fold", "Deep Fold", "Metallic FM", "Bell", "Slow Vibrato", "Timbre Sweep", "Sub Bass" };
    auto expected = builtIns;
    // The header is the module key in capitals followed by two spaces and "PRESETS".
    expected.insert (0, "OSC3  PRESETS");
    expected.addArray ({ "---", "Save these settings...", "---", "Copy settings", "Paste settings", "---", "Reset this module" });
    // The third argument is the clipboard text. It is empty here, so Paste is listed but not
    // checked.
    const auto menu = e.buildModulePresetMenu ("osc3", "osc", {});
    EXPECT_EQ (textsOf (menu), expected) << "no user presets: no YOURS, no delete";
    EXPECT_TRUE (rowsOf (menu)[0].header);
    EXPECT_TRUE (tickedIn (menu).isEmpty());

    choose (menu, "Bell");
    // A freshly built menu ticks the preset whose values the module now holds. The old menu is not
    // reused.
    EXPECT_EQ (tickedIn (e.buildModulePresetMenu ("osc3", "osc", {})), juce::StringArray ("Bell"));

    // Saved from Bell's settings: the built-in name wins the box, and no
    // delete is offered for a name that is not the current one.
    e.storeModulePreset ("osc3", "osc", "Lead 10");
    // Both presets are saved from Bell's values, so they match as well, yet only Bell is ticked.
    e.storeModulePreset ("osc3", "osc", "Lead 2");
    auto withYours = e.buildModulePresetMenu ("osc3", "osc", {});
    expected = builtIns;
    expected.insert (0, "OSC3  PRESETS");
    // User presets sort in natural order: "Lead 2" comes before "Lead 10", where plain text order
    // would put it after.
    expected.addArray ({ "---", "YOURS", "Lead 2", "Lead 10", "---", "Save these settings...", "---", "Copy settings", "Paste settings", "---", "Reset this module" });
    EXPECT_EQ (textsOf (withYours), expected);
    // Index 10 is the header (0), the eight built-ins (1 to 8), the separator (9), then YOURS.
    EXPECT_TRUE (rowsOf (withYours)[10].header) << "YOURS";
    EXPECT_EQ (tickedIn (withYours), juce::StringArray ("Bell"));

    // A user preset under a built-in's name: both ticked, and it can go.
    e.storeModulePreset ("osc3", "osc", "Bell");
    withYours = e.buildModulePresetMenu ("osc3", "osc", {});
    // Both the built-in "Bell" and the user "Bell" match, so tickedIn returns two rows with the
    // same text.
    EXPECT_EQ (tickedIn (withYours), juce::StringArray ({ "Bell", "Bell" }));
    EXPECT_NE (itemNamed (withYours, "Delete \"Bell\""), nullptr);

    // Another module of the type: the same user presets, its own header.
    const struct
    {
        const char* key;
        const char* type;
        const char* header;
    } headers[] { { "envB", "env", "ENVB  PRESETS" }, { "seq2", "seq", "SEQ2  PRESETS" }, { "osc12", "osc", "OSC12  PRESETS" } };
    // User presets are stored per type. The osc-type modules see "YOURS", while envB and seq2 do
    // not, yet every module's header names its own key.
    for (const auto& c : headers)
    {
        const auto texts = textsOf (e.buildModulePresetMenu (c.key, c.type, {}));
        EXPECT_EQ (texts[0], c.header);
        // This is true exactly when the type is "osc", the only type with saved presets.
        EXPECT_EQ (texts.contains ("YOURS"), juce::String (c.type) == "osc") << c.key;
    }
}

TEST_F (EditorPresetsTest, PasteIsEnabledOnlyForItsOwnTypesHeaderAndOneLf)
{
    EditorRig rig ({ { "opened", true } }, { 6, "osc1@0,envA@1,out@5" });
    auto& e = *rig.editor;
    // A real clipboard text made from osc1's captured settings, used as the valid case below.
    const auto oscText = qorv::settingsClipboardText ("osc", rig.processor.captureModule ("osc1"));

    const struct
    {
        const char* key;
        const char* type;
        juce::String clipboard;
        bool enabled;
        const char* why;
    } cases[] {
        { "osc2", "osc", oscText, true, "copied from another oscillator" },
        { "envA", "env", oscText, false, "an oscillator's settings in an envelope" },
        { "osc2", "osc", "qorv-module:osc\r\n.timbre=3", false, "the header ends in CR LF" },
        { "osc2", "osc", "qorv-module:osc", false, "the header alone" },
        { "osc2", "osc", "qorv-module:oscx\n.timbre=3", false, "another type that starts alike" },
        { "osc2", "osc", "", false, "an empty clipboard" },
        { "osc2", "osc", "Qorv-module:osc\n.timbre=3", false, "the header is case-sensitive" },
    };
    for (const auto& c : cases)
    {
        // The clipboard is passed in, not read from the system, so each case builds its own menu
        // from its own text.
        const auto menu = e.buildModulePresetMenu (c.key, c.type, c.clipboard);
        const auto* paste = itemNamed (menu, "Paste settings");
        ASSERT_NE (paste, nullptr) << c.why;
        EXPECT_EQ (paste->isEnabled, c.enabled) << c.why;
    }
}

TEST_F (EditorPresetsTest, RecallPasteAndResetAreOneUndoStepEach)
{
    EditorRig rig ({ { "opened", true } }, { 6, "osc1@0,osc2@1,out@5" });
    auto& e = *rig.editor;
    auto& p = rig.processor;

    // osc1 holds settings of its own, which osc2's paste must carry over.
    set (p, "osc1.coarse", -17.0f);
    // These off-default values let the Paste case below carry something other than osc2's values.
    set (p, "osc1.fine", 0.37f);
    set (p, "osc1.timbre", 6.1f);
    set (p, "osc1.modfreq", 234.5f);
    set (p, "osc1.moddest", 2.0f);
    // Captured before timbre moves to 8.8, so the clipboard holds 6.1 while the "Lead" file holds
    // 8.8. Paste and Lead then set different values.
    const auto osc1Values = p.captureModule ("osc1");
    const auto copied = qorv::settingsClipboardText ("osc", osc1Values);
    set (p, "osc1.timbre", 8.8f);
    // Saved to the store directly, not through the editor, so the menu must read it as a file.
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Lead", p.captureModule ("osc1")));
    const auto lead = p.captureModule ("osc1");

    const struct
    {
        const char* item;
        const char* why;
    } actions[] { { "Sub Bass", "a built-in preset" }, { "Lead", "a user preset, read as chosen" }, { "Paste settings", "osc1's settings" }, { "Reset this module", "the defaults" } };
    for (const auto& c : actions)
    {
        // Each round first puts osc2 at off-default values, so even Reset and a preset that leaves
        // these alone have something to move.
        set (p, "osc2.timbre", 1.7f);
        set (p, "osc2.sym", 2.2f);
        set (p, "osc2.transpose", 5.0f);
        const auto before = allValues (p);
        const auto steps = rig.recordedChanges();

        choose (e.buildModulePresetMenu ("osc2", "osc", copied), c.item);

        const auto moved = movedBetween (before, allValues (p));
        EXPECT_FALSE (moved.isEmpty()) << c.why;
        for (const auto& id : moved)
            EXPECT_TRUE (id.startsWith ("osc2.")) << c.why << " moved " << id;
        // Exactly one recorded change per action, however many parameters it set.
        EXPECT_EQ (rig.recordedChanges(), steps + 1) << c.why;
        // Undoes that one step. It must succeed before the restored values are checked.
        ASSERT_TRUE (p.stepPatchHistory (-1)) << c.why;
        // The undo history keeps values as text: a float's last digits may differ.
        for (const auto& id : movedBetween (before, allValues (p)))
        {
            const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
            // The tolerance scales with the parameter's span. A range of 0 to 20000 allows 0.02,
            // while a 0 to 10 range allows 0.00001.
            EXPECT_NEAR (valueOf (p, id), before.at (id), 1.0e-6f * (range.end - range.start)) << c.why << ": undo restores " << id;
        }
    }

    // What each one set, on a fresh run of each.
    choose (e.buildModulePresetMenu ("osc2", "osc", {}), "Sub Bass");
    // Sub Bass puts osc2's transpose at -12 and its timbre at 5.
    EXPECT_EQ (valueOf (p, "osc2.transpose"), -12.0f);
    EXPECT_NEAR (valueOf (p, "osc2.timbre"), 5.0f, 1.0e-4f);
    choose (e.buildModulePresetMenu ("osc2", "osc", {}), "Lead");
    for (const auto& [suffix, value] : lead)
        EXPECT_NEAR (valueOf (p, "osc2" + suffix), value, 1.0e-4f) << suffix;
    choose (e.buildModulePresetMenu ("osc2", "osc", copied), "Paste settings");
    const auto osc2Values = p.captureModule ("osc2");
    ASSERT_EQ (osc2Values.size(), osc1Values.size());
    // The captures list the same suffixes in the same order, so index i pairs like with like. The
    // values are compared as six-decimal text.
    for (size_t i = 0; i < osc1Values.size(); ++i)
        EXPECT_EQ (juce::String (osc2Values[i].second, 6), juce::String (osc1Values[i].second, 6)) << osc1Values[i].first << ": to six decimals";
    EXPECT_NEAR (valueOf (p, "osc2.modfreq"), 234.5f, 0.01f);
    choose (e.buildModulePresetMenu ("osc2", "osc", {}), "Reset this module");
    // getValue and getDefaultValue are both normalised, so the 1e-6 tolerance is in 0..1 units for
    // every parameter.
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID().startsWith ("osc2."))
            EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << ranged->getParameterID();
}

TEST_F (EditorPresetsTest, BuiltInsThroughTheMenuMoveExactlyTheirParameters)
{
    EditorRig rig ({ { "opened", true } }, { 12, "kbd@0,seq3@2,envB@4,out@11" });
    auto& e = *rig.editor;
    auto& p = rig.processor;
    // Off-default start values, so a preset that sets glide, transpose or the A steps back shows
    // them as moved.
    set (p, "kbd.glide", 0.5f);
    set (p, "kbd.transpose", 3.0f);
    set (p, "seq3A.steps", 5.0f);

    const struct
    {
        const char* key;
        const char* type;
        const char* preset;
        juce::StringArray moved;
    } cases[] {
        { "kbd", "kbd", "Legato Glide", { "kbd.glide" } },
        { "kbd", "kbd", "Direct", { "kbd.glide", "kbd.transpose" } },
        { "seq3", "seq", "A+B Polyrhythm", { "seq3A.rate", "seq3A.run", "seq3A.steps", "seq3B.rate", "seq3B.run", "seq3B.steps" } },
        { "envB", "env", "Staggered Quad", { "envB1.attack", "envB1.decay", "envB1.mode", "envB2.attack", "envB2.decay", "envB2.mode",
                                             "envB3.attack", "envB3.decay", "envB3.mode", "envB4.attack", "envB4.decay", "envB4.mode" } },
    };
    // The cases run in order on one processor. "Direct" starts from the glide that "Legato Glide"
    // left, and each case expects only its own list to move.
    for (const auto& c : cases)
    {
        const auto before = allValues (p);
        choose (e.buildModulePresetMenu (c.key, c.type, {}), c.preset);
        auto moved = movedBetween (before, allValues (p));
        // A case-sensitive sort, so the moved ids line up with the sorted expected lists.
        moved.sort (false);
        EXPECT_EQ (moved.joinIntoString (" "), c.moved.joinIntoString (" ")) << c.preset;
    }
    // After all four cases, Direct's glide and transpose of zero and Staggered Quad's fourth
    // attack still stand.
    EXPECT_NEAR (valueOf (p, "kbd.glide"), 0.0f, 1.0e-6f);
    EXPECT_EQ (valueOf (p, "kbd.transpose"), 0.0f);
    EXPECT_NEAR (valueOf (p, "envB4.attack"), 4.1f, 1.0e-3f);
}

TEST_F (EditorPresetsTest, LinesNamingAnotherModulesParameterChangeNothing)
{
    EditorRig rig ({ { "opened", true } }, { 6, "osc1@0,seq@1,out@5" });
    auto& e = *rig.editor;
    auto& p = rig.processor;

    // Suffixes that, after the key, spell another module's parameter:
    // osc1 + "0.coarse" is osc10.coarse, seq + "2A.rate" is seq2A.rate.
    const struct
    {
        const char* key;
        const char* type;
        const char* line;
    } cases[] { { "osc1", "osc", "0.coarse=100" }, { "seq", "seq", "2A.rate=3" } };
    for (const auto& c : cases)
    {
        // A well-formed clipboard: the type header, one LF, then the single foreign line.
        const auto clipboard = "qorv-module:" + juce::String (c.type) + "\n" + c.line;
        // The same line is also written as a user preset named "Foreign", so both the clipboard
        // and the store are tried.
        ASSERT_TRUE (ModulePresetStore::dirFor (c.type).createDirectory().wasOk());
        ASSERT_TRUE (ModulePresetStore::fileFor (c.type, "Foreign").replaceWithText (c.line));

        // Each route must leave every parameter as it was and record no step.
        for (const auto* item : { "Paste settings", "Foreign" })
        {
            const auto before = allValues (p);
            const auto steps = rig.recordedChanges();
            choose (e.buildModulePresetMenu (c.key, c.type, clipboard), item);
            EXPECT_TRUE (movedBetween (before, allValues (p)).isEmpty()) << c.line << " through " << item;
            EXPECT_EQ (rig.recordedChanges(), steps) << "nothing changed, nothing to undo";
        }
        // Nor does the foreign line make the preset match.
        EXPECT_NE (e.currentPresetName (c.key, c.type), "Foreign") << c.line;
    }
}

TEST_F (EditorPresetsTest, SavingNamesTheFileAndEmptyFilesRecallNothing)
{
    EditorRig rig ({ { "opened", true } }, { 6, "osc1@0,out@5" });
    auto& e = *rig.editor;
    auto& p = rig.processor;

    // Saved from the defaults: ten lines, CR LF between, in parameter order.
    e.storeModulePreset ("osc1", "osc", "Lead");
    // The file name is the preset name with ".txt" in the type's folder.
    const auto lead = typeFolder ("osc").getChildFile ("Lead.txt");
    ASSERT_TRUE (lead.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (lead.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_FALSE (text.startsWith (juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf"))));
    // With every CR LF turned into "|", any CR or LF still present was a lone one.
    const auto crLfJoined = text.replace ("\r\n", "|");
    EXPECT_FALSE (crLfJoined.containsAnyOf ("\r\n")) << "CR LF between lines, and nothing else";
    juce::StringArray lines;
    // Splitting on "|" gives one entry per saved line, each a suffix, '=', then the value.
    lines.addTokens (crLfJoined, "|", {});
    juce::StringArray suffixes;
    for (const auto& line : lines)
        suffixes.add (line.upToFirstOccurrenceOf ("=", false, false));
    // Ten suffixes for osc1, in the module's parameter order.
    EXPECT_EQ (suffixes.joinIntoString (" "), ".coarse .fine .transpose .timbre .sym .order .modfreq .modwave .moddest .modindex");
    for (const auto* line : { ".transpose=0.000000", ".timbre=2.500000", ".sym=5.000000", ".modfreq=5.000000" })
        EXPECT_TRUE (lines.contains (line)) << line;
    // CR LF only goes between lines, so the file does not end with one.
    EXPECT_FALSE (text.endsWithChar ('\n'));

    // Names that are no file names on their own.
    e.storeModulePreset ("osc1", "osc", "...");
    // Leading dots are dropped from the name. "..." leaves nothing and falls back to "Untitled
    // preset", while ".x" becomes "x".
    e.storeModulePreset ("osc1", "osc", ".x");
    EXPECT_TRUE (typeFolder ("osc").getChildFile ("Untitled preset.txt").existsAsFile());
    EXPECT_TRUE (typeFolder ("osc").getChildFile ("x.txt").existsAsFile());

    // A file emptied behind our back: listed, matching nothing, recalled as
    // no change and no undo step.
    ASSERT_TRUE (typeFolder ("osc").getChildFile ("Empty.txt").replaceWithText ({}));
    // No line in Junk gives a usable change: one has no '=', one has an empty suffix, and one
    // holds a value beyond float range.
    ASSERT_TRUE (typeFolder ("osc").getChildFile ("Junk.txt").replaceWithText ("nan\r\n=5\r\n.timbre=1e400\r\nno equals"));
    // Off every preset's values, so neither odd file nor any other preset is ticked.
    set (p, "osc1.timbre", 6.6f);
    // One menu serves both choices, since neither choice changes anything a rebuilt menu would
    // show.
    const auto menu = e.buildModulePresetMenu ("osc1", "osc", {});
    EXPECT_TRUE (tickedIn (menu).isEmpty());
    for (const auto* name : { "Empty", "Junk" })
    {
        const auto before = allValues (p);
        const auto steps = rig.recordedChanges();
        choose (menu, name);
        EXPECT_TRUE (movedBetween (before, allValues (p)).isEmpty()) << name;
        EXPECT_EQ (rig.recordedChanges(), steps) << name;
    }
}

TEST_F (EditorPresetsTest, BoxesShowTheCurrentNameAndDeleteFollowsIt)
{
    EditorRig rig ({ { "opened", true } }, { 6, "osc1@0,osc2@1,envA@2,out@5" });
    auto& e = *rig.editor;
    auto& p = rig.processor;
    auto* osc1 = panelOf (e, "osc1");
    auto* osc2 = panelOf (e, "osc2");
    auto* envA = panelOf (e, "envA");
    // Each boxed panel must exist and have a non-empty box before the names are read.
    ASSERT_TRUE (osc1 != nullptr && osc2 != nullptr && envA != nullptr);
    for (auto* panel : { osc1, osc2, envA })
        ASSERT_FALSE (panel->presetBoxBounds().isEmpty());

    // osc1 and osc2 get the same values, so both match the two Pad presets saved next.
    set (p, "osc1.timbre", 7.7f);
    set (p, "osc2.timbre", 7.7f);
    const auto pad = p.captureModule ("osc1");
    // Pad 10 and Pad 9 hold identical values, so the natural-order tie-break decides which name
    // the box shows.
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Pad 10", p.captureModule ("osc1")));
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Pad 9", p.captureModule ("osc1")));
    // A built-in for envA, to check the box name of a type other than osc.
    choose (e.buildModulePresetMenu ("envA", "env", {}), "LFO Slow");
    e.refreshPresetLabels();
    EXPECT_EQ (osc1->presetName, "Pad 9") << "the first match in natural order";
    EXPECT_EQ (osc2->presetName, "Pad 9");
    EXPECT_EQ (envA->presetName, "LFO Slow");

    // A panel out of the case keeps what it showed.
    p.performPatchChange ([&] { p.removeFromCase ("osc2"); });
    // Taken out of the case through a patch change, the panel is hidden. It keeps its last name
    // while later refreshes skip it.
    ASSERT_FALSE (osc2->isVisible());
    choose (e.buildModulePresetMenu ("osc1", "osc", {}), "Pure Sine");
    // osc2's values no longer match Pad 9, yet its hidden box keeps showing "Pad 9".
    set (p, "osc2.timbre", 0.3f);
    e.refreshPresetLabels();
    EXPECT_EQ (osc1->presetName, "Pure Sine");
    EXPECT_EQ (osc2->presetName, "Pad 9") << "not refreshed while hidden";

    // Delete: offered for the current user preset only; the box then shows
    // the next match, then "Custom".
    p.applyModule ("osc1", pad);
    // With pad's values back on osc1, both Pads match again and Pad 9 is shown.
    e.refreshPresetLabels();
    ASSERT_EQ (osc1->presetName, "Pad 9");
    auto menu = e.buildModulePresetMenu ("osc1", "osc", {});
    // Delete is offered only for the name the box shows, not for every match.
    EXPECT_EQ (itemNamed (menu, "Delete \"Pad 10\""), nullptr);
    const auto steps = rig.recordedChanges();
    // The file goes, and the box moves on to the next match, Pad 10.
    choose (menu, "Delete \"Pad 9\"");
    EXPECT_FALSE (typeFolder ("osc").getChildFile ("Pad 9.txt").exists());
    EXPECT_EQ (osc1->presetName, "Pad 10") << "refreshed after the action";
    choose (e.buildModulePresetMenu ("osc1", "osc", {}), "Delete \"Pad 10\"");
    EXPECT_EQ (osc1->presetName, "Custom");
    EXPECT_EQ (rig.recordedChanges(), steps) << "deleting changes no patch state";
    // With no user presets of the type left, the YOURS section is gone.
    EXPECT_EQ (textsOf (e.buildModulePresetMenu ("osc1", "osc", {})).indexOf ("YOURS"), -1);

    // Every refresh reads the store again: a file written behind the
    // editor's back shows at once, and so does its replacement.
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Outside", pad));
    // Refreshing reads the store from disk, so a file saved outside the editor shows at once.
    e.refreshPresetLabels();
    EXPECT_EQ (osc1->presetName, "Outside");
    // The same name is overwritten with different values. The next refresh finds no match and
    // shows "Custom".
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Outside", { { ".timbre", 1.0f } }));
    e.refreshPresetLabels();
    EXPECT_EQ (osc1->presetName, "Custom");
}

TEST_F (EditorPresetsTest, OnlyTypesWithBuiltInPresetsGetTheBox)
{
    // Modules with and without built-in presets, side by side in one case.
    EditorRig rig ({ { "opened", true } }, { 6, "midi@0,osc1@1,envA@2,dlyA@3,out@5" });
    auto& e = *rig.editor;
    const struct
    {
        const char* key;
        bool box;
    } cases[] { { "midi", false }, { "osc1", true }, { "envA", true }, { "dlyA", true }, { "out", false } };
    for (const auto& c : cases)
    {
        auto* panel = panelOf (e, c.key);
        ASSERT_NE (panel, nullptr) << c.key;
        // Only the boxed types get a menu callback and a non-empty box. midi and out get neither.
        EXPECT_EQ ((bool) panel->onPresetMenu, c.box) << c.key;
        EXPECT_EQ (panel->presetBoxBounds().isEmpty(), ! c.box) << c.key;
    }
}
