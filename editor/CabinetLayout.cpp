// The rack view of the cabinet: panels in their slots, empty plates in the
// free ones, the module drawer's tiles, and moving modules by dragging.

#include "editor/PluginEditor.h"

#include <set>

namespace
{
    constexpr int columns = 6;
    constexpr int maxSlots = 24;
    constexpr int minSlots = 4;
    constexpr int slotPitch = 300;
    constexpr int rowPitch = 444;
    constexpr int slotHeight = 432;
    constexpr int rackTop = 40;
    constexpr int minContentWidth = 1712;
    constexpr int computerOpenWidth = 318;
    constexpr int drawerClosedWidth = 26;
    constexpr int tilePitch = 98;
    constexpr int tileLeft = 6;

    const juce::String typePrefix { "type:" };

    const juce::String modulesClosedText { juce::CharPointer_UTF8 ("\xe2\x96\xb8") };
    const juce::String computerClosedText { juce::CharPointer_UTF8 ("\xe2\x97\x82") };

    // Gives a slot's rectangle in content coordinates from its column (slot % columns) and row
    // (slot / columns); width counts slots. For example, slot 7 at width 1 is column 1, row 1, so
    // it sits at x0 + 300, y 40 + 444 = 484, and is 300 by 432. A wide module is not clipped at
    // the row's end here.
    juce::Rectangle<int> slotBounds (int x0, int slot, int width)
    {
        return { x0 + (slot % columns) * slotPitch, rackTop + (slot / columns) * rowPitch, width * slotPitch, slotHeight };
    }

    // Clears every part of the drag ghost (visibility, remove mark, target slot) and repaints, so
    // the next drag starts from nothing.
    void hideDropGhost (zorlin::CableOverlay& overlay)
    {
        overlay.ghostVisible = false;
        overlay.ghostRemove = false;
        overlay.ghostSlotBounds = {};
        overlay.repaint();
    }
} // namespace

