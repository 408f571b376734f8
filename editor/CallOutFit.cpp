#include "editor/CallOutFit.h"

namespace zorlin
{

CallOutLayout layOutCallOut (juce::Point<int> preferred, juce::Point<int> minimum, juce::Point<int> room, int bar)
{
    // Content is never laid out smaller than its minimum, even when asked to.
    preferred = { juce::jmax (minimum.x, preferred.x), juce::jmax (minimum.y, preferred.y) };
    // A view too small to show even its scroll bars would give the box no
    // size at all.
    room = { juce::jmax (room.x, 3 * bar + 1), juce::jmax (room.y, 3 * bar + 1) };

    // A scroll bar along one side takes room from the other: each pass lays
    // out with the bars the last one found, until no new bar is needed.
    // Bars only ever appear, so two passes after the first settle it.
    CallOutLayout layout;
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto wide = room.x - (layout.down ? bar : 0);
        const auto high = room.y - (layout.across ? bar : 0);
        layout.content = { juce::jlimit (minimum.x, preferred.x, wide), juce::jlimit (minimum.y, preferred.y, high) };
        const auto across = layout.content.x > wide;
        const auto down = layout.content.y > high;
        if (across == layout.across && down == layout.down)
            break;
        layout.across = across;
        layout.down = down;
    }
    layout.view = { juce::jmin (room.x, layout.content.x + (layout.down ? bar : 0)),
                    juce::jmin (room.y, layout.content.y + (layout.across ? bar : 0)) };
    return layout;
}

//==============================================================================
FittedCallOut::FittedCallOut (std::unique_ptr<juce::Component> content, juce::Point<int> smallest)
{
    jassert (content != nullptr);
    setName ("Fitted call-out");
    // Keys belong to the panel's own fields and lists, not to the scrolling.
    setWantsKeyboardFocus (false);
    preferred = { content->getWidth(), content->getHeight() };
    minimum = smallest.isOrigin() ? preferred : smallest;
    content->addComponentListener (&sizes);
    setViewedComponent (content.release(), true);
    setSize (preferred.x, preferred.y);
}

FittedCallOut::~FittedCallOut()
{
    if (auto* content = getViewedComponent())
        content->removeComponentListener (&sizes);
    watch (nullptr);
}

juce::CallOutBox& FittedCallOut::launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> pointAt,
                                         juce::Component* parent, juce::Point<int> smallest)
{
    auto view = std::make_unique<FittedCallOut> (std::move (content), smallest);
    auto* fitted = view.get();
    fitted->target = pointAt;
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (view), pointAt, parent);
    // The box has placed itself for the panel's own size; a change of the
    // view's size places it again, within the same area.
    fitted->fit();
    return box;
}

juce::Component* FittedCallOut::contentOf (juce::CallOutBox& box)
{
    auto* first = box.getNumChildComponents() > 0 ? box.getChildComponent (0) : nullptr;
    if (auto* fitted = dynamic_cast<FittedCallOut*> (first))
        return fitted->getViewedComponent();
    return first;
}

juce::Point<int> FittedCallOut::room() const
{
    auto* box = dynamic_cast<juce::CallOutBox*> (getParentComponent());
    if (box == nullptr)
        return preferred;

    // The box keeps its content a border's width from its edges on every
    // side, and the arrow lies within that border.
    juce::Rectangle<int> area;
    if (auto* parent = box->getParentComponent())
        area = parent->getLocalBounds();
    else if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (box->getScreenBounds()))
        area = display->userArea;
    else
        return preferred;

    const auto border = box->getBorderSize();
    return { area.getWidth() - 2 * border, area.getHeight() - 2 * border };
}

void FittedCallOut::fit()
{
    auto* content = getViewedComponent();
    if (content == nullptr || fitting)
        return;

    const juce::ScopedValueSetter<bool> busy (fitting, true);
    const auto layout = layOutCallOut (preferred, minimum, room(), getScrollBarThickness());
    content->setSize (layout.content.x, layout.content.y);
    setSize (layout.view.x, layout.view.y);
}

void FittedCallOut::Sizes::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (wasResized)
        view.resizedElsewhere (component);
}

void FittedCallOut::Sizes::componentBeingDeleted (juce::Component& component)
{
    if (&component == view.watched.getComponent())
    {
        component.removeComponentListener (this);
        view.watched = nullptr;
    }
}

void FittedCallOut::resizedElsewhere (juce::Component& component)
{
    if (fitting)
        return;

    // A panel that changes its own size asks for that size from now on.
    if (&component == getViewedComponent())
    {
        const auto fixed = minimum == preferred;
        preferred = { component.getWidth(), component.getHeight() };
        if (fixed)
            minimum = preferred;
        fit();
        return;
    }

    // The area under an open box changed size: the box is placed again in
    // the area as it is now, around the view fitted to it.
    fit();
    if (auto* box = dynamic_cast<juce::CallOutBox*> (getParentComponent()); box != nullptr && &component == watched.getComponent())
        box->updatePosition (target, component.getLocalBounds());
}

void FittedCallOut::parentHierarchyChanged()
{
    auto* box = getParentComponent();
    watch (box != nullptr ? box->getParentComponent() : nullptr);
}

void FittedCallOut::watch (juce::Component* area)
{
    if (area == watched.getComponent())
        return;
    if (auto* old = watched.getComponent())
        old->removeComponentListener (&sizes);
    watched = area;
    if (area != nullptr)
        area->addComponentListener (&sizes);
}

} // namespace zorlin
