#include "modules/Bulkhead.h"
#include "modules/FlightPath.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using zorlin::Module;
using zorlin::Port;

namespace
{
// Cables store port indices, so names, kinds and order are part of every
// saved patch.
juce::String describe (const std::vector<Port>& ports)
{
    juce::StringArray s;
    for (auto& p : ports)
        s.add (p.name + ":" + juce::String ((int) p.kind));
    return s.joinIntoString (" ");
}
} // namespace

TEST (ClockAndUtilityPorts, NamesKindsAndOrder)
{
    testing_support::ParameterHost host;
    zorlin::FlightPath seq (host.state, "seq5");
    zorlin::Orbit rot (host.state, "rotD");
    zorlin::Pulsar pen (host.state, "penQ");
    zorlin::Bulkhead mm (host.state, "mmK");

    struct Case { Module* module; const char* name; const char* inputs; const char* outputs; };
    const Case cases[] {
        { &seq, "seq5", "clkA:2 clkB:2", "cvA:0 pulseA:2 cvB:0 pulseB:2" },
        { &rot, "rotD", "clk:2 rate:0 glide:0 stages:0", "cv:0 pulse:2" },
        { &pen, "penQ", "clkIn:2 ratIn:2", "tick:2 divA:2 divB:2 ratchet:2 tock:2" },
        { &mm,  "mmK",  "in1:0 mod1:0 in2:0 mod2:0 in3:1 mod3:0 in4:1 mod4:0", "out1:0 out2:0 out3:1 out4:1" },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (c.module->name, c.name);
        EXPECT_EQ (describe (c.module->inputs), c.inputs) << c.name;
        EXPECT_EQ (describe (c.module->outputs), c.outputs) << c.name;
    }
}

// Processing before prepare (no buffers yet) or with a block shorter than the
// prepared one must neither write past the buffers nor stop the module.
TEST (ClockAndUtilityPorts, UnpreparedModulesOnlyPublish)
{
    testing_support::ParameterHost host;
    host.set ("seqA.run", 1.0f);
    zorlin::FlightPath seq (host.state, "seq");
    zorlin::Orbit rot (host.state, "rotA");
    zorlin::Pulsar pen (host.state, "penA");
    zorlin::Bulkhead mm (host.state, "mmA");
    for (Module* m : std::initializer_list<Module*> { &seq, &rot, &pen, &mm })
        m->process (512);
    EXPECT_EQ (seq.activeSteps[0].load(), 0);
    EXPECT_EQ (rot.activeStep.load(), 0);
    EXPECT_FLOAT_EQ (pen.lampLevels[0].load(), 0.0f);
    EXPECT_FLOAT_EQ (mm.bayMeters[0].load(), 0.0f);
}
