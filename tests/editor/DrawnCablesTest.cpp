// The cables the overlay draws, built from the patch: which ones show, where
// their plugs sit, how they are labelled and coloured; and the cable view's
// share of the editor's tick.

#include "editor/Palette.h"
#include "tests/editor/CableRig.h"
#include "tests/editor/RepaintLog.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

using editor_testing::CableFields;
using editor_testing::CableRig;
using Dir = zorlin::Jack::Dir;

namespace
{
// Built through CharPointer_UTF8 so juce reads the bytes as UTF-8; the labels expected below put
// dot between a panel name and its jack and arrow between the two ends.
const juce::String dot { juce::CharPointer_UTF8 ("\xc2\xb7") };
const juce::String arrow { juce::CharPointer_UTF8 ("\xe2\x86\x92") };

// The current patch with its cabinet and cables replaced, loaded as a file
// would be.
void loadPatch (CableRig& r, const juce::String& modules, std::initializer_list<std::array<juce::var, 5>> cables)
{
    // Starts from the processor's own patch XML, so every other part of the state stays as it was
    // and only the cabinet and the cable list are rewritten.
    auto xml = r.processor.createPatchXml();
    // A fatal assertion inside this void helper returns from the helper only; the calling test
    // goes on and fails on its later checks.
    ASSERT_NE (xml, nullptr);
    auto* cabinet = xml->getChildByName ("CABINET");
    ASSERT_NE (cabinet, nullptr);
    // The cabinet is set to six slots, so a module placed at slot 7, as fltA@7 is below, lies
    // outside it.
    cabinet->setAttribute ("size", 6);
    cabinet->setAttribute ("modules", modules);
    auto* list = xml->getChildByName ("CABLES");
    ASSERT_NE (list, nullptr);
    // The old cables are dropped first, so the list holds exactly the given cables, in the given
    // order.
    list->deleteAllChildElements();
    // Each entry's five values are, in order, source module key, source port, destination key,
    // destination port and colour slot; toString writes ints, negatives and keys alike as
    // attribute text.
    for (const auto& c : cables)
    {
        auto* cable = list->createNewChildElement ("CABLE");
        cable->setAttribute ("sk", c[0].toString());
        cable->setAttribute ("sp", c[1].toString());
        cable->setAttribute ("dk", c[2].toString());
        cable->setAttribute ("dp", c[3].toString());
        cable->setAttribute ("colourSlot", c[4].toString());
    }
    // Loading goes through loadStateFromXml, the same path a patch file takes, so the editor
    // rebuilds its cables from the loaded graph.
    ASSERT_TRUE (r.processor.loadStateFromXml (*xml));
}

// The colour expected for a cable whose stored slot lies outside 0 to 5: a weighted sum of its
// four endpoints, modulo 6. For example, modules 1 and 3 with both ports 0 give (31 + 39) % 6 = 70
// % 6 = 4.
int endpointColour (int srcModule, int srcPort, int dstModule, int dstPort)
{
    return (srcModule * 31 + srcPort * 7 + dstModule * 13 + dstPort) % 6;
}
} // namespace

// Each end is named by direction, panel name and jack name; here osc2's panel reads WAVEFORM
// REACTOR B and lpgA's reads IRIS GATE A.
TEST (DrawnCables, LabelsNameBothEndsByPanelAndJack)
{
    CableRig r;
    ASSERT_TRUE (r.add ("osc2", 0, "lpgA", 0));
    ASSERT_EQ (r.editor.overlay.cables.size(), 1u);
    EXPECT_EQ (r.editor.overlay.cables[0].label,
               "OUT WAVEFORM REACTOR B " + dot + " OUT " + arrow + " IN IRIS GATE A " + dot + " IN");
}

