// The assistant panel in a fresh home: its controls, texts and layout per
// connection kind, the key buttons, presets, toolbar choices and draft, the
// refusals before a run, and runs against the fake AI service and the fake
// agent through to a preview heard, kept, undone or discarded. The panel is
// never put on screen here, but the clipboard needs the virtual display.

#include "ai/AiKeychain.h"
#include "ai/AiPatchWindow.h"
#include "engine/PluginProcessor.h"
#include "library/PatchArchive.h"
#include "tests/ai/AiFakes.h"
#include "tests/ai/AiTesting.h"
#include "tests/gui/AiPanelRig.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using ai_fakes::answer;
using ai_fakes::FakeAiServer;
using ai_fakes::FakeCodex;
using ai_fakes::object;
using zorlin::AiPatchPanel;
using zorlin::AiPromptHistory;
using Rect = juce::Rectangle<int>;

using ai_gui::editReply;
using ai_gui::waitFor;

namespace
{
// Runs the message loop for ms milliseconds so queued callbacks and timers fire.
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Digest of the live patch's XML; equal digests before and after a step show the patch was not
// changed.
juce::String digestOf (ZorlinProcessor& p)
{
    return zorlin::PatchArchive::digest (*p.createPatchXml(), false);
}

// Renders 16384 samples and returns the strongest frequency between 50 and 2000 Hz in the analysed
// window. The 48000 matches the rate SetUp prepares.
double pitchOf (ZorlinProcessor& p)
{
    const auto r = testing_support::renderProcessor (p, 16384);
    return testing_support::dominantFrequency (r.left, 48000.0, 4096, 8192, 50.0, 2000.0);
}

// Reads one pixel from an offscreen snapshot, so colours are checked without showing the panel.
juce::uint32 pixel (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y).getARGB();
}

// Members are built in the order listed and torn down in reverse. The scoped home, runtime folder
// and variable, secret store and its override come before live and the panel, so they outlive
// both.
class AiPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // osc1 output 0 is cabled straight to out, so pitchOf hears the oscillator that the edit
        // reply retunes to 330 Hz.
        live.graph.commit ({ { live.indexForKey ("osc1"), 0, live.outIndex, 0, 0 } });
        live.writeCablesToState();
        live.prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        // The panel goes first. Jobs can outlive it, so the wait of up to 60 s fails the test if
        // any job is still alive at the end.
        panel.reset();
        EXPECT_TRUE (waitFor ([] { return zorlin::AiPatchJob::living() == 0; }, 60000)) << "waited for every job to be freed";
    }

    juce::File folder() const { return AiPromptHistory::defaultFolder(); }
    juce::File file (const char* name) const { return folder().getChildFile (name); }

    // Writes Connection.xml before make(), so the new panel starts on that kind, endpoint and
    // model.
    void saveConnection (int kind, const juce::String& endpoint = {}, const juce::String& model = {})
    {
        // The folder may not exist yet in a fresh home.
        ASSERT_TRUE (folder().createDirectory());
        ASSERT_TRUE (ai_testing::connection (kind, endpoint, model).save (file ("Connection.xml")));
    }

    AiPatchPanel& make()
    {
        // Any earlier panel is destroyed before the new one is built. The two callbacks count how
        // often the panel applied a patch and asked to be hidden.
        panel.reset();
        panel = std::make_unique<AiPatchPanel> (live, [this] { ++applied; }, AiPromptHistory (folder()));
        panel->onHide = [this] { ++hidden; };
        return *panel;
    }

    // Text changes reach their handlers through the message loop.
    static void type (juce::TextEditor& editor, const juce::String& text)
    {
        // true sends the change notification; the pump lets the handler run before the next check.
        editor.setText (text, true);
        pump (20);
    }

    static void click (juce::Button& button)
    {
        // triggerClick, then a pump, so handlers posted through the message loop run before the
        // next check.
        button.triggerClick();
        pump (20);
    }

    // A generation or check run to its end, as the timer sees it.
    bool settles (double ms = 60000)
    {
        // Finished when there never was a job or the job says it is done.
        return waitFor ([this] { return panel->job == nullptr || panel->jobFinished; }, ms);
    }

    library_testing::ScopedHome home;
    ai_fakes::TempFolder runtime;
    // XDG_RUNTIME_DIR points into the temporary folder for the fixture's lifetime.
    ai_fakes::ScopedEnvironment runtimeVariable { "XDG_RUNTIME_DIR", runtime.folder.getFullPathName() };
    testing_support::FakeSecretStore store;
    // The panel's key reads and writes reach the fake store for this object's lifetime.
    zorlin::ai::AiKeychain::UsingStore usingStore { store };
    ZorlinProcessor live;
    std::unique_ptr<AiPatchPanel> panel;
    int applied = 0, hidden = 0;
};
} // namespace