// Rebuilds the whole rack view from the processor's placements: panels, blank plates, the drawer's
// tiles, content size and z-order, then zoom, jacks and cables in that order.
void ZorlinEditor::layoutCabinet()
{
    const auto caseSize = processor.getCaseSize();
    // The shown rack is never smaller than four or larger than 24 slots: a case of 2 shows 4, a
    // case of 30 shows 24.
    const auto shown = juce::jlimit (minSlots, maxSlots, caseSize);
    const auto x0 = rackLeft();
    const auto placements = processor.getPlacements();
    std::set<juce::String> placed;
    for (const auto& key : processor.getPlacedModules())
        placed.insert (key);

    // Every blank is hidden first; only the slots left free below are given one again.
    for (auto& blank : blankPanels)
        blank->setVisible (false);

    // Panels into their slots; what does not fit the shown rack waits in the drawer.
    std::set<int> occupied;
    std::set<juce::String> unracked, laidOut;
    std::set<juce::Component*> racked;
    // A key listed twice is laid out only at its first slot, and a key with no pool entry is
    // skipped.
    for (const auto& [key, slot] : placements)
    {
        const auto found = poolIndex.find (key);
        if (found == poolIndex.end() || laidOut.count (key) != 0)
            continue;
        laidOut.insert (key);
        auto& entry = pool[(size_t) found->second];
        // A negative slot or a module running past the shown slots goes to the drawer instead:
        // with 24 shown, a two-wide module at slot 23 needs 25 and is unracked.
        if (slot < 0 || slot + entry.width > shown)
        {
            unracked.insert (key);
            continue;
        }
        // The slots are marked occupied even when no panel could be made, so no blank plate covers
        // them.
        if (auto* panel = ensurePanel (entry))
        {
            panel->setBounds (slotBounds (x0, slot, entry.width));
            panel->setVisible (true);
            racked.insert (panel);
        }
        for (int k = 0; k < entry.width; ++k)
            occupied.insert (slot + k);
    }

    // A panel that stays in the case is never hidden on the way: hiding it
    // would let go of what a hand holds on it (a PULSE gate).
    for (auto& entry : pool)
        if (entry.panel != nullptr && racked.count (entry.panel.get()) == 0)
            entry.panel->setVisible (false);

    size_t nextBlank = 0;
    // Blanks go to the free slots in order until the supply of blank panels runs out; later free
    // slots get none.
    for (int i = 0; i < shown && nextBlank < blankPanels.size(); ++i)
    {
        if (occupied.count (i) != 0)
            continue;
        auto* blank = blankPanels[nextBlank++].get();
        blank->setBounds (slotBounds (x0, i, 1));
        blank->setName ("Empty rack slot " + juce::String (i + 1));
        blank->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        blank->onClick = [this, i, blank] { showAddModuleMenu (i, blank); };
        blank->setVisible (true);
    }

    // Rows round up: 13 shown slots take 3 rows.
    const auto rows = (shown + columns - 1) / columns;
    const auto rightEdge = sysOpen ? computerOpenWidth : drawerClosedWidth;
    // Width for one row's worth of slots (at least 4, at most 6) plus the rack's left edge, the
    // right drawer and a 12-px margin, but never under 1712: a full case with the computer drawer
    // closed gives 1800 + x0 + 26 + 12.
    contentWidth = juce::jmax (minContentWidth, juce::jmin (juce::jmax (caseSize, minSlots), columns) * slotPitch + x0 + rightEdge + 12);
    rackHeight = rows * rowPitch + rackTop;
    contentHeight = rackHeight + 14;
    content.rows = rows;
    content.rackHeight = rackHeight;

    // The drawer: one tile per type with a free instance, in table order, and
    // at its type's place each placed module that lies beyond the case.
    // A drag from a tile cannot outlive its tile: the pointer has nothing
    // left to report to. A panel carried by its header whose module has left
    // the case meanwhile (an undo, a load) has nothing left to drop: its
    // release must not bring it back.
    auto dragEnds = moduleDragId.isNotEmpty() && ! moduleDragId.startsWith (typePrefix) && placed.count (moduleDragId) == 0;
    // A matching tile ends the drag too, since every tile is deleted just below.
    for (const auto& tile : shelfTiles)
        dragEnds = dragEnds || (moduleDragId.isNotEmpty() && tile->dragId == moduleDragId);
    if (dragEnds)
    {
        moduleDragId.clear();
        hideDropGhost (overlay);
    }
    moduleDrawerContent.removeAllChildren();
    shelfTiles.clear();
    std::set<juce::String> shownTypes;
    for (const auto& entry : pool)
    {
        juce::String dragId, subtitle;
        // A module that is placed but beyond the case gets its own tile under its key; otherwise
        // only the first unplaced entry of each type gets a tile, under the type's drag id. Placed
        // modules and further free instances get none.
        if (unracked.count (entry.id) != 0)
        {
            dragId = entry.id;
            subtitle = entry.description + "  (unracked)";
        }
        else if (placed.count (entry.id) == 0 && shownTypes.count (entry.type) == 0)
        {
            shownTypes.insert (entry.type);
            dragId = typePrefix + entry.type;
            subtitle = entry.description;
        }
        else
        {
            continue;
        }

        auto tile = std::make_unique<zorlin::ShelfTile> (dragId, entry.name, subtitle);
        tile->setTopLeftPosition (tileLeft, (int) shelfTiles.size() * tilePitch);
        tile->onDrag = [this, dragId, label = entry.name] (zorlin::ShelfTile*, int phase, juce::Point<int> screenPosition)
        {
            moduleDragEvent (dragId, label, phase, screenPosition);
        };
        moduleDrawerContent.addAndMakeVisible (*tile);
        shelfTiles.push_back (std::move (tile));
    }
    // At least 1 px tall, even with no tiles.
    moduleDrawerContent.setSize (shelfOpen ? 170 : 10, juce::jmax ((int) shelfTiles.size() * tilePitch, 1));

    moduleDrawer.setVisible (shelfOpen);
    computerDrawer.setVisible (sysOpen);
    modulesButton.setButtonText (shelfOpen ? juce::String ("MODULES") : modulesClosedText);
    computerButton.setButtonText (sysOpen ? juce::String ("COMPUTER") : computerClosedText);

    // Cables pass over the computer drawer but under the toolbar and the module drawer.
    content.setBounds (0, 0, contentWidth, contentHeight);
    overlay.setBounds (0, 0, contentWidth, contentHeight);
    // These calls set the stacking from bottom to top: rack controls, then cables, then the
    // toolbar.
    rackControls.toFront (false);
    overlay.toFront (false);
    toolbarLayer.toFront (false);

    // Runs after the bounds are set, since jacks and cables are placed from the panels' new
    // positions.
    applyZoom();
    rebuildJacks();
    refreshCables();
}

