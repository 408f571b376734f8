// How the cable overlay answers the mouse and the keys: selecting and
// inspecting a cable, picking a plug up, the chooser of a stack of plugs,
// carrying a cable chosen there, removing and the cycling chooser. The
// overlay only changes its own view; every patch change is the editor's,
// through the callbacks.

#include "editor/CableOverlay.h"

#include <cmath>

namespace zorlin
{

namespace
{
    // Radius in pixels around a plug centre that counts as a press on the plug. It is always
    // compared squared, so 12 becomes 144.
    constexpr float plugReach = 12.0f;
    // Radius in pixels around a cable's sampled curve that counts as a hit on its body. findCable
    // starts its best distance at 64, which is this value squared.
    constexpr float cableReach = 8.0f;
    // A drag from a pressed plug must travel more than this many pixels before the plug is picked
    // up. Anything shorter is still a click.
    constexpr float pickUpDistance = 5.0f;
    // How long a plug must be held before the timer opens the mover chooser.
    constexpr int longPressMs = 450;
    // While cycling, the selection moves to the next cable in the chooser each time this many
    // seconds have passed.
    constexpr float cycleSeconds = 2.0f;
    // Rows of the chooser: a 32 px heading band, 38 px rows, a 28 px footer.
    constexpr int chooserHead = 32;
    constexpr int chooserRow = 38;
    constexpr int footerBand = 28;
    // The rightmost 70 px of the footer band act as the next-page button. The rest of the footer
    // toggles cycling.
    constexpr int nextPageWidth = 70;
    // In the chooser or the detail box, this top band holds the links to the cable's ends. Its
    // left half pans to the out end and its right half to the in end.
    constexpr int linkBand = 28;

    // Squared distances avoid a square root. Every reach test compares them against a squared
    // radius.
    float squaredDistance (juce::Point<float> a, juce::Point<float> b) noexcept
    {
        const auto d = a - b;
        return d.x * d.x + d.y * d.y;
    }

    // From p to the segment a..b; a segment shorter than 0.01 px is its start.
    float squaredDistanceToSegment (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b) noexcept
    {
        const auto d = b - a;
        const auto length2 = d.x * d.x + d.y * d.y;
        if (length2 < 0.0001f)
            return squaredDistance (p, a);
        // t is the projection of p onto the segment, clamped to 0..1. Example: p=(5,5), a=(0,0),
        // b=(10,0) gives length2=100 and t=0.5. The nearest point is then (5,0), at a squared
        // distance of 25.
        const auto t = juce::jlimit (0.0f, 1.0f, ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / length2);
        return squaredDistance (p, a + d * t);
    }

