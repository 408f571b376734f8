#include "editor/CableOverlay.h"

#include "editor/ViewKeys.h"

namespace zorlin
{

CableOverlay::CableOverlay()
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
}

CableOverlay::~CableOverlay()
{
    stopTimer();
}

bool CableOverlay::hitTest (int, int)
{
    return false;
}

void CableOverlay::timerCallback()
{
    stopTimer();
}

int CableOverlay::savedFlowMode (const juce::ValueTree& state)
{
    const auto flowOn = viewKeys::readBool (state, "flow", true);
    return viewKeys::readInt (state, "flowMode", flowOn ? 1 : 0, 0, 2);
}

void CableOverlay::clearSelection()
{
    selected = { -1, -1, -1, -1, -1 };
    stackList.clear();
    cycling = false;
    moverMode = false;
    cycleClock = 0.0f;
}

} // namespace zorlin
