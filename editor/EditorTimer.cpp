// The editor's 30 Hz tick: everything live the user sees is polled here, in
// a fixed order, and each step repaints only what really changed.

#include "editor/PluginEditor.h"

#include "editor/Palette.h"
#include "generator/GenerationSettings.h"
#include "library/Presets.h"
#include "panels/FlightComputerPanel.h"

#include <limits>
#include <optional>
#include <utility>

namespace
{
    namespace generation = zorlin::generation;

    const juce::String emDash { juce::CharPointer_UTF8 ("\xe2\x80\x94") };

    // The module preset labels are compared twice a second, every 15th tick.
    constexpr int presetLabelInterval = 15;

    // The overlay's readouts with no limit on how many one tick shows, for
    // as long as it lives.
    struct EveryReadout
    {
        explicit EveryReadout (zorlin::CableOverlay& o) : overlay (o)
        {
            overlay.alongPixelsPerTick = std::numeric_limits<double>::max();
            overlay.ringsPerTick = std::numeric_limits<int>::max();
        }
        ~EveryReadout()
        {
            overlay.alongPixelsPerTick = along;
            overlay.ringsPerTick = rings;
        }

        zorlin::CableOverlay& overlay;
        const double along = overlay.alongPixelsPerTick;
        const int rings = overlay.ringsPerTick;
    };

    bool anyMouseButtonDown()
    {
        // Without a display there is no pointer to ask, and nothing can be held.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;
        return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    }
} // namespace

void ZorlinEditor::timerCallback()
{
    // A slot change loads its patch before anything below reads the patch.
    processor.watchSlotChanges();
    tickKnobLens();
    updateHistoryButtons();
    tickQuickSave();
    pollFavoriteStar();
    feedPanels();
    updateRandomText();
    updatePatchNameButton();
    refreshMissingCables();

    if (++presetLabelTicks >= presetLabelInterval)
    {
        presetLabelTicks = 0;
        refreshPresetLabels();
    }

    if (zorlin::gThemeIndex == zorlin::auroraTheme)
    {
        zorlin::auroraStep();
        showAuroraStep();
    }

    // The first tick of a window seen again: it is drawn whole anyway, so
    // every readout that moved meanwhile shows in it, not only the few a
    // tick has room to repaint.
    std::optional<EveryReadout> everyReadout;
    if (std::exchange (catchUp, false))
        everyReadout.emplace (overlay);
    tickCables();
}

void ZorlinEditor::showAuroraStep()
{
    // The sweep takes 24 s, so most ticks move no colour by a step anyone
    // could see, and each repaint of the rack draws every panel's face
    // anew. The rack is drawn again once a swept colour has moved by a few
    // steps of 255 since it was last shown: about five times a second over
    // the sweep, a step of at most 2.5 % of a channel each. In between, the
    // palette keeps the colours the rack shows, so that whatever is drawn
    // meanwhile (a lamp's box of a face, the faces of a pass under way)
    // matches the rest, and knobs of one look share one kept body.
    namespace c = zorlin::colours;
    constexpr int visibleStep = 6;
    std::array<juce::Colour*, 5> swept { &c::knobBlue, &c::accent, &c::capBlue, &c::boxLine, &c::jackOrange };
    // A new finish was drawn with its table's colours: the sweep shows at once.
    auto moved = zorlin::gThemeGen != auroraThemeGen ? visibleStep : 0;
    for (size_t i = 0; i < swept.size(); ++i)
    {
        const auto a = *swept[i], b = auroraShown[i];
        moved = juce::jmax (moved, std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                            std::abs ((int) a.getBlue() - (int) b.getBlue()));
    }
    if (moved < visibleStep)
    {
        for (size_t i = 0; i < swept.size(); ++i)
            *swept[i] = auroraShown[i];
    }
    else
    {
        auroraThemeGen = zorlin::gThemeGen;
        for (size_t i = 0; i < swept.size(); ++i)
            auroraShown[i] = *swept[i];
        // What draws with the swept colours is drawn again: the modules'
        // panels and the empty slots, whose faces are kept as images and are
        // each made again whole, the computer's panel, and the overlay where
        // it shows the accent. The case, the toolbar and the drawers keep
        // their colours.
        if (auroraCursor < 0)
            auroraCursor = 0;
        else
            auroraAgain = true;
        if (computerPanel != nullptr)
            computerPanel->repaint();
        if (overlay.showsAccent())
            overlay.repaint();
    }
    redrawAuroraPanels();
}

