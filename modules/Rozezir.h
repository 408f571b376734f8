#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/HalfBandDecimator.h"
#include "modules/dsp/InstructionSet.h"
#include "modules/dsp/Ladder.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Two independent four-pole ladder filters (A and B), each with a drive stage,
// a zero-delay-feedback ladder run at twice the sample rate, four responses
// mixed from the stage outputs, smoothed coefficients and a soft output.
class Rozezir : public Module
{
public:
    enum In { InA, InB, CutoffA, CutoffB, ResonanceA, ResonanceB, DriveA, DriveB };
    enum Out { OutA, OutB };
    enum Mode { LowPass, BandPass, HighPass, Notch };

    Rozezir (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Rozezir() override = default;

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

private:
    struct Filter
    {
        dsp::Ladder<float> ladder;
        float invSqrtA = 1.0f;
        float kappa = 0.001f;
        double fs2 = 96000.0;
        int mode = LowPass;
        dsp::HalfBandDecimator decimator;

        std::atomic<float>* cutoff = nullptr;
        std::atomic<float>* resonance = nullptr;
        std::atomic<float>* drive = nullptr;
        std::atomic<float>* modeParam = nullptr;
        std::atomic<float>* cv = nullptr;
        std::atomic<float>* level = nullptr;

        float lastCutoff = -1.0f, lastResonance = -1.0f, lastDrive = -1.0f;
        float prevInput = 0.0f;

        // Left out because its output reaches no cable (audio thread only):
        // it starts from a fresh preparation's state when it runs again, and
        // its output buffer holds zeros once cleared.
        bool resting = false, outputCleared = false;

        void reset (double sampleRateForFilter);
    };

    std::array<Filter, 2> filters;

    void processAlone (int index, int numSamples);
    // width: how many samples the per-sample maps are worked out at once.
    template <int width>
    void runAlone (int index, int numSamples);
   #if TIDEWELL_HAS_VECTOR_BUILD
    TIDEWELL_VECTOR_TARGET void processAloneVector (int index, int numSamples);
   #endif
};

} // namespace zorlin
