// Channels whose outputs reach no cable: their lamps read as if everything
// were computed, and one that comes back into use starts from the state a
// fresh preparation gives.

#include "modules/IrisGate.h"
#include "modules/Prism.h"
#include "modules/Rozezir.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::ModuleRig;

namespace
{
// A port's block as a vector, for the measuring helpers.
std::vector<float> samplesOf (const zorlin::PortBuffer& b) { return { b.begin(), b.end() }; }

float sine (int i, double hz, double volts)
{
    return (float) (volts * std::sin (2.0 * 3.14159265358979 * hz * (double) i / 48000.0));
}

// Renders both rigs block by block with the same inputs and compares what
// read(module) publishes after every block.
template <typename T, typename Feed, typename Read>
int firstLampDifference (ModuleRig<T>& full, ModuleRig<T>& one, int blocks, Feed&& feed, Read&& read)
{
    for (int b = 0; b < blocks; ++b)
    {
        for (auto* rig : { &full, &one })
        {
            for (size_t in = 0; in < rig->module->inputs.size(); ++in)
                for (int k = 0; k < rig->blockSize; ++k)
                    rig->module->inputs[in].buffer[(size_t) k] = feed ((int) in, b * rig->blockSize + k);
            rig->module->process (rig->blockSize);
        }
        for (int c = 0; c < (int) read (*full.module).size(); ++c)
            if (read (*full.module)[(size_t) c] != read (*one.module)[(size_t) c])
                return b;
    }
    return -1;
}
} // namespace

TEST (UnpatchedChannels, LampsReadTheSameAsWhenEveryChannelIsComputed)
{
    // Denormals flushed, as on the audio thread, so a silent filter's
    // integrators come to rest at zero.
    const juce::ScopedNoDenormals noDenormals;
    // Only channel 1 is patched; the others get input and CV of their own,
    // then fall silent half-way, so their lamps light up, move and ring down.
    auto feed = [] (int input, int i)
    {
        if (i > 24000 && input % 3 != 0)
            return 0.0f;
        return input < 4 ? sine (i, 110.0 * (1 + input), 4.0) : 3.0f + sine (i, 1.3 + input, 4.0);
    };

    // What the panel's lamps read, one per channel.
    auto levels = [] (auto& m)
    {
        std::vector<float> v;
        for (auto& l : m.levels)
            v.push_back (l.load());
        return v;
    };

    {
        ModuleRig<zorlin::Prism> full (48000.0, 64, "fltA"), one (48000.0, 64, "fltA");
        one.module->setOutputsInUse (1u << zorlin::Prism::Out1);
        EXPECT_EQ (firstLampDifference (full, one, 1500, feed, levels), -1) << "Prism";
    }
    {
        // Gate 1 patched and moving; gate 2 held open a little by a steady
        // 2 V, gate 3 swept and then left on its knob, gate 4 dark. Once the
        // cells of 2 and 3 come to rest, those channels are left out and
        // their lamps must still read what they did.
        auto gateFeed = [] (int input, int i)
        {
            using G = zorlin::IrisGate;
            if (input < G::Cv1)
                return sine (i, 110.0 * (1 + input), 4.0);
            if (input == G::Cv1)
                return 5.0f + sine (i, 1.3, 5.0);
            if (input == G::Cv2)
                return 2.0f;
            if (input == G::Cv3)
                return i < 24000 ? sine (i, 2.1, 6.0) : 0.0f;
            return 0.0f;
        };
        ModuleRig<zorlin::IrisGate> full (48000.0, 64, "lpgA"), one (48000.0, 64, "lpgA");
        full.set ("lpgA3.level", 5.0f);
        one.set ("lpgA3.level", 5.0f);
        one.module->setOutputsInUse (1u << zorlin::IrisGate::Out1);
        EXPECT_EQ (firstLampDifference (full, one, 8000, gateFeed, levels), -1) << "Iris Gate";
        // Both at rest on their targets (the slow cell stops a hair short,
        // where its step rounds away), so the lone-channel path served them.
        EXPECT_NEAR (one.module->levels[1].load(), 0.2f, 1.0e-3f);
        EXPECT_NEAR (one.module->levels[2].load(), 0.5f, 1.0e-3f);
    }
}

TEST (UnpatchedChannels, AChannelBackInUseStartsFromAFreshPreparation)
{
    // Channel B (or 2) is patched and rings with a signal, is unpatched for a
    // while, then patched again: from then on it must carry what a freshly
    // prepared module carries for the same input, and while it is out its
    // output holds zeros, so nothing stale is ever read from it.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<zorlin::Module> (testing_support::ParameterHost&)> make;
        int output;
        std::vector<int> fedInputs;
    };
    testing_support::ParameterHost host;
    host.set ("lpgA2.mode", (float) zorlin::IrisGate::Filter);
    const Case cases[] {
        { "Rozezir", [] (auto& h) { return std::make_unique<zorlin::Rozezir> (h.state, "casA"); }, zorlin::Rozezir::OutB,
          { zorlin::Rozezir::InB, zorlin::Rozezir::CutoffB } },
        { "Iris Gate", [] (auto& h) { return std::make_unique<zorlin::IrisGate> (h.state, "lpgA"); }, zorlin::IrisGate::Out2,
          { zorlin::IrisGate::In2 } },
    };

    constexpr int block = 64;
    for (const auto& c : cases)
    {
        auto module = c.make (host);
        auto fresh = c.make (host);
        module->prepare (48000.0, block);
        fresh->prepare (48000.0, block);

        auto feed = [&] (zorlin::Module& m, int i)
        {
            for (auto& port : m.inputs)
                std::fill (port.buffer.begin(), port.buffer.end(), 0.0f);
            for (auto in : c.fedInputs)
                for (int k = 0; k < block; ++k)
                    m.inputs[(size_t) in].buffer[(size_t) k] = sine (i + k, in == c.fedInputs[0] ? 220.0 : 2.0, 4.0);
        };

        const uint32_t patched = 1u << c.output;
        module->setOutputsInUse (patched);
        int i = 0;
        for (int b = 0; b < 100; ++b, i += block)
        {
            feed (*module, i);
            module->process (block);
        }
        ASSERT_GT (testing_support::peak (samplesOf (module->outputs[(size_t) c.output].buffer)), 0.01f) << c.name << " rings";

        module->setOutputsInUse (0);
        for (int b = 0; b < 20; ++b, i += block)
        {
            feed (*module, i);
            module->process (block);
            EXPECT_EQ (testing_support::peak (samplesOf (module->outputs[(size_t) c.output].buffer)), 0.0f) << c.name << " left out";
        }

        module->setOutputsInUse (patched);
        fresh->setOutputsInUse (patched);
        int differences = 0;
        for (int b = 0; b < 50; ++b, i += block)
        {
            feed (*module, i);
            feed (*fresh, i);
            module->process (block);
            fresh->process (block);
            for (int k = 0; k < block; ++k)
                differences += module->outputs[(size_t) c.output].buffer[(size_t) k]
                               != fresh->outputs[(size_t) c.output].buffer[(size_t) k];
        }
        EXPECT_EQ (differences, 0) << c.name;
    }
}
