/*
 * Builds the processor's parameter layout from the module type registry. Each type contributes one
 * run per entry of its layoutSteps. The runs are sorted by step, and each run adds that run's
 * table parameters for every instance in turn. makeParameter turns a row's kind into the matching
 * parameter class: floats become ExactFloatParameter, with a range skew derived from the row's
 * centre.
 */
#include "engine/ExactFloatParameter.h"
#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    using zorlin::ModuleType;
    using zorlin::ParamSpec;

    float skewFor (float min, float max, float centre)
    {
        // A centre of zero or below leaves the range linear.
        if (centre <= 0.0f)
            return 1.0f;
        // The skew maps normalised 0.5 onto the centre: with min 0, max 1 and centre 0.25 it is
        // log 0.5 / log 0.25 = 0.5, and 0.5^(1/0.5) = 0.25.
        return std::log (0.5f) / std::log ((centre - min) / (max - min));
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& s, const juce::String& id,
                                                               const juce::String& name, float def)
    {
        // Every parameter gets version hint 1.
        const juce::ParameterID pid { id, 1 };

        switch (s.kind)
        {
            case ParamSpec::Kind::Float:
            {
                juce::NormalisableRange<float> range (s.min, s.max, s.interval, skewFor (s.min, s.max, s.centre));
                return std::make_unique<zorlin::ExactFloatParameter> (pid, name, range, def);
            }
            case ParamSpec::Kind::Int:
                return std::make_unique<juce::AudioParameterInt> (pid, name, (int) s.min, (int) s.max, (int) def);
            case ParamSpec::Kind::Choice:
                return std::make_unique<juce::AudioParameterChoice> (pid, name, s.choices, (int) def);
            case ParamSpec::Kind::Bool:
                // Bool falls through to the return below, which builds a toggle that is on when
                // the default exceeds 0.5.
                break;
        }
        return std::make_unique<juce::AudioParameterBool> (pid, name, def > 0.5f);
    }

    // One run of one type's table, for every instance in pool order.
    void addRun (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params, const ModuleType& type, int run)
    {
        for (int i = 0; i < type.instances; ++i)
        {
            // The id is built from the instance key, while the display name is built from the
            // index i.
            const auto key = type.instanceKey (i);
            type.forEachParameter (run, [&] (const ParamSpec& entry, int channel, int member)
            {
                params.push_back (makeParameter (entry, type.parameterId (key, entry, channel, member),
                                                 type.parameterName (i, entry, channel, member), entry.defaultFor (channel)));
            });
        }
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ZorlinProcessor::createLayout()
{
    // Registration order is part of the patch format's contract: whoever walks
    // all parameters (capture, reset, generator) meets them in this order. Each
    // type's table runs stand at the steps its registry row gives.
    struct Run
    {
        int step;
        const ModuleType* type;
        int run;
    };

    std::vector<Run> runs;
    for (auto& type : zorlin::moduleTypes())
        for (size_t r = 0; r < type.layoutSteps.size(); ++r)
            runs.push_back ({ type.layoutSteps[r], &type, (int) r });
    // The sort is stable, so runs at the same step keep registry order; this keeps the layout
    // order fixed from one build to the next, which the order contract depends on.
    std::stable_sort (runs.begin(), runs.end(), [] (const Run& a, const Run& b) { return a.step < b.step; });

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    // This only sizes the allocation; the layout holds however many parameters the runs add.
    params.reserve (5469);
    for (auto& r : runs)
        addRun (params, *r.type, r.run);

    // The unique_ptrs are moved into the layout, which takes ownership of every parameter.
    return { std::make_move_iterator (params.begin()), std::make_move_iterator (params.end()) };
}
