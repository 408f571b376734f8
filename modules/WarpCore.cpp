#include "modules/WarpCore.h"

namespace zorlin
{

const ParamTable& WarpCore::parameterTable()
{
    static const ParamTable table {};
    return table;
}

WarpCore::WarpCore (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void WarpCore::process (int) {}

} // namespace zorlin