TEST_F (AiPanel, AFreshInstallShowsTheAgentWithEveryControlInPlace)
{
    auto& p = make();
    EXPECT_EQ (p.getName(), "AI Patch Assistant Beta");
    EXPECT_EQ (p.kindBox.getText(), "Codex app / CLI");
    EXPECT_EQ (p.modelBox.getText(), "GPT-6.1-Sol");
    EXPECT_EQ (p.statusLabel.getText(), "Codex / check sign-in");
    EXPECT_EQ (p.generateButton.getButtonText(), "Generate + apply");
    EXPECT_FALSE (p.generateButton.isEnabled());
    EXPECT_EQ (p.getBounds(), Rect (0, 0, 620, 760));
    EXPECT_EQ (p.progressLabel.getText(), "Check connection, then describe a new sound or an edit.");
    // The box shows a display name, while selectedModel returns the lower-case id.
    EXPECT_EQ (p.selectedModel(), "gpt-6.1-sol");

    // Each row gives a control, its bounds in the default 620 by 760 panel, and whether it is
    // visible and enabled.
    const struct
    {
        juce::Component& c;
        Rect bounds;
        bool visible, enabled;
    } rows[] {
        { p.titleLabel, { 18, 18, 584, 30 }, true, true },
        { p.kindBox, { 18, 56, 446, 30 }, true, true },
        { p.presetsButton, { 472, 56, 130, 30 }, true, true },
        { p.checkButton, { 457, 92, 145, 30 }, true, true },
        { p.modelBox, { 76, 132, 526, 30 }, true, true },
        { p.historyBox, { 18, 210, 511, 30 }, true, true },
        { p.promptEditor, { 18, 288, 584, 105 }, true, true },
        { p.generateButton, { 18, 433, 160, 32 }, true, false },
        { p.keepButton, { 178, 710, 114, 32 }, false, false },
        { p.hideButton, { 537, 710, 65, 32 }, true, true },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (r.c.getBounds(), r.bounds) << r.c.getName();
        EXPECT_EQ (r.c.isVisible(), r.visible) << r.c.getName();
        EXPECT_EQ (r.c.isEnabled(), r.enabled) << r.c.getName();
    }
    // These belong to other kinds, other modes or a run in progress, so none shows here.
    for (auto* c : std::initializer_list<juce::Component*> { &p.endpointEditor, &p.keyEditor, &p.structuredToggle,
                                                             &p.cancelButton, &p.pasteButton, &p.progressBar,
                                                             &p.rackBox, &p.beforeButton, &p.afterButton })
        EXPECT_FALSE (c->isVisible()) << c->getName();

    // Accessible names as a screen reader reads them.
    const std::pair<juce::Component*, const char*> names[] {
        { &p.kindBox, "AI connection type" }, { &p.checkButton, "Connect Codex" }, { &p.modelBox, "AI model" },
        { &p.historyBox, "Prompt history" },  { &p.newButton, "New AI prompt" },   { &p.modeBox, "AI patch mode" },
        { &p.rackBox, "AI new patch rack" },  { &p.promptEditor, "AI patch prompt" },
        { &p.generateButton, "Generate AI patch" }, { &p.pasteButton, "Paste AI response" },
        { &p.keepButton, "Keep AI patch" },   { &p.keyEditor, "API key" },
    };
    for (const auto& [c, name] : names)
        EXPECT_EQ (c->getName(), name);

    // Background and prompt-editor colours are read from rendered pixels, and the key editor masks
    // what is typed.
    EXPECT_EQ (pixel (p, 4, 4), 0xff1a1a1fu);
    EXPECT_EQ (pixel (p, p.promptEditor.getRight() - 6, p.promptEditor.getBottom() - 6), 0xff242932u);
    EXPECT_EQ (p.keyEditor.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
}

// Per kind: panel height, whether the key fields show, the structured toggle, the model box,
// whether check and generate are enabled, and the button and status texts. Combo ids are kind + 1.
TEST_F (AiPanel, EachConnectionKindShowsItsFieldsAndHeight)
{
    auto& p = make();
    const struct
    {
        int kind;
        int height;
        bool fields, structured, model, check, generate;
        const char* label;
        const char* status;
    } kinds[] {
        { 1, 930, true, true, false, true, false, "Generate + apply", "AI API / configured; Check connection to test" },
        { 2, 930, true, false, false, true, false, "Generate + apply", "Claude API / configured; Check connection to test" },
        { 3, 728, false, false, false, false, true, "Copy AI request", "Other AI app / manual exchange" },
        { 0, 760, false, false, true, true, false, "Generate + apply", "Codex / check sign-in" },
    };
    // Kind 0 comes last, so the panel ends on its starting kind.
    for (const auto& k : kinds)
    {
        p.kindBox.setSelectedId (k.kind + 1, juce::sendNotificationSync);
        const auto why = juce::String ("kind ") + juce::String (k.kind);
        EXPECT_EQ (p.getHeight(), k.height) << why;
        for (auto* c : std::initializer_list<juce::Component*> { &p.endpointEditor, &p.modelIdEditor, &p.keyEditor,
                                                                 &p.saveKeyButton, &p.forgetKeyButton })
            EXPECT_EQ (c->isVisible() && c->isEnabled(), k.fields) << why << " " << c->getName();
        EXPECT_EQ (p.structuredToggle.isVisible(), k.structured) << why;
        EXPECT_EQ (p.modelBox.isVisible() && p.modelLabel.isVisible(), k.model) << why;
        EXPECT_EQ (p.checkButton.isEnabled(), k.check) << why;
        EXPECT_EQ (p.generateButton.isEnabled(), k.generate) << why;
        EXPECT_EQ (p.generateButton.getButtonText(), k.label) << why;
        EXPECT_EQ (p.statusLabel.getText(), k.status) << why;
        // Every switch is saved to Connection.xml at once.
        EXPECT_EQ (zorlin::ai::Connection::load (file ("Connection.xml")).kind, k.kind) << why << ": saved";
        // Hide sits 18 above the bottom edge and is 32 tall, so its top is the height minus 50.
        EXPECT_EQ (p.hideButton.getY(), k.height - 18 - 32) << why;
        if (k.kind == 1)
        {
            EXPECT_EQ (p.endpointEditor.getBounds(), Rect (18, 92, 584, 28));
            EXPECT_EQ (p.saveKeyButton.getBounds(), Rect (18, 184, 180, 30));
            EXPECT_EQ (p.keepButton.getY(), 880);
        }
    }
    EXPECT_EQ (p.selectedModel(), "gpt-6.1-sol");
    // Id 4 is kind 3, whose model reads as the external app.
    p.kindBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (p.selectedModel(), "External app");
}

TEST_F (AiPanel, ANarrowPanelStacksItsRows)
{
    auto& p = make();
    // At 400 wide the rows stack: after connectionChanged the height becomes 836 and the rows use
    // a 12-pixel margin.
    p.setSize (400, p.getHeight());
    p.connectionChanged();
    EXPECT_EQ (p.getHeight(), 836);
    EXPECT_EQ (p.modeBox.getBounds(), Rect (12, 244, 188, 30));
    EXPECT_EQ (p.pasteButton.getBounds(), Rect (12, 465, 376, 32));
    EXPECT_EQ (p.keepButton.getBounds(), Rect (12, 792, 114, 32));
    EXPECT_EQ (p.beforeButton.getBounds(), Rect (12, 754, 72, 32));
    EXPECT_EQ (p.hideButton.getBounds(), Rect (323, 792, 65, 32));
}

TEST_F (AiPanel, PresetsFillTheEndpointButNeverTheModel)
{
    // An existing kind 1 connection with a model, so the test shows that presets clear it.
    saveConnection (1, "https://example.com/v1/chat/completions", "old-model");
    auto& p = make();
    p.keyEditor.setText ("sk-typed", false);

    // Preset 2 switches to kind 2 with its own endpoint and clears the model, the typed key and
    // structured output. Generate then waits for a model id.
    p.applyPreset (2);
    EXPECT_EQ (p.kindBox.getText(), "Claude Messages API");
    EXPECT_TRUE (p.endpointEditor.getText().startsWith ("https://"));
    EXPECT_TRUE (p.endpointEditor.getText().endsWith ("/v1/messages"));
    EXPECT_FALSE (p.structuredToggle.getToggleState());
    EXPECT_FALSE (p.structuredToggle.isVisible());
    EXPECT_EQ (p.modelIdEditor.getText(), "");
    EXPECT_EQ (p.keyEditor.getText(), "");
    EXPECT_FALSE (p.generateButton.isEnabled());
    // type() pumps the loop, so the model editor's handler re-enables generate.
    type (p.modelIdEditor, "claude-test");
    EXPECT_TRUE (p.generateButton.isEnabled());

    // Preset 5 points kind 1 at a plain-HTTP loopback address with structured output on, and saves
    // that endpoint.
    p.applyPreset (5);
    const auto endpoint = p.endpointEditor.getText();
    EXPECT_EQ (p.currentConnection().kind, 1);
    EXPECT_TRUE (endpoint.startsWith ("http://"));
    EXPECT_TRUE (endpoint.endsWith (":11434/v1/chat/completions"));
    EXPECT_TRUE (p.structuredToggle.getToggleState());
    EXPECT_FALSE (p.generateButton.isEnabled()) << "no model yet";
    type (p.modelIdEditor, "llama3");
    EXPECT_TRUE (p.generateButton.isEnabled()) << "a loopback host over plain HTTP is valid";
    EXPECT_EQ (zorlin::ai::Connection::load (file ("Connection.xml")).endpoint, endpoint);

    // Items outside the menu change nothing.
    p.applyPreset (0);
    p.applyPreset (7);
    EXPECT_EQ (p.endpointEditor.getText(), endpoint);
}

TEST_F (AiPanel, KeysGoOnlyToTheSecretStore)
{
    saveConnection (1, "https://example.com/v1/chat/completions", "m1");
    auto& p = make();
    // A saved connection never brings a key into the editor.
    EXPECT_EQ (p.keyEditor.getText(), "");

    // Typing into the endpoint drops a typed key; no file ever holds it.
    p.keyEditor.setText ("sk-secret-one", false);
    p.endpointEditor.insertTextAtCaret ("x");
    pump (20);
    EXPECT_EQ (p.keyEditor.getText(), "");
    p.keyEditor.setText ("sk-secret-two", false);
    type (p.modelIdEditor, "m2");
    EXPECT_EQ (p.keyEditor.getText(), "sk-secret-two") << "editing the model keeps the key";
    // The draft is written now, and no file under the folder may contain either typed key.
    p.saveDraft();
    for (const auto& f : folder().findChildFiles (juce::File::findFiles, true))
        EXPECT_FALSE (f.loadFileAsString().contains ("sk-secret")) << f.getFileName();

    // Save cases are an empty key, an unreachable store and a working store. Only the last writes
    // an item, and the typed key stays the connection's key in all three.
    const struct
    {
        const char* why;
        juce::String key;
        bool reachable;
        const char* message;
        bool stored;
    } saves[] {
        { "no key typed", "", true, "Enter a valid API connection and key first.", false },
        { "no secret service", "sk-live", false, "Could not save the key in secure storage.", false },
        { "saved", "sk-live", true, "Key saved in secure system storage.", true },
    };
    for (const auto& s : saves)
    {
        // The store is emptied first, so each case counts only its own save.
        store.items.clear();
        store.reachable = s.reachable;
        p.keyEditor.setText (s.key, false);
        click (p.saveKeyButton);
        EXPECT_EQ (p.progressLabel.getText(), s.message) << s.why;
        EXPECT_EQ (store.items.size(), s.stored ? 1u : 0u) << s.why;
        EXPECT_EQ (p.currentConnection().key, s.key) << s.why << ": the typed key still serves";
    }

    // Forget clears the editor in every case and leaves the store empty. It reports success
    // whenever the store is reachable, even with nothing stored.
    const struct
    {
        const char* why;
        bool reachable;
        const char* message;
    } forgets[] {
        { "stored", true, "Saved key removed." },
        { "nothing stored", true, "Saved key removed." },
        { "no secret service", false, "Could not remove the saved key." },
    };
    for (const auto& f : forgets)
    {
        store.reachable = f.reachable;
        p.keyEditor.setText ("sk-live", false);
        click (p.forgetKeyButton);
        EXPECT_EQ (p.progressLabel.getText(), f.message) << f.why;
        EXPECT_EQ (p.keyEditor.getText(), "") << f.why;
        EXPECT_TRUE (store.items.empty()) << f.why;
    }
}

TEST_F (AiPanel, RequestEditsReachTheDraftAfterAPause)
{
    auto& p = make();
    // Clicking the apply toggle turns apply-when-ready off, which also renames generate.
    click (p.applyToggle);
    EXPECT_EQ (p.generateButton.getButtonText(), "Generate preview");
    p.promptEditor.insertTextAtCaret ("A slow pad");
    // Typing marks the draft dirty at once but writes it only after a pause, so at 300 ms the file
    // still lacks the text.
    EXPECT_TRUE (p.draftDirty);
    pump (300);
    EXPECT_NE (AiPromptHistory (folder()).draft().prompt, "A slow pad") << "not before 600 ms";
    ASSERT_TRUE (waitFor ([&] { return ! p.draftDirty; }, 30000)) << "waited for the draft to be written";
    const auto draft = AiPromptHistory (folder()).draft();
    EXPECT_EQ (draft.prompt, "A slow pad");
    // The saved draft carries the toggle's off state as well as the text.
    EXPECT_FALSE (draft.applyWhenReady);
}

TEST_F (AiPanel, ToolbarChoicesAreSavedOrPutBack)
{
    auto& p = make();
    // Turning random on applies once through the callback and is saved to Toolbar.xml.
    click (p.aiRandomToggle);
    EXPECT_EQ (applied, 1);
    EXPECT_TRUE (AiPromptHistory (folder()).toolbarOptions().random);
    EXPECT_TRUE (file ("Toolbar.xml").loadFileAsString().contains ("random=\"1\""));

    {
        // With the folder read-only, each click is put back and reports the write failure. applied
        // stays 1, so a failed save does not apply.
        const library_testing::ScopedMode readOnly (folder(), 0555);
        click (p.aiRepatchToggle);
        click (p.aiRandomToggle);
    }
    EXPECT_EQ (p.progressLabel.getText(), "Could not save AI button preferences: you do not have permission to write there.");
    EXPECT_TRUE (p.aiRandomToggle.getToggleState());
    EXPECT_FALSE (p.aiRepatchToggle.getToggleState());
    EXPECT_EQ (applied, 1);
}

TEST_F (AiPanel, RefusalsComeInOrderAndWriteNothing)
{
    auto& p = make();
    // Files in the folder before any refusal, to show that refusals write nothing.
    const auto before = folder().findChildFiles (juce::File::findFiles, false).size();

    // A blank prompt is refused first.
    p.promptEditor.setText ("   \n  ", false);
    p.startGeneration (std::nullopt);
    EXPECT_EQ (p.progressLabel.getText(), "Describe the patch or change you want.");

    p.promptEditor.setText ("Brighter", false);
    // Animating is refused next, with different wording for panel and toolbar starts.
    live.setAnimating (true);
    p.startGeneration (std::nullopt);
    EXPECT_EQ (p.progressLabel.getText(), "Pause Animate before generating so this patch stays stable.");
    p.generateFromToolbar (false);
    EXPECT_EQ (p.progressLabel.getText(), "Pause Animate before AI generation so the patch stays stable.");
    live.setAnimating (false);

    // Kind 1 with plain HTTP to a non-loopback address is refused before the prompt is saved.
    p.kindBox.setSelectedId (2, juce::sendNotificationSync);
    p.endpointEditor.setText ("http://192.168.1.20:11434/v1/chat/completions", true);
    p.modelIdEditor.setText ("m", true);
    p.promptEditor.setText ("Brighter", false);
    p.startGeneration (std::nullopt);
    EXPECT_EQ (p.progressLabel.getText(), "Use an HTTPS endpoint, or HTTP on localhost for a local model.");
    // No new file appears in the folder.
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false).size(), before + 0) << "Connection.xml only";

    // Kind 3 passes those checks, so an unwritable folder stops the run when the prompt is saved:
    // no job starts and the history stays empty.
    p.kindBox.setSelectedId (4, juce::sendNotificationSync);
    p.promptEditor.setText ("Brighter", false);
    {
        const library_testing::ScopedMode readOnly (folder(), 0555);
        p.startGeneration (std::nullopt);
    }
    EXPECT_EQ (p.progressLabel.getText(), "Could not save this prompt: you do not have permission to write there. Check the local archive is writable.");
    EXPECT_EQ (p.job, nullptr);
    EXPECT_TRUE (AiPromptHistory (folder()).entries().empty());
}

