#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/DelayLine.h"
#include "modules/dsp/Quiet.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Dual delay: two lines with free or tempo-synced times, a shared slow
// modulation in quadrature, damped and saturated feedback with cross-feed or
// ping-pong, and a dry/wet mix per side.
class TimeRift : public Module
{
public:
    enum In { InA, InB, TimeCvA, TimeCvB };
    enum Out { OutA, OutB };

    struct Division
    {
        const char* name;
        float beats;
    };

    // Note lengths the synced times are made of; the names are also the
    // items of the two division selectors.
    static const std::array<Division, 13>& divisions();

    TimeRift (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;
    void touchMemory() noexcept override;

    // Written by the processor before every block.
    std::atomic<double> hostTempo { 0.0 };

    // Repeat levels for the panel lamps, 0..1, written after every block.
    std::atomic<float> meterA { 0.0f };
    std::atomic<float> meterB { 0.0f };

    DelayLine lineA, lineB;

private:
    // Double on purpose: a float glide with an 80 ms coefficient stalls once
    // each step falls below half a unit in the last place, leaving a 2.6 s
    // delay up to 22 samples short of its target and synced repeats off
    // the grid.
    double smoothedA = 0.3, smoothedB = 0.4;
    double smoothing = 0.001;
    float lowA = 0.0f, lowB = 0.0f, highA = 0.0f, highB = 0.0f;
    float modPhase = 0.0f;

    // Whether every sample the lines and their filters hold is quiet.
    bool memoryQuiet() const noexcept;
    dsp::QuietWatch quiet;

    std::atomic<float>* pTimeA;
    std::atomic<float>* pTimeB;
    std::atomic<float>* pFeedback;
    std::atomic<float>* pCross;
    std::atomic<float>* pDamp;
    std::atomic<float>* pModRate;
    std::atomic<float>* pModDepth;
    std::atomic<float>* pMix;
    std::atomic<float>* pSync;
    std::atomic<float>* pDivA;
    std::atomic<float>* pDivB;
    std::atomic<float>* pTempo;
    std::atomic<float>* pPingPong;
};

} // namespace zorlin
