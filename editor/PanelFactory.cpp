#include "editor/PanelFactory.h"

namespace zorlin
{

const std::vector<PanelMaker>& panelMakers()
{
    // One row per panel class, in the rack's type order.
    static const std::vector<PanelMaker> makers {
    };
    return makers;
}

const PanelMaker* findPanelMaker (const juce::String& type)
{
    for (const auto& maker : panelMakers())
        if (type == maker.type)
            return &maker;
    return nullptr;
}

} // namespace zorlin
