// The toolbar's AI choices as the editor reads them from the assistant's
// folder: the RANDOM and REPATCH texts and tooltips they select, broken
// files read as both off, and presses that stay with the offline generator
// while a choice is off. Presses that open the assistant's window are
// checked in the gui binary.

#include "ai/AiPromptHistory.h"
#include "tests/editor/EditorRig.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

#include <optional>

using editor_testing::EditorRig;
using library_testing::ScopedHome;

namespace
{
// The tooltips each button takes with its AI choice off or on; a choice switches both the text and
// the tip.
const juce::String offlineRandomTip = "Create a patch instantly with the offline generator.";
const juce::String aiRandomTip = "Create a new patch with your selected AI model. Opens AI Beta with progress.";
const juce::String offlineRepatchTip = "Rewire this rack instantly with the offline generator.";
const juce::String aiRepatchTip = "Use your selected AI model to rewire this rack. Opens AI Beta with progress.";

juce::File toolbarFile()
{
    // The editor reads its choices from Toolbar.xml in the assistant's default folder.
    return zorlin::AiPromptHistory::defaultFolder().getChildFile ("Toolbar.xml");
}

void writeToolbar (const juce::String& text)
{
    // The folder is made first so the write has somewhere to go.
    toolbarFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (toolbarFile().replaceWithText (text));
}

// The four strings a user sees on the two buttons, compared field by field so a failure names
// which one differs.
struct Buttons
{
    juce::String random, randomTip, repatch, repatchTip;
};

Buttons buttonsOf (ZorlinEditor& e)
{
    return { e.randomButton.getButtonText(), e.randomButton.getTooltip(), e.repatchButton.getButtonText(),
             e.repatchButton.getTooltip() };
}

void expectButtons (ZorlinEditor& e, const Buttons& expected, const juce::String& why)
{
    const auto shown = buttonsOf (e);
    EXPECT_EQ (shown.random, expected.random) << why;
    EXPECT_EQ (shown.randomTip, expected.randomTip) << why;
    EXPECT_EQ (shown.repatch, expected.repatch) << why;
    EXPECT_EQ (shown.repatchTip, expected.repatchTip) << why;
}

// Both choices off: the texts and tooltips of the offline generator.
const Buttons offline { "RANDOM / ANY", offlineRandomTip, "REPATCH", offlineRepatchTip };

struct EditorAi : ::testing::Test
{
    // Held for the whole test, so the files a test writes go to the home set up by ScopedHome.
    ScopedHome home;
};
} // namespace

TEST_F (EditorAi, ToolbarFileSelectsTheButtonTexts)
{
    // 10 << 20 is 10,485,760 characters of padding; the file is well-formed and turns both choices
    // on, yet it is expected to read as both off.
    const auto tenMegabytes = "<AIToolbar random=\"1\" repatch=\"1\" pad=\"" + juce::String::repeatedString ("a", 10 << 20) + "\"/>";
    const struct
    {
        const char* why;
        std::optional<juce::String> file;
        Buttons expected;
    } cases[] {
        { "no file", std::nullopt, offline },
        { "random on", "<AIToolbar random=\"1\" repatch=\"0\"/>",
          { "AI RANDOM / ANY", aiRandomTip, "REPATCH", offlineRepatchTip } },
        { "repatch on", "<AIToolbar random=\"0\" repatch=\"1\"/>",
          { "RANDOM / ANY", offlineRandomTip, "AI REPATCH", aiRepatchTip } },
        { "both on", "<AIToolbar random=\"1\" repatch=\"1\"/>",
          { "AI RANDOM / ANY", aiRandomTip, "AI REPATCH", aiRepatchTip } },
        { "empty", juce::String(), offline },
        { "not XML", "random=1 repatch=1", offline },
        { "10 MB, well-formed", tenMegabytes, offline },
    };
    for (const auto& c : cases)
    {
        // Each case gets its own ScopedHome, and the rig is built only after the file is written,
        // because the choices are read when the editor is built.
        ScopedHome fresh;
        if (c.file.has_value())
            writeToolbar (*c.file);
        EditorRig rig;
        expectButtons (*rig.editor, c.expected, c.why);
        // The editor's flags must agree with its buttons: a choice is on exactly when its text
        // starts with AI.
        EXPECT_EQ (rig.editor->aiRandom, c.expected.random.startsWith ("AI")) << c.why;
        EXPECT_EQ (rig.editor->aiRepatch, c.expected.repatch.startsWith ("AI")) << c.why;
    }
}

TEST_F (EditorAi, RandomTextCarriesTheSoundDirection)
{
    writeToolbar ("<AIToolbar random=\"1\"/>");
    // soundDirection 3 makes the RANDOM text end in MELODY + RHYTHM.
    EditorRig rig ({ { "opened", true }, { "randomDefaultsVersion", 2 }, { "soundDirection", 3 } });
    EXPECT_EQ (rig.editor->randomButton.getButtonText(), "AI RANDOM / MELODY + RHYTHM");
    // randomButtonText is static and takes the AI flag, so the same state gives the text with or
    // without the AI prefix.
    EXPECT_EQ (ZorlinEditor::randomButtonText (rig.state(), false), "RANDOM / MELODY + RHYTHM");
    rig.state().setProperty ("soundDirection", 0, nullptr);
    // soundDirection 0 ends the text in EXPLORE.
    EXPECT_EQ (ZorlinEditor::randomButtonText (rig.state(), true), "AI RANDOM / EXPLORE");
}

TEST_F (EditorAi, ChoicesAreReadAgainOnlyWithThePatchAppearance)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // The file is written after the editor was built, so the buttons stay as they were read.
    writeToolbar ("<AIToolbar random=\"1\" repatch=\"1\"/>");
    expectButtons (e, offline, "read at construction, kept until asked again");

    // refreshPatchAppearance reads the choices again.
    e.refreshPatchAppearance();
    expectButtons (e, { "AI RANDOM / ANY", aiRandomTip, "AI REPATCH", aiRepatchTip }, "after the assistant saved its choices");

    // Removing the file takes both choices back to off on the next refresh.
    ASSERT_TRUE (toolbarFile().deleteFile());
    e.refreshPatchAppearance();
    expectButtons (e, offline, "a file gone reads as both off");
}

TEST_F (EditorAi, PressesWithTheChoicesOffStayWithTheOfflineGenerator)
{
    writeToolbar ("<AIToolbar random=\"0\" repatch=\"0\"/>");
    EditorRig rig;
    auto& e = *rig.editor;
    // recordedChanges is copied before the presses, so any state change they make would show in
    // the comparison.
    const auto changes = rig.recordedChanges();

    // false means the press was not taken by the AI path and stays with the offline generator, for
    // RANDOM and for REPATCH.
    EXPECT_FALSE (e.tryAiToolbarGeneration (false));
    EXPECT_FALSE (e.tryAiToolbarGeneration (true));
    EXPECT_EQ (e.aiWindow, nullptr) << "no window made";
    EXPECT_EQ (rig.recordedChanges(), changes);
}
