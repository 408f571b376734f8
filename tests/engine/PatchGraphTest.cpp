/*
 * Tests the patch graph that orders modules, checks and stores cables, runs the audio pass and
 * keeps per-cable meters, along with the thread behaviour of its edits. A Probe module runs its
 * outputs from a per-sample function, counts its calls and copies its first input as it read it.
 * GraphFixture builds probes that each have CV, audio and pulse ports, prepares them at 48 kHz,
 * and reads cables and meters through the graph's view. Most tests patch, call process and then
 * inspect probe state and meters. The concurrency tests run process on a second thread while the
 * main thread commits lists or prepares, and they count any block or read that sees a mixture of
 * states.
 */
#include "engine/PatchGraph.h"
#include "tests/support/PreparationProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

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
    // Adds one input per entry of ins and one output per entry of outs, in order, so a kind's
    // position in its list is the port index that cables use.
    Probe (int index, std::vector<Port::Kind> ins, std::vector<Port::Kind> outs)
        : Module ("probe" + juce::String (index))
    {
        for (auto k : ins)  addInput ("in", k);
        for (auto k : outs) addOutput ("out", k);
    }

    // Counts the call before it writes, so a value function that reads calls sees 1 on the first
    // block: the probe's block k carries k. writeFirst decides whether outputs are written before
    // or after the input is copied.
    void process (int n) override
    {
        ++calls;
        if (writeFirst)
            writeOutputs (n);
        // Sized to n zeros, so samples beyond the input's own buffer read as 0. It stays empty for
        // a probe with no inputs, which some checks rely on.
        lastInput.assign (inputs.empty() ? 0 : (size_t) n, 0.0f);
        // Reads through read(), which may point into a source's output buffer, but the bound is
        // the input's own buffer size.
        for (int i = 0; i < n && ! inputs.empty() && i < (int) inputs[0].buffer.size(); ++i)
            lastInput[(size_t) i] = inputs[0].read()[i];
        if (! writeFirst)
            writeOutputs (n);
    }

    // Writes value(i) for up to n samples of each output, never past the buffer, so an output with
    // no samples yet gets nothing.
    void writeOutputs (int n)
    {
        for (auto& o : outputs)
            for (int i = 0; i < std::min (n, (int) o.buffer.size()); ++i)
                o.buffer[(size_t) i] = value (i);
    }

    // touchedBeforeFirstProcess latches: once a touch happens while calls is 0, it stays true.
    void touchMemory() noexcept override
    {
        ++touches;
        touchedBeforeFirstProcess = touchedBeforeFirstProcess || calls == 0;
    }

    // By default every output is silent.
    std::function<float (int)> value = [] (int) { return 0.0f; };
    std::vector<float> lastInput;
    int calls = 0, touches = 0;
    // Writes the whole output block before reading its input, as many
    // modules do.
    bool writeFirst = false;
    bool touchedBeforeFirstProcess = false;
};

// Owns the graph, which owns the probes through the unique_ptrs moved into addModule; probes keeps
// raw pointers to them in index order.
struct GraphFixture : ::testing::Test
{
    PatchGraph graph;
    std::vector<Probe*> probes;

    // Every probe gets Cv, Audio and Pulse in that order on both sides, so port 0 is cv, port 1 is
    // audio and port 2 is pulse throughout these tests.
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
        graph.prepareModules (48000.0, block);
    }

    std::vector<Cable> cables() const { return graph.view().cables(); }

    // Flags a failure when the position has no meter but returns a default reading so that the
    // test can go on.
    PatchGraph::MeterReading meter (int position) const
    {
        const auto m = graph.view().meter (position);
        EXPECT_TRUE (m.has_value()) << "no meter at " << position;
        return m.value_or (PatchGraph::MeterReading {});
    }
};
} // namespace

// In the expected order, 3 moves to the end and every other index keeps ascending order. For m
// above 3 the position is shifted by one; for example order[4] must be 5.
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

// 10 and 20 feed each other and 20 also feeds 5. Those three end up last in ascending order 5, 10,
// 20 rather than in dependency order.
TEST_F (GraphFixture, LoopMembersAndWhatTheyFeedComeLastInIndexOrder)
{
    build (30);
    auto order = graph.computeOrder ({ { 10, 0, 20, 0, 0 }, { 20, 0, 10, 0, 0 }, { 20, 0, 5, 0, 0 } });
    ASSERT_EQ (order.size(), 30u);
    EXPECT_EQ (std::vector<int> (order.end() - 3, order.end()), (std::vector<int> { 5, 10, 20 }));
}

// A cable from module 2 into itself leaves the identity order unchanged.
TEST_F (GraphFixture, SelfPatchIsNoDependency)
{
    build (4);
    auto order = graph.computeOrder ({ { 2, 0, 2, 0, 0 } });
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3 }));
}

