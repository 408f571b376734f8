#include "editor/CableOverlay.h"

#include "editor/ViewKeys.h"

namespace zorlin
{

CableOverlay::CableOverlay()
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    // As many areas as a tick can ask for, so that no tick allocates: each
    // metered cable's dots before and after they move, its two travelling
    // chevrons as two areas each, its strips and its rings.
    tickBoxes.reserve ((size_t) PatchGraph::meteredCables * (2 * maxPulseDots + 4 + (size_t) maxStrips + 3));
}

CableOverlay::~CableOverlay()
{
    stopTimer();
}

int CableOverlay::savedFlowMode (const juce::ValueTree& state)
{
    // Read on every tick: the keys are looked up in the string pool once.
    static const juce::Identifier flowKey ("flow"), modeKey ("flowMode");
    const auto flowOn = viewKeys::readBool (state, flowKey, true);
    return viewKeys::readInt (state, modeKey, flowOn ? 1 : 0, 0, 2);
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
