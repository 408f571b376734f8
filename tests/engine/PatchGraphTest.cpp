#include "engine/PatchGraph.h"

#include <gtest/gtest.h>

using zorlin::Cable;
using zorlin::Module;
using zorlin::PatchGraph;
using zorlin::Port;

namespace
{
// A module with a configurable set of ports whose outputs hold a constant.
class Probe : public Module
{
public:
    Probe (int index, std::vector<Port::Kind> ins, std::vector<Port::Kind> outs)
        : Module ("probe" + juce::String (index))
    {
        for (auto k : ins)  addInput ("in", k);
        for (auto k : outs) addOutput ("out", k);
    }

    void process (int n) override
    {
        ++calls;
        lastInput.assign (inputs.empty() ? 0 : (size_t) n, 0.0f);
        for (int i = 0; i < n && ! inputs.empty() && i < (int) inputs[0].buffer.size(); ++i)
            lastInput[(size_t) i] = inputs[0].buffer[(size_t) i];
        for (auto& o : outputs)
            for (int i = 0; i < std::min (n, (int) o.buffer.size()); ++i)
                o.buffer[(size_t) i] = value (i);
    }

    std::function<float (int)> value = [] (int) { return 0.0f; };
    std::vector<float> lastInput;
    int calls = 0;
};

struct GraphFixture : ::testing::Test
{
    PatchGraph graph;
    std::vector<Probe*> probes;

    void build (int count)
    {
        using K = Port::Kind;
        for (int i = 0; i < count; ++i)
        {
            auto p = std::make_unique<Probe> (i, std::vector<K> { K::Cv, K::Audio, K::Pulse },
                                                 std::vector<K> { K::Cv, K::Audio, K::Pulse });
            probes.push_back (p.get());
            graph.addModule (std::move (p));
        }
    }

    void prepare (int block = 64)
    {
        for (auto& m : graph.modules)
            m->prepare (48000.0, block);
    }

    size_t position (int m) const
    {
        auto it = std::find (graph.order.begin(), graph.order.end(), m);
        return (size_t) (it - graph.order.begin());
    }
};
} // namespace

TEST_F (GraphFixture, OrderPutsSourcesBeforeTheirDestinations)
{
    build (30);
    // A(5) -> C(3) and B(7) -> C: C waits for the second pass.
    auto order = graph.computeOrder ({ { 5, 0, 3, 0, 0 }, { 7, 0, 3, 0, 0 } });
    ASSERT_EQ (order.size(), 30u);
    EXPECT_EQ (order.back(), 3);
    for (int m = 0; m < 30; ++m)
        if (m != 3)
            EXPECT_EQ (order[(size_t) (m < 3 ? m : m - 1)], m);
}

TEST_F (GraphFixture, LoopMembersAndWhatTheyFeedComeLastInIndexOrder)
{
    build (30);
    auto order = graph.computeOrder ({ { 10, 0, 20, 0, 0 }, { 20, 0, 10, 0, 0 }, { 20, 0, 5, 0, 0 } });
    ASSERT_EQ (order.size(), 30u);
    EXPECT_EQ (std::vector<int> (order.end() - 3, order.end()), (std::vector<int> { 5, 10, 20 }));
}

TEST_F (GraphFixture, SelfPatchIsNoDependency)
{
    build (4);
    auto order = graph.computeOrder ({ { 2, 0, 2, 0, 0 } });
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3 }));
}

