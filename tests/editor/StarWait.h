#pragma once

// The header star is looked up off the editor's tick: a tick asks, a later
// one shows the answer. These tick until the question the ticks asked has
// been answered and its answer taken.

#include "editor/PluginEditor.h"
#include "tests/support/MessagePump.h"

namespace editor_testing
{

inline juce::String starOnceLookedUp (ZorlinEditor& e)
{
    e.timerCallback();
    EXPECT_TRUE (testing_support::pumpUntil ([&]
    {
        e.timerCallback();
        return e.starLookup.settled();
    }, "the favourite lookup to answer the editor's question"));
    return e.starButton.getButtonText();
}

} // namespace editor_testing
