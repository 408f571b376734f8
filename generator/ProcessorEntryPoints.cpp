#include "engine/PluginProcessor.h"

// The random roll is not built yet: a roll changes nothing and reports
// nothing.

juce::String ZorlinProcessor::randomizePatch (int, bool)
{
    return {};
}
