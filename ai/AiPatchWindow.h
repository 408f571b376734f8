#pragma once

#include "ai/AiPatchJob.h"
#include "ai/AiPromptHistory.h"
#include "ai/Connection.h"
#include "ai/ToolbarPlan.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

class ZorlinProcessor;

namespace zorlin
{

namespace ai
{
    struct PatchModel
    {
        const char* id;
        const char* label;
    };

    // The agent's models, in the order of the model box (item id = row + 1).
    // The first is the default wherever a model is missing.
    inline constexpr std::array<PatchModel, 7> patchModels { {
        { "gpt-6.1-sol", "GPT-6.1-Sol" },
        { "gpt-6-astra", "GPT-6-Astra" },
        { "gpt-6-sol", "GPT-6-Sol" },
        { "gpt-6-luna", "GPT-6-Luna" },
        { "gpt-5.6-sol", "GPT-5.6-Sol" },
        { "gpt-5.6-terra", "GPT-5.6-Terra" },
        { "gpt-5.6-luna", "GPT-5.6-Luna" },
    } };

    // The label of a model id, or the id itself when the table has no such row.
    juce::String patchModelLabel (const juce::String& id);
} // namespace ai

// The assistant: how to reach an AI, the request, its run and its result.
// Everything here runs on the message thread; the run itself is a job whose
// progress a 10 Hz timer reads, so nothing here ever waits for the network,
// the agent or the job's thread.
class AiPatchPanel : public juce::Component, private juce::Timer
{
public:
    using Job = zorlin::AiPatchJob;

    AiPatchPanel (ZorlinProcessor& processor, std::function<void()> onApplied, AiPromptHistory history);
    ~AiPatchPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Reads the connection controls, saves them (never the key) and applies
    // what the kind allows.
    void connectionChanged();
    ai::Connection currentConnection() const;
    juce::String selectedModel() const;
    void updateGenerateLabel();
    void busy (bool isBusy);
    void setCandidate (bool on);

    // Fills the connection from one of the presets menu's items (1..6).
    void applyPreset (int item);

    void startGeneration (std::optional<ai::ToolbarPlan> plan);
    // AI RANDOM (repatch false) or AI REPATCH (true) from the main toolbar.
    void generateFromToolbar (bool repatch);
    void startCheck();
    void selectHistory();
    void newPrompt();
    void restoreEntry();
    void refreshHistory();
    void saveDraft();
    void saveOutcome (const juce::String& status, const juce::String& text);
    void keep();

    // The buttons without a name of their own above.
    void pasteResponse();
    void cancelRequest();
    void listenBefore();
    void listenAfter();
    void discard();
    // Saves the draft, ends a preview being heard and hides the window.
    void hide();

    int connectionKind() const;
    // The panel's height for a connection kind at a width.
    static int heightFor (int kind, int width);
    static juce::String providerName (int kind);

    // The 10 Hz poll: the delayed draft save and the job's progress and end.
    void timerCallback() override;

    // Set by the window: hides it. Nothing happens while it is empty.
    std::function<void()> onHide;

    ZorlinProcessor& processor;
    // The editor's refresh, for after a result was kept or the toolbar
    // choices were saved.
    std::function<void()> onApplied;
    AiPromptHistory history;

    AiPromptHistory::Entry entry;
    std::vector<AiPromptHistory::Entry> entries;
    Job::Ptr job;
    ai::Connection connection;

    bool awaitingPaste = false;
    bool ready = false;
    bool jobFinished = false;
    bool draftDirty = false;
    double lastEditMs = 0.0;
    double progress = 0.0;

    juce::Label titleLabel;
    juce::TextButton presetsButton { "API presets..." };
    juce::ComboBox kindBox;
    juce::TextEditor endpointEditor, modelIdEditor, keyEditor;
    juce::TextButton saveKeyButton { "Save key securely" }, forgetKeyButton { "Forget saved key" };
    juce::ToggleButton structuredToggle { "Request structured JSON (compatible APIs)" };
    juce::Label statusLabel;
    juce::TextButton checkButton { "Check connection" };
    juce::Label modelLabel;
    juce::ComboBox modelBox;
    juce::ToggleButton aiRandomToggle { "Use AI for Random" }, aiRepatchToggle { "Use AI for Repatch" };
    juce::ComboBox historyBox;
    juce::TextButton newButton { "New" };
    juce::ComboBox modeBox, rackBox;
    juce::TextEditor promptEditor;
    juce::ToggleButton applyToggle { "Apply and save when ready" };
    juce::TextButton generateButton { "Generate + apply" }, cancelButton { "Cancel request" },
        pasteButton { "Paste response" };
    juce::ProgressBar progressBar { progress };
    juce::Label progressLabel, summaryLabel, disclosureLabel;
    juce::TextButton beforeButton { "Before" }, afterButton { "After" }, keepButton { "Apply + save" },
        discardButton { "Discard" }, hideButton { "Hide" };

    static constexpr juce::uint32 fill = 0xff1a1a1f;

private:
    bool animating() const;
    // Ends the preview being heard and lets go of the run and its result.
    void dropRun();
    void edited();
    void saveToolbarChoice();
    void showPresetsMenu();
    void finishJob();
    juce::String runningText() const;

    // The request text of the copy-and-paste run waiting for its reply.
    juce::String copiedRequest;

    juce::LookAndFeel_V4 lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiPatchPanel)
};

// Scrolls the panel when the window is lower than it, keeping the panel as
// wide as the window allows.
class AiPatchViewport : public juce::Viewport
{
public:
    explicit AiPatchViewport (std::unique_ptr<AiPatchPanel> panel);

    void paint (juce::Graphics& g) override;
    void resized() override;
};

// The assistant's own window. The editor makes it the first time the
// assistant is asked for and keeps it until the editor goes: closing only
// hides it, so the panel and a request it runs survive. It opens centred on
// the screen that shows `over` (the main window), or on the primary screen.
class AiPatchWindow : public juce::DocumentWindow
{
public:
    AiPatchWindow (ZorlinProcessor& processor, std::function<void()> onApplied, const juce::Component* over = nullptr);

    void closeButtonPressed() override;

    AiPatchPanel& getPanel() noexcept { return *panel; }

    static constexpr const char* windowTitle = "AI Patch Assistant";

private:
    // Owned by the viewport, which the window owns as its content.
    AiPatchPanel* panel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiPatchWindow)
};

} // namespace zorlin
