#include "modules/MemoryCore.h"

namespace zorlin
{

const ParamTable& MemoryCore::parameterTable()
{
    static const ParamTable table {};
    return table;
}

MemoryCore::MemoryCore (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void MemoryCore::process (int) {}

juce::String MemoryCore::encode() const { return {}; }
void MemoryCore::decode (const juce::String&) {}
void MemoryCore::clear() {}

} // namespace zorlin
