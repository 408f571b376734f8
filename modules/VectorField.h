#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Quad spatial router: four sources orbit (or sit) in a square field whose
// corners are the four outputs; each corner hears every source through an
// inverse-square weight of its distance, normalised to constant power.
class VectorField : public Module
{
public:
    enum In { In1, In2, In3, In4, XCv1, XCv2, XCv3, XCv4, YCv1, YCv2, YCv3, YCv4 };
    enum Out { FrontL, FrontR, RearL, RearR };

    static constexpr int numSources = 4;

    VectorField (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Published after each block for the panel's dots: each source's level
    // (0..1) and its position at the block's last sample (-1..1).
    std::array<std::atomic<float>, numSources> levels;
    std::array<std::atomic<float>, numSources> xs;
    std::array<std::atomic<float>, numSources> ys;

private:
    struct Source
    {
        float phase = 0.0f; // turns
        std::atomic<float>* level = nullptr;
        std::atomic<float>* angle = nullptr;
        std::atomic<float>* radius = nullptr;
        std::atomic<float>* rate = nullptr;
        std::atomic<float>* dir = nullptr;
    };

    std::array<Source, numSources> sources;
};

} // namespace zorlin
