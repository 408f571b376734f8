#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zorlin
{

// The face every module panel and every empty slot shares: a metal plate with
// the finish's surface texture, four screws, the header with title, subtitle
// and instance tag, the preset box, the maker text and the ANIM badge. A
// panel adds its own children and draws its sections in paintPanel, which
// paint calls between the common face and the badge.
//
// The editor installs the three hooks; the header (the top 38 px) turns
// presses on bare panel surface into them.
class PanelBase : public juce::Component
{
public:
    PanelBase (const juce::String& title, const juce::String& subtitle, const juce::String& tag);
    ~PanelBase() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The panel's own drawing, over the face and under the badge.
    virtual void paintPanel (juce::Graphics& g);

    // A framed section whose label is cut into its top edge.
    void sectionBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label) const;

    // One panel screw centred on (cx, cy). Screws are steel whatever the finish.
    static void drawScrew (juce::Graphics& g, float cx, float cy);

    // The finish's surface texture at the panel's size, drawn again only after
    // a finish change or a resize.
    const juce::Image& surfaceTexture();

    // The plate under everything else: gradient, texture and vignette, kept
    // like the texture. The vignette's radial gradient is the costliest fill
    // of the face; a repaint only copies the plate.
    const juce::Image& plate();
    // The whole face, controls included, kept as an image at the zoom it is
    // shown at, so that a repaint of the cables over it only copies pixels; a
    // control that changes repaints its own part of that image. Beyond 1.5
    // times the faces of a full rack would hold too much, and there the face
    // is painted directly.
    void keepFaceFor (double zoom);

    // Where a component's corner lies between two screen pixels when it is
    // shown at that pixel scale: its place in the window (through the rack's
    // zoom) in the window's pixels; the window's own corner sits on a pixel.
    // An image of the component's pixels drawn shifted by this much copies
    // back onto whole pixels.
    static juce::Point<float> pixelShiftOf (const juce::Component& c, float scale);

    // Repaints where something that moves was and where it is now: one box
    // when the two meet, else each on its own, never the stretch between.
    void repaintMove (juce::Rectangle<int> was, juce::Rectangle<int> is);

    // The radius of the plate's rounded corners; inside it the plate is opaque.
    static constexpr float cornerRadius = 3.0f;

    // Where the preset box sits; empty while there is no preset hook.
    juce::Rectangle<int> presetBoxBounds() const;

    // The header line as drawn: title, subtitle and tag, or without the
    // subtitle when the whole line does not fit beside the preset box.
    juce::String headerText() const;
    // The room the header line has: from x 22 to the preset box or the edge.
    int headerTextWidth() const;

    // A press with the right button or with ctrl. Tested explicitly: on Linux
    // JUCE's popup-menu modifier is the right button only.
    static bool isPopupClick (const juce::MouseEvent& e);

    static constexpr int headerHeight = 38;

    juce::Image surfaceCache;
    int surfaceGen = -1;
    juce::Image plateCache;
    int plateGen = -1;
    // The plate at the pixel scale it was last shown at, other than 1, and
    // the plate it was made from.
    juce::Image zoomedPlate;
    float zoomedScale = 0.0f;
    const juce::ImagePixelData* zoomedFrom = nullptr;
    static constexpr float largestZoomedPlate = 1.5f;
    std::function<void (PanelBase*, int phase, juce::Point<int> screenPosition)> onHeaderDrag;
    std::function<void (PanelBase*)> onPresetMenu;
    std::function<void (PanelBase*)> onContextMenu;
    juce::String presetName { "Custom" };
    bool headerDragging = false;
    bool presetHover = false;
    juce::String title;
    juce::String subtitle;
    juce::String tag;
    bool showBrand = true;
    bool animBadge = false;

private:
    void paintHeader (juce::Graphics& g);
    // The plate at the pixel scale g draws at.
    void drawPlate (juce::Graphics& g);
    void drawSurface (juce::Graphics& g, int width, int height) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelBase)
};

// A layer over part of a panel for what moves on most ticks (a playhead,
// the router's dots). A kept face takes a repaint inside it as the layer's
// own: only the layer is drawn again there, over the panel's drawing as it
// was. It draws in the panel's coordinates and lets every press through.
class PanelLayer : public juce::Component
{
public:
    explicit PanelLayer (std::function<void (juce::Graphics&)> draw) : drawIn (std::move (draw))
    {
        setInterceptsMouseClicks (false, false);
    }
    void paint (juce::Graphics& g) override
    {
        g.addTransform (juce::AffineTransform::translation ((float) -getX(), (float) -getY()));
        drawIn (g);
    }

private:
    std::function<void (juce::Graphics&)> drawIn;
};

} // namespace zorlin