TEST_F (AiPanel, AModelNoLongerOfferedIsShownAndRefused)
{
    // A history entry for a model no longer listed, which the panel restores on open.
    AiPromptHistory::Entry old;
    old.prompt = "Old idea";
    old.status = "Applied";
    old.model = "gpt-4";
    old.provider = "Codex";
    ASSERT_TRUE (AiPromptHistory (folder()).saveRun (old));
    auto& p = make();
    EXPECT_EQ (p.modelBox.getText(), "Unavailable: gpt-4");
    EXPECT_EQ (p.selectedModel(), "gpt-4");
    EXPECT_EQ (p.progressLabel.getText(), "Last prompt restored. Applied");
    // Generation is refused and no second history entry is saved.
    p.startGeneration (std::nullopt);
    EXPECT_EQ (p.progressLabel.getText(), "Choose an available model before generating.");
    EXPECT_EQ (AiPromptHistory (folder()).entries().size(), 1u);
}

TEST_F (AiPanel, ProgressReadsTheJobsStageAndClock)
{
    auto& p = make();
    // A job built by hand and driven through timerCallback directly, so each stage's text is read
    // without a running request.
    p.job = zorlin::AiPatchJob::create();
    p.jobFinished = false;
    p.job->model = "gpt-6.1-sol";
    // Each case gives the stage, elapsed and idle seconds, whether output was seen, and the
    // expected text. 75 s shows as 1:15, and stages 0 and 1 share one text.
    const struct
    {
        int stage, elapsed, idle;
        bool output;
        const char* text;
    } cases[] {
        { 2, 75, 50, true, "GPT-6.1-Sol / waiting / 1:15 elapsed\nLast response update 50s ago. Cancel is available. Times out at 3 minutes." },
        { 2, 12, 12, false, "GPT-6.1-Sol / generating / 0:12 elapsed\nWaiting for the AI response. You can hide this window." },
        { 3, 0, 0, false, "Checking routing and rendering a 24-second preview..." },
        { 1, 0, 0, false, "Preparing the module guide..." },
        { 0, 0, 0, false, "Preparing the module guide..." },
    };
    for (const auto& c : cases)
    {
        p.job->stage = c.stage;
        p.job->elapsed = c.elapsed;
        p.job->idle = c.idle;
        p.job->sawOutput = c.output;
        p.timerCallback();
        EXPECT_EQ (p.progressLabel.getText(), c.text);
    }
    // Another kind names its model as typed.
    p.job->connection.kind = 1;
    p.job->model = "local-llama";
    p.job->stage = 2;
    p.job->elapsed = 75;
    p.job->idle = 50;
    p.timerCallback();
    EXPECT_TRUE (p.progressLabel.getText().startsWith ("local-llama / waiting / 1:15 elapsed\n"));
}

