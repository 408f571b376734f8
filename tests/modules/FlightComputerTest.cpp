/*
 * Exercises FlightComputer instance "prgA" through a ModuleRig. It covers the forward and
 * ping-pong step orders, the random order's fixed generator and its avoidance of repeats, and the
 * internal clock's pulse timing. It also checks a coinciding input edge and internal step,
 * selectSlot, what prepare resets, and parameter ids. The helper advance renders one block per
 * step with a pulse on the advance input and records currentSlot after each block. pulses finds
 * rising edges and their widths on the change output.
 */
#include "modules/FlightComputer.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using zorlin::FlightComputer;

namespace
{
struct Computer : testing_support::ModuleRig<FlightComputer>
{
    // The default 64-sample block matches the i % 64 pattern in advance, so each rendered block
    // carries exactly one pulse.
    explicit Computer (double rate = 48000.0, int block = 64) : ModuleRig (rate, block, juce::String ("prgA")) {}

    // One advance pulse per block; the slot after each.
    std::vector<int> advance (int steps)
    {
        std::vector<int> slots;
        for (int s = 0; s < steps; ++s)
        {
            // The advance input is held at 10 on samples 8..15 of each 64, giving one rising edge
            // per block and 0 on every other input.
            render (blockSize, [] (int input, int i) { return input == FlightComputer::InAdvance && i % 64 >= 8 && i % 64 < 16 ? 10.0f : 0.0f; });
            slots.push_back (module->currentSlot.load());
        }
        return slots;
    }

    // This stores straight into the parameter's raw atomic, so the module sees a value such as 2.4
    // exactly as written.
    void slotsRaw (float v) { host.state.getRawParameterValue ("prgA.slots")->store (v); }
};

// Rising edges of a pulse output and their widths.
struct Pulses
{
    // starts holds the sample indices of rising edges; widths holds each pulse's length in
    // samples.
    std::vector<size_t> starts, widths;
};

Pulses pulses (const std::vector<float>& v)
{
    Pulses p;
    for (size_t i = 0; i < v.size(); ++i)
    {
        // A sample above 2.5 whose predecessor is at or below 2.5 (or which is first) starts a
        // pulse.
        if (v[i] > 2.5f && (i == 0 || v[i - 1] <= 2.5f))
            p.starts.push_back (i);
        // The last high sample closes the pulse. Samples 10..13 high give start 10 and width 13 +
        // 1 - 10 = 4.
        if (v[i] > 2.5f && (i + 1 == v.size() || v[i + 1] <= 2.5f) && ! p.starts.empty())
            p.widths.push_back (i + 1 - p.starts.back());
    }
    return p;
}
} // namespace

TEST (FlightComputer, OrdersStepThroughTheSlots)
{
    struct Case { int order; float slots; std::vector<int> expected; const char* why; };
    // Ping-pong does not repeat the end slots: with 4 slots it runs 3, 2, 1, 0, 1 rather than 3,
    // 3, 2.
    const Case cases[] {
        { FlightComputer::Forward,  8.0f, { 1, 2, 3, 4, 5, 6, 7, 0, 1 }, "forward wraps" },
        { FlightComputer::Forward,  2.4f, { 1, 0, 1, 0 }, "2.4 slots count as 2" },
        { FlightComputer::Forward,  7.6f, { 1, 2, 3, 4, 5, 6, 7, 0 }, "7.6 slots count as 8" },
        { FlightComputer::PingPong, 4.0f, { 1, 2, 3, 2, 1, 0, 1, 2, 3, 2 }, "turns at both ends" },
        { FlightComputer::PingPong, 2.0f, { 1, 0, 1, 0 }, "two slots alternate" },
    };

    for (const auto& c : cases)
    {
        Computer fc;
        fc.set ("prgA.order", (float) c.order);
        fc.slotsRaw (c.slots);
        EXPECT_EQ (fc.advance ((int) c.expected.size()), c.expected) << c.why;
        // Each advance pulse must count as exactly one change.
        EXPECT_EQ (fc.module->changeCount.load(), (int) c.expected.size()) << c.why;
    }
}

