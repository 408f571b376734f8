/*
 * Runs sixteen fixed band-pass filters over the carrier input and weights each band by a blend of
 * its own knob and the envelope of the same band of the mod input, tilted toward low or high
 * bands. The constructor binds the knobs, and prepare clears the filter states, copies the centre
 * frequencies and sets the envelope rates from the sample rate, so prepare must come before
 * process. Until then centreHz is all zeros, which process clamps to 20 Hz, and attack and release
 * are zero, which freezes every envelope. Process packs the per-band states into four-lane groups,
 * runs them sample by sample, and unpacks them at the end. It also publishes each band's peak for
 * the lamps in bandLevels.
 */
#include "modules/Spectra.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/Lanes.h"
#include "modules/dsp/Quiet.h"

#include <cmath>

namespace zorlin
{

const ParamTable& Spectra::parameterTable()
{
    // The band knob is declared once as a series of numBands entries; the constructor binds them
    // one per band, with indices 1 to 16.
    static const ParamTable table {
        ParamSpec::floating ("b", "Band #", 0.0f, 10.0f, 6.0f).series (numBands),
        ParamSpec::floating ("q", "Q", 0.0f, 10.0f, 5.0f),
        ParamSpec::floating ("response", "Response", 0.0f, 10.0f, 0.0f),
        ParamSpec::floating ("tilt", "Tilt", 0.0f, 10.0f, 5.0f),
        ParamSpec::floating ("level", "Level", 0.0f, 10.0f, 7.0f),
    };
    return table;
}

const std::array<float, Spectra::numBands>& Spectra::centres()
{
    static const std::array<float, numBands> hz { 35.0f, 50.0f, 75.0f, 110.0f, 160.0f, 235.0f, 350.0f, 500.0f,
                                                  750.0f, 1100.0f, 1600.0f, 2350.0f, 3500.0f, 5000.0f, 7500.0f, 11000.0f };
    return hz;
}

const PortTable& Spectra::portTable()
{
    static const PortTable table = PortTable()
        .in ("in", Port::Kind::Audio)
        .in ("mod", Port::Kind::Audio)
        .in ("tiltCv", Port::Kind::Cv)
        .out ("odd", Port::Kind::Audio)
        .out ("even", Port::Kind::Audio)
        .out ("all", Port::Kind::Audio);
    return table;
}

Spectra::Spectra (juce::AudioProcessorValueTreeState& state, const juce::String& key) : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    for (int b = 0; b < numBands; ++b)
        bandKnobs[(size_t) b] = bind.member ("b", b + 1);
    qKnob = bind ("q");
    responseKnob = bind ("response");
    tiltKnob = bind ("tilt");
    levelKnob = bind ("level");

    // The lamps read zero until the first block has run.
    clearBands();
    for (auto& l : bandLevels)
        l.store (0.0f);
}

void Spectra::clearBands() noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        carrier[(size_t) b] = {};
        analysis[(size_t) b] = {};
    }
}

void Spectra::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);

    // Clearing here stops ringing left over from the old sample rate from carrying into the new
    // one.
    clearBands();
    for (int b = 0; b < numBands; ++b)
    {
        bandLevels[(size_t) b].store (0.0f);
        centreHz[(size_t) b] = centres()[(size_t) b];
    }

    // These are one-pole coefficients for 8 ms and 120 ms time constants. At 48 kHz, attack is 1 -
    // exp(-1/384), about 0.0026, and release is 1 - exp(-1/5760), about 0.00017.
    attack = (float) (1.0 - std::exp (-1.0 / (0.008 * newSampleRate)));
    release = (float) (1.0 - std::exp (-1.0 / (0.12 * newSampleRate)));
}

// With no signal in and the bank rung down, the whole block is skipped and
// the outputs are exact zeros rather than a denormal tail.
bool Spectra::bankIsQuiet (int n) const noexcept
{
    // Both inputs must pass allQuiet before the bank's own states are checked.
    if (! dsp::allQuiet (inputs[Carrier].read(), (size_t) n) || ! dsp::allQuiet (inputs[Mod].read(), (size_t) n))
        return false;

    float residue = 0.0f;
    for (int b = 0; b < numBands; ++b)
        residue += std::abs (carrier[(size_t) b].ic1) + std::abs (carrier[(size_t) b].ic2) + analysis[(size_t) b].env;
    return residue < dsp::quietLevel;
}

