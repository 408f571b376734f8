// The SYSTEM and SLOT menus and the assistant's window on the virtual screen:
// the menus open where they belong and their choices arrive, the SYSTEM
// items open their call-outs, and with the toolbar's AI choices on, RANDOM,
// REPATCH, AI BETA and the menu all show one and the same assistant window
// without touching the patch.

#include "ai/AiPatchWindow.h"
#include "ai/AiPromptHistory.h"
#include "editor/CallOutFit.h"
#include "editor/ConnectionControls.h"
#include "editor/Palette.h"
#include "generator/GenerationControls.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/MenuItems.h"
#include "tests/gui/RackWindow.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using editor_testing::chooseItem;
using editor_testing::EditorRig;
using gui_testing::click;
using gui_testing::openMenu;
using gui_testing::ShownEditor;
using testing_support::flushMessages;
using testing_support::pumpUntil;

namespace
{
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;

void writeToolbar (const juce::String& attributes)
{
    const auto file = zorlin::AiPromptHistory::defaultFolder().getChildFile ("Toolbar.xml");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<AIToolbar " + attributes + "/>"));
}

// Assistant windows on the desktop, shown or hidden.
int assistantWindows()
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (juce::Desktop::getInstance().getComponent (i)->getName() == zorlin::AiPatchWindow::windowTitle)
            ++count;
    return count;
}

template <typename Panel>
Panel* calloutPanel (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            return dynamic_cast<Panel*> (zorlin::FittedCallOut::contentOf (*box));
    return nullptr;
}

void closeAll()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // The cancelled call-outs are deleted by a posted update.
    EXPECT_TRUE (flushMessages());
}

struct SystemMenu : ::testing::Test
{
    library_testing::ScopedHome home;
};
} // namespace

TEST_F (SystemMenu, AiPressesShowOneAssistantWindowAndLeaveThePatch)
{
    writeToolbar ("random=\"1\" repatch=\"0\"");
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } });
    auto& e = *rig.editor;
    ShownEditor shown (e);
    ASSERT_EQ (e.randomButton.getButtonText(), "AI RANDOM / ANY");

    const auto theme = zorlin::gThemeIndex;
    const auto cableWay = zorlin::gCableWay;
    const auto patch = rig.processor.createPatchXml()->toString();
    const auto changes = rig.recordedChanges();
    const auto states = rig.historySize();

    click (e.randomButton, left);
    EXPECT_TRUE (pumpUntil ([&] { return e.aiWindow != nullptr && e.aiWindow->isVisible(); }, "RANDOM to show the assistant's window"));
    ASSERT_NE (e.aiWindow, nullptr);
    auto* window = e.aiWindow.get();
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "AI Patch Assistant");
    EXPECT_EQ (assistantWindows(), 1);

    // The same press from the SYSTEM menu, and AI BETA twice: still one window.
    chooseItem (e.buildSystemMenu(), "Randomize system  (rack + patch)");
    click (e.aiButton, left);
    click (e.aiButton, left);
    // Whatever the presses posted has run before the window count is judged.
    EXPECT_TRUE (flushMessages());
    EXPECT_EQ (e.aiWindow.get(), window);
    EXPECT_EQ (assistantWindows(), 1);

    EXPECT_EQ (zorlin::gThemeIndex, theme) << "no new finish";
    EXPECT_EQ (zorlin::gCableWay, cableWay);
    EXPECT_EQ (rig.processor.createPatchXml()->toString(), patch) << "no patch rolled";
    EXPECT_EQ (rig.recordedChanges(), changes);
    EXPECT_EQ (rig.historySize(), states);

    // REPATCH's choice is off: its press is not the assistant's.
    EXPECT_FALSE (e.tryAiToolbarGeneration (true));

    // Closing hides the window and keeps it.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (e.aiWindow.get(), window);
    chooseItem (e.buildSystemMenu(), "Open AI Patch Assistant...");
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (assistantWindows(), 1);

    shown.window.clearContentComponent();
    rig.close();
    EXPECT_EQ (assistantWindows(), 0) << "the window goes with its editor";
}

