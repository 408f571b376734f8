#pragma once

#include "panels/PanelBase.h"

#include <functional>

namespace zorlin
{

// The plate that fills a free slot of the case: the bare panel face with two
// hexagon outlines, and, while the rack offers one, "+ ADD MODULE". A plain
// left click runs onClick.
class BlankPanel : public PanelBase
{
public:
    BlankPanel();

    void mouseUp (const juce::MouseEvent& e) override;
    void paintPanel (juce::Graphics& g) override;

    std::function<void()> onClick;
};

} // namespace zorlin