// Cable fields are source module, source port, destination module, destination port and colour.
// Only audio meets audio, pulse and cv connect both ways, endpoints are unique whatever the
// colour, and module and port indices must be in range. That leaves three accepted rows: the
// first, fifth and sixth.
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
    EXPECT_EQ (cables()[0].colourSlot, (7 + 325 + 1) % 6);
    // The same hash with destination port 0 is 0 + 7 + 325 + 0 = 332, and 332 mod 6 is 2;
    // effectiveColour works this out without adding the cable. For the stored cable, 333 mod 6 is
    // 3.
    EXPECT_EQ ((Cable { 0, 1, 25, 0, 7 }).effectiveColour(), 2);
    // Only the three accepted cases were stored.
    EXPECT_EQ (cables().size(), 3u);
}

// Cables are looked up by endpoints alone: the old cable is named with colour 0 although it was
// stored with 4.
TEST_F (GraphFixture, ReplaceAndRecolour)
{
    build (10);
    ASSERT_TRUE (graph.addCable ({ 1, 0, 2, 0, 4 }));
    ASSERT_TRUE (graph.addCable ({ 3, 0, 4, 0, 1 }));

    // Replacing a cable with its own endpoints is accepted.
    EXPECT_TRUE (graph.replaceCable ({ 1, 0, 2, 0, 0 }, { 1, 0, 2, 0, 5 })) << "same endpoints";
    EXPECT_FALSE (graph.replaceCable ({ 1, 0, 2, 0, 0 }, { 3, 0, 4, 0, 0 })) << "endpoints taken";
    EXPECT_FALSE (graph.replaceCable ({ 8, 0, 9, 0, 0 }, { 1, 0, 5, 0, 0 })) << "old cable missing";
    // Source port 1 is an audio output and destination port 0 is a cv input, so the new cable is
    // invalid.
    EXPECT_FALSE (graph.replaceCable ({ 1, 0, 2, 0, 0 }, { 1, 1, 5, 0, 0 })) << "invalid new cable";
    // The new cable's colour 2 is ignored, as the checks below show.
    EXPECT_TRUE (graph.replaceCable ({ 1, 0, 2, 0, 0 }, { 1, 0, 6, 0, 2 }));
    EXPECT_EQ (cables()[0].dstModule, 6) << "replaced in place";
    EXPECT_EQ (cables()[0].colourSlot, 4) << "keeps its colour";

    // Returns false when nothing would change and when the colour is outside slots 0 to 5.
    EXPECT_FALSE (graph.setCableColour ({ 1, 0, 6, 0, 0 }, 4)) << "already that colour";
    EXPECT_FALSE (graph.setCableColour ({ 1, 0, 6, 0, 0 }, 6)) << "no such colour";
    EXPECT_FALSE (graph.setCableColour ({ 7, 0, 6, 0, 0 }, 1)) << "no such cable";
    EXPECT_TRUE (graph.setCableColour ({ 1, 0, 6, 0, 0 }, 0));
    EXPECT_EQ (cables()[0].colourSlot, 0);
}

// Both removal calls take the most recently added cable at that port, here the one from module 2.
TEST_F (GraphFixture, RemoveLastCableIntoTakesTheNewest)
{
    build (10);
    ASSERT_TRUE (graph.addCable ({ 1, 0, 5, 0, 0 }));
    ASSERT_TRUE (graph.addCable ({ 2, 0, 5, 0, 0 }));
    graph.removeLastCableInto (5, 0);
    ASSERT_EQ (cables().size(), 1u);
    EXPECT_EQ (cables()[0].srcModule, 1);

    graph.removeLastCableFrom (1, 0);
    EXPECT_TRUE (cables().empty());
    graph.removeLastCableFrom (1, 0); // nothing left: no change, no crash
}

// Outputs of 1 V and 2 V go into one input, and module 3 outputs its own call count through a
// self-patch.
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

    // Probe 3 reads before it writes, so on the first block it reads its prepared, zeroed output
    // and then writes 1; the second block reads that 1.
    graph.process (8);
    EXPECT_FLOAT_EQ (probes[0]->lastInput[0], 3.0f) << "two cables into one input are summed";
    EXPECT_FLOAT_EQ (probes[3]->lastInput[0], 0.0f);
    graph.process (8);
    EXPECT_FLOAT_EQ (probes[3]->lastInput[0], 1.0f);
}

