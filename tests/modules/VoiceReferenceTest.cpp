// The voice modules a rack is built of (oscillator, envelopes, gates,
// filters, mixer), rendered over a table of knob settings with moving
// inputs, held against renders recorded before their loops were rebuilt for
// speed: every output in use, and the first output alone (the path a module
// takes when it may leave the rest of its work undone).

#include "engine/ConnectionSignals.h"
#include "tests/modules/ReferenceRender.h"
#include "tests/support/Harness.h"
#include "tests/support/InstructionSets.h"
#include "tests/support/ModuleFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using testing_support::ParameterHost;

namespace
{
constexpr int length = 1024;
constexpr int block = 64;

// Audio-rate sines on even inputs, slow sweeps (through any gate threshold)
// on odd ones, each input at its own rate.
float feed (int input, int i)
{
    const double t = (double) i / 48000.0;
    const double hz = 55.0 * (1.0 + (double) input);
    return (float) ((input % 2 == 0) ? 4.0 * std::sin (2.0 * 3.14159265358979 * hz * t)
                                     : 6.0 * std::sin (2.0 * 3.14159265358979 * 23.0 * t + (double) input));
}

// Defaults, then two seeded random settings of every knob.
std::vector<std::vector<float>> knobTables (const std::vector<juce::RangedAudioParameter*>& params)
{
    std::vector<std::vector<float>> tables;
    std::vector<float> defaults;
    for (auto* p : params)
        defaults.push_back (p->getDefaultValue());
    tables.push_back (defaults);

    std::mt19937 random (57u);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    for (int t = 0; t < 2; ++t)
    {
        std::vector<float> v;
        for (size_t i = 0; i < params.size(); ++i)
            v.push_back (uniform (random));
        tables.push_back (v);
    }
    return tables;
}

std::vector<std::vector<float>> renderType (ParameterHost& host, const juce::String& type, std::vector<std::string>& labels)
{
    std::vector<std::vector<float>> renders;
    const auto params = testing_support::parametersOf (host, testing_support::instanceKey (type));
    const auto tables = knobTables (params);

    for (size_t t = 0; t < tables.size(); ++t)
    {
        for (const bool alone : { false, true })
        {
            for (size_t i = 0; i < params.size(); ++i)
                params[i]->setValueNotifyingHost (tables[t][i]);

            zorlin::ConnectionSignals signals;
            auto module = testing_support::makeModule (host.state, type, 0, &signals);
            if (module == nullptr)
                return {};
            module->prepare (48000.0, block);
            module->setOutputsInUse (alone ? 1u : zorlin::Module::allOutputs);

            const auto views = testing_support::outputsOf (*module);
            std::vector<std::vector<float>> out (views.size());
            for (int done = 0; done < length; done += block)
            {
                for (size_t in = 0; in < module->inputs.size(); ++in)
                    for (int k = 0; k < block; ++k)
                        module->inputs[in].buffer[(size_t) k] = feed ((int) in, done + k);
                module->process (block);
                for (size_t o = 0; o < views.size(); ++o)
                    out[o].insert (out[o].end(), views[o].buffer->begin(), views[o].buffer->begin() + block);
            }

            for (size_t o = 0; o < (alone ? std::min<size_t> (1, out.size()) : out.size()); ++o)
            {
                renders.push_back (out[o]);
                labels.push_back (type.toStdString() + ", knobs " + std::to_string (t) + (alone ? ", alone, " : ", all, ")
                                  + views[o].name.toStdString());
            }
        }
    }

    for (auto* p : params)
        p->setValueNotifyingHost (p->getDefaultValue());
    return renders;
}

class VoiceReference : public ::testing::TestWithParam<const char*>
{
};

TEST_P (VoiceReference, RendersStayWithinMinus90dBOfTheRecordedOnes)
{
    ParameterHost host;
    // A recording is made once, from the first set.
    testing_support::forEachInstructionSet ([&]
    {
        std::vector<std::string> labels;
        const auto renders = renderType (host, GetParam(), labels);
        ASSERT_FALSE (renders.empty()) << GetParam();

        double energy = 0.0;
        for (auto& r : renders)
            energy += testing_support::rms (r);
        ASSERT_GT (energy, 0.01) << GetParam() << " plays nothing under the table: the comparison would prove nothing";

        reference_render::check (std::string ("voice-") + GetParam(), renders, labels, -90.0, false);
    }, reference_render::recording());
}

INSTANTIATE_TEST_SUITE_P (RackVoices, VoiceReference, ::testing::Values ("osc", "env", "lpg", "flt", "mm"),
                          [] (const ::testing::TestParamInfo<const char*>& info) { return std::string (info.param); });
} // namespace
