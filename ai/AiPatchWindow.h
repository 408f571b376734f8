#pragma once

#include "ai/AiPromptHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZorlinProcessor;

namespace zorlin
{

// The assistant's panel: where the user reaches an AI, writes a request and
// follows its run. For now it holds none of that: the prompt, the connection
// controls and the runs come with the assistant itself. It already keeps what
// its window and the editor hand it, so they can be wired once.
class AiPatchPanel : public juce::Component
{
public:
    AiPatchPanel (ZorlinProcessor& processor, std::function<void()> onApplied, AiPromptHistory history);

    void paint (juce::Graphics& g) override;

    // A RANDOM (repatch false) or REPATCH (true) press handed over by the
    // editor while that button's AI choice is on. No request can be started
    // yet: the editor has already shown the window, and the press changes
    // nothing else.
    void generateFromToolbar (bool repatch);

    // Set by the window: hides it. Nothing happens while it is empty.
    std::function<void()> onHide;

    ZorlinProcessor& processor;
    // The editor's refresh, for after a result was kept or the toolbar
    // choices were saved.
    std::function<void()> onApplied;
    AiPromptHistory history;

    static constexpr juce::uint32 fill = 0xff1a1a1f;
};

// The assistant's own window. The editor makes it the first time the
// assistant is asked for and keeps it until the editor goes: closing only
// hides it, so whatever the panel holds survives.
class AiPatchWindow : public juce::DocumentWindow
{
public:
    AiPatchWindow (ZorlinProcessor& processor, std::function<void()> onApplied);

    void closeButtonPressed() override;

    AiPatchPanel& getPanel() noexcept { return *panel; }

    static constexpr const char* windowTitle = "AI Patch Assistant";

private:
    // Owned by the window as its content.
    AiPatchPanel* panel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiPatchWindow)
};

} // namespace zorlin
