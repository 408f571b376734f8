#include "generator/Morpher.h"
#include "modules/FlightComputer.h"

namespace
{
    int slotChanges (const ZorlinProcessor& p)
    {
        auto* prgA = p.prgModules[0];
        return prgA != nullptr ? prgA->changeCount.load() : 0;
    }
} // namespace

void ZorlinProcessor::Morpher::timerCallback()
{
    // The slot patches and the glide arrive with the generator; until then a
    // slot change is only taken as seen.
    const auto count = slotChanges (processor);
    if (count != lastChangeCount)
        lastChangeCount = count;
}

void ZorlinProcessor::Morpher::stop()
{
    morphing = false;
    lastChangeCount = slotChanges (processor);
}
