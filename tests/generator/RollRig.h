#pragma once

// Offline processors for RANDOM and REPATCH rolls: options, hand-made racks,
// the rolled patch read back as keys, cables and knobs, and the checks every
// rolled patch must pass whatever its seed.

#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace roll_rig
{

// juce::Random's first outputs from neighbouring seeds lie close together:
// sweeps spread their seeds over the whole int range.
inline int spread (int i)
{
    return (int) (juce::uint32) ((juce::uint32) i * 2654435761u + 977u);
}

struct RollTest : ::testing::Test
{
    void SetUp() override { clearKnobSets(); }
    void TearDown() override { clearKnobSets(); }

    static void clearKnobSets()
    {
        zorlin::knobOptOut::onChanged = nullptr;
        zorlin::knobOptOut::setAll (true, {});
        zorlin::knobTouch::active.clear();
    }
};

inline std::unique_ptr<ZorlinProcessor> freshProcessor()
{
    return std::make_unique<ZorlinProcessor>();
}

inline void setOption (ZorlinProcessor& p, const char* key, const juce::var& value)
{
    p.apvts.state.setProperty (key, value, nullptr);
}

// A case of `size` slots holding exactly the listed CABINET entries.
inline void setCabinet (ZorlinProcessor& p, int size, const juce::String& modules)
{
    auto cabinet = p.apvts.state.getOrCreateChildWithName ("CABINET", nullptr);
    cabinet.setProperty ("size", size, nullptr);
    cabinet.setProperty ("modules", modules, nullptr);
}

inline juce::String cabinetText (ZorlinProcessor& p)
{
    return p.apvts.state.getChildWithName ("CABINET")["modules"].toString();
}

inline std::set<juce::String> placedKeys (ZorlinProcessor& p)
{
    std::set<juce::String> keys;
    for (const auto& [key, slot] : p.getPlacements())
        keys.insert (key);
    return keys;
}

inline bool placesType (ZorlinProcessor& p, const juce::String& type)
{
    for (const auto& [key, slot] : p.getPlacements())
        if (const auto instance = zorlin::findInstance (key); instance && type == instance.type->key)
            return true;
    return false;
}

inline int countType (ZorlinProcessor& p, const juce::String& type)
{
    int n = 0;
    for (const auto& [key, slot] : p.getPlacements())
        if (const auto instance = zorlin::findInstance (key); instance && type == instance.type->key)
            ++n;
    return n;
}

inline float knob (ZorlinProcessor& p, const juce::String& id)
{
    const auto* v = p.apvts.getRawParameterValue (id);
    EXPECT_NE (v, nullptr) << id;
    return v != nullptr ? v->load() : 0.0f;
}

inline void setKnob (ZorlinProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A cable with its ends as keys, for messages and lookups.
struct Ends
{
    juce::String from;
    int output;
    juce::String to;
    int input;
};

inline std::vector<Ends> cableEnds (ZorlinProcessor& p)
{
    std::vector<Ends> list;
    for (const auto& c : p.getCables())
        list.push_back ({ p.keyForIndex (c.srcModule), c.srcPort, p.keyForIndex (c.dstModule), c.dstPort });
    return list;
}

// Cables from `from` (any output when output < 0) to `to` (any input when
// input < 0).
inline int countCables (ZorlinProcessor& p, const juce::String& from, int output, const juce::String& to, int input)
{
    int n = 0;
    for (const auto& e : cableEnds (p))
        if ((from.isEmpty() || e.from == from) && (output < 0 || e.output == output)
            && (to.isEmpty() || e.to == to) && (input < 0 || e.input == input))
            ++n;
    return n;
}

inline bool touched (ZorlinProcessor& p, const juce::String& key)
{
    return countCables (p, key, -1, {}, -1) + countCables (p, {}, -1, key, -1) > 0;
}

inline juce::String patchText (ZorlinProcessor& p)
{
    auto xml = p.createPatchXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

// What every rolled patch keeps to: cables join like to like, never twice,
// never more than the meters show; placements lie inside the case without
// overlaps, wide modules inside one row.
inline void expectSoundPatch (ZorlinProcessor& p, const juce::String& context)
{
    const auto cables = p.getCables();
    EXPECT_LE ((int) cables.size(), 192) << context;
    for (size_t i = 0; i < cables.size(); ++i)
    {
        const auto& c = cables[i];
        const auto* src = p.graph.getModule (c.srcModule);
        const auto* dst = p.graph.getModule (c.dstModule);
        ASSERT_TRUE (src != nullptr && dst != nullptr) << context;
        ASSERT_LT (c.srcPort, (int) src->outputs.size()) << context;
        ASSERT_LT (c.dstPort, (int) dst->inputs.size()) << context;
        const bool srcAudio = src->outputs[(size_t) c.srcPort].kind == zorlin::Port::Kind::Audio;
        const bool dstAudio = dst->inputs[(size_t) c.dstPort].kind == zorlin::Port::Kind::Audio;
        EXPECT_EQ (srcAudio, dstAudio) << context << ": " << p.keyForIndex (c.srcModule) << ":" << c.srcPort
                                       << " -> " << p.keyForIndex (c.dstModule) << ":" << c.dstPort;
        for (size_t j = i + 1; j < cables.size(); ++j)
            EXPECT_FALSE (c.sameEndpoints (cables[j])) << context << ": a cable is made twice";
    }

    const auto lastDirection = (int) p.apvts.state["lastSoundDirection"];
    EXPECT_TRUE (lastDirection >= 0 && lastDirection <= 3) << context;
}

inline void expectInsideCase (ZorlinProcessor& p, const juce::String& context)
{
    const int size = juce::jmax (1, p.getCaseSize());
    std::set<int> used;
    for (const auto& [key, slot] : p.getPlacements())
    {
        const int w = ZorlinProcessor::moduleWidth (key);
        EXPECT_TRUE (slot >= 0 && slot + w <= size) << context << ": " << key << "@" << slot << " in " << size;
        if (w == 2)
            EXPECT_NE (slot % 6, 5) << context << ": " << key << " straddles a row";
        for (int s = slot; s < slot + w; ++s)
            EXPECT_TRUE (used.insert (s).second) << context << ": slot " << s << " taken twice";
    }
}

} // namespace roll_rig
