#include "modules/Riraz.h"

#include "engine/ParamBinding.h"
#include "modules/braids/WaveLibrary.h"
#include "modules/dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorlin
{

const juce::StringArray& Riraz::modelNames()
{
    static const juce::StringArray names {
        "CS Saw", "Wave Morph", "Saw + Square", "Fold", "Buzz", "Square + Sub", "Saw + Sub", "Square Sync",
        "Saw Sync", "Triple Saw", "Triple Square", "Triple Triangle", "Triple Sine", "Ring", "Saw Swarm", "Comb",
        "Circuit Toy", "Digital LP", "Digital Peak", "Digital BP", "Digital HP", "VOSIM", "Vowel", "Vowel FOF",
        "Harmonics", "FM", "Feedback FM", "Chaotic FM", "Plucked", "Bowed", "Blown", "Flute",
        "Bell", "Metal Drum", "Kick", "Cymbal", "Snare", "Wavetable", "Wave Map", "Wave Line",
        "Chords", "Filtered Noise", "Twin Peaks", "Clocked Noise", "Cloud", "Particles", "Digital Mod"
    };
    return names;
}

const ParamTable& Riraz::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("coarse", "Frequency", 27.5f, 7040.0f, 261.6256f, 261.6256f),
        ParamSpec::floating ("fine", "Fine", -1.0f, 1.0f, 0.0f),
        ParamSpec::integer ("transpose", "Transpose", -36, 36, 0),
        ParamSpec::floating ("level", "Level", 0.0f, 10.0f, 7.0f),
        ParamSpec::choice ("model", "Model", modelNames(), 1),
        ParamSpec::floating ("timbre", "Timbre", 0.0f, 10.0f, 4.0f),
        ParamSpec::floating ("colour", "Colour", 0.0f, 10.0f, 5.0f),
        ParamSpec::floating ("fm", "FM amount", -1.0f, 1.0f, 0.0f),
        ParamSpec::floating ("timbreCv", "Timbre CV", -1.0f, 1.0f, 0.3f),
        ParamSpec::floating ("colourCv", "Colour CV", -1.0f, 1.0f, 0.3f),
    };
    return table;
}

const PortTable& Riraz::portTable()
{
    static const PortTable table = PortTable()
        .in ("pitch", Port::Kind::Cv)
        .in ("timbre", Port::Kind::Cv)
        .in ("colour", Port::Kind::Cv)
        .in ("fm", Port::Kind::Cv)
        .in ("model", Port::Kind::Cv)
        .in ("trigger", Port::Kind::Pulse)
        .out ("out", Port::Kind::Audio);
    return table;
}

Riraz::Riraz (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    coarse = bind ("coarse");
    fine = bind ("fine");
    transpose = bind ("transpose");
    level = bind ("level");
    model = bind ("model");
    timbre = bind ("timbre");
    colour = bind ("colour");
    fmAmount = bind ("fm");
    timbreCv = bind ("timbreCv");
    colourCv = bind ("colourCv");
}

Riraz::~Riraz() = default;

void Riraz::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    voice.prepare (newSampleRate);
    triggerHigh = false;
    blocker.reset();
    blocker.setCorner (4.0, newSampleRate);
}

void Riraz::touchMemory() noexcept
{
    braids::waves::library();
}

namespace
{
    // Every input gets the same treatment: a broken cable value reads as 0 V
    // and nothing beyond +-100 V reaches the arithmetic.
    inline float sanitise (float v) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (-100.0f, 100.0f, v) : 0.0f;
    }

    inline lanes::F4 sanitise (const float* v) noexcept
    {
        lanes::F4 x;
        std::memcpy (&x, v, sizeof x);
        return lanes::clamp (lanes::finiteOrZero (x), lanes::splat (-100.0f), lanes::splat (100.0f));
    }
} // namespace

