/*
 * Checks the processor's per-module settings calls, ownerKeyForParam, captureModule and
 * applyModule, against the registry's keys, ids and tables. Every formed id must be owned by the
 * key that formed it, and a fresh capture must equal the table defaults exactly. Knobs set to
 * short decimals on skewed ranges must read back that decimal. Random positions must read back
 * within range and within a few float steps. applyModule must ignore ids of other modules and
 * values that are not finite.
 */
#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Which module owns a parameter decides what a module's settings are; what
// captureModule reads back is what a preset file and the clipboard write:
// the value the knob was set to, not the float noise of its position.

TEST (ModuleSettings, EveryParameterIsOwnedByTheKeyThatFormedIt)
{
    ZorlinProcessor p;
    int checked = 0;
    for (const auto& type : zorlin::moduleTypes())
        for (int i = 0; i < type.instances; ++i)
        {
            const auto key = type.instanceKey (i);
            // Keys hold only letters and digits, so a key never contains the dot in front of a row
            // name.
            EXPECT_TRUE (key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) << key;
            for (const auto& id : type.parameterIds (i))
            {
                ++checked;
                // A prefix is not enough to decide ownership: osc1 is a prefix of osc10.coarse, so
                // the owner must be exactly the key that formed the id.
                EXPECT_EQ (p.ownerKeyForParam (id), key) << id;
            }
        }
    // Equal counts show that the formed ids cover the whole parameter layout.
    EXPECT_EQ (checked, p.getParameters().size());
}

TEST (ModuleSettings, AFreshModuleReadsItsTableDefaultsExactly)
{
    ZorlinProcessor p;
    for (const auto& type : zorlin::moduleTypes())
    {
        const auto key = type.instanceKey (0);
        std::vector<float> defaults;
        // Runs are walked in layout order, the order a capture uses. defaultFor takes the channel,
        // so each channel's own default is expected.
        for (int run = 0; run < (int) type.layoutSteps.size(); ++run)
            type.forEachParameter (run, [&] (const zorlin::ParamSpec& entry, int channel, int) { defaults.push_back (entry.defaultFor (channel)); });

        const auto captured = p.captureModule (key);
        ASSERT_EQ (captured.size(), defaults.size()) << key;
        for (size_t i = 0; i < captured.size(); ++i)
            EXPECT_EQ (captured[i].second, defaults[i]) << key << captured[i].first;
    }
}

TEST (ModuleSettings, KnobsSetToShortDecimalsReadThemBack)
{
    // A parameter id and the short decimal to set it to.
    struct Case
    {
        const char* id;
        float value;
    };
    // Skewed ranges, where the position cannot hold the value exactly.
    const Case cases[] { { "osc3.modfreq", 5.0f },  { "osc3.coarse", 440.0f },   { "casB1.cutoff", 1234.5f },
                         { "envC2.attack", 0.0015f }, { "dlyA.damp", 2600.0f }, { "fltA3.freq", 4000.0f },
                         { "souA.rate1", 0.17f },    { "shfA.shift", 437.0f },   { "osc3.fine", -0.25f } };
    ZorlinProcessor p;
    for (const auto& c : cases)
    {
        auto* parameter = p.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        // Set through the normalised position, as a host does, so the stored position only
        // approximates the value.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));

        const auto key = p.ownerKeyForParam (c.id);
        // The suffix is the id after the owner key. casB1.cutoff with owner casB gives 1.cutoff,
        // the name captureModule pairs with its value.
        const auto suffix = juce::String (c.id).substring (key.length());
        bool found = false;
        for (const auto& [s, v] : p.captureModule (key))
            if (s == suffix)
            {
                found = true;
                // Exact equality: the capture must give back 1234.5 itself, not whichever nearby
                // float the skewed conversion of its position yields.
                EXPECT_EQ (v, c.value) << c.id;
            }
        EXPECT_TRUE (found) << c.id;
    }
}

TEST (ModuleSettings, AnyKnobPositionReadsAValueInsideItsRangeAtThatPosition)
{
    ZorlinProcessor p;
    // Fixed seed, so every run sets the same positions.
    juce::Random random (5);
    for (auto* key : { "osc2", "envB", "seq2", "casA", "dlyB", "atlC", "pdxA", "spcA", "rtrB", "out" })
    {
        for (const auto& [suffix, value] : p.captureModule (key))
            p.apvts.getParameter (key + suffix)->setValueNotifyingHost (random.nextBool() ? random.nextFloat() : (float) random.nextInt (2));

        for (const auto& [suffix, value] : p.captureModule (key))
        {
            auto* parameter = p.apvts.getParameter (key + suffix);
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start) << key << suffix;
            EXPECT_LE (value, range.end) << key << suffix;
            // Set again, the value gives the knob the reading it had, up to
            // what a few float steps of its position make of it.
            const auto position = parameter->getValue();
            // spread is how far the reading moves when the position shifts four float steps either
            // way, clamped to 0..1. It widens the tolerance where a skewed range is steep.
            const auto step = 4.0f * std::numeric_limits<float>::epsilon();
            const auto spread = parameter->convertFrom0to1 (std::min (1.0f, position + step))
                              - parameter->convertFrom0to1 (std::max (0.0f, position - step));
            // The captured value, turned into a position and back, must land on the knob's own
            // reading within that spread plus a ten-millionth of the range width.
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->convertTo0to1 (value)), parameter->convertFrom0to1 (position),
                         spread + 1.0e-7f * (range.end - range.start))
                << key << suffix;
        }
    }
}

TEST (ModuleSettings, ApplyingSetsOnlyFiniteValuesOfTheModulesOwnParameters)
{
    ZorlinProcessor p;
    // A knob's reading is the value its current normalised position stands for.
    auto reading = [&p] (const char* id) {
        auto* parameter = p.apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    };
    const auto osc10 = reading ("osc10.coarse");
    const auto seq2 = reading ("seq2A.rate");
    const auto kbd12 = reading ("kbd12.glide");

    // Suffixes that spell a longer key's parameter, and values that are no number.
    p.applyModule ("osc1", { { "0.coarse", 100.0f }, { ".timbre", std::nanf ("") }, { ".fine", INFINITY }, { ".sym", 7.0f } });
    // Likewise, seq plus 2A.rate and kbd plus 12.glide spell parameters of seq2 and kbd12, not of
    // the bare first instance.
    p.applyModule ("seq", { { "2A.rate", 3.0f } });
    p.applyModule ("kbd", { { "12.glide", 0.4f } });

    EXPECT_EQ (reading ("osc10.coarse"), osc10);
    EXPECT_EQ (reading ("seq2A.rate"), seq2);
    EXPECT_EQ (reading ("kbd12.glide"), kbd12);
    // timbre and fine keep the readings they had before the call, 2.5 and 0.
    EXPECT_EQ (reading ("osc1.timbre"), 2.5f);
    EXPECT_EQ (reading ("osc1.fine"), 0.0f);
    EXPECT_EQ (reading ("osc1.sym"), 7.0f) << "the module's own finite value is set";
}
