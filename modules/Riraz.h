#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/AtlasVoice.h"
#include "modules/dsp/DcBlocker.h"

namespace zorlin
{

// The rack's macro oscillator: one voice, 47 synthesis models picked by the
// Model knob or a model CV, each shaped by Timbre and Colour.
class Riraz : public Module
{
public:
    enum In
    {
        Pitch,
        Timbre,
        Colour,
        Fm,
        ModelCv,
        Trigger
    };

    enum Out
    {
        Output
    };

    static constexpr int numModels = 47;

    // The models' display names, in shape order.
    static const juce::StringArray& modelNames();

    // The output's DC blocker, its corner at 4 Hz: the voice's models may
    // carry an offset (pulse trains, one-sided shelves) that the rack must not
    // pass on to filters and mixers.
    using DcBlocker = dsp::DcBlocker;

    Riraz (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Riraz() override;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;
    // Builds the shared wavetable library, if nothing has yet, before the
    // voice first plays.
    void touchMemory() noexcept override;

    const DcBlocker& dcBlocker() const noexcept { return blocker; }
    const AtlasVoice& atlasVoice() const noexcept { return voice; }

private:
    std::atomic<float>* coarse;
    std::atomic<float>* fine;
    std::atomic<float>* transpose;
    std::atomic<float>* level;
    std::atomic<float>* model;
    std::atomic<float>* timbre;
    std::atomic<float>* colour;
    std::atomic<float>* fmAmount;
    std::atomic<float>* timbreCv;
    std::atomic<float>* colourCv;

    AtlasVoice voice;
    DcBlocker blocker;
    bool triggerHigh = false;
};

} // namespace zorlin
