/*
 * Generates clock pulses sample by sample: an internal swung phase accumulator and rising edges on
 * the clock input both produce ticks, and each tick feeds two division counters, a density-gated
 * random tock and, unless the ratchet input has taken over, a burst of ratchets whose count
 * follows the chosen rule. Every output is a per-output countdown in pulses that holds the output
 * at 10 V for pulseLength samples, so a pulse can span block boundaries. All counters and phases
 * persist between blocks. prepare must run first to set the sample-rate lengths, and resetRequest
 * is polled at the start of each block.
 */
#include "modules/Pulsar.h"

#include "engine/ParamBinding.h"

#include <cmath>
#include <limits>

namespace zorlin
{

const std::array<Pulsar::DivSet, 7>& Pulsar::divSets()
{
    // Only the first count entries of each row are used; the rest stay zero and are never read
    // because divisionAt clamps its index to count - 1.
    static const std::array<DivSet, 7> table { {
        { "ALL",     { 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64, 96, 128 }, 16 },
        { "ODD",     { 1, 3, 5, 7, 9, 11, 13, 15, 17, 21, 25, 31, 63, 127 },       14 },
        { "EVEN",    { 2, 4, 6, 8, 10, 12, 14, 16, 24, 32, 48, 64, 96, 128 },      14 },
        { "PRIME",   { 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43 },       14 },
        { "TRIPLET", { 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128 },        14 },
        { "FIB",     { 1, 2, 3, 5, 8, 13, 21, 34, 55, 89 },                        10 },
        { "POW2",    { 1, 2, 4, 8, 16, 32, 64, 128 },                               8 },
    } };
    return table;
}

const ParamTable& Pulsar::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("rate", "Rate", 0.1f, 30.0f, 2.0f, 2.5f),
        ParamSpec::floating ("swing", "Swing", 0.0f, 10.0f, 0.0f),
        ParamSpec::toggle ("run", "Run", false),
        ParamSpec::floating ("divA", "Div A", 0.0f, 10.0f, 2.5f),
        ParamSpec::floating ("divB", "Div B", 0.0f, 10.0f, 1.8f),
        ParamSpec::choice ("rule", "Rule", { "Up", "Down", "Up/Down", "Random", "Drunk" }, 0),
        ParamSpec::floating ("limit", "Limit", 1.0f, 8.0f, 4.0f).stepped(),
        ParamSpec::floating ("density", "Density", 0.0f, 10.0f, 10.0f),
        ParamSpec::choice ("set", "Div Set", { "All", "Odd", "Even", "Prime", "Triplet", "Fib", "Pow2" }, 0),
    };
    return table;
}

const PortTable& Pulsar::portTable()
{
    static const PortTable table = PortTable()
        .in ("clkIn", Port::Kind::Pulse)
        .in ("ratIn", Port::Kind::Pulse)
        .out ("tick", Port::Kind::Pulse)
        .out ("divA", Port::Kind::Pulse)
        .out ("divB", Port::Kind::Pulse)
        .out ("ratchet", Port::Kind::Pulse)
        .out ("tock", Port::Kind::Pulse);
    return table;
}

Pulsar::Pulsar (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    rate = bind ("rate");
    swing = bind ("swing");
    run = bind ("run");
    divA = bind ("divA");
    divB = bind ("divB");
    rule = bind ("rule");
    limit = bind ("limit");
    density = bind ("density");
    set = bind ("set");
}

// A reset from the generator restarts the clock but keeps the ratchet rule's
// place and the random sequence, so a re-rolled patch does not repeat itself.
void Pulsar::requestReset() noexcept
{
    // countdown -1 means no ratchet is pending.
    clockPhase = swingPhase = 0.0f;
    dividerA = dividerB = 0;
    pulses.fill (0);
    countdown = -1;
    ratchetsRemaining = 0;
    samplesSinceBurst = 0;
    clockHigh = ratchetHigh = ratchetArmed = false;
}

void Pulsar::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    // Unlike a generator reset, prepare also rewinds the rule position and reseeds the random
    // sequence, so playback after prepare is repeatable.
    requestReset();
    ratchetCount = 1;
    ratchetDirection = 1;
    // Until two bursts have been measured, the interval is taken as one second of samples.
    burstInterval = (int) newSampleRate;
    spacing = 0;
    randomState = 0x243f6a8885a308d3ull;
    // A 4 ms pulse, e.g. 192 samples at 48 kHz.
    pulseLength = (int) (newSampleRate * 0.004);
    for (auto& l : lampLevels)
        l.store (0.0f);
}

