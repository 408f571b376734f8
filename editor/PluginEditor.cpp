/*
 * Builds the whole rack window once and ties it to the processor's state tree. The constructor
 * applies the default finish and cable scheme and nests the content in the zoom holder inside the
 * rack viewport, under the two fixed layers. It wires every button and drawer, then overrides the
 * look with any stored keys and hooks the processor's patch and cabinet callbacks; the destructor
 * unhooks them all. On the look side, refreshPatchAppearance re-applies everything a patch can
 * change, and appearanceDiffers compares the state with what the window shows. AppearanceWatch
 * reacts to writes of the five look keys on the root tree and coalesces them into one
 * followPatchAppearance call, which refreshes only when appearanceDiffers says so. Theme menu ids
 * map finishes to 1..numThemes and cable schemes to cableWayMenuBase + 1 + i.
 */
#include "editor/PluginEditor.h"

#include "editor/Palette.h"
#include "editor/ViewKeys.h"
#include "generator/Animator.h"
#include "generator/GenerationSettings.h"
#include "generator/KnobLocks.h"
#include "panels/FlightComputerPanel.h"

#include <set>

namespace
{
    namespace viewKeys = zorlin::viewKeys;

    // The state's keys for the look refreshPatchAppearance applies.
    const juce::Identifier themeKey ("theme"), cableWayKey ("cableway"), hintsKey ("patchHints"), animOnKey ("animOn"),
        knobHeldKey ("knobHeld");
} // namespace

