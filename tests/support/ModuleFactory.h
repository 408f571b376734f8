#pragma once

// Builds any rack module by its type key, so a test can walk every module
// type from one table instead of naming each class.

#include "engine/ConnectionSignals.h"
#include "engine/Module.h"
#include "engine/ModuleTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace testing_support
{

// Instance `instance` (0-based) of the type keyed typeKey, bound to the
// parameters of state and not yet prepared. The translator ("midi") needs a
// signals block and comes back empty without one; an unknown key or an
// instance outside the type's pool also gives an empty pointer.
std::unique_ptr<zorlin::Module> makeModule (juce::AudioProcessorValueTreeState& state,
                                            const juce::String& typeKey,
                                            int instance = 0,
                                            zorlin::ConnectionSignals* signals = nullptr);

// The module key of one instance: "osc1", "envA", "seq", "seq2", "out", ...
juce::String instanceKey (const juce::String& typeKey, int instance = 0);

// The parameters owned by the instance keyed key, in registration order;
// none for a key that names no instance.
std::vector<juce::RangedAudioParameter*> parametersOf (juce::AudioProcessor& host, const juce::String& key);

// Every signal a module hands on after process(): its output ports, or for the
// output module, which has no jacks, its left and right device buffers.
struct OutputView
{
    // Where the samples are, read afresh at each use (a preparation moves
    // a port's block): `buffer->begin()` as with a pointer to a vector.
    struct Samples
    {
        const zorlin::PortBuffer* port = nullptr;
        const std::vector<float>* device = nullptr;

        const float* begin() const noexcept { return port != nullptr ? port->begin() : device->data(); }
        const float* end() const noexcept { return begin() + size(); }
        size_t size() const noexcept { return port != nullptr ? port->size() : device->size(); }
        const Samples* operator->() const noexcept { return this; }
    };

    juce::String name;
    zorlin::Port::Kind kind;
    Samples buffer;
};
std::vector<OutputView> outputsOf (zorlin::Module& module);

// The inputs of the channel an output belongs to: those whose names end in
// the output's channel mark ("out2" and "in2", "outB" and "cvB"). All false
// for an output without a mark, or past the module's output ports.
std::vector<bool> channelInputsOf (const zorlin::Module& module, int outputPort);

} // namespace testing_support
