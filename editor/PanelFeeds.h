#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

class ZorlinProcessor;

namespace zorlin
{

// One row of the editor tick's panel feeds: what a module type publishes
// after each audio block, pushed into its shown panel. `instance` is the
// module's 0-based number within its type (the processor's module tables are
// indexed by it). Every setter compares before it stores and repaints.
struct PanelFeed
{
    const char* type;
    std::function<void (ZorlinProcessor& processor, int instance, juce::Component& panel)> feed;
};

// Every type whose panel shows live values; a type without a row is fed nothing.
const std::vector<PanelFeed>& panelFeeds();
const PanelFeed* findPanelFeed (const juce::String& type);

// The panel's lamps 0, 1, ... take `levels` in order (a table panel's lamps
// in their table order); lamps or levels beyond the shorter list are left alone.
void feedLamps (juce::Component& panel, std::initializer_list<float> levels);

} // namespace zorlin
