#pragma once

#include "modules/dsp/ZeroedBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace zorlin
{

// The samples of one port for one block: a window onto memory its module
// owns. A module keeps all its ports' samples in one allocation, so a
// preparation asks the system for one block per module instead of one per
// port, and the ports of a module that never plays stay untouched zero
// pages.
class PortBuffer
{
public:
    PortBuffer() noexcept = default;
    PortBuffer (float* first, size_t length) noexcept : ptr (first), count (length) {}

    float* data() noexcept { return ptr; }
    const float* data() const noexcept { return ptr; }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    float& operator[] (size_t i) noexcept { return ptr[i]; }
    const float& operator[] (size_t i) const noexcept { return ptr[i]; }
    float* begin() noexcept { return ptr; }
    float* end() noexcept { return ptr + count; }
    const float* begin() const noexcept { return ptr; }
    const float* end() const noexcept { return ptr + count; }

private:
    float* ptr = nullptr;
    size_t count = 0;
};

// One jack of a module. The buffer holds exactly one block once the module is
// prepared; before that it is empty and the graph sums nothing into it.
struct Port
{
    enum class Kind : int
    {
        Cv = 0,
        Audio = 1,
        Pulse = 2
    };

    juce::String name;
    Kind kind = Kind::Cv;
    PortBuffer buffer;

    // What an input reads this block. In a graph, an input fed by exactly one
    // cable reads that cable's source buffer in place; otherwise, and outside
    // a graph, it reads its own buffer. Modules read inputs only through here
    // and never write them.
    const float* read() const noexcept { return feed != nullptr ? feed : buffer.data(); }

    // Set by the graph's audio pass right before the module runs; cleared by
    // prepare, which moves the buffers it could point into.
    const float* feed = nullptr;
};

// One jack as its module type declares it. A module builds its ports from its
// type's table, and code with no module at hand (the pool, the generator, the
// assistant) reads the very same rows, so the two cannot disagree.
struct PortSpec
{
    juce::String name;
    Port::Kind kind = Port::Kind::Cv;
};

// A module type's jacks: inputs and outputs, each in port-index order (the
// port number a cable stores is the position in its list).
struct PortTable
{
    std::vector<PortSpec> inputs;
    std::vector<PortSpec> outputs;

    PortTable& in (const juce::String& name, Port::Kind kind)  { inputs.push_back ({ name, kind }); return *this; }
    PortTable& out (const juce::String& name, Port::Kind kind) { outputs.push_back ({ name, kind }); return *this; }

    // name1 .. nameN, one jack per channel.
    PortTable& ins (const juce::String& name, int count, Port::Kind kind)
    {
        for (int n = 1; n <= count; ++n)
            in (name + juce::String (n), kind);
        return *this;
    }

    PortTable& outs (const juce::String& name, int count, Port::Kind kind)
    {
        for (int n = 1; n <= count; ++n)
            out (name + juce::String (n), kind);
        return *this;
    }
};

// Base of every rack module. A module knows its own ports and parameters and
// nothing of cables: the patch graph fills the input buffers before process()
// and reads the output buffers after it.
class Module
{
public:
    explicit Module (const juce::String& moduleName) : name (moduleName) {}

    // A module of a registered type: its jacks come from the type's table.
    Module (const juce::String& moduleName, const PortTable& ports);
    virtual ~Module() = default;

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    // Stores the rate and sizes every port to one zeroed block. Overrides call
    // this first.
    virtual void prepare (double newSampleRate, int blockSize);

    // Reads inputs and writes outputs for the first numSamples samples. Never
    // called with more samples than the last prepare() allowed.
    virtual void process (int numSamples) = 0;

    // Message thread, while the audio pass leaves this module alone (it is
    // about to be played, or has just been prepared): writes every page of
    // the module's large buffers once, keeping what they hold, so the audio
    // thread never waits for the system to provide one. The default has
    // nothing of its own to touch.
    virtual void touchMemory() noexcept {}

    // Which outputs reach a cable: bit p stands for output port p. The graph
    // publishes it with every patch it installs, in the same swap as the
    // cables, so the audio pass sees the mask and the cables that go with it.
    // A module may leave the work behind an unused output undone, as long as
    // whatever its panel shows stays what it would be. A module outside a
    // graph computes everything.
    static constexpr uint32_t allOutputs = ~0u;
    void setOutputsInUse (uint32_t mask) noexcept { usedOutputs.store (mask, std::memory_order_relaxed); }
    uint32_t outputsInUse() const noexcept { return usedOutputs.load (std::memory_order_relaxed); }

    juce::String name;
    std::vector<Port> inputs;
    std::vector<Port> outputs;
    double sampleRate = 44100.0;

private:
    std::atomic<uint32_t> usedOutputs { allOutputs };
    // Every port's block, inputs first, each starting on a cache line.
    ZeroedBuffer portStorage;

protected:
    void addInput (const juce::String& portName, Port::Kind kind)   { inputs.push_back ({ portName, kind, {}, nullptr }); }
    void addOutput (const juce::String& portName, Port::Kind kind)  { outputs.push_back ({ portName, kind, {}, nullptr }); }

    // Samples a module may write this block: never more than its buffers hold.
    static int clampSamples (int numSamples, const PortBuffer& buffer) noexcept
    {
        return juce::jlimit (0, (int) buffer.size(), numSamples);
    }
};

} // namespace zorlin
