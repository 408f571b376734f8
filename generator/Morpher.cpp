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
    // A slot change is taken up here and the panel lights the new slot. The
    // slot patches and the glide toward them come with the patch generator.
    const auto count = slotChanges (processor);
    if (count != lastChangeCount)
    {
        lastChangeCount = count;
        if (auto* prgA = processor.prgModules[0])
            prgA->shownSlot.store (prgA->currentSlot.load());
    }
}

void ZorlinProcessor::Morpher::stop()
{
    morphing = false;
    lastChangeCount = slotChanges (processor);
}
