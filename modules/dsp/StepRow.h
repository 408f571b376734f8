#pragma once

#include <algorithm>
#include <cmath>

namespace zorlin
{

// The running state of one sequencer row, shared by the Flight Path's two rows
// and the Orbit. It knows nothing of knobs: the module hands it the clock
// sample, the step length and the gate setting it read this block.
struct StepRow
{
    float phase = 0.0f;          // internal clock, 0..1
    float output = 0.0f;         // cv output after glide, volts
    bool startPending = true;
    int step = 0;                // index of the current stage
    int gateRemaining = 0;       // samples the pulse output stays high
    bool clockHigh = false;      // clock input level at the previous sample
    int samplesSinceClock = 0;
    bool clockSeen = false;      // a rising edge arrived since the last reset

    void reset() noexcept
    {
        startPending = true;
        phase = 0.0f;
        output = 0.0f;
        samplesSinceClock = 0;
        clockSeen = false;
        step = 0;
        gateRemaining = 0;
        clockHigh = false;
    }

    // Reads one clock input sample. Returns true on a rising edge; measured is
    // then the interval since the previous edge, or -1 when this is the first
    // edge since the reset. The count saturates at countCap so a row that is
    // left unclocked for hours never overflows it.
    bool takeClock (float in, int countCap, int& measured) noexcept
    {
        // An infinite sample would otherwise read as high; a cable carrying
        // garbage must not clock the row.
        const bool high = std::isfinite (in) && in > 2.5f;
        const bool edge = high && ! clockHigh;

        samplesSinceClock = std::min (samplesSinceClock + 1, countCap);
        measured = -1;

        if (edge)
        {
            if (clockSeen)
                measured = samplesSinceClock;
            clockSeen = true;
            samplesSinceClock = 0;
        }

        clockHigh = high;
        return edge;
    }

    // Pulse length for a step that has just begun. The percentage is scaled by
    // a single-precision 0.01 while the product is kept in double: the float
    // constant sits just below 0.01, so an exact half of a 24000-sample step
    // truncates to 11999 and the pulse always ends before the next step starts.
    static int gateSamples (double stepLength, float gatePercent, bool played, int pulseLength) noexcept
    {
        if (! played)
            return 0;
        if (gatePercent > 0.0f)
        {
            constexpr float percent = 0.01f;
            const double samples = stepLength * (double) gatePercent * (double) percent;
            return std::max (1, (int) samples);
        }
        return pulseLength;
    }

    // One output sample pair; a rest holds the output where it was.
    void render (float target, float glideCoeff, bool played, float& cv, float& pulse) noexcept
    {
        if (played)
            output += (target - output) * glideCoeff;
        cv = output;
        pulse = gateRemaining > 0 ? 10.0f : 0.0f;
        if (gateRemaining > 0)
            --gateRemaining;
    }
};

} // namespace zorlin
