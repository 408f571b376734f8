#include "tests/editor/EditorRig.h"
#include "tests/editor/RepaintLog.h"
#include "editor/WindowRenderer.h"

#include <benchmark/benchmark.h>

// What the window pays for one tick of a patch full of moving signals: after
// a tick's worth of audio and the editor's tick, the whole editor is painted
// under exactly the areas the tick asked to repaint, as the window paints
// them (one clip made of them all), with the software renderer at the
// editor's size. The patch is a RANDOM roll, as a first start makes one.

namespace
{
struct RolledWindow
{
    RolledWindow (int seed, int flowMode, bool windowRenderer) : byClipRectangle (windowRenderer)
    {
        rig.processor.apvts.state.setProperty ("randomMidi", false, nullptr);
        rig.processor.randomizePatch (seed, false);
        rig.processor.apvts.state.setProperty ("flowMode", flowMode, nullptr);
        rig.processor.prepareToPlay (48000.0, blockSize);
        auto& e = *rig.editor;
        // Shown, so that what it holds asks for repaints, but on no screen.
        e.setVisible (true);
        log = &editor_testing::RepaintLog::on (e);
        image = juce::Image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true, juce::SoftwareImageType());
        for (int k = 0; k < 90; ++k)
        {
            tick();
            paint();
        }
    }
    ~RolledWindow() { rig.processor.releaseResources(); }

    // A 30th of a second of audio, then the editor's tick.
    void tick()
    {
        for (int b = 0; b < 3; ++b)
            rig.processor.processBlock (buffer, midi);
        rig.editor->timerCallback();
    }

    // What the window would paint now; how many areas and pixels.
    [[gnu::noinline]] std::pair<int, juce::int64> paint()
    {
        juce::RectangleList<int> areas;
        for (const auto& r : log->areas)
            areas.add (r);
        log->areas.clear();
        juce::int64 pixels = 0;
        for (const auto& r : areas)
            pixels += (juce::int64) r.getWidth() * r.getHeight();
        if (areas.isEmpty())
            return { 0, 0 };
        if (byClipRectangle)
        {
            zorlin::WindowRenderer renderer (image, {}, areas);
            juce::Graphics g (renderer);
            rig.editor->paintEntireComponent (g, true);
        }
        else
        {
            juce::Graphics g (image);
            g.getInternalContext().clipToRectangleList (areas);
            rig.editor->paintEntireComponent (g, true);
        }
        return { areas.getNumRectangles(), pixels };
    }

    static constexpr int blockSize = 534;
    bool byClipRectangle;
    editor_testing::EditorRig rig;
    editor_testing::RepaintLog* log = nullptr;   // owned by the editor
    juce::Image image;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};
} // namespace

// Argument 0: the roll's seed; 1: the flow mode (1 simple, 2 detailed); 2:
// painted by the window's renderer (1) or by JUCE's (0).
static void BM_TickPaintRolledPatch (benchmark::State& state)
{
    RolledWindow window ((int) state.range (0), (int) state.range (1), state.range (2) != 0);
    double areas = 0.0, pixels = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        window.tick();
        state.ResumeTiming();
        const auto [n, px] = window.paint();
        areas += n;
        pixels += (double) px;
    }
    const auto ticks = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["areas"] = areas / ticks;
    state.counters["kpixels"] = pixels / ticks / 1000.0;
    state.counters["cables"] = (double) window.rig.processor.getCables().size();
    state.counters["width"] = window.image.getWidth();
    state.counters["height"] = window.image.getHeight();
}
BENCHMARK (BM_TickPaintRolledPatch)->ArgsProduct ({ { 3, 7, 11 }, { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMillisecond)->Iterations (150);
