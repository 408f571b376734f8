#include "editor/PluginEditor.h"

#include "editor/Palette.h"
#include "editor/ViewKeys.h"
#include "generator/GenerationSettings.h"
#include "generator/KnobLocks.h"

namespace
{
    namespace viewKeys = zorlin::viewKeys;

    juce::String directionText (const juce::ValueTree& state)
    {
        const auto d = zorlin::generation::direction (state);
        if (d == 3)
            return "MELODY + RHYTHM";
        return zorlin::generation::directions[d].toUpperCase();
    }
} // namespace

ZorlinEditor::ZorlinEditor (ZorlinProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    auto& state = processor.apvts.state;

    zorlin::generation::migrateDefaults (state);

    randomButton.setName ("RANDOM");
    randomButton.setButtonText ("RANDOM / " + directionText (state));

    zorlin::applyCableWay (storedCableWay (state, zorlin::defaultCableWay));
    zorlin::applyTheme (storedFinish (state, zorlin::defaultFinish));
    lookAndFeel.applyPalette (nullptr);
    content.setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (rackScroll);
    rackScroll.setViewedComponent (&zoomHolder, false);
    rackScroll.setScrollBarThickness (12);
    zoomHolder.addAndMakeVisible (content);
    rackScroll.setName ("Rack scroll");
    rackControls.setName ("Fixed rack controls");
    header.setName ("Fixed toolbar");
    content.addAndMakeVisible (rackControls);
    toolbarLayer.setName ("Fixed toolbar and drawer");
    content.addAndMakeVisible (toolbarLayer);
    toolbarLayer.addAndMakeVisible (header);

    rackScroll.onVisibleAreaChanged = [this]
    {
        positionChrome();
        refreshCables();
    };

    buildPool();
    for (int i = 0; i < numBlankPanels; ++i)
    {
        blankPanels.push_back (std::make_unique<zorlin::BlankPanel>());
        content.addChildComponent (*blankPanels.back());
    }

    moduleDrawer.setName ("Module drawer");
    moduleDrawer.setViewedComponent (&moduleDrawerContent, false);
    moduleDrawer.setScrollBarsShown (true, false);
    moduleDrawer.setScrollBarThickness (9);
    toolbarLayer.addAndMakeVisible (moduleDrawer);
    modulesButton.onClick = [this]
    {
        shelfOpen = ! shelfOpen;
        processor.apvts.state.setProperty ("shelfOpen", shelfOpen, nullptr);
        layoutCabinet();
    };
    toolbarLayer.addAndMakeVisible (modulesButton);
    computerButton.onClick = [this]
    {
        sysOpen = ! sysOpen;
        processor.apvts.state.setProperty ("sysOpen", sysOpen, nullptr);
        layoutCabinet();
    };
    toolbarLayer.addAndMakeVisible (computerButton);

    rackControls.addAndMakeVisible (computerDrawer);
    computerDrawer.setName ("Computer drawer");
    computerDrawer.setViewedComponent (&computerDrawerContent, false);
    computerDrawer.setScrollBarsShown (true, false);
    computerDrawer.setScrollBarThickness (9);
    // The computer panel's jacks move when its drawer scrolls.
    computerDrawer.onVisibleAreaChanged = [this] { refreshCables(); };

    content.addAndMakeVisible (overlay);

    overlay.flowMode = zorlin::CableOverlay::savedFlowMode (state);
    flowButton.setToggleState (overlay.flowMode != 0, juce::dontSendNotification);
    flowButton.setTooltip ("Signal flow: Simple, Detailed or Off. Detailed shows a readout when you select a cable.");
    hintsButton.setClickingTogglesState (true);
    hintsButton.setToggleState (viewKeys::readBool (state, "patchHints", true), juce::dontSendNotification);
    hintsButton.setTooltip ("Show IN/OUT labels and suggested patch destinations while dragging a cable.");
    overlay.showHints = hintsButton.getToggleState();
    installCableCallbacks();
    themeButton.onClick = [this] { showThemeMenu(); };
    animateButton.setClickingTogglesState (true);
    const auto animOn = viewKeys::readBool (state, "animOn", false);
    animateButton.setToggleState (animOn, juce::dontSendNotification);
    animateButton.setButtonText (animOn ? "ANIM ON" : "ANIMATE");
    previousButton.setName ("Previous library patch");
    previousButton.setTooltip ("Previous patch in the current library collection (wraps at the start).");
    nextButton.setName ("Next library patch");
    nextButton.setTooltip ("Next patch in the current library collection (wraps at the end).");
    undoButton.setName ("Patch history back");
    redoButton.setName ("Patch history forward");
    quickSaveButton.setName ("Quick save patch");
    quickSaveButton.setTooltip ("Generate a new name and save this patch to My Patches.");
    starButton.setName ("Favorite current patch");
    starButton.setTooltip ("Save this exact patch to Favorites.");
    aiButton.setName ("AI Patch Assistant Beta");
    aiButton.setTooltip ("Prompt a new patch or an edit with Codex.");

    updateHistoryButtons();

    for (auto* b : { &systemButton, &patchNameButton, &previousButton, &nextButton, &libraryButton, &quickSaveButton,
                     &starButton, &aiButton, &undoButton, &redoButton, &flowButton, &hintsButton, &themeButton })
        header.addAndMakeVisible (b);
    for (auto* b : { &randomButton, &repatchButton, &reknobButton, &animateButton })
        header.addAndMakeVisible (b);
    randomButton.onOptions = [this] { showRandomOptions(); };
    repatchButton.onOptions = [this] { showRepatchOptions(); };
    reknobButton.onOptions = [this] { showReknobOptions(); };
    animateButton.onOptions = [this] { showAnimateOptions(); };
    for (auto* b : { &zoomOutButton, &zoomInButton, &fitButton, &fullButton })
        header.addAndMakeVisible (b);

    fullButton.onClick = [this] { setFullScreen (! isFullScreen()); };
    zoomOutButton.onClick = [this] { setZoom (zoom / zoomStep); };
    zoomInButton.onClick = [this] { setZoom (zoom * zoomStep); };
    fitButton.onClick = [this] { setZoom (fitZoom()); };
    placeHeaderButtons();
    wireLibraryButtons();
    refreshAiToolbarPreferences();

    updateFullButton();
    fullButton.setEnabled (window() != nullptr);

    if (state.hasProperty ("theme"))
    {
        zorlin::applyTheme (storedFinish (state, zorlin::gThemeIndex));
        lookAndFeel.applyPalette (&content);
    }
    if (state.hasProperty ("cableway"))
        zorlin::applyCableWay (storedCableWay (state, zorlin::gCableWay));

    shelfOpen = viewKeys::readBool (state, "shelfOpen", true);
    sysOpen = viewKeys::readBool (state, "sysOpen", false);

    zorlin::knobOptOut::fromStorage (state.getProperty ("knobHeld").toString());
    zorlin::knobOptOut::onChanged = [this]
    {
        processor.performPatchChange ([this]
        {
            auto& s = processor.apvts.state;
            s.setProperty ("knobHeld", zorlin::knobOptOut::toStorage(), nullptr);
            s.setProperty ("animKnobMode", "custom", nullptr);
        });
        processor.syncAnimationSelection();
        refreshAnimationBadges();
    };

    restoreAnimationState();

    processor.onPatchChanged = [this]
    {
        refreshCables();
        restoreAnimationState();
    };
    processor.onCabinetChanged = [this]
    {
        layoutCabinet();
        processor.syncAnimationSelection();
        refreshAnimationBadges();
    };

    // The very first opening of a state rolls a patch; it is no undo step.
    if (! state.hasProperty ("opened"))
    {
        state.setProperty ("opened", true, nullptr);
        processor.randomizePatch (juce::Random::getSystemRandom().nextInt(), false);
    }

    layoutCabinet();

    if (! viewKeys::readFinite (state, "zoom"))
        setZoom (juce::jmin (fitZoom(), 1.0));

    // Keys reach the editor after a press anywhere in it, not only on a button.
    setWantsKeyboardFocus (true);
    setResizable (true, true);
    addMouseListener (this, true);
    startTimerHz (30);
}

