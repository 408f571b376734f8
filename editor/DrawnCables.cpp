// The cables the overlay draws, rebuilt from the graph whenever the patch or
// the panels move, and the cable view's share of the editor's tick.

#include "editor/PluginEditor.h"

#include "editor/Palette.h"
#include "engine/ModuleTypes.h"

#include <cmath>
#include <map>

namespace
{
    using Dir = zorlin::Jack::Dir;

    // Plugs stacked on one jack fan upwards, so each stays visible and can be
    // taken hold of.
    constexpr float stackStep = 3.0f;

    constexpr float hintPulseStep = 1.0f / 36.0f;
    // A suggested target's ring at its widest: 15 + 3 px and half its stroke.
    constexpr float maxRingReach = 20.0f;

    const juce::String endSeparator { juce::CharPointer_UTF8 (" \xc2\xb7 ") };
    const juce::String arrowToInput { juce::CharPointer_UTF8 (" \xe2\x86\x92 IN ") };
} // namespace

void ZorlinEditor::refreshCables()
{
    const auto wasEmpty = overlay.cables.empty();
    overlay.cables.clear();

    if (! jacks.empty())
    {
        const auto graph = processor.graph.view();
        const auto list = graph.cables();
        std::map<const zorlin::Jack*, int> stacked;

        for (size_t i = 0; i < list.size(); ++i)
        {
            const auto& cable = list[i];
            auto* out = findJack (cable.srcModule, cable.srcPort, Dir::Output);
            auto* in = findJack (cable.dstModule, cable.dstPort, Dir::Input);
            // A module out of the case keeps its cables; they are just not seen.
            if (out == nullptr || in == nullptr || ! jackShowing (*out) || ! jackShowing (*in))
                continue;

            zorlin::CableOverlay::DrawnCable drawn;
            drawn.index = (int) i;
            drawn.audio = out->kind == zorlin::Port::Kind::Audio;
            drawn.pulse = out->kind == zorlin::Port::Kind::Pulse;
            if (drawn.pulse)
            {
                if (const auto meter = graph.meter ((int) i))
                    drawn.pulseCount = (int) meter->pulseCount;
                // The tick adds dots without reaching for the heap.
                drawn.pulses.reserve (zorlin::CableOverlay::maxPulseDots);
            }
            drawn.outPos = plugPoint (*out) - juce::Point<float> (0.0f, stackStep * (float) stacked[out]++);
            drawn.inPos = plugPoint (*in) - juce::Point<float> (0.0f, stackStep * (float) stacked[in]++);
            drawn.cable = cable;
            drawn.label = "OUT " + endText (*out) + arrowToInput + endText (*in);
            drawn.colour = zorlin::colours::cables[(size_t) cable.effectiveColour()];
            overlay.cables.push_back (std::move (drawn));
        }
    }

    // Nothing drawn before or now: no pixel changes. (A patch whose cables
    // all belong to modules out of the case asks for this every tick.)
    if (wasEmpty && overlay.cables.empty())
        return;
    overlay.repaint();
}

juce::String ZorlinEditor::endText (const zorlin::Jack& jack) const
{
    if (const auto* entry = poolEntryFor (jack.module))
        return entry->name + " " + juce::String::charToString ((juce::juce_wchar) ('A' + entry->index)) + endSeparator
             + jack.label;
    return jack.label;
}

const ZorlinEditor::PoolEntry* ZorlinEditor::poolEntryFor (int moduleIndex) const
{
    for (const auto& type : zorlin::moduleTypes())
    {
        if (moduleIndex < type.firstIndex || moduleIndex >= type.firstIndex + type.instances)
            continue;
        const auto found = poolIndex.find (type.instanceKey (moduleIndex - type.firstIndex));
        return found != poolIndex.end() ? &pool[(size_t) found->second] : nullptr;
    }
    return nullptr;
}

void ZorlinEditor::refreshMissingCables()
{
    // A cable list that arrived while nothing could be drawn (the editor
    // still hidden, no panels yet) shows once it can.
    if (overlay.cables.empty() && isShowing() && ! processor.graph.view().cables().empty())
        refreshCables();
}

void ZorlinEditor::tickCables()
{
    const auto hints = hintsButton.getToggleState();
    if (hints != overlay.showHints)
    {
        overlay.showHints = hints;
        overlay.repaint();
    }
    // The valid targets of a drag pulse while hints are on; only their rings
    // are repainted (the suggestion panel, when shown, may lie anywhere).
    overlay.pulsePhase += hintPulseStep;
    overlay.pulsePhase -= std::floor (overlay.pulsePhase);
    if (overlay.showHints && overlay.dragging)
    {
        if (! overlay.suggestions.empty())
            overlay.repaint();
        else
            for (const auto& mark : overlay.targets)
                if (mark.valid)
                    overlay.repaint (juce::Rectangle<float> (mark.pos, mark.pos).expanded (maxRingReach).getSmallestIntegerContainer());
    }

    overlay.tickInspection (1.0f / 30.0f);

    // A loaded patch or an undo may bring another flow mode.
    const auto mode = zorlin::CableOverlay::savedFlowMode (processor.apvts.state);
    if (mode != overlay.flowMode)
    {
        overlay.flowMode = mode;
        flowButton.setToggleState (mode != 0, juce::dontSendNotification);
        overlay.repaint();
    }

    // With flow on the signal view moves every tick; the readouts repaint
    // each cable whose flow moves and each jack whose meter changed, which is
    // every pixel that changes. Repainting the whole overlay instead would
    // repaint the rack beneath it 30 times a second for nothing.
    if (overlay.flowMode != 0)
        overlay.updateReadouts (processor.graph.view());
}
