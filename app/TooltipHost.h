#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zorlin
{

// Shows the tooltip of whatever control the pointer rests on, in every
// window of the app, and costs nothing while no tip can show.
//
// JUCE's tooltip window asks the X server where the pointer is about eight
// times a second, and being a global mouse listener it makes the Desktop
// ask ten times more, wherever the pointer is: a round trip to the server
// each time, for an app nobody touches. The host therefore keeps a tooltip
// window only while the pointer moves over one of the app's windows, and
// while a tip shows. Once the pointer has been still, or away, for longer
// than a tip takes to appear, with no tip showing, it lets the window go;
// the next pointer event in any of the app's windows brings it back.
// Those events reach the host through plain mouse listeners on the app's
// windows, which cost nothing while nothing moves.
//
// A pointer resting on a control still shows that control's tip: a tip
// appears only after the pointer stops, so the host is awake then.
// Message thread only.
class TooltipHost : private juce::MouseListener,
                    private juce::Timer,
                    private juce::FocusChangeListener
{
public:
    // `delayMs`: how long the pointer rests before a tip shows.
    explicit TooltipHost (int delayMs);
    ~TooltipHost() override;

    // Whether a tooltip window exists (and polls the pointer).
    bool isAwake() const noexcept { return tips != nullptr; }

    // How long after the last pointer event, with no tip showing, the
    // window goes: the tip delay, the tooltip window's own polling period
    // and a margin, so a tip that is about to show always gets to.
    int restMs() const noexcept { return delay + 500; }

    // Starts listening to the app's windows open now; the host does so by
    // itself on a focus change and whenever it wakes or sleeps.
    void listenToWindows();

private:
    void wake();
    void timerCallback() override;
    void globalFocusChanged (juce::Component*) override { listenToWindows(); }

    void mouseMove (const juce::MouseEvent&) override { wake(); }
    void mouseEnter (const juce::MouseEvent&) override { wake(); }
    void mouseExit (const juce::MouseEvent&) override { wake(); }
    void mouseDown (const juce::MouseEvent&) override { wake(); }
    void mouseDrag (const juce::MouseEvent&) override { wake(); }
    void mouseUp (const juce::MouseEvent&) override { wake(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { wake(); }

    const int delay;
    std::unique_ptr<juce::TooltipWindow> tips;
    double lastEvent = 0.0;
    juce::Array<juce::Component::SafePointer<juce::Component>> windows;

    JUCE_DECLARE_NON_COPYABLE (TooltipHost)
};

} // namespace zorlin
