#include "generator/GuardedKnobs.h"

#include "engine/PluginProcessor.h"

#include <cmath>

namespace zorlin::guardedKnobs
{

float read (ZorlinProcessor& processor, const juce::String& id, float absent)
{
    const auto* value = processor.apvts.getRawParameterValue (id);
    if (value == nullptr)
        return absent;
    const float v = value->load();
    return std::isfinite (v) ? v : absent;
}

int readIndex (ZorlinProcessor& processor, const juce::String& id, int lo, int hi, int absent)
{
    const double v = read (processor, id, (float) absent);
    return (int) juce::jlimit ((double) lo, (double) hi, std::trunc (v));
}

void write (ZorlinProcessor& processor, const juce::String& id, float value, const KnobLocks& locks)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return;
    if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr && locks.holds (id))
        return;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

double oscillatorPitch (ZorlinProcessor& processor, const juce::String& moduleKey)
{
    constexpr float middleC = 261.6256f;
    const double coarse = read (processor, moduleKey + ".coarse", middleC);
    // Transpose is a stepped knob: a whole number of semitones however its
    // value was stored.
    const double transpose = std::round (read (processor, moduleKey + ".transpose", 0.0f));
    const double fine = read (processor, moduleKey + ".fine", 0.0f);
    return coarse * std::pow (2.0, (transpose + fine) / 12.0);
}

} // namespace zorlin::guardedKnobs
