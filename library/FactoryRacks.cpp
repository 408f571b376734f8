// Factory rows with a rack of their own (16-31, 48-71, 112-143): the helpers
// their recipes share, and which group writes which row. Each recipe writes
// its placements, case size, cables, values, idea and category over the name
// and tempo of the listing.

#include "library/FactoryRacks.h"

#include "engine/ModuleTypes.h"
#include "modules/Pulsar.h"

namespace presets::rows
{

void set (Def& row, const juce::String& id, float value)
{
    row.values.emplace_back (id, value);
}

void setAll (Def& row, const ValueList& values)
{
    for (const auto& [id, value] : values)
        set (row, id, value);
}

void place (Def& row, const std::vector<Slot>& modules, int minCase)
{
    constexpr int columns = 6;
    int next = 0;
    for (const auto& m : modules)
    {
        const auto instance = zorlin::findInstance (m.key);
        jassert (instance);
        const int width = m.room > 0 ? m.room : (instance ? instance.type->width : 1);
        if (next % columns + width > columns)
            next = (next / columns + 1) * columns;
        row.placements.emplace_back (m.key, next);
        next += width;
    }
    row.caseSize = juce::jmax (minCase, next <= 12 ? 12 : 18);
}

namespace
{
    // The jack's position in its module type's list, or -1 (which the graph
    // refuses, so the cable counts show the slip).
    int portOf (const juce::String& key, const juce::String& name, bool output)
    {
        if (const auto instance = zorlin::findInstance (key))
        {
            const auto& ports = instance.type->ports();
            const auto& list = output ? ports.outputs : ports.inputs;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].name == name)
                    return (int) i;
        }
        jassertfalse;
        return -1;
    }
} // namespace

void patch (Def& row, const juce::String& from, const juce::String& output, const juce::String& to,
            const juce::String& input)
{
    addCable (row, from, portOf (from, output, true), to, portOf (to, input, false));
}

juce::String jack (const char* name, int channel)
{
    return name + juce::String (channel + 1);
}

void dropCables (Def& row, int count)
{
    jassert (count <= (int) row.cables.size());
    row.cables.resize (row.cables.size() - (size_t) juce::jmin (count, (int) row.cables.size()));
}

void rerouteStrip (Def& row, int v, int cutoffEnvelope, bool reverbFirst)
{
    // The strip ends lpgA > casA, envelope > cutoff, then casA to out, the
    // delay and the reverb; the voice and its gate stay as the builder made them.
    dropCables (row, 5);
    addCable (row, "lpgA", v, "casA", v);
    addCable (row, "envA", cutoffEnvelope, "casA", v + 2);
    addCable (row, "casA", v, "out", v);
    if (reverbFirst)
    {
        addCable (row, "casA", v, "revA", v);
        addCable (row, "casA", v, "dlyA", v);
    }
    else
    {
        addCable (row, "casA", v, "dlyA", v);
        addCable (row, "casA", v, "revA", v);
    }
}

void addEffectsDelayReturnsFirst (Def& row, float reverbDecay, float delayFeedback, int division, float returnLevel)
{
    addOutputAndEffects (row, reverbDecay, delayFeedback, division, returnLevel);
    dropCables (row, 4);
    addCable (row, "dlyA", 0, "out", 2);
    addCable (row, "dlyA", 1, "out", 3);
    addCable (row, "revA", 0, "out", 2);
    addCable (row, "revA", 1, "out", 3);
}

float clockDivision (int division)
{
    const auto& all = zorlin::Pulsar::divSets()[0];
    for (int i = 0; i < all.count; ++i)
        if (all.divisions[i] == division)
            return ((float) i + 0.25f) * 10.0f / (float) all.count;
    jassertfalse;
    return 0.0f;
}

void addRackRecipe (Def& row, int index)
{
    jassert (isRackRow (index));
    if (index >= 16 && index <= 31)
        sequencedRack (row, index);
    else if (index >= 48 && index <= 63)
        rhythmRack (row, index);
    else if (index >= 64 && index <= 71)
        padRack (row, index);
    else if (index >= 112 && index <= 119)
        bayRack (row, index);
    else if (index >= 120 && index <= 131)
        macroRack (row, index);
    else if (index >= 132 && index <= 137)
        sorvaneRack (row, index);
    else if (index >= 138 && index <= 143)
        dunmereRack (row, index);
}

} // namespace presets::rows
