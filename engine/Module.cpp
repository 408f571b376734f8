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
    // Each port's block a whole number of 64-byte lines long.
    const auto stride = (size + 15) & ~(size_t) 15;
    const auto ports = inputs.size() + outputs.size();

    // The same size again keeps the memory and only clears it. A small
    // module's block is asked for at 64 KiB all the same: that much comes
    // as fresh zero pages straight from the system, which cost nothing
    // until written, where a heap block would have to be cleared by hand
    // even for a module that never plays.
    constexpr size_t pagedMinimum = 64 * 1024 / sizeof (float);
    const auto needed = stride * ports;
    portStorage.assignZeros (needed > 0 ? std::max (needed, pagedMinimum) : 0);

    float* next = portStorage.data();
    for (auto* list : { &inputs, &outputs })
        for (auto& port : *list)
        {
            port.buffer = size > 0 ? PortBuffer (next, size) : PortBuffer();
            port.feed = nullptr;
            if (size > 0)
                next += stride;
        }
}

} // namespace zorlin