ZorlinEditor::ZorlinEditor (ZorlinProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    auto& state = processor.apvts.state;

    // Runs before randomButtonText or any other read of the state below, so everything the
    // constructor reads sees the migrated keys.
    zorlin::generation::migrateDefaults (state);

    randomButton.setName ("RANDOM");
    randomButton.setButtonText (randomButtonText (state, false));

    // The look starts from the defaults; a stored finish or scheme replaces them further down,
    // after every button exists. applyPalette gets no component here because nothing is laid out
    // yet.
    zorlin::applyCableWay (storedCableWay (state, zorlin::defaultCableWay));
    zorlin::applyTheme (storedFinish (state, zorlin::defaultFinish));
    lookAndFeel.applyPalette (nullptr);
    content.setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (rackScroll);
    // False: the viewport does not own the holder, which is a member destroyed with the editor.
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

    // Scrolling moves the visible area, so the fixed chrome has to be placed again and the cable
    // ends have to be recomputed from the jacks' new positions.
    rackScroll.onVisibleAreaChanged = [this]
    {
        positionChrome();
        refreshCables();
    };

    buildPool();
    // The blank panels are made up front and added hidden by addChildComponent; layoutCabinet
    // later shows the ones it needs.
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
        // The drawer state goes into the state tree with no undo manager, so opening or closing a
        // drawer is never an undo step.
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
    // The computer panel is tied to the processor's first program tables (index 0) under the key
    // "prgA".
    computerPanel = std::make_unique<zorlin::FlightComputerPanel> (processor.apvts, *this, processor.prgIndices[0], "prgA",
                                                                   processor.prgModules[0], juce::String());
    computerDrawerContent.addAndMakeVisible (*computerPanel);
    // The panel has a fixed 300 by 440 size; the drawer scrolls vertically over it when the drawer
    // is shorter than that.
    computerPanel->setBounds (0, 0, 300, 440);
    computerPanel->onSlotMenu = [this] (int slot) { showSlotMenu (slot); };

    content.addAndMakeVisible (overlay);

    // flowMode 0 means Off, so FLOW is lit for both Simple and Detailed.
    overlay.flowMode = zorlin::CableOverlay::savedFlowMode (state);
    flowButton.setToggleState (overlay.flowMode != 0, juce::dontSendNotification);
    flowButton.setTooltip ("Signal flow: Simple, Detailed or Off. Detailed shows a readout when you select a cable.");
    hintsButton.setClickingTogglesState (true);
    hintsButton.setToggleState (viewKeys::readBool (state, "patchHints", true), juce::dontSendNotification);
    hintsButton.setTooltip ("Show IN/OUT labels and suggested patch destinations while dragging a cable.");
    // The overlay takes its hint flag from the button, which was just set from "patchHints"
    // (default on).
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
    aiButton.onClick = [this] { showAiPatchPanel(); };
    systemButton.onClick = [this] { showSystemMenu(); };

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
    // Each step multiplies or divides by 1.15. For example, zoom 1.0 becomes about 0.87 with "-"
    // and 1.15 with "+"; setZoom is given the raw product.
    zoomOutButton.onClick = [this] { setZoom (zoom / zoomStep); };
    zoomInButton.onClick = [this] { setZoom (zoom * zoomStep); };
    fitButton.onClick = [this] { setZoom (fitZoom()); };
    placeHeaderButtons();
    wireLibraryButtons();
    installToolbarActions();
    refreshAiToolbarPreferences();

    updateFullButton();
    // FULL is disabled while no resizable top-level window exists; parentHierarchyChanged enables
    // it again once one appears.
    fullButton.setEnabled (window() != nullptr);

    // Only keys that are actually present override the defaults applied earlier. This time the
    // palette is given the content, which already holds its children.
    if (state.hasProperty ("theme"))
    {
        zorlin::applyTheme (storedFinish (state, zorlin::gThemeIndex));
        lookAndFeel.applyPalette (&content);
    }
    if (state.hasProperty ("cableway"))
        zorlin::applyCableWay (storedCableWay (state, zorlin::gCableWay));

    shelfOpen = viewKeys::readBool (state, "shelfOpen", true);
    sysOpen = viewKeys::readBool (state, "sysOpen", false);

    // The held-knob set is loaded from text. Each later change writes it back inside
    // performPatchChange, as one undo step, and switches the knob mode to "custom" in the same
    // step.
    zorlin::knobOptOut::fromStorage (state.getProperty ("knobHeld").toString());
    zorlin::knobOptOut::onChanged = [this]
    {
        processor.performPatchChange ([this]
        {
            auto& s = processor.apvts.state;
            knobHeldShown = zorlin::knobOptOut::toStorage();
            s.setProperty (knobHeldKey, knobHeldShown, nullptr);
            s.setProperty ("animKnobMode", "custom", nullptr);
        });
        processor.syncAnimationSelection();
        refreshAnimationBadges();
    };

    restoreAnimationState();

    // The processor calls this after a patch change. The cheap path is taken when none of the five
    // look keys differ from what the window shows.
    processor.onPatchChanged = [this]
    {
        // A change that brings another look shows it whole; any other keeps
        // the look and redraws only the cables and the animation.
        if (appearanceDiffers())
        {
            refreshPatchAppearance();
            return;
        }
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
        // The marker is written before the roll, so later openings of the same state find it and
        // keep their patch.
        state.setProperty ("opened", true, nullptr);
        processor.randomizePatch (juce::Random::getSystemRandom().nextInt(), false);
    }

    // Panels are created and placed here, after the processor callbacks are installed, so a roll
    // made above is laid out too.
    layoutCabinet();
    // The panels exist only now: a patch saved while animating shows its badges.
    refreshAnimationBadges();

    if (! viewKeys::readFinite (state, "zoom"))
        setZoom (juce::jmin (fitZoom(), 1.0));

    // Keys reach the editor after a press anywhere in it, not only on a button.
    setWantsKeyboardFocus (true);
    setResizable (true, true);
    // True: the editor also hears presses on every child, which is how mouseDown ends a cable
    // selection from anywhere.
    addMouseListener (this, true);
    // The tick looks for the preset computer's slot changes from now on.
    processor.setSlotChangesWatched (true);
    // The ticker is created last, so no tick can run against a half-built editor.
    ticker = std::make_unique<zorlin::FrameTicker> (*this, [this] { timerCallback(); });
    installDrawGate();
}

