#pragma once

namespace zorlin
{

// True when every sample of the block equals the first (an unpatched input,
// a held CV). Modules use it to work out per-sample coefficients once per
// block instead of once per sample. A NaN first sample never counts as
// constant, so non-finite input still takes the careful per-sample path.
inline bool isConstantBlock (const float* x, int n) noexcept
{
    if (n <= 0)
        return true;
    const float first = x[0];
    // No early exit: a branch-free pass vectorises and is cheaper than a
    // test per sample for the blocks that do turn out constant.
    int differs = 0;
    for (int i = 0; i < n; ++i)
        differs |= (x[i] != first) ? 1 : 0;
    return differs == 0;
}

// True when every sample of the block is zero (an unpatched input, a silent
// source). A NaN sample is not zero.
inline bool isSilentBlock (const float* x, int n) noexcept
{
    int nonZero = 0;
    for (int i = 0; i < n; ++i)
        nonZero |= (x[i] != 0.0f) ? 1 : 0;
    return nonZero == 0;
}

} // namespace zorlin
