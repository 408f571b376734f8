// Zoom, full screen, the fixed layers over the visible rack, and the keys.

#include "editor/PluginEditor.h"

#include "editor/Palette.h"
#include "editor/ScreenFit.h"
#include "editor/ViewKeys.h"

#include <cmath>

namespace
{
    // Resize limits for the window: the minimums are lowered further in applyZoom to the fitted
    // size when that is smaller, and the maximums are a fixed ceiling.
    constexpr int minWindowWidth = 320;
    constexpr int minWindowHeight = 200;
    constexpr int maxWindowWidth = 7680;
    constexpr int maxWindowHeight = 4320;

    // Drawer widths in content pixels: the module shelf on the left and the computer drawer on the
    // right take their open width or drawerClosed, and both drawers start at drawerTop.
    constexpr int drawerOpenLeft = 186;
    constexpr int drawerOpenRight = 318;
    constexpr int drawerClosed = 26;
    constexpr int drawerTop = 66;
} // namespace

juce::ResizableWindow* ZorlinEditor::window() const
{
    return dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());
}

bool ZorlinEditor::isFullScreen() const
{
    auto* w = window();
    return w != nullptr && w->isFullScreen();
}

void ZorlinEditor::updateFullButton()
{
    fullButton.setButtonText (isFullScreen() ? "WINDOW" : "FULL");
}

// The primary display's user area less a window frame: the peer's own frame when it reports a
// non-zero one, otherwise typicalFrame. For example, a 1920 by 1040 user area with a frame of 16
// by 39 leaves 1904 by 1001. Each side is clamped at zero, and there is an empty area when there
// is no display.
juce::Rectangle<int> ZorlinEditor::availableScreenArea() const
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return {};

    auto frameWidth = zorlin::screenFit::typicalFrame.getLeftAndRight();
    auto frameHeight = zorlin::screenFit::typicalFrame.getTopAndBottom();
    if (auto* peer = getTopLevelComponent()->getPeer())
    {
        if (const auto frame = peer->getFrameSizeIfPresent())
        {
            if (frame->getLeftAndRight() + frame->getTopAndBottom() > 0)
            {
                frameWidth = frame->getLeftAndRight();
                frameHeight = frame->getTopAndBottom();
            }
        }
    }

    const auto user = display->userArea;
    return { user.getX(), user.getY(), juce::jmax (0, user.getWidth() - frameWidth),
             juce::jmax (0, user.getHeight() - frameHeight) };
}

double ZorlinEditor::fitZoom() const
{
    const auto area = availableScreenArea();
    // The display is checked again because with no display the area is empty, which would give a
    // zoom of 0.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return 1.0;
    // This is the zoom at which the whole rack fits both ways, and it is not clamped here. For a
    // 1904 by 1001 area and a 3000 by 1500 rack it is min(0.635, 0.667) = 0.635; setZoom then
    // clamps it.
    return juce::jmin ((double) area.getWidth() / contentWidth, (double) area.getHeight() / contentHeight);
}

void ZorlinEditor::setZoom (double z)
{
    // The zoom lives in the state, so it is saved with the patch; applyZoom reads it back from
    // there.
    processor.apvts.state.setProperty ("zoom", juce::jlimit (minZoom, maxZoom, z), nullptr);
    applyZoom();
}

void ZorlinEditor::applyZoom()
{
    // A missing or non-finite stored zoom becomes 1.0 before it is clamped.
    zoom = juce::jlimit (minZoom, maxZoom, zorlin::viewKeys::readFinite (processor.apvts.state, "zoom").value_or (1.0));

    content.setTransform (juce::AffineTransform::scale ((float) zoom));
    for (auto* child : content.getChildren())
        if (auto* face = dynamic_cast<zorlin::PanelBase*> (child))
            face->keepFaceFor (zoom);
    content.setTopLeftPosition (0, 0);
    // The holder takes the rack's scaled size, and the scroll view scrolls over it. A 1000 px rack
    // at zoom 1.25 gives 1250.
    const auto holderWidth = (int) std::lround (contentWidth * zoom);
    const auto holderHeight = (int) std::lround (contentHeight * zoom);
    zoomHolder.setSize (holderWidth, holderHeight);

    // Resizing a full-screen window ends its full screen on some platforms:
    // there the window keeps the screen and only the rack changes.
    if (isFullScreen())
    {
        resized();
        return;
    }

    // The window is the scaled rack, cut down to the usable screen; the scroll view shows whatever
    // lies beyond it.
    auto width = holderWidth;
    auto height = holderHeight;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        const auto area = availableScreenArea();
        width = juce::jmin (width, area.getWidth());
        height = juce::jmin (height, area.getHeight());
    }

    // The minimums never exceed the fitted size, so a window fitted to a small screen still lies
    // within its own limits.
    setResizeLimits (juce::jmin (width, minWindowWidth), juce::jmin (height, minWindowHeight),
                     maxWindowWidth, maxWindowHeight);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (0.0);

    // setSize with an unchanged size does not call resized, so it is called directly to lay out
    // the new zoom.
    if (getWidth() == width && getHeight() == height)
        resized();
    else
        setSize (width, height);

    // The window grew from its top-left corner and may now hang off the screen.
    if (! isFullScreen())
        zorlin::screenFit::placeOnScreen (*getTopLevelComponent(), zorlin::screenFit::Placement::nearest);
}

void ZorlinEditor::resized()
{
    rackScroll.setBounds (getLocalBounds());
    positionChrome();
    refreshCables();
}