TEST_F (AiPanel, HistoryRowsRestoreAndNewStartsAfresh)
{
    // A run left as Generating, with fresh and keepRack set.
    const AiPromptHistory history (folder());
    AiPromptHistory::Entry left;
    left.prompt = "Line one\nline two";
    left.status = "Generating";
    left.fresh = true;
    left.keepRack = true;
    ASSERT_TRUE (history.saveRun (left));
    // The stamp as another time zone wrote it.
    auto xml = juce::parseXML (history.getFolder().getChildFile (left.id + ".xml"));
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("updated", "2025-12-13T11:59:30.000+01:00");
    ASSERT_TRUE (xml->writeTo (history.getFolder().getChildFile (left.id + ".xml")));

    auto& p = make();
    ASSERT_EQ (p.historyBox.getNumItems(), 1);
    // The row shows month-day and time as stored in the stamp, the prompt's line break as a space,
    // and the status in brackets.
    EXPECT_EQ (p.historyBox.getItemText (0), "12-13 11:59  Line one line two  [Generating]");
    // An entry still Generating at load is reported as interrupted.
    EXPECT_EQ (p.progressLabel.getText(), "Last prompt restored. Previous request was interrupted; generate again.");
    // fresh maps to New patch and keepRack to the current rack, which makes the rack box visible.
    EXPECT_EQ (p.modeBox.getText(), "New patch");
    EXPECT_EQ (p.rackBox.getText(), "Use current rack");
    EXPECT_TRUE (p.rackBox.isVisible());

    // Model id 3 is chosen first to show that newPrompt keeps it while resetting the prompt, mode,
    // rack, apply toggle and history selection.
    p.modelBox.setSelectedId (3, juce::sendNotificationSync);
    p.newPrompt();
    EXPECT_EQ (p.promptEditor.getText(), "");
    EXPECT_EQ (p.modeBox.getText(), "New patch");
    EXPECT_EQ (p.rackBox.getText(), "New rack");
    EXPECT_TRUE (p.applyToggle.getToggleState());
    EXPECT_EQ (p.selectedModel(), "gpt-6-sol") << "the model is kept";
    EXPECT_EQ (p.historyBox.getSelectedId(), 0);

    // Selecting row id 1 restores the full prompt with its line break.
    p.historyBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (p.promptEditor.getText(), "Line one\nline two");

    // A long prompt is cut to 68 characters in its row.
    AiPromptHistory::Entry longOne;
    // 120 characters, so the row must hold only the first 68.
    longOne.prompt = juce::String::repeatedString ("abcd", 30);
    longOne.status = "Applied";
    ASSERT_TRUE (history.saveRun (longOne));
    p.refreshHistory();
    // The row ends with two spaces, the cut prompt, two spaces and the status.
    EXPECT_TRUE (p.historyBox.getItemText (0).endsWith ("  " + longOne.prompt.substring (0, 68) + "  [Applied]"));
}

