// Patching by hand: a press on a jack starts a cable, a plug picked up from
// the overlay moves one end of an existing one, and the release decides.
// Every change is one patch change, so each gesture is one undo step, and a
// change the graph refuses leaves no step behind.

#include "editor/PluginEditor.h"

#include "editor/CablePath.h"
#include "editor/Palette.h"
#include "panels/Knobs.h"

#include <algorithm>

namespace
{
    using Dir = zorlin::Jack::Dir;

    // A new cable takes the colour of what it will carry until it is plugged.
    const juce::Colour audioDragColour { 0xff9a9aa2 };
    const juce::Colour voltageDragColour { 0xffcf8a3b };

    Dir opposite (Dir d) noexcept
    {
        return d == Dir::Input ? Dir::Output : Dir::Input;
    }

    juce::Colour dragColourFor (zorlin::Port::Kind kind)
    {
        switch (kind)
        {
            case zorlin::Port::Kind::Pulse: return zorlin::colours::jackOrange;
            case zorlin::Port::Kind::Audio: return audioDragColour;
            case zorlin::Port::Kind::Cv:    break;
        }
        return voltageDragColour;
    }

    // The cable between two jacks of opposite directions, output first.
    zorlin::Cable cableBetween (const zorlin::Jack& a, const zorlin::Jack& b) noexcept
    {
        const auto& out = a.dir == Dir::Output ? a : b;
        const auto& in = a.dir == Dir::Output ? b : a;
        return { out.module, out.port, in.module, in.port, -1 };
    }
} // namespace

//==============================================================================
void ZorlinEditor::jackDragStart (zorlin::Jack* jack)
{
    beginCableDrag (jack, nullptr, std::nullopt);
}

void ZorlinEditor::jackDragMove (juce::Point<int> screenPosition)
{
    if (dragJack == nullptr)
        return;

    const auto previous = overlay.dragTo;
    overlay.dragTo = overlay.getLocalPoint (nullptr, screenPosition.toFloat());

    // The suggestion panel may move out of the cable's way: it needs the
    // whole overlay. Otherwise only the old and the new cable change.
    if (! overlay.suggestions.empty())
        overlay.repaint();
    else
        overlay.repaint (zorlin::draggedCableArea (overlay.dragFrom, previous)
                             .getUnion (zorlin::draggedCableArea (overlay.dragFrom, overlay.dragTo)));
}

void ZorlinEditor::jackDragEnd (juce::Point<int> screenPosition)
{
    if (dragJack != nullptr)
        finishCableDrag (screenPosition);
}

void ZorlinEditor::jackRightClicked (zorlin::Jack* jack)
{
    if (jack == nullptr)
        return;

    const auto module = jack->module;
    const auto port = jack->port;
    const auto into = jack->dir == Dir::Input;
    processor.performPatchChange ([this, module, port, into] { processor.removeLastCableAtAndPersist (module, port, into); });
    updateHistoryButtons();
}

//==============================================================================
void ZorlinEditor::beginCableDrag (zorlin::Jack* jack, zorlin::Jack* anchor, std::optional<zorlin::Cable> cable)
{
    if (jack == nullptr)
        return;

    dragJack = jack;
    anchorJack = anchor;
    grabbedCable = cable;

    overlay.dragging = true;
    overlay.suggestionCorner = 0;

    // A picked-up end starts where its plug was; a new cable starts as a point.
    const auto& fixed = anchor != nullptr ? *anchor : *jack;
    overlay.dragFromOutput = fixed.dir == Dir::Output;
    overlay.dragFrom = plugPoint (fixed);
    overlay.dragTo = plugPoint (*jack);

    overlay.dragColour = dragColourFor (jack->kind);
    if (cable.has_value())
    {
        const auto drawn = std::find_if (overlay.cables.begin(), overlay.cables.end(),
                                         [&] (const auto& c) { return c.cable.sameEndpoints (*cable); });
        if (drawn != overlay.cables.end())
            overlay.dragColour = drawn->colour;
    }

    updateCableDragTargets();
    overlay.repaint();
}

