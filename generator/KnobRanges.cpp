/*
 * Maps a parameter id to the normalised window that generated motion must stay inside. It tests
 * the id's suffix, or its ".lev" part, in a fixed order.
 */
#include "generator/KnobRanges.h"

namespace zorlin
{
bool endsWithAny (const juce::String& id, std::initializer_list<const char*> suffixes)
{
    for (auto* s : suffixes)
        if (id.endsWith (s))
            return true;
    return false;
}

bool isLevelKnob (const juce::String& id)
{
    // contains() matches ".lev" anywhere in the id, so "x.level2" and "x.lev.attack" both count as
    // levels.
    return id.contains (".lev") || endsWithAny (id, { ".master", ".mix", ".gain" });
}

KnobRange knobRange (const juce::String& id)
{
    // First match wins, so the order is part of the table.
    if (isLevelKnob (id))                                            return { 0.35f, 1.0f };
    if (id.endsWith (".attack"))                                     return { 0.0f, 0.35f };
    if (id.endsWith (".decay"))                                      return { 0.12f, 1.0f };
    // For example, a cutoff of 0.9 clamps to 0.85 and one of 0.1 clamps to 0.15.
    if (endsWithAny (id, { ".freq", ".frequency", ".coarse", ".cutoff" })) return { 0.15f, 0.85f };
    if (id.endsWith (".shift"))                                      return { 0.0f, 0.3f };
    if (endsWithAny (id, { ".q", ".resonance" }))                    return { 0.0f, 0.8f };
    if (id.endsWith (".morph"))                                      return { 0.0f, 0.7f };
    if (id.endsWith (".rate"))                                       return { 0.15f, 1.0f };
    if (id.endsWith (".density"))                                    return { 0.35f, 1.0f };
    // With no match the default 0..1 window is returned, so clamp leaves every normalised value as
    // it is.
    return {};
}

} // namespace zorlin
