/*
 * Drives a ContactPlate through a 48 kHz rig, standing in for touches by writing the module's
 * touch fields directly, then rendering blocks and reading the pitch, pulse and pressure outputs.
 * Plate's press and release set those fields before a render, and the next render reacts to them.
 * settleTime measures how long a lagged output takes to move toward its target. The last test
 * checks the ids, names and ranges of the parameters the host registers.
 */
#include "modules/ContactPlate.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using zorlin::ContactPlate;

namespace
{
// Each Plate owns its own module, so no state carries from one case to the next; block is passed
// on as the rig's block size, which the gate test shows decides the gap length.
struct Plate : testing_support::ModuleRig<ContactPlate>
{
    explicit Plate (int block = 512, const char* key = "kbd") : ModuleRig (48000.0, block, juce::String (key)) {}

    // Sets pad, pressure and gate together and raises touchRetrigger, so calling it again while
    // still held looks to the module like sliding to a new pad.
    void press (int pad, float pressure)
    {
        module->touchKey = pad;
        module->touchPressure = pressure;
        module->touchGate = true;
        module->touchRetrigger = true;
    }

    // Leaves touchKey and touchRetrigger as press set them, so the pitch stays on the last pad.
    void release()
    {
        module->touchGate = false;
        module->touchPressure = 0.0f;
    }
};

// Samples until v first comes within `fraction` of the way from v[0] to target.
size_t settleTime (const std::vector<float>& v, float from, float target, float fraction)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs (v[i] - from) >= std::abs (target - from) * fraction)
            return i;
    return v.size();
}
} // namespace

TEST (ContactPlate, PadAndTransposeGivePitch)
{
    struct Case { int pad, transpose; float volts; };
    // The cases fit (pad + transpose) x 0.1 V: (14 + 24) x 0.1 = 3.8 and (5 - 12) x 0.1 = -0.7.
    for (auto c : { Case { 0, 0, 0.0f }, Case { 14, 24, 3.8f }, Case { 5, -12, -0.7f }, Case { 7, 0, 0.7f } })
    {
        Plate p;
        p.set ("kbd.glide", 0.0f);
        p.set ("kbd.transpose", (float) c.transpose);
        p.press (c.pad, 0.5f);
        const auto out = p.render (512);
        EXPECT_NEAR (out[ContactPlate::OutPitch][0], c.volts, 1e-6f) << "no glide: the first sample is there";
        EXPECT_NEAR (out[ContactPlate::OutPitch][511], c.volts, 1e-6f);
    }
}

TEST (ContactPlate, GlideTakesAboutTheKnobsTime)
{
    // A one-pole lag with a quarter of the knob as time constant: 98 % of
    // the way after the knob's time.
    for (float glide : { 0.05f, 0.2f, 0.5f })
    {
        Plate p;
        p.set ("kbd.glide", glide);
        p.press (10, 1.0f);
        const auto out = p.render (30000);
        // Pad 10 gives 1 V, the target here; with a time constant of glide / 4, 98 % takes ln 50 =
        // 3.91 time constants, 0.978 x glide, so 48.9 ms at glide 0.05.
        const auto t98 = (double) settleTime (out[ContactPlate::OutPitch], 0.0f, 1.0f, 0.98f) / 48000.0;
        EXPECT_NEAR (t98, glide * 0.978, glide * 0.02) << "glide " << glide;
        EXPECT_GT (out[ContactPlate::OutPitch][0], 0.0f);
    }
}

