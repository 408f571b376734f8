#pragma once

// What the editor's 30 Hz tick shows on the sequencer, loop, touch-key,
// filter-bank, router, clock, utility-bay, mixer and preset-computer panels:
// one function per module type, each reading the values the module publishes
// after every audio block and handing them to the panel's setters, which
// store and repaint only beyond their thresholds. A value that is not a
// finite number is shown as 0.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ZorlinProcessor;

namespace zorlin
{
class Bulkhead;
class BulkheadPanel;
class Conflux;
class ConfluxPanel;
class ContactPlate;
class ContactPlatePanel;
class FlightComputer;
class FlightComputerPanel;
class FlightPath;
class FlightPathPanel;
class MemoryCore;
class MemoryCorePanel;
class Orbit;
class OrbitPanel;
class Pulsar;
class PulsarPanel;
class Spectra;
class SpectraPanel;
class VectorField;
class VectorFieldPanel;

namespace feeds
{
    void feedContactPlate (ContactPlatePanel& panel, const ContactPlate& module);
    void feedVectorField (VectorFieldPanel& panel, const VectorField& module);
    void feedSpectra (SpectraPanel& panel, const Spectra& module);
    void feedFlightPath (FlightPathPanel& panel, const FlightPath& module);
    void feedOrbit (OrbitPanel& panel, const Orbit& module);
    void feedMemoryCore (MemoryCorePanel& panel, const MemoryCore& module);
    void feedPulsar (PulsarPanel& panel, const Pulsar& module);
    void feedBulkhead (BulkheadPanel& panel, const Bulkhead& module);
    void feedConflux (ConfluxPanel& panel, const Conflux& module);
    // The computer's lit slot: repainted when the active slot moved on.
    void feedFlightComputer (FlightComputerPanel& panel);

    // The same, by module type, for a pool entry's panel and its instance
    // number; a panel of another class or a missing module is skipped.
    using PanelFeed = void (*) (juce::Component& panel, ZorlinProcessor& processor, int instance);
    struct PanelFeedRow
    {
        const char* type;
        PanelFeed feed;
    };

    // "kbd", "rtr", "spc", "seq", "rot", "loop", "pen", "mm", "mix".
    const std::vector<PanelFeedRow>& rackPanelFeeds();
    // The feed of one type, or null.
    PanelFeed findRackPanelFeed (const juce::String& type);
} // namespace feeds

} // namespace zorlin
