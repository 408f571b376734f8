#pragma once

// Pieces shared by the assistant's window and panel tests.

#include <juce_events/juce_events.h>

namespace ai_gui
{

// Keeps the message loop running until `ready` holds or `ms` have passed.
template <typename Predicate>
bool waitFor (Predicate ready, double ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (! ready())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// An edit of the live patch: osc1 to 330 Hz, under the name "Brighter".
inline const juce::String editReply =
    R"({"name":"Brighter","summary":"Raised the oscillator.","basePreset":-1,"caseSize":0,"modules":[],)"
    R"("parameters":[["osc1.coarse",330]],"removeCables":[],"addCables":[],"theme":-1,"cableTheme":-1,"midiRequired":false})";

} // namespace ai_gui