// Each source outputs 100*m + 10*calls + i and writes before it reads, so every value identifies
// the module, the block and the sample.
TEST_F (GraphFixture, AnInputFedByOneCableReadsItsSourceInPlace)
{
    build (5);
    prepare (8);
    for (int m = 1; m < 5; ++m)
        probes[(size_t) m]->value = [m, p = probes[(size_t) m]] (int i) { return (float) (100 * m + 10 * p->calls + i); };
    for (auto* p : probes)
        p->writeFirst = true;

    const auto& input = probes[0]->inputs[0];
    const auto* source = probes[1]->outputs[0].buffer.data();

    ASSERT_TRUE (graph.addCable ({ 1, 0, 0, 0, 0 }));
    graph.process (8);
    EXPECT_EQ (input.read(), source) << "one cable: the input is the source's buffer";
    // Module 1 runs before 0 on its first call: 100 + 10 + 7 = 117.
    EXPECT_FLOAT_EQ (probes[0]->lastInput[7], 117.0f);
    EXPECT_FLOAT_EQ (meter (0).dstLast, 117.0f) << "the destination meter reads what the module read";
    EXPECT_FLOAT_EQ (meter (0).dstPeak, 117.0f);

    ASSERT_TRUE (graph.addCable ({ 2, 0, 0, 0, 0 }));
    graph.process (8);
    EXPECT_EQ (input.read(), input.buffer.data()) << "two cables are summed into the input's own buffer";
    // Module 1 is on its second call (121 at sample 1), but module 2 is on its first (211). It had
    // not run while it was unpatched.
    EXPECT_FLOAT_EQ (probes[0]->lastInput[1], 121.0f + 211.0f);

    ASSERT_TRUE (graph.removeCable ({ 2, 0, 0, 0, 0 }));
    graph.process (8);
    EXPECT_EQ (input.read(), source);
    // Module 1's third call at sample 0 gives 130.
    EXPECT_FLOAT_EQ (probes[0]->lastInput[0], 130.0f);

    ASSERT_TRUE (graph.removeCable ({ 1, 0, 0, 0, 0 }));
    // With no cables left, module 0 runs only because it is placed, which lets the test see what
    // an unpatched input reads.
    graph.setPlacedHints ({ 0 });
    graph.process (8);
    EXPECT_EQ (input.read(), input.buffer.data()) << "an unpatched input reads its own zeros";
    for (auto v : probes[0]->lastInput)
        EXPECT_FLOAT_EQ (v, 0.0f);

    // A module feeding itself writes its output before it reads its input:
    // it still hears its previous block, not what it has just written.
    ASSERT_TRUE (graph.addCable ({ 3, 0, 3, 0, 0 }));
    // First block of module 3: it writes 311 and so on, and reads its zeroed input. Second block:
    // it writes 320 + i first but reads 310 + i, so sample 2 is 312.
    graph.process (8);
    graph.process (8);
    EXPECT_FLOAT_EQ (probes[3]->lastInput[2], 312.0f) << "a self-patched module hears its previous block, not the one it has just written";
    // A self-patched input is read from the input's own buffer, not from the source output in
    // place.
    EXPECT_EQ (probes[3]->inputs[0].read(), probes[3]->inputs[0].buffer.data());

    // A loop between two modules: the first of them to run hears the
    // other's previous block; the second hears this one.
    ASSERT_TRUE (graph.addCable ({ 4, 0, 2, 0, 0 }));
    ASSERT_TRUE (graph.addCable ({ 2, 0, 4, 0, 0 }));
    const auto before2 = probes[2]->calls, before4 = probes[4]->calls;
    graph.process (8);
    graph.process (8);
    ASSERT_EQ (probes[2]->calls, before2 + 2);
    ASSERT_EQ (probes[4]->calls, before4 + 2);
    // Module 2 reads 4's output from the block before, when 4 was on call before4 + 1. Module 4
    // reads 2's output from this block, at call before2 + 2.
    EXPECT_FLOAT_EQ (probes[2]->lastInput[5], (float) (400 + 10 * (before4 + 1) + 5)) << "module 2 runs first in the loop";
    EXPECT_FLOAT_EQ (probes[4]->lastInput[5], (float) (200 + 10 * (before2 + 2) + 5));

    // Preparing moves the buffers: no input keeps pointing into the old ones.
    prepare (16);
    for (auto* p : probes)
        for (const auto& in : p->inputs)
            EXPECT_EQ (in.read(), in.buffer.data());
    graph.process (16);
    // Module 2 reads 4's buffer in place, yet it hears 4's previous block, because 2 runs before 4
    // writes.
    EXPECT_EQ (probes[2]->inputs[0].read(), probes[4]->outputs[0].buffer.data());
    // Module 2's third loop call at sample 15 is 200 + 10*(before2 + 3) + 15.
    EXPECT_FLOAT_EQ (probes[4]->lastInput[15], (float) (200 + 10 * (before2 + 3) + 15));
}

// Removing module 1's only cable makes it inactive and zeroes its outputs at once, before any
// further pass.
TEST_F (GraphFixture, UnpatchedModuleGoesInactiveAndSilent)
{
    build (3);
    prepare (8);
    probes[1]->value = [] (int) { return 4.0f; };
    ASSERT_TRUE (graph.addCable ({ 1, 0, 2, 0, 0 }));
    graph.process (8);
    const auto callsBefore = probes[1]->calls;
    ASSERT_TRUE (graph.removeCable ({ 1, 0, 2, 0, 0 }));
    EXPECT_FALSE (graph.view().flags (1).active);
    EXPECT_FLOAT_EQ (probes[1]->outputs[0].buffer[0], 0.0f);
    graph.process (8);
    EXPECT_EQ (probes[1]->calls, callsBefore) << "inactive modules are not processed";

    // 99 and -4 name no module; only module 1's flag is checked.
    graph.setPlacedHints ({ 1, 99, -4 });
    EXPECT_TRUE (graph.view().flags (1).active) << "placed modules run without cables";
}

