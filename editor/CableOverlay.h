#pragma once

#include "engine/PatchGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace zorlin
{

// The transparent layer over the rack content that carries the patch cables,
// their signal view, the drag layer and the cable chooser. The editor fills
// its cable list and drag fields and installs its callbacks; the fields below
// are the whole shared state between the two.
class CableOverlay : public juce::Component,
                     public juce::Timer
{
public:
    // One cable as drawn, with the readouts the editor timer refreshes.
    struct DrawnCable
    {
        juce::Point<float> outPos;
        juce::Point<float> inPos;
        juce::Colour colour;
        int index = 0;
        bool srcMoving = false;
        bool dstMoving = false;
        float dstLast = 0.0f;
        float dstPeak = 0.0f;
        float srcLast = 0.0f;
        std::array<float, 64> dstTrend {};
        std::array<float, 64> dstScope {};
        std::array<float, 64> srcTrend {};
        float peak = 0.0f;
        bool audio = false;
        bool pulse = false;
        int pulseCount = 0;
        std::vector<float> pulses;
        std::array<float, 64> srcScope {};
        Cable cable {};
        juce::String label;
    };

    // A jack marked while a cable is dragged.
    struct TargetMark
    {
        juce::Point<float> pos;
        bool valid = false;
        bool suggested = false;
    };

    // One patching suggestion shown while a cable is dragged.
    struct Suggestion
    {
        juce::Point<float> pos;
        juce::String title;
        juce::String reason;
    };

    CableOverlay();
    ~CableOverlay() override;

    // Takes no point yet: every press goes to the panels underneath.
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    // The long-press timer: it fires once.
    void timerCallback() override;

    // The flow mode a state asks for: "flowMode", whose default follows
    // "flow" (on: 1, off: 0), limited to 0..2.
    static int savedFlowMode (const juce::ValueTree& state);

    // Ends the selection: no selected cable, the chooser closed, no cycling
    // and no mover mode.
    void clearSelection();

    std::function<bool (juce::Point<float>)> isKnobAt;
    std::vector<DrawnCable> cables;
    bool dragging = false;
    juce::Point<float> dragFrom;
    juce::Point<float> dragTo;
    bool dragFromOutput = true;
    juce::Colour dragColour { 0xffcc8833 };
    std::vector<TargetMark> targets;
    std::vector<Suggestion> suggestions;
    Cable selected { -1, -1, -1, -1, -1 };
    std::function<void (const Cable&, bool)> onPlugDrag;
    std::function<void (const Cable&, bool)> onPlugNewCable;
    std::function<void (juce::Point<int>)> onDragMove;
    std::function<void (juce::Point<int>)> onDragEnd;
    std::function<void()> onCancelDrag;
    std::function<void (juce::Point<int>)> onCarryDrop;
    std::function<void (const Cable&)> onRemoveCable;
    std::function<void (const Cable&, int)> onCableColour;
    std::function<void (const Cable&)> onInspect;
    std::function<void (const Cable&, bool)> onPanToJack;
    std::function<juce::Rectangle<int>()> visibleArea;
    bool showHints = true;
    float pulsePhase = 0.0f;
    bool ghostVisible = false;
    bool ghostRemove = false;
    juce::Rectangle<float> ghostLabelBounds;
    juce::Rectangle<float> ghostSlotBounds;
    juce::String ghostText;
    int flowMode = 1;
    float flowPhase = 0.0f;
    juce::Point<float> lensCentre;
    float lensRadius = 0.0f;
    std::vector<Cable> stackList;
    juce::Point<float> stackAnchor;
    bool cycling = false;
    bool moverMode = false;
    bool stackFromOutput = false;
    juce::uint8 inspectedEnd = 0;
    float cycleClock = 0.0f;
    int stackPage = 0;
    int suggestionCorner = 0;
    bool pressArmed = false;
    bool carrying = false;
    bool pressOnPlug = false;
    bool pressFromOutput = false;
    Cable pressedCable { 0, 0, 0, 0, -1 };
    juce::Point<float> pressPoint;
    std::vector<DrawnCable> pressStack;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableOverlay)
};

} // namespace zorlin