ZorlinEditor::~ZorlinEditor()
{
    // The assistant window goes first and the ticker next, so neither can call back while the rest
    // is torn down.
    aiWindow.reset();
    ticker.reset();
    processor.setSlotChangesWatched (false);
    processor.stopAudition();
    // A knob held while the editor closes never sends its gesture end.
    processor.abandonPatchEdits();
    // The viewports, the opt-out hook and the processor hold lambdas that capture this. Each is
    // cleared so that nothing calls into the editor once it is gone.
    rackScroll.onVisibleAreaChanged = nullptr;
    computerDrawer.onVisibleAreaChanged = nullptr;
    removeMouseListener (this);
    zorlin::knobOptOut::onChanged = nullptr;
    processor.onPatchChanged = nullptr;
    processor.onCabinetChanged = nullptr;
    // The content's look-and-feel is cleared before the member destructors run.
    content.setLookAndFeel (nullptr);
}

void ZorlinEditor::placeHeaderButtons()
{
    struct Place
    {
        juce::Button* button;
        int x, width;
    };
    // These are fixed places in unscaled toolbar pixels, all at y 8 with height 22. Gaps are built
    // in: the AI button ends at 346 and SYSTEM starts at 360. The last button, FULL, ends at 1698,
    // inside headerLayoutWidth (1712).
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
    // The finish is applied before the palette, because applyPalette uses the finish just chosen;
    // the palette then reaches the whole content.
    zorlin::applyTheme (storedFinish (state, zorlin::gThemeIndex));
    zorlin::applyCableWay (storedCableWay (state, zorlin::gCableWay));
    lookAndFeel.applyPalette (&content);
    restoreAnimationState();
    refreshCables();
    updateHistoryButtons();
    content.repaint();
    // Index -2 and size -1 can never match a real history, so the next favourite-star poll always
    // checks the patch again.
    starSeenIndex = -2;
    starSeenSize = -1;
}

bool ZorlinEditor::appearanceDiffers() const
{
    // What the window shows: the finish and scheme applied, the two buttons'
    // states and the held-knob text last read. A key the state lacks leaves
    // the look as it is, as refreshPatchAppearance does.
    const auto& state = processor.apvts.state;
    // Each missing or invalid key falls back to the value now shown, so a state lacking a key
    // never counts as a change.
    return storedFinish (state, zorlin::gThemeIndex) != zorlin::gThemeIndex
           || storedCableWay (state, zorlin::gCableWay) != zorlin::gCableWay
           || viewKeys::readBool (state, hintsKey, true) != hintsButton.getToggleState()
           || viewKeys::readBool (state, animOnKey, false) != animateButton.getToggleState()
           || state.getProperty (knobHeldKey).toString() != knobHeldShown;
}

void ZorlinEditor::followPatchAppearance()
{
    if (appearanceDiffers())
        refreshPatchAppearance();
}

ZorlinEditor::AppearanceWatch::AppearanceWatch (ZorlinEditor& e) : editor (e)
{
    // The listener is on the root state, so it also hears writes to the child trees;
    // valueTreePropertyChanged filters those out.
    editor.processor.apvts.state.addListener (this);
}

ZorlinEditor::AppearanceWatch::~AppearanceWatch()
{
    editor.processor.apvts.state.removeListener (this);
    // A pending update is cancelled so that handleAsyncUpdate cannot reach the editor after this
    // watch is gone.
    cancelPendingUpdate();
}

void ZorlinEditor::AppearanceWatch::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    // Every knob a glide moves writes its value into a child of the state:
    // those writes are passed over at the first comparison.
    if (tree != editor.processor.apvts.state)
        return;
    // triggerAsyncUpdate coalesces a burst: writing several look keys in one patch load leads to a
    // single followPatchAppearance on the message thread.
    if (key == themeKey || key == cableWayKey || key == hintsKey || key == animOnKey || key == knobHeldKey)
        triggerAsyncUpdate();
}