TEST (ContactPlate, NewTouchDipsTheGate)
{
    struct Case { int block; int gap; };
    // Gap length in samples for each block size: 32 at 512 and at 128, but 16 at 64.
    for (auto c : { Case { 512, 32 }, Case { 128, 32 }, Case { 64, 16 } })
    {
        Plate p (c.block);
        p.press (3, 0.5f);
        auto out = p.render (c.block)[ContactPlate::OutPulse];
        for (int i = 0; i < c.block; ++i)
            ASSERT_EQ (out[(size_t) i], i < c.gap ? 0.0f : 10.0f) << c.block << " at " << i;

        // Holding: no gap. Sliding to another pad: a new gap.
        out = p.render (c.block)[ContactPlate::OutPulse];
        EXPECT_EQ (out[0], 10.0f);
        // Pressing again with the gate still set raises touchRetrigger, which is what a slide
        // looks like to the module.
        p.press (4, 0.5f);
        out = p.render (c.block)[ContactPlate::OutPulse];
        EXPECT_EQ (out[(size_t) c.gap - 1], 0.0f);
        EXPECT_EQ (out[(size_t) c.gap], 10.0f);
    }

    // A tap that starts and ends between two blocks still sounds: high from
    // the gap to the middle of the block.
    Plate p (512);
    p.press (0, 0.5f);
    p.release();
    // The gate is already false when the block starts, yet the retrigger alone gives a pulse from
    // sample 32 up to 255, half of the 512 block.
    const auto out = p.render (512)[ContactPlate::OutPulse];
    EXPECT_EQ (out[31], 0.0f);
    EXPECT_EQ (out[32], 10.0f);
    EXPECT_EQ (out[255], 10.0f);
    EXPECT_EQ (out[256], 0.0f);
    EXPECT_EQ (p.render (512)[ContactPlate::OutPulse][0], 0.0f);
}

TEST (ContactPlate, PressureIsSmoothedAndFallsAfterRelease)
{
    Plate p;
    p.press (9, 0.8f);
    auto out = p.render (4800);
    const auto& press = out[ContactPlate::OutPress];

    // 0.002 per sample: 63 % of the way after about 500 samples (10 ms).
    const auto t63 = settleTime (press, 0.0f, 8.0f, 1.0f - std::exp (-1.0f));
    EXPECT_NEAR ((double) t63, 499.5, 2.0);
    EXPECT_NEAR (press.back(), 8.0f, 0.01f);
    EXPECT_EQ (p.module->lamp.load(), 1.0f);

    p.release();
    out = p.render (4800);
    EXPECT_LT (out[ContactPlate::OutPress][0], 8.0f);
    EXPECT_GT (out[ContactPlate::OutPress][0], 7.9f) << "no jump to zero";
    // The same smoothing carries the fall: 4800 samples is 9.6 time constants, so 8 V decays to
    // well under 0.01 V.
    EXPECT_LT (out[ContactPlate::OutPress].back(), 0.01f);
    EXPECT_NEAR (out[ContactPlate::OutPitch].back(), 0.9f, 1e-5f) << "pitch stays on the last pad";
    EXPECT_EQ (out[ContactPlate::OutPulse].back(), 0.0f);
    EXPECT_EQ (p.module->lamp.load(), 0.0f);
}

TEST (ContactPlate, PrepareRestartsTheGlideFromZero)
{
    Plate p;
    p.set ("kbd.glide", 0.1f);
    p.press (12, 0.5f);
    // One second at glide 0.1 leaves pad 12's 1.2 V; the first sample after prepare is under 0.1
    // V, so prepare puts the lag back to 0 rather than to the last pitch.
    p.render (48000);
    p.module->prepare (48000.0, 512);
    const auto out = p.render (64);
    EXPECT_LT (out[ContactPlate::OutPitch][0], 0.1f);
}

TEST (ContactPlate, ParameterIdsAndNames)
{
    testing_support::ParameterHost host;
    struct Case { const char* id; const char* name; };
    // An id without a number is plate A; the number picks the letter, so 3 gives C and 12 gives L.
    for (auto c : { Case { "kbd.transpose", "Contact Plate A Transpose" }, Case { "kbd3.glide", "Contact Plate C Glide" },
                    Case { "kbd12.glide", "Contact Plate L Glide" } })
    {
        auto* param = host.state.getParameter (c.id);
        ASSERT_NE (param, nullptr) << c.id;
        EXPECT_EQ (param->getName (100), juce::String (c.name));
    }

    auto* transpose = dynamic_cast<juce::AudioParameterInt*> (host.state.getParameter ("kbd5.transpose"));
    ASSERT_NE (transpose, nullptr);
    EXPECT_EQ (transpose->getRange().getStart(), -24);
    EXPECT_EQ (transpose->getRange().getEnd(), 24);
    auto* glide = dynamic_cast<juce::AudioParameterFloat*> (host.state.getParameter ("kbd5.glide"));
    ASSERT_NE (glide, nullptr);
    EXPECT_FLOAT_EQ (glide->get(), 0.02f);
    EXPECT_FLOAT_EQ (glide->range.end, 0.5f);
    EXPECT_FLOAT_EQ (glide->range.skew, 1.0f);
}