TEST_F (AiPanel, ForeignAndBrokenHistoryFilesLoseNothing)
{
    ASSERT_TRUE (folder().createDirectory());
    // One damaged file per case from damages(), then an entry whose id is Connection.
    for (const auto& d : ai_testing::damages())
        d.write (folder().getChildFile (juce::String ("broken ") + d.why + ".xml"), "AIPrompt");
    saveConnection (3);
    const auto connection = file ("Connection.xml").loadFileAsString();
    // An entry file whose id would name the connection settings.
    ASSERT_TRUE (folder().getChildFile ("foreign.xml")
                     .replaceWithText ("<AIPrompt id=\"Connection\" prompt=\"Take over\" status=\"Applied\" "
                                       "updated=\"2030-01-01T00:00:00.000+00:00\"/>"));
    auto& p = make();
    // The panel loads the foreign entry, but saving an outcome for it is refused. So
    // Connection.xml keeps its text and the kind stays 3.
    for (const auto& e : p.entries)
        if (e.id == "Connection")
        {
            p.entry = e;
            p.saveOutcome ("Discarded", "Your patch is unchanged.");
            EXPECT_EQ (p.progressLabel.getText(),
                       "Could not save prompt history: the prompt does not come from this history. Your current patch is safe.");
        }
    EXPECT_EQ (file ("Connection.xml").loadFileAsString(), connection);
    EXPECT_EQ (p.connectionKind(), 3);
}

