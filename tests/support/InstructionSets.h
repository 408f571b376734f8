#pragma once

// Runs a test body on each build of the per-sample loops this CPU can run:
// the baseline, then AVX2 + FMA where the CPU has it. Failures name the set;
// the set in use before is put back afterwards, whether the body passed or
// not.

#include "modules/dsp/InstructionSet.h"

#include <gtest/gtest.h>

namespace testing_support
{
template <typename Body>
void forEachInstructionSet (Body&& body, bool firstOnly = false)
{
    using zorlin::isa::Set;
    struct Restore
    {
        Set previous = zorlin::isa::active();
        ~Restore() { zorlin::isa::use (previous); }
    } restore;

    for (const auto set : { Set::Baseline, Set::Avx2Fma })
    {
        if (zorlin::isa::use (set) != set)
            continue; // no AVX2 + FMA on this CPU
        SCOPED_TRACE (zorlin::isa::name (set));
        body();
        if (firstOnly)
            break;
    }
}
} // namespace testing_support