//==============================================================================
// Audio thread.

// xorshift64*: cheap, allocation-free, and its upper 24 bits are a uniform
// float in [0, 1).
float Pulsar::nextRandom() noexcept
{
    auto x = randomState;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    randomState = x;
    return (float) ((x * 0x2545F4914F6CDD1Dull) >> 40) * (1.0f / 16777216.0f);
}

void Pulsar::advanceRule (int ruleIndex, int lim) noexcept
{
    lim = juce::jlimit (1, 8, lim);
    auto& n = ratchetCount;

    switch (ruleIndex)
    {
        case Up:
            // With lim 4 this counts 1, 2, 3, 4, 1; a count left above a lowered limit wraps into
            // range, e.g. 7 with lim 4 gives 4.
            n = (n % lim) + 1;
            break;
        case Down:
            // A count above a lowered limit walks down to it rather than jumping.
            n = n < 2 ? lim : n - 1;
            break;
        case UpDown:
            // With lim 3 the count runs 1, 2, 3, 2, 1, 2, turning at each end.
            if (n >= lim) ratchetDirection = -1;
            if (n < 2)    ratchetDirection = 1;
            n = juce::jlimit (1, lim, n + ratchetDirection);
            break;
        case Random:
            // The % lim keeps a product that rounds up to lim inside the range, so the result is
            // always 1..lim.
            n = ((int) ((float) lim * nextRandom()) % lim) + 1;
            break;
        default:
            // Drunk, and any index outside the enum, takes a random step of one either way, held
            // within 1..lim.
            n = juce::jlimit (1, lim, nextRandom() >= 0.5f ? n + 1 : n - 1);
            break;
    }
}

// Callers only reach this with ratchetsRemaining above zero; the last ratchet parks countdown at
// -1.
void Pulsar::fireRatchet() noexcept
{
    pulses[Ratchet] = pulseLength;
    --ratchetsRemaining;
    countdown = ratchetsRemaining == 0 ? -1 : spacing;
}