//==============================================================================
// Runs against the fakes.

TEST_F (AiPanel, APreviewIsHeardKeptAndUndone)
{
    // Two replies, so the same edit can run twice: kept, then discarded.
    FakeAiServer server ({ answer (200, ai_fakes::chatEnvelope (editReply)), answer (200, ai_fakes::chatEnvelope (editReply)) });
    ASSERT_GT (server.port, 0) << server.failure;
    saveConnection (1, server.url ("/v1/chat/completions"), "fake-model");
    auto& p = make();
    p.keyEditor.setText ("sk-test", false);
    // Apply is off, so the run stops at a preview.
    p.applyToggle.setToggleState (false, juce::sendNotificationSync);
    const auto digest = digestOf (live);
    const auto livePitch = pitchOf (live);

    p.promptEditor.setText ("Move the oscillator up", false);
    // While running, the history reads Generating, cancel shows, generate and the prompt are
    // disabled, and picking a history row leaves the job alone.
    click (p.generateButton);
    ASSERT_NE (p.job, nullptr);
    EXPECT_EQ (AiPromptHistory (folder()).entries().at (0).status, "Generating");
    EXPECT_TRUE (p.cancelButton.isVisible());
    EXPECT_FALSE (p.generateButton.isEnabled());
    EXPECT_FALSE (p.promptEditor.isEnabled());
    p.historyBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_NE (p.job, nullptr) << "a history row is ignored during a run";

    ASSERT_TRUE (settles());
    EXPECT_EQ (p.progressLabel.getText(), "Preview ready. Use After to hear it, then Apply + save to change the rack.");
    EXPECT_EQ (AiPromptHistory (folder()).entries().at (0).status, "Preview ready");
    for (auto* b : { &p.beforeButton, &p.afterButton, &p.keepButton, &p.discardButton })
        EXPECT_TRUE (b->isVisible() && b->isEnabled()) << b->getButtonText();
    // The preview has not touched the live patch, and exactly one request was sent.
    EXPECT_EQ (digestOf (live), digest) << "nothing kept yet";
    EXPECT_EQ (server.requests().size(), 1u);

    // After plays the candidate through the live processor and Before plays the current rack, each
    // checked by its pitch.
    click (p.afterButton);
    EXPECT_EQ (p.progressLabel.getText(), "Listening to the candidate / 24-second preview loop.");
    EXPECT_NEAR (pitchOf (live), 330.0, 4.0);
    click (p.beforeButton);
    EXPECT_EQ (p.progressLabel.getText(), "Listening to the current rack. Apply + save changes it.");
    EXPECT_NEAR (pitchOf (live), livePitch, 2.0);

    // Keep applies, calls both callbacks once and drops the job. One undo step returns the earlier
    // digest.
    click (p.keepButton);
    EXPECT_EQ (p.progressLabel.getText(), "Applied. Brighter is saved in AI Versions. Undo restores your previous patch.");
    EXPECT_EQ (applied, 1);
    EXPECT_EQ (hidden, 1);
    EXPECT_EQ (p.job, nullptr);
    EXPECT_NEAR (pitchOf (live), 330.0, 4.0);
    EXPECT_TRUE (live.stepPatchHistory (-1));
    EXPECT_EQ (digestOf (live), digest);

    // The same again, discarded.
    p.startGeneration (std::nullopt);
    ASSERT_TRUE (settles());
    click (p.discardButton);
    EXPECT_EQ (p.progressLabel.getText(), "Discarded. Your patch is unchanged.");
    EXPECT_FALSE (p.keepButton.isVisible());
    EXPECT_EQ (digestOf (live), digest);
}