// Returns -1 outside the rack's six columns, in its last 4 px, or beyond the case. The 12-px gap
// under a row counts as that row: at (x0 + 650, 500) the row is 1 and the column 2, so the slot is
// 8.
int ZorlinEditor::slotFromPoint (juce::Point<float> p)
{
    const auto x0 = rackLeft();
    if (p.y < (float) rackTop || p.y >= (float) (rackHeight - 4) || p.x < (float) x0
        || p.x >= (float) (x0 + columns * slotPitch))
        return -1;
    const auto row = juce::jmax (0, ((int) p.y - rackTop) / rowPitch);
    const auto column = juce::jmin (((int) p.x - x0) / slotPitch, columns - 1);
    const auto slot = row * columns + column;
    return slot < processor.getCaseSize() ? slot : -1;
}

// Phase 0 starts a drag and phase 2 releases it; events from any drag but the current one are
// dropped after that check.
void ZorlinEditor::moduleDragEvent (juce::String dragId, juce::String label, int phase, juce::Point<int> screenPosition)
{
    const auto p = content.getLocalPoint (nullptr, screenPosition.toFloat());

    if (phase == 0)
    {
        moduleDragId = dragId;
        overlay.ghostVisible = true;
        overlay.ghostText = label;
    }
    if (dragId != moduleDragId)
        return;

    const auto typeDrag = dragId.startsWith (typePrefix);
    const auto type = dragId.fromFirstOccurrenceOf (":", false, false);
    const auto found = poolIndex.find (dragId);
    const auto inPool = found != poolIndex.end();
    // Width stays 1 when the type or key is not in the pool.
    int w = 1;
    if (typeDrag)
    {
        for (const auto& entry : pool)
            if (entry.type == type)
            {
                w = entry.width;
                break;
            }
    }
    else if (inPool)
    {
        w = pool[(size_t) found->second].width;
    }

    overlay.ghostLabelBounds = { p.x - 75.0f, p.y - 40.0f, (float) (w * 150), 80.0f };

    // Only the open rack takes a drop: not the fixed strips, not the computer drawer.
    const auto x0 = rackLeft();
    const auto layerPoint = rackControls.getLocalPoint (&content, p);
    // Over the rack means inside the rack controls' bounds but not on anything rackControls' own
    // hit test claims.
    const auto overRack = rackControls.getLocalBounds().toFloat().contains (layerPoint)
                       && ! rackControls.hitTest ((int) std::floor (layerPoint.x), (int) std::floor (layerPoint.y));
    const auto target = overRack ? slotFromPoint (p) : -1;

    // A module carried off the rack, onto a drawer or the toolbar, leaves the case.
    auto remove = false;
    // Only a module already in the pool can be carried out of the case; a type's tile never
    // removes.
    if (! typeDrag)
    {
        const auto rightEdge = sysOpen ? computerOpenWidth : drawerClosedWidth;
        remove = layerPoint.x < (float) x0 || layerPoint.y < (float) rackTop
              || layerPoint.x >= (float) (rackControls.getWidth() - rightEdge)
              || p.y < (float) rackTop || p.y >= (float) rackHeight || p.x > (float) contentWidth;
    }
    overlay.ghostRemove = remove;
    // The ghost's column is pulled left so a wide module stays in its row: target column 5 with
    // width 2 shows at column 4.
    overlay.ghostSlotBounds = target < 0 ? juce::Rectangle<float>()
                                         : juce::Rectangle<float> ((float) (x0 + juce::jmin (target % columns, columns - w) * slotPitch),
                                                                   (float) (rackTop + (target / columns) * rowPitch),
                                                                   (float) (w * slotPitch), (float) slotHeight);

    // The ghost and the drag id are cleared before the patch change runs.
    if (phase == 2)
    {
        hideDropGhost (overlay);
        moduleDragId.clear();

        if (typeDrag)
        {
            if (target >= 0)
            {
                const auto placedKeys = processor.getPlacedModules();
                // A type drop places the first pool entry of that type that is not yet placed.
                for (const auto& entry : pool)
                {
                    if (entry.type != type || placedKeys.contains (entry.id))
                        continue;
                    const auto key = entry.id;
                    processor.performPatchChange ([this, key, target] { processor.placeModuleAt (key, target); });
                    break;
                }
            }
        }
        else if (inPool && remove)
        {
            // Removal wins over a target slot when both hold.
            processor.performPatchChange ([this, dragId] { processor.removeFromCase (dragId); });
        }
        else if (inPool && target >= 0)
        {
            processor.performPatchChange ([this, dragId, target] { processor.placeModuleAt (dragId, target); });
        }
    }

    overlay.repaint();
}