TEST_F (SystemMenu, TheAssistantsCallbackRelabelsTheButtonsWhileTheEditorLives)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } });
    auto& e = *rig.editor;
    ShownEditor shown (e);
    e.showAiPatchPanel();
    ASSERT_NE (e.aiWindow, nullptr);
    const auto onApplied = e.aiWindow->getPanel().onApplied;
    ASSERT_TRUE ((bool) onApplied);
    EXPECT_EQ (e.repatchButton.getButtonText(), "REPATCH");

    // The assistant saved new toolbar choices.
    writeToolbar ("random=\"0\" repatch=\"1\"");
    onApplied();
    EXPECT_EQ (e.repatchButton.getButtonText(), "AI REPATCH");
    EXPECT_EQ (e.randomButton.getButtonText(), "RANDOM / ANY");

    shown.window.clearContentComponent();
    rig.close();
    onApplied(); // reaches no editor: under AddressSanitizer a use after free would stop here
}

TEST_F (SystemMenu, ItemsOpenTheirCallOutsAtTheirButtons)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } });
    auto& e = *rig.editor;
    ShownEditor shown (e);
    const auto changes = rig.recordedChanges();

    const struct
    {
        const char* item;
        juce::Button& button;
        std::function<juce::Component*()> panel;
    } cases[] {
        { "MIDI + OSC connections...", e.systemButton, [&] { return calloutPanel<zorlin::ConnectionControls> (e); } },
        { "Sound direction / Random settings...", e.randomButton, [&] { return calloutPanel<zorlin::RandomOptions> (e); } },
    };
    for (const auto& c : cases)
    {
        chooseItem (e.buildSystemMenu(), c.item);
        EXPECT_TRUE (pumpUntil ([&] { return c.panel() != nullptr; }, std::string ("the call-out of ") + c.item));
        auto* panel = c.panel();
        ASSERT_NE (panel, nullptr) << c.item;
        EXPECT_TRUE (panel->isShowing()) << c.item;
        auto* box = panel->findParentComponentOfClass<juce::CallOutBox>();
        ASSERT_NE (box, nullptr) << c.item;
        const auto at = e.getLocalArea (&c.button, c.button.getLocalBounds());
        EXPECT_GE (box->getY(), at.getY()) << c.item << ": below its button";
        EXPECT_LE (box->getX(), at.getCentreX()) << c.item;
        EXPECT_GE (box->getRight(), at.getCentreX()) << c.item;
        closeAll();
    }
    chooseItem (e.buildSystemMenu(), "MIDI + OSC connections...");
    EXPECT_TRUE (pumpUntil ([&] { return calloutPanel<zorlin::ConnectionControls> (e) != nullptr; }, "the connections call-out"));
    const auto* dialog = calloutPanel<zorlin::ConnectionControls> (e);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 390, 710));
    closeAll();
    EXPECT_EQ (rig.recordedChanges(), changes) << "opening dialogs is no undo step";
}

TEST_F (SystemMenu, MenusOpenWhereTheyBelongAndTheirChoicesArrive)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } });
    auto& e = *rig.editor;
    ShownEditor shown (e);

    // SYSTEM under its button; its first item opens the assistant.
    click (e.systemButton, left);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    const auto button = e.systemButton.getScreenBounds();
    EXPECT_GE (menu->getScreenY(), button.getBottom() - 2);
    EXPECT_LE (std::abs (menu->getScreenX() - button.getX()), 40);
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return e.aiWindow != nullptr && e.aiWindow->isVisible(); }, "the first SYSTEM item to show the assistant"));
    ASSERT_NE (e.aiWindow, nullptr);
    EXPECT_TRUE (e.aiWindow->isVisible());
    e.aiWindow->closeButtonPressed();

    // SLOT inside the rack content, so it scales with the zoom; its first
    // choice stores the fresh roll for that slot.
    rig.processor.setSlotRef (3, "f:5");
    const auto changes = rig.recordedChanges();
    e.showSlotMenu (3);
    menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getParentComponent(), &e.content);
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return rig.recordedChanges() > changes; }, "the SLOT choice to be recorded"));
    EXPECT_EQ (rig.state()["prgSlot3"].toString(), "");
    EXPECT_TRUE (rig.state().hasProperty ("prgSlot3"));
    EXPECT_EQ (rig.recordedChanges(), changes + 1);
}
