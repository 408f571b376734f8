#pragma once

#include <algorithm>
#include <cmath>

namespace testing_support
{
// The worst absolute and relative error of a float approximation against a
// double-precision reference, over `steps` + 1 evenly spaced points of
// [lo, hi].
struct ErrorScan
{
    double maxAbs = 0.0, maxRel = 0.0;
};

template <typename Approx, typename Exact>
ErrorScan scanError (Approx approx, Exact exact, double lo, double hi, int steps = 200000)
{
    ErrorScan e;
    for (int k = 0; k <= steps; ++k)
    {
        const float x = (float) (lo + (hi - lo) * k / steps);
        const double want = exact ((double) x);
        const double err = std::abs ((double) approx (x) - want);
        e.maxAbs = std::max (e.maxAbs, err);
        if (want != 0.0)
            e.maxRel = std::max (e.maxRel, err / std::abs (want));
    }
    return e;
}
} // namespace testing_support
