#pragma once

// A live processor with a chosen case, for the generator's knob operations:
// knobs by id in either space, every value at once, and the process-wide
// knob sets emptied around each test.

#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace testing_support
{

struct KnobRig : ::testing::Test
{
    ZorlinProcessor p;

    void SetUp() override { clearKnobSets(); }
    void TearDown() override { clearKnobSets(); }

    static void clearKnobSets()
    {
        zorlin::knobOptOut::onChanged = nullptr;
        zorlin::knobOptOut::fromStorage ({});
        zorlin::knobTouch::active.clear();
    }

    // The case holds exactly these modules, e.g. "osc1,envA".
    void place (const juce::String& modules)
    {
        p.apvts.state.getOrCreateChildWithName ("CABINET", nullptr).setProperty ("modules", modules, nullptr);
    }

    void setOption (const char* key, const juce::var& value) { p.apvts.state.setProperty (key, value, nullptr); }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* q = p.apvts.getParameter (id);
        if (q == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *q;
    }

    float norm (const juce::String& id) { return param (id).getValue(); }
    void setNorm (const juce::String& id, float v) { param (id).setValueNotifyingHost (v); }
    float real (const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }
    void setReal (const juce::String& id, float v)
    {
        auto& q = param (id);
        q.setValueNotifyingHost (q.convertTo0to1 (v));
    }

    // Every parameter's normalised value by id.
    std::map<juce::String, float> values()
    {
        std::map<juce::String, float> all;
        for (auto* q : p.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (q))
                all[r->paramID] = r->getValue();
        return all;
    }

    // The ids whose values differ between two snapshots.
    static juce::StringArray changed (const std::map<juce::String, float>& before, const std::map<juce::String, float>& after)
    {
        juce::StringArray ids;
        for (const auto& [id, v] : before)
            if (after.at (id) != v)
                ids.add (id);
        return ids;
    }
};

} // namespace testing_support
