#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE's message manager must exist for timers and async updates; it needs no
// display, so the suite runs headless.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
