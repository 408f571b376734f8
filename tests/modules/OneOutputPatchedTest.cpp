// A module told that only one of its outputs reaches a cable may leave the
// rest of its work undone, but what that one output carries must not change
// by a single bit. Every module type, every output in turn, rendered side by
// side with an instance that computes everything.

#include "engine/ConnectionSignals.h"
#include "engine/ModuleTypes.h"
#include "tests/support/Harness.h"
#include "tests/support/ModuleFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using testing_support::ParameterHost;

// Audio-rate sines on some inputs, slow sweeps through the gate threshold on
// others, so every path of a channel (moving coefficients, gates, lanes) runs.
float feed (int input, int i)
{
    const double t = (double) i / 48000.0;
    const double hz = 55.0 * (1.0 + (double) input);
    const double slow = std::sin (2.0 * 3.14159265358979 * 1.7 * t + (double) input);
    return (float) ((input % 2 == 0) ? 4.0 * std::sin (2.0 * 3.14159265358979 * hz * t) : 6.0 * slow);
}

struct Rendered
{
    std::vector<std::vector<float>> outputs;
};

// Renders one instance with the given outputs in use. Inputs listed in fed
// get the test signal, the others stay silent as unpatched jacks do.
Rendered render (ParameterHost& host, const juce::String& type, uint32_t used, const std::vector<bool>& fed,
                 int block, int samples)
{
    zorlin::ConnectionSignals signals;
    auto module = testing_support::makeModule (host.state, type, 0, &signals);
    Rendered r;
    if (module == nullptr)
        return r;
    module->prepare (48000.0, block);
    module->setOutputsInUse (used);

    auto views = testing_support::outputsOf (*module);
    r.outputs.resize (views.size());
    for (int done = 0; done < samples; done += block)
    {
        const int n = std::min (block, samples - done);
        for (size_t in = 0; in < module->inputs.size(); ++in)
            for (int k = 0; k < n; ++k)
                module->inputs[in].buffer[(size_t) k] = fed[in] ? feed ((int) in, done + k) : 0.0f;
        module->process (n);
        for (size_t o = 0; o < views.size(); ++o)
            r.outputs[o].insert (r.outputs[o].end(), views[o].buffer->begin(), views[o].buffer->begin() + n);
    }
    return r;
}
} // namespace

TEST (OneOutputPatched, EveryModuleTypeCarriesTheSameSamplesAsTheFullComputation)
{
    ParameterHost host;
    for (const auto& type : zorlin::moduleTypes())
    {
        zorlin::ConnectionSignals signals;
        auto probe = testing_support::makeModule (host.state, type.key, 0, &signals);
        ASSERT_NE (probe, nullptr) << type.key;
        const auto numOutputs = (int) testing_support::outputsOf (*probe).size();

        for (int port = 0; port < numOutputs; ++port)
        {
            // Three patchings: every input fed; only the patched channel's own
            // inputs fed (all of them for a module without channels), as when
            // one voice runs through a module and its other channels stand
            // empty; and nothing fed, a module playing from its knobs alone.
            std::vector<bool> all (probe->inputs.size(), true), none (probe->inputs.size(), false);
            auto own = testing_support::channelInputsOf (*probe, port);
            if (std::find (own.begin(), own.end(), true) == own.end())
                own = all;

            for (const auto* inputs : { &all, &own, &none })
            {
                for (int block : { 64, 37 })
                {
                    const auto full = render (host, type.key, zorlin::Module::allOutputs, *inputs, block, 4800);
                    const auto one = render (host, type.key, 1u << port, *inputs, block, 4800);
                    ASSERT_EQ (full.outputs.size(), one.outputs.size());
                    const auto& a = full.outputs[(size_t) port];
                    const auto& b = one.outputs[(size_t) port];
                    ASSERT_EQ (a.size(), b.size());
                    int firstDifference = -1;
                    for (size_t i = 0; i < a.size() && firstDifference < 0; ++i)
                        if (! (a[i] == b[i] || (std::isnan (a[i]) && std::isnan (b[i]))))
                            firstDifference = (int) i;
                    EXPECT_EQ (firstDifference, -1)
                        << type.key << " output " << port << (inputs == &all ? ", every input fed" : inputs == &own ? ", own inputs fed" : ", no input fed")
                        << ", blocks of " << block;
                }
            }
        }
    }
}
