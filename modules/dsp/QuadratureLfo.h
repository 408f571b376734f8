#pragma once

#include <cmath>

namespace zorlin::dsp
{

// A slow sine and cosine pair for sweeping two delay times in quadrature.
// Within a block the pair turns by a fixed rotation per sample instead of
// costing two libm calls a sample; a module builds one from its phase at
// every block start and keeps the phase it ends on, so the rotation's
// rounding drift never builds past one block (near 1e-7). Held by value in
// the block's loop, its parts stay in registers.
struct QuadratureLfo
{
    float phase, step; // turns, and turns per sample
    float s, c;        // sin and cos of 2 pi phase
    float rotS, rotC;  // sin and cos of 2 pi step

    QuadratureLfo (float phaseTurns, float stepTurns) noexcept
        : phase (phaseTurns), step (stepTurns),
          s (std::sin (twoPi * phaseTurns)), c (std::cos (twoPi * phaseTurns)),
          rotS (std::sin (twoPi * stepTurns)), rotC (std::cos (twoPi * stepTurns))
    {
    }

    // The next sample's pair.
    void advance() noexcept
    {
        phase += step;
        if (phase > 1.0f)
            phase -= 1.0f;
        const float nextS = s * rotC + c * rotS;
        const float nextC = c * rotC - s * rotS;
        s = nextS;
        c = nextC;
    }

private:
    static constexpr float twoPi = 6.28318530717958647692f;
};

} // namespace zorlin::dsp
