#pragma once

// Shared test rigs: a parameter tree with the full layout for testing one
// module on its own, an offline processor, and signal measurements.

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace testing_support
{

// A bare processor that owns a parameter tree with every parameter of the
// real layout, so a module can be built and driven without the whole rack.
class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost();

    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Sets a parameter by id to a real value (not normalised).
    void set (const juce::String& id, float value);
    float get (const juce::String& id);

    juce::AudioProcessorValueTreeState state;
};

// One module of type T, prepared and ready to be fed and rendered.
template <typename T>
struct ModuleRig
{
    ParameterHost host;
    std::unique_ptr<T> module;
    int blockSize;

    template <typename... Args>
    ModuleRig (double sampleRate, int block, Args&&... args)
        : blockSize (block)
    {
        module = std::make_unique<T> (host.state, std::forward<Args> (args)...);
        module->prepare (sampleRate, block);
    }

    void set (const juce::String& id, float value) { host.set (id, value); }

    // Renders numSamples in blocks; feed(input index, sample index) gives the
    // input value for every sample, and every output is collected.
    template <typename Feed>
    std::vector<std::vector<float>> render (int numSamples, Feed&& feed)
    {
        std::vector<std::vector<float>> out (module->outputs.size());
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (blockSize, numSamples - done);
            for (size_t i = 0; i < module->inputs.size(); ++i)
                for (int k = 0; k < n; ++k)
                    module->inputs[i].buffer[(size_t) k] = feed ((int) i, done + k);
            module->process (n);
            for (size_t o = 0; o < module->outputs.size(); ++o)
                out[o].insert (out[o].end(), module->outputs[o].buffer.begin(), module->outputs[o].buffer.begin() + n);
            done += n;
        }
        return out;
    }

    std::vector<std::vector<float>> render (int numSamples)
    {
        return render (numSamples, [] (int, int) { return 0.0f; });
    }
};

//==============================================================================
// Measurements.

double rms (const std::vector<float>& x, size_t from = 0, size_t to = 0);
float peak (const std::vector<float>& x, size_t from = 0, size_t to = 0);
bool allFinite (const std::vector<float>& x);
// The last sample at which either of two outputs is not an exact zero (0
// when there is none).
size_t lastSounding (const std::vector<float>& a, const std::vector<float>& b);

// Magnitude spectrum of x[from .. from + n) with a Hann window; n is rounded
// down to a power of two. Bin k is k * sampleRate / n Hz.
std::vector<double> magnitudeSpectrum (const std::vector<float>& x, size_t from, size_t n);

// Frequency of the strongest spectral peak between minHz and maxHz, refined
// by parabolic interpolation.
double dominantFrequency (const std::vector<float>& x, double sampleRate, size_t from = 0, size_t n = 0,
                          double minHz = 20.0, double maxHz = 20000.0);

// Energy (sum of squared magnitudes) in a band of the spectrum.
double bandEnergy (const std::vector<double>& spectrum, double sampleRate, size_t n, double loHz, double hiHz);

// Renders a whole processor offline: numBlocks of blockSize into a stereo pair.
struct Render
{
    std::vector<float> left, right;
};
Render renderProcessor (ZorlinProcessor& p, int numSamples, int blockSize = 512,
                        const juce::MidiBuffer* firstBlockMidi = nullptr);
// The same with MIDI anywhere in the render: each event at its sample
// position counted from the start.
Render renderProcessorWithMidi (ZorlinProcessor& p, int numSamples, const juce::MidiBuffer& events,
                                int blockSize = 512);

} // namespace testing_support
