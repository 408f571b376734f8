#pragma once

#include "ai/AiPatchWindow.h"
#include "editor/CabinetBackdrop.h"
#include "editor/CableHost.h"
#include "editor/CableOverlay.h"
#include "editor/FrameTicker.h"
#include "editor/LookAndFeel.h"
#include "editor/PanelFactory.h"
#include "editor/ShelfTile.h"
#include "editor/StarLookup.h"
#include "editor/WindowSight.h"
#include "engine/FileWrite.h"
#include "engine/PluginProcessor.h"
#include "panels/BlankPanel.h"
#include "panels/Jack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qorv
{
struct PatchEntry;
}

namespace zorlin
{
class FlightComputerPanel;
class PatchBrowser;
}

// The rack editor: the whole window. A zoomable, scrolling rack (the "case")
// with the module panels, the empty slots and the cable overlay, and over its
// visible part two fixed layers: the toolbar with the module drawer, and the
// preset computer's drawer. Every component is built once here and afterwards
// only shown, hidden, moved or re-texted.
class ZorlinEditor : public juce::AudioProcessorEditor,
                     public zorlin::CableHost
{
public:
    // The rack content: everything inside is laid out in unscaled pixels and
    // scaled as a whole by the zoom. Its case paints every pixel of it, so it
    // is opaque: at zoom 1, where it has no transform, the holder's paint
    // then stops at it instead of looking through every control of every
    // panel for something opaque. The content's own paint does not look
    // either: it paints the case and then its children (see the .cpp).
    class Content : public juce::Component
    {
    public:
        Content();

        void paint (juce::Graphics& g) override;

        int rows = 4;
        int rackHeight = 0;
        zorlin::CabinetBackdrop backdrop;
    };

    // A fixed layer over the visible rack: it takes presses on its top strip,
    // its side strips and its visible children, and lets the rest through.
    class Chrome : public juce::Component
    {
    public:
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics& g) override;

        int leftWidth = 0;
        int rightWidth = 0;
    };

    class Header : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    // What the rack viewport shows: the zoomed content, which paints every
    // pixel of it (the case, laid down in whole screen pixels rounded out,
    // and the panels' faces over it). So it is opaque, and the window does
    // not paint its background under the rack, nor look under it for
    // anything else that hides its background.
    class ZoomHolder : public juce::Component
    {
    public:
        ZoomHolder() { setOpaque (true); }
    };

    class RackViewport : public juce::Viewport
    {
    public:
        void visibleAreaChanged (const juce::Rectangle<int>&) override
        {
            if (onVisibleAreaChanged)
                onVisibleAreaChanged();
        }

        std::function<void()> onVisibleAreaChanged;
    };

    // A generator button whose right press or ctrl press opens its options
    // instead of pressing it.
    class DiceButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;

        void mouseDown (const juce::MouseEvent& e) override;

        std::function<void()> onOptions;
    };

    // One rack module instance: its key, texts, size, graph index and, once
    // it has been placed, its front panel (kept, only hidden, afterwards).
    struct PoolEntry
    {
        PoolEntry() = default;
        PoolEntry (PoolEntry&&) = default;
        PoolEntry& operator= (PoolEntry&&) = default;

        juce::String id;
        juce::String type;
        juce::String name;
        juce::String description;
        int index = 0;
        int width = 1;
        int moduleIndex = -1;
        std::unique_ptr<juce::Component> panel;
    };

    explicit ZorlinEditor (ZorlinProcessor& p);
    ~ZorlinEditor() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    bool showJackHints() const override;
    void jackDragStart (zorlin::Jack* jack) override;
    void jackDragMove (juce::Point<int> screenPosition) override;
    void jackDragEnd (juce::Point<int> screenPosition) override;
    void jackRightClicked (zorlin::Jack* jack) override;

    // The 30 Hz tick (EditorTimer.cpp): run by `ticker`, on the window's
    // display frames where it has them.
    void timerCallback();

    //==============================================================================
    // A window nobody can see (EditorSight.cpp): while it is minimised,
    // unmapped or wholly covered, the tick does not run and every repaint
    // asked of the editor or anything in it is dropped, so that the window
    // costs nothing; only the preset computer's slot changes are still
    // looked for on each frame. The first tick once it is seen again brings
    // everything up to date and the whole window is drawn.
    // Whether the window can be seen, as the editor last followed it.
    bool windowSeen() const noexcept { return seen; }
    // The window became seen or unseen (from the window system's reports,
    // looked at on every frame).
    void sightChanged (bool nowSeen);
    // Where the editor asks whether its window can be seen; none: the
    // window system, through `sight`. Tests put a window system of their own.
    std::function<bool()> lookAtWindow;

    //==============================================================================
    // Look.
    // Re-applies everything a whole-patch change can alter.
    void refreshPatchAppearance();
    // Whether the state asks for another look than the window shows: a
    // finish, cable scheme, HINTS, held knobs or ANIMATE of its own.
    bool appearanceDiffers() const;
    // refreshPatchAppearance, when the state asks for another look. Run for
    // every patch change and every write of a look key, whoever made it (a
    // glide through a factory row, a program change, a load): a change that
    // leaves the look as it is repaints nothing for it.
    void followPatchAppearance();
    // HINTS, the held knobs and the animation as the state says.
    void restoreAnimationState();
    // Each shown panel's ANIM badge.
    void refreshAnimationBadges();

    // The THEME menu and its two kinds of choice (each one undo step).
    static constexpr int cableWayMenuBase = 100; // menu id of scheme i: base + 1 + i
    static juce::PopupMenu buildThemeMenu();
    void showThemeMenu();
    void handleThemeMenuResult (int result);
    void chooseFinish (int finish);
    void chooseCableWay (int scheme);

    //==============================================================================
    // Zoom, full screen and history.
    // The zoom at which the whole rack fits the primary display.
    double fitZoom() const;
    void setZoom (double z);
    void applyZoom();
    void positionChrome();
    void setFullScreen (bool full);
    // The top-level window is a juce::ResizableWindow in full screen.
    bool isFullScreen() const;
    void recallHistory (int direction);

    //==============================================================================
    // The generator's option panels (EditorOptions.cpp), each in a call-out
    // box at its toolbar button that owns it; they write their options
    // straight into the state, never as an undo step.
    void showRandomOptions();
    void showRepatchOptions();
    void showReknobOptions();
    void showAnimateOptions();

    //==============================================================================
    // The SYSTEM and SLOT menus (EditorMenus.cpp), built anew for every
    // opening. Their actions hold the editor through a safe pointer, so a
    // choice made after the editor was rebuilt does nothing.
    juce::PopupMenu buildSystemMenu();
    void showSystemMenu();
    // The SLOT menu of program slot 0..7 and the handler of its result id.
    struct SlotMenu
    {
        juce::PopupMenu menu;
        std::function<void (int)> onResult;
    };
    SlotMenu buildSlotMenu (int slot);
    void showSlotMenu (int slot);

    //==============================================================================
    // The assistant (EditorAi.cpp). RANDOM and REPATCH hand their press to it
    // while their AI choice is on: the click calls tryAiToolbarGeneration
    // first and rolls locally only when it returns false.
    void showAiPatchPanel();
    bool tryAiToolbarGeneration (bool repatch);
    // "RANDOM / ANY", "AI RANDOM / MELODY + RHYTHM", ...
    static juce::String randomButtonText (const juce::ValueTree& state, bool ai);

    static constexpr double minZoom = 0.25;
    static constexpr double maxZoom = 3.0;
    static constexpr double zoomStep = 1.15;
    static constexpr int headerLayoutWidth = 1712;
    static constexpr int toolbarHeight = 40;

    //==============================================================================
    // Hooks the rest of the rack fills: the undo and redo buttons, the drawn
    // cables, the assistant's toolbar choices and the cabinet.
    void updateHistoryButtons();
    void refreshCables();
    void refreshAiToolbarPreferences();

    //==============================================================================
    // The toolbar's actions (EditorToolbar.cpp). RANDOM, REPATCH, REKNOB and
    // ANIMATE are one undo step each; the FLOW menu makes none.
    void clickRandom();
    void clickRepatch();
    void clickReknob();
    // Runs after the button has toggled itself.
    void clickAnimate();
    // Items 1 Simple, 2 Detailed, 3 Off, the one for `mode` ticked.
    static juce::PopupMenu buildFlowMenu (int mode);
    void showFlowMenu();
    void handleFlowMenuResult (int result);

    //==============================================================================
    // The 30 Hz tick's own steps (EditorTimer.cpp, PanelFeeds.cpp).
    // Live module values into every shown panel.
    void feedPanels();
    // "RANDOM / " and the sound direction.
    void updateRandomText();
    // The patch's name with its notice, idea or factory category.
    void updatePatchNameButton();

    //==============================================================================
    // The module pool, the panels and the rack (ModulePool.cpp, CabinetLayout.cpp).
    void buildPool();
    // The entry's panel, made and hooked up on first use; null for a type
    // whose panel class the rack does not have.
    juce::Component* ensurePanel (PoolEntry& entry);
    // What the entry's panel is made from: tree, host, graph index, key, letter.
    zorlin::PanelContext panelContext (const PoolEntry& entry);
    // Gives a new panel to its entry: the editor's hooks, a place in the rack
    // behind the fixed layers, and its jacks in the jack list.
    zorlin::PanelBase* installPanel (PoolEntry& entry, std::unique_ptr<zorlin::PanelBase> panel);
    // Every jack under root, depth first, children in order; appends to out.
    static void collectJacks (juce::Component& root, std::vector<zorlin::Jack*>& out);
    void rebuildJacks();
    // The "Remove from case" menu of a placed module's panel.
    juce::PopupMenu buildPanelMenu (const PoolEntry& entry);

    void layoutCabinet();
    // The slot under a content point, or -1 (outside the rack, beyond the case).
    int slotFromPoint (juce::Point<float> contentPoint);
    // One event of a module drag from a drawer tile or a panel header:
    // phase 0 press, 1 drag, 2 release.
    void moduleDragEvent (juce::String dragId, juce::String label, int phase, juce::Point<int> screenPosition);
    juce::PopupMenu buildAddModuleMenu (int slot);
    void showAddModuleMenu (int slot, zorlin::BlankPanel* panel);
    // The rack's left edge: the module drawer's column when it is open.
    int rackLeft() const noexcept { return shelfOpen ? 198 : 38; }

    static constexpr int numBlankPanels = 24;

    //==============================================================================
    // Patching (CableGestures.cpp) and the drawn cables (DrawnCables.cpp).
    // A drag moves the end that started at `jack`; `anchor` is the other end
    // of a picked-up cable, which stays plugged (null for a new cable).
    void beginCableDrag (zorlin::Jack* jack, zorlin::Jack* anchor, std::optional<zorlin::Cable> cable);
    // The release of a drag: a new cable, a re-plugged one or one pulled out.
    void finishCableDrag (juce::Point<int> screenPosition);
    // The jacks a drag could end on, valid or not.
    void updateCableDragTargets();
    // The first showing jack of that direction under a screen point. Over the
    // toolbar strip and the drawers only the computer drawer's own jacks count.
    zorlin::Jack* jackAtScreen (juce::Point<int> screenPosition, zorlin::Jack::Dir dir);
    zorlin::Jack* findJack (int module, int port, zorlin::Jack::Dir dir) const;
    // Audio joins only audio; control voltages and pulses mix freely.
    static bool kindsCompatible (zorlin::Port::Kind a, zorlin::Port::Kind b) noexcept;
    void deleteCable (const zorlin::Cable& cable);
    // Where a jack takes its plug, in the overlay's (the content's) pixels.
    juce::Point<float> plugPoint (const zorlin::Jack& jack) const;
    // The cable view's share of the 30 Hz tick after the fallback redraw:
    // the hint pulse, the flow mode the state asks for and the readouts.
    void tickCables();

    // Both ends of the cable being dragged, and the cable itself when one
    // was picked up; all empty while no drag runs.
    zorlin::Jack* dragJack = nullptr;
    zorlin::Jack* anchorJack = nullptr;
    std::optional<zorlin::Cable> grabbedCable;

    //==============================================================================
    // The patch library (EditorLibrary.cpp). Every load is one undo step.
    bool loadLibraryEntry (const qorv::PatchEntry& entry);
    // "<" and ">": the previous or next readable patch of the current collection.
    void stepLibraryPatch (int direction);
    // A browser row's star: stars or unstars it; a failure says why.
    zorlin::fileWrite::Result toggleFavoriteEntry (const qorv::PatchEntry& entry);
    void toggleCurrentFavorite();
    // QUICK SAVE: the patch under a generated name into My Patches.
    void quickSave();
    // The patch browser's save: a new file `name` in the collection folder
    // `category`; File() when nothing was written, with the reason in
    // `problem` when a write failed.
    juce::File saveLibraryPatch (const juce::String& category, const juce::String& name, juce::String* problem = nullptr);
    // The browser's "Load patch look" toggle, kept in the preferences file;
    // a failed save says why.
    static zorlin::fileWrite::Result setLoadWithSavedLook (bool on);
    // LIBRARY and the patch name: a new browser in a call-out at LIBRARY.
    void showPatchLibrary();
    // A browser on the patch as it stands, wired to the library actions above.
    std::unique_ptr<zorlin::PatchBrowser> createPatchBrowser();

    //==============================================================================
    // Module presets (EditorPresets.cpp): the preset box's menu, the naming
    // dialog and the names the boxes show.
    juce::String currentPresetName (const juce::String& key, const juce::String& type);
    void refreshPresetLabels();
    void showModulePresetMenu (const juce::String& key, const juce::String& type, zorlin::PanelBase* panel);
    // The menu for a clipboard that holds clipboardText; its items carry their actions.
    juce::PopupMenu buildModulePresetMenu (const juce::String& key, const juce::String& type, const juce::String& clipboardText);
    void saveModulePreset (const juce::String& key, const juce::String& type);
    // The naming dialog's Save: the module's settings as they are now, under
    // that name; a failed write is shown.
    void storeModulePreset (const juce::String& key, const juce::String& type, const juce::String& name);

    //==============================================================================
    // Members, in construction order.
    ZorlinProcessor& processor;
    zorlin::ZorlinLookAndFeel lookAndFeel;
    Content content;
    Chrome rackControls;
    Chrome toolbarLayer;
    Header header;

    std::vector<std::unique_ptr<zorlin::BlankPanel>> blankPanels;
    std::vector<PoolEntry> pool;
    std::map<juce::String, int> poolIndex;
    // Every jack under the rack content; valid until the next rebuild.
    std::vector<zorlin::Jack*> jacks;

    juce::Viewport moduleDrawer;
    juce::Component moduleDrawerContent;
    std::vector<std::unique_ptr<zorlin::ShelfTile>> shelfTiles;
    juce::String moduleDragId;
    juce::TextButton modulesButton { "MODULES" };
    bool shelfOpen = true;

    RackViewport computerDrawer;
    juce::Component computerDrawerContent;
    juce::TextButton computerButton { "COMPUTER" };
    // The preset computer's face, in the drawer: not a rack module, built once.
    std::unique_ptr<zorlin::FlightComputerPanel> computerPanel;
    bool sysOpen = false;

    zorlin::CableOverlay overlay;

    juce::TextButton patchNameButton;
    juce::TextButton systemButton { "SYSTEM" };
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton libraryButton { "LIBRARY" };
    juce::TextButton quickSaveButton { "QUICK SAVE" };
    juce::TextButton starButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x86")) };
    juce::TextButton aiButton { "AI BETA" };
    bool aiRandom = false;
    bool aiRepatch = false;
    // Made on first use, then only shown and hidden; deleted first of all.
    std::unique_ptr<zorlin::AiPatchWindow> aiWindow;
    // The favourite star's poll cache: the history and patch seen at the
    // last check (index -2 and size -1 force the next one).
    juce::uint64 starSeenRevision = 0;
    int starSeenIndex = -2;
    int starSeenSize = -1;
    int starSeenProgram = -1;
    juce::String starSeenName;
    // Whether the patch is a favourite, looked up off the tick.
    zorlin::StarLookup starLookup;
    juce::TextButton undoButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x90")) };
    juce::TextButton redoButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")) };
    double quickSaveMoment = 0.0;
    juce::TextButton flowButton { "FLOW" };
    juce::TextButton hintsButton { "HINTS" };
    juce::TextButton themeButton { "THEME" };
    DiceButton randomButton { "RANDOM" };
    DiceButton repatchButton { "REPATCH" };
    DiceButton reknobButton { "REKNOB" };
    DiceButton animateButton { "ANIMATE" };
    juce::TextButton zoomOutButton { "-" };
    juce::TextButton zoomInButton { "+" };
    juce::TextButton fitButton { "FIT" };
    juce::TextButton fullButton { "FULL" };
    // What the tick last made the history tooltips, the RANDOM label and
    // the patch name button from; -2 forces the next one.
    int historyShownSize = -2, historyShownIndex = -2;
    int randomShownDirection = -2;
    bool randomShownAi = false;
    std::array<juce::String, 3> patchNameSources;
    int patchNameProgram = -2;
    // Ticks since the module preset labels were last refreshed.
    int presetLabelTicks = 0;
    // The Aurora finish's swept colours as the rack last showed them; the
    // tick draws the rack again once one has moved by a visible step.
    std::array<juce::Colour, 5> auroraShown;
    // The finish generation the sweep was last shown in.
    int auroraThemeGen = -1;
    void showAuroraStep();
    // The faces are made again a few panels a tick, so that no frame makes
    // them all: where the pass has got to among the rack's children (-1:
    // none under way), and whether the colours moved again during it.
    static constexpr int auroraPanelsPerTick = 4;
    int auroraCursor = -1;
    bool auroraAgain = false;
    void redrawAuroraPanels();

    double savedZoom = 0.0;

    int contentWidth = 1824;
    int contentHeight = 936;
    int rackHeight = 922;
    double zoom = 1.0;

    RackViewport rackScroll;
    ZoomHolder zoomHolder;