void ZorlinEditor::updateCableDragTargets()
{
    overlay.targets.clear();
    overlay.suggestions.clear();
    if (dragJack == nullptr)
        return;

    const auto& fixed = anchorJack != nullptr ? *anchorJack : *dragJack;
    const auto wanted = grabbedCable.has_value() ? dragJack->dir : opposite (dragJack->dir);
    const auto existing = processor.graph.view().cables();

    for (auto* target : jacks)
    {
        if (target->dir != wanted || ! jackShowing (*target))
            continue;

        const auto cable = cableBetween (*target, fixed);
        auto valid = processor.graph.isValidCable (cable);
        // Dropping a picked-up cable back where it was is fine.
        if (valid && ! (grabbedCable.has_value() && grabbedCable->sameEndpoints (cable)))
            valid = std::none_of (existing.begin(), existing.end(), [&] (const auto& c) { return c.sameEndpoints (cable); });

        overlay.targets.push_back ({ plugPoint (*target), valid, false });
    }

    // Suggestions for the drop come from the patching advisor while HINTS is
    // on; without the advisor there are none.
}

void ZorlinEditor::finishCableDrag (juce::Point<int> screenPosition)
{
    overlay.dragging = false;

    if (dragJack != nullptr)
    {
        const auto& fixed = anchorJack != nullptr ? *anchorJack : *dragJack;
        const auto wanted = grabbedCable.has_value() ? dragJack->dir : opposite (dragJack->dir);
        const auto grabbed = grabbedCable;

        if (auto* target = jackAtScreen (screenPosition, wanted))
        {
            if (kindsCompatible (fixed.kind, target->kind))
            {
                const auto next = cableBetween (*target, fixed);
                processor.performPatchChange ([this, &grabbed, next]
                {
                    if (grabbed.has_value())
                        processor.moveCableAndPersist (*grabbed, next);
                    else
                        processor.addCableAndPersist (next);
                });
                updateHistoryButtons();
            }
        }
        else if (grabbed.has_value() && jackAtScreen (screenPosition, opposite (wanted)) == nullptr)
        {
            // A plug pulled out and let go in the air unpatches its cable.
            processor.performPatchChange ([this, &grabbed] { processor.removeCableAndPersist (*grabbed); });
            updateHistoryButtons();
        }
    }

    endCableDrag();
}

void ZorlinEditor::endCableDrag()
{
    overlay.dragging = false;
    dragJack = nullptr;
    anchorJack = nullptr;
    grabbedCable.reset();
    overlay.targets.clear();
    overlay.suggestions.clear();
    overlay.repaint();
}

//==============================================================================
zorlin::Jack* ZorlinEditor::jackAtScreen (juce::Point<int> screenPosition, zorlin::Jack::Dir dir)
{
    // The fixed layers cover the rack's edges: there only jacks on the layer
    // itself (the computer drawer's) can be reached.
    const auto p = rackControls.getLocalPoint (nullptr, screenPosition.toFloat());
    const auto overChrome = p.y < (float) toolbarHeight || p.x < (float) rackControls.leftWidth
                         || p.x >= (float) (rackControls.getWidth() - rackControls.rightWidth);

    for (auto* jack : jacks)
        if (jack->dir == dir && jackShowing (*jack) && jack->getScreenBounds().contains (screenPosition)
            && (! overChrome || rackControls.isParentOf (jack)))
            return jack;
    return nullptr;
}

zorlin::Jack* ZorlinEditor::findJack (int module, int port, zorlin::Jack::Dir dir) const
{
    for (auto* jack : jacks)
        if (jack->module == module && jack->port == port && jack->dir == dir)
            return jack;
    return nullptr;
}

bool ZorlinEditor::kindsCompatible (zorlin::Port::Kind a, zorlin::Port::Kind b) noexcept
{
    return (a == zorlin::Port::Kind::Audio) == (b == zorlin::Port::Kind::Audio);
}

void ZorlinEditor::deleteCable (const zorlin::Cable& cable)
{
    processor.performPatchChange ([this, cable] { processor.removeCableAndPersist (cable); });
    overlay.selected = { -1, -1, -1, -1, -1 };
    updateHistoryButtons();
}

juce::Point<float> ZorlinEditor::plugPoint (const zorlin::Jack& jack) const
{
    return overlay.getLocalPoint (&jack, jack.socketCentre());
}

