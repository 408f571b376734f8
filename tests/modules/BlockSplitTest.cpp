#include "modules/IrisGate.h"
#include "modules/Prism.h"
#include "modules/Rozezir.h"
#include "modules/Spectra.h"
#include "modules/TimeRift.h"
#include "modules/VectorField.h"
#include "modules/WaveformReactor.h"
#include "modules/Zavaded.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::ModuleRig;

namespace
{
// Every input gets its own moving signal: audio-rate sines on some, slow
// sweeps on others, so per-sample paths, cached coefficients and the
// modules' multi-sample inner loops (pairs, lanes, tails) all run.
float feed (int input, int i)
{
    const double t = (double) i / 48000.0;
    const double hz = 55.0 * (1.0 + (double) input);
    const double slow = std::sin (2.0 * 3.14159265358979 * 1.7 * t + (double) input);
    return (float) ((input % 2 == 0) ? 4.0 * std::sin (2.0 * 3.14159265358979 * hz * t) : 3.0 * slow);
}

// The largest difference between rendering in one block size and another.
template <typename T>
float splitDifference (const char* key, int blockA, int blockB)
{
    ModuleRig<T> a (48000.0, blockA, key);
    ModuleRig<T> b (48000.0, blockB, key);
    const int samples = 1800;
    const auto outA = a.render (samples, feed);
    const auto outB = b.render (samples, feed);
    float worst = 0.0f;
    for (size_t o = 0; o < outA.size(); ++o)
        for (size_t i = 0; i < outA[o].size(); ++i)
            worst = std::max (worst, std::abs (outA[o][i] - outB[o][i]));
    return worst;
}
} // namespace

TEST (BlockSplit, OutputDoesNotDependOnWhereBlocksEnd)
{
    // Odd and prime block lengths leave one-sample tails after paired
    // samples and split every cached coefficient run; the output must be the
    // same as in whole 512-sample blocks. The tolerance covers only the
    // re-anchoring of rotating sine pairs at block starts.
    struct Case { const char* name; float (*diff) (const char*, int, int); const char* key; };
    const Case cases[] {
        { "Waveform Reactor", &splitDifference<zorlin::WaveformReactor>, "osc1" },
        { "Prism",            &splitDifference<zorlin::Prism>,           "fltA" },
        { "Iris Gate",        &splitDifference<zorlin::IrisGate>,        "lpgA" },
        { "Rozezir",          &splitDifference<zorlin::Rozezir>,         "casA" },
        { "Spectra",          &splitDifference<zorlin::Spectra>,         "spcA" },
        { "Time Rift",        &splitDifference<zorlin::TimeRift>,        "dlyA" },
        { "Vector Field",     &splitDifference<zorlin::VectorField>,     "rtrA" },
        { "Zavaded",          &splitDifference<zorlin::Zavaded>,         "pdxA" },
    };
    for (const auto& c : cases)
        for (int block : { 1, 37, 63 })
            EXPECT_LE (c.diff (c.key, 512, block), 1.0e-4f) << c.name << " in blocks of " << block;
}