ZorlinEditor::~ZorlinEditor()
{
    stopTimer();
    processor.stopAudition();
    // A knob held while the editor closes never sends its gesture end.
    processor.abandonPatchEdits();
    rackScroll.onVisibleAreaChanged = nullptr;
    computerDrawer.onVisibleAreaChanged = nullptr;
    removeMouseListener (this);
    zorlin::knobOptOut::onChanged = nullptr;
    processor.onPatchChanged = nullptr;
    processor.onCabinetChanged = nullptr;
    content.setLookAndFeel (nullptr);
}

void ZorlinEditor::placeHeaderButtons()
{
    struct Place
    {
        juce::Button* button;
        int x, width;
    };
    const Place places[] {
        { &aiButton, 264, 82 },       { &systemButton, 360, 70 },    { &patchNameButton, 440, 162 },
        { &starButton, 608, 24 },     { &previousButton, 638, 24 },  { &nextButton, 664, 24 },
        { &libraryButton, 694, 74 },  { &quickSaveButton, 774, 72 }, { &flowButton, 852, 50 },
        { &hintsButton, 906, 54 },    { &themeButton, 964, 58 },     { &undoButton, 1028, 24 },
        { &redoButton, 1056, 24 },    { &randomButton, 1086, 176 },  { &repatchButton, 1266, 72 },
        { &reknobButton, 1342, 68 },  { &animateButton, 1414, 74 },  { &zoomOutButton, 1566, 22 },
        { &zoomInButton, 1590, 22 },  { &fitButton, 1614, 34 },      { &fullButton, 1652, 46 },
    };
    for (const auto& place : places)
        place.button->setBounds (place.x, 8, place.width, 22);
}

