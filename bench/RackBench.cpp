#include "editor/Palette.h"
#include "tests/editor/EditorRig.h"

#include <benchmark/benchmark.h>

namespace
{
// A full case: 24 empty plates, or 24 slots of the given modules.
struct FullCase
{
    FullCase (int finish, const juce::String& modules = {})
    {
        editor_testing::seedCabinet (rig.processor, { 24, modules });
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

// Every one-slot voice, effect and system panel, twice or more: knobs,
// scales, jacks and sections over the plates.
const juce::String voicePanels { "midi,osc1,osc2,osc3,osc4,envA,envB,envC,lpgA,lpgB,lpgC,fltA,fltB,"
                                 "dlyA,dlyB,revA,revB,souA,souB,twsA,twsB,shfA,shfB,out" };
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

// A repaint of a rack full of module panels, textures cached.
static void BM_RackPaintVoicePanels (benchmark::State& state)
{
    FullCase rack (hullPlating, voicePanels);
    rack.paint();
    for (auto _ : state)
        rack.paint();
}
BENCHMARK (BM_RackPaintVoicePanels)->Unit (benchmark::kMillisecond);

namespace
{
// Sixty small boxes scattered over the rack, as the lamps, rings and
// chevrons of a busy patch dirty it between two frames.
juce::RectangleList<int> scatteredBoxes (const juce::Component& content)
{
    juce::RectangleList<int> boxes;
    juce::Random random (56);
    for (int i = 0; i < 60; ++i)
        boxes.addWithoutMerging ({ random.nextInt (juce::jmax (1, content.getWidth() - 16)),
                                   random.nextInt (juce::jmax (1, content.getHeight() - 16)), 16, 16 });
    return boxes;
}
} // namespace

// A repaint of sixty small boxes over a rack of module panels whose faces
// are kept: what the panels and the case under them cost for such a frame.
// With `Arg (1)` the boxes are also dirtied, so the faces compose them anew
// (a lamp or a knob turned in each).
static void BM_RackRepaintScatteredBoxes (benchmark::State& state)
{
    FullCase rack (hullPlating, voicePanels);
    auto& content = rack.rig.editor->content;
    const auto boxes = scatteredBoxes (content);
    rack.paint();
    for (auto _ : state)
    {
        if (state.range (0) != 0)
            for (const auto& box : boxes)
                content.repaint (box);
        juce::Graphics g (rack.image);
        g.reduceClipRegion (boxes);
        content.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_RackRepaintScatteredBoxes)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// A tick of the Aurora finish's sweep while its colours move visibly, and
// the rack's paint after it: the faces of the tick's share of the panels are
// made again in the swept colours, the rest copied. The phase goes back and
// forth between two places far apart on the sweep, so that every tick has
// faces to make.
static void BM_RackPaintAuroraStep (benchmark::State& state)
{
    FullCase rack (zorlin::auroraTheme, voicePanels);
    auto& editor = *rack.rig.editor;
    rack.paint();
    auto phase = 0.0f;
    for (auto _ : state)
    {
        phase = phase == 0.0f ? 0.05f : 0.0f;
        zorlin::gAuroraPhase = phase;
        zorlin::auroraStep();
        editor.showAuroraStep();
        rack.paint();
    }
}
BENCHMARK (BM_RackPaintAuroraStep)->Unit (benchmark::kMillisecond);
