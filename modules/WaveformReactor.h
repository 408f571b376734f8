#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/HalfBandDecimator.h"
#include "modules/dsp/InstructionSet.h"

#include <atomic>

namespace zorlin
{

// The folding oscillator: a sine driven through a sine wave folder (depth =
// Timbre, bias = Symmetry), computed at twice the rate and decimated, plus a
// modulation oscillator that can bend pitch, timbre or amplitude.
class WaveformReactor : public Module
{
public:
    enum In { Pitch, Timbre, Symmetry, ModFreq, ModIndex };
    enum Out { Final, Sine, ModOsc };

    enum ModWave { WaveSine, WaveTriangle, WaveSaw, WaveSquare };
    enum ModDest { DestOff, DestPitch, DestTimbre, DestAmp };

    WaveformReactor (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~WaveformReactor() override = default;

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples) override;

    // One sample of the modulation waveform (-1..1) at phase t (0..1) with a
    // phase increment dt per sample; saw and square are band-limited.
    static float modWaveform (int wave, float t, float dt) noexcept;

    // Panel indicator: (mod oscillator + 1) / 2 at the end of the last block.
    std::atomic<float> modLevel { 0.0f };

private:
    // The block pass, built for the baseline and for AVX2 + FMA.
    void runProcess (int numSamples);
   #if TIDEWELL_HAS_VECTOR_BUILD
    TIDEWELL_VECTOR_TARGET void processVector (int numSamples);
   #endif

    float phase = 0.0f;
    float modPhase = 0.0f;

    // The knobs as one block reads them.
    struct Knobs
    {
        float fmax, inv, f0, tune, timbreKnob, symKnob, foldRange, modFreqKnob;
        int wave, dest;
    };

    // The voice when only "final" is wanted, nothing modulates it and its
    // control voltages hold still: see process().
    bool processSteadyVoice (int numSamples, const Knobs& knobs);
    // The "sine" and modulator outputs hold zeros since the steady voice
    // left them out (audio thread only).
    bool sideOutputsCleared = false;
    dsp::HalfBandDecimator decimator;

    std::atomic<float>* coarse = nullptr;
    std::atomic<float>* fine = nullptr;
    std::atomic<float>* transpose = nullptr;
    std::atomic<float>* timbre = nullptr;
    std::atomic<float>* symmetry = nullptr;
    std::atomic<float>* order = nullptr;
    std::atomic<float>* modFreq = nullptr;
    std::atomic<float>* modWave = nullptr;
    std::atomic<float>* modDest = nullptr;
    std::atomic<float>* modIndex = nullptr;
};

} // namespace zorlin
