#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/AtlasVoice.h"

#include <cmath>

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

    // First-order DC blocker with its corner at 4 Hz: the voice's models may
    // carry an offset (pulse trains, one-sided shelves) that the rack must not
    // pass on to filters and mixers.
    struct DcBlocker
    {
        float r = 0.9995f;
        float previousIn = 0.0f, previousOut = 0.0f;

        void setRate (double sampleRate) noexcept
        {
            const float exponent = (float) (-2.0 * 3.14159265358979323846 * 4.0 / sampleRate);
            r = std::exp (exponent);
        }

        void reset() noexcept { previousIn = previousOut = 0.0f; }

        float process (float x) noexcept
        {
            const float y = x - previousIn + r * previousOut;
            previousIn = x;
            previousOut = y;
            return y;
        }

        // Once per block. After a model falls silent the memory decays
        // towards zero, and not to it: r times a small denormal rounds back
        // to itself, so it would sit there for good, and denormal arithmetic
        // costs many times the normal kind where nothing flushes it. Far
        // below anything audible it is zero instead; a block (r^n is still
        // above 0.1 for n = 4096 at 44.1 kHz) cannot take it from there to
        // the denormals.
        void settle() noexcept
        {
            if (std::abs (previousOut) < 1e-20f)
                previousOut = 0.0f;
        }
    };

    Riraz (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Riraz() override;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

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