// Cable 0 runs cv to cv, and cable 1 runs cv into module 2's pulse input.
TEST_F (GraphFixture, Meters)
{
    build (3);
    prepare (64);
    probes[0]->value = [] (int) { return 3.0f; };
    probes[1]->value = [] (int i) { return (i % 2) ? 5.0f : -5.0f; };
    ASSERT_TRUE (graph.addCable ({ 0, 0, 2, 0, 0 }));
    ASSERT_TRUE (graph.addCable ({ 1, 0, 2, 2, 0 }));
    // Two passes, so the meters are checked after one block has already been seen.
    graph.process (64);
    graph.process (64);
    EXPECT_FLOAT_EQ (meter (0).activity, 0.0f) << "constant block";
    EXPECT_FLOAT_EQ (meter (1).activity, 1.0f) << "alternating +-5 V";
    EXPECT_FLOAT_EQ (meter (0).srcPeak, 3.0f);
    EXPECT_FLOAT_EQ (meter (0).dstLast, 3.0f);
}

// Whatever path the pass takes to fill them (a source read in place, a sum,
// a source that runs later in a loop, a module feeding itself), a cable's
// destination meter shows exactly what its input held when the module ran:
// its peak, its last sample and its scope.
TEST_F (GraphFixture, DestinationMetersShowWhatTheInputRead)
{
    // One row per way that a destination input can be filled.
    struct Case
    {
        const char* name;
        std::vector<Cable> cables;
        int cable;          // the metered cable to check
        int reader;         // the module whose first input it feeds
    };
    const Case cases[] {
        { "one cable from a module that runs first", { { 1, 0, 0, 0, 0 } }, 0, 0 },
        { "two cables summed", { { 1, 0, 0, 0, 0 }, { 2, 0, 0, 0, 0 } }, 1, 0 },
        { "a loop: the first to run reads the other's previous block", { { 3, 0, 2, 0, 0 }, { 2, 0, 3, 0, 0 } }, 0, 2 },
        { "a loop: the second reads this block", { { 3, 0, 2, 0, 0 }, { 2, 0, 3, 0, 0 } }, 1, 3 },
        { "a module feeding itself", { { 3, 0, 3, 0, 0 } }, 0, 3 },
    };

    // Each case builds its own graph of four audio-only probes, so the cable and module indices in
    // the table refer to those.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PatchGraph g;
        std::vector<Probe*> ps;
        for (int i = 0; i < 4; ++i)
        {
            auto p = std::make_unique<Probe> (i, std::vector<Port::Kind> { Port::Kind::Audio },
                                                 std::vector<Port::Kind> { Port::Kind::Audio });
            // Every block and every module different, and a negative swing,
            // so a peak, a last sample or a scope from the wrong block or
            // the wrong port shows.
            p->value = [i, p = p.get()] (int s) { return (float) (i + 1) * ((s % 7) - 3.0f) + 0.01f * (float) p->calls; };
            p->writeFirst = true;
            ps.push_back (p.get());
            g.addModule (std::move (p));
        }
        g.prepareModules (48000.0, 64);
        // commit returns the number of cables it kept, and every row here is valid.
        ASSERT_EQ (g.commit (c.cables), (int) c.cables.size());

        // The meters are checked over three blocks, and the call count in each value makes every
        // block differ.
        for (int block = 0; block < 3; ++block)
        {
            g.process (64);
            const auto& heard = ps[(size_t) c.reader]->lastInput;
            ASSERT_EQ (heard.size(), 64u);
            float peak = 0.0f;
            for (auto v : heard)
                peak = std::max (peak, std::abs (v));

            const auto m = g.view().meter (c.cable);
            ASSERT_TRUE (m.has_value());
            // Exact equality: the meter must hold the very samples the module read, not a close
            // value.
            EXPECT_EQ (m->dstPeak, peak) << "block " << block;
            EXPECT_EQ (m->dstLast, heard.back()) << "block " << block;
            // With a 64-sample block, scope point j must equal sample j.
            for (int j = 0; j < PatchGraph::scopePoints; ++j)
                ASSERT_EQ (m->dstScope[(size_t) j], heard[(size_t) j]) << "block " << block << ", point " << j;
        }
    }
}

