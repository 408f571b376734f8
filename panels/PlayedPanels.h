#pragma once

#include "panels/PanelTable.h"

#include <functional>

namespace zorlin
{
class ContactPlate;
class MemoryCore;

// "loop": the loop recorder. Beside its table it draws the transport strip,
// a playhead moving along it (red while recording) and a status line that
// counts the recorded notes, all fed by setTransport.
//
// A playing loop moves its playhead on most ticks. The playhead and the
// status line lie on a layer of their own over the strip, so that a kept
// face draws again only the few columns the playhead left and reached.
class MemoryCorePanel : public TablePanel
{
public:
    MemoryCorePanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                     const juce::String& moduleKey, const juce::String& tag, MemoryCore& module);

    void paintPanel (juce::Graphics& g) override;

    // The module's published loop position (0..1), recorded note count and
    // recording state. Repaints where the playhead was and is only when it
    // moved by more than 0.4 % of the loop or the state changed, and the
    // status line when the count changed.
    void setTransport (float phase, int noteCount, bool recording);
    // The pixels the playhead covers at a loop position; none for a
    // position no pixel can stand for.
    static juce::Rectangle<int> playheadArea (float phase);

    // What CLEAR does: with no hook, the module's own locked clear.
    void clearPressed();

    // The status line for a note count.
    static juce::String statusText (int noteCount);

    static const PanelTable& table();

    static juce::Rectangle<int> stripArea() { return { 18, 144, 550, 44 }; }
    static juce::Rectangle<int> statusArea() { return { 20, 188, 240, 10 }; }

    std::function<void()> onClear;
    MemoryCore& module;
    float loopPhase = 0.0f;
    int noteCount = 0;
    bool recording = false;

private:
    // Where the playhead's left edge lies at a loop position.
    static float playheadX (float phase) noexcept { return phase * 546.0f + 20.0f - 1.0f; }
    void paintTransport (juce::Graphics& g);
    PanelLayer transportLayer { [this] (juce::Graphics& g) { paintTransport (g); } };
};

// "kbd": fifteen hexagonal touch pads. Where a pad is touched picks the key,
// how high up the pressure; the panel writes both straight into the module.
// There is no context menu: any button plays a pad, and the module leaves the
// case by its header.
class ContactPlatePanel : public TablePanel
{
public:
    ContactPlatePanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                       const juce::String& moduleKey, const juce::String& tag, ContactPlate& module);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintPanel (juce::Graphics& g) override;

    // The touch area, bounds included, and the pad a point in it picks.
    static bool inTouchArea (juce::Point<int> p);
    static int keyAt (juce::Point<int> p);
    static float pressureAt (juce::Point<int> p);
    static juce::String padName (int pad);

    Led* gateLamp() const { return lamp (0); }

    static const PanelTable& table();

    static constexpr int padCount = 15;
    static juce::Rectangle<int> padArea() { return { 8, 140, 584, 190 }; }

    ContactPlate& module;
    int touchedKey = -1;

private:
    void touch (int key, float pressure);
};

} // namespace zorlin
