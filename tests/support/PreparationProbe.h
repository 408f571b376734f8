#pragma once

#include "engine/Module.h"
#include "tests/support/Deadlines.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace testing_support
{

// Yields until `done` holds or `milliseconds` have passed; whether it held.
template <typename Condition>
bool waitUntil (Condition&& done, int milliseconds = deadlines::eventMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A module whose preparation, once armed, waits (at most a wide deadline) for the
// audio thread to finish three more blocks (counted in `blocks` by the test's
// audio loop). It can only see them if the audio thread is not held off by a
// lock that the preparation keeps; the audio pass must not run it meanwhile.
class PreparationProbe : public zorlin::Module
{
public:
    explicit PreparationProbe (std::atomic<int>& blockCounter) : Module ("probe"), blocks (blockCounter)
    {
        addOutput ("out", zorlin::Port::Kind::Cv);
    }

    void prepare (double rate, int block) override
    {
        Module::prepare (rate, block);
        if (! armed.load())
            return;

        inside = true;
        const auto seen = blocks.load();
        waitUntil ([&] { return blocks.load() >= seen + 3; });
        blocksWhilePreparing = blocks.load() - seen;
        inside = false;
    }

    void process (int) override
    {
        if (inside.load())
            processedWhilePreparing = true;
    }

    std::atomic<int>& blocks;
    std::atomic<bool> armed { false }, inside { false }, processedWhilePreparing { false };
    std::atomic<int> blocksWhilePreparing { -1 };
};

} // namespace testing_support