// A module keeps its ports' samples in memory of its own: a preparation at
// the same size keeps that memory and clears it, a new size moves it, and no
// two ports share a sample.
TEST_F (GraphFixture, PortBuffersAreKeptAcrossPreparationsOfTheSameSize)
{
    // Fills every port and then reads them all back. Any overlap would show a later port's number
    // in an earlier port.
    build (2);
    prepare (64);
    std::vector<const float*> before;
    for (auto* p : probes)
        for (auto* list : { &p->inputs, &p->outputs })
            for (auto& port : *list)
            {
                ASSERT_EQ (port.buffer.size(), 64u);
                before.push_back (port.buffer.data());
                // Each port marked with its own number in every sample.
                std::fill (port.buffer.begin(), port.buffer.end(), (float) before.size());
            }

    size_t k = 0;
    for (auto* p : probes)
        for (auto* list : { &p->inputs, &p->outputs })
            for (auto& port : *list)
            {
                ++k;
                for (auto v : port.buffer)
                    ASSERT_EQ (v, (float) k) << "port " << k << " overlaps another";
            }

    // Same size again: every port must keep its pointer, and every sample is cleared to 0.
    prepare (64);
    k = 0;
    for (auto* p : probes)
        for (auto* list : { &p->inputs, &p->outputs })
            for (auto& port : *list)
            {
                EXPECT_EQ (port.buffer.data(), before[k++]) << "the same size keeps the memory";
                for (auto v : port.buffer)
                    ASSERT_EQ (v, 0.0f) << "a preparation clears every sample";
            }

    // New size: each port has 100 zeroed samples.
    prepare (100);
    for (auto* p : probes)
        for (auto* list : { &p->inputs, &p->outputs })
            for (auto& port : *list)
            {
                ASSERT_EQ (port.buffer.size(), 100u);
                for (auto v : port.buffer)
                    ASSERT_EQ (v, 0.0f);
            }

    // A block size of 0 leaves the outputs with no samples.
    prepare (0);
    for (auto* p : probes)
        for (const auto& port : p->outputs)
            EXPECT_TRUE (port.buffer.empty());
}

// Sample i is high for i/8 odd, so the high runs start at samples 8, 24, 40 and 56, giving four
// rises.
TEST_F (GraphFixture, PulsesAreCountedOnlyFromPulseOutputs)
{
    build (2);
    prepare (64);
    // Four rises through 5 V per block.
    probes[0]->value = [] (int i) { return (i / 8) % 2 ? 10.0f : 0.0f; };
    // Pulse output into a cv input; its meter counts rises.
    ASSERT_TRUE (graph.addCable ({ 0, 2, 1, 0, 0 }));  // pulse out
    // Cv output into a pulse input; it counts nothing, because counting depends on the source
    // port's kind.
    ASSERT_TRUE (graph.addCable ({ 0, 0, 1, 2, 0 }));  // cv out
    graph.process (64);
    EXPECT_EQ (meter (0).pulseCount, 4u);
    EXPECT_EQ (meter (1).pulseCount, 0u);
}

// 200 one-volt sources all feed module 200. Meters exist for cable indices 0 to 191 only.
TEST_F (GraphFixture, OnlyTheFirst192CablesAreMetered)
{
    build (201);
    prepare (16);
    for (int i = 0; i < 200; ++i)
        probes[(size_t) i]->value = [] (int) { return 1.0f; };
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (graph.addCable ({ i, 0, 200, 0, 0 }));
    graph.process (16);
    EXPECT_FLOAT_EQ (meter (191).srcPeak, 1.0f);
    EXPECT_FALSE (graph.view().meter (192).has_value()) << "192 meters, no more";
}

// A constant 10 V from the pulse output.
TEST_F (GraphFixture, CablesSharingAPortKeepTheirOwnFirstStep)
{
    build (3);
    prepare (64);
    // A steady high level from a pulse output into two inputs.
    probes[0]->value = [] (int) { return 10.0f; };
    ASSERT_TRUE (graph.addCable ({ 0, 2, 1, 0, 0 }));
    graph.process (64);
    // The first sample's step from 0 to 10 V counts as one rise.
    EXPECT_EQ (meter (0).pulseCount, 1u) << "rise from silence at the first sample";

    // The second cable meets the same block but starts from silence itself.
    ASSERT_TRUE (graph.addCable ({ 0, 2, 2, 0, 0 }));
    graph.process (64);
    EXPECT_EQ (meter (0).pulseCount, 1u) << "still high: no new rise";
    EXPECT_EQ (meter (1).pulseCount, 1u);
    // Cable 0 stays high with no step, so its activity is 0.
    EXPECT_FLOAT_EQ (meter (0).activity, 0.0f);
    EXPECT_GT (meter (1).activity, 0.0f) << "its step up from 0 V counts";
    // The newer cable is meter 1, because cables keep the order in which they were added.
    for (int j = 0; j < PatchGraph::scopePoints; ++j)
        EXPECT_FLOAT_EQ (meter (1).srcScope[(size_t) j], 10.0f);
}

// Module 0 outputs its sample index.
TEST_F (GraphFixture, FanInWithAnUnpreparedSourceAndShortBlocks)
{
    build (2);
    prepare (64);
    probes[0]->value = [] (int i) { return (float) i; };
    // A module added after preparation has no samples yet.
    auto late = std::make_unique<Probe> (2, std::vector<Port::Kind> { Port::Kind::Cv }, std::vector<Port::Kind> { Port::Kind::Cv });
    // The new module gets index 2 and has no samples yet, so its output is empty.
    const auto lateIndex = graph.addModule (std::move (late));
    ASSERT_TRUE (graph.addCable ({ lateIndex, 0, 1, 0, 0 }));
    ASSERT_TRUE (graph.addCable ({ 0, 0, 1, 0, 0 }));

    graph.process (64);
    EXPECT_FLOAT_EQ (probes[1]->lastInput[63], 63.0f) << "the empty source adds nothing";
    // The late source's cable keeps a zero peak, and its scope stays at 0.
    EXPECT_FLOAT_EQ (meter (0).dstPeak, 0.0f) << "a cable from an empty output is not metered";
    EXPECT_FLOAT_EQ (meter (0).dstScope[63], 0.0f);
    EXPECT_FLOAT_EQ (meter (1).dstPeak, 63.0f);
    for (int j = 0; j < PatchGraph::scopePoints; ++j)
        EXPECT_FLOAT_EQ (meter (1).dstScope[(size_t) j], (float) j);

    // A short block sums what it has and leaves the rest of the input silent.
    graph.process (10);
    const auto& input = graph.getModule (1)->inputs[0].buffer;
    EXPECT_FLOAT_EQ (input[9], 9.0f);
    EXPECT_FLOAT_EQ (input[10], 0.0f);
    EXPECT_FLOAT_EQ (input[63], 0.0f);
    // The scope is stretched across the 10 samples, so its last point shows sample 9.
    EXPECT_FLOAT_EQ (meter (1).dstScope[63], 9.0f) << "the scope spans the short block";
    EXPECT_FLOAT_EQ (meter (1).srcLast, 9.0f);
}

