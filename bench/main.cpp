#include "modules/dsp/InstructionSet.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::benchmark::Initialize (&argc, argv);
    // Which build of the per-sample loops these figures are for
    // (TIDEWELL_BASELINE=1 forces the baseline).
    ::benchmark::AddCustomContext ("instruction_set", zorlin::isa::name (zorlin::isa::active()));
    if (::benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
