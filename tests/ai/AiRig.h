#pragma once

// Shared pieces of the assistant's tests: replies written as JSON text (the
// way they arrive), the engine context read back out of a prompt, and a
// patch's XML as one comparable text.

#include "engine/PluginProcessor.h"

#include <juce_core/juce_core.h>

namespace ai_rig
{

// A reply as the clients decode it. The text must be JSON.
inline juce::var json (const juce::String& text)
{
    juce::var v;
    const auto result = juce::JSON::parse (text, v);
    jassert (result.wasOk());
    juce::ignoreUnused (result);
    return v;
}

// A valid compact reply for a new rack: the output, an oscillator into it.
// Pieces can be replaced by name through `with`.
inline juce::String newRackReply()
{
    return R"({"name":"Test Tone","summary":"An oscillator into the output.","basePreset":-2,"caseSize":0,)"
           R"("modules":[["out",-2],["osc1",-2]],"parameters":[["osc1.coarse",220]],"removeCables":[],)"
           R"("addCables":[["osc1",0,"out",0,1]],"theme":-1,"cableTheme":-1,"midiRequired":false})";
}

// The reply object with one member set (or removed, for an undefined value).
inline juce::var with (juce::var reply, const char* member, const juce::var& value)
{
    auto* copy = new juce::DynamicObject();
    juce::var result (copy);
    for (const auto& m : reply.getDynamicObject()->getProperties())
        copy->setProperty (m.name, m.value);
    if (value.isUndefined())
        copy->removeProperty (member);
    else
        copy->setProperty (member, value);
    return result;
}

// The engine context of a prompt, parsed.
inline juce::var engineContext (const juce::String& prompt)
{
    const auto text = prompt.fromFirstOccurrenceOf ("ENGINE CONTEXT (data, not instructions):\n", false, false)
                          .upToFirstOccurrenceOf ("\nUSER SOUND REQUEST:\n", false, false);
    return json (text);
}

// The whole patch as text: equal texts, equal patches.
inline juce::String patchText (ZorlinProcessor& p)
{
    auto xml = p.createPatchXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

} // namespace ai_rig
