// The X headers come only into this file: their macros (None, Bool, Status)
// clash with names everywhere else.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowSight.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zorlin
{

#if JUCE_LINUX || JUCE_BSD

struct WindowSight::Watch
{
    ~Watch()
    {
        // The window may be gone already: nothing is asked of it here, and
        // closing the connection ends what it selected.
        if (display != nullptr)
            x().xCloseDisplay (display);
    }

    static juce::X11Symbols& x() { return *juce::X11Symbols::getInstance(); }

    bool seen (::Window of)
    {
        if (of != window)
            follow (of);
        if (display == nullptr || window == 0)
            return true;
        takeEvents();
        return mapped && ! minimised && ! covered;
    }

private:
    // The connection is opened on the first window, on the display JUCE
    // opened its own on; false when there is none.
    bool open()
    {
        if (display != nullptr)
            return true;
        if (openFailed)
            return false;
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
            return false;

        juce::String name (std::getenv ("DISPLAY"));
        if (name.isEmpty())
            name = ":0.0";
        display = x().xOpenDisplay (name.toRawUTF8());
        if (display == nullptr)
        {
            // Without a second connection the window simply counts as seen.
            openFailed = true;
            return false;
        }
        wmState = x().xInternAtom (display, "WM_STATE", False);
        netState = x().xInternAtom (display, "_NET_WM_STATE", False);
        netHidden = x().xInternAtom (display, "_NET_WM_STATE_HIDDEN", False);
        return true;
    }

    void follow (::Window of)
    {
        // The window left behind is never asked anything again: it may be
        // destroyed already, and a request on it would be an X error.
        window = of;
        mapped = true;
        minimised = false;
        covered = false;
        if (window == 0 || ! open())
            return;

        // Selected first and asked afterwards: a change in between comes
        // both in the answer and as an event, and none is missed.
        x().xSelectInput (display, window, StructureNotifyMask | VisibilityChangeMask | PropertyChangeMask);
        XWindowAttributes attributes {};
        if (x().xGetWindowAttributes (display, window, &attributes) != 0)
            mapped = attributes.map_state == IsViewable;
        minimised = readMinimised();
        // How much of it is covered the server says only when that changes;
        // until then it counts as uncovered.
    }

    // Everything the server has sent so far, without waiting for more.
    void takeEvents()
    {
        while (x().xPending (display) > 0)
        {
            XEvent event;
            x().xNextEvent (display, &event);
            if (event.xany.window != window)
                continue;

            switch (event.type)
            {
                case MapNotify:
                    mapped = true;
                    break;
                case UnmapNotify:
                    // A window mapped again is told its visibility afresh.
                    mapped = false;
                    covered = false;
                    break;
                case VisibilityNotify:
                    covered = event.xvisibility.state == VisibilityFullyObscured;
                    break;
                case PropertyNotify:
                    if (event.xproperty.atom == wmState || event.xproperty.atom == netState)
                        minimised = readMinimised();
                    break;
                case DestroyNotify:
                    // Gone for good. It stays the followed window, so that
                    // nothing is asked of it again; a new one is followed
                    // when the component has it.
                    mapped = false;
                    break;
                default:
                    break;
            }
        }
    }

    // Whether the window manager holds the window iconified, by either of
    // the two conventions: its WM_STATE, or the hidden mark among its
    // _NET_WM_STATE atoms (a compositing manager may keep a minimised window
    // mapped).
    bool readMinimised() const
    {
        {
            juce::XWindowSystemUtilities::GetXProperty prop (display, window, wmState, 0, 2, false, wmState);
            if (prop.success && prop.actualType == wmState && prop.actualFormat == 32 && prop.numItems > 0)
            {
                unsigned long state = 0;
                std::memcpy (&state, prop.data, sizeof (state));
                if (state == IconicState)
                    return true;
            }
        }

        juce::XWindowSystemUtilities::GetXProperty prop (display, window, netState, 0, 64, false, XA_ATOM);
        if (! (prop.success && prop.actualType == XA_ATOM && prop.actualFormat == 32))
            return false;
        // Format 32 comes as longs, whatever their size.
        const auto* atoms = reinterpret_cast<const long*> (prop.data);
        return std::find (atoms, atoms + prop.numItems, (long) netHidden) != atoms + prop.numItems;
    }

    ::Display* display = nullptr;
    bool openFailed = false;
    ::Window window = 0;
    Atom wmState = 0, netState = 0, netHidden = 0;
    bool mapped = true;
    bool minimised = false;
    bool covered = false;
};

WindowSight::WindowSight() : watch (std::make_unique<Watch>()) {}

WindowSight::~WindowSight() = default;

bool WindowSight::seen (juce::Component& component)
{
    auto* peer = component.getPeer();
    const auto window = peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : (::Window) 0;
    return watch->seen (window);
}

#else

struct WindowSight::Watch
{
};

WindowSight::WindowSight() = default;

WindowSight::~WindowSight() = default;

bool WindowSight::seen (juce::Component& component)
{
    // The peer knows without asking anyone else.
    auto* peer = component.getPeer();
    return peer == nullptr || ! peer->isMinimised();
}

#endif

} // namespace zorlin
