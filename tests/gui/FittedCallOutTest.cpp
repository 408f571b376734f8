// The editor's call-outs in small windows on the virtual screen: the
// connections dialog of a first run's one-row rack is scrolled with the
// wheel to its "Apply connections", which a press through the window's peer
// then applies; in the smallest window every call-out the editor opens lies
// inside it with each of its controls within reach.

#include "app/AppSettings.h"
#include "editor/CallOutFit.h"
#include "editor/ConnectionControls.h"
#include "generator/AnimateOptions.h"
#include "generator/GenerationControls.h"
#include "generator/ReknobOptions.h"
#include "generator/RepatchOptions.h"
#include "library/PatchBrowser.h"
#include "tests/editor/CallOutReach.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/MenuItems.h"
#include "tests/engine/OscPeers.h"
#include "tests/gui/RackWindow.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

using editor_testing::chooseItem;
using editor_testing::EditorRig;
using editor_testing::expectEveryControlReachable;
using gui_testing::ShownEditor;
using testing_support::flushMessages;
using testing_support::pumpUntil;

namespace
{
template <typename Panel>
Panel* calloutPanel (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            if (auto* panel = dynamic_cast<Panel*> (zorlin::FittedCallOut::contentOf (*box)))
                return panel;
    return nullptr;
}

void closeAll()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // The cancelled call-outs are deleted by a posted update.
    EXPECT_TRUE (flushMessages());
}

// Whether a point of a component is where the window shows it: inside the
// visible part of every viewport it lies in.
bool onScreen (juce::Component& c, juce::Point<int> at)
{
    for (auto* v = c.findParentComponentOfClass<juce::Viewport>(); v != nullptr;
         v = v->findParentComponentOfClass<juce::Viewport>())
        if (! v->getLocalBounds().contains (v->getLocalPoint (&c, at)))
            return false;
    return true;
}

struct SmallWindows : ::testing::Test
{
    static void SetUpTestSuite() { appSettings(); }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        closeAll();
    }

    library_testing::ScopedHome home;
};
} // namespace

TEST_F (SmallWindows, AFirstRunsConnectionsDialogIsScrolledToApplyAndApplied)
{
    // A first run rolls a four-slot case: one row, 1712 x 498 at zoom 1.
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 4, "osc1@0,out@3" });
    auto& e = *rig.editor;
    ShownEditor shown (e);
    ASSERT_EQ (e.getHeight(), 498);

    int port = 0;
    for (int attempt = 0; attempt < 100 && port == 0; ++attempt)
        if (const auto p = oscpeers::randomPort(); oscpeers::udpPortFree (p))
            port = p;
    ASSERT_NE (port, 0);
    rig.processor.apvts.state.setProperty ("ioReceivePort", juce::String (port), nullptr);

    chooseItem (e.buildSystemMenu(), "MIDI + OSC connections...");
    ASSERT_TRUE (pumpUntil ([&] { return calloutPanel<zorlin::ConnectionControls> (e) != nullptr; }, "the connections dialog"));
    auto* dialog = calloutPanel<zorlin::ConnectionControls> (e);
    expectEveryControlReachable (*dialog, e, "the connections dialog of a one-row rack");
    auto* view = editor_testing::fittedViewOf (*dialog);
    ASSERT_NE (view, nullptr);

    const auto applyCentre = dialog->apply.getLocalBounds().getCentre();
    EXPECT_FALSE (onScreen (dialog->apply, applyCentre)) << "below the view as the dialog opens";
    gui_testing::click (dialog->osc, juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->osc.getToggleState(); }, "the OSC switch to turn on"));

    // The wheel over the dialog's left margin, as a user scrolls it.
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto margin = peer->getComponent().getLocalPoint (view, juce::Point<int> (4, view->getHeight() / 2)).toFloat();
    juce::MouseWheelDetails down {};
    down.deltaY = -0.5f;
    for (int turn = 0; turn < 40 && ! onScreen (dialog->apply, applyCentre); ++turn)
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, margin,
                                juce::Time::currentTimeMillis() + turn, down);
    ASSERT_TRUE (onScreen (dialog->apply, applyCentre)) << "the wheel never brought Apply into view";

    EXPECT_TRUE (oscpeers::udpPortFree (port)) << "nothing listens before Apply";
    gui_testing::click (dialog->apply, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (pumpUntil ([&] { return ! oscpeers::udpPortFree (port); }, "Apply to open the OSC port"));
    EXPECT_TRUE ((bool) rig.processor.apvts.state["ioOSC"]);
    closeAll();
    rig.processor.connections.close();
}

TEST_F (SmallWindows, EveryCallOutFitsTheSmallestWindow)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 4, "osc1@0,out@3" });
    auto& e = *rig.editor;
    ShownEditor shown (e);
    e.setSize (320, 200);
    ASSERT_TRUE (flushMessages());
    ASSERT_EQ (e.getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 320, 200));

    const struct
    {
        const char* what;
        std::function<void()> open;
        std::function<juce::Component*()> panel;
    } callOuts[] {
        { "MIDI + OSC connections", [&] { chooseItem (e.buildSystemMenu(), "MIDI + OSC connections..."); },
          [&] { return calloutPanel<zorlin::ConnectionControls> (e); } },
        { "Random settings", [&] { e.showRandomOptions(); }, [&] { return calloutPanel<zorlin::RandomOptions> (e); } },
        { "Repatch options", [&] { e.showRepatchOptions(); }, [&] { return calloutPanel<zorlin::RepatchOptions> (e); } },
        { "Reknob options", [&] { e.showReknobOptions(); }, [&] { return calloutPanel<zorlin::ReknobOptions> (e); } },
        { "Animate options", [&] { e.showAnimateOptions(); }, [&] { return calloutPanel<AnimateOptions> (e); } },
        { "patch browser", [&] { e.showPatchLibrary(); }, [&] { return calloutPanel<zorlin::PatchBrowser> (e); } },
    };
    for (const auto& c : callOuts)
    {
        c.open();
        ASSERT_TRUE (pumpUntil ([&] { return c.panel() != nullptr; }, c.what));
        expectEveryControlReachable (*c.panel(), e, c.what);
        closeAll();
    }

    // The browser is laid out smaller rather than scrolled, down to its minimum.
    e.showPatchLibrary();
    ASSERT_TRUE (pumpUntil ([&] { return calloutPanel<zorlin::PatchBrowser> (e) != nullptr; }, "the browser"));
    EXPECT_EQ (calloutPanel<zorlin::PatchBrowser> (e)->getBounds().withZeroOrigin(),
               juce::Rectangle<int> (0, 0, zorlin::PatchBrowser::minimumWidth, zorlin::PatchBrowser::minimumHeight));
    closeAll();

    // REPATCH's sound direction opens over the whole window, title bar included.
    e.showRepatchOptions();
    ASSERT_TRUE (pumpUntil ([&] { return calloutPanel<zorlin::RepatchOptions> (e) != nullptr; }, "the repatch options"));
    auto* repatch = calloutPanel<zorlin::RepatchOptions> (e);
    auto& button = repatch->soundDirectionButton;
    auto* view = editor_testing::fittedViewOf (*repatch);
    ASSERT_NE (view, nullptr);
    view->setViewPosition (0, button.getY());
    ASSERT_TRUE (onScreen (button, button.getLocalBounds().getCentre()));
    gui_testing::click (button, juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (pumpUntil ([&] { return calloutPanel<zorlin::GenerationControls> (shown.window) != nullptr; }, "the sound direction"));
    expectEveryControlReachable (*calloutPanel<zorlin::GenerationControls> (shown.window), shown.window, "sound direction");
}