void ZorlinEditor::restoreAnimationState()
{
    const auto& state = processor.apvts.state;
    hintsButton.setToggleState (viewKeys::readBool (state, "patchHints", true), juce::dontSendNotification);
    // knobHeldShown is refreshed here, so appearanceDiffers compares later states against the text
    // just applied.
    knobHeldShown = state.getProperty (knobHeldKey).toString();
    zorlin::knobOptOut::fromStorage (knobHeldShown);
    const auto on = viewKeys::readBool (state, "animOn", false);
    // The animating flag is set before the rebuild, and the badges read the rebuilt animator after
    // that.
    processor.setAnimating (on);
    animateButton.setToggleState (on, juce::dontSendNotification);
    animateButton.setButtonText (on ? "ANIM ON" : "ANIMATE");
    processor.rebuildAnimation();
    refreshAnimationBadges();
    content.repaint();
}

void ZorlinEditor::refreshAnimationBadges()
{
    // A badge says "this module's knobs are moving now": only a running
    // animator counts (one gliding back is ending), and a module counts when
    // a lane swings any knob it owns.
    std::set<juce::String> moving;
    // A lane counts only while its parameter exists; each lane's parameter is mapped to the pool
    // key of the module that owns it.
    if (const auto* animator = processor.animator.get(); animator != nullptr && animator->running)
        for (const auto& lane : animator->lanes)
            if (lane.param != nullptr)
                moving.insert (processor.ownerKeyForParam (lane.param->paramID));

    for (auto& entry : pool)
    {
        // Entries whose panel was never made, or whose panel is not a PanelBase, have no badge to
        // set.
        auto* panel = dynamic_cast<zorlin::PanelBase*> (entry.panel.get());
        if (panel == nullptr)
            continue;
        const auto on = moving.count (entry.id) > 0;
        // Unchanged badges are skipped, so a tick that finds nothing new repaints no panel.
        if (panel->animBadge == on)
            continue;
        panel->animBadge = on;
        panel->repaint();
    }
}

//==============================================================================
int ZorlinEditor::storedFinish (const juce::ValueTree& state, int absent)
{
    // The value is clamped to 0..numThemes-1; the absent value is returned when the key is missing
    // or not a number.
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
                                        // The menu returns after the editor may already be
                                        // deleted; the safe pointer is then null and the result is
                                        // dropped.
                                        if (safe != nullptr)
                                            safe->handleThemeMenuResult (result);
                                    });
}

void ZorlinEditor::handleThemeMenuResult (int result)
{
    // A result of 0 (dismissed) matches neither range and does nothing. Both ranges stay apart
    // only while numThemes stays at or below cableWayMenuBase.
    if (result >= 1 && result <= zorlin::numThemes)
        chooseFinish (result - 1);
    else if (result > cableWayMenuBase && result <= cableWayMenuBase + zorlin::numCableWays)
        chooseCableWay (result - cableWayMenuBase - 1);
}

void ZorlinEditor::chooseFinish (int finish)
{
    // The apply and the state write happen inside one performPatchChange, so the choice is one
    // undo step. The stored value is the global after applyTheme, not the raw argument.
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
    // Cable colours follow the scheme, so the cables are recomputed outside the undo step and the
    // content is repainted.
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
    // This runs for presses on children as well, because of the mouse listener added in the
    // constructor.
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
    // The top-level window is watched only when it is something other than the editor itself;
    // otherwise there is nothing to follow and any earlier watch is dropped.
    windowWatch.watch (getTopLevelComponent() != this ? getTopLevelComponent() : nullptr);
    updateFullButton();
}

//==============================================================================
bool ZorlinEditor::showJackHints() const
{
    return viewKeys::readBool (processor.apvts.state, "patchHints", true);
}


//==============================================================================
void ZorlinEditor::WindowWatch::watch (juce::Component* window)
{
    // Watching the same window twice is a no-op. Otherwise the old window's listener is removed
    // before the new one is added, so at most one window is listened to.
    if (watched == window)
        return;
    if (watched != nullptr)
        watched->removeComponentListener (this);
    watched = window;
    if (watched != nullptr)
        watched->addComponentListener (this);
}

//==============================================================================
// The processor's editor is this window, made here so the engine knows
// nothing of the editor.
juce::AudioProcessorEditor* ZorlinProcessor::createEditor()
{
    // The caller takes ownership of the returned editor.
    return new ZorlinEditor (*this);
}
