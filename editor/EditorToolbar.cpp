// The toolbar's own actions: undo and redo, the four generator buttons and
// the FLOW menu. The generator runs inside the patch change each button
// opens, so one press is one undo step whatever it rolls.

#include "editor/PluginEditor.h"

#include "editor/Palette.h"
#include "generator/GenerationSettings.h"

namespace
{
    namespace generation = zorlin::generation;

    // A different row of a table of `count`: the current one (clamped into
    // the table) moved on by 1 to count - 1, so never the current one itself.
    int anotherRow (int current, int count, juce::Random& random)
    {
        const auto c = juce::jlimit (0, count - 1, current);
        return (c + 1 + random.nextInt (count - 1)) % count;
    }
} // namespace

void ZorlinEditor::installToolbarActions()
{
    undoButton.onClick = [this] { recallHistory (-1); };
    redoButton.onClick = [this] { recallHistory (1); };
    flowButton.onClick = [this] { showFlowMenu(); };
    randomButton.onClick = [this] { clickRandom(); };
    repatchButton.onClick = [this] { clickRepatch(); };
    reknobButton.onClick = [this] { clickReknob(); };
    animateButton.onClick = [this] { clickAnimate(); };
}

void ZorlinEditor::clickRandom()
{
    // With the assistant chosen for RANDOM the roll is the assistant's.
    if (tryAiToolbarGeneration (false))
        return;

    processor.performPatchChange ([this]
    {
        auto state = processor.apvts.state;
        // The look comes from the system generator, not from the roll's seed,
        // so a new finish never repeats the roll's choices.
        auto& random = juce::Random::getSystemRandom();
        if (generation::read (state, generation::keys::randTheme))
        {
            zorlin::applyTheme (anotherRow (zorlin::gThemeIndex, zorlin::numThemes, random));
            lookAndFeel.applyPalette (&content);
            state.setProperty ("theme", zorlin::gThemeIndex, nullptr);
        }
        if (generation::read (state, generation::keys::randCableWay))
        {
            zorlin::applyCableWay (anotherRow (zorlin::gCableWay, zorlin::numCableWays, random));
            state.setProperty ("cableway", zorlin::gCableWay, nullptr);
        }
        processor.randomizePatch (random.nextInt(), false);
    });
    updateHistoryButtons();
    content.repaint();
}

void ZorlinEditor::clickRepatch()
{
    if (tryAiToolbarGeneration (true))
        return;

    processor.performPatchChange ([this] { processor.randomizePatch (juce::Random::getSystemRandom().nextInt(), true); });
    updateHistoryButtons();
    content.repaint();
}

void ZorlinEditor::clickReknob()
{
    processor.performPatchChange ([this] { processor.reknobPatch (juce::Random::getSystemRandom().nextInt()); });
    updateHistoryButtons();
    content.repaint();
}

void ZorlinEditor::clickAnimate()
{
    const auto on = animateButton.getToggleState();
    processor.performPatchChange ([this, on] { processor.setAnimating (on); });
    animateButton.setButtonText (on ? "ANIM ON" : "ANIMATE");
    refreshAnimationBadges();
    content.repaint();
}

//==============================================================================
juce::PopupMenu ZorlinEditor::buildFlowMenu (int mode)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Simple - direction and strength", true, mode == 1);
    menu.addItem (2, "Detailed - traces and selected cable readout", true, mode == 2);
    menu.addItem (3, "Off", true, mode == 0);
    return menu;
}

void ZorlinEditor::showFlowMenu()
{
    buildFlowMenu (overlay.flowMode)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&flowButton),
                        [safe = juce::Component::SafePointer<ZorlinEditor> (this)] (int result)
                        {
                            if (safe != nullptr)
                                safe->handleFlowMenuResult (result);
                        });
}

void ZorlinEditor::handleFlowMenuResult (int result)
{
    if (result < 1 || result > 3)
        return;

    // A view setting: stored with the patch, but never an undo step.
    const auto mode = result == 3 ? 0 : result;
    overlay.flowMode = mode;
    auto state = processor.apvts.state;
    state.setProperty ("flowMode", mode, nullptr);
    state.setProperty ("flow", mode != 0, nullptr);
    flowButton.setToggleState (mode != 0, juce::dontSendNotification);
    overlay.repaint();
}
