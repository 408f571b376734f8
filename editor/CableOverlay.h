#pragma once

#include "editor/CablePath.h"
#include "editor/ChevronSprites.h"
#include "editor/JackSprites.h"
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
        // The level the glow shows (0..1, in steps) and how many more ticks
        // it holds there while the signal stays lower.
        float glow = 0.0f;
        int glowHold = 0;
        // What the ring meters at its two ends show (-1..1, in the ring's
        // steps) and the trace laid along it in the detailed mode: each
        // moves to the readouts when the tick has room to repaint it.
        float srcRing = 0.0f;
        float dstRing = 0.0f;
        std::array<float, 64> trace {};
        // How many ticks a change of what runs along the cable (glow and
        // trace) and of each ring has waited to be shown.
        int alongWaited = 0;
        int srcRingWaited = 0;
        int dstRingWaited = 0;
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

    //==============================================================================
    // Mouse and keys (CableInteraction.cpp). A point belongs to the overlay
    // when it lies on one of its boxes, on a plug, or on a cable away from
    // any knob (or, while a cable is carried, everywhere); every other point
    // goes to the panels underneath.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    // The overlay, seen through the knob lens when one is set.
    void paint (juce::Graphics& g) override;
    // Escape ends a drag, then the selection; Delete and Backspace remove
    // the selected cable. Nothing to act on: not consumed.
    bool keyPressed (const juce::KeyPress& key) override;
    // The long press on a stack of plugs: it fires once and opens the
    // chooser of the cable to move.
    void timerCallback() override;

    // What the user is doing with the cables, read from the fields below.
    enum class Gesture
    {
        idle,
        pressingPlug,
        longPressPending,
        cableSelected,
        selectChooser,
        moverChooser,
        cycling,
        carrying
    };
    Gesture gesture() const noexcept;

    // The cable nearest the point, within 8 px of its curve; on equal
    // distance the later one. Writes its record.
    bool findCable (juce::Point<float> point, Cable& found);
    // The plug within 12 px of the point, the last cable first: which cable
    // and whether it is the cable's out end.
    bool plugAt (juce::Point<float> point, Cable& found, bool& outEnd) const;
    // A click on a cable: selects it, or, while another is selected, only
    // deselects.
    void inspectCable (const Cable& cable);
    // A row of the chooser: shows that cable, or in mover mode picks it up.
    void chooseStack (int index);
    // Every drawn cable on the same jack as that end of the cable.
    std::vector<DrawnCable> plugStack (const Cable& cable, bool fromOutput) const;
    // The inspector moves to that end of the selected cable and the rack
    // scrolls there.
    void panToEndpoint (bool output);
    // The editor's tick: ends what refers to cables that have gone, and
    // steps the cycling chooser every 2 seconds.
    void tickInspection (float seconds);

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

    // The cables' still layer: shadows, bodies, plugs and the selection,
    // everything that moves only when the cables, the selection, the finish
    // or the zoom do. Drawn into an image at the pixel density it is shown at
    // and composed with the moving parts on every paint. Off: drawn
    // directly every time.
    bool cacheStillLayer = true;
    // The most device pixels that image may hold; 0: the largest screen's.
    // A paint that needs more draws the layer directly.
    double stillLayerBudget = 0.0;
    // The image as last made (invalid when none is held) and the part of
    // the overlay it covers.
    const juce::Image& stillLayerImage() const noexcept { return still.image; }
    juce::Rectangle<int> stillLayerArea() const noexcept { return still.area; }

    //==============================================================================
    // The boxes over the rack (CablePanels.cpp), all inside the visible area.
    // A box of at most w by h beside the anchor, to its right when it fits.
    juce::Rectangle<int> nearJack (int w, int h, juce::Point<float> anchor) const;
    // The inspector box of the selected cable; empty when it is not drawn.
    juce::Rectangle<int> detailBounds() const;
    // Colour swatch i (0..5) of the inspector or, while open, the chooser.
    juce::Rectangle<int> colourSwatchBounds (int i) const;
    int stackPageSize() const;
    juce::Rectangle<int> stackBounds() const;
    // The suggestion panel in the first corner, from the last one used, that
    // keeps clear of the dragged cable and its loose end; empty when none.
    juce::Rectangle<int> suggestionBounds();
    void drawEndpointLinks (juce::Graphics& g, juce::Rectangle<int> box);
    void drawColourPicker (juce::Graphics& g);
    void drawSuggestions (juce::Graphics& g);
    void drawStackChooser (juce::Graphics& g);

    // The texts of the boxes.
    static juce::String linkText (bool output);
    static juce::String readoutText (const DrawnCable& cable);
    static juce::String detailReadoutText (const DrawnCable& cable);
    static juce::String combinedInputText (const DrawnCable& cable);
    static juce::String selectPromptText();
    static juce::String suggestionHeading();
    static juce::String nextPageText();
    juce::String chooserHeading() const;
    juce::String chooserFooter() const;
    juce::String ghostLabel() const;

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

    // Whether the overlay shows anything in the accent colour: the selected
    // cable's halo, the drop ghost or the suggestions.
    bool showsAccent() const noexcept { return anySelected() || ghostVisible || ! suggestions.empty(); }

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

    // The flow's chevrons, copied from images kept at the zoom they are
    // shown at (off: every one stroked directly).
    ChevronSprites chevronSprites;
    // The jacks' badges and ring meters, copied from images kept at the
    // zoom they are shown at (off: every one drawn directly).
    JackSprites jackSprites;

    // What the signal view draws of a cable: its glow's level (0..1, in
    // steps, as the readouts last held it), whether chevrons travel along it, where a travelling chevron
    // is at a flow phase (as a place along the cable), and what a chevron
    // or a pulse dot at t covers.
    static float glowLevel (const DrawnCable& cable) noexcept;
    // What a jack's ring meter shows of a reading at that full scale: -1..1,
    // in steps of 1/256 of its half circle (a sixth of a pixel along the
    // ring), so a reading that only trembles leaves the ring alone.
    static float ringLevel (float value, float fullScale) noexcept;
    static bool travelling (const DrawnCable& cable) noexcept;
    static float travellerAt (float phase) noexcept;
    static juce::Rectangle<float> chevronArea (const CablePath& curve, float t) noexcept;
    static juce::Rectangle<float> dotArea (const CablePath& curve, float t) noexcept;
    // The glow's level a tick later, from the cable's level now (0..1): it
    // rises within the tick, holds while the level stays within a step
    // below it, and falls to the level once that has stayed lower for
    // `glowHoldTicks` ticks. The shown level moves in steps of 1/`glowSteps`.
    static void holdGlow (DrawnCable& cable, float level) noexcept;
    static void holdGlow (float& glow, int& hold, float level) noexcept;
    static constexpr int glowSteps = 32;
    static constexpr int glowHoldTicks = 6;
    // Boxes that together cover everything within `margin` px of the
    // cable's glow line (its 25 points at t = i/24, joined), a box per
    // stretch of about 64 px, written to `out`; how many.
    static int stripAlong (const CablePath& curve, float margin, juce::Rectangle<int>* out) noexcept;
    // How far the detailed mode's trace reaches from the curve's points: its
    // 11 px swing, half its stroke and the edge smoothing, with room for the
    // curve between two of its points.
    static constexpr float traceReach = 14.0f;
    // The screen pixels an area of the overlay touches at that pixel scale
    // (the overlay's corner lies on a screen pixel).
    static juce::Rectangle<int> onPixels (juce::Rectangle<int> area, float scale) noexcept;
    static constexpr int maxStrips = 24;

    // How much one tick repaints for readouts that moved: the overlay's
    // pixels of the glows and traces shown anew, and how many ring meters.
    // Within these every change shows on the tick it happens; a busy rack
    // whose readouts move more shows the largest changes (and those that
    // waited longest) first and the rest on the ticks after.
    double alongPixelsPerTick = 40000.0;
    int ringsPerTick = 32;
    // The pixels one more repaint area costs as much as: the tick joins
    // areas whose common box adds fewer than these.
    int tickBoxCost = 1500;