//==============================================================================
void ZorlinEditor::refreshPatchAppearance()
{
    const auto& state = processor.apvts.state;
    refreshAiToolbarPreferences();
    zorlin::applyTheme (storedFinish (state, zorlin::gThemeIndex));
    zorlin::applyCableWay (storedCableWay (state, zorlin::gCableWay));
    lookAndFeel.applyPalette (&content);
    restoreAnimationState();
    refreshCables();
    updateHistoryButtons();
    content.repaint();
    starSeenIndex = -2;
    starSeenSize = -1;
}

void ZorlinEditor::restoreAnimationState()
{
    const auto& state = processor.apvts.state;
    hintsButton.setToggleState (viewKeys::readBool (state, "patchHints", true), juce::dontSendNotification);
    zorlin::knobOptOut::fromStorage (state.getProperty ("knobHeld").toString());
    const auto on = viewKeys::readBool (state, "animOn", false);
    processor.setAnimating (on);
    animateButton.setToggleState (on, juce::dontSendNotification);
    animateButton.setButtonText (on ? "ANIM ON" : "ANIMATE");
    processor.rebuildAnimation();
    refreshAnimationBadges();
    content.repaint();
}

void ZorlinEditor::refreshAnimationBadges()
{
    // A panel's ANIM badge follows the knob animator's lanes, and the
    // animator has none to report yet: every badge stays off.
}

//==============================================================================
int ZorlinEditor::storedFinish (const juce::ValueTree& state, int absent)
{
    return viewKeys::readInt (state, "theme", absent, 0, zorlin::numThemes - 1);
}

int ZorlinEditor::storedCableWay (const juce::ValueTree& state, int absent)
{
    return viewKeys::readInt (state, "cableway", absent, 0, zorlin::numCableWays - 1);
}

juce::PopupMenu ZorlinEditor::buildThemeMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("PANEL FINISH");
    for (int i = 0; i < zorlin::numThemes; ++i)
        menu.addItem (i + 1, zorlin::themeDefs()[(size_t) i].name, true, i == zorlin::gThemeIndex);
    menu.addSeparator();

    juce::PopupMenu ways;
    for (int i = 0; i < zorlin::numCableWays; ++i)
        ways.addItem (cableWayMenuBase + 1 + i, zorlin::cableWays()[(size_t) i].name, true, i == zorlin::gCableWay);
    menu.addSubMenu ("Cable colours", ways);
    return menu;
}

void ZorlinEditor::showThemeMenu()
{
    buildThemeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&themeButton),
                                    [safe = juce::Component::SafePointer<ZorlinEditor> (this)] (int result)
                                    {
                                        if (safe != nullptr)
                                            safe->handleThemeMenuResult (result);
                                    });
}

void ZorlinEditor::handleThemeMenuResult (int result)
{
    if (result >= 1 && result <= zorlin::numThemes)
        chooseFinish (result - 1);
    else if (result > cableWayMenuBase && result <= cableWayMenuBase + zorlin::numCableWays)
        chooseCableWay (result - cableWayMenuBase - 1);
}

void ZorlinEditor::chooseFinish (int finish)
{
    processor.performPatchChange ([this, finish]
    {
        zorlin::applyTheme (finish);
        lookAndFeel.applyPalette (&content);
        processor.apvts.state.setProperty ("theme", zorlin::gThemeIndex, nullptr);
    });
    refreshCables();
    content.repaint();
}

void ZorlinEditor::chooseCableWay (int scheme)
{
    processor.performPatchChange ([this, scheme]
    {
        zorlin::applyCableWay (scheme);
        processor.apvts.state.setProperty ("cableway", zorlin::gCableWay, nullptr);
    });
    refreshCables();
    content.repaint();
}

//==============================================================================
void ZorlinEditor::mouseDown (const juce::MouseEvent& e)
{
    // A press on the overlay is the overlay's own; any other press ends the
    // cable selection.
    if (e.eventComponent == &overlay)
        return;
    overlay.clearSelection();
    overlay.repaint();
}

void ZorlinEditor::visibilityChanged()
{
    refreshCables();
}

void ZorlinEditor::parentHierarchyChanged()
{
    refreshCables();
    fullButton.setEnabled (window() != nullptr);
    windowWatch.watch (getTopLevelComponent() != this ? getTopLevelComponent() : nullptr);
    updateFullButton();
}

void ZorlinEditor::timerCallback()
{
    tickQuickSave();
    pollFavoriteStar();
    if (zorlin::gThemeIndex == zorlin::auroraTheme)
    {
        zorlin::auroraStep();
        content.repaint();
    }
    tickCables();
}

//==============================================================================
bool ZorlinEditor::showJackHints() const
{
    return viewKeys::readBool (processor.apvts.state, "patchHints", true);
}

void ZorlinEditor::updateHistoryButtons() {}
void ZorlinEditor::refreshAiToolbarPreferences() {}

//==============================================================================
void ZorlinEditor::WindowWatch::watch (juce::Component* window)
{
    if (watched == window)
        return;
    if (watched != nullptr)
        watched->removeComponentListener (this);
    watched = window;
    if (watched != nullptr)
        watched->addComponentListener (this);
}
