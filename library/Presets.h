#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace presets
{

// One cable of a factory patch, by module keys.
struct CableDef
{
    const char* srcKey;
    int srcPort;
    const char* dstKey;
    int dstPort;
    int colourSlot;
};

// One factory patch.
struct Def
{
    juce::String name;
    juce::String category;
    juce::String layout;              // the cabinet's module list
    int caseSize = 24;
    float tempo = 0.0f;               // generation tempo, 0 when none
    std::vector<CableDef> cables;
    std::vector<std::pair<juce::String, float>> values; // parameter id, real value
};

// The process-wide factory list, built on first use.
const std::vector<Def>& factory();

} // namespace presets