juce::PopupMenu ZorlinEditor::buildAddModuleMenu (int slot)
{
    const auto caseSize = processor.getCaseSize();
    // Slots beyond the case size are left out of the occupied set.
    std::set<int> occupied;
    for (const auto& [key, at] : processor.getPlacements())
        for (int k = 0; k < ZorlinProcessor::moduleWidth (key); ++k)
            if (at + k < caseSize)
                occupied.insert (at + k);

    juce::PopupMenu menu;
    menu.addSectionHeader ("ADD MODULE TO SLOT " + juce::String (slot + 1));

    const auto placedKeys = processor.getPlacedModules();
    std::set<juce::String> offered;
    for (const auto& entry : pool)
    {
        // One item per type, for its first entry not yet placed.
        if (offered.count (entry.type) != 0 || placedKeys.contains (entry.id))
            continue;
        offered.insert (entry.type);

        // Fits only inside the case, without crossing the end of a row, and with every slot it
        // spans free.
        auto fits = slot >= 0 && slot + entry.width <= caseSize && (slot % columns) + entry.width <= columns;
        for (int k = 0; fits && k < entry.width; ++k)
            fits = occupied.count (slot + k) == 0;

        juce::PopupMenu::Item item (entry.name + " - " + entry.description + (fits ? "" : " (needs two empty slots)"));
        // Ids run 1, 2, 3 in the order the types are offered.
        item.itemID = (int) offered.size();
        item.isEnabled = fits;
        // The menu shows asynchronously, so the action checks that the editor still exists before
        // placing.
        item.action = [safe = juce::Component::SafePointer<ZorlinEditor> (this), key = entry.id, slot]
        {
            if (safe != nullptr)
                safe->processor.performPatchChange ([&] { safe->processor.placeModuleAt (key, slot); });
        };
        menu.addItem (std::move (item));
    }
    return menu;
}

void ZorlinEditor::showAddModuleMenu (int slot, zorlin::BlankPanel* panel)
{
    buildAddModuleMenu (slot).showMenuAsync (juce::PopupMenu::Options()
                                                 .withTargetComponent (panel)
                                                 .withMaximumNumColumns (2)
                                                 .withStandardItemHeight (28));
}
