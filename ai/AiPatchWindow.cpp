#include "ai/AiPatchWindow.h"

#include "engine/PluginProcessor.h"

namespace zorlin
{

AiPatchPanel::AiPatchPanel (ZorlinProcessor& p, std::function<void()> applied, AiPromptHistory h)
    : processor (p), onApplied (std::move (applied)), history (std::move (h))
{
    setName ("AI Patch Assistant panel");
    setSize (640, 760);
}

void AiPatchPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fill));
}

void AiPatchPanel::generateFromToolbar (bool repatch)
{
    // Starting a request needs the assistant's connection and its runs,
    // which this panel does not have yet; the press only showed the window.
    juce::ignoreUnused (repatch);
}

//==============================================================================
AiPatchWindow::AiPatchWindow (ZorlinProcessor& processor, std::function<void()> onApplied)
    : juce::DocumentWindow (windowTitle, juce::Colour (AiPatchPanel::fill), juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (500, 400, 900, 1000);

    auto owned = std::make_unique<AiPatchPanel> (processor, std::move (onApplied), AiPromptHistory (AiPromptHistory::defaultFolder()));
    panel = owned.get();
    panel->onHide = [this] { setVisible (false); };
    setContentOwned (owned.release(), false);
    centreWithSize (640, 792);
}

void AiPatchWindow::closeButtonPressed()
{
    // A preview heard from the assistant ends with its window.
    panel->processor.stopAudition();
    if (panel->onHide)
        panel->onHide();
}

} // namespace zorlin
