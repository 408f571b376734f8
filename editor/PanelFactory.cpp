/*
 * Maps module type keys to the functions that build each type's panel and to that panel's
 * coordinate table. panelMakers holds one row per type with a panel class, and findPanelMaker
 * searches it in order, returning a pointer into the static list or null. Most rows build through
 * keyed; the MIDI and output panels take fewer arguments, and the envelope panel also needs its
 * module from the processor.
 */
#include "editor/PanelFactory.h"

#include "engine/PluginProcessor.h"
#include "panels/ChannelStripPanels.h"
#include "panels/EffectPanels.h"
#include "panels/NoisePanel.h"
#include "panels/OscillatorPanels.h"
#include "panels/SystemPanels.h"

namespace zorlin
{

namespace
{
    // The common case: tree, host, module index, key and the instance letter.
    template <typename Panel>
    std::unique_ptr<PanelBase> keyed (const PanelContext& c)
    {
        // Each instantiation is a plain function matching PanelMaker::make, so it can be stored as
        // a function pointer.
        return std::make_unique<Panel> (c.tree, c.host, c.moduleIndex, c.key, c.letter);
    }
} // namespace

// Built once on first call, so the pointers findPanelMaker returns stay valid. Because make is a
// plain function pointer, only lambdas without captures fit here.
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
              // An instance outside envModules, or an empty slot, yields no module, and this maker
              // then returns null instead of a panel; callers of make must handle that.
              auto* module = juce::isPositiveAndBelow (c.instance, (int) c.processor.envModules.size())
                                 ? c.processor.envModules[(size_t) c.instance] : nullptr;
              if (module == nullptr)
                  return nullptr;
              return std::make_unique<ThrusterArrayPanel> (c.tree, c.host, c.moduleIndex, c.key, *module, c.letter);
          },
          &ThrusterArrayPanel::table },
        { "lpg", &keyed<IrisGatePanel>, &IrisGatePanel::table },
        { "flt", &keyed<PrismPanel>, &PrismPanel::table },
        { "dly", &keyed<TimeRiftPanel>, &TimeRiftPanel::table },
        { "rev", &keyed<VoidChamberPanel>, &VoidChamberPanel::table },
        { "sou", &keyed<UncertaintyDrivePanel>, &UncertaintyDrivePanel::table },
        { "tws", &keyed<WarpCorePanel>, &WarpCorePanel::table },
        { "shf", &keyed<DopplerPanel>, &DopplerPanel::table },
        { "out", [] (const PanelContext& c) -> std::unique_ptr<PanelBase>
          { return std::make_unique<BridgePanel> (c.tree, c.host, c.moduleIndex); },
          &BridgePanel::table },
    };
    return makers;
}

// The first row with a matching key wins, so a duplicate key further down would never be reached.
const PanelMaker* findPanelMaker (const juce::String& type)
{
    for (const auto& maker : panelMakers())
        if (type == maker.type)
            return &maker;
    // Also the result for types listed in the rack table but absent here, such as "kbd".
    return nullptr;
}

} // namespace zorlin