void ZorlinEditor::positionChrome()
{
    // Before the first layout, or with an empty view, nothing can be placed.
    if (content.getWidth() == 0 || rackScroll.getViewWidth() == 0)
        return;

    // The view area, mapped into content coordinates, is the rectangle the layers below are laid
    // out in.
    const auto area = content.getLocalArea (&zoomHolder, rackScroll.getViewArea().toFloat()).toNearestInt();
    const auto width = area.getWidth();
    const auto height = area.getHeight();

    const auto left = shelfOpen ? drawerOpenLeft : drawerClosed;
    const auto right = sysOpen ? drawerOpenRight : drawerClosed;
    // Both layers cover the view. Only rackControls keeps the right drawer's width clear; the
    // toolbar layer keeps none.
    for (auto* layer : { &rackControls, &toolbarLayer })
    {
        layer->setBounds (area);
        layer->leftWidth = left;
    }
    rackControls.rightWidth = right;
    toolbarLayer.rightWidth = 0;

    // The toolbar is laid out at least 1712 px wide and scaled down to fit a
    // narrower view, so every button stays reachable.
    header.setTransform (juce::AffineTransform::scale ((float) juce::jmin ((double) width / headerLayoutWidth, 1.0)));
    header.setBounds (0, 0, juce::jmax (width, headerLayoutWidth), toolbarHeight);

    // This is the drawers' height below drawerTop plus an 8 px margin, clamped at zero. A 600 px
    // view gives 526.
    const auto drawerHeight = juce::jmax (height, drawerTop + 8) - (drawerTop + 8);
    modulesButton.setBounds (4, 42, shelfOpen ? 178 : 18, 20);
    moduleDrawer.setBounds (4, drawerTop, shelfOpen ? 178 : 18, drawerHeight);

    // The right drawer starts 4 px inside its reserved strip. When open, x is width - 314 and the
    // drawer is 310 wide; when closed, x is width - 22 and it is 18 wide.
    const auto x = width - right + 4;
    computerButton.setBounds (x, 42, right - 8, 20);
    computerDrawer.setBounds (x, drawerTop, sysOpen ? 310 : 18, drawerHeight);
    computerDrawerContent.setSize (300, 440);

    rackControls.repaint();
    toolbarLayer.repaint();
}

//==============================================================================
void ZorlinEditor::setFullScreen (bool full)
{
    auto* w = window();
    // Asking for the current state does nothing, so a repeated call cannot overwrite savedZoom.
    if (w == nullptr || full == w->isFullScreen())
        return;

    w->setFullScreen (full);

    if (full)
    {
        savedZoom = zoom;
        // The zoom to return to is kept, and the fit runs once, 60 ms later, from DelayedFit.
        delayedFit.startTimer (60);
    }
    else
    {
        delayedFit.stopTimer();
        // A savedZoom of 0 means nothing is saved. It is cleared after restoring, so a later exit
        // restores nothing stale.
        if (savedZoom > 0.0)
        {
            setZoom (savedZoom);
            savedZoom = 0.0;
        }
    }

    updateFullButton();
    resized();
}

void ZorlinEditor::DelayedFit::timerCallback()
{
    stopTimer();
    // The fit is skipped when the window has left full screen during the delay.
    if (editor.isFullScreen())
        editor.setZoom (editor.fitZoom());
}

//==============================================================================
void ZorlinEditor::cancelCableGesture()
{
    // Every press, carry and mover flag of the overlay is cleared before its cancel callback runs.
    overlay.stopTimer();
    overlay.pressArmed = false;
    overlay.carrying = false;
    overlay.pressOnPlug = false;
    overlay.moverMode = false;
    if (overlay.onCancelDrag)
        overlay.onCancelDrag();
}

void ZorlinEditor::recallHistory (int direction)
{
    // Any cable gesture in progress ends before the patch is swapped.
    cancelCableGesture();
    // When there is no step in that direction, nothing else changes.
    if (! processor.stepPatchHistory (direction))
        return;

    // An undone or redone step shows the finish and cables its state opens
    // with; a state without them opens with the defaults.
    const auto& state = processor.apvts.state;
    zorlin::applyTheme (storedFinish (state, zorlin::defaultFinish));
    lookAndFeel.applyPalette (&content);
    zorlin::applyCableWay (storedCableWay (state, zorlin::defaultCableWay));

    restoreAnimationState();
    refreshCables();
    updateHistoryButtons();
    content.repaint();
}

bool ZorlinEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // The key code is upper-cased, so Command with z or Z matches the same letter.
    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);

    // Esc cancels only an active drag, and only without modifiers. Otherwise it falls through to
    // the overlay below.
    if (code == juce::KeyPress::escapeKey && ! mods.isAnyModifierKeyDown() && overlay.dragging)
    {
        cancelCableGesture();
        return true;
    }

    if (mods.isCommandDown() && letter == 'Z')
    {
        // Command+Z undoes and Command+Shift+Z redoes; Command+Y also redoes.
        recallHistory (mods.isShiftDown() ? 1 : -1);
        return true;
    }
    if (mods.isCommandDown() && letter == 'Y')
    {
        recallHistory (1);
        return true;
    }

    // F11 without modifiers, or Command+F, toggles full screen.
    if ((code == juce::KeyPress::F11Key && ! mods.isAnyModifierKeyDown()) || (mods.isCommandDown() && letter == 'F'))
    {
        setFullScreen (! isFullScreen());
        return true;
    }

    // Esc and Delete act on the cables, whose layer has the keys after a
    // press on it; from anywhere else in the window they are offered to it.
    if (! overlay.hasKeyboardFocus (false))
        return overlay.keyPressed (key);
    // With the overlay focused, a key reaches this point only after the overlay has passed it on,
    // so it is not offered to the overlay again.
    return false;
}
