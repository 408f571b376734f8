#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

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

    // What a row's timing needs for a block, from the knobs the module read.
    struct Clocking
    {
        Clocking (bool runs, float gate, double sampleRate, int pulse) noexcept
            : running (runs),
              startOnFirst (gate > 0.0f && runs),
              countCap ((int) (sampleRate * 120.0)),
              gatePercent (gate),
              pulseLength (pulse)
        {
        }

        bool running;       // the internal clock runs
        bool startOnFirst;  // the first sample after a reset lands on stage 1 with a pulse
        int countCap;       // the clock interval count stops at two minutes
        float gatePercent;
        int pulseLength;    // samples, for a gate length of 0
    };

    // One sample of the row's timing: the pending start, the internal clock
    // and the clock input. phaseStep is the internal clock's advance per
    // sample. A step begins when the internal clock wraps or a clock edge
    // arrives; it moves the row on to the next of `stages` stages and starts
    // the stage's pulse if playedAt (stage) says it plays. The pulse's share
    // of the step is taken of the interval measured between clock edges,
    // else of internalPeriod (), the internal clock's period in samples,
    // asked only when a step begins, so a rate that moves at audio rate
    // costs its division once a step.
    template <typename PlayedAt, typename InternalPeriod>
    void advance (float clockIn, int stages, float phaseStep, const Clocking& c,
                  PlayedAt&& playedAt, InternalPeriod&& internalPeriod) noexcept
    {
        if (startPending)
        {
            // With a gate set and the clock running, the very first sample
            // lands on stage 1 with a pulse instead of waiting a whole step.
            if (c.startOnFirst)
            {
                step = stages - 1;
                phase = 1.0f;
            }
            startPending = false;
        }

        bool tick = false;
        if (c.running)
        {
            phase += phaseStep;
            if (phase >= 1.0f)
            {
                phase -= 1.0f;
                tick = true;
            }
        }

        int measured = -1;
        const bool edge = takeClock (clockIn, c.countCap, measured);

        if (edge || tick)
        {
            const double stepLength = measured >= 0 ? (double) measured : internalPeriod();
            step = (step + 1) % stages;
            gateRemaining = gateSamples (stepLength, c.gatePercent, playedAt (step), c.pulseLength);
        }
    }

    // The internal clock's period in samples for a rate in steps per second
    // and a tempo ratio (the product taken in double, held above 0.01).
    static double clockPeriod (double sampleRate, float rate, float ratio) noexcept
    {
        return sampleRate / std::max ((double) rate * (double) ratio, 0.01);
    }

    // The glide's one-pole coefficient: its time constant is a quarter of
    // the knob's time, so the knob reads as roughly "time to arrive".
    static float glideCoefficient (float seconds, double sampleRate) noexcept
    {
        return seconds < 0.001f ? 1.0f : (float) (1.0 - std::exp (-1.0 / ((double) seconds * 0.25 * sampleRate)));
    }

    // A stage's voltage through the scale quantiser, looked up again only
    // when the stage, the scale or the root reads differently: a stage only
    // changes on a step. One per block; the NaN sentinels make the first
    // sample look up.
    struct QuantisedStage
    {
        float volts = std::numeric_limits<float>::quiet_NaN();
        float scale = std::numeric_limits<float>::quiet_NaN();
        float root = std::numeric_limits<float>::quiet_NaN();
        float pitch = 0.0f;

        template <typename Quantise>
        float operator() (float v, float scaleValue, float rootValue, Quantise&& quantise) noexcept
        {
            if (! (v == volts && scaleValue == scale && rootValue == root))
            {
                volts = v;
                scale = scaleValue;
                root = rootValue;
                pitch = quantise (v, scaleValue, rootValue);
            }
            return pitch;
        }
    };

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
