#pragma once

// What the factory tests read rows and racks with.

#include "engine/PluginProcessor.h"
#include "library/Presets.h"

#include <optional>

namespace factory_testing
{

inline const presets::Def& row (int index)
{
    return presets::factory()[(size_t) index];
}

// The value a row leaves a parameter at: its last occurrence, if any.
inline std::optional<float> last (const presets::Def& def, const juce::String& id)
{
    for (auto it = def.values.rbegin(); it != def.values.rend(); ++it)
        if (it->first == id)
            return it->second;
    return std::nullopt;
}

// A row's cables as "source:port>destination:port", in list order.
inline juce::String cableText (const presets::Def& def)
{
    juce::StringArray ends;
    for (const auto& c : def.cables)
        ends.add (c.from + ":" + juce::String (c.fromPort) + ">" + c.to + ":" + juce::String (c.toPort));
    return ends.joinIntoString (" ");
}

// The graph's cables in the same form.
inline juce::String cableText (ZorlinProcessor& p)
{
    juce::StringArray ends;
    for (const auto& c : p.getCables())
        ends.add (p.keyForIndex (c.srcModule) + ":" + juce::String (c.srcPort) + ">"
                  + p.keyForIndex (c.dstModule) + ":" + juce::String (c.dstPort));
    return ends.joinIntoString (" ");
}

} // namespace factory_testing