TEST_F (GraphFixture, EditsCheckTheirCablesAndSayWhatTheyDid)
{
    // Every case starts from the same two cables; each row names an edit, the
    // result it must report and the whole list it must leave.
    const std::vector<Cable> start { { 1, 0, 2, 0, 4 }, { 3, 0, 2, 0, 1 } };
    // edit returns an int; the boolean calls are cast, so true reads as 1.
    struct Case
    {
        const char* why;
        std::function<int (PatchGraph&)> edit;
        int result;
        std::vector<Cable> after;
    };
    const Case cases[] {
        { "a whole list: invalid cables and repeated endpoints are left out, order kept",
          [] (PatchGraph& g) { return g.commit ({ { 5, 1, 6, 1, 2 },      // audio to audio
                                                  { 5, 1, 6, 0, 2 },      // audio into cv
                                                  { 9, 0, 12, 0, 0 },     // no module 12
                                                  { 4, 2, 4, 0, 3 },      // pulse into its own cv input
                                                  { 5, 1, 6, 1, 0 },      // same endpoints, other colour
                                                  { 7, 0, 8, 2, 9 } }); },// colour 9 falls back
          3, { { 5, 1, 6, 1, 2 }, { 4, 2, 4, 0, 3 }, { 7, 0, 8, 2, (7 * 31 + 8 * 13 + 2) % 6 } } },
        { "an empty list clears", [] (PatchGraph& g) { return g.commit ({}); }, 0, {} },
        { "a list of nothing valid clears too", [] (PatchGraph& g) { return g.commit ({ { 0, 1, 1, 0, 0 } }); }, 0, {} },
        { "add", [] (PatchGraph& g) { return (int) g.addCable ({ 2, 2, 3, 2, 0 }); },
          1, { { 1, 0, 2, 0, 4 }, { 3, 0, 2, 0, 1 }, { 2, 2, 3, 2, 0 } } },
        { "add a cable already there", [] (PatchGraph& g) { return (int) g.addCable ({ 3, 0, 2, 0, 5 }); }, 0, start },
        { "remove", [] (PatchGraph& g) { return (int) g.removeCable ({ 1, 0, 2, 0, 0 }); }, 1, { { 3, 0, 2, 0, 1 } } },
        { "remove a missing cable", [] (PatchGraph& g) { return (int) g.removeCable ({ 1, 0, 2, 1, 0 }); }, 0, start },
        { "recolour", [] (PatchGraph& g) { return (int) g.setCableColour ({ 3, 0, 2, 0, 0 }, 5); },
          1, { { 1, 0, 2, 0, 4 }, { 3, 0, 2, 0, 5 } } },
        { "move an end, keeping the colour", [] (PatchGraph& g) { return (int) g.replaceCable ({ 1, 0, 2, 0, 0 }, { 1, 0, 6, 0, 0 }); },
          1, { { 1, 0, 6, 0, 4 }, { 3, 0, 2, 0, 1 } } },
        { "every cable of one module", [] (PatchGraph& g) { return g.removeCablesOf (2); }, 2, {} },
        { "every cable of a module with none", [] (PatchGraph& g) { return g.removeCablesOf (7); }, 0, start },
        { "only the cables of that module", [] (PatchGraph& g) { return g.removeCablesOf (3); }, 1, { { 1, 0, 2, 0, 4 } } },
    };

    // Twelve modules, so module 12 in the list is out of range.
    build (12);
    // Compares endpoints and colour in order; the whole list order matters.
    auto same = [] (const std::vector<Cable>& a, const std::vector<Cable>& b)
    {
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(), [] (const Cable& x, const Cable& y)
                           { return x.sameEndpoints (y) && x.colourSlot == y.colourSlot; });
    };
    for (const auto& c : cases)
    {
        // Every row restarts from the same two cables, so no row depends on the one before.
        ASSERT_EQ (graph.commit (start), 2);
        EXPECT_EQ (c.edit (graph), c.result) << c.why;
        EXPECT_TRUE (same (cables(), c.after)) << c.why;
    }
}

