// The generator buttons' option call-outs.

#include "editor/PluginEditor.h"

#include "editor/CallOutFit.h"
#include "generator/AnimateOptions.h"
#include "generator/GenerationControls.h"
#include "generator/ReknobOptions.h"
#include "generator/RepatchOptions.h"

namespace
{
    // A new panel in a call-out box that owns it, a child of the editor,
    // pointing at the pressed button.
    void showAtButton (ZorlinEditor& editor, std::unique_ptr<juce::Component> panel, juce::Component& button)
    {
        zorlin::FittedCallOut::launch (std::move (panel), editor.getLocalArea (&button, button.getLocalBounds()), &editor);
    }
} // namespace

void ZorlinEditor::showRandomOptions()
{
    showAtButton (*this, std::make_unique<zorlin::RandomOptions> (processor.apvts.state), randomButton);
}

void ZorlinEditor::showRepatchOptions()
{
    showAtButton (*this, std::make_unique<zorlin::RepatchOptions> (processor.apvts), repatchButton);
}

void ZorlinEditor::showReknobOptions()
{
    showAtButton (*this, std::make_unique<zorlin::ReknobOptions> (processor.apvts), reknobButton);
}

void ZorlinEditor::showAnimateOptions()
{
    // The box may outlive the editor by a moment (it closes once the editor
    // has left the screen), so the callbacks check that it is still there.
    const juce::Component::SafePointer<ZorlinEditor> safe (this);
    const auto withEditor = [safe] (void (*action) (ZorlinEditor&))
    {
        return [safe, action]
        {
            if (safe != nullptr)
                action (*safe);
        };
    };
    showAtButton (*this,
                  std::make_unique<AnimateOptions> (
                      processor.apvts,
                      withEditor ([] (ZorlinEditor& e)
                      {
                          e.processor.rebuildAnimation();
                          e.refreshAnimationBadges();
                          e.content.repaint();
                      }),
                      withEditor ([] (ZorlinEditor& e) { e.processor.applyAnimSpeed(); }),
                      withEditor ([] (ZorlinEditor& e)
                      {
                          e.processor.syncAnimationSelection();
                          e.refreshAnimationBadges();
                          e.content.repaint();
                      })),
                  animateButton);
}
