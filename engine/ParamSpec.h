#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace zorlin
{

// One row of a module type's parameter table. The same table feeds the
// processor's parameter layout and the module's binding, so the two cannot
// drift apart.
//
// The module type turns a row into ids and display names (ModuleType): most
// ids are <module key><channel or row>.<suffix><series number>. In a series
// (count > 0) the label's '#' is replaced by the member number, e.g.
// "Stage #" -> "Stage 7".
struct ParamSpec
{
    enum class Kind
    {
        Float,
        Int,
        Choice,
        Bool
    };

    Kind kind = Kind::Float;
    const char* suffix = "";
    const char* label = "";
    float min = 0.0f, max = 1.0f, def = 0.0f;
    float centre = 0.0f;       // > 0 skews the range so the centre sits mid-travel
    float interval = 0.0f;     // 1 for the stepped floats
    juce::StringArray choices; // choice kind only
    int count = 0;             // > 0: a numbered series 1..count
    int run = 0;               // registration run for types split across the order
    bool perChannel = true;    // false: registered once per instance, after the channels
    float defaultStepPerChannel = 0.0f; // default + (channel - 1) * step
    std::vector<float> channelDefaults;  // when given: the default of channel n is entry n - 1

    static ParamSpec floating (const char* suffix, const char* label, float min, float max, float def, float centre = 0.0f)
    {
        ParamSpec p;
        p.kind = Kind::Float;
        p.suffix = suffix; p.label = label;
        p.min = min; p.max = max; p.def = def; p.centre = centre;
        return p;
    }

    static ParamSpec integer (const char* suffix, const char* label, int min, int max, int def)
    {
        ParamSpec p;
        p.kind = Kind::Int;
        p.suffix = suffix; p.label = label;
        p.min = (float) min; p.max = (float) max; p.def = (float) def;
        return p;
    }

    static ParamSpec choice (const char* suffix, const char* label, juce::StringArray items, int def)
    {
        ParamSpec p;
        p.kind = Kind::Choice;
        p.suffix = suffix; p.label = label;
        p.min = 0.0f; p.max = (float) juce::jmax (0, items.size() - 1); p.def = (float) def;
        p.choices = std::move (items);
        return p;
    }

    static ParamSpec toggle (const char* suffix, const char* label, bool def)
    {
        ParamSpec p;
        p.kind = Kind::Bool;
        p.suffix = suffix; p.label = label;
        p.min = 0.0f; p.max = 1.0f; p.def = def ? 1.0f : 0.0f;
        return p;
    }

    ParamSpec stepped() const          { auto p = *this; p.interval = 1.0f; return p; }
    ParamSpec series (int n) const     { auto p = *this; p.count = n; return p; }
    ParamSpec inRun (int r) const      { auto p = *this; p.run = r; return p; }
    ParamSpec perInstance() const      { auto p = *this; p.perChannel = false; return p; }
    ParamSpec defaultStep (float s) const { auto p = *this; p.defaultStepPerChannel = s; return p; }
    ParamSpec defaultsByChannel (std::vector<float> d) const { auto p = *this; p.channelDefaults = std::move (d); return p; }

    // The default of one channel (1-based; 0 for a parameter without one).
    float defaultFor (int channel) const
    {
        if (channel <= 0)
            return def;
        if (! channelDefaults.empty())
            return channelDefaults[(size_t) juce::jlimit (0, (int) channelDefaults.size() - 1, channel - 1)];
        return def + (float) (channel - 1) * defaultStepPerChannel;
    }
};

using ParamTable = std::vector<ParamSpec>;

} // namespace zorlin
