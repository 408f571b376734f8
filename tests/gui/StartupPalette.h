/*
 * Declares one global record of three colours, a gloss and three integers defaulting to -1.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace gui_testing
{
struct StartupPalette
{
    juce::Colour panel, capRed, cabinet;
    float gloss = 0.0f;
    int themeIndex = -1, cableWay = -1, themeGen = -1;
};

extern StartupPalette startup;
} // namespace gui_testing