TEST_F (GraphFixture, CableRulesAndColours)
{
    build (30);
    struct Case { Cable cable; bool accepted; const char* why; };
    const Case cases[] {
        { { 0, 1, 25, 1, 7 },  true,  "audio to audio" },
        { { 0, 1, 25, 1, 3 },  false, "same endpoints again, other colour" },
        { { 0, 1, 25, 0, 0 },  false, "audio into cv" },
        { { 0, 0, 25, 1, 0 },  false, "cv into audio" },
        { { 0, 2, 25, 0, 0 },  true,  "pulse into cv" },
        { { 0, 0, 25, 2, 0 },  true,  "cv into pulse" },
        { { -1, 0, 2, 0, 0 },  false, "negative source" },
        { { 0, 0, 30, 0, 0 },  false, "destination beyond the modules" },
        { { 0, 3, 2, 0, 0 },   false, "source port beyond the outputs" },
        { { 0, 0, 2, -1, 0 },  false, "negative destination port" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (graph.addCable (c.cable), c.accepted) << c.why;

    // Colour 7 falls back to the endpoint hash: (0*31 + 1*7 + 25*13 + 1) mod 6.
    EXPECT_EQ (graph.cables[0].colourSlot, (7 + 325 + 1) % 6);
    EXPECT_EQ ((Cable { 0, 1, 25, 0, 7 }).effectiveColour(), 2);
    EXPECT_EQ (graph.cables.size(), 3u);
}

TEST_F (GraphFixture, ReplaceAndRecolour)
{
    build (10);
    ASSERT_TRUE (graph.addCable ({ 1, 0, 2, 0, 4 }));
    ASSERT_TRUE (graph.addCable ({ 3, 0, 4, 0, 1 }));

    EXPECT_TRUE (graph.replaceCable ({ 1, 0, 2, 0, 0 }, { 1, 0, 2, 0, 5 })) << "same endpoints";
    EXPECT_FALSE (graph.replaceCable ({ 1, 0, 2, 0, 0 }, { 3, 0, 4, 0, 0 })) << "endpoints taken";
    EXPECT_FALSE (graph.replaceCable ({ 8, 0, 9, 0, 0 }, { 1, 0, 5, 0, 0 })) << "old cable missing";
    EXPECT_FALSE (graph.replaceCable ({ 1, 0, 2, 0, 0 }, { 1, 1, 5, 0, 0 })) << "invalid new cable";
    EXPECT_TRUE (graph.replaceCable ({ 1, 0, 2, 0, 0 }, { 1, 0, 6, 0, 2 }));
    EXPECT_EQ (graph.cables[0].dstModule, 6) << "replaced in place";
    EXPECT_EQ (graph.cables[0].colourSlot, 4) << "keeps its colour";

    EXPECT_FALSE (graph.setCableColour ({ 1, 0, 6, 0, 0 }, 4)) << "already that colour";
    EXPECT_FALSE (graph.setCableColour ({ 1, 0, 6, 0, 0 }, 6)) << "no such colour";
    EXPECT_FALSE (graph.setCableColour ({ 7, 0, 6, 0, 0 }, 1)) << "no such cable";
    EXPECT_TRUE (graph.setCableColour ({ 1, 0, 6, 0, 0 }, 0));
    EXPECT_EQ (graph.cables[0].colourSlot, 0);
}

TEST_F (GraphFixture, RemoveLastCableIntoTakesTheNewest)
{
    build (10);
    ASSERT_TRUE (graph.addCable ({ 1, 0, 5, 0, 0 }));
    ASSERT_TRUE (graph.addCable ({ 2, 0, 5, 0, 0 }));
    graph.removeLastCableInto (5, 0);
    ASSERT_EQ (graph.cables.size(), 1u);
    EXPECT_EQ (graph.cables[0].srcModule, 1);

    graph.removeLastCableFrom (1, 0);
    EXPECT_TRUE (graph.cables.empty());
    graph.removeLastCableFrom (1, 0); // nothing left: no change, no crash
}

TEST_F (GraphFixture, PassSumsInputsAndFeedbackHearsThePreviousBlock)
{
    build (4);
    prepare (8);
    probes[1]->value = [] (int) { return 1.0f; };
    probes[2]->value = [] (int) { return 2.0f; };
    ASSERT_TRUE (graph.addCable ({ 1, 0, 0, 0, 0 }));
    ASSERT_TRUE (graph.addCable ({ 2, 0, 0, 0, 0 }));
    // 3 feeds itself: it hears its own previous block.
    probes[3]->value = [p = probes[3]] (int) { return (float) p->calls; };
    ASSERT_TRUE (graph.addCable ({ 3, 0, 3, 0, 0 }));

    graph.process (8);
    EXPECT_FLOAT_EQ (probes[0]->lastInput[0], 3.0f) << "two cables into one input are summed";
    EXPECT_FLOAT_EQ (probes[3]->lastInput[0], 0.0f);
    graph.process (8);
    EXPECT_FLOAT_EQ (probes[3]->lastInput[0], 1.0f);
}

TEST_F (GraphFixture, UnpatchedModuleGoesInactiveAndSilent)
{
    build (3);
    prepare (8);
    probes[1]->value = [] (int) { return 4.0f; };
    ASSERT_TRUE (graph.addCable ({ 1, 0, 2, 0, 0 }));
    graph.process (8);
    const auto callsBefore = probes[1]->calls;
    ASSERT_TRUE (graph.removeCable ({ 1, 0, 2, 0, 0 }));
    EXPECT_FALSE (graph.active[1]);
    EXPECT_FLOAT_EQ (probes[1]->outputs[0].buffer[0], 0.0f);
    graph.process (8);
    EXPECT_EQ (probes[1]->calls, callsBefore) << "inactive modules are not processed";

    graph.setPlacedHints ({ 1, 99, -4 });
    EXPECT_TRUE (graph.active[1]) << "placed modules run without cables";
}

TEST_F (GraphFixture, Meters)
{
    build (3);
    prepare (64);
    probes[0]->value = [] (int) { return 3.0f; };
    probes[1]->value = [] (int i) { return (i % 2) ? 5.0f : -5.0f; };
    ASSERT_TRUE (graph.addCable ({ 0, 0, 2, 0, 0 }));
    ASSERT_TRUE (graph.addCable ({ 1, 0, 2, 2, 0 }));
    graph.process (64);
    graph.process (64);
    EXPECT_FLOAT_EQ (graph.meters[0].activity.load(), 0.0f) << "constant block";
    EXPECT_FLOAT_EQ (graph.meters[1].activity.load(), 1.0f) << "alternating +-5 V";
    EXPECT_FLOAT_EQ (graph.meters[0].srcPeak.load(), 3.0f);
    EXPECT_FLOAT_EQ (graph.meters[0].dstLast.load(), 3.0f);
}

TEST_F (GraphFixture, PulsesAreCountedOnlyFromPulseOutputs)
{
    build (2);
    prepare (64);
    // Four rises through 5 V per block.
    probes[0]->value = [] (int i) { return (i / 8) % 2 ? 10.0f : 0.0f; };
    ASSERT_TRUE (graph.addCable ({ 0, 2, 1, 0, 0 }));  // pulse out
    ASSERT_TRUE (graph.addCable ({ 0, 0, 1, 2, 0 }));  // cv out
    graph.process (64);
    EXPECT_EQ (graph.meters[0].pulseCount.load(), 4u);
    EXPECT_EQ (graph.meters[1].pulseCount.load(), 0u);
}

TEST_F (GraphFixture, OnlyTheFirst192CablesAreMetered)
{
    build (201);
    prepare (16);
    for (int i = 0; i < 200; ++i)
        probes[(size_t) i]->value = [] (int) { return 1.0f; };
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (graph.addCable ({ i, 0, 200, 0, 0 }));
    graph.process (16);
    EXPECT_FLOAT_EQ (graph.meters[191].srcPeak.load(), 1.0f);
    EXPECT_EQ (graph.meters.size(), 192u);
}

TEST_F (GraphFixture, CablesSharingAPortKeepTheirOwnFirstStep)
{
    build (3);
    prepare (64);
    // A steady high level from a pulse output into two inputs.
    probes[0]->value = [] (int) { return 10.0f; };
    ASSERT_TRUE (graph.addCable ({ 0, 2, 1, 0, 0 }));
    graph.process (64);
    EXPECT_EQ (graph.meters[0].pulseCount.load(), 1u) << "rise from silence at the first sample";

    // The second cable meets the same block but starts from silence itself.
    ASSERT_TRUE (graph.addCable ({ 0, 2, 2, 0, 0 }));
    graph.process (64);
    EXPECT_EQ (graph.meters[0].pulseCount.load(), 1u) << "still high: no new rise";
    EXPECT_EQ (graph.meters[1].pulseCount.load(), 1u);
    EXPECT_FLOAT_EQ (graph.meters[0].activity.load(), 0.0f);
    EXPECT_GT (graph.meters[1].activity.load(), 0.0f) << "its step up from 0 V counts";
    for (int j = 0; j < PatchGraph::scopePoints; ++j)
        EXPECT_FLOAT_EQ (graph.meters[1].srcScope[(size_t) j].load(), 10.0f);
}

TEST_F (GraphFixture, FanInWithAnUnpreparedSourceAndShortBlocks)
{
    build (2);
    prepare (64);
    probes[0]->value = [] (int i) { return (float) i; };
    // A module added after preparation has no samples yet.
    auto late = std::make_unique<Probe> (2, std::vector<Port::Kind> { Port::Kind::Cv }, std::vector<Port::Kind> { Port::Kind::Cv });
    const auto lateIndex = graph.addModule (std::move (late));
    ASSERT_TRUE (graph.addCable ({ lateIndex, 0, 1, 0, 0 }));
    ASSERT_TRUE (graph.addCable ({ 0, 0, 1, 0, 0 }));

    graph.process (64);
    EXPECT_FLOAT_EQ (probes[1]->lastInput[63], 63.0f) << "the empty source adds nothing";
    EXPECT_FLOAT_EQ (graph.meters[0].dstPeak.load(), 0.0f) << "a cable from an empty output is not metered";
    EXPECT_FLOAT_EQ (graph.meters[0].dstScope[63].load(), 0.0f);
    EXPECT_FLOAT_EQ (graph.meters[1].dstPeak.load(), 63.0f);
    for (int j = 0; j < PatchGraph::scopePoints; ++j)
        EXPECT_FLOAT_EQ (graph.meters[1].dstScope[(size_t) j].load(), (float) j);

    // A short block sums what it has and leaves the rest of the input silent.
    graph.process (10);
    const auto& input = graph.modules[1]->inputs[0].buffer;
    EXPECT_FLOAT_EQ (input[9], 9.0f);
    EXPECT_FLOAT_EQ (input[10], 0.0f);
    EXPECT_FLOAT_EQ (input[63], 0.0f);
    EXPECT_FLOAT_EQ (graph.meters[1].dstScope[63].load(), 9.0f) << "the scope spans the short block";
    EXPECT_FLOAT_EQ (graph.meters[1].srcLast.load(), 9.0f);
}
