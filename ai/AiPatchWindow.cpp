#include "ai/AiPatchWindow.h"

#include "editor/ScreenFit.h"
#include "engine/PluginProcessor.h"

namespace zorlin
{

AiPatchViewport::AiPatchViewport (std::unique_ptr<AiPatchPanel> panel)
{
    setScrollBarsShown (true, true, false, false);
    setViewedComponent (panel.release(), true);
}

void AiPatchViewport::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (AiPatchPanel::fill));
}

void AiPatchViewport::resized()
{
    juce::Viewport::resized();
    auto* panel = dynamic_cast<AiPatchPanel*> (getViewedComponent());
    if (panel == nullptr)
        return;

    const auto kind = panel->connectionKind();
    auto width = getWidth();
    // Room for the vertical scroll bar whenever the panel is taller than the view.
    if (getHeight() < AiPatchPanel::heightFor (kind, panel->getWidth()))
        width -= getScrollBarThickness();
    width = juce::jmax (280, width);
    panel->setSize (width, panel->getHeight());
    panel->setSize (width, AiPatchPanel::heightFor (kind, width));
}

//==============================================================================
AiPatchWindow::AiPatchWindow (ZorlinProcessor& processor, std::function<void()> onApplied, const juce::Component* over)
    : juce::DocumentWindow (windowTitle, juce::Colour (AiPatchPanel::fill), juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (500, 400, 900, 1000);

    auto owned = std::make_unique<AiPatchPanel> (processor, std::move (onApplied), AiPromptHistory (AiPromptHistory::defaultFolder()));
    panel = owned.get();
    panel->onHide = [this] { setVisible (false); };
    setContentOwned (new AiPatchViewport (std::move (owned)), false);

    const auto kind = panel->connectionKind();
    auto height = AiPatchPanel::heightFor (kind, 1000) + (panel->getWidth() < 480 ? 108 : 32);
    // A screen lower than the panel gets a window of its height, title bar
    // included, that scrolls the panel.
    if (const auto* display = screenFit::displayFor (*this, screenFit::Placement::centred, over))
        height = juce::jmin (height, display->userArea.getHeight() - screenFit::typicalFrame.getTopAndBottom());
    setSize (640, height);
    screenFit::placeOnScreen (*this, screenFit::Placement::centred, over);
}

void AiPatchWindow::closeButtonPressed()
{
    // A request goes on while the window is hidden; only the preview stops.
    panel->hide();
}

} // namespace zorlin