TEST (FlightComputer, RandomFollowsItsGeneratorAndAvoidsRepeats)
{
    // The generator is fixed (xorshift64 from the golden-ratio seed), so the
    // sequence is too; a repeat is redrawn up to eight draws in all.
    auto reference = [] (int count, int steps)
    {
        uint64_t x = 0x9E3779B97F4A7C15ull;
        int slot = 0;
        std::vector<int> out;
        for (int s = 0; s < steps; ++s)
        {
            // next starts at the current slot, so if all eight draws repeat it, the slot stays
            // put.
            int next = slot;
            for (int d = 0; d < 8; ++d)
            {
                // The xorshift64 step with shifts 13, 7 and 17; the slot is the state modulo
                // count.
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                next = (int) (x % (uint64_t) count);
                if (next != slot)
                    break;
            }
            slot = next;
            out.push_back (slot);
        }
        return out;
    };

    for (int count : { 2, 5, 8 })
    {
        Computer fc;
        fc.set ("prgA.order", (float) FlightComputer::Random);
        fc.set ("prgA.slots", (float) count);
        const auto seq = fc.advance (200);
        EXPECT_EQ (seq, reference (count, 200)) << count << " slots";

        int repeats = 0;
        for (size_t i = 1; i < seq.size(); ++i)
        {
            repeats += seq[i] == seq[i - 1] ? 1 : 0;
            ASSERT_GE (seq[i], 0);
            ASSERT_LT (seq[i], count);
        }
        // Over 199 transitions, at most two may keep the same slot.
        EXPECT_LE (repeats, 2) << "a repeat needs eight equal draws in a row";
    }
}

TEST (FlightComputer, InternalRateGivesFourMillisecondPulses)
{
    // With rate 4 the step period is 0.25 s, or 12000 samples at 48 kHz. 200 blocks of 512 samples
    // give 102400 samples, about 2.13 s, so eight steps.
    Computer fc (48000.0, 512);
    fc.set ("prgA.run", 1.0f);
    fc.set ("prgA.rate", 4.0f);

    std::vector<float> chg;
    for (int b = 0; b < 200; ++b)
    {
        const auto out = fc.render (512)[FlightComputer::OutChange];
        chg.insert (chg.end(), out.begin(), out.end());
    }

    const auto p = pulses (chg);
    ASSERT_EQ (p.starts.size(), 8u) << "0.25 s apart in 2.13 s";
    for (size_t k = 0; k < p.starts.size(); ++k)
    {
        // The k-th pulse starts within one sample of 12000·(k+1) − 1: 11999, 23999, and so on.
        EXPECT_NEAR ((double) p.starts[k], 12000.0 * (double) (k + 1) - 1.0, 1.0) << k;
        // 4 ms at 48 kHz is 0.004 × 48000 = 192 samples.
        EXPECT_EQ (p.widths[k], 192u) << "4 ms at 48 kHz";
    }
    EXPECT_EQ (fc.module->currentSlot.load(), 0) << "eight steps of eight slots come round";
    EXPECT_EQ (fc.module->changeCount.load(), 8);
}

TEST (FlightComputer, InputEdgeAndInternalStepOnOneSampleAdvanceOnce)
{
    // At 32768 Hz a 2 Hz rate adds exactly 2^-14 per sample: the internal step
    // falls on sample 16383.
    struct Case { int edgeAt; int changes; };
    // With the edge on sample 16383 it coincides with the internal step and only one change is
    // counted. At 16000 the two are separate and give two changes.
    for (auto c : { Case { 16383, 1 }, Case { 16000, 2 } })
    {
        Computer fc (32768.0, 512);
        fc.set ("prgA.run", 1.0f);
        fc.set ("prgA.rate", 2.0f);
        fc.render (16384 + 512, [&] (int, int i) { return i >= c.edgeAt && i < c.edgeAt + 10 ? 10.0f : 0.0f; });
        EXPECT_EQ (fc.module->changeCount.load(), c.changes) << c.edgeAt;
    }
}