// Module 4 feeds 5 through the first list.
TEST_F (GraphFixture, AWholeListDecidesWhichModulesRun)
{
    build (6);
    prepare (8);
    probes[4]->value = [] (int) { return 2.0f; };
    ASSERT_EQ (graph.commit ({ { 4, 0, 5, 0, 0 } }), 1);
    graph.process (8);
    EXPECT_TRUE (graph.view().flags (4).active);

    // Replaced by a list that leaves module 4 out: it stops and falls silent.
    ASSERT_EQ (graph.commit ({ { 1, 0, 5, 0, 0 } }), 1);
    EXPECT_FALSE (graph.view().flags (4).active);
    EXPECT_FLOAT_EQ (probes[4]->outputs[0].buffer[0], 0.0f);
    const auto order = graph.view().processingOrder();
    EXPECT_LT (std::find (order.begin(), order.end(), 1), std::find (order.begin(), order.end(), 5));
}

// Bit p of a module's mask is set when any cable leaves its output p; cables arriving at inputs
// set no bits.
TEST_F (GraphFixture, EveryModuleLearnsWhichOfItsOutputsReachACable)
{
    build (4);
    prepare (8);
    struct Step { std::vector<Cable> cables; uint32_t masks[4]; const char* what; };
    const Step steps[] {
        { { { 0, 0, 1, 0, 0 }, { 0, 2, 2, 2, 0 }, { 3, 1, 1, 1, 0 } }, { 0b101, 0, 0, 0b010 }, "two outputs of one module, one of another" },
        { { { 0, 0, 1, 0, 0 }, { 0, 0, 2, 0, 0 } }, { 0b001, 0, 0, 0 }, "one output fanned out counts once" },
        { { { 2, 1, 2, 1, 0 } }, { 0, 0, 0b010, 0 }, "a module patched into itself uses that output" },
        { {}, { 0, 0, 0, 0 }, "an empty patch uses nothing" },
    };
    for (const auto& step : steps)
    {
        graph.commit (step.cables);
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ (probes[(size_t) m]->outputsInUse(), step.masks[m]) << step.what << ", module " << m;
    }

    // The pulse output, port 2, gives 0b100; the removal clears it again.
    graph.addCable ({ 1, 2, 3, 2, 0 });
    EXPECT_EQ (probes[1]->outputsInUse(), 0b100u);
    graph.removeLastCableFrom (1, 2);
    EXPECT_EQ (probes[1]->outputsInUse(), 0u);
}

TEST_F (GraphFixture, PagesAreWrittenWhenAModuleIsAboutToPlayOrIsPreparedWhilePlaying)
{
    build (3);
    prepare (8);
    // After preparation alone no module is active, so none is touched.
    EXPECT_EQ (probes[0]->touches, 0) << "a module nothing plays keeps its pages untouched";

    // Modules 0 and 1 start to play and are each touched once; module 2 stays unpatched.
    graph.commit ({ { 0, 0, 1, 0, 0 } });
    EXPECT_EQ (probes[0]->touches, 1);
    EXPECT_EQ (probes[1]->touches, 1);
    EXPECT_EQ (probes[2]->touches, 0);

    // Already playing: another edit touches nothing again.
    graph.commit ({ { 0, 0, 1, 0, 0 }, { 0, 1, 1, 1, 0 } });
    EXPECT_EQ (probes[0]->touches, 1);

    // After a pass, a new size prepares modules that are playing, and module 0 is touched again;
    // the idle module 2 is not.
    graph.process (8);
    prepare (16);
    EXPECT_EQ (probes[0]->touches, 2) << "a new preparation of a playing module writes its new pages";
    EXPECT_EQ (probes[2]->touches, 0);

    // Placing module 2 touches it before it has ever processed.
    graph.setPlacedHints ({ 2 });
    EXPECT_EQ (probes[2]->touches, 1) << "placing a module writes its pages";
    EXPECT_TRUE (probes[2]->touchedBeforeFirstProcess);
}

// The audio pass and a reader see either the old cable list or the whole new
// one, never part of an install: 100 sources worth 1 V against 20 worth 1000 V,
// all summed into one input, so any mixture reads as another number.
using ConcurrencyOfTheGraph = GraphFixture;

