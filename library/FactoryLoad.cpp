#include "engine/PluginProcessor.h"
#include "library/Presets.h"

void ZorlinProcessor::applyPreset (int index)
{
    const auto& list = presets::factory();
    if (index < 0 || index >= (int) list.size())
        return;

    const auto& def = list[(size_t) index];

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& [id, value] : def.values)
        if (auto* p = apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (value)));

    std::vector<zorlin::Cable> cables;
    for (const auto& c : def.cables)
        cables.push_back ({ indexForKey (c.srcKey), c.srcPort, indexForKey (c.dstKey), c.dstPort, c.colourSlot });
    graph.commit (std::move (cables));
    writeCablesToState();

    ensureCabinetDefaults();
    auto cabinet = apvts.state.getChildWithName ("CABINET");
    cabinet.setProperty ("size", def.caseSize, nullptr);
    cabinet.setProperty ("modules", def.layout, nullptr);

    apvts.state.setProperty ("patchName", def.name, nullptr);
    apvts.state.setProperty ("generationTempo", def.tempo, nullptr);
    signals.generationTempo.store (def.tempo);

    currentProgram = index;
    refreshPlacedHints();
    notifyPatchChanged();
    notifyCabinetChanged();
}
