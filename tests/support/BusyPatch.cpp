/*
 * Fills a ZorlinProcessor with a reproducible busy state for tests: random knob values, a fresh
 * random cable list and generated loop recordings. Each helper builds its own juce::Random from
 * the seed, so makeBusy with one seed always yields the same patch for the same rack.
 */
#include "tests/support/BusyPatch.h"

#include "modules/MemoryCore.h"

namespace testing_support
{

void moveEveryKnob (ZorlinProcessor& processor, int seed)
{
    juce::Random random (seed);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

void replaceCables (ZorlinProcessor& processor, int seed, int count)
{
    // Every existing cable is removed first, so the cables added below make up the whole list.
    for (const auto& cable : processor.getCables())
        processor.removeCableAndPersist (cable);

    juce::Random random (seed);
    auto& graph = processor.graph;
    const int modules = graph.getNumModules();
    // Tries are capped at a thousand per wanted cable, so a rack with few valid connections ends
    // the loop with fewer than count cables instead of spinning forever.
    for (int added = 0, tries = 0; added < count && tries < count * 1000; ++tries)
    {
        const int src = random.nextInt (modules), dst = random.nextInt (modules);
        const auto outs = (int) graph.getModule (src)->outputs.size();
        const auto ins = (int) graph.getModule (dst)->inputs.size();
        if (outs == 0 || ins == 0)
            continue;

        const zorlin::Cable cable { src, random.nextInt (outs), dst, random.nextInt (ins), random.nextInt (6) };
        const auto before = processor.getCables().size();
        processor.addCableAndPersist (cable);
        // A cable counts only when the list grew, since the add can reject an invalid or already
        // present cable without saying so.
        if (processor.getCables().size() > before)
            ++added;
    }
}

void recordLoops (ZorlinProcessor& processor, int seed, int loops, int events)
{
    juce::Random random (seed);
    // Stops at the number of loop recorders the processor has, whatever loops asks for.
    for (int i = 0; i < loops && i < (int) processor.loopModules.size(); ++i)
    {
        juce::String text;
        for (int e = 0, tick = 0; e < events; ++e)
        {
            // Ticks rise by 1 to 4000 each event, so they stay strictly increasing; each entry
            // reads tick, a value in [-3, 3) with four decimals, and a flag that alternates 1 and
            // 0.
            tick += 1 + random.nextInt (4000);
            text << tick << ":" << juce::String (random.nextFloat() * 6.0f - 3.0f, 4) << ":" << (e % 2 == 0 ? "1" : "0") << ",";
        }
        processor.loopModules[(size_t) i]->decode (text);
    }
}

void makeBusy (ZorlinProcessor& processor, int seed)
{
    moveEveryKnob (processor, seed);
    replaceCables (processor, seed, 150);
    recordLoops (processor, seed, 4, 256);
}

} // namespace testing_support