TEST_F (ConcurrencyOfTheGraph, AWholeListIsInstalledAsOneChange)
{
    // Module 0 sums either 100 one-volt sources (100) or 20 thousand-volt sources (20000). Any
    // other sum would mix the two lists.
    build (121);
    prepare (16);
    std::vector<Cable> small, large;
    for (int i = 1; i <= 100; ++i)
    {
        probes[(size_t) i]->value = [] (int) { return 1.0f; };
        small.push_back ({ i, 0, 0, 0, 0 });
    }
    for (int i = 101; i <= 120; ++i)
    {
        probes[(size_t) i]->value = [] (int) { return 1000.0f; };
        large.push_back ({ i, 0, 0, 0, 0 });
    }
    ASSERT_EQ (graph.commit (small), 100);

    std::atomic<bool> stop { false };
    std::atomic<int> passes { 0 }, mixedPasses { 0 }, mixedReads { 0 };
    std::atomic<int> sawSmall { 0 }, sawLarge { 0 };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            graph.process (16);
            // lastInput is read on the audio thread, the same thread that ran process.
            const auto sum = probes[0]->lastInput[0];
            if (sum == 100.0f)        sawSmall.fetch_add (1);
            else if (sum == 20000.0f) sawLarge.fetch_add (1);
            else                      mixedPasses.fetch_add (1);
            passes.fetch_add (1);
        }
    });
    std::thread reader ([&]
    {
        while (! stop.load())
        {
            const auto list = graph.view().cables();
            // A list counts as whole only with the size and the first and last sources of one
            // list.
            const bool whole = (list.size() == 100 && list.front().srcModule == 1 && list.back().srcModule == 100)
                            || (list.size() == 20 && list.front().srcModule == 101 && list.back().srcModule == 120);
            if (! whole)
                mixedReads.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    // Rounds alternate, starting with the large list, and every commit swaps the whole list.
    for (int round = 0; round < 60; ++round)
    {
        graph.commit (round % 2 ? small : large);
        // Let the pass hear each list before the next one replaces it.
        const auto seen = passes.load();
        // Two further passes, because the first may have begun before the commit.
        testing_support::waitUntil ([&] { return passes.load() >= seen + 2; });
    }
    stop = true;
    audio.join();
    reader.join();

    EXPECT_EQ (mixedPasses.load(), 0);
    EXPECT_EQ (mixedReads.load(), 0);
    EXPECT_GT (sawSmall.load(), 0);
    EXPECT_GT (sawLarge.load(), 0);
}

// A source whose first output tells whether the graph says a cable takes it
// (1) or not (-1). The pass must never run the cable with the mask of a list
// without it: its destination hears 1 while the cable is in, 0 while it is
// out (an unpatched input), and -1 only from a mask and cables out of step.
TEST_F (ConcurrencyOfTheGraph, TheMaskOfOutputsInUseChangesWithTheCables)
{
    // The source's value says whether its mask has bit 0 set: 1 V if so, -1 V if not.
    build (3);
    prepare (16);
    auto* source = probes[1];
    source->value = [source] (int) { return (source->outputsInUse() & 1u) != 0 ? 1.0f : -1.0f; };

    // The source stays active through its second output in both lists.
    const std::vector<Cable> with { { 1, 0, 0, 0, 0 }, { 1, 1, 2, 1, 0 } }, without { { 1, 1, 2, 1, 0 }, { 0, 0, 2, 0, 0 } };
    graph.commit (without);

    std::atomic<bool> stop { false };
    std::atomic<int> passes { 0 }, outOfStep { 0 }, heardIn { 0 }, heardOut { 0 };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            graph.process (16);
            const auto& heard = probes[0]->lastInput;
            // Skips blocks until module 0 has run and copied its input.
            if (! heard.empty())
            {
                if (heard[0] == 1.0f)       heardIn.fetch_add (1);
                else if (heard[0] == 0.0f)  heardOut.fetch_add (1);
                else                        outOfStep.fetch_add (1);
            }
            passes.fetch_add (1);
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        graph.commit (round % 2 ? without : with);
        const auto seen = passes.load();
        // After each commit, waits for at least one more pass.
        testing_support::waitUntil ([&] { return passes.load() >= seen + 1; });
    }
    stop = true;
    audio.join();
    EXPECT_GT (heardIn.load(), 0);
    EXPECT_GT (heardOut.load(), 0);
    EXPECT_EQ (outOfStep.load(), 0);
}

TEST_F (ConcurrencyOfTheGraph, PreparingDoesNotHoldTheAudioPassOff)
{
    build (2);
    std::atomic<int> passes { 0 };
    // The probe shares the passes counter, which the audio loop raises after every call to
    // process, played or not.
    auto waiting = std::make_unique<testing_support::PreparationProbe> (passes);
    auto* probe = waiting.get();
    const auto index = graph.addModule (std::move (waiting));
    // Keeps the probe running although it has no cables.
    graph.setAlwaysOn (index);
    prepare (16);

    std::atomic<bool> stop { false };
    std::atomic<int> played { 0 };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            // Only calls whose process returns true count as played.
            if (graph.process (16, [] {}, [] {}))
                played.fetch_add (1);
            passes.fetch_add (1);
        }
    });

    // Armed only now, so the preparation at 16 samples ran with it unarmed.
    probe->armed = true;
    prepare (32);
    // Waits for two played blocks after the preparation returns.
    const auto playedAfterPreparing = played.load();
    testing_support::waitUntil ([&] { return played.load() >= playedAfterPreparing + 2; });
    stop = true;
    audio.join();

    EXPECT_GE (probe->blocksWhilePreparing.load(), 3) << "the audio thread waited for the preparation";
    EXPECT_FALSE (probe->processedWhilePreparing.load()) << "a module ran while it was being prepared";
    EXPECT_GE (played.load(), playedAfterPreparing + 2) << "the pass plays again afterwards";
    // The preparation at 32 samples resized the probe's output.
    EXPECT_EQ (probe->outputs[0].buffer.size(), 32u);
}
