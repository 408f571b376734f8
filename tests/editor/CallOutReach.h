#pragma once

// Whether a panel shown in a fitted call-out can be used where it is shown:
// the box lies wholly inside the area it is shown in, and every control of
// the panel can be scrolled to where a click reaches it.

#include "editor/CallOutFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace editor_testing
{

// The view of the call-out box that holds `panel`, or null.
inline zorlin::FittedCallOut* fittedViewOf (juce::Component& panel)
{
    return panel.findParentComponentOfClass<zorlin::FittedCallOut>();
}

// Scrolls to every visible control of the panel in turn; its centre must
// then be in the view's visible part and inside `area`, the component the
// box is shown in. Leaves the view scrolled back to the top left.
inline void expectEveryControlReachable (juce::Component& panel, juce::Component& area, const std::string& what)
{
    auto* view = fittedViewOf (panel);
    ASSERT_NE (view, nullptr) << what << ": not in a fitted call-out";
    auto* box = view->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE (box, nullptr) << what;

    const auto boxInArea = area.getLocalArea (box, box->getLocalBounds());
    EXPECT_TRUE (area.getLocalBounds().contains (boxInArea))
        << what << ": the box " << boxInArea.toString() << " leaves the area " << area.getLocalBounds().toString();

    int controls = 0;
    for (auto* control : panel.getChildren())
    {
        if (! control->isVisible())
            continue;
        ++controls;
        const auto centre = control->getBounds().getCentre();
        view->setViewPosition (centre.x - view->getMaximumVisibleWidth() / 2, centre.y - view->getMaximumVisibleHeight() / 2);
        const auto where = control->getName().isNotEmpty() ? control->getName() : juce::String (typeid (*control).name());
        EXPECT_TRUE (view->getViewArea().contains (centre))
            << what << ": " << where << " at " << control->getBounds().toString() << " cannot be scrolled into view "
            << view->getViewArea().toString();
        EXPECT_TRUE (area.getLocalBounds().contains (area.getLocalPoint (control, control->getLocalBounds().getCentre())))
            << what << ": " << where << " lies outside the area";
    }
    EXPECT_GT (controls, 0) << what << ": a panel without controls";
    view->setViewPosition (0, 0);
}

} // namespace editor_testing
