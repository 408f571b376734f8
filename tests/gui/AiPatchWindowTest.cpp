// The assistant's window on the virtual display: its size per connection
// kind, the viewport that scrolls and narrows the panel, and a request that
// goes on while the window is hidden.

#include "ai/AiPatchWindow.h"
#include "engine/PluginProcessor.h"
#include "tests/ai/AiFakes.h"
#include "tests/ai/AiTesting.h"
#include "tests/gui/AiPanelRig.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

using zorlin::AiPatchWindow;
using zorlin::AiPromptHistory;

using ai_gui::editReply;
using ai_gui::waitFor;

namespace
{
// Every test gets its own home and runtime folders, a fresh processor with one cable, and a window
// that only open() creates; TearDown closes that window before anything else is torn down.
class AiWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An oscillator into the output: an edit of it is heard.
        live.graph.commit ({ { live.indexForKey ("osc1"), 0, live.outIndex, 0, 0 } });
        // The committed cable is also written into the processor's state, so the patch XML that a
        // later test snapshots already holds this connection.
        live.writeCablesToState();
    }

    void TearDown() override
    {
        // The window goes first so its panel lets go of any job; then up to 60 s are allowed for
        // every AiPatchJob to be freed, so no request outlives the test.
        window.reset();
        EXPECT_TRUE (waitFor ([] { return zorlin::AiPatchJob::living() == 0; }, 60000)) << "waited for every job to be freed";
    }

    // An ASSERT failing here ends only this helper, not the calling test, which goes on with
    // whatever connection is already on disk.
    void saveConnection (int kind, const juce::String& endpoint = {}, const juce::String& model = {})
    {
        const auto folder = AiPromptHistory::defaultFolder();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (ai_testing::connection (kind, endpoint, model).save (folder.getChildFile ("Connection.xml")));
    }

    AiPatchWindow& open()
    {
        // Any earlier window is destroyed by the assignment; the callback counts each applied edit
        // in applied.
        window = std::make_unique<AiPatchWindow> (live, [this] { ++applied; });
        window->setVisible (true);
        return *window;
    }

    library_testing::ScopedHome home;
    ai_fakes::TempFolder runtime;
    // The runtime directory variable points at a temporary folder for the fixture's lifetime and
    // is restored when the fixture ends.
    ai_fakes::ScopedEnvironment runtimeVariable { "XDG_RUNTIME_DIR", runtime.folder.getFullPathName() };
    ZorlinProcessor live;
    // Declared after live, so the window is destroyed before the processor it was built on, even
    // if TearDown never ran.
    std::unique_ptr<AiPatchWindow> window;
    int applied = 0;
};
} // namespace

TEST_F (AiWindow, OpensAtTheHeightOfItsConnectionKind)
{
    // Kinds 1 and 2 open at 962 px, kind 0 at 792 and kind 3 at 760, all 640 wide.
    const struct
    {
        int kind, height;
    } kinds[] { { 0, 792 }, { 1, 962 }, { 2, 962 }, { 3, 760 } };
    for (const auto& k : kinds)
    {
        // A fresh home for each kind, so each window reads only the connection saved in this pass.
        library_testing::ScopedHome fresh;
        saveConnection (k.kind, "https://example.com/v1/chat/completions", "m");
        auto& w = open();
        EXPECT_EQ (w.getWidth(), 640) << k.kind;
        EXPECT_EQ (w.getHeight(), k.height) << k.kind;
        EXPECT_EQ (w.getName(), "AI Patch Assistant");
        EXPECT_EQ (w.getBackgroundColour(), juce::Colour (0xff1a1a1fu));
        EXPECT_TRUE (w.isUsingNativeTitleBar());
        EXPECT_TRUE (w.isResizable());
        for (auto* child : w.getChildren())
            EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr) << "no corner resizer";
        EXPECT_EQ (w.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);
        EXPECT_EQ (w.getPanel().getWidth(), 640) << "no scroll bar needed";
        // Closed here so the next pass opens a new window for its own kind.
        window.reset();
    }
}