private:
    // The drawn cable that is the selected one, or null.
    const DrawnCable* selectedCable() const noexcept;
    bool anySelected() const noexcept { return selected.srcModule >= 0; }
    // A cable's chevrons and dots; its trace in the detailed mode.
    void drawFlow (juce::Graphics& g, const DrawnCable& cable);
    void drawTrace (juce::Graphics& g, const DrawnCable& cable);
    // A change a tick could show: which cable (and, for a ring, which end:
    // cable * 2 + 1 for the input) and how much it matters.
    struct Pending
    {
        float weight;
        int at;
    };
    std::array<Pending, PatchGraph::meteredCables> pendingAlong {};
    std::array<Pending, 2 * PatchGraph::meteredCables> pendingRings {};
    // What this tick repaints, gathered so that near areas are joined.
    std::vector<juce::Rectangle<int>> tickBoxes;
    // New dots for the edges counted since the last tick, and every dot one
    // step further.
    static void advanceDots (DrawnCable& cable, uint32_t edgeCount);
    // Where everything drawn for a cable lies, plugs and meters included,
    // and where a jack's meter and badge lie.
    juce::Rectangle<float> cableArea (juce::Point<float> a, juce::Point<float> b) const noexcept;
    static juce::Rectangle<float> jackArea (juce::Point<float> point) noexcept;
