#include "modules/VectorField.h"

namespace zorlin
{

const ParamTable& VectorField::parameterTable()
{
    static const ParamTable table {};
    return table;
}

VectorField::VectorField (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void VectorField::process (int) {}

} // namespace zorlin