    // The pressed end: the out end unless the in plug is nearer.
    bool nearerOut (juce::Point<float> p, juce::Point<float> outPos, juce::Point<float> inPos) noexcept
    {
        // Ties go to the out end because of >=, so a press exactly between the two plugs picks the
        // output.
        return squaredDistance (p, inPos) >= squaredDistance (p, outPos);
    }
} // namespace

//==============================================================================
CableOverlay::Gesture CableOverlay::gesture() const noexcept
{
    // The checks run in priority order, so carrying outranks a pending long press. A plug press
    // outranks an open chooser, and any of these outranks a plain selection.
    if (carrying)
        return Gesture::carrying;
    if (pressArmed)
        return Gesture::longPressPending;
    if (pressOnPlug)
        return Gesture::pressingPlug;
    if (! stackList.empty())
        return moverMode ? Gesture::moverChooser : (cycling ? Gesture::cycling : Gesture::selectChooser);
    if (anySelected())
        return Gesture::cableSelected;
    return Gesture::idle;
}

// Records a press on one plug of a drawn cable. The stack is a snapshot of every cable sharing
// that jack, taken now, and it feeds both the long press and the chooser. The long-press timer is
// armed only when the caller asks for it and more than one plug shares the jack.
void CableOverlay::beginPress (const DrawnCable& cable, bool outEnd, juce::Point<float> point, bool armLongPress)
{
    pressOnPlug = true;
    pressedCable = cable.cable;
    pressFromOutput = outEnd;
    pressPoint = point;
    pressStack = plugStack (cable.cable, outEnd);
    pressArmed = armLongPress && pressStack.size() > 1;
    if (pressArmed)
        startTimer (longPressMs);
}

// Stopping the timer here means a pending long press can never fire after the press has ended.
void CableOverlay::endPress()
{
    stopTimer();
    pressArmed = false;
    pressOnPlug = false;
}

// The chooser is open whenever stackList is not empty. It lists the press snapshot from page 0,
// anchored at the press point, as either the mover or the select chooser.
void CableOverlay::openChooser (bool mover)
{
    stackAnchor = pressPoint;
    moverMode = mover;
    stackPage = 0;
    stackFromOutput = pressFromOutput;
    stackList.clear();
    for (const auto& c : pressStack)
        stackList.push_back (c.cable);
    repaint();
}

// Closes the chooser by emptying stackList and marks the cable as carried. It then asks the editor
// to start dragging the end nearest the anchor; at equal distance that is the output, because of
// <=.
void CableOverlay::startCarrying (const DrawnCable& entry)
{
    // The end nearest the pressed jack is the one that comes away.
    const auto fromOutput = squaredDistance (stackAnchor, entry.outPos) <= squaredDistance (stackAnchor, entry.inPos);
    stackList.clear();
    carrying = true;
    carried = entry.cable;
    if (onPlugDrag)
        onPlugDrag (entry.cable, fromOutput);
}

// throughEditor decides whether onCancelDrag fires here. mouseDown passes false so that it can
// send either a cancel or a drop itself. carried is reset to all -1 fields.
void CableOverlay::cancelCarrying (bool throughEditor)
{
    // The chooser it came from is closed: what stays selected is an
    // ordinary selection again.
    carrying = false;
    moverMode = false;
    carried = { -1, -1, -1, -1, -1 };
    if (throughEditor && onCancelDrag)
        onCancelDrag();
}

// inspectedEnd is 0 for the out end and 1 for the in end. Pinning moves the chooser anchor to that
// plug, stops cycling and asks the editor to pan there.
void CableOverlay::pinEnd (const DrawnCable& cable, bool output)
{
    inspectedEnd = output ? 0 : 1;
    stackAnchor = output ? cable.outPos : cable.inPos;
    cycling = false;
    if (onPanToJack)
        onPanToJack (cable.cable, output);
}

//==============================================================================
const std::vector<CableOverlay::CurvePoints>& CableOverlay::curvePoints()
{
    const auto height = (float) getHeight();
    // The cache is rebuilt when the component height changes, when the cable count changes, or
    // when any endpoint has moved since the last build.
    auto stale = height != curveCacheHeight || curveCache.size() != cables.size();
    for (size_t i = 0; ! stale && i < cables.size(); ++i)
        stale = curveCache[i].out != cables[i].outPos || curveCache[i].in != cables[i].inPos;
    if (! stale)
        return curveCache;

    curveCacheHeight = height;
    curveCache.resize (cables.size());
    for (size_t i = 0; i < cables.size(); ++i)
    {
        auto& entry = curveCache[i];
        entry.out = cables[i].outPos;
        entry.in = cables[i].inPos;
        // Samples each curve into its fixed points array, then takes the bounding box of those
        // samples.
        pathBetween (entry.out, entry.in).evenPoints (entry.points.data(), (int) entry.points.size() - 1);
        auto lo = entry.points[0];
        auto hi = entry.points[0];
        for (const auto& p : entry.points)
        {
            lo = { juce::jmin (lo.x, p.x), juce::jmin (lo.y, p.y) };
            hi = { juce::jmax (hi.x, p.x), juce::jmax (hi.y, p.y) };
        }
        // The box is grown by the cable reach plus 0.01. Any point within 8 px of the sampled
        // polyline therefore falls inside it, even at exactly 8 px.
        entry.reach = juce::Rectangle<float> (lo, hi).expanded (cableReach + 0.01f);
    }
    return curveCache;
}

// Returns the cable whose sampled polyline comes nearest to the point, within 8 px. Because the
// test is <=, the later of two equally near cables in cables wins.
bool CableOverlay::findCable (juce::Point<float> point, Cable& found)
{
    const auto& curves = curvePoints();
    auto best = cableReach * cableReach;
    auto hit = -1;
    for (size_t i = 0; i < curves.size(); ++i)
    {
        const auto& curve = curves[i];
        // Nothing beyond 8 px can win.
        if (! curve.reach.contains (point))
            continue;
        for (size_t k = 0; k + 1 < curve.points.size(); ++k)
        {
            const auto d = squaredDistanceToSegment (point, curve.points[k], curve.points[k + 1]);
            if (d <= best)
            {
                best = d;
                hit = (int) i;
            }
        }
    }
    if (hit < 0)
        return false;
    found = cables[(size_t) hit].cable;
    return true;
}

// Scans from the back, so a later cable in cables wins where plugs overlap. It also reports which
// end of the found cable is nearer.
bool CableOverlay::plugAt (juce::Point<float> point, Cable& found, bool& outEnd) const
{
    for (auto c = cables.rbegin(); c != cables.rend(); ++c)
    {
        const auto reach = plugReach * plugReach;
        if (squaredDistance (point, c->outPos) <= reach || squaredDistance (point, c->inPos) <= reach)
        {
            found = c->cable;
            outEnd = nearerOut (point, c->outPos, c->inPos);
            return true;
        }
    }
    return false;
}

// Collects every cable whose source jack (or destination jack, for an input) matches, in cables
// order. The given cable itself is included.
std::vector<CableOverlay::DrawnCable> CableOverlay::plugStack (const Cable& cable, bool fromOutput) const
{
    std::vector<DrawnCable> stack;
    for (const auto& c : cables)
    {
        const auto same = fromOutput ? c.cable.srcModule == cable.srcModule && c.cable.srcPort == cable.srcPort
                                     : c.cable.dstModule == cable.dstModule && c.cable.dstPort == cable.dstPort;
        if (same)
            stack.push_back (c);
    }
    return stack;
}

// The returned pointer points into cables and is only good until that vector changes. nullptr
// means the cable is no longer drawn.
const CableOverlay::DrawnCable* CableOverlay::drawnCable (const Cable& cable) const noexcept
{
    for (const auto& c : cables)
        if (c.cable.sameEndpoints (cable))
            return &c;
    return nullptr;
}

//==============================================================================
bool CableOverlay::hitTest (int x, int y)
{
    // The overlay claims a point only when it lands on the open chooser or on the detail box
    // (flowMode 2 with a selection). It also claims every point while carrying, and points on a
    // plug or on a cable body. Other clicks pass through to the panel.
    const juce::Point<float> p ((float) x, (float) y);
    if (! stackList.empty())
    {
        if (stackBounds().contains (x, y))
            return true;
    }
    else if (anySelected() && flowMode == 2 && detailBounds().contains (x, y))
    {
        return true;
    }
    if (carrying)
        return true;

    Cable found;
    bool outEnd = false;
    if (plugAt (p, found, outEnd))
        return true;
    // A knob under the point beats a cable body, but a plug is tested first and still wins.
    if (isKnobAt && isKnobAt (p))
        return false;
    return findCable (p, found);
}

bool CableOverlay::popupClick (const juce::MouseEvent& e) const noexcept
{
    // Ctrl-click is the popup click of a one-button mouse; JUCE counts it as
    // one only on the Mac, so both are checked here.
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

// Callbacks to the editor take screen coordinates, not overlay coordinates.
juce::Point<int> CableOverlay::screenPoint (const juce::MouseEvent& e) const noexcept
{
    return e.getScreenPosition();
}

void CableOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Taking focus lets Escape and Delete reach keyPressed after any click.
    grabKeyboardFocus();

    const auto p = e.position;
    const auto popup = popupClick (e);
    const auto* sel = drawnCable (selected);
    const auto chooserOpen = ! stackList.empty();

    // A colour swatch of the selected cable.
    if (! popup && anySelected() && ! moverMode && (chooserOpen || flowMode == 2))
    {
        for (int i = 0; i < 6; ++i)
        {
            if (colourSwatchBounds (i).contains (p.toInt()))
            {
                if (onCableColour)
                    onCableColour (selected, i);
                repaint();
                return;
            }
        }
    }

    // The selected cable's own controls: the links to its ends and its plugs.
    if (anySelected() && ! e.mods.isShiftDown() && ! e.mods.isAltDown() && ! e.mods.isCtrlDown()
        && ! e.mods.isRightButtonDown() && ! carrying)
    {
        if (chooserOpen || flowMode == 2)
        {
            const auto box = chooserOpen ? stackBounds() : detailBounds();
            if (box.contains (p.toInt()) && p.y < (float) (box.getY() + linkBand))
            {
                panToEndpoint (p.x < (float) box.getX() + (float) box.getWidth() / 2.0f);
                return;
            }
        }
        if (sel != nullptr)
        {
            const auto reach = plugReach * plugReach;
            if (squaredDistance (p, sel->outPos) <= reach || squaredDistance (p, sel->inPos) <= reach)
            {
                // A press on the selected cable's own plug does not arm the long press.
                beginPress (*sel, nearerOut (p, sel->outPos, sel->inPos), p, false);
                return;
            }
        }
    }

    // With the chooser open, a click outside it closes everything. A click on a row chooses that
    // row, and a click on the footer pages or toggles cycling.
    if (chooserOpen)
    {
        const auto box = stackBounds();
        const auto x = p.toInt().x;
        const auto y = p.toInt().y;
        if (! box.contains (x, y))
        {
            clearSelection();
            repaint();
            return;
        }

        const auto pageSize = stackPageSize();
        const auto count = (int) stackList.size();
        // Rows on this page. Example: with 7 entries, a page size of 3 and stackPage 2, this gives
        // jlimit(0,3,1)=1.
        const auto onPage = juce::jlimit (0, pageSize, count - stackPage * pageSize);
        if (y >= box.getY() + chooserHead)
        {
            // Example: a click 40 px below the heading band gives 40/38 = row 1.
            const auto row = (y - box.getY() - chooserHead) / chooserRow;
            if (row < onPage)
            {
                chooseStack (stackPage * pageSize + row);
                repaint();
                return;
            }
        }
        if (y >= box.getBottom() - footerBand)
        {
            if (x > box.getRight() - nextPageWidth && count > pageSize)
            {
                // Pages wrap. With 7 entries and a page size of 3 there are 3 pages, so from page
                // 2 the next page is 0.
                const auto pages = (count + pageSize - 1) / pageSize;
                stackPage = (stackPage + 1) % pages;
            }
            else if (! moverMode && flowMode != 0)
            {
                cycling = ! cycling;
                cycleClock = 0.0f;
                if (cycling && ! anySelected())
                {
                    selected = stackList.front();
                    inspectedEnd = 0;
                }
            }
        }
        repaint();
        return;
    }

    if (carrying)
    {
        // The carry ends without the editor's cancel, so the editor hears exactly one of a cancel
        // (popup click) or a drop at this point.
        cancelCarrying (false);
        if (popup)
        {
            if (onCancelDrag)
                onCancelDrag();
        }
        else if (onCarryDrop)
        {
            onCarryDrop (screenPoint (e));
        }
        repaint();
        return;
    }

    Cable found;
    bool outEnd = false;
    if (! popup)
    {
        if (plugAt (p, found, outEnd))
        {
            // Shift or Alt on a plug starts a new cable from that jack instead of moving the
            // existing one.
            if (e.mods.isShiftDown() || e.mods.isAltDown())
            {
                clearSelection();
                repaint();
                if (onPlugNewCable)
                    onPlugNewCable (found, outEnd);
                return;
            }
            // found came from cables, so drawnCable cannot return nullptr here.
            beginPress (*drawnCable (found), outEnd, p, true);
            return;
        }
        if (findCable (p, found))
        {
            inspectCable (found);
            return;
        }
        clearSelection();
        repaint();
        return;
    }

    // A popup click removes the plug's cable, or else the cable under the point.
    if (plugAt (p, found, outEnd) || findCable (p, found))
    {
        if (onRemoveCable)
            onRemoveCable (found);
        repaint();
    }
}

void CableOverlay::mouseDrag (const juce::MouseEvent& e)
{
    // Past 5 px the press becomes a pick-up. A stacked plug that was not already selected opens
    // the mover chooser instead, and otherwise the editor drags that end.
    if (pressOnPlug && e.position.getDistanceFrom (pressPoint) > pickUpDistance)
    {
        endPress();
        const auto wasSelected = pressedCable.sameEndpoints (selected);
        clearSelection();
        repaint();
        // A cable removed while it was held: the press just ends.
        if (drawnCable (pressedCable) == nullptr)
            return;
        if (pressStack.size() > 1 && ! wasSelected)
        {
            openChooser (true);
            return;
        }
        if (onPlugDrag)
            onPlugDrag (pressedCable, pressFromOutput);
    }

    // Moves of a drag the editor is running are forwarded here.
    if (dragging && onDragMove)
        onDragMove (screenPoint (e));
}

void CableOverlay::mouseUp (const juce::MouseEvent& e)
{
    // A press released without a drag. On the selected cable it pans to that end. When the cable
    // has gone it clears. With another cable selected or a lone plug it goes to inspectCable,
    // which clears an existing selection instead of selecting. A stack opens the select chooser.
    if (pressOnPlug)
    {
        endPress();
        const auto* pressed = drawnCable (pressedCable);
        if (pressed != nullptr && pressedCable.sameEndpoints (selected))
        {
            pinEnd (*pressed, pressFromOutput);
        }
        else if (pressed == nullptr)
        {
            clearSelection();
        }
        else if (anySelected() || pressStack.size() < 2)
        {
            inspectCable (pressedCable);
            return;
        }
        else
        {
            clearSelection();
            openChooser (false);
        }
        repaint();
        return;
    }

    // While carrying, the drop waits for the next mouseDown, so the button release is ignored.
    if (dragging && ! carrying && onDragEnd)
        onDragEnd (screenPoint (e));
}

void CableOverlay::mouseMove (const juce::MouseEvent& e)
{
    // A carried cable follows the pointer with no button held.
    if (carrying && onDragMove)
        onDragMove (screenPoint (e));
}

// The long press has fired. It opens the mover chooser if the pressed cable still exists.
void CableOverlay::timerCallback()
{
    stopTimer();
    if (! pressArmed)
        return;
    endPress();
    clearSelection();
    if (drawnCable (pressedCable) != nullptr)
        openChooser (true);
    repaint();
}

bool CableOverlay::keyPressed (const juce::KeyPress& key)
{
    // Escape first cancels a drag, a press or a carry, and then closes the selection or chooser.
    // Otherwise it returns false so the key can go elsewhere.
    if (key == juce::KeyPress::escapeKey)
    {
        if (dragging || pressArmed || carrying)
        {
            endPress();
            cancelCarrying (false);
            moverMode = false;
            if (onCancelDrag)
                onCancelDrag();
            repaint();
            return true;
        }
        if (anySelected() || ! stackList.empty())
        {
            clearSelection();
            repaint();
            return true;
        }
        return false;
    }

    // Delete and Backspace remove the selected cable through the editor.
    if ((key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey) && anySelected())
    {
        const auto cable = selected;
        if (onRemoveCable)
            onRemoveCable (cable);
        repaint();
        return true;
    }
    return false;
}

//==============================================================================
void CableOverlay::inspectCable (const Cable& cable)
{
    if (anySelected())
    {
        clearSelection();
        repaint();
        return;
    }

    selected = cable;
    inspectedEnd = 0;
    if (const auto* drawn = drawnCable (cable))
        if (! visibleBounds().reduced (8).toFloat().contains (drawn->outPos))
            pinEnd (*drawn, true);
    if (onInspect)
        onInspect (cable);
    repaint();
}

// Indexes out of range are ignored. A vanished cable closes the chooser. In mover mode the choice
// is both selected and carried.
void CableOverlay::chooseStack (int index)
{
    if (index < 0 || index >= (int) stackList.size())
        return;

    const auto entry = stackList[(size_t) index];
    const auto* drawn = drawnCable (entry);
    if (drawn == nullptr)
    {
        clearSelection();
        repaint();
        return;
    }

    if (! moverMode && entry.sameEndpoints (selected) && ! cycling)
    {
        // A second click on the selected row finds the cable's source.
        pinEnd (*drawn, true);
        repaint();
        return;
    }

    cycling = false;
    cycleClock = 0.0f;
    selected = entry;
    inspectedEnd = 0;
    if (! moverMode && ! visibleBounds().reduced (8).toFloat().contains (drawn->outPos))
        pinEnd (*drawn, true);
    if (onInspect)
        onInspect (entry);
    if (moverMode)
        startCarrying (*drawn);
    repaint();
}

void CableOverlay::panToEndpoint (bool output)
{
    if (const auto* sel = drawnCable (selected))
    {
        pinEnd (*sel, output);
        repaint();
    }
}

// Advances the overlay by elapsed seconds. It drops references to cables that no longer exist,
// keeps the page in range and steps the cycling selection.
void CableOverlay::tickInspection (float seconds)
{
    if (flowMode == 0)
        cycling = false;

    // What the gestures refer to may have gone with an undo, a load or
    // another gesture: each ends quietly.
    if (carrying && drawnCable (carried) == nullptr)
    {
        cancelCarrying (true);
        repaint();
    }
    if (pressOnPlug && drawnCable (pressedCable) == nullptr)
        endPress();

    if (anySelected() && drawnCable (selected) == nullptr)
    {
        clearSelection();
        repaint();
        return;
    }

    if (stackList.empty())
        return;

    for (const auto& entry : stackList)
    {
        if (drawnCable (entry) == nullptr)
        {
            clearSelection();
            repaint();
            return;
        }
    }
    const auto pageSize = stackPageSize();
    // Example: with 4 entries and a page size of 3 the last page is 3/3 = 1, so a stackPage of 2
    // becomes 1.
    stackPage = juce::jlimit (0, ((int) stackList.size() - 1) / pageSize, stackPage);

    if (! cycling)
        return;
    cycleClock += seconds;
    if (cycleClock < cycleSeconds)
        return;
    // fmod keeps the overshoot, so a clock of 2.3 s becomes 0.3 s.
    cycleClock = std::fmod (cycleClock, cycleSeconds);

    // Picks the entry after the selected one, wrapping to the start. If the selection is not in
    // the list, next stays 0 and the first entry is chosen. The page then follows the new
    // selection.
    size_t next = 0;
    for (size_t i = 0; i < stackList.size(); ++i)
        if (stackList[i].sameEndpoints (selected))
            next = (i + 1) % stackList.size();
    selected = stackList[next];
    stackPage = (int) next / pageSize;
    repaint();
}

} // namespace zorlin
