#include "modules/ContactPlate.h"

namespace zorlin
{

const ParamTable& ContactPlate::parameterTable()
{
    static const ParamTable table {};
    return table;
}

ContactPlate::ContactPlate (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void ContactPlate::process (int) {}

} // namespace zorlin
