#pragma once

// Every knob of a processor at once, to see what an operation moved.

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace knob_snapshot
{
using Values = std::map<juce::String, float>;

// Every ranged parameter's real value, by id.
inline Values allValues (ZorlinProcessor& p)
{
    Values values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

// The ids whose values differ between two snapshots of one processor.
inline juce::StringArray movedBetween (const Values& before, const Values& after)
{
    juce::StringArray moved;
    for (const auto& [id, value] : after)
        if (before.at (id) != value)
            moved.add (id);
    return moved;
}

// Sets a knob by its real value, as the host would.
inline void set (ZorlinProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace knob_snapshot
