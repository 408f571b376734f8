#pragma once

// Small pieces the panel tests share: a cable host that records what jacks
// tell it, synthesised mouse events and rendering into an image.

#include "editor/CableHost.h"
#include "editor/Palette.h"
#include "panels/Jack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <vector>

namespace panel_testing
{

struct RecordingHost : zorlin::CableHost
{
    bool showJackHints() const override { return hints; }
    void jackDragStart (zorlin::Jack* jack) override { calls.add ("start"); started = jack; }
    void jackDragMove (juce::Point<int> p) override { calls.add ("move"); points.push_back (p); }
    void jackDragEnd (juce::Point<int> p) override { calls.add ("end"); points.push_back (p); }
    void jackRightClicked (zorlin::Jack* jack) override { calls.add ("right"); rightClicked = jack; }

    bool hints = true;
    juce::StringArray calls;
    std::vector<juce::Point<int>> points;
    zorlin::Jack* started = nullptr;
    zorlin::Jack* rightClicked = nullptr;
};

// A mouse event on `on` at a local point, as the component would receive it.
inline juce::MouseEvent mouseAt (juce::Component& on, juce::Point<float> where,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 bool dragged = false, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), where, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &on, &on, now, where, now, clicks, dragged };
}

const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// The palette is process-wide: a test that changes it starts and ends on finish 0.
struct FinishZero
{
    FinishZero() { reset(); }
    ~FinishZero() { reset(); }
    static void reset()
    {
        zorlin::applyCableWay (0);
        zorlin::applyTheme (0);
    }
};

} // namespace panel_testing