TEST_F (AiPanel, WithApplyOnARunIsKeptWithoutAClick)
{
    // Apply is on by default, so the single reply is applied without a click.
    FakeAiServer server ({ answer (200, ai_fakes::chatEnvelope (editReply)) });
    ASSERT_GT (server.port, 0) << server.failure;
    saveConnection (1, server.url ("/v1/chat/completions"), "fake-model");
    auto& p = make();
    p.keyEditor.setText ("sk-test", false);
    p.promptEditor.setText ("Move the oscillator up", false);
    p.startGeneration (std::nullopt);
    ASSERT_TRUE (settles());
    EXPECT_EQ (AiPromptHistory (folder()).entries().at (0).status, "Applied");
    EXPECT_EQ (applied, 1);
    EXPECT_EQ (hidden, 1);
    EXPECT_NEAR (pitchOf (live), 330.0, 4.0);
}

TEST_F (AiPanel, FailedAndCancelledRunsAreRecorded)
{
    // The first reply is not JSON. The second hangs for 30 s, so the cancel lands while the
    // request is open.
    FakeAiServer server ({ answer (200, ai_fakes::chatEnvelope ("not json at all")),
                           object ({ { "status", 200 }, { "hang", 30 } }) });
    ASSERT_GT (server.port, 0) << server.failure;
    saveConnection (1, server.url ("/v1/chat/completions"), "fake-model");
    auto& p = make();
    p.keyEditor.setText ("sk-test", false);
    const auto digest = digestOf (live);

    p.promptEditor.setText ("Anything", false);
    p.startGeneration (std::nullopt);
    ASSERT_TRUE (settles());
    const auto failed = AiPromptHistory (folder()).entries().at (0);
    // A reply that is not JSON ends as Could not finish, and its non-empty summary is shown after
    // that phrase.
    EXPECT_EQ (failed.status, "Could not finish");
    EXPECT_FALSE (failed.summary.isEmpty());
    EXPECT_EQ (p.progressLabel.getText(), "Could not finish. " + failed.summary);
    EXPECT_TRUE (p.generateButton.isEnabled()) << "the panel is usable again";

    p.startGeneration (std::nullopt);
    // Stage 2 or later means the request is out, so cancel meets an open request.
    ASSERT_TRUE (waitFor ([&] { return p.job->stage.load() >= 2; }, 30000)) << "waited for the request to be sent";
    // The button's own action, without a message loop in between: a loaded
    // machine may otherwise finish the cancel before the first look.
    ASSERT_TRUE ((bool) p.cancelButton.onClick);
    p.cancelButton.onClick();
    EXPECT_EQ (p.progressLabel.getText(), "Cancelling request... Your current patch is safe.");
    // Settling within 10 s, well under the 30 s hang, shows that cancel does not wait for the
    // reply.
    ASSERT_TRUE (settles (10000));
    const auto cancelled = AiPromptHistory (folder()).entries().at (0);
    EXPECT_EQ (cancelled.status, "Cancelled");
    EXPECT_EQ (p.progressLabel.getText(), "Cancelled. " + cancelled.summary);
    EXPECT_EQ (digestOf (live), digest);
}

TEST_F (AiPanel, ChecksReportPerKind)
{
    // The first check gets a valid reply, the second a 404.
    FakeAiServer server ({ answer (200, ai_fakes::chatEnvelope ("{\"ok\":true}")), answer (404, "no such model") });
    ASSERT_GT (server.port, 0) << server.failure;
    saveConnection (1, server.url ("/v1/chat/completions"), "fake-model");
    auto& p = make();
    p.keyEditor.setText ("sk-test", false);

    click (p.checkButton);
    EXPECT_EQ (p.progressLabel.getText(), "Checking connection...");
    ASSERT_TRUE (settles());
    EXPECT_EQ (p.statusLabel.getText(), "AI API / connection checked");
    EXPECT_EQ (p.progressLabel.getText(),
               "Connection checked. Generate + apply changes the rack and saves an undoable version.");

    click (p.checkButton);
    ASSERT_TRUE (settles());
    EXPECT_EQ (p.statusLabel.getText(), "AI API / needs attention");
    // A failed check shows the job's own message.
    EXPECT_EQ (p.progressLabel.getText(), p.job->message);
    EXPECT_FALSE (p.job->message.isEmpty());
    EXPECT_TRUE (p.generateButton.isEnabled()) << "an API may only be down for a moment";

    // A fake agent whose login reports not signed in, with exit 1; combo id 1 is kind 0.
    FakeCodex codex (object ({ { "login", object ({ { "output", "Not logged in\n" }, { "exit", 1 } }) } }));
    p.kindBox.setSelectedId (1, juce::sendNotificationSync);
    click (p.checkButton);
    ASSERT_TRUE (settles());
    // For kind 0 a failed check does disable generate.
    EXPECT_EQ (p.statusLabel.getText(), "Codex / needs attention");
    EXPECT_FALSE (p.generateButton.isEnabled());
}