void ZorlinEditor::redrawAuroraPanels()
{
    if (auroraCursor < 0)
        return;
    // Each face made again is a full paint of its panel: a few a tick keeps
    // every frame short, and a pass over a full rack takes a fifth of a
    // second, while a visible step of the sweep comes at most about every
    // sixth of a second. The colours moved by a step are a shade apart.
    const auto& children = content.getChildren();
    for (int drawn = 0; auroraCursor < children.size() && drawn < auroraPanelsPerTick; ++auroraCursor)
    {
        auto* child = children[auroraCursor];
        if (dynamic_cast<zorlin::PanelBase*> (child) != nullptr && child->isVisible())
        {
            child->repaint();
            ++drawn;
        }
    }
    if (auroraCursor >= children.size())
    {
        auroraCursor = auroraAgain ? 0 : -1;
        auroraAgain = false;
    }
}

void ZorlinEditor::tickKnobLens()
{
    if (overlay.lensRadius > 0.0f && ! anyMouseButtonDown())
    {
        overlay.lensRadius = 0.0f;
        overlay.repaint();
    }
}

void ZorlinEditor::updateHistoryButtons()
{
    const auto& history = processor.history;
    const auto n = (int) history.snapshots.size();
    const auto i = history.index;

    undoButton.setEnabled (i > 0 && i <= n);
    redoButton.setEnabled (i >= -1 && i + 1 < n);

    // The tooltips name the place in the history: made again only when it moved.
    if (n == historyShownSize && i == historyShownIndex)
        return;
    historyShownSize = n;
    historyShownIndex = i;
    const auto where = n > 0 ? juce::String (i + 1) + " / " + juce::String (n) : juce::String ("No edits yet");
    undoButton.setTooltip ("Undo edit " + emDash + " Cmd/Ctrl+Z (" + where + "). Keeps up to 100 patches this session.");
    redoButton.setTooltip ("Redo edit " + emDash + " Cmd/Ctrl+Shift+Z (" + where
                           + "). A new edit replaces the redo history.");
}

void ZorlinEditor::updateRandomText()
{
    // The label follows the sound direction and the assistant choice alone.
    const auto direction = generation::direction (processor.apvts.state);
    if (direction == randomShownDirection && aiRandom == randomShownAi)
        return;
    randomShownDirection = direction;
    randomShownAi = aiRandom;
    const auto text = randomButtonText (processor.apvts.state, aiRandom);
    if (text != randomButton.getButtonText())
        randomButton.setButtonText (text);
}

namespace
{
    // At most `most` characters of a text, with an ellipsis where it was cut.
    // Walks no further than that: a patch from outside may carry megabytes
    // of idea text, and the name button is checked thirty times a second.
    juce::String firstChars (const juce::String& text, int most)
    {
        auto p = text.getCharPointer();
        for (int n = 0; n < most; ++n, ++p)
            if (p.isEmpty())
                return text;
        if (p.isEmpty())
            return text;
        return juce::String (text.getCharPointer(), (size_t) most) + juce::String::charToString (0x2026);
    }

    // Far more than the button has room for; enough for a tooltip.
    constexpr int longestShown = 300;
} // namespace

void ZorlinEditor::updatePatchNameButton()
{
    static const juce::Identifier patchNameKey = generation::keys::patchName.id(), ideaKey = generation::keys::patchIdea.id(),
                                  noticeKey ("generationNotice");
    const auto& state = processor.apvts.state;

    // The texts the label is made of, as the state holds them: an unchanged
    // text is the same string, so most ticks end after three pointer
    // comparisons.
    const std::array<juce::String, 3> sources { state[patchNameKey].toString(), state[noticeKey].toString(),
                                                state[ideaKey].toString() };
    const auto program = processor.getCurrentProgram();
    if (sources == patchNameSources && program == patchNameProgram)
        return;
    patchNameSources = sources;
    patchNameProgram = program;

    const auto name = firstChars (sources[0], longestShown);
    juce::String text;

    if (name.isNotEmpty())
    {
        auto detail = firstChars (sources[1], longestShown);
        if (detail.isEmpty())
            detail = firstChars (sources[2], longestShown);
        text = detail.isNotEmpty() ? name + "   -   " + detail : name;
    }
    else
    {
        const auto program = processor.getCurrentProgram();
        const auto& factory = presets::factory();
        if (juce::isPositiveAndBelow (program, (int) factory.size()))
        {
            const auto& row = factory[(size_t) program];
            text = row.name + "   -   " + row.category;
        }
    }

    // A patch with no name of its own outside the factory list keeps what
    // the button showed.
    if (text.isEmpty() || text == patchNameButton.getButtonText())
        return;
    patchNameButton.setButtonText (text);
    patchNameButton.setTooltip (text + "\n" + firstChars (state["smartIdea"].toString(), longestShown)
                                + "\nClick to browse factory and saved patches.");
}
