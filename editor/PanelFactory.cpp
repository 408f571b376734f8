#include "editor/PanelFactory.h"

#include "engine/PluginProcessor.h"
#include "modules/ContactPlate.h"
#include "modules/MemoryCore.h"
#include "panels/ChannelStripPanels.h"
#include "panels/EffectPanels.h"
#include "panels/FieldPanels.h"
#include "panels/NewSoundPanel.h"
#include "panels/NoisePanel.h"
#include "panels/OscillatorPanels.h"
#include "panels/PlayedPanels.h"
#include "panels/SequencerPanels.h"
#include "panels/SystemPanels.h"
#include "panels/UtilityPanels.h"

namespace zorlin
{

namespace
{
    // The common case: tree, host, module index, key and the instance letter.
    template <typename Panel>
    std::unique_ptr<PanelBase> keyed (const PanelContext& c)
    {
        return std::make_unique<Panel> (c.tree, c.host, c.moduleIndex, c.key, c.letter);
    }

    // The instance's module from one of the processor's per-type tables.
    template <typename Module, size_t N>
    Module* moduleOf (const std::array<Module*, N>& modules, int instance)
    {
        return juce::isPositiveAndBelow (instance, (int) N) ? modules[(size_t) instance] : nullptr;
    }

    std::unique_ptr<PanelBase> newSound (const PanelContext& c)
    {
        return std::make_unique<NewSoundPanel> (c.tree, c.host, c.moduleIndex, c.key, c.letter, c.type);
    }
} // namespace

const std::vector<PanelMaker>& panelMakers()
{
    // One row per panel class, in the rack's type order.
    static const std::vector<PanelMaker> makers {
        { "midi", [] (const PanelContext& c) -> std::unique_ptr<PanelBase>
          { return std::make_unique<TranslatorPanel> (c.host, c.moduleIndex); },
          &TranslatorPanel::table },
        { "osc", &keyed<WaveformReactorPanel>, &WaveformReactorPanel::table },
        { "env", [] (const PanelContext& c) -> std::unique_ptr<PanelBase>
          {
              auto* module = moduleOf (c.processor.envModules, c.instance);
              if (module == nullptr)
                  return nullptr;
              return std::make_unique<ThrusterArrayPanel> (c.tree, c.host, c.moduleIndex, c.key, *module, c.letter);
          },
          &ThrusterArrayPanel::table },
        { "kbd", [] (const PanelContext& c) -> std::unique_ptr<PanelBase>
          {
              auto* module = moduleOf (c.processor.kbdModules, c.instance);
              if (module == nullptr)
                  return nullptr;
              return std::make_unique<ContactPlatePanel> (c.tree, c.host, c.moduleIndex, c.key, c.letter, *module);
          },
          &ContactPlatePanel::table },
        { "lpg", &keyed<IrisGatePanel>, &IrisGatePanel::table },
        { "flt", &keyed<PrismPanel>, &PrismPanel::table },
        { "seq", &keyed<FlightPathPanel>, &FlightPathPanel::table },
        { "rot", &keyed<OrbitPanel>, &OrbitPanel::table },
        { "spc", &keyed<SpectraPanel>, &SpectraPanel::table },
        { "dly", &keyed<TimeRiftPanel>, &TimeRiftPanel::table },
        { "rev", &keyed<VoidChamberPanel>, &VoidChamberPanel::table },
        { "sou", &keyed<UncertaintyDrivePanel>, &UncertaintyDrivePanel::table },
        { "pen", &keyed<PulsarPanel>, &PulsarPanel::table },
        { "mm", &keyed<BulkheadPanel>, &BulkheadPanel::table },
        { "mix", &keyed<ConfluxPanel>, &ConfluxPanel::table },
        { "rtr", &keyed<VectorFieldPanel>, &VectorFieldPanel::table },
        { "loop", [] (const PanelContext& c) -> std::unique_ptr<PanelBase>
          {
              auto* module = moduleOf (c.processor.loopModules, c.instance);
              if (module == nullptr)
                  return nullptr;
              auto panel = std::make_unique<MemoryCorePanel> (c.tree, c.host, c.moduleIndex, c.key, c.letter, *module);
              panel->onClear = c.clearLoop;
              return panel;
          },
          &MemoryCorePanel::table },
        { "tws", &keyed<WarpCorePanel>, &WarpCorePanel::table },
        { "shf", &keyed<DopplerPanel>, &DopplerPanel::table },
        { "atl", &newSound, &NewSoundPanel::atlasTable },
        { "pdx", &newSound, &NewSoundPanel::paradoxTable },
        { "cas", &newSound, &NewSoundPanel::cascadeTable },
        { "out", [] (const PanelContext& c) -> std::unique_ptr<PanelBase>
          { return std::make_unique<BridgePanel> (c.tree, c.host, c.moduleIndex); },
          &BridgePanel::table },
    };
    return makers;
}

const PanelMaker* findPanelMaker (const juce::String& type)
{
    for (const auto& maker : panelMakers())
        if (type == maker.type)
            return &maker;
    return nullptr;
}

} // namespace zorlin
