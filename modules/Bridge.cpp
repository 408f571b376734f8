#include "modules/Bridge.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/BlockScan.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/Lanes.h"

#include <cmath>

namespace zorlin
{

const ParamTable& Bridge::parameterTable()
{
    // The first pair of channels sits in the middle, the second pair is
    // quieter and spread apart.
    static const std::vector<float> levDef { 7.0f, 7.0f, 5.0f, 5.0f };
    static const std::vector<float> panDef { 0.0f, 0.0f, -0.7f, 0.7f };

    static const ParamTable table {
        ParamSpec::floating ("lev", "Level", 0.0f, 10.0f, 7.0f).defaultsByChannel (levDef),
        ParamSpec::floating ("pan", "Pan", -1.0f, 1.0f, 0.0f).defaultsByChannel (panDef),
        ParamSpec::floating ("master", "Master", 0.0f, 10.0f, 7.0f).perInstance(),
    };
    return table;
}

const PortTable& Bridge::portTable()
{
    // No output jacks: the left and right buffers go to the device.
    static const PortTable table = PortTable()
        .ins ("in", numChannels, Port::Kind::Audio)
        .ins ("level", numChannels, Port::Kind::Cv)
        .ins ("pan", numChannels, Port::Kind::Cv);
    return table;
}

Bridge::Bridge (juce::AudioProcessorValueTreeState& state) : Module ("bridge", portTable())
{
    ParamBinding bind (state, "out", parameterTable());
    for (int n = 0; n < numChannels; ++n)
    {
        level[n] = bind ("lev", n + 1);
        pan[n] = bind ("pan", n + 1);
    }
    master = bind ("master");
}

void Bridge::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    left.assign ((size_t) juce::jmax (0, blockSize), 0.0f);
    right.assign ((size_t) juce::jmax (0, blockSize), 0.0f);
}

namespace
{
    // A broken cable source must not blow the mix apart: a non-finite CV is
    // read as 0 V, anything else is held to the +-10 V rails.
    inline float sanitiseCv (float v) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (-10.0f, 10.0f, v) : 0.0f;
    }
} // namespace

void Bridge::process (int numSamples)
{
    const int n = juce::jmin (numSamples, (int) left.size());
    if (n <= 0)
        return;

    std::fill (left.begin(), left.begin() + n, 0.0f);
    std::fill (right.begin(), right.begin() + n, 0.0f);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float levelKnob = level[ch]->load (std::memory_order_relaxed) * 0.1f;
        const float panKnob = pan[ch]->load (std::memory_order_relaxed);

        const float* audio = inputs[(size_t) (In1 + ch)].read();
        const float* levelCv = inputs[(size_t) (Level1 + ch)].read();
        const float* panCv = inputs[(size_t) (Pan1 + ch)].read();

        // Equal power: cos^2 + sin^2 = 1, so a sound keeps its loudness as it
        // moves across the field.
        // The angle runs 0 .. 1/4 turn; polynomial sines (abs error < 6e-7).
        auto gainsFor = [] (float l, float p, float& gl, float& gr)
        {
            const float turn = (p + 1.0f) * 0.125f;
            gl = fastmath::sin2pi (turn + 0.25f) * l;
            gr = fastmath::sin2pi (turn) * l;
        };

        if (isConstantBlock (levelCv, n) && isConstantBlock (panCv, n))
        {
            // Held or unpatched CVs: one pair of gains for the block, and the
            // mix is a plain multiply-add the compiler vectorises.
            const float l = juce::jlimit (0.0f, 1.0f, sanitiseCv (levelCv[0]) * 0.1f + levelKnob);
            const float p = juce::jlimit (-1.0f, 1.0f, sanitiseCv (panCv[0]) * 0.2f + panKnob);
            float gainL = 0.0f, gainR = 0.0f;
            gainsFor (l, p, gainL, gainR);
            float* outL = left.data();
            float* outR = right.data();
            for (int i = 0; i < n; ++i)
            {
                const float x = audio[i] * 0.2f;
                outL[i] += x * gainL;
                outR[i] += x * gainR;
            }
            continue;
        }

        // Sentinels outside the reachable ranges force the first sample to
        // compute its gains; after that the pan law is only re-evaluated when
        // a CV actually moves.
        float gainL = 0.0f, gainR = 0.0f;
        float cachedLevel = -1.0f, cachedPan = -2.0f;

        for (int i = 0; i < n; ++i)
        {
            const float l = juce::jlimit (0.0f, 1.0f, sanitiseCv (levelCv[i]) * 0.1f + levelKnob);
            const float p = juce::jlimit (-1.0f, 1.0f, sanitiseCv (panCv[i]) * 0.2f + panKnob);

            if (! (l == cachedLevel && p == cachedPan))
            {
                gainsFor (l, p, gainL, gainR);
                cachedLevel = l;
                cachedPan = p;
            }

            const float x = audio[i] * 0.2f;
            left[(size_t) i] += x * gainL;
            right[(size_t) i] += x * gainR;
        }
    }

    // Squared so the knob's travel feels even in loudness; 1.4 at the top
    // leaves room to drive the tanh stage into audible saturation.
    const float m = master->load (std::memory_order_relaxed) * 0.1f;
    const float g = m * m * 1.4f;

    // The saturator four samples at a time (polynomial tanh, absolute error
    // below 2e-7).
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        lanes::F4 l, r;
        for (int k = 0; k < 4; ++k)
        {
            l[k] = left[(size_t) (i + k)];
            r[k] = right[(size_t) (i + k)];
        }
        l = lanes::tanh (l * g);
        r = lanes::tanh (r * g);
        for (int k = 0; k < 4; ++k)
        {
            left[(size_t) (i + k)] = l[k];
            right[(size_t) (i + k)] = r[k];
        }
    }
    for (; i < n; ++i)
    {
        left[(size_t) i] = fastmath::tanh (left[(size_t) i] * g);
        right[(size_t) i] = fastmath::tanh (right[(size_t) i] * g);
    }

    double sumL = 0.0, sumR = 0.0;
    for (int k = 0; k < n; ++k)
    {
        sumL += (double) left[(size_t) k] * left[(size_t) k];
        sumR += (double) right[(size_t) k] * right[(size_t) k];
    }

    // A NaN reaching the sum fails the comparison and shows a full light,
    // which is the honest thing to show for a broken signal.
    auto meter = [n] (double sum)
    {
        const float v = (float) std::sqrt (sum / (double) n) * 3.0f;
        return v < 1.0f ? v : 1.0f;
    };
    meterLeft.exchange (meter (sumL));
    meterRight.exchange (meter (sumR));
}

} // namespace zorlin