TEST (DrawnCables, TheComputersJackReadsItsLabelAlone)
{
    // A six-slot cabinet holding only envA at slot 0; sysOpen opens the computer drawer that the
    // hand-made jack goes into.
    CableRig r ({ 6, "envA@0" }, { { "opened", true }, { "sysOpen", true } });
    auto& e = r.editor;
    // The computer's CHG output, as its panel will show it in the drawer.
    zorlin::Jack chg (e, r.index ("prgA"), 0, Dir::Output, zorlin::Port::Kind::Pulse, "CHG");
    // The jack is placed in the drawer before rebuildJacks, so the rebuild finds it and the cable
    // has an output jack to start from.
    chg.setTopLeftPosition (130, 200);
    e.computerDrawerContent.addAndMakeVisible (chg);
    e.rebuildJacks();

    ASSERT_TRUE (r.add ("prgA", 0, "envA", 0));
    ASSERT_EQ (e.overlay.cables.size(), 1u);
    const auto& drawn = e.overlay.cables[0];
    // Only the start of the label is fixed: the computer's jack is named without a panel name, and
    // the text after the last dot is left open.
    EXPECT_TRUE (drawn.label.startsWith ("OUT CHG " + arrow + " IN THRUSTER ARRAY A " + dot + " ")) << drawn.label;
    EXPECT_TRUE (drawn.pulse);
    // The output plug sits on the drawer jack's own plug point, so cables are drawn into the
    // drawer.
    EXPECT_EQ (drawn.outPos, e.plugPoint (chg)) << "cables reach into the drawer";

    // chg is a local that dies with the test, so it leaves the drawer and the jacks are rebuilt
    // without it.
    e.computerDrawerContent.removeChildComponent (&chg);
    e.rebuildJacks();
}

TEST (DrawnCables, PlugsOnOneJackFanUpwards)
{
    CableRig r;
    // Three cables share osc1's single output, each going to a different lpgA input, 1 to 3.
    for (int port = 1; port <= 3; ++port)
        ASSERT_TRUE (r.add ("osc1", 0, "lpgA", port));
    const auto& drawn = r.editor.overlay.cables;
    ASSERT_EQ (drawn.size(), 3u);

    const auto socket = r.editor.plugPoint (*r.out ("osc1", 0));
    for (size_t i = 0; i < 3; ++i)
    {
        // Each later plug on the same output sits 3 pixels higher: cable 0 at the socket, cable 1
        // at 3 above it, cable 2 at 6 above it.
        EXPECT_EQ (drawn[i].outPos, socket - juce::Point<float> (0.0f, 3.0f * (float) i)) << "cable " << i;
        EXPECT_EQ (drawn[i].inPos, r.editor.plugPoint (*r.in ("lpgA", (int) i + 1))) << "one cable per input";
        // index is the cable's place in the graph; here no cable is hidden, so it matches the
        // drawn order.
        EXPECT_EQ (drawn[i].index, (int) i);
        EXPECT_TRUE (drawn[i].audio);
        EXPECT_FALSE (drawn[i].pulse);
    }
}