TEST_F (AiWindow, OnALowScreenItTakesTheScreensHeightAndStaysOnIt)
{
    // A 1366 x 768 screen in place of the virtual one while the window opens.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    // Kept to restore the real screens; the bounds are read, the window closed and the list
    // restored before any check runs.
    const auto kept = displays.displays;
    ASSERT_NE (displays.getPrimaryDisplay(), nullptr);
    auto low = *displays.getPrimaryDisplay();
    low.totalArea = low.userArea = { 0, 0, 1366, 768 };
    displays.displays = { low };

    saveConnection (1, "https://example.com/v1/chat/completions", "m");
    auto& w = open();
    const auto bounds = w.getBounds();
    window.reset();
    displays.displays = kept;

    // 962 px would be wanted; the title bar a window manager adds is left room.
    EXPECT_EQ (bounds.getWidth(), 640);
    // 34 px of the 768 are left for the title bar, so 734.
    EXPECT_EQ (bounds.getHeight(), 768 - 34);
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1366, 768).contains (bounds)) << bounds.toString();
    // Centred horizontally: 1366 / 2 = 683, so the left edge is at 683 - 320 = 363.
    EXPECT_EQ (bounds.getCentreX(), 683);
}

TEST_F (AiWindow, ALowWindowScrollsAndNarrowsThePanel)
{
    auto& w = open();
    auto& panel = w.getPanel();
    auto* viewport = dynamic_cast<juce::Viewport*> (w.getContentComponent());
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewedComponent(), &panel);

    // 500 px is below the panel's 760, so the vertical bar appears and takes its thickness from
    // the panel's width.
    w.setSize (640, 500);
    EXPECT_TRUE (viewport->isVerticalScrollBarShown());
    EXPECT_EQ (panel.getWidth(), 640 - viewport->getScrollBarThickness());
    EXPECT_EQ (panel.getHeight(), 760);

    // Narrower than the layout's breakpoint: the taller narrow layout.
    viewport->setSize (400, 500);
    EXPECT_EQ (panel.getWidth(), 400 - viewport->getScrollBarThickness());
    EXPECT_EQ (panel.getHeight(), 836);
    viewport->setSize (200, 500);
    // 200 minus the bar would be under 280, so the width stops at 280.
    EXPECT_EQ (panel.getWidth(), 280) << "never narrower";

    // A kind change alters the panel, not the window.
    w.setSize (640, 800);
    // Sent synchronously, so the panel's new height is set before the checks; 930 px still exceeds
    // the 800 px window, so the bar stays.
    panel.kindBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.getHeight(), 930);
    EXPECT_EQ (w.getHeight(), 800);
    EXPECT_TRUE (viewport->isVerticalScrollBarShown());
}

TEST_F (AiWindow, ARequestGoesOnWhileHiddenAndIsKept)
{
    ai_fakes::FakeAiServer server ({ ai_fakes::answer (200, ai_fakes::chatEnvelope (editReply)) });
    // A zero port means the fake server did not start; its failure text explains why.
    ASSERT_GT (server.port, 0) << server.failure;
    saveConnection (1, server.url ("/v1/chat/completions"), "fake-model");
    auto& w = open();
    auto& panel = w.getPanel();
    panel.keyEditor.setText ("sk-test", false);
    panel.promptEditor.setText ("Move the oscillator up", false);
    const auto before = live.createPatchXml()->toString();

    panel.startGeneration (std::nullopt);
    ASSERT_NE (panel.job, nullptr);
    // Hiding leaves the panel and its job in place.
    w.closeButtonPressed();
    EXPECT_FALSE (w.isVisible());
    EXPECT_NE (panel.job, nullptr) << "closing does not stop the request";

    // Ends when the job is cleared or marked finished; on timeout the progress text shows where it
    // stopped.
    ASSERT_TRUE (waitFor ([&] { return panel.job == nullptr || panel.jobFinished; }, 60000)) << panel.progressLabel.getText();
    EXPECT_EQ (panel.job, nullptr);
    EXPECT_EQ (AiPromptHistory (AiPromptHistory::defaultFolder()).entries().at (0).status, "Applied");
    EXPECT_EQ (applied, 1);
    EXPECT_NE (live.createPatchXml()->toString(), before);
    EXPECT_FALSE (w.isVisible());

    // Reopened, the window shows the outcome.
    w.setVisible (true);
    // The same panel object is shown again, so its progress text still reports the finished
    // request.
    EXPECT_TRUE (panel.progressLabel.getText().startsWith ("Applied. Brighter is saved in AI Versions."));
}
