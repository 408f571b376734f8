/*
 * Tests the stereo mixer: four channels, each with level and pan knobs plus CV, summed, scaled by
 * master and passed through tanh, with a meter per side. BridgeRig holds each input at a constant
 * voltage and renders whole blocks into left and right vectors. Expected values come from gains
 * read off the cases: 0.2 per input volt, level knob / 10 plus 0.1 per CV volt, equal-power pan,
 * and x1.4 at master 10. NaN or infinite CV counts as 0 V.
 */
#include "modules/Bridge.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::ModuleRig;
using zorlin::Bridge;

namespace
{
// Non-finite CV values that the cases expect to be read as 0 V.
constexpr float badCv = std::numeric_limits<float>::quiet_NaN();
constexpr float infiniteCv = std::numeric_limits<float>::infinity();

// 48 kHz with 256-sample blocks.
struct BridgeRig : ModuleRig<Bridge>
{
    BridgeRig() : ModuleRig<Bridge> (48000.0, 256) {}

    std::vector<float> left, right;

    // Renders whole blocks with every input held at the given values (0 V for
    // inputs not named) and collects the stereo pair.
    void renderHeld (int numSamples, std::vector<std::pair<int, float>> held)
    {
        // Zeroes every input first, so values from an earlier call cannot leak into inputs not
        // named this time.
        for (auto& port : module->inputs)
            std::fill (port.buffer.begin(), port.buffer.end(), 0.0f);
        // The held values are constant, so buffers filled once serve every block rendered below.
        for (auto [input, value] : held)
            std::fill (module->inputs[(size_t) input].buffer.begin(), module->inputs[(size_t) input].buffer.end(), value);

        left.clear();
        right.clear();
        // Renders in blocks of at most blockSize. The last block may be shorter, and only its
        // first n output samples are kept.
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min (blockSize, numSamples - done);
            module->process (n);
            left.insert (left.end(), module->left.begin(), module->left.begin() + n);
            right.insert (right.end(), module->right.begin(), module->right.begin() + n);
        }
    }
};
} // namespace

TEST (Bridge, DefaultKnobsTurnFiveVoltsIntoTheDocumentedLevel)
{
    // Level 7, centre pan, master 7: 5 V -> 1.0 -> x0.7 x0.7071 -> x0.686 -> tanh.
    BridgeRig rig;
    rig.renderHeld (512, { { Bridge::In1, 5.0f } });

    // First and last samples agree, so the level is already settled on the first sample.
    EXPECT_NEAR (rig.left.front(), 0.32708f, 2e-5f);
    EXPECT_NEAR (rig.left.back(), 0.32708f, 2e-5f);
    EXPECT_EQ (rig.left, rig.right) << "centre pan is symmetric";
    // The meter shows 3 x RMS, and the RMS of a constant output is that output.
    EXPECT_NEAR (rig.module->meterLeft.load(), 3.0f * 0.32708f, 1e-4f);
    EXPECT_NEAR (rig.module->meterRight.load(), 3.0f * 0.32708f, 1e-4f);
}

TEST (Bridge, UnpatchedIsExactSilenceAndSidesSumOverChannels)
{
    BridgeRig rig;
    rig.renderHeld (256, {});
    // Unpatched means exactly zero, not merely quiet.
    EXPECT_EQ (testing_support::peak (rig.left), 0.0f);
    EXPECT_EQ (testing_support::peak (rig.right), 0.0f);
    EXPECT_EQ (rig.module->meterLeft.load(), 0.0f);
    EXPECT_EQ (rig.module->meterRight.load(), 0.0f);

    // Channels 3 and 4 default to level 5 at pan -0.7 / +0.7: mirror images,
    // so together they are centred, and each leans to its own side alone.
    rig.renderHeld (256, { { Bridge::In3, 1.0f } });
    const float ch3Left = rig.left.back(), ch3Right = rig.right.back();
    // Channel 3 alone at pan -0.7 leans left by more than 3:1.
    EXPECT_GT (ch3Left, 3.0f * ch3Right);
    rig.renderHeld (256, { { Bridge::In4, 1.0f } });
    // Channel 4 is the mirror image, so the two sides swap exactly.
    EXPECT_FLOAT_EQ (rig.right.back(), ch3Left);
    EXPECT_FLOAT_EQ (rig.left.back(), ch3Right);
    rig.renderHeld (256, { { Bridge::In3, 1.0f }, { Bridge::In4, 1.0f } });
    // Both channels together give equal sides.
    EXPECT_FLOAT_EQ (rig.left.back(), rig.right.back());
}

