#include "engine/KnobMoves.h"

#include "engine/ExactFloatParameter.h"

namespace zorlin
{

KnobReading readingAfterMove (const juce::RangedAudioParameter& knob, float position, float from)
{
    KnobReading r;
    if (const auto* exact = dynamic_cast<const ExactFloatParameter*> (&knob))
    {
        r.value = exact->valueAfterMove (position, from);
        r.position = knob.convertTo0to1 (r.value);
    }
    else if (dynamic_cast<const juce::AudioParameterBool*> (&knob) != nullptr)
    {
        // A switch keeps the position it is given and reads it as on or off.
        r.position = position;
        r.value = knob.convertFrom0to1 (position);
    }
    else
    {
        r.position = knob.convertTo0to1 (knob.convertFrom0to1 (position));
        r.value = knob.convertFrom0to1 (r.position);
    }
    return r;
}

KnobReading defaultReading (const juce::RangedAudioParameter& knob)
{
    // The default's position converts to the default exactly, whatever the
    // knob held.
    const auto* exact = dynamic_cast<const ExactFloatParameter*> (&knob);
    return readingAfterMove (knob, knob.getDefaultValue(), exact != nullptr ? exact->getExactDefault() : 0.0f);
}

} // namespace zorlin
