#include "modules/Bulkhead.h"

namespace zorlin
{

const ParamTable& Bulkhead::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Bulkhead::Bulkhead (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Bulkhead::process (int) {}

} // namespace zorlin