TEST (FlightComputer, SelectSlotPublishesAndPulses)
{
    struct Case { float slots; int program; int slot; };
    // The program is clamped into 0..slots−1 rather than wrapped: 12 with 8 slots gives 7, not 4,
    // and −5 gives 0.
    for (auto c : { Case { 8.0f, 12, 7 }, Case { 2.0f, 3, 1 }, Case { 4.0f, -5, 0 }, Case { 4.0f, 2, 2 } })
    {
        Computer fc (48000.0, 512);
        fc.set ("prgA.slots", c.slots);
        fc.render (512);
        fc.module->selectSlot (c.program);
        EXPECT_EQ (fc.module->currentSlot.load(), c.slot);
        EXPECT_EQ (fc.module->changeCount.load(), 1);

        const auto chg = fc.render (512)[FlightComputer::OutChange];
        const auto p = pulses (chg);
        ASSERT_EQ (p.starts.size(), 1u);
        // The change pulse starts on the first sample of the block after the selection and is the
        // same 192 samples wide.
        EXPECT_EQ (p.starts[0], 0u);
        EXPECT_EQ (p.widths[0], 192u);
    }

    // Forward stepping goes on from the selected slot.
    Computer fc;
    fc.module->selectSlot (5);
    // From slot 5 of the default 8, forward stepping gives 6, 7 and then wraps to 0.
    EXPECT_EQ (fc.advance (3), (std::vector<int> { 6, 7, 0 }));
}

TEST (FlightComputer, PrepareRestartsTheSequenceButKeepsTheCounters)
{
    Computer fc;
    fc.advance (3);
    // shownSlot is set by hand so the check below can tell whether prepare touched it.
    fc.module->shownSlot = 2;
    fc.module->prepare (48000.0, 64);
    EXPECT_EQ (fc.module->currentSlot.load(), 3);
    EXPECT_EQ (fc.module->changeCount.load(), 3);
    EXPECT_EQ (fc.module->shownSlot.load(), 2);
    // currentSlot still reads 3 after prepare, yet the next step gives 1, so prepare resets the
    // internal sequence position without republishing the slot.
    EXPECT_EQ (fc.advance (1), (std::vector<int> { 1 })) << "counting starts again from slot 0";
}

TEST (FlightComputer, ParameterIdsAndNames)
{
    testing_support::ParameterHost host;
    struct Case { const char* id; const char* name; float def; };
    for (auto c : { Case { "prgA.rate", "Flight Computer A Rate", 0.25f }, Case { "prgB.run", "Flight Computer B Run", 0.0f },
                    Case { "prgC.order", "Flight Computer C Order", 0.0f }, Case { "prgD.slots", "Flight Computer D Slots", 8.0f },
                    Case { "prgX.morph", "Flight Computer X Morph Time", 4.0f } })
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (host.state.getParameter (c.id));
        ASSERT_NE (param, nullptr) << c.id;
        EXPECT_EQ (param->getName (100), juce::String (c.name));
        // The default is stored normalised and converted back to plain units for comparison.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), c.def) << c.id;
    }

    auto* slots = dynamic_cast<juce::AudioParameterFloat*> (host.state.getParameter ("prgA.slots"));
    // An interval of 1 snaps the slot count to whole numbers through this parameter.
    EXPECT_EQ (slots->range.interval, 1.0f);
    auto* rate = dynamic_cast<juce::AudioParameterFloat*> (host.state.getParameter ("prgA.rate"));
    EXPECT_NEAR (rate->range.convertTo0to1 (0.25f), 0.5f, 1e-5f) << "the centre sits mid-travel";
    auto* order = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("prgA.order"));
    EXPECT_EQ (order->choices, (juce::StringArray { "FORWARD", "PING-PONG", "RANDOM" }));
}
