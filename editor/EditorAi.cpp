// The editor's side of the AI patch assistant: its window, and the two
// toolbar choices that hand RANDOM and REPATCH to it.

#include "editor/PluginEditor.h"
#include "editor/ScreenFit.h"

#include "ai/AiPatchWindow.h"
#include "ai/AiPromptHistory.h"
#include "generator/GenerationSettings.h"

namespace
{
    const juce::String offlineRandomTip ("Create a patch instantly with the offline generator.");
    const juce::String aiRandomTip ("Create a new patch with your selected AI model. Opens AI Beta with progress.");
    const juce::String offlineRepatchTip ("Rewire this rack instantly with the offline generator.");
    const juce::String aiRepatchTip ("Use your selected AI model to rewire this rack. Opens AI Beta with progress.");
} // namespace

juce::String ZorlinEditor::randomButtonText (const juce::ValueTree& state, bool ai)
{
    const auto d = zorlin::generation::direction (state);
    const auto direction = d == 3 ? juce::String ("MELODY + RHYTHM") : zorlin::generation::directions[d].toUpperCase();
    return (ai ? "AI RANDOM / " : "RANDOM / ") + direction;
}

void ZorlinEditor::refreshAiToolbarPreferences()
{
    // Read from the assistant's folder on every call: the assistant writes
    // the choices there, and a missing or broken file leaves both off.
    const auto options = zorlin::AiPromptHistory (zorlin::AiPromptHistory::defaultFolder()).toolbarOptions();
    aiRandom = options.random;
    aiRepatch = options.repatch;

    randomButton.setButtonText (randomButtonText (processor.apvts.state, aiRandom));
    randomButton.setTooltip (aiRandom ? aiRandomTip : offlineRandomTip);
    repatchButton.setButtonText (aiRepatch ? "AI REPATCH" : "REPATCH");
    repatchButton.setTooltip (aiRepatch ? aiRepatchTip : offlineRepatchTip);
}

void ZorlinEditor::showAiPatchPanel()
{
    const auto first = aiWindow == nullptr;
    if (first)
    {
        // The window may report a kept result or new toolbar choices at any
        // time, also while this editor is being rebuilt.
        aiWindow = std::make_unique<zorlin::AiPatchWindow> (processor,
                                                            [safe = juce::Component::SafePointer<ZorlinEditor> (this)]
                                                            {
                                                                if (safe != nullptr)
                                                                    safe->refreshPatchAppearance();
                                                            },
                                                            getTopLevelComponent());
    }
    aiWindow->setVisible (true);
    aiWindow->toFront (true);
    // Centred as it was made, on the screen that shows the main window,
    // before the window manager drew a frame round it: centred there again
    // by that frame once it is known.
    if (auto* keeper = zorlin::screenFit::WindowsOnScreen::running(); keeper != nullptr && first)
        keeper->watch (*aiWindow, zorlin::screenFit::Placement::centred, getTopLevelComponent());
}

bool ZorlinEditor::tryAiToolbarGeneration (bool repatch)
{
    if (! (repatch ? aiRepatch : aiRandom))
        return false;

    // With the choice on, the press belongs to the assistant even when it
    // cannot start a request: the offline generator never runs instead.
    showAiPatchPanel();
    if (aiWindow != nullptr)
        aiWindow->getPanel().generateFromToolbar (repatch);
    return true;
}