TEST_F (AiPanel, CopyAndPasteWaitsForTheReply)
{
    // On kind 3, generate copies a request to the clipboard and waits for a pasted reply.
    saveConnection (3);
    auto& p = make();
    p.promptEditor.setText ("Move the oscillator up", false);
    EXPECT_TRUE (p.generateButton.isEnabled());
    click (p.generateButton);
    // The request starts with the assistant's instructions and contains the prompt.
    const auto request = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (request.startsWith ("You are the Tidewell patch assistant."));
    EXPECT_TRUE (request.contains ("Move the oscillator up"));
    EXPECT_TRUE (p.pasteButton.isVisible());
    EXPECT_TRUE (p.awaitingPaste);

    // Nothing copied since the request, then an empty clipboard: the panel
    // asks for the reply either way and keeps waiting.
    for (const bool emptied : { false, true })
    {
        if (emptied)
            juce::SystemClipboard::copyTextToClipboard ({});
        click (p.pasteButton);
        EXPECT_EQ (p.progressLabel.getText(), "Copy the complete JSON response from your AI app first.") << emptied;
        EXPECT_TRUE (p.awaitingPaste) << emptied;
        EXPECT_TRUE (p.pasteButton.isVisible()) << emptied;
    }
    // A timer tick does not end the wait.
    p.timerCallback();
    EXPECT_EQ (p.progressLabel.getText(), "Copy the complete JSON response from your AI app first.") << "the timer waits";

    // Cancel ends the exchange with no job left and hides paste.
    click (p.cancelButton);
    EXPECT_EQ (p.progressLabel.getText(), "Cancelled. Your patch is unchanged.");
    EXPECT_FALSE (p.pasteButton.isVisible());
    EXPECT_EQ (p.job, nullptr);

    const auto digest = digestOf (live);
    juce::String deep;
    // The bad replies are 10 MiB of one letter, base64 of 4096 random bytes, and 100000 open
    // brackets. Each must end as Could not finish, with the patch unchanged and generate usable.
    for (int i = 0; i < 100000; ++i)
        deep << "[";
    juce::MemoryBlock junk (4096);
    juce::Random (7).fillBitsRandomly (junk.getData(), junk.getSize());
    const juce::String bad[] { juce::String::repeatedString ("x", 10 << 20), junk.toBase64Encoding(), deep };
    for (const auto& text : bad)
    {
        click (p.generateButton);
        juce::SystemClipboard::copyTextToClipboard (text);
        click (p.pasteButton);
        ASSERT_TRUE (settles());
        EXPECT_TRUE (p.progressLabel.getText().startsWith ("Could not finish. ")) << p.progressLabel.getText();
        EXPECT_TRUE (p.generateButton.isEnabled());
        EXPECT_EQ (digestOf (live), digest);
    }

    // A valid reply pasted with apply on is applied.
    click (p.generateButton);
    juce::SystemClipboard::copyTextToClipboard (editReply);
    click (p.pasteButton);
    ASSERT_TRUE (settles());
    EXPECT_EQ (AiPromptHistory (folder()).entries().at (0).status, "Applied");
    EXPECT_NEAR (pitchOf (live), 330.0, 4.0);
}

TEST_F (AiPanel, ToolbarRollsSetAsideAnUnsentPrompt)
{
    // The one reply hangs, so the run is still open when the panel is destroyed.
    FakeAiServer server ({ object ({ { "status", 200 }, { "hang", 30 } }) });
    ASSERT_GT (server.port, 0) << server.failure;
    saveConnection (1, server.url ("/v1/chat/completions"), "fake-model");
    auto& p = make();
    p.keyEditor.setText ("sk-test", false);
    p.promptEditor.setText ("My own idea", true);

    // A toolbar roll saves the unsent prompt as a Draft entry beside its own run, replaces the
    // prompt and sets New patch mode.
    p.generateFromToolbar (false);
    ASSERT_NE (p.job, nullptr);
    const auto entries = AiPromptHistory (folder()).entries();
    ASSERT_EQ (entries.size(), 2u);
    bool draftKept = false;
    for (const auto& e : entries)
        draftKept = draftKept || (e.status == "Draft" && e.prompt == "My own idea");
    EXPECT_TRUE (draftKept);
    EXPECT_TRUE (p.promptEditor.getText().startsWith ("AI Random / ")) << p.promptEditor.getText();
    EXPECT_EQ (p.modeBox.getText(), "New patch");

    // A second roll during the run is refused.
    p.generateFromToolbar (true);
    EXPECT_EQ (p.progressLabel.getText(), "An AI request is already running. Cancel it before starting another AI roll.");

    // Closing the app mid-run returns at once, without waiting for the job's
    // thread (the job outlives the panel), and records the interruption.
    EXPECT_TRUE (ai_testing::jobOutlives ([this] { panel.reset(); })) << "the panel waited for its job's thread";
    // The entry of the run left open reads Interrupted.
    const auto after = AiPromptHistory (folder()).entries();
    ASSERT_FALSE (after.empty());
    EXPECT_EQ (after.at (0).status, "Interrupted");
    EXPECT_EQ (after.at (0).summary, "The app closed before this request completed. Your prompt is saved.");
}
