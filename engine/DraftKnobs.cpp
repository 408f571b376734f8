#include "engine/DraftKnobs.h"

#include "engine/ExactFloatParameter.h"
#include "engine/PluginProcessor.h"

namespace zorlin
{

DraftKnobs::DraftKnobs (ZorlinProcessor& p, PatchDraft& d) : processor (p), target (d)
{
    held.resize ((size_t) processor.getParameters().size());
}

const juce::Array<juce::AudioProcessorParameter*>& DraftKnobs::all() const
{
    return processor.getParameters();
}

const juce::RangedAudioParameter* DraftKnobs::parameter (const juce::String& id) const
{
    return processor.apvts.getParameter (id);
}

int DraftKnobs::slot (const juce::RangedAudioParameter& knob) const
{
    const auto index = knob.getParameterIndex();
    return index >= 0 && index < (int) held.size() ? index : -1;
}

float DraftKnobs::value (const juce::String& id, float absent) const
{
    const auto* knob = parameter (id);
    return knob != nullptr ? value (*knob) : absent;
}

float DraftKnobs::value (const juce::RangedAudioParameter& knob) const
{
    const auto s = slot (knob);
    if (s >= 0 && held[(size_t) s].drafted)
        return held[(size_t) s].value;
    if (const auto* raw = processor.apvts.getRawParameterValue (knob.paramID))
        return raw->load();
    return knob.convertFrom0to1 (knob.getValue());
}

float DraftKnobs::position (const juce::RangedAudioParameter& knob) const
{
    const auto s = slot (knob);
    if (s >= 0 && held[(size_t) s].drafted)
        return held[(size_t) s].position;
    return knob.getValue();
}

void DraftKnobs::land (const juce::RangedAudioParameter& knob, float to)
{
    const auto s = slot (knob);
    if (s < 0)
        return;

    // What the parameter and the tree's raw value hold after the move, each
    // kind of knob as it stores a position.
    Held h;
    h.drafted = true;
    if (const auto* exact = dynamic_cast<const ExactFloatParameter*> (&knob))
    {
        const auto from = held[(size_t) s].drafted ? held[(size_t) s].value : exact->getExactValue();
        h.value = exact->valueAfterMove (to, from);
        h.position = knob.convertTo0to1 (h.value);
    }
    else if (dynamic_cast<const juce::AudioParameterBool*> (&knob) != nullptr)
    {
        h.position = to;
        h.value = knob.convertFrom0to1 (to);
    }
    else
    {
        h.position = knob.convertTo0to1 (knob.convertFrom0to1 (to));
        h.value = knob.convertFrom0to1 (h.position);
    }
    held[(size_t) s] = h;
}

void DraftKnobs::set (const juce::String& id, float v)
{
    const auto* knob = parameter (id);
    if (knob == nullptr)
        return;
    target.setKnob (id, v);
    land (*knob, knob->convertTo0to1 (v));
}

void DraftKnobs::moveTo (const juce::RangedAudioParameter& knob, float to)
{
    const auto s = slot (knob);
    if (s < 0)
        return;
    land (knob, to);
    // The value it will hold, for reading the draft; the position is what
    // the knob is given.
    target.setKnobAt (knob.paramID, held[(size_t) s].value, to);
}

void DraftKnobs::allToDefaults()
{
    // The defaults come first when the draft is applied, so moves drafted
    // before this one would be undone by them: they are dropped, and the
    // return starts from the live knobs.
    target.othersToDefaults = true;
    target.knobs.clear();
    held.assign (held.size(), Held {});
    for (auto* p : all())
    {
        if (const auto* knob = dynamic_cast<const juce::RangedAudioParameter*> (p))
        {
            // Off the default and back, as the draft is applied.
            const auto d = knob->getDefaultValue();
            land (*knob, d < 0.5f ? 1.0f : 0.0f);
            land (*knob, d);
        }
    }
}

} // namespace zorlin
