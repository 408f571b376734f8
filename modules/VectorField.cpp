#include "modules/VectorField.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/Lanes.h"

#include <cmath>

namespace zorlin
{

namespace
{
    // Corners in output order: frontL, frontR, rearL, rearR (y = +1 is front).
    constexpr float cornerX[4] { -1.0f, 1.0f, -1.0f, 1.0f };
    constexpr float cornerY[4] { 1.0f, 1.0f, -1.0f, -1.0f };

    inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

const ParamTable& VectorField::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("level", "Level", 0.0f, 10.0f, 7.0f),
        // Sources start a quarter turn apart: right, front, left, behind.
        ParamSpec::floating ("angle", "Angle", 0.0f, 10.0f, 0.0f).defaultStep (2.5f),
        ParamSpec::floating ("radius", "Radius", 0.0f, 10.0f, 7.0f),
        ParamSpec::floating ("rate", "Rate", 0.0f, 10.0f, 0.0f, 0.5f),
        ParamSpec::toggle ("dir", "Reverse", false),
    };
    return table;
}

VectorField::VectorField (juce::AudioProcessorValueTreeState& state, const juce::String& key) : Module (key)
{
    for (int n = 1; n <= numSources; ++n)
        addInput ("in" + juce::String (n), Port::Kind::Audio);
    for (int n = 1; n <= numSources; ++n)
        addInput ("xcv" + juce::String (n), Port::Kind::Cv);
    for (int n = 1; n <= numSources; ++n)
        addInput ("ycv" + juce::String (n), Port::Kind::Cv);
    addOutput ("frontL", Port::Kind::Audio);
    addOutput ("frontR", Port::Kind::Audio);
    addOutput ("rearL", Port::Kind::Audio);
    addOutput ("rearR", Port::Kind::Audio);

    for (int n = 0; n < numSources; ++n)
    {
        const auto prefix = key + juce::String (n + 1) + ".";
        auto& s = sources[(size_t) n];
        s.level = rawParam (state, prefix + "level");
        s.angle = rawParam (state, prefix + "angle");
        s.radius = rawParam (state, prefix + "radius");
        s.rate = rawParam (state, prefix + "rate");
        s.dir = rawParam (state, prefix + "dir");
        levels[(size_t) n].store (0.0f);
        xs[(size_t) n].store (0.0f);
        ys[(size_t) n].store (0.0f);
    }
}

void VectorField::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    for (auto& s : sources)
        s.phase = 0.0f;
}

void VectorField::process (int numSamples)
{
    const int n = clampSamples (numSamples, outputs[FrontL].buffer);
    if (n <= 0)
    {
        for (int s = 0; s < numSources; ++s)
        {
            levels[(size_t) s].exchange (0.0f);
            xs[(size_t) s].exchange (0.0f);
            ys[(size_t) s].exchange (0.0f);
        }
        return;
    }

    std::array<float*, 4> out {};
    for (int k = 0; k < 4; ++k)
    {
        out[(size_t) k] = outputs[(size_t) k].buffer.data();
        std::fill (out[(size_t) k], out[(size_t) k] + n, 0.0f);
    }

    for (int s = 0; s < numSources; ++s)
    {
        auto& src = sources[(size_t) s];
        const float* in = inputs[(size_t) (In1 + s)].buffer.data();
        const float* xcv = inputs[(size_t) (XCv1 + s)].buffer.data();
        const float* ycv = inputs[(size_t) (YCv1 + s)].buffer.data();

        const float gain = src.level->load() * 0.1f;
        const float angleOffset = src.angle->load() * 0.1f;
        const float radius = src.radius->load() * 0.1f;
        float increment = src.rate->load() / (float) sampleRate;
        if (src.dir->load() > 0.5f)
            increment = -increment;

        const lanes::F4 cornersX { cornerX[0], cornerX[1], cornerX[2], cornerX[3] };
        const lanes::F4 cornersY { cornerY[0], cornerY[1], cornerY[2], cornerY[3] };

        float phase = src.phase;
        float peak = 0.0f, x = 0.0f, y = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            phase += increment;
            if (phase > 1.0f) phase -= 1.0f;
            if (phase < 0.0f) phase += 1.0f;

            // Polynomial sine and cosine of the orbit angle (abs error < 6e-7).
            const float turn = phase + angleOffset;
            x = juce::jlimit (-1.0f, 1.0f, radius * fastmath::sin2pi (turn + 0.25f) + 0.1f * finiteOrZero (xcv[i]));
            y = juce::jlimit (-1.0f, 1.0f, radius * fastmath::sin2pi (turn) + 0.1f * finiteOrZero (ycv[i]));

            // Inverse-square weights, one corner per lane; the 0.35 keeps a
            // source sitting on a corner finite, and the normalisation keeps
            // the total power of the four outputs equal to the source's
            // wherever it is.
            const lanes::F4 dx = x - cornersX, dy = y - cornersY;
            const lanes::F4 w = 1.0f / (dx * dx + dy * dy + 0.35f);
            const lanes::F4 w2 = w * w;
            const float sumSq = (w2[0] + w2[1]) + (w2[2] + w2[3]);
            const float norm = 1.0f / std::sqrt (std::max (sumSq, 0.000001f));

            const float a = finiteOrZero (in[i]) * gain;
            const lanes::F4 contribution = (a * norm) * w;
            for (int k = 0; k < 4; ++k)
                out[(size_t) k][i] += contribution[k];

            peak = std::max (peak, std::abs (a));
        }

        src.phase = phase;
        levels[(size_t) s].exchange (std::min (0.25f * peak, 1.0f));
        xs[(size_t) s].exchange (x);
        ys[(size_t) s].exchange (y);
    }
}

} // namespace zorlin