//==============================================================================
// Audio thread.
void Riraz::process (int numSamples)
{
    auto& out = outputs[Output].buffer;
    const int n = clampSamples (numSamples, out);

    const float baseNote = 69.0f + 12.0f * std::log2 (coarse->load() / 440.0f) + fine->load() + transpose->load();
    const float timbreKnob = timbre->load();
    const float colourKnob = colour->load();
    const float fm = fmAmount->load();
    const float timbreDepth = timbreCv->load();
    const float colourDepth = colourCv->load();
    const float gain = level->load() * 0.1f;
    const int baseModel = (int) model->load();

    const float* pitchIn = inputs[Pitch].read();
    const float* timbreIn = inputs[Timbre].read();
    const float* colourIn = inputs[Colour].read();
    const float* fmIn = inputs[Fm].read();
    const float* modelIn = inputs[ModelCv].read();
    const float* triggerIn = inputs[Trigger].read();

    // The voice's controls for a stretch of samples, worked out four at a
    // time before the voice runs sample by sample.
    constexpr int stretch = 64;
    alignas (16) float notes[stretch], timbres[stretch], colours[stretch];
    alignas (16) int models[stretch], highs[stretch];

    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min (stretch, n - start);
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            const int at = start + i;
            // 1.2 V per octave is 10 semitones per volt; a 5 V audio signal on
            // the FM input at full amount swings the pitch by 10 semitones.
            const lanes::F4 note = (baseNote + 10.0f * sanitise (pitchIn + at)) + (2.0f * fm) * sanitise (fmIn + at);
            const lanes::F4 t = (sanitise (timbreIn + at) * timbreDepth + timbreKnob) * 0.1f;
            const lanes::F4 c = (sanitise (colourIn + at) * colourDepth + colourKnob) * 0.1f;

            // 4.6 models per volt, truncated toward zero. The product stays
            // in single precision on purpose: 10 V x 4.6f rounds to exactly 46.
            lanes::I4 mi = baseModel + lanes::toInt (sanitise (modelIn + at) * 4.6f);
            mi = mi < 0 ? 0 : mi;
            mi = mi > numModels - 1 ? numModels - 1 : mi;

            const lanes::I4 high = sanitise (triggerIn + at) > 1.0f;

            std::memcpy (notes + i, &note, sizeof note);
            std::memcpy (timbres + i, &t, sizeof t);
            std::memcpy (colours + i, &c, sizeof c);
            std::memcpy (models + i, &mi, sizeof mi);
            std::memcpy (highs + i, &high, sizeof high);
        }
        for (; i < m; ++i)
        {
            const int at = start + i;
            notes[i] = baseNote + 10.0f * sanitise (pitchIn[at]) + 2.0f * fm * sanitise (fmIn[at]);
            timbres[i] = (sanitise (timbreIn[at]) * timbreDepth + timbreKnob) * 0.1f;
            colours[i] = (sanitise (colourIn[at]) * colourDepth + colourKnob) * 0.1f;
            models[i] = juce::jlimit (0, numModels - 1, baseModel + (int) (sanitise (modelIn[at]) * 4.6f));
            highs[i] = sanitise (triggerIn[at]) > 1.0f ? -1 : 0;
        }

        for (i = 0; i < m; ++i)
        {
            // A strike on each rising edge; the previous state carries over
            // between blocks.
            const bool high = highs[i] != 0;
            const bool strike = high && ! triggerHigh;
            triggerHigh = high;

            const float y = voice.next (notes[i], timbres[i], colours[i], models[i], strike);
            out[(size_t) (start + i)] = juce::jlimit (-5.0f, 5.0f, blocker.process (y) * 5.0f * gain);
        }
    }
    // Once per block: far below anything audible the blocker's memory is
    // zero, and a block (r^n is still above 0.1 for n = 4096 at 44.1 kHz)
    // cannot take it from there to the denormals.
    blocker.settle (1e-20f);
}

} // namespace zorlin
