#include "modules/FlightComputer.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/BlockScan.h"

#include <algorithm>
#include <cmath>

namespace zorlin
{

const ParamTable& FlightComputer::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("rate", "Rate", 0.01f, 4.0f, 0.25f, 0.25f),
        ParamSpec::toggle ("run", "Run", false),
        ParamSpec::choice ("order", "Order", { "FORWARD", "PING-PONG", "RANDOM" }, 0),
        ParamSpec::floating ("slots", "Slots", 2.0f, 8.0f, 8.0f).stepped(),
        ParamSpec::floating ("morph", "Morph Time", 0.0f, 60.0f, 4.0f, 4.0f),
    };
    return table;
}

const PortTable& FlightComputer::portTable()
{
    static const PortTable table = PortTable()
        .in ("advIn", Port::Kind::Pulse)
        .out ("chg", Port::Kind::Pulse);
    return table;
}

FlightComputer::FlightComputer (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    rate = bind ("rate");
    run = bind ("run");
    order = bind ("order");
    slots = bind ("slots");
    morph = bind ("morph");
}

void FlightComputer::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);

    // The sequence starts over, but the published counters stay: nothing
    // outside notices a restart until the next real step.
    phase = 0.0;
    pulseCountdown = 0;
    prevAdvance = false;
    slot = 0;
    slotDirection = 1;
    randomState = randomSeed;
    pulseLength = (int) (0.004 * newSampleRate);
}

int FlightComputer::slotCount() const noexcept
{
    const float v = slots->load();
    return std::isfinite (v) ? juce::jlimit (2, 8, (int) std::round (v)) : 8;
}

void FlightComputer::changeTo (int newSlot) noexcept
{
    slot = newSlot;
    currentSlot.exchange (slot);
    changeCount.fetch_add (1);
    pulseCountdown = pulseLength;
}

void FlightComputer::selectSlot (int programNumber)
{
    changeTo (juce::jlimit (0, slotCount() - 1, programNumber));
}

int FlightComputer::nextSlot (int mode, int count) noexcept
{
    switch (mode)
    {
        case Forward:
            return (slot + 1) % count;

        case PingPong:
        {
            int next = slot + slotDirection;
            if (next >= count - 1)
            {
                next = count - 1;
                slotDirection = -1;
            }
            else if (next <= 0)
            {
                next = 0;
                slotDirection = 1;
            }
            return next;
        }

        default:
        {
            // Redraw a repeat a few times so a random walk rarely stands still,
            // but never loop without bound.
            int next = slot;
            for (int draw = 0; draw < 8; ++draw)
            {
                auto x = randomState;
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                randomState = x;
                next = (int) (x % (uint64_t) count);
                if (next != slot)
                    break;
            }
            return next;
        }
    }
}

void FlightComputer::process (int numSamples)
{
    const int count = slotCount();
    const float orderValue = order->load();
    const int mode = std::isfinite (orderValue) ? juce::jlimit (0, 2, (int) orderValue) : 0;
    const bool running = run->load() > 0.5f;
    const float rateValue = rate->load();
    const double hz = std::isfinite (rateValue) ? std::max ((double) rateValue, 0.001) : 0.001;

    if (numSamples <= 0)
        return;

    const int n = clampSamples (numSamples, outputs[OutChange].buffer);
    const float* advance = (int) inputs[InAdvance].buffer.size() >= n ? inputs[InAdvance].read() : nullptr;
    auto* out = outputs[OutChange].buffer.data();
    const double increment = hz / sampleRate;

    // All 24 instances run in every block, placed or not. A stopped computer
    // whose advance input holds still can only step on the block's first
    // sample, so its block is a pulse tail and silence: two fills.
    if (! running && (advance == nullptr || isConstantBlock (advance, n)))
    {
        if (advance != nullptr)
        {
            const bool high = advance[0] > 2.5f;
            if (high && ! prevAdvance)
                changeTo (nextSlot (mode, count));
            prevAdvance = high;
        }
        const int hold = juce::jlimit (0, n, pulseCountdown);
        std::fill (out, out + hold, 10.0f);
        std::fill (out + hold, out + n, 0.0f);
        pulseCountdown -= hold;
        return;
    }

    // Otherwise keep the per-sample work in registers.
    double ph = phase;
    bool prev = prevAdvance;

    for (int i = 0; i < n; ++i)
    {
        bool step = false;
        if (advance != nullptr)
        {
            const bool high = advance[i] > 2.5f;
            step = high && ! prev;
            prev = high;
        }

        // An input edge and the internal rate on the same sample are one step.
        if (running)
        {
            ph += increment;
            if (ph >= 1.0)
            {
                ph -= 1.0;
                step = true;
            }
        }

        if (step)
            changeTo (nextSlot (mode, count));

        out[i] = pulseCountdown > 0 ? 10.0f : 0.0f;
        if (pulseCountdown > 0)
            --pulseCountdown;
    }

    phase = ph;
    prevAdvance = prev;
}

} // namespace zorlin
