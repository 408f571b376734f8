#include "app/FrameRate.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{

bool assumeRefreshRateWhereUnknown()
{
    // The desktop's display list is its own object and is not itself const;
    // only the accessor hands it out as const.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    auto changed = false;
    for (auto& display : displays.displays)
    {
        const auto hz = display.verticalFrequencyHz.value_or (0.0);
        if (hz > 0.0)
            continue;
        display.verticalFrequencyHz = assumedRefreshHz;
        changed = true;
    }
    return changed;
}

} // namespace zorlin