public:
    // What a change of a jack's ring meter repaints: its ring alone.
    static juce::Rectangle<int> ringArea (juce::Point<float> point) noexcept;
private:
    void drawDragLayer (juce::Graphics& g);

    // The area not hidden by the fixed chrome, inside the overlay.
    juce::Rectangle<int> visibleBounds() const;
    const DrawnCable* drawnCable (const Cable& cable) const noexcept;
    bool popupClick (const juce::MouseEvent& e) const noexcept;
    juce::Point<int> screenPoint (const juce::MouseEvent& e) const noexcept;

    // The transitions between gestures, each made here and nowhere else.
    void beginPress (const DrawnCable& cable, bool outEnd, juce::Point<float> point, bool armLongPress);
    void endPress();
    void openChooser (bool mover);
    void startCarrying (const DrawnCable& entry);
    void cancelCarrying (bool throughEditor);
    void pinEnd (const DrawnCable& cable, bool output);

    // Each cable's curve as 25 points at equal arc lengths, kept until the
    // cable list or the overlay's height changes: the hit test runs on every
    // mouse move.
    struct CurvePoints
    {
        juce::Point<float> out, in;
        std::array<juce::Point<float>, 25> points;
        juce::Rectangle<float> reach;
    };
    const std::vector<CurvePoints>& curvePoints();
    std::vector<CurvePoints> curveCache;
    float curveCacheHeight = -1.0f;
    // The cable chosen to carry, to notice when it goes.
    Cable carried { -1, -1, -1, -1, -1 };

    // The still layer drawn straight into g, and from its image when one can
    // be had for this paint (false: none could, nothing drawn).
    void drawStillLayer (juce::Graphics& g);
    bool composeStillLayer (juce::Graphics& g);
    bool makeStillLayer (juce::Rectangle<int> clip, float scale, juce::uint64 key);
    // A digest of everything the still layer shows at that pixel scale.
    juce::uint64 stillKey (float scale) const noexcept;
    double stillBudget() const;
    struct StillLayer
    {
        juce::Image image;
        juce::Rectangle<int> area;
        // The parts of the image, in its own pixels, that hold any cable: a
        // long cable crosses a large image but covers little of it.
        juce::RectangleList<int> inked;
        // Which of its 16-pixel tiles hold any (row by row).
        std::vector<char> tiles;
        float scale = 1.0f;
        juce::uint64 key = 0;
    };
    StillLayer still;

    // A cable's glow, copied from strips of image made when its curve, its
    // colour, its glow level or the zoom change; drawn directly when the
    // strips cannot be had. Its strips, each holding the glow only where no
    // earlier strip does, so that where their boxes overlap it is copied once.
    void drawGlow (juce::Graphics& g, const DrawnCable& cable, const CablePath& curve);
    struct GlowStrip
    {
        juce::Rectangle<int> area;     // in the overlay
        juce::Rectangle<int> pixels;   // the screen pixels it covers, as in the image
        juce::Image image;
        juce::RectangleList<int> inked;   // the parts of the image that hold any glow
    };
    struct GlowStrips
    {
        juce::uint64 key = 0;
        std::vector<GlowStrip> strips;
        double pixels = 0.0;
    };
    std::vector<GlowStrips> glows;
    double glowPixels = 0.0;
    // The cable's glow strips at that pixel scale, made when they must be;
    // null when they cannot be had.
    const GlowStrips* keptGlow (const DrawnCable& cable, const CablePath& curve, float scale);

    // The place in `kept` of a drawn cable's strips (`held`: the pixels all
    // of them hold); null for a cable not in the list or a scale that is no
    // size.
    GlowStrips* stripsOf (std::vector<GlowStrips>& kept, double& held, const DrawnCable& cable, float scale);
    // The strips' images filled with that outline in that colour, each
    // within the screen pixels no earlier strip holds, so that where their
    // boxes overlap it is copied once; the images of strips whose boxes are
    // the same as before are drawn again. They then hold that key and that
    // many pixels, counted in `held`. Null: they cannot be had.
    static const GlowStrips* fillStrips (GlowStrips& kept, double& held, juce::uint64 key, double pixels,
                                         const juce::Rectangle<int>* areas, int count, const juce::Path& outline,
                                         juce::Colour colour, float scale);
    // The strips that reach the clip copied, each only where it is repainted.
    static void drawStrips (juce::Graphics& g, const GlowStrips& kept, float scale);

    // The detailed mode's trace: the cable's signal drawn across it, how it
    // is stroked and in what colour.
    static juce::Path traceLine (const DrawnCable& cable, const CablePath& curve);
    static juce::PathStrokeType traceStroke() noexcept { return juce::PathStrokeType (1.35f); }
    static juce::Colour traceColour (const DrawnCable& cable) noexcept;
    // The cable's trace as strips, kept like its glow's and made again when
    // the signal it shows, its curve, its colour or the zoom change; null
    // when they cannot be had.
    std::vector<GlowStrips> traces;
    double tracePixels = 0.0;
    const GlowStrips* keptTrace (const DrawnCable& cable, const CablePath& curve, float scale);

    // The parts of an image with any pixel that is not clear, in tiles of
    // that many pixels.
    static juce::RectangleList<int> inkedParts (const juce::Image& image, int tile);

    // The still layer with the glows over it, the same size and place: only
    // the parts of it where a glow changed are made again. Per cable the
    // glow it holds (its strips' key, 0: none) and where, in its pixels.
    struct LitLayer
    {
        juce::Image image;
        juce::uint64 stillKey = 0;
        std::vector<juce::uint64> keys;
        std::vector<std::vector<juce::Rectangle<int>>> drawn;
        std::vector<char> tiles;
        juce::RectangleList<int> inked;
        // Per cable, the box around all it draws into the layer.
        std::vector<juce::Rectangle<int>> reach;
    };
    LitLayer lit;
    // Scratch for the lit layer's update: the tiles a change reaches.
    std::vector<char> changedTiles;
    // Whether this paint's layer already holds the glows and, in the
    // detailed mode, the traces.
    bool glowsInLayer = false;
    // Brings the lit layer up to the glows drawn now (false: it cannot be
    // had, the glows are drawn over the still layer).
    bool updateLitLayer (float scale);

public:
    // The most device pixels the glow strips of all cables may hold
    // together; a cable whose strips would pass it has its glow drawn
    // directly. Off: every glow is drawn directly.
    double glowBudget = 8.0e6;
    bool cacheGlows = true;
    double glowCachePixels() const noexcept { return glowPixels; }
    // The same for the detailed mode's traces.
    double traceBudget = 8.0e6;
    bool cacheTraces = true;
    double traceCachePixels() const noexcept { return tracePixels; }

private:
    using JackLook = JackSprites::Look;
    void drawJack (juce::Graphics& g, const JackLook& look);

    // Per cable, per end (out, in): whether it is the first cable on its
    // jack, which draws the jack, and how many cables share that jack. Made
    // again only when the cables' ends change.
    struct JackShare
    {
        bool first = true;
        int sharing = 1;
    };
    const std::vector<std::array<JackShare, 2>>& jackShares();
    std::vector<std::array<JackShare, 2>> shares;
    std::vector<Cable> sharesFor;

    // The inspector box of the selected cable and the module drop ghost.
    void drawInspector (juce::Graphics& g);
    void drawGhost (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableOverlay)
};

} // namespace zorlin
