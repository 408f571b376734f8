// A window nobody can see costs nothing: while it is minimised, unmapped or
// wholly covered, the editor's tick stands still and no repaint asked of
// anything in the editor reaches the window. The patch plays on: sound,
// MIDI, OSC, the morpher, the animator and the auto-save do not wait for the
// window, and neither do the patch-change notices, which keep the editor's
// components in step with the patch. Only what they ask to have drawn is
// dropped, and the whole window is drawn once it is seen again.

#include "editor/PluginEditor.h"

// Sits in the editor's place in its parent's paint and in the path of every
// repaint asked of the editor or of anything inside it: JUCE hands a repaint
// to the cached image of each component on its way up, and goes no further
// than one that declines it.
class ZorlinEditor::DrawGate : public juce::CachedComponentImage
{
public:
    explicit DrawGate (juce::Component& c) : owner (c) {}

    // A paint the window system asks for itself (an area exposed) is made
    // as JUCE would make it, seen or not.
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }

    bool invalidateAll() override { return passing; }
    bool invalidate (const juce::Rectangle<int>&) override { return passing; }
    void releaseResources() override {}

    bool passing = true;

private:
    juce::Component& owner;
};

void ZorlinEditor::installDrawGate()
{
    drawGate = new DrawGate (*this);
    setCachedComponentImage (drawGate);
    ticker->running = [this] { return followSight(); };
}

bool ZorlinEditor::followSight()
{
    const auto nowSeen = lookAtWindow != nullptr ? lookAtWindow() : sight.seen (*this);
    if (nowSeen != seen)
        sightChanged (nowSeen);
    // A program change must load while nobody looks. The frames come
    // anyway, and a look at the slots is one load of a counter: cheaper
    // than waking the morpher's own timer thirty times a second.
    if (! seen)
        processor.watchSlotChanges();
    return seen;
}

void ZorlinEditor::sightChanged (bool nowSeen)
{
    if (nowSeen == seen)
        return;
    seen = nowSeen;
    drawGate->passing = nowSeen;
    if (! nowSeen)
        return;
    // Whatever was dropped meanwhile is drawn: the next tick brings every
    // component up to date first, in the same frame.
    catchUp = true;
    repaint();
}
