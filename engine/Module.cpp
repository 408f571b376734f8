#include "engine/Module.h"

#include <algorithm>

namespace zorlin
{

Module::Module (const juce::String& moduleName, const PortTable& ports) : name (moduleName)
{
    inputs.reserve (ports.inputs.size());
    outputs.reserve (ports.outputs.size());
    for (auto& p : ports.inputs)
        addInput (p.name, p.kind);
    for (auto& p : ports.outputs)
        addOutput (p.name, p.kind);
}

void Module::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    const auto size = (size_t) std::max (0, blockSize);

    for (auto* ports : { &inputs, &outputs })
        for (auto& port : *ports)
        {
            port.buffer.assign (size, 0.0f);
            port.feed = nullptr;
        }
}

} // namespace zorlin
