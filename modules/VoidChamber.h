#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/Allpass.h"
#include "modules/dsp/DelayLine.h"
#include "modules/dsp/Quiet.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Stereo reverb: the summed inputs pass a pre-delay and four allpass
// diffusers into an eight-line feedback delay network whose Householder
// mixing keeps the loop lossless, so the decay gains alone set the tail time.
class VoidChamber : public Module
{
public:
    enum In { InL, InR };
    enum Out { OutL, OutR };

    VoidChamber (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;
    void touchMemory() noexcept override;

    // Tail level for the panel lamp, 0..1, written after every block.
    std::atomic<float> meter { 0.0f };

    DelayLine preDelay;
    std::array<DelayLine, 8> lines;
    std::array<Allpass, 4> diffusers;

private:
    // Whether every sample the network holds is quiet.
    bool memoryQuiet() const noexcept;
    dsp::QuietWatch quiet;

    std::array<float, 8> damping {};
    float modPhase = 0.0f;
    float smoothedSize = 1.0f;

    // Per-block coefficients, kept while their inputs read the same.
    std::array<float, 8> lineLengths {}, lineGains {};
    float cachedSize = -1.0f, cachedDecay = -1.0f, cachedRate = -1.0f, cachedCutoff = -1.0f;
    float cachedDampCoeff = 0.0f;

    std::atomic<float>* pPre;
    std::atomic<float>* pSize;
    std::atomic<float>* pDecay;
    std::atomic<float>* pDamp;
    std::atomic<float>* pDiff;
    std::atomic<float>* pMod;
    std::atomic<float>* pMix;
};

} // namespace zorlin
