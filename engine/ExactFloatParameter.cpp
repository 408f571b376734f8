#include "engine/ExactFloatParameter.h"

#include <cmath>

namespace zorlin
{

juce::NormalisableRange<float> ExactFloatParameter::exactRange (const juce::NormalisableRange<float>& source,
                                                                ExactFloatParameter& owner)
{
    // The conversions are the owner's, called only once it is built.
    juce::NormalisableRange<float> range (
        source.start, source.end,
        [&owner] (float, float, float position) { return owner.fromPosition (position); },
        [&owner] (float, float, float value) { return owner.plain.convertTo0to1 (value); });

    // Snapping reads the interval; readers of the range (the assistant's
    // parameter table) see the range they would have seen.
    range.interval = source.interval;
    range.skew = source.skew;
    range.symmetricSkew = source.symmetricSkew;
    return range;
}

ExactFloatParameter::ExactFloatParameter (const juce::ParameterID& id, const juce::String& name,
                                          juce::NormalisableRange<float> range, float defaultValue)
    : juce::AudioParameterFloat (id, name, exactRange (range, *this), defaultValue),
      plain (range),
      exactDefault (range.snapToLegalValue (defaultValue)),
      defaultPosition (range.convertTo0to1 (exactDefault)),
      held (exactDefault)
{
}

float ExactFloatParameter::fromPosition (float position) const
{
    return fromPosition (position, held.load());
}

float ExactFloatParameter::fromPosition (float position, float value) const
{
    if (position == plain.convertTo0to1 (value))
        return value;
    if (position == defaultPosition)
        return exactDefault;
    return plain.convertFrom0to1 (position);
}

float ExactFloatParameter::valueAfterMove (float position, float from) const
{
    // As a move does it: the position limited to 0..1, converted, snapped.
    const auto& range = getNormalisableRange();
    return range.snapToLegalValue (fromPosition (juce::jlimit (0.0f, 1.0f, position), from));
}

bool ExactFloatParameter::setExactly (float value)
{
    if (std::isnan (value))
        return false;

    // Infinities clamp onto the ends, as any value beyond them.
    value = plain.snapToLegalValue (value);
    if (value == held.load() && value == get())
        return true;

    // Held first: the move to its position then converts back to it, in the
    // parameter itself and in everything that listens to it.
    held.store (value);
    setValueNotifyingHost (plain.convertTo0to1 (value));
    return true;
}

void ExactFloatParameter::valueChanged (float newValue)
{
    held.store (newValue);
}

} // namespace zorlin
