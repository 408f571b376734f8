#include "modules/Orbit.h"

#include "engine/ParamBinding.h"

#include "modules/FlightPath.h"

#include <cmath>
#include <limits>

namespace zorlin
{

const ParamTable& Orbit::parameterTable()
{
    static const ParamTable table = FlightPath::sequencerTable (stageCount);
    return table;
}

const PortTable& Orbit::portTable()
{
    static const PortTable table = PortTable()
        .in ("clk", Port::Kind::Pulse)
        .in ("rate", Port::Kind::Cv)
        .in ("glide", Port::Kind::Cv)
        .in ("stages", Port::Kind::Cv)
        .out ("cv", Port::Kind::Cv)
        .out ("pulse", Port::Kind::Pulse);
    return table;
}

Orbit::Orbit (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    gate = bind ("gate");
    rate = bind ("rate");
    stages = bind ("steps");
    glide = bind ("glide");
    run = bind ("run");
    root = bind ("root");
    scale = bind ("scale");
    quant = bind ("quant");
    for (int n = 0; n < stageCount; ++n)
    {
        stage[(size_t) n] = bind.member ("s", n + 1);
        play[(size_t) n] = bind.member ("play", n + 1);
    }
    seq.reset();
}

void Orbit::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    seq.reset();
    pulseLength = (int) (newSampleRate * 0.005);
}

//==============================================================================
// Audio thread.

namespace
{
    // A control input sample as the sequencer uses it: garbage reads as 0 V
    // and the rest is held to the +-10 V a patch can sensibly produce.
    inline float controlVolts (float v) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (-10.0f, 10.0f, v) : 0.0f;
    }
} // namespace

void Orbit::process (int numSamples)
{
    if (resetRequest.exchange (false))
        seq.reset();

    const double sr = sampleRate;
    const float rateKnob = rate->load (std::memory_order_relaxed);
    const float ratio = tempoRatio != nullptr ? tempoRatio->load (std::memory_order_relaxed) : 1.0f;
    const float stagesKnob = stages->load (std::memory_order_relaxed);
    const float glideKnob = glide->load (std::memory_order_relaxed);
    const bool running = run->load (std::memory_order_relaxed) > 0.5f;
    const float gateLength = gate != nullptr ? gate->load (std::memory_order_relaxed) : 0.0f;
    const float invSr = (float) (1.0 / sr);

    const StepRow::Clocking clocking (running, gateLength, sr, pulseLength);

    int n = clampSamples (numSamples, outputs[Cv].buffer);
    n = std::min (n, (int) outputs[Pulse].buffer.size());
    for (auto& in : inputs)
        n = std::min (n, (int) in.buffer.size());

    // The glide exponential is only worth recomputing when the effective time
    // moves, which an unpatched glide input never does.
    float lastGlide = -1.0f;
    float glideCoeff = 1.0f;

    auto playedAt = [this] (int step) { return play[(size_t) juce::jlimit (0, stageCount - 1, step)]->load (std::memory_order_relaxed) > 0.5f; };

    // NaN sentinels: the first sample always computes. controlVolts never
    // returns NaN, so later samples compare normally.
    float lastRateCv = std::numeric_limits<float>::quiet_NaN(), lastStagesCv = lastRateCv;
    float effRate = rateKnob, phaseStep = 0.0f;
    auto internalPeriod = [&] { return StepRow::clockPeriod (sr, effRate, ratio); };
    int stageLimit = 1;
    StepRow::QuantisedStage quantised;

    for (int i = 0; i < n; ++i)
    {
        const auto idx = (size_t) i;
        const float rateCv = controlVolts (inputs[Rate].read()[idx]);
        const float stagesCv = controlVolts (inputs[Stages].read()[idx]);
        const float glideCv = controlVolts (inputs[Glide].read()[idx]);

        // Rate and stage count follow their CVs; held CVs (the usual case)
        // reuse the last sample's results.
        if (rateCv != lastRateCv)
        {
            lastRateCv = rateCv;
            effRate = rateKnob;
            if (rateCv != 0.0f)
                effRate *= std::exp2 (rateCv / 1.2f);
            effRate = juce::jlimit (0.01f, 100.0f, effRate);
            phaseStep = effRate * ratio * invSr;
        }

        if (stagesCv != lastStagesCv)
        {
            lastStagesCv = stagesCv;
            stageLimit = (int) std::round (juce::jlimit (1.0f, (float) stageCount, stagesKnob + stagesCv));
        }

        const float effGlide = juce::jlimit (0.0f, 0.5f, glideKnob + 0.05f * glideCv);
        if (effGlide != lastGlide)
        {
            glideCoeff = StepRow::glideCoefficient (effGlide, sr);
            lastGlide = effGlide;
        }

        // A falling stage count pulls the current stage into range at once,
        // not only at the next clock.
        if (seq.step >= stageLimit)
            seq.step %= stageLimit;

        seq.advance (inputs[Clk].read()[idx], stageLimit, phaseStep, clocking, playedAt, internalPeriod);

        float v = stage[(size_t) std::min (seq.step, stageCount - 1)]->load (std::memory_order_relaxed);
        if (quant->load (std::memory_order_relaxed) > 0.5f)
        {
            const float scaleValue = scale->load (std::memory_order_relaxed);
            const float rootValue = root->load (std::memory_order_relaxed);
            v = quantised (v, scaleValue, rootValue, FlightPath::quantize);
        }

        seq.render (v, glideCoeff, playedAt (seq.step), outputs[Cv].buffer[idx], outputs[Pulse].buffer[idx]);
    }

    activeStep.exchange (seq.step);
}

} // namespace zorlin
