// The panel feeds of the editor tick, one row per module type with live
// values on its panel.

#include "editor/PanelFeeds.h"
#include "editor/PanelFeedRows.h"

#include "editor/PluginEditor.h"
#include "modules/Bridge.h"
#include "modules/Doppler.h"
#include "modules/IrisGate.h"
#include "modules/Prism.h"
#include "modules/ThrusterArray.h"
#include "modules/TimeRift.h"
#include "modules/Translator.h"
#include "modules/UncertaintyDrive.h"
#include "modules/VoidChamber.h"
#include "modules/WarpCore.h"
#include "modules/WaveformReactor.h"
#include "panels/PanelTable.h"

namespace zorlin
{

namespace
{
    // The instance's module, or null outside the processor's table.
    template <typename Module, size_t size>
    Module* moduleAt (const std::array<Module*, size>& table, int instance)
    {
        // Null for a negative or too-large instance, and also when the slot itself is empty.
        return juce::isPositiveAndBelow (instance, (int) size) ? table[(size_t) instance] : nullptr;
    }
} // namespace

// Does nothing for a component that is not a TablePanel. Levels beyond lampCount are dropped, and
// lamps beyond the list keep their previous level; for example, two levels on a four-lamp panel
// set lamps 0 and 1 only.
void feedLamps (juce::Component& panel, std::initializer_list<float> levels)
{
    auto* table = dynamic_cast<TablePanel*> (&panel);
    if (table == nullptr)
        return;
    int i = 0;
    for (const auto level : levels)
    {
        if (i >= table->lampCount())
            break;
        table->lamp (i++)->setLevel (level);
    }
}

// Built once by the lambda below: the rows written here come first, then one wrapper for each row
// of feeds::rackPanelFeeds.
const std::vector<PanelFeed>& panelFeeds()
{
    using P = ZorlinProcessor;
    using C = juce::Component;

    // A row for every panel that shows live values: its type key and what it
    // reads from the instance's module into the panel. Panels with setters of
    // their own have their rows in PanelFeedRows.cpp.
    static const std::vector<PanelFeed> feeds = []
    {
        // These callbacks take (processor, instance, panel); the feeds in PanelFeedRows.cpp take
        // (panel, processor, instance), so the wrappers appended below reorder the arguments.
        std::vector<PanelFeed> rows {
            { "midi", [] (P& p, int, C& panel)
              {
                  // The MIDI and output modules are single, so these rows ignore the instance
                  // number.
                  if (p.midiModule != nullptr)
                      feedLamps (panel, { p.midiModule->activity.load() });
              } },
            { "out", [] (P& p, int, C& panel)
              {
                  if (p.outModule != nullptr)
                      feedLamps (panel, { p.outModule->meterLeft.load(), p.outModule->meterRight.load() });
              } },
            { "osc", [] (P& p, int i, C& panel)
              {
                  if (auto* m = moduleAt (p.oscModules, i))
                      feedLamps (panel, { m->modLevel.load() });
              } },
            { "tws", [] (P& p, int i, C& panel)
              {
                  if (auto* m = moduleAt (p.twsModules, i))
                      feedLamps (panel, { m->modLevel.load() });
              } },
            { "env", [] (P& p, int i, C& panel)
              {
                  // Four levels, one for each of lamps 0 to 3.
                  if (auto* m = moduleAt (p.envModules, i))
                      feedLamps (panel, { m->levels[0].load(), m->levels[1].load(), m->levels[2].load(), m->levels[3].load() });
              } },
            { "lpg", [] (P& p, int i, C& panel)
              {
                  if (auto* m = moduleAt (p.lpgModules, i))
                      feedLamps (panel, { m->levels[0].load(), m->levels[1].load(), m->levels[2].load(), m->levels[3].load() });
              } },
            { "flt", [] (P& p, int i, C& panel)
              {
                  // Three levels here, so any fourth lamp is left untouched.
                  if (auto* m = moduleAt (p.fltModules, i))
                      feedLamps (panel, { m->levels[0].load(), m->levels[1].load(), m->levels[2].load() });
              } },
            { "dly", [] (P& p, int i, C& panel)
              {
                  if (auto* m = moduleAt (p.dlyModules, i))
                      feedLamps (panel, { m->meterA.load(), m->meterB.load() });
              } },
            { "rev", [] (P& p, int i, C& panel)
              {
                  if (auto* m = moduleAt (p.revModules, i))
                      feedLamps (panel, { m->meter.load() });
              } },
            { "shf", [] (P& p, int i, C& panel)
              {
                  if (auto* m = moduleAt (p.shfModules, i))
                      feedLamps (panel, { m->meter.load() });
              } },
            { "sou", [] (P& p, int i, C& panel)
              {
                  if (auto* m = moduleAt (p.souModules, i))
                      feedLamps (panel, { m->fluctLevel[0].load(), m->fluctLevel[1].load() });
              } },
        };
        // The sequencers, touch keys, router, filter bank, loop recorder and
        // utility bays: their panels have setters of their own.
        for (const auto& row : feeds::rackPanelFeeds())
            rows.push_back ({ row.type, [feed = row.feed] (P& p, int i, C& panel) { feed (panel, p, i); } });
        return rows;
    }();
    // The same vector on every call, so pointers from findPanelFeed stay valid.
    return feeds;
}

// Returns the first match; since the rows written here come before the appended ones, a type
// present in both lists uses the row written here.
const PanelFeed* findPanelFeed (const juce::String& type)
{
    for (const auto& row : panelFeeds())
        if (type == row.type)
            return &row;
    return nullptr;
}

} // namespace zorlin

// Runs each tick over the pool, feeding only visible panels. Each entry's type is looked up
// afresh, and entries whose type has no row are skipped.
void ZorlinEditor::feedPanels()
{
    for (auto& entry : pool)
        if (entry.panel != nullptr && entry.panel->isVisible())
            if (const auto* row = zorlin::findPanelFeed (entry.type))
                row->feed (processor, entry.index, *entry.panel);

    // The preset computer lives outside the pool and is fed whether or not it is visible.
    if (computerPanel != nullptr)
        zorlin::feeds::feedFlightComputer (*computerPanel);
}
