#include "editor/WindowRenderer.h"
#include "tests/editor/CableRig.h"

#include <benchmark/benchmark.h>

namespace
{
// A full case with both drawers open (content 2328 x 1830), 60 cables over
// its panels and a running patch feeding their meters. The cables either
// chain neighbouring panels, as patches mostly do (spread 0), or join
// panels anywhere in the rack, most of them a thousand pixels long (1).
struct BusyRack
{
    BusyRack (int flowMode, int spread)
    {
        cables = spread == 0 ? editor_testing::patchNeighbours (rack, 60) : editor_testing::patchAcross (rack, 60);
        for (const auto& c : rack.editor.overlay.cables)
            length += c.outPos.getDistanceFrom (c.inPos) / (float) rack.editor.overlay.cables.size();
        rack.processor.apvts.state.setProperty ("flowMode", flowMode, nullptr);
        rack.editor.tickCables();
        rack.processor.prepareToPlay (48000.0, 512);
        image = juce::Image (juce::Image::ARGB, rack.editor.contentWidth, rack.editor.contentHeight, true,
                             juce::SoftwareImageType());
    }
    ~BusyRack() { rack.processor.releaseResources(); }

    // One full paint of the overlay into the image. Not inlined, so that a
    // profiler can count the timed paints apart from the first ones, which
    // make the kept images.
    [[gnu::noinline]] void paint()
    {
        zorlin::WindowRenderer context (image, {}, juce::RectangleList<int> (image.getBounds()));
        juce::Graphics g (context);
        rack.editor.overlay.paint (g);
    }

    // One audio block and the editor's tick that follows it.
    void tick()
    {
        rack.processor.processBlock (buffer, midi);
        rack.editor.overlay.updateReadouts (rack.processor.graph.view());
    }

    editor_testing::CableRig rack {
        { 24, "midi,osc1,osc2,osc3,osc4,envA,envB,envC,lpgA,lpgB,lpgC,fltA,fltB,dlyA,dlyB,revA,revB,souA,souB,twsA,twsB,shfA,shfB,out" },
        { { "opened", true }, { "zoom", 1 }, { "shelfOpen", true }, { "sysOpen", true } }
    };
    int cables = 0;
    float length = 0.0f;   // mean distance between a cable's plugs
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    juce::Image image;
};
} // namespace

// One 30 Hz repaint of the whole overlay at zoom 1 with the window's
// renderer, hints on, in flow mode 0 (off), 1 (simple) and 2 (detailed), for
// either spread of cables. The audio block and the readout tick before it are
// not timed.
static void BM_CableOverlayPaint (benchmark::State& state)
{
    BusyRack rack ((int) state.range (0), (int) state.range (1));
    // Two seconds of ticks and paints first, as a window shows them before
    // anyone looks: a whole turn of the chevrons' travel, which makes the
    // images the overlay keeps. The timed paints are the ones that follow.
    for (int k = 0; k < 60; ++k)
    {
        rack.tick();
        juce::Graphics g (rack.image);
        rack.rack.editor.overlay.paint (g);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        rack.tick();
        rack.image.clear (rack.image.getBounds());
        state.ResumeTiming();

        rack.paint();
    }
    state.counters["cables"] = (double) rack.cables;
    state.counters["length"] = (double) rack.length;
    state.counters["width"] = (double) rack.image.getWidth();
    state.counters["height"] = (double) rack.image.getHeight();
}
BENCHMARK (BM_CableOverlayPaint)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

// Every jack's ring meter repainted at once, as a tick that moves every
// ring asks: the overlay painted under a clip of all the rings' areas, in
// flow mode 1, for either spread of cables, the jacks copied from kept
// images (1) or drawn in place (0). The audio block and the tick before
// it are not timed.
static void BM_CableOverlayRings (benchmark::State& state)
{
    BusyRack rack (1, (int) state.range (0));
    auto& overlay = rack.rack.editor.overlay;
    overlay.jackSprites.enabled = state.range (1) != 0;
    juce::RectangleList<int> rings;
    for (const auto& c : overlay.cables)
    {
        rings.add (zorlin::CableOverlay::ringArea (c.outPos));
        rings.add (zorlin::CableOverlay::ringArea (c.inPos));
    }
    for (int k = 0; k < 60; ++k)
    {
        rack.tick();
        rack.paint();
    }
    const auto madeBefore = overlay.jackSprites.made();
    for (auto _ : state)
    {
        state.PauseTiming();
        rack.tick();
        state.ResumeTiming();

        juce::Graphics g (rack.image);
        g.reduceClipRegion (rings);
        overlay.paint (g);
    }
    state.counters["rings"] = (double) rings.getNumRectangles();
    state.counters["images"] = (double) overlay.jackSprites.count();
    // Images made during the timed paints, per paint: readings not seen before.
    state.counters["madePerPaint"] = (double) (overlay.jackSprites.made() - madeBefore) / (double) state.iterations();
}
BENCHMARK (BM_CableOverlayRings)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

// The readout tick alone: 60 cables' meters into the overlay.
static void BM_CableReadouts (benchmark::State& state)
{
    BusyRack rack (1, 0);
    rack.tick();
    auto& overlay = rack.rack.editor.overlay;
    const auto view = rack.rack.processor.graph.view();
    for (auto _ : state)
        overlay.updateReadouts (view);
}
BENCHMARK (BM_CableReadouts)->Unit (benchmark::kMicrosecond);

// The hit test of one mouse move over the rack of 24 modules and 60 cables,
// at a point that misses every plug and cable but lies within the reach of
// as many cable curves as any such point does: the whole search runs, knob
// query included. Target: at most 1 ms.
static void BM_CableOverlayHitTest (benchmark::State& state)
{
    BusyRack rack (0, (int) state.range (0));
    auto& overlay = rack.rack.editor.overlay;

    juce::Point<int> miss;
    auto most = -1;
    for (int y = 0; y < overlay.getHeight(); y += 23)
    {
        for (int x = 0; x < overlay.getWidth(); x += 23)
        {
            if (overlay.hitTest (x, y))
                continue;
            auto around = 0;
            for (const auto& c : overlay.cables)
                around += overlay.pathBetween (c.outPos, c.inPos).bounds().contains ((float) x, (float) y) ? 1 : 0;
            if (around > most)
            {
                most = around;
                miss = { x, y };
            }
        }
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (overlay.hitTest (miss.x, miss.y));
    state.counters["cables"] = (double) rack.cables;
    state.counters["curvesAround"] = (double) most;
}
BENCHMARK (BM_CableOverlayHitTest)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
