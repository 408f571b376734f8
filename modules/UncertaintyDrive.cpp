#include "modules/UncertaintyDrive.h"

#include "engine/ParamBinding.h"

#include <cmath>

namespace zorlin
{

const ParamTable& UncertaintyDrive::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("rate1", "Fluct Rate 1", 0.05f, 25.0f, 1.0f, 1.5f),
        ParamSpec::floating ("rate2", "Fluct Rate 2", 0.05f, 25.0f, 3.0f, 1.5f),
        ParamSpec::floating ("n",     "Quantized N",  1.0f, 6.0f, 3.0f).stepped(),
        ParamSpec::floating ("skew",  "Stored Skew",  0.0f, 10.0f, 5.0f),
    };
    return table;
}

const PortTable& UncertaintyDrive::portTable()
{
    static const PortTable table = PortTable()
        .in ("rateCv1", Port::Kind::Cv)
        .in ("rateCv2", Port::Kind::Cv)
        .in ("qrvPulse", Port::Kind::Pulse)
        .in ("srvPulse1", Port::Kind::Pulse)
        .in ("srvPulse2", Port::Kind::Pulse)
        .out ("white", Port::Kind::Audio)
        .out ("pink", Port::Kind::Audio)
        .out ("red", Port::Kind::Audio)
        .out ("fluct1", Port::Kind::Cv)
        .out ("fluct2", Port::Kind::Cv)
        .out ("qrv", Port::Kind::Cv)
        .out ("srv1", Port::Kind::Cv)
        .out ("srv2", Port::Kind::Cv);
    return table;
}

UncertaintyDrive::UncertaintyDrive (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    pRate1 = bind ("rate1");
    pRate2 = bind ("rate2");
    pBits  = bind ("n");
    pSkew  = bind ("skew");

    for (auto& level : fluctLevel)
        level.store (0.0f);
}

float UncertaintyDrive::draw() noexcept
{
    rng ^= rng >> 12;
    rng ^= rng << 25;
    rng ^= rng >> 27;
    // The multiply scrambles the low-quality low bits of the shift register;
    // the top 24 bits are the well-mixed ones and fit a float exactly.
    return (float) ((rng * 0x2545f4914f6cdd1dULL) >> 40) * (1.0f / 16777216.0f);
}

void UncertaintyDrive::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);

    for (auto& level : fluctLevel)
        level.store (0.0f);

    // A fixed seed: the same patch makes the same noise after every prepare.
    rng = 0x9e3779b97f4a7c15ULL;
    pink0 = pink1 = pink2 = 0.0f;
    red = 0.0f;
    fluct.fill (Fluctuation {});
    wasHigh.fill (false);
    // The held voltages survive on purpose: a sample-rate change should not
    // move a held pitch.
}

void UncertaintyDrive::process (int numSamples)
{
    // Audio thread.
    if (resetRequest.exchange (false))
    {
        heldQrv = heldSrv1 = heldSrv2 = 0.0f;
        // Forgetting the pulse states makes an input that is high right now
        // count as a fresh edge.
        wasHigh.fill (false);
    }

    const std::array<float, 2> knobRate { pRate1->load(), pRate2->load() };
    const int bits = juce::jlimit (1, 6, (int) std::lround (pBits->load()));
    const int levels = 1 << bits;
    const float power = std::exp2 ((pSkew->load() - 5.0f) / 2.5f);
    const float perSample = 1.0f / (float) sampleRate;

    const int n = clampSamples (numSamples, outputs[White].buffer);

    const float* rateCv[2] = { inputs[RateCv1].read(), inputs[RateCv2].read() };
    const float* pulse[3] = { inputs[QrvPulse].read(), inputs[SrvPulse1].read(),
                              inputs[SrvPulse2].read() };
    float* out[8];
    for (size_t o = 0; o < 8; ++o)
        out[o] = outputs[o].buffer.data();

    for (int j = 0; j < n; ++j)
    {
        const float w = 2.0f * draw() - 1.0f;
        out[White][j] = 5.0f * w;

        // Three one-poles near 30 Hz, 370 Hz and 4.2 kHz plus a direct term:
        // each takes over where the one above it rolls off, which holds a
        // -3 dB/octave slope within 0.3 dB from 20 Hz to 20 kHz. The gains
        // put the output near 1.25 V RMS, so the +-5 V limit only catches
        // rare peaks instead of flattening the low end.
        pink0 = 0.99605f * pink0 + 0.016669f * w;
        pink1 = 0.95284f * pink1 + 0.041394f * w;
        pink2 = 0.57952f * pink2 + 0.12780f * w;
        out[Pink][j] = juce::jlimit (-5.0f, 5.0f, (pink0 + pink1 + pink2 + 0.04234f * w) * 1.1f * 5.0f);

        // A one-pole at about 30 Hz: -6 dB/octave above it.
        red += 0.004f * (w - red);
        out[Red][j] = juce::jlimit (-5.0f, 5.0f, 40.0f * red);

        for (size_t k = 0; k < 2; ++k)
        {
            // A rate voltage that is not finite would stall or race the ramp;
            // it counts as 0 V.
            const float v = std::isfinite (rateCv[k][j]) ? rateCv[k][j] : 0.0f;
            const float rate = juce::jlimit (0.01f, 50.0f, (v * 0.1f + 1.0f) * knobRate[k]);
            auto& f = fluct[k];
            f.phase += rate * perSample;
            if (f.phase >= 1.0f)
            {
                f.phase -= 1.0f;
                f.previous = f.next;
                f.next = draw();
            }
            out[Fluct1 + k][j] = f.value() * 10.0f;
        }

        bool high[3];
        for (size_t p = 0; p < 3; ++p)
        {
            // A non-finite pulse counts as low.
            const float v = pulse[p][j];
            high[p] = std::isfinite (v) && v > 2.5f;
        }

        if (high[0] && ! wasHigh[0])
        {
            const int step = (int) (draw() * (float) levels) % levels;
            heldQrv = (float) step / (float) (levels - 1) * 10.0f;
        }
        // A power above 1 crowds the values towards 0 V, below 1 towards 10 V.
        if (high[1] && ! wasHigh[1])
            heldSrv1 = std::pow (draw(), power) * 10.0f;
        if (high[2] && ! wasHigh[2])
            heldSrv2 = std::pow (draw(), power) * 10.0f;

        for (size_t p = 0; p < 3; ++p)
            wasHigh[p] = high[p];

        out[Qrv][j] = heldQrv;
        out[Srv1][j] = heldSrv1;
        out[Srv2][j] = heldSrv2;
    }

    for (size_t k = 0; k < 2; ++k)
        fluctLevel[k].store (fluct[k].value());
}

} // namespace zorlin
