#pragma once

// A small hand-made rack on an offline processor for the REPATCH re-voicing
// steps, and the seed and draw helpers their tests share.

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace revoice_rig
{

// juce::Random's first outputs from neighbouring seeds lie close together:
// a sweep spreads its seeds over the whole 64-bit range.
inline juce::int64 spread (int i)
{
    return (juce::int64) ((juce::uint64) i * 0x9E3779B97F4A7C15ull + 12345u);
}

// True when `used` advanced its generator by exactly `draws` outputs: a twin
// from the same seed, stepped that far, then agrees on the next outputs.
inline bool consumed (juce::Random& used, juce::int64 seed, int draws)
{
    juce::Random twin (seed);
    for (int i = 0; i < draws; ++i)
        twin.nextInt();
    for (int i = 0; i < 3; ++i)
        if (twin.nextInt() != used.nextInt())
            return false;
    return true;
}

// An empty case with the given modules placed in that order.
struct Rack
{
    explicit Rack (std::initializer_list<const char*> keys)
    {
        p.clearSystem();
        for (auto* key : keys)
            p.placeModuleAt (key, 0);
    }

    int index (const juce::String& key) const
    {
        const int i = p.indexForKey (key);
        EXPECT_GE (i, 0) << key;
        return i;
    }

    void cable (const juce::String& from, int output, const juce::String& to, int input)
    {
        const zorlin::Cable c { index (from), output, index (to), input, 0 };
        const auto before = p.getCables().size();
        p.addCableAndPersist (c);
        EXPECT_EQ (p.getCables().size(), before + 1) << from << " -> " << to << " was refused";
    }

    void set (const juce::String& id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    float get (const juce::String& id) const
    {
        const auto* value = p.apvts.getRawParameterValue (id);
        EXPECT_NE (value, nullptr) << id;
        return value != nullptr ? value->load() : 0.0f;
    }

    ZorlinProcessor p;
};

} // namespace revoice_rig
