#include "engine/PluginProcessor.h"

// The roll and the knob animation are not built yet: a roll changes nothing
// and reports nothing, and the animation is only remembered in the patch.

juce::String ZorlinProcessor::randomizePatch (int, bool)
{
    return {};
}

void ZorlinProcessor::setAnimating (bool on)
{
    apvts.state.setProperty ("animOn", on, nullptr);
}

void ZorlinProcessor::rebuildAnimation()
{
}

void ZorlinProcessor::syncAnimationSelection()
{
}
