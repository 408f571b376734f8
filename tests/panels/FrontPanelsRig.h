#pragma once

// The voice, effect and system panels as the rack's factory builds them, on a
// whole processor so that every module exists for the panels that write one.

#include "editor/PanelFactory.h"
#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"
#include "panels/PanelTable.h"
#include "tests/panels/PanelRig.h"

#include <memory>

namespace panel_testing
{

struct FactoryRig
{
    // Instance `instance` of `type`, built by the factory and sized to its slot.
    std::unique_ptr<zorlin::TablePanel> make (const juce::String& type, int instance)
    {
        const auto* moduleType = zorlin::findModuleType (type);
        const auto* maker = zorlin::findPanelMaker (type);
        if (moduleType == nullptr || maker == nullptr)
            return nullptr;

        zorlin::PanelContext context { processor.apvts, cables, processor };
        context.moduleIndex = moduleType->graphIndex (instance);
        context.instance = instance;
        context.key = moduleType->instanceKey (instance);
        context.letter = juce::String::charToString ((juce::juce_wchar) ('A' + instance));
        context.type = type;

        auto panel = maker->make (context);
        auto* table = dynamic_cast<zorlin::TablePanel*> (panel.get());
        if (table == nullptr)
            return nullptr;
        panel.release();
        std::unique_ptr<zorlin::TablePanel> owned (table);
        owned->setSize (300, 432);
        return owned;
    }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    ZorlinProcessor processor;
    RecordingHost cables;
};

// Every child of one kind, in child order.
template <typename T>
std::vector<T*> childrenOf (juce::Component& panel)
{
    std::vector<T*> found;
    for (auto* child : panel.getChildren())
        if (auto* c = dynamic_cast<T*> (child))
            found.push_back (c);
    return found;
}

} // namespace panel_testing