TEST (Bridge, PanLawIsEqualPowerFromKnobAndCv)
{
    // Small signal at master 10 keeps the tanh stage linear to 1e-4, so the
    // output over (input x 0.2 x 1.4) is the channel's gain on each side.
    struct Case { float knob, cv, left, right; const char* why; };
    // Gains are cos and sin of (pan + 1) x 45 degrees: pan -0.5 gives 22.5 degrees, so 0.9239 left
    // and 0.3827 right. CV adds 0.2 per volt, and the sum stops at +-1.
    const Case cases[] {
        { -1.0f,  0.0f,  1.0f,       0.0f,       "hard left" },
        {  1.0f,  0.0f,  0.0f,       1.0f,       "hard right" },
        {  0.0f,  0.0f,  0.7071068f, 0.7071068f, "centre: -3 dB each side" },
        { -0.5f,  0.0f,  0.9238795f, 0.3826834f, "half left" },
        {  0.0f,  5.0f,  0.0f,       1.0f,       "+5 V of CV is a full swing right" },
        {  0.0f,  20.0f, 0.0f,       1.0f,       "CV beyond 10 V stays hard right" },
        { -1.0f,  5.0f,  0.7071068f, 0.7071068f, "CV and knob add" },
        {  0.0f, -2.5f,  0.9238795f, 0.3826834f, "CV scales 0.2 per volt" },
        {  0.5f,  badCv,   0.3826834f, 0.9238795f, "NaN CV counts as 0 V" },
    };

    for (const auto& c : cases)
    {
        BridgeRig rig;
        rig.set ("out.lev1", 10.0f);
        rig.set ("out.master", 10.0f);
        rig.set ("out.pan1", c.knob);
        rig.renderHeld (256, { { Bridge::In1, 0.05f }, { Bridge::Pan1, c.cv } });

        // 0.05 V x 0.2 per volt x 1.4 at master 10, with level 10 at unity gain.
        const float unit = 0.05f * 0.2f * 1.4f;
        const float l = rig.left.back() / unit, r = rig.right.back() / unit;
        EXPECT_NEAR (l, c.left, 2e-4f) << c.why;
        EXPECT_NEAR (r, c.right, 2e-4f) << c.why;
        // cos^2 + sin^2 = 1 at every pan.
        EXPECT_NEAR (l * l + r * r, 1.0f, 4e-4f) << c.why << ": power stays constant";
    }
}

TEST (Bridge, LevelCvAddsToTheKnobAndIsClamped)
{
    struct Case { float knob, cv, gain; const char* why; };
    // Gain = knob / 10 + 0.1 x CV, clamped to 0..1. For example, 0.3 - 0.5 = -0.2 gives 0, and 0.8
    // + 0.4 = 1.2 gives 1.
    const Case cases[] {
        {  0.0f,  10.0f, 1.0f, "CV alone opens fully" },
        { 10.0f, -10.0f, 0.0f, "negative CV closes the knob" },
        {  0.0f,  20.0f, 1.0f, "+20 V counts as +10 V" },
        {  0.0f,   5.0f, 0.5f, "0.1 per volt" },
        {  3.0f,  -5.0f, 0.0f, "a negative sum is silence, not inversion" },
        {  5.0f,   badCv,  0.5f, "NaN CV is 0 V" },
        {  5.0f,   infiniteCv,  0.5f, "infinite CV is 0 V" },
        {  8.0f,   4.0f, 1.0f, "sum limited to full level" },
    };

    for (const auto& c : cases)
    {
        BridgeRig rig;
        rig.set ("out.lev1", c.knob);
        rig.set ("out.master", 10.0f);
        // Hard right, so the right side carries the whole channel gain and the left side nothing.
        rig.set ("out.pan1", 1.0f);
        rig.renderHeld (256, { { Bridge::In1, 0.05f }, { Bridge::Level1, c.cv } });

        EXPECT_NEAR (rig.right.back() / (0.05f * 0.2f * 1.4f), c.gain, 2e-4f) << c.why;
        EXPECT_NEAR (rig.left.back(), 0.0f, 1e-8f) << c.why << ": hard right leaks nothing audible left";
    }
}

