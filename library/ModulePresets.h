#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace qorv
{

// A named setting of some of one module type's knobs. Only the listed
// parameters change when it is applied; the rest of the module keeps its
// values. A suffix is the parameter id without the module key (".timbre",
// "1.attack", "A.steps"); a value is in the parameter's own units (hertz,
// seconds, a level, a choice index), not normalised.
struct ModulePreset
{
    juce::String name;
    std::vector<std::pair<const char*, float>> values;
};

// The built-in presets of a module type in menu order, built once per process.
// Exact, case-sensitive type keys; every other text ("midi", "out", "loop",
// "prg", "OSC", "") gets one shared empty list.
const std::vector<ModulePreset>& modulePresetsFor (const juce::String& type);

} // namespace qorv