void Spectra::process (int numSamples)
{
    const int n = clampSamples (numSamples, outputs[All].buffer);
    if (n < 1)
    {
        // Lamps go dark when there is nothing to process.
        for (auto& l : bandLevels)
            l.exchange (0.0f);
        return;
    }

    float* odd = outputs[Odd].buffer.data();
    float* even = outputs[Even].buffer.data();
    float* all = outputs[All].buffer.data();

    // A non-finite sample on either input fails the comparison and so counts
    // as signal; it is processed as silence below.
    if (bankIsQuiet (n))
    {
        std::fill (odd, odd + n, 0.0f);
        std::fill (even, even + n, 0.0f);
        std::fill (all, all + n, 0.0f);
        for (auto& l : bandLevels)
            l.exchange (0.0f);
        return;
    }

    const float q = qKnob->load();
    const float resp = responseKnob->load() * 0.1f;
    const float tiltKnobValue = tiltKnob->load();
    // The default level of 7 gives 0.7 * 1.5 = 1.05 into the output tanh.
    const float drive = levelKnob->load() * 0.1f * 1.5f;
    const float sr = (float) sampleRate;

    // Damping from Q: 0 gives k = 1, 5 gives 1/5.5 (about 0.18), 10 gives 0.1. The same k also
    // scales the band outputs and the analysis band before its envelope.
    const float k = 1.0f / (0.9f * q + 1.0f);
    std::array<dsp::Svf<float>::Coefficients, numBands> coeffs {};
    std::array<float, numBands> peaks {};
    for (int b = 0; b < numBands; ++b)
    {
        const float centre = centreHz[(size_t) b];
        // Centres are kept between 20 Hz and 0.45 of the rate. At 16 kHz the ceiling is 7200 Hz,
        // so the 7500 and 11000 Hz bands both sit at 7200.
        const float f = centre < 20.0f ? 20.0f : std::min (centre, 0.45f * sr);
        coeffs[(size_t) b] = dsp::Svf<float>::coefficients (std::tan (juce::MathConstants<float>::pi * f / sr), k);
    }

    const float* in = inputs[Carrier].read();
    const float* mod = inputs[Mod].read();
    const float* tiltCv = inputs[TiltCv].read();

    // The sixteen bands run as four groups of four lanes: band 4g + l sits in
    // lane l of group g. States live in registers through the block.
    using namespace lanes;
    constexpr int groups = numBands / 4;
    static_assert (numBands % 4 == 0, "whole groups of four bands");

    dsp::Svf<F4>::Coefficients bandCoeffs[groups];
    dsp::Svf<F4> carrierLanes[groups], modLanes[groups];
    F4 env[groups], fixedBlend[groups], tiltPos[groups], peak[groups];
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 4; ++l)
        {
            const auto j = (size_t) (4 * g + l);
            bandCoeffs[g].a1[l] = coeffs[j].a1;
            bandCoeffs[g].a2[l] = coeffs[j].a2;
            bandCoeffs[g].a3[l] = coeffs[j].a3;
            carrierLanes[g].ic1[l] = carrier[j].ic1;
            carrierLanes[g].ic2[l] = carrier[j].ic2;
            modLanes[g].ic1[l] = analysis[j].filter.ic1;
            modLanes[g].ic2[l] = analysis[j].filter.ic2;
            env[g][l] = analysis[j].env;
            // The fixed share fades out as response rises. For example, knob 6 with response 0
            // gives 0.6, and with response 10 it gives 0.
            fixedBlend[g][l] = (1.0f - resp) * 0.1f * bandKnobs[j]->load();
            // Tilt position runs from -0.5 for the lowest band to +0.5 for the highest.
            tiltPos[g][l] = (float) (4 * g + l) / 15.0f - 0.5f;
            peak[g][l] = 0.0f;
        }
    // Lanes 0 and 2 hold the even-numbered bands (the odd output's, counting
    // from one), lanes 1 and 3 the others.
    const F4 oddLanes { 1.0f, 0.0f, 1.0f, 0.0f };
    const F4 kk = splat (k);

    for (int i = 0; i < n; ++i)
    {
        const float inSample = std::isfinite (in[i]) ? in[i] : 0.0f;
        const float modSample = std::isfinite (mod[i]) ? mod[i] : 0.0f;
        const float cvSample = std::isfinite (tiltCv[i]) ? tiltCv[i] : 0.0f;

        const F4 c = splat (inSample * 0.2f);
        const F4 m = splat (modSample * 0.2f);
        // Tilt knob 5 with no CV gives t = 0, and knob 10 gives 1. Each volt of CV adds 0.1 before
        // the clamp.
        const float t = juce::jlimit (-1.0f, 1.0f, cvSample * 0.1f + (tiltKnobValue - 5.0f) * 0.2f);

        F4 oddAcc = splat (0.0f), allAcc = splat (0.0f);

        for (int g = 0; g < groups; ++g)
        {
            const F4 band = carrierLanes[g].process (bandCoeffs[g], c).band;
            const F4 bandM = modLanes[g].process (bandCoeffs[g], m).band;

            // Fast attack, slow release: the band opens with a syllable and
            // closes smoothly after it.
            const F4 kb = kk * bandM;
            const F4 e = select (kb < 0.0f, -kb, kb);
            env[g] += (e - env[g]) * select (e > env[g], splat (attack), splat (release));

            // With t = 1 the lowest band is scaled by 0.1 and the highest by 1.9; t = -1 swaps
            // them.
            const F4 tiltFactor = 1.0f + 1.8f * t * tiltPos[g];
            // An envelope of 0.25 or more opens the band fully to its response share.
            const F4 blend = resp * lanes::min (4.0f * env[g], splat (1.0f)) + fixedBlend[g];
            const F4 gain = lanes::max (splat (0.0f), tiltFactor * blend);

            const F4 y = gain * kk * band;
            oddAcc += y * oddLanes;
            allAcc += y;
            peak[g] = lanes::max (peak[g], select (y < 0.0f, -y, y));
        }

        float oddSum = oddAcc[0] + oddAcc[1] + oddAcc[2] + oddAcc[3];
        // Even is taken as everything minus odd, so the two outputs always sum to the whole bank.
        float evenSum = (allAcc[0] + allAcc[1] + allAcc[2] + allAcc[3]) - oddSum;

        // Only an enormous finite input can overflow the bank; restart it
        // rather than let inf/NaN circulate and defeat the quiet test for good.
        if (! std::isfinite (oddSum + evenSum))
        {
            for (int g = 0; g < groups; ++g)
            {
                carrierLanes[g] = {};
                modLanes[g] = {};
                env[g] = splat (0.0f);
            }
            oddSum = evenSum = 0.0f;
        }

        // Polynomial tanh (absolute error below 2e-7).
        const float oddOut = fastmath::tanh (oddSum * drive);
        const float evenOut = fastmath::tanh (evenSum * drive);
        odd[i] = 5.0f * oddOut;
        even[i] = 5.0f * evenOut;
        // All is the mean of the saturated odd and even outputs, so it stays within the same ±5
        // range.
        all[i] = 5.0f * (oddOut + evenOut) * 0.5f;
    }

    // The lane states are written back to the per-band arrays, which carry them into the next
    // block.
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 4; ++l)
        {
            const auto j = (size_t) (4 * g + l);
            carrier[j].ic1 = carrierLanes[g].ic1[l];
            carrier[j].ic2 = carrierLanes[g].ic2[l];
            analysis[j].filter.ic1 = modLanes[g].ic1[l];
            analysis[j].filter.ic2 = modLanes[g].ic2[l];
            analysis[j].env = env[g][l];
            peaks[j] = peak[g][l];
        }

    for (int b = 0; b < numBands; ++b)
    {
        auto& as = analysis[(size_t) b];
        // Analysis states that have gone non-finite restart from zero so the next quiet test can
        // pass.
        if (! std::isfinite (as.env + as.filter.ic1 + as.filter.ic2))
            as = {};
        // Lamp level is the block's peak times three, capped at 1. A peak of 0.2 lights the lamp
        // at 0.6.
        bandLevels[(size_t) b].exchange (std::min (1.0f, 3.0f * peaks[(size_t) b]));
    }
}

} // namespace zorlin
