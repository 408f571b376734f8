#include "engine/DraftKnobs.h"

#include "engine/ExactFloatParameter.h"
#include "engine/KnobMoves.h"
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

    // What the parameter and the tree's raw value hold after the move: a
    // float knob's depends on the value it held, drafted or live.
    const auto& before = held[(size_t) s];
    const auto* exact = dynamic_cast<const ExactFloatParameter*> (&knob);
    const auto from = before.drafted ? before.value : (exact != nullptr ? exact->getExactValue() : 0.0f);
    const auto reading = readingAfterMove (knob, to, from);
    held[(size_t) s] = { true, reading.position, reading.value };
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
    // before this one would be undone by them: they are dropped, and every
    // knob reads its default until the moves that follow.
    target.othersToDefaults = true;
    target.knobs.clear();
    held.assign (held.size(), Held {});
    for (auto* p : all())
    {
        if (const auto* knob = dynamic_cast<const juce::RangedAudioParameter*> (p))
        {
            const auto s = slot (*knob);
            if (s < 0)
                continue;
            const auto reading = defaultReading (*knob);
            held[(size_t) s] = { true, reading.position, reading.value };
        }
    }
}

} // namespace zorlin
