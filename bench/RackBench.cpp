#include "editor/Palette.h"
#include "tests/editor/EditorRig.h"

#include <benchmark/benchmark.h>

namespace
{
// A full case of 24 empty plates, the heaviest rack the editor draws today.
struct FullCase
{
    FullCase (int finish)
    {
        editor_testing::seedCabinet (rig.processor, { 24, "" });
        zorlin::applyTheme (finish);
        image = juce::Image (juce::Image::ARGB, rig.editor->contentWidth, rig.editor->contentHeight, true);
    }
    ~FullCase() { zorlin::applyTheme (0); }

    void paint()
    {
        juce::Graphics g (image);
        rig.editor->content.paintEntireComponent (g, false);
    }

    editor_testing::EditorRig rig;
    juce::Image image;
};

constexpr int hullPlating = 13;   // the hexagon mesh, the costliest surface
} // namespace

// One cabinet layout: panels, 24 plates, the drawer's tiles, sizes, zoom.
static void BM_RackLayout (benchmark::State& state)
{
    editor_testing::EditorRig rig;
    for (auto _ : state)
        rig.editor->layoutCabinet();
}
BENCHMARK (BM_RackLayout)->Unit (benchmark::kMillisecond);

// Painting the whole rack at zoom 1 with every plate's texture cached:
// what a repaint of the rack costs once a finish has been drawn.
static void BM_RackPaintCached (benchmark::State& state)
{
    FullCase rack (hullPlating);
    rack.paint();
    for (auto _ : state)
        rack.paint();
}
BENCHMARK (BM_RackPaintCached)->Unit (benchmark::kMillisecond);

// The first paint after a finish change: every plate draws its texture again.
static void BM_RackPaintNewFinish (benchmark::State& state)
{
    FullCase rack (hullPlating);
    for (auto _ : state)
    {
        zorlin::applyTheme (hullPlating);
        rack.paint();
    }
}
BENCHMARK (BM_RackPaintNewFinish)->Unit (benchmark::kMillisecond);