private:
    // FULL reads "WINDOW" while the window is in full screen.
    void updateFullButton();
    juce::Rectangle<int> availableScreenArea() const;
    juce::ResizableWindow* window() const;
    void placeHeaderButtons();
    // The stored finish and scheme, clamped; absent when they are missing or no number.
    static int storedFinish (const juce::ValueTree& state, int absent);
    static int storedCableWay (const juce::ValueTree& state, int absent);
    // Ends any cable press, long press, carry or drag in progress.
    void cancelCableGesture();
    // The overlay's callbacks and the HINTS switch (CableGestures.cpp).
    void installCableCallbacks();
    // No drag any more: no ends, no marks, no suggestions.
    void endCableDrag();
    // A jack and every parent up to the editor are visible.
    bool jackShowing (const zorlin::Jack& jack) const;
    // How a cable end reads in a label: "WAVEFORM REACTOR B · OUT", or the
    // jack's label alone where no rack module owns it.
    juce::String endText (const zorlin::Jack& jack) const;
    const PoolEntry* poolEntryFor (int moduleIndex) const;
    // The library's header buttons and their timer steps (EditorLibrary.cpp).
    void wireLibraryButtons();
    void tickQuickSave();
    void pollFavoriteStar();
    // The toolbar's clicks (EditorToolbar.cpp).
    void installToolbarActions();
    // Takes away the knob lens when the release of its knob was missed.
    void tickKnobLens();
    // Draws the cables again when the graph has some and none are drawn.
    void refreshMissingCables();

    // Watches the top-level window so that FULL follows every change of its
    // full-screen state, whoever made it.
    struct WindowWatch : public juce::ComponentListener
    {
        explicit WindowWatch (ZorlinEditor& e) : editor (e) {}
        ~WindowWatch() override { watch (nullptr); }
        void watch (juce::Component* window);
        void componentMovedOrResized (juce::Component&, bool, bool) override { editor.updateFullButton(); }
        void componentBeingDeleted (juce::Component&) override { watched = nullptr; }

        ZorlinEditor& editor;
        juce::Component* watched = nullptr;
    };

    // The fit that follows entering full screen once the window has its new
    // size; owned here, so it can never run after the editor is gone.
    struct DelayedFit : public juce::Timer
    {
        explicit DelayedFit (ZorlinEditor& e) : editor (e) {}
        ~DelayedFit() override { stopTimer(); }
        void timerCallback() override;

        ZorlinEditor& editor;
    };

    // The held knobs' text as the window last took it from the state.
    juce::String knobHeldShown;

    // Follows every write of a look key into the state, whoever made it,
    // once per burst of writes, on the message thread.
    struct AppearanceWatch : public juce::ValueTree::Listener,
                             public juce::AsyncUpdater
    {
        explicit AppearanceWatch (ZorlinEditor& e);
        ~AppearanceWatch() override;
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override;
        void valueTreeRedirected (juce::ValueTree&) override { triggerAsyncUpdate(); }
        void handleAsyncUpdate() override { editor.followPatchAppearance(); }

        ZorlinEditor& editor;
    };

    WindowWatch windowWatch { *this };
    DelayedFit delayedFit { *this };
    AppearanceWatch appearanceWatch { *this };

    // Asks the window system whether the window can be seen and follows its
    // answer; false while it cannot (the ticker's hold).
    bool followSight();
    // Puts the gate in place and has the ticker ask followSight.
    void installDrawGate();
    zorlin::WindowSight sight;
    bool seen = true;
    // Set when the window is seen again: the next tick shows everything.
    bool catchUp = false;
    // The editor's cached image, which passes repaints on only while the
    // window is seen (owned by the component).
    class DrawGate;
    DrawGate* drawGate = nullptr;
    // Made last in the constructor, gone first in the destructor.
    std::unique_ptr<zorlin::FrameTicker> ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorlinEditor)
};