TEST (DrawnCables, AStoredPatchShowsOnlyCablesWhoseJacksShow)
{
    CableRig r;
    // osc5 is not placed; fltA lies beyond the case; ports and colours out of range.
    loadPatch (r, "osc1@0,osc2@1,envA@2,lpgA@3,out@4,fltA@7",
               { { "osc1", 0, "lpgA", 0, 9 },
                 { "osc5", 0, "lpgA", 1, 1 },
                 { "osc2", 0, "lpgA", 2, -3 },
                 { "fltA", 0, "lpgA", 3, 2 },
                 { "osc1", 99, "lpgA", 1, 0 },
                 { "envA", 0, "lpgA", 4, 3 } });

    const auto osc1 = r.index ("osc1"), osc2 = r.index ("osc2"), lpgA = r.index ("lpgA");
    const auto graph = r.cables();
    // One of the six stored cables does not make it into the graph, and two more stay in it
    // without being drawn because a jack of theirs is not shown.
    EXPECT_EQ (graph.size(), 5u) << "the graph keeps every cable it can run, drawn or not";

    const auto& drawn = r.editor.overlay.cables;
    ASSERT_EQ (drawn.size(), 3u);
    // The stored slot 9 lies outside the six colours, so the cable itself carries the endpoint
    // colour, not just its drawing.
    EXPECT_EQ (editor_testing::fieldsOf (drawn[0].cable), (CableFields { osc1, 0, lpgA, 0, endpointColour (osc1, 0, lpgA, 0) }));
    EXPECT_EQ (drawn[0].colour, zorlin::colours::cables[(size_t) endpointColour (osc1, 0, lpgA, 0)]) << "slot 9";
    EXPECT_EQ (drawn[1].colour, zorlin::colours::cables[(size_t) endpointColour (osc2, 0, lpgA, 2)]) << "slot -3";
    // Slot 3 is in range and is kept as stored.
    EXPECT_EQ (drawn[2].colour, zorlin::colours::cables[3]);
    EXPECT_EQ (drawn[1].index, 2) << "its place in the graph, past the hidden one";

    // Drawing all of it, in every mode, is safe.
    auto& overlay = r.editor.overlay;
    // Hints on and a selection made, so each flow mode paints its fullest set of layers.
    overlay.showHints = true;
    overlay.selected = drawn[1].cable;
    for (const auto mode : { 0, 1, 2 })
    {
        overlay.flowMode = mode;
        // A transparent image the size of the overlay; a painted pixel under the selected cable's
        // output plug shows that the cable was drawn in that mode.
        juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        juce::Graphics g (image);
        overlay.paint (g);
        EXPECT_GT (image.getPixelAt ((int) drawn[1].outPos.x, (int) drawn[1].outPos.y).getAlpha(), 0) << mode;
    }
}

TEST (DrawnCables, ColourSlotsOutsideTheSixTakeTheEndpointColour)
{
    CableRig r;
    // Slot 7 is outside 0 to 5, so the cable takes its endpoint colour.
    loadPatch (r, "osc1@0,osc2@1,envA@2,lpgA@3,out@4", { { "osc2", 0, "lpgA", 1, 7 } });
    ASSERT_EQ (r.editor.overlay.cables.size(), 1u);
    const auto expected = endpointColour (r.index ("osc2"), 0, r.index ("lpgA"), 1);
    EXPECT_EQ (r.editor.overlay.cables[0].colour, zorlin::colours::cables[(size_t) expected]);

    // (expected + 1) % 6 is always in range and differs from expected, so the change is visible;
    // wrapping it in performPatchChange makes the overlay redraw without waiting for a tick.
    r.processor.performPatchChange ([&] { r.processor.setCableColourAndPersist (r.processor.getCables()[0], (expected + 1) % 6); });
    EXPECT_EQ (r.editor.overlay.cables[0].colour, zorlin::colours::cables[(size_t) (expected + 1) % 6]) << "redrawn at once";
}

