#pragma once

#include "editor/CablePath.h"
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
    // The overlay, seen through the knob lens when one is set.
    void paint (juce::Graphics& g) override;
    // The long-press timer: it fires once.
    void timerCallback() override;

    //==============================================================================
    // Drawing (CableOverlayPaint.cpp). Everything is in the overlay's pixels.
    // Every layer, bottom to top: shadows, bodies, the selection, the signal
    // flow, jack meters and badges, the inspector, the drag layer, the drop
    // ghost and the cable chooser.
    void paintOverlay (juce::Graphics& g);
    // The cable's curve in this overlay.
    CablePath pathBetween (juce::Point<float> a, juce::Point<float> b) const noexcept;
    // The curve from a to b stroked round, `yOffset` lower (for shadows).
    void strokeCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                      float width, float yOffset) const;
    // A whole cable: its three body strokes and both plugs.
    void drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour, float alpha) const;
    void drawPlug (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha) const;
    // Ring meters and direction badges, once per jack that carries cables.
    void drawJackMeters (juce::Graphics& g);
    // The suggestion panel of a drag and the cable chooser: they come with
    // the cable inspector and draw nothing until then.
    void drawSuggestions (juce::Graphics& g);
    void drawStackChooser (juce::Graphics& g);

    //==============================================================================
    // One tick of the signal view (CableReadouts.cpp), 30 times a second while
    // flow is on: advances the chevrons and takes every drawn cable's meters
    // from the graph. Only cables 0..191 have meters; the rest keep zeros.
    // Values that are no finite number read as 0. Repaints the cables whose
    // drawing changed. Allocates nothing beyond the dots of a pulse cable,
    // whose room refreshCables has made.
    void updateReadouts (const PatchGraph::View& graph);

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

    // The most dots a pulse cable carries at once.
    static constexpr size_t maxPulseDots = 6;

private:
    // The drawn cable that is the selected one, or null.
    const DrawnCable* selectedCable() const noexcept;
    bool anySelected() const noexcept { return selected.srcModule >= 0; }
    void drawFlow (juce::Graphics& g, const DrawnCable& cable);
    // New dots for the edges counted since the last tick, and every dot one
    // step further.
    static void advanceDots (DrawnCable& cable, uint32_t edgeCount);
    // Where everything drawn for a cable lies, plugs and meters included,
    // and where a jack's meter and badge lie.
    juce::Rectangle<float> cableArea (juce::Point<float> a, juce::Point<float> b) const noexcept;
    static juce::Rectangle<float> jackArea (juce::Point<float> point) noexcept;
    void drawDragLayer (juce::Graphics& g);
    // The inspector box of the selected cable and the module drop ghost:
    // they come with the cable inspector and draw nothing until then.
    void drawInspector (juce::Graphics& g);
    void drawGhost (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableOverlay)
};

} // namespace zorlin
