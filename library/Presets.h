#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace presets
{

// One factory patch.
struct Def
{
    juce::String name;
    juce::String category;
    juce::String layout;
    std::vector<std::pair<juce::String, float>> values;
};

// The process-wide factory list, built on first use.
const std::vector<Def>& factory();

} // namespace presets
