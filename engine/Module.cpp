#include "engine/Module.h"

#include <algorithm>

namespace zorlin
{

void Module::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    const auto size = (size_t) std::max (0, blockSize);

    for (auto* ports : { &inputs, &outputs })
        for (auto& port : *ports)
            port.buffer.assign (size, 0.0f);
}

} // namespace zorlin
