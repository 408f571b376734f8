// The module pool: one entry per rack module instance, and the panels made
// for them the first time they are placed.

#include "editor/PluginEditor.h"

#include "editor/ModuleTable.h"
#include "editor/PanelFactory.h"
#include "engine/ModuleTypes.h"
#include "library/ModulePresets.h"
#include "modules/MemoryCore.h"
#include "panels/Knobs.h"

namespace
{
    // Walks depth first over every descendant, not only direct children, so sliders nested inside
    // a panel's sub-components are found too.
    void forEachSlider (juce::Component& root, const std::function<void (zorlin::RClickSlider&)>& visit)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* slider = dynamic_cast<zorlin::RClickSlider*> (child))
                visit (*slider);
            forEachSlider (*child, visit);
        }
    }
} // namespace

void ZorlinEditor::buildPool()
{
    // Each type table row expands into one entry per instance of its module type. poolIndex maps
    // an entry's id to its position in pool, so both are filled together.
    for (const auto& row : zorlin::rackTypeTable())
    {
        const auto* type = zorlin::findModuleType (row.type);
        jassert (type != nullptr);
        // The assertion catches an unknown type in debug builds. Release builds skip the row.
        if (type == nullptr)
            continue;

        for (int i = 0; i < type->instances; ++i)
        {
            PoolEntry entry;
            entry.id = type->instanceKey (i);
            entry.type = row.type;
            entry.name = row.panelName;
            entry.description = row.description;
            entry.index = i;
            entry.width = type->width;
            entry.moduleIndex = type->graphIndex (i);
            // Recorded before push_back, so the index equals the new entry's position. A repeated
            // id overwrites the mapping with the later entry.
            poolIndex[entry.id] = (int) pool.size();
            pool.push_back (std::move (entry));
        }
    }
}

// Panels are made on first need: the first call builds and installs one, and later calls return
// the held panel. With no maker, or a maker returning null, the result is null and the entry stays
// without a panel, so a later call tries again.
juce::Component* ZorlinEditor::ensurePanel (PoolEntry& entry)
{
    if (entry.panel != nullptr)
        return entry.panel.get();

    const auto* maker = zorlin::findPanelMaker (entry.type);
    if (maker == nullptr)
        return nullptr;

    auto panel = maker->make (panelContext (entry));
    if (panel == nullptr)
        return nullptr;
    return installPanel (entry, std::move (panel));
}

zorlin::PanelContext ZorlinEditor::panelContext (const PoolEntry& entry)
{
    zorlin::PanelContext context { processor.apvts, *this, processor };
    context.moduleIndex = entry.moduleIndex;
    context.instance = entry.index;
    context.key = entry.id;
    // Instance 0 is lettered A, 1 is B, and so on.
    context.letter = juce::String::charToString ((juce::juce_wchar) ('A' + entry.index));
    context.type = entry.type;
    if (entry.type == "loop")
    {
        // Only loop modules get a clear action. It looks the loop up by instance when called, does
        // nothing if the index is out of range or the slot is null, and runs the clear through
        // performPatchChange.
        context.clearLoop = [this, instance = entry.index]
        {
            auto* loop = juce::isPositiveAndBelow (instance, (int) processor.loopModules.size())
                             ? processor.loopModules[(size_t) instance] : nullptr;
            if (loop != nullptr)
                processor.performPatchChange ([loop] { loop->clearLoop(); });
        };
    }
    return context;
}

zorlin::PanelBase* ZorlinEditor::installPanel (PoolEntry& entry, std::unique_ptr<zorlin::PanelBase> panel)
{
    auto* face = panel.get();
    const auto key = entry.id;
    const auto name = entry.name;

    // Captures the id and name by value rather than the entry, so the callback does not depend on
    // where the entry is stored.
    face->onHeaderDrag = [this, key, name] (zorlin::PanelBase*, int phase, juce::Point<int> screenPosition)
    {
        moduleDragEvent (key, name, phase, screenPosition);
    };

    // The preset box, and with it the preset menu, only where the type has
    // built-in presets to offer.
    if (! qorv::modulePresetsFor (entry.type).empty())
        face->onPresetMenu = [this, key, type = entry.type] (zorlin::PanelBase* target)
        {
            showModulePresetMenu (key, type, target);
        };

    face->onContextMenu = [this, key] (zorlin::PanelBase* target)
    {
        // The entry is found by key when the menu opens. Nothing is shown if the key is no longer
        // in the index.
        const auto found = poolIndex.find (key);
        if (found == poolIndex.end())
            return;
        buildPanelMenu (pool[(size_t) found->second])
            .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target).withParentComponent (&content),
                            [safe = juce::Component::SafePointer<ZorlinEditor> (this), key] (int result)
                            {
                                // The callback runs after the menu closes, when the editor may be
                                // gone; the SafePointer then reads null and nothing happens.
                                // Result 1 is the menu's only item, removal from the case.
                                if (safe != nullptr && result == 1)
                                    safe->processor.performPatchChange ([&] { safe->processor.removeFromCase (key); });
                            });
    };

    // A knob under the hand gets the overlay's see-through lens.
    forEachSlider (*face, [overlayRef = juce::Component::SafePointer<zorlin::CableOverlay> (&overlay)] (zorlin::RClickSlider& slider)
    {
        // Pressing places the overlay's lens over the knob: its centre is the knob's centre in
        // overlay coordinates, and its radius is half the larger side plus 14 px, so a 40 by 30
        // knob gives 34. Releasing sets the radius to 0.
        slider.onHeld = [overlayRef, &slider] (bool down)
        {
            auto* lens = overlayRef.getComponent();
            if (lens == nullptr)
                return;
            if (down)
            {
                const auto area = lens->getLocalArea (&slider, slider.getLocalBounds().toFloat());
                lens->lensCentre = area.getCentre();
                lens->lensRadius = juce::jmax (area.getWidth(), area.getHeight()) * 0.5f + 14.0f;
            }
            else
            {
                lens->lensRadius = 0.0f;
            }
            lens->repaint();
        };
    });

    // The panel is held by its entry before it is shown, then placed behind the content's existing
    // children. rebuildJacks rescans content so the new panel's jacks join the list.
    entry.panel = std::move (panel);
    face->keepFaceFor (zoom);
    content.addAndMakeVisible (*face);
    face->toBack();
    rebuildJacks();
    return face;
}

void ZorlinEditor::collectJacks (juce::Component& root, std::vector<zorlin::Jack*>& out)
{
    for (auto* child : root.getChildren())
    {
        if (auto* jack = dynamic_cast<zorlin::Jack*> (child))
            out.push_back (jack);
        collectJacks (*child, out);
    }
}

void ZorlinEditor::rebuildJacks()
{
    // Rebuilt from scratch by walking all of content, so the list holds every jack at any depth,
    // including those of panels installed earlier.
    jacks.clear();
    collectJacks (content, jacks);
}

juce::PopupMenu ZorlinEditor::buildPanelMenu (const PoolEntry& entry)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (entry.name);
    // Item id 1 is the value the context menu's callback treats as removal.
    menu.addItem (1, "Remove from case");
    return menu;
}
