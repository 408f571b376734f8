#pragma once

// Small pieces the panel tests share: a cable host that records what jacks
// tell it, synthesised mouse events and rendering into an image.

#include "editor/CableHost.h"
#include "editor/Palette.h"
#include "panels/Jack.h"
#include "panels/PanelBase.h"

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

// A panel in a rack of its own, 10 px in from its corner, its face kept as
// the window keeps it.
struct KeptFaceRack
{
    explicit KeptFaceRack (zorlin::PanelBase& p) : panel (p)
    {
        rack.setSize (panel.getWidth() + 20, panel.getHeight() + 20);
        panel.setTopLeftPosition (10, 10);
        rack.addAndMakeVisible (panel);
        panel.keepFaceFor (1.0);
        render (rack);
    }

    // How many pixels of an area of the panel differ by more than 6 levels
    // between the kept face, brought up to date by what was repainted since
    // the last call, and a fresh paint of the whole panel; -1 where the face
    // could not be kept.
    int differsFromFresh (juce::Rectangle<int> area)
    {
        if (panel.getCachedComponentImage() == nullptr)
            return -1;
        const auto kept = render (rack);
        panel.keepFaceFor (2.0);   // too large to keep: painted directly
        const auto direct = render (rack);
        panel.keepFaceFor (1.0);
        render (rack);
        area = area.translated (10, 10);
        int differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differing += ! near (kept.getPixelAt (x, y), direct.getPixelAt (x, y), 6);
        return differing;
    }

    zorlin::PanelBase& panel;
    juce::Component rack;
};

} // namespace panel_testing
