#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/InstructionSet.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Three independent resonant state-variable filters whose response morphs
// from low-pass through band-pass to high-pass, each with a pitch-style
// cutoff CV and a soft-saturating output drive.
class Prism : public Module
{
public:
    enum In { In1, In2, In3, Cv1, Cv2, Cv3 };
    enum Out { Out1, Out2, Out3 };

    static constexpr int numFilters = 3;

    Prism (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Prism() override = default;

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Output peak of each filter's last block, 0..1, for the panel's lamps.
    std::array<std::atomic<float>, numFilters> levels;

private:
    struct Filter
    {
        float ic1 = 0.0f, ic2 = 0.0f;
        std::atomic<float>* freq = nullptr;
        std::atomic<float>* q = nullptr;
        std::atomic<float>* lev = nullptr;
        std::atomic<float>* morph = nullptr;
    };

    std::array<Filter, numFilters> filters;

    // Whether a filter's output buffer holds zeros because the filter was
    // left out (audio thread only).
    std::array<bool, numFilters> outputCleared {};

    void processFilter (int index, int numSamples);
    void processAlone (int index, int numSamples);
    // The lone filter's pass, V being four lanes on the baseline and eight
    // with AVX2.
    template <typename V>
    void runAlone (int index, int numSamples);
   #if TIDEWELL_HAS_VECTOR_BUILD
    TIDEWELL_VECTOR_TARGET void processAloneVector (int index, int numSamples);
   #endif
};

} // namespace zorlin