TEST (DrawnCables, TheTickFollowsTheStoredFlowModeAndTheHintsSwitch)
{
    CableRig r;
    auto& e = r.editor;
    ASSERT_EQ (e.overlay.flowMode, 0);
    // showHints starts from the stored patchHints value when the editor is built.
    ASSERT_FALSE (e.overlay.showHints) << "from \"patchHints\" at construction";

    // A loaded patch or an undo brings another mode; the tick takes it up.
    r.processor.apvts.state.setProperty ("flowMode", 2, nullptr);
    e.tickCables();
    EXPECT_EQ (e.overlay.flowMode, 2);
    // The FLOW button is on for mode 2 and off for mode 0.
    EXPECT_TRUE (e.flowButton.getToggleState());
    r.processor.apvts.state.setProperty ("flowMode", 0, nullptr);
    e.tickCables();
    EXPECT_EQ (e.overlay.flowMode, 0);
    EXPECT_FALSE (e.flowButton.getToggleState());

    // HINTS on: stored, mirrored, and a drag in progress is marked anew.
    e.jackDragStart (r.out ("osc1", 0));
    const auto marks = e.overlay.targets.size();
    ASSERT_GT (marks, 0u);
    // The toggle state is set without a notification and onClick is called by hand, which is how a
    // click reaches the handler.
    e.hintsButton.setToggleState (true, juce::dontSendNotification);
    e.hintsButton.onClick();
    EXPECT_TRUE ((bool) r.processor.apvts.state.getProperty ("patchHints"));
    EXPECT_TRUE (e.overlay.showHints);
    EXPECT_TRUE (e.showJackHints());
    // The marks are worked out again rather than added to, so their count is unchanged.
    EXPECT_EQ (e.overlay.targets.size(), marks);

    const auto phase = e.overlay.pulsePhase;
    e.tickCables();
    // Each tick moves pulsePhase on by 1/36.
    EXPECT_NEAR (e.overlay.pulsePhase, phase + 1.0f / 36.0f, 1e-6f);

    // While hints are on, the drag's valid targets pulse: their rings, and
    // nothing else, are repainted.
    auto& log = editor_testing::RepaintLog::on (e.overlay);
    e.tickCables();
    std::vector<juce::Rectangle<int>> rings;
    for (const auto& mark : e.overlay.targets)
        if (mark.valid)
            rings.push_back (juce::Rectangle<float> (mark.pos, mark.pos).expanded (20.0f).getSmallestIntegerContainer());
    EXPECT_FALSE (rings.empty());
    // The repaints must match the rings exactly, in target order, with no repaint of the whole
    // overlay.
    EXPECT_EQ (log.areas, rings);
    // Clearing the cached image removes the repaint log before the overlay is used again.
    e.overlay.setCachedComponentImage (nullptr);

    // Switched off by an undo or a load: the tick mirrors the button.
    e.hintsButton.setToggleState (false, juce::dontSendNotification);
    // With the button turned off silently, the tick alone brings the overlay's hints into line
    // with it.
    e.tickCables();
    EXPECT_FALSE (e.overlay.showHints);
}

TEST (DrawnCables, ReadoutsOfABusyRackAllocateNothing)
{
    // A full case, both drawers open, 60 cables across its panels.
    CableRig r ({ 24, "midi,osc1,osc2,osc3,osc4,envA,envB,envC,lpgA,lpgB,lpgC,fltA,fltB,dlyA,dlyB,revA,revB,souA,souB,twsA,twsB,shfA,shfB,out" },
                { { "opened", true }, { "zoom", 1 }, { "shelfOpen", true }, { "sysOpen", true }, { "flowMode", 2 } });
    // patchAcross returns how many cables it made, so 60 means the whole request went in.
    ASSERT_EQ (editor_testing::patchAcross (r, 60), 60);
    auto& overlay = r.editor.overlay;
    ASSERT_EQ (overlay.cables.size(), 60u);

    // Readouts come from the graph's running state, so audio is processed at 48 kHz in blocks of
    // 512 before each read.
    r.processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    float loudest = 0.0f;
    for (int tick = 0; tick < 30; ++tick)
    {
        r.processor.processBlock (buffer, midi);
        // The counter is reset on each tick and counts only inside the scope, so allocations made
        // while processing audio are left out.
        testing_support::AllocationCounter::reset();
        {
            testing_support::AllocationCounter::Scope counting;
            overlay.updateReadouts (r.processor.graph.view());
        }
        EXPECT_EQ (testing_support::AllocationCounter::allocations(), 0u) << "tick " << tick;
        for (const auto& c : overlay.cables)
            loudest = std::max (loudest, c.peak);
    }
    // At least one cable peak above 0.1 shows that the readouts got real signal.
    EXPECT_GT (loudest, 0.1f) << "the meters were fed";
    r.processor.releaseResources();
}
