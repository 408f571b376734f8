#include "modules/ContactPlate.h"

#include "engine/ParamBinding.h"

#include <algorithm>
#include <cmath>

namespace zorlin
{

const ParamTable& ContactPlate::parameterTable()
{
    static const ParamTable table {
        ParamSpec::integer ("transpose", "Transpose", -24, 24, 0),
        ParamSpec::floating ("glide", "Glide", 0.0f, 0.5f, 0.02f),
    };
    return table;
}

const PortTable& ContactPlate::portTable()
{
    static const PortTable table = PortTable()
        .out ("pitch", Port::Kind::Cv)
        .out ("pulse", Port::Kind::Pulse)
        .out ("press", Port::Kind::Cv);
    return table;
}

ContactPlate::ContactPlate (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    transpose = bind ("transpose");
    glide = bind ("glide");
}

void ContactPlate::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    pitchState = 0.0f;
    pressureState = 0.0f;
}

void ContactPlate::process (int numSamples)
{
    const bool gate = touchGate.load();
    const bool retrig = touchRetrigger.exchange (false);

    const float pitchTarget = (float) (touchKey.load() + (int) transpose->load()) * 0.1f;
    const float pressureTarget = touchPressure.load() * 10.0f;

    // A one-pole lag with a time constant of a quarter of the knob's time, so
    // the glide has all but arrived (98 %) when the knob's time is up.
    const float g = glide->load();
    const float glideCoeff = ! (g >= 0.001f) ? 1.0f
                                             : (float) (1.0 - std::exp (-1.0 / ((double) g * 0.25 * sampleRate)));
    // Pressure is smoothed hard: a finger's press arrives in mouse-event steps.
    constexpr float pressureCoeff = 0.002f;

    lamp.store (gate ? 1.0f : 0.0f);

    const int m = clampSamples (numSamples, outputs[OutPitch].buffer);
    if (m <= 0)
        return;

    const int gap = std::min (m / 4, 32);
    const int half = m / 2;
    auto* outPitch = outputs[OutPitch].buffer.data();
    auto* outPulse = outputs[OutPulse].buffer.data();
    auto* outPress = outputs[OutPress].buffer.data();

    // Locals, so the compiler need not assume the output stores touch them.
    float pitch = pitchState, pressure = pressureState;

    for (int i = 0; i < m; ++i)
    {
        pitch += (pitchTarget - pitch) * glideCoeff;
        pressure += (pressureTarget - pressure) * pressureCoeff;
        outPitch[i] = pitch;
        outPress[i] = pressure;

        if (! retrig)
            outPulse[i] = gate ? 10.0f : 0.0f;
        else if (gate)
            outPulse[i] = i < gap ? 0.0f : 10.0f;
        else
            // A tap that began and ended between two blocks still plays.
            outPulse[i] = (i >= gap && i < half) ? 10.0f : 0.0f;
    }

    pitchState = pitch;
    pressureState = pressure;
}

} // namespace zorlin