TEST (Bridge, MasterScalesAndSaturates)
{
    BridgeRig rig;
    rig.set ("out.master", 0.0f);
    // Master 0 silences loud inputs on both sides and in the meter.
    rig.renderHeld (256, { { Bridge::In1, 5.0f }, { Bridge::In2, -5.0f }, { Bridge::In3, 5.0f } });
    EXPECT_EQ (testing_support::peak (rig.left), 0.0f) << "master 0 is silence";
    EXPECT_EQ (testing_support::peak (rig.right), 0.0f);
    EXPECT_EQ (rig.module->meterLeft.load(), 0.0f);

    // Master 10 with all four channels loud drives the sum far into tanh.
    for (int ch = 1; ch <= 4; ++ch)
        rig.set ("out.lev" + juce::String (ch), 10.0f);
    rig.set ("out.master", 10.0f);

    // A +-5 V sine, copied half by half into all four inputs across two 256-sample blocks.
    std::vector<float> loud (512);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = 5.0f * std::sin (0.05f * (float) i);
    float highest = 0.0f;
    for (int block = 0; block < 2; ++block)
    {
        for (int ch = 0; ch < 4; ++ch)
            std::copy (loud.begin() + block * 256, loud.begin() + block * 256 + 256, rig.module->inputs[(size_t) ch].buffer.begin());
        rig.module->process (256);
        for (int i = 0; i < 256; ++i)
        {
            // tanh bounds every sample to 1 in magnitude.
            EXPECT_LE (std::abs (rig.module->left[(size_t) i]), 1.0f);
            EXPECT_LE (std::abs (rig.module->right[(size_t) i]), 1.0f);
            highest = std::max (highest, std::abs (rig.module->left[(size_t) i]));
        }
    }
    EXPECT_GT (highest, 0.99f) << "the sum of four full channels saturates towards 1";
}

TEST (Bridge, MetersShowThreeTimesTheRms)
{
    struct Case { float volts; float meter; const char* why; };
    // Meter = 3 x RMS, capped at 1. For example, 0.5 V gives tanh(0.14) = 0.139, which reads
    // 0.417.
    const Case cases[] {
        // Hard left at level 10, master 10: out = tanh(0.2 v x 1.4).
        { 0.5f,  3.0f * std::tanh (0.14f), "quiet DC: 3 x rms" },
        { 1.24f, 1.0f,                     "saturated value 0.3347 >= 1/3 is a full meter" },
        { -0.5f, 3.0f * std::tanh (0.14f), "rms is sign-blind" },
        { badCv,   1.0f,                     "a NaN signal shows a full meter" },
    };

    for (const auto& c : cases)
    {
        BridgeRig rig;
        rig.set ("out.lev1", 10.0f);
        rig.set ("out.master", 10.0f);
        rig.set ("out.pan1", -1.0f);
        rig.renderHeld (256, { { Bridge::In1, c.volts } });
        EXPECT_NEAR (rig.module->meterLeft.load(), c.meter, 1e-4f) << c.why;
        // The right meter is checked only for finite inputs.
        if (std::isfinite (c.volts))
            EXPECT_EQ (rig.module->meterRight.load(), 0.0f) << c.why;
    }

    // An empty block writes nothing: buffers and meters keep the last block.
    BridgeRig rig;
    rig.renderHeld (256, { { Bridge::In1, 5.0f } });
    const auto before = rig.module->left;
    const float meter = rig.module->meterLeft.load();
    std::fill (rig.module->inputs[0].buffer.begin(), rig.module->inputs[0].buffer.end(), 0.0f);
    // process(0) must leave the output buffers and meters as they were.
    rig.module->process (0);
    EXPECT_EQ (rig.module->left, before);
    EXPECT_EQ (rig.module->meterLeft.load(), meter);
}