void Pulsar::process (int numSamples)
{
    // exchange clears the flag, so one request causes exactly one reset.
    if (resetRequest.exchange (false))
        requestReset();

    const double sr = sampleRate;
    const float rateKnob = rate->load (std::memory_order_relaxed);
    const float ratio = tempoRatio != nullptr ? tempoRatio->load (std::memory_order_relaxed) : 1.0f;
    const float sw = swing->load (std::memory_order_relaxed);
    const bool running = run->load (std::memory_order_relaxed) > 0.5f;
    const int ruleIndex = (int) juce::jlimit (-1.0f, 8.0f, rule->load (std::memory_order_relaxed));
    const int lim = juce::jlimit (1, 8, (int) std::round (juce::jlimit (0.0f, 9.0f, limit->load (std::memory_order_relaxed))));
    const float dens = density->load (std::memory_order_relaxed) * 0.1f;
    const int setIndex = juce::jlimit (0, 6, (int) juce::jlimit (-1.0f, 7.0f, set->load (std::memory_order_relaxed)));
    const auto& divSet = divSets()[(size_t) setIndex];

    auto divisionAt = [&divSet] (float knob) {
        // Knob 0..10 spans the whole set, e.g. in ALL (16 entries) Div B at 1.8 gives position
        // 2.88, index 2, division 3; knob 10 lands on count and is clamped to the last entry.
        const float pos = juce::jlimit (-1.0f, 2.0f, knob * 0.1f) * (float) divSet.count;
        return divSet.divisions[juce::jlimit (0, divSet.count - 1, (int) pos)];
    };
    const int divisionA = divisionAt (divA->load (std::memory_order_relaxed));
    const int divisionB = divisionAt (divB->load (std::memory_order_relaxed));

    // The loop length is the shortest of all buffers, so every index below stays in range.
    int n = clampSamples (numSamples, outputs[Tick].buffer);
    for (auto& o : outputs)
        n = std::min (n, (int) o.buffer.size());
    for (auto& in : inputs)
        n = std::min (n, (int) in.buffer.size());

    const float f = ratio * rateKnob;
    const float inv = (float) (1.0 / sr);
    // At full swing the clock speed swings between 0.4 and 1.6 times its base rate.
    const float depth = sw * 0.1f * 0.6f;
    const int shortestBurst = (int) (sr * 0.01);
    const int longestBurst = (int) (sr * 10.0);

    for (int i = 0; i < n; ++i)
    {
        const auto idx = (size_t) i;

        const float clk = inputs[ClkIn].read()[idx];
        // A gate is high above 2.5 V; NaN and infinities read as low.
        const bool h = std::isfinite (clk) && clk > 2.5f;
        const bool edge = h && ! clockHigh;
        clockHigh = h;

        // External edges tick at once and are never swung.
        bool tick = edge;
        if (running)
        {
            // Swing bends the clock's speed over a pair of ticks: faster in the
            // first half, slower in the second, so the pair keeps its length
            // while the tick inside it moves early.
            swingPhase += 0.5f * f * inv;
            if (swingPhase >= 1.0f)
                swingPhase -= 1.0f;
            clockPhase += f * inv * (1.0f + depth * std::sin (juce::MathConstants<float>::twoPi * swingPhase));
            if (clockPhase >= 1.0f)
            {
                clockPhase -= 1.0f;
                tick = true;
            }
        }

        if (tick)
        {
            pulses[Tick] = pulseLength;
            // The draw happens whatever the density, so the random sequence
            // does not depend on where the knob stands.
            if (dens > nextRandom())
                pulses[Tock] = pulseLength;
            // A division of 1 fires on every tick.
            if (++dividerA >= divisionA)
            {
                dividerA = 0;
                pulses[DivA] = pulseLength;
            }
            if (++dividerB >= divisionB)
            {
                dividerB = 0;
                pulses[DivB] = pulseLength;
            }
        }

        // While the ratchet input is being played it owns the bursts; the
        // ticks take over again once it has been silent for two intervals.
        const float rat = inputs[RatIn].read()[idx];
        const bool ratHigh = std::isfinite (rat) && rat > 2.5f;
        bool burst = false;
        // A rising edge on the ratchet input starts a burst and arms it; while the input is held
        // high, neither edges nor ticks start one.
        if (ratHigh && ! ratchetHigh)
        {
            ratchetArmed = true;
            burst = true;
        }
        else if (! ratHigh)
        {
            burst = tick && ! ratchetArmed;
        }
        ratchetHigh = ratHigh;

        const int before = samplesSinceBurst;
        if (samplesSinceBurst < std::numeric_limits<int>::max())
            ++samplesSinceBurst;
        // The count from before this sample is compared, so the input disarms after two full
        // measured intervals without an edge.
        if (ratchetArmed && (long long) before >= 2LL * burstInterval)
            ratchetArmed = false;

        if (burst)
        {
            // The gap since the last burst sets the next spacing, e.g. ticks at 2 Hz and 48 kHz
            // give 24000 samples, and a count of 4 spaces ratchets 6000 apart.
            burstInterval = juce::jlimit (shortestBurst, longestBurst, samplesSinceBurst);
            samplesSinceBurst = 0;
            advanceRule (ruleIndex, lim);
            // A new burst drops any ratchets left from the previous one.
            ratchetsRemaining = ratchetCount;
            spacing = burstInterval / std::max (ratchetCount, 1);
            fireRatchet();
        }
        else if (countdown >= 0 && ratchetsRemaining > 0)
        {
            // A countdown set to spacing fires spacing + 1 samples after the previous ratchet.
            if (countdown == 0)
                fireRatchet();
            else
                --countdown;
        }

        // Walks all five outputs in Out order; a pulse set on this sample already counts as its
        // first high sample.
        for (int o = Tick; o <= Tock; ++o)
        {
            auto& c = pulses[(size_t) o];
            outputs[(size_t) o].buffer[idx] = c > 0 ? 10.0f : 0.0f;
            if (c > 0)
                --c;
        }
    }

    // The lamps show the state after the block's last sample; tock has no lamp.
    lampLevels[TickLamp].exchange (pulses[Tick] > 0 ? 1.0f : 0.0f);
    lampLevels[DivALamp].exchange (pulses[DivA] > 0 ? 1.0f : 0.0f);
    lampLevels[DivBLamp].exchange (pulses[DivB] > 0 ? 1.0f : 0.0f);
    lampLevels[RatchetLamp].exchange (pulses[Ratchet] > 0 ? 1.0f : 0.0f);
}

} // namespace zorlin
