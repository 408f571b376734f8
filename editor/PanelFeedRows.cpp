/*
 * Copies values the audio side publishes in atomics onto the matching panels, one feed function
 * per module type. read loads an atomic and turns anything non-finite into 0, feedLamp sets one
 * panel lamp from it, and byType adapts a typed feed to the generic signature. It casts the
 * component to the panel class and finds the instance's module through a member pointer into the
 * processor's table. rackPanelFeeds lists the adapted feeds by type key, and findRackPanelFeed
 * looks one up.
 */
#include "editor/PanelFeedRows.h"

#include "engine/PluginProcessor.h"
#include "modules/Bulkhead.h"
#include "modules/Conflux.h"
#include "modules/ContactPlate.h"
#include "modules/FlightComputer.h"
#include "modules/FlightPath.h"
#include "modules/MemoryCore.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"
#include "modules/Spectra.h"
#include "modules/VectorField.h"
#include "panels/FieldPanels.h"
#include "panels/FlightComputerPanel.h"
#include "panels/PlayedPanels.h"
#include "panels/SequencerPanels.h"
#include "panels/UtilityPanels.h"

#include <cmath>

namespace zorlin::feeds
{

namespace
{
    float read (const std::atomic<float>& published)
    {
        // Relaxed loads give no ordering between separate fields, so one tick may show values
        // published after different audio blocks.
        const auto v = published.load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : 0.0f;
    }

    void feedLamp (const TablePanel& panel, int index, const std::atomic<float>& published)
    {
        // A lamp index the panel lacks returns null and is skipped.
        if (auto* lamp = panel.lamp (index))
            lamp->setLevel (read (published));
    }

    // A row of the by-type list: the panel's class, the processor's table of
    // that type's modules, and the module-level feed.
    template <typename Panel, typename Module, size_t N, std::array<Module*, N> ZorlinProcessor::*Modules,
              void (*Feed) (Panel&, const Module&)>
    void byType (juce::Component& component, ZorlinProcessor& processor, int instance)
    {
        // The cast turns a panel of another class into a quiet skip; N is part of the member
        // pointer's type, so it must equal the processor array's size or the row will not compile.
        auto* panel = dynamic_cast<Panel*> (&component);
        const auto& modules = processor.*Modules;
        if (panel == nullptr || ! juce::isPositiveAndBelow (instance, (int) N) || modules[(size_t) instance] == nullptr)
            return;
        Feed (*panel, *modules[(size_t) instance]);
    }
} // namespace

void feedContactPlate (ContactPlatePanel& panel, const ContactPlate& module)
{
    feedLamp (panel, 0, module.lamp);
}

void feedVectorField (VectorFieldPanel& panel, const VectorField& module)
{
    // Only where a dot was and where it is now: the rest of the field,
    // and the other dots, stay as they are. A dot on the field's edge
    // reaches past it.
    for (size_t i = 0; i < panel.dots.size(); ++i)
    {
        // Fields in Dot's order: level, x, y.
        const VectorFieldPanel::Dot now { read (module.levels[i]), read (module.xs[i]), read (module.ys[i]) };
        auto& dot = panel.dots[i];
        // Below the thresholds nothing is stored, so drift is measured against the stored dot
        // rather than the last reading. Example: x moving 0.005 per tick differs by 0.01 after two
        // ticks, which is not above 0.01, and triggers on the third tick at 0.015.
        if (std::abs (now.level - dot.level) > 0.02f || std::abs (now.x - dot.x) > 0.01f
            || std::abs (now.y - dot.y) > 0.01f)
        {
            // The old area is taken before the dot is overwritten, so the repaint clears where the
            // dot was as well as where it is now.
            const auto was = VectorFieldPanel::dotArea (dot);
            dot = now;
            panel.repaintMove (was, VectorFieldPanel::dotArea (dot));
        }
    }
}

void feedSpectra (SpectraPanel& panel, const Spectra& module)
{
    for (int band = 0; band < Spectra::numBands; ++band)
        panel.setBandLevel (band, read (module.bandLevels[(size_t) band]));
}

void feedFlightPath (FlightPathPanel& panel, const FlightPath& module)
{
    // Each of the two rows reports its own active step.
    for (int row = 0; row < 2; ++row)
        panel.setActiveStep (row, module.activeSteps[(size_t) row].load (std::memory_order_relaxed));
}

void feedOrbit (OrbitPanel& panel, const Orbit& module)
{
    panel.setActiveStep (module.activeStep.load (std::memory_order_relaxed));
}

void feedMemoryCore (MemoryCorePanel& panel, const MemoryCore& module)
{
    // Only the position goes through the finite check; the count and the recording flag are passed
    // on as loaded.
    panel.setTransport (read (module.publishedPosition), module.publishedCount.load (std::memory_order_relaxed),
                        module.recordingFlag.load (std::memory_order_relaxed));
}

void feedPulsar (PulsarPanel& panel, const Pulsar& module)
{
    for (int i = 0; i < 4; ++i)
        feedLamp (panel, i, module.lampLevels[(size_t) i]);
}

void feedBulkhead (BulkheadPanel& panel, const Bulkhead& module)
{
    for (int i = 0; i < Bulkhead::bayCount; ++i)
        feedLamp (panel, i, module.bayMeters[(size_t) i]);
}

void feedConflux (ConfluxPanel& panel, const Conflux& module)
{
    for (int i = 0; i < Conflux::numChannels; ++i)
        feedLamp (panel, i, module.channelMeters[(size_t) i]);
    // Both output meters follow the channel lamps: the left one takes the lamp index equal to the
    // channel count and the right one the next index.
    feedLamp (panel, Conflux::numChannels, module.leftMeter);
    feedLamp (panel, Conflux::numChannels + 1, module.rightMeter);
}

void feedFlightComputer (FlightComputerPanel& panel)
{
    // Reads no module; the panel itself works out whether the active slot moved.
    panel.followActiveSlot();
}

const std::vector<PanelFeedRow>& rackPanelFeeds()
{
    using P = ZorlinProcessor;
    // Built once. Each key must equal the type key used by the pool entries, since
    // findRackPanelFeed compares strings.
    static const std::vector<PanelFeedRow> rows {
        { "kbd", &byType<ContactPlatePanel, ContactPlate, 12, &P::kbdModules, &feedContactPlate> },
        { "rtr", &byType<VectorFieldPanel, VectorField, 12, &P::rtrModules, &feedVectorField> },
        { "spc", &byType<SpectraPanel, Spectra, 12, &P::spcModules, &feedSpectra> },
        { "seq", &byType<FlightPathPanel, FlightPath, 12, &P::seqModules, &feedFlightPath> },
        { "rot", &byType<OrbitPanel, Orbit, 12, &P::rotModules, &feedOrbit> },
        { "loop", &byType<MemoryCorePanel, MemoryCore, 12, &P::loopModules, &feedMemoryCore> },
        { "pen", &byType<PulsarPanel, Pulsar, 24, &P::penModules, &feedPulsar> },
        { "mm", &byType<BulkheadPanel, Bulkhead, 24, &P::mmModules, &feedBulkhead> },
        { "mix", &byType<ConfluxPanel, Conflux, 24, &P::mixModules, &feedConflux> },
    };
    return rows;
}

PanelFeed findRackPanelFeed (const juce::String& type)
{
    // Linear search; the first match is returned and null otherwise.
    for (const auto& row : rackPanelFeeds())
        if (type == row.type)
            return row.feed;
    return nullptr;
}

} // namespace zorlin::feeds
