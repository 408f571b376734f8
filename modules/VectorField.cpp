/*
 * Pans four audio sources across four corner outputs. Each source sits on an orbit set by its
 * radius and by an angle that its rate advances; its X and Y control voltages offset that point,
 * and the result is clamped to the square -1..1. Every sample the four sources run as the lanes of
 * one F4 vector. Each corner weights each source by inverse-square distance, the weights are
 * normalised so their squares sum to 1, and a lane transpose sums each corner over the sources.
 * Orbit phases carry across blocks and reset in prepare(); levels and last positions go to the
 * atomics after each block.
 */
#include "modules/VectorField.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/Lanes.h"

#include <cmath>

namespace zorlin
{

namespace
{
    // Corners in output order: frontL, frontR, rearL, rearR (y = +1 is front).
    constexpr float cornerX[4] { -1.0f, 1.0f, -1.0f, 1.0f };
    constexpr float cornerY[4] { 1.0f, 1.0f, -1.0f, -1.0f };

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

const PortTable& VectorField::portTable()
{
    static const PortTable table = PortTable()
        .ins ("in", numSources, Port::Kind::Audio)
        .ins ("xcv", numSources, Port::Kind::Cv)
        .ins ("ycv", numSources, Port::Kind::Cv)
        .out ("frontL", Port::Kind::Audio)
        .out ("frontR", Port::Kind::Audio)
        .out ("rearL", Port::Kind::Audio)
        .out ("rearR", Port::Kind::Audio);
    return table;
}

VectorField::VectorField (juce::AudioProcessorValueTreeState& state, const juce::String& key) : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    for (int n = 0; n < numSources; ++n)
    {
        auto& s = sources[(size_t) n];
        // Each source binds its own copy of every parameter, tagged with its number from 1 to 4.
        s.level = bind ("level", n + 1);
        s.angle = bind ("angle", n + 1);
        s.radius = bind ("radius", n + 1);
        s.rate = bind ("rate", n + 1);
        s.dir = bind ("dir", n + 1);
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
        // With no samples to render, the panel dots are zeroed instead of keeping the previous
        // block's values.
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
        out[(size_t) k] = outputs[(size_t) k].buffer.data();

    // The four sources run side by side, one lane each; the four corners'
    // sums come out of a lane transpose.
    using namespace lanes;
    static_assert (numSources == 4, "one lane per source");

    F4 gain, angleOffset, radius, increment, phase;
    const float* in[numSources];
    const float* xcv[numSources];
    const float* ycv[numSources];
    for (int s = 0; s < numSources; ++s)
    {
        auto& src = sources[(size_t) s];
        in[s] = inputs[(size_t) (In1 + s)].read();
        xcv[s] = inputs[(size_t) (XCv1 + s)].read();
        ycv[s] = inputs[(size_t) (YCv1 + s)].read();
        // Knob values of 0..10 become 0..1 for gain, turn offset and radius; rate is in turns per
        // second, so 2 at 48 kHz steps the phase by about 0.0000417 per sample, and Reverse
        // negates that step.
        gain[s] = src.level->load() * 0.1f;
        angleOffset[s] = src.angle->load() * 0.1f;
        radius[s] = src.radius->load() * 0.1f;
        const float inc = src.rate->load() / (float) sampleRate;
        increment[s] = src.dir->load() > 0.5f ? -inc : inc;
        phase[s] = src.phase;
    }

    const F4 one = splat (1.0f), minusOne = splat (-1.0f), zero = splat (0.0f);
    F4 peak = zero, x = zero, y = zero;

    for (int i = 0; i < n; ++i)
    {
        phase += increment;
        // One step is at most 10 / sampleRate of a turn, so a single correction in each direction
        // keeps the phase wrapped.
        phase = select (phase > 1.0f, phase - 1.0f, phase);
        phase = select (phase < 0.0f, phase + 1.0f, phase);

        // Polynomial sine and cosine of the orbit angle (abs error < 6e-7).
        const F4 turn = phase + angleOffset;
        const F4 xIn = finiteOrZero (F4 { xcv[0][i], xcv[1][i], xcv[2][i], xcv[3][i] });
        const F4 yIn = finiteOrZero (F4 { ycv[0][i], ycv[1][i], ycv[2][i], ycv[3][i] });
        // sin2pi of turn + 0.25 is the cosine, so with zero phase and angle the source sits at the
        // right (x = radius, y = 0); 10 V of CV moves it half the field's width.
        x = clamp (radius * sin2pi (turn + 0.25f) + 0.1f * xIn, minusOne, one);
        y = clamp (radius * sin2pi (turn) + 0.1f * yIn, minusOne, one);

        // Inverse-square weights; the 0.35 keeps a source sitting on a corner
        // finite, and the normalisation keeps the total power of the four
        // outputs equal to the source's wherever it is.
        F4 w[4];
        F4 sumSq = zero;
        for (int k = 0; k < 4; ++k)
        {
            const F4 dx = x - cornerX[k], dy = y - cornerY[k];
            w[k] = 1.0f / (dx * dx + dy * dy + 0.35f);
            sumSq += w[k] * w[k];
        }
        // The floor keeps the normalisation finite even if every weight underflows.
        sumSq = max (sumSq, splat (0.000001f));
        F4 norm;
        // Centre example: each squared distance is 2, so w = 1/2.35 ≈ 0.426, sumSq ≈ 0.724 and
        // norm ≈ 1.175; each corner then gets 0.5 and the four squares sum to 1.
        for (int s = 0; s < 4; ++s)
            norm[s] = 1.0f / std::sqrt (sumSq[s]);

        const F4 a = finiteOrZero (F4 { in[0][i], in[1][i], in[2][i], in[3][i] }) * gain;
        const F4 scaled = a * norm;

        // Corner k's sample is the sum over the sources (lanes) of
        // scaled * w[k]: transpose the four products and add.
        const F4 c0 = scaled * w[0], c1 = scaled * w[1], c2 = scaled * w[2], c3 = scaled * w[3];
        const F4 lo01 = F4 { c0[0], c1[0], c0[1], c1[1] } + F4 { c0[2], c1[2], c0[3], c1[3] };
        const F4 lo23 = F4 { c2[0], c3[0], c2[1], c3[1] } + F4 { c2[2], c3[2], c2[3], c3[3] };
        const F4 corner = F4 { lo01[0], lo01[1], lo23[0], lo23[1] } + F4 { lo01[2], lo01[3], lo23[2], lo23[3] };
        for (int k = 0; k < 4; ++k)
            out[(size_t) k][i] = corner[k];

        // The peak follows the gained input, not the corner outputs.
        peak = max (peak, select (a < 0.0f, -a, a));
    }

    for (int s = 0; s < numSources; ++s)
    {
        sources[(size_t) s].phase = phase[s];
        // A 4 V peak lights the lamp fully; x and y are the block's last sample.
        levels[(size_t) s].exchange (std::min (0.25f * peak[s], 1.0f));
        xs[(size_t) s].exchange (x[s]);
        ys[(size_t) s].exchange (y[s]);
    }
}

} // namespace zorlin
