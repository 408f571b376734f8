#pragma once

#include "editor/CableHost.h"
#include "engine/Module.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{

// One patch socket on a panel: which module and port it stands for, in which
// direction, and what kind of signal. It keeps no cable state and registers
// nowhere; every gesture goes to the editor through the cable host, which
// finds jacks by walking its panels.
class Jack : public juce::Component
{
public:
    enum Dir
    {
        Input = 0,
        Output = 1
    };

    Jack (CableHost& host, int module, int port, Dir dir, Port::Kind kind, const juce::String& label);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Where cables plug in, in the jack's own pixels.
    juce::Point<float> socketCentre() const noexcept { return { (float) getWidth() * 0.5f, socketY }; }

    static constexpr int width = 34;
    static constexpr int height = 40;
    static constexpr float socketY = 13.0f;

    CableHost& host;
    const int module;
    const int port;
    const Dir dir;
    const Port::Kind kind;
    const juce::String label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Jack)
};

// The "OUT" / "IN" badge over a jack's socket: a white tag for an output, a
// dark one with a white ring for an input. The jack and the cable overlay
// both draw it.
void drawJackDirection (juce::Graphics& g, juce::Point<float> socket, bool output, float alpha);

} // namespace zorlin
