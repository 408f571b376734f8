#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/Svf.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Sixteen fixed band-pass bands over a carrier. Each band's gain blends a
// fixed knob level with the envelope of the same band of an analysis signal
// (a vocoder at full response), shaped by a low/high tilt; odd and even bands
// leave on separate outputs.
class Spectra : public Module
{
public:
    enum In { Carrier, Mod, TiltCv };
    enum Out { Odd, Even, All };

    static constexpr int numBands = 16;

    Spectra (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Spectra() override = default;

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    // Band centre frequencies in Hz, lowest first; the panel labels its bands
    // from the same table.
    static const std::array<float, numBands>& centres();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Peak of each band's output in the last block, 0..1, for the band lamps.
    std::array<std::atomic<float>, numBands> bandLevels;

private:
    struct Analysis
    {
        dsp::Svf<float> filter;
        float env = 0.0f;
    };

    std::array<dsp::Svf<float>, numBands> carrier;
    std::array<Analysis, numBands> analysis;
    std::array<float, numBands> centreHz {};
    float attack = 0.0f, release = 0.0f;

    std::array<std::atomic<float>*, numBands> bandKnobs {};
    std::atomic<float>* qKnob = nullptr;
    std::atomic<float>* responseKnob = nullptr;
    std::atomic<float>* tiltKnob = nullptr;
    std::atomic<float>* levelKnob = nullptr;

    void clearBands() noexcept;
    bool bankIsQuiet (int n) const noexcept;
};

} // namespace zorlin