bool ZorlinEditor::jackShowing (const zorlin::Jack& jack) const
{
    for (const juce::Component* c = &jack; c != nullptr; c = c->getParentComponent())
    {
        if (c == this)
            return true;
        if (! c->isVisible())
            return false;
    }
    return false;
}

//==============================================================================
void ZorlinEditor::installCableCallbacks()
{
    overlay.visibleArea = [this]
    {
        // The open rack: the fixed layer's area without its toolbar strip and drawers.
        auto area = overlay.getLocalArea (&content, rackControls.getBounds());
        area.removeFromTop (juce::jmin (toolbarHeight, area.getHeight()));
        area.removeFromLeft (juce::jmin (rackControls.leftWidth, area.getWidth()));
        area.removeFromRight (juce::jmin (rackControls.rightWidth, area.getWidth()));
        return area;
    };

    overlay.isKnobAt = [this] (juce::Point<float> p)
    {
        for (const auto& entry : pool)
        {
            auto* panel = entry.panel.get();
            if (panel == nullptr || ! panel->isVisible())
                continue;
            const auto local = panel->getLocalPoint (&overlay, p);
            if (! panel->getLocalBounds().toFloat().contains (local))
                continue;
            if (dynamic_cast<zorlin::RClickSlider*> (panel->getComponentAt (local)) != nullptr)
                return true;
        }
        return false;
    };

    overlay.onPlugDrag = [this] (const zorlin::Cable& cable, bool fromOutput)
    {
        auto* out = findJack (cable.srcModule, cable.srcPort, Dir::Output);
        auto* in = findJack (cable.dstModule, cable.dstPort, Dir::Input);
        if (out != nullptr && in != nullptr)
            beginCableDrag (fromOutput ? out : in, fromOutput ? in : out, cable);
    };

    overlay.onPlugNewCable = [this] (const zorlin::Cable& cable, bool fromOutput)
    {
        if (auto* jack = fromOutput ? findJack (cable.srcModule, cable.srcPort, Dir::Output)
                                    : findJack (cable.dstModule, cable.dstPort, Dir::Input))
            jackDragStart (jack);
    };

    overlay.onDragMove = [this] (juce::Point<int> q) { jackDragMove (q); };
    overlay.onDragEnd = [this] (juce::Point<int> q) { jackDragEnd (q); };

    // Escape or a carry that ends on nothing: the patch stays as it was.
    overlay.onCancelDrag = [this] { endCableDrag(); };

    // The click that ends carrying a cable chosen from a stack: it plugs in
    // where a jack of its kind of end lies, and otherwise goes back.
    overlay.onCarryDrop = [this] (juce::Point<int> q)
    {
        if (dragJack != nullptr && jackAtScreen (q, dragJack->dir) != nullptr)
            jackDragEnd (q);
        else if (overlay.onCancelDrag)
            overlay.onCancelDrag();
    };

    overlay.onRemoveCable = [this] (const zorlin::Cable& cable) { deleteCable (cable); };

    overlay.onCableColour = [this] (const zorlin::Cable& cable, int slot)
    {
        processor.performPatchChange ([this, cable, slot] { processor.setCableColourAndPersist (cable, slot); });
        updateHistoryButtons();
    };

    overlay.onInspect = [this] (const zorlin::Cable&) { overlay.repaint(); };

    overlay.onPanToJack = [this] (const zorlin::Cable& cable, bool output)
    {
        auto* jack = output ? findJack (cable.srcModule, cable.srcPort, Dir::Output)
                            : findJack (cable.dstModule, cable.dstPort, Dir::Input);
        // The computer drawer does not scroll with the rack.
        if (jack == nullptr || rackControls.isParentOf (jack))
            return;
        const auto p = zoomHolder.getLocalPoint (jack, jack->socketCentre()).roundToInt();
        rackScroll.setViewPosition (p.x - rackScroll.getViewWidth() / 2, p.y - rackScroll.getViewHeight() / 2);
    };

    hintsButton.onClick = [this]
    {
        const auto on = hintsButton.getToggleState();
        processor.apvts.state.setProperty ("patchHints", on, nullptr);
        overlay.showHints = on;
        updateCableDragTargets();
        content.repaint();
    };
}
