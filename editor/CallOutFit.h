#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zorlin
{

// What a view onto a call-out's content looks like in the room a call-out
// box leaves for it.
struct CallOutLayout
{
    juce::Point<int> content;   // the size the content is given
    juce::Point<int> view;      // the size of the view onto it
    bool across = false;        // it scrolls sideways
    bool down = false;          // it scrolls up and down

    bool operator== (const CallOutLayout& other) const
    {
        return content == other.content && view == other.view && across == other.across && down == other.down;
    }
};

// Content that wants `preferred` and can be laid out down to `minimum` (the
// same for a panel of one fixed size; a preferred size below it counts as
// the minimum) in `room`, with scroll bars `bar` px thick: it shrinks to the
// room as far as it can and scrolls beyond that.
CallOutLayout layOutCallOut (juce::Point<int> preferred, juce::Point<int> minimum, juce::Point<int> room, int bar);

// The content of a call-out box, held in a view that keeps the whole box
// inside the area the box is shown in. A panel taller or wider than that
// area (a small window, a rack zoomed out) scrolls, so that every control
// of it can still be reached; the view follows the area when the window
// changes size under an open box (a patch loaded from the browser resizes
// the rack).
class FittedCallOut : public juce::Viewport
{
public:
    // `minimum` is the smallest size the content lays itself out at; empty
    // for content of one fixed size.
    FittedCallOut (std::unique_ptr<juce::Component> content, juce::Point<int> minimum);
    ~FittedCallOut() override;

    // Shows `content` as juce::CallOutBox::launchAsynchronously does, owned
    // by the box, fitted to its parent (or, without one, to the user area of
    // the display it points at).
    static juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> target,
                                     juce::Component* parent, juce::Point<int> minimum = {});

    // The panel a box launched here shows, or the box's own content.
    static juce::Component* contentOf (juce::CallOutBox& box);

    // The room the box leaves for its content where it is shown now.
    juce::Point<int> room() const;

    // Lays the content and the view out for the room there is now.
    void fit();

private:
    // Hears the content and the area the box is shown in change size (the
    // viewport itself already listens to the content, privately).
    struct Sizes : juce::ComponentListener
    {
        explicit Sizes (FittedCallOut& v) : view (v) {}
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void componentBeingDeleted (juce::Component&) override;
        FittedCallOut& view;
    };

    void resizedElsewhere (juce::Component&);
    void parentHierarchyChanged() override;
    void watch (juce::Component* area);

    Sizes sizes { *this };

    juce::Point<int> preferred, minimum;
    // What the box points at, in the coordinates of the area it is shown in.
    juce::Rectangle<int> target;
    // The component the box is shown in, whose size is the room.
    juce::Component::SafePointer<juce::Component> watched;
    bool fitting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FittedCallOut)
};

} // namespace zorlin
