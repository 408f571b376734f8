#include "editor/Palette.h"
#include "tests/gui/StartupPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace gui_testing
{
StartupPalette startup;

// Without a window manager some window properties name atoms that do not
// exist; an application built by JUCE ignores such X errors, a test binary
// must say so itself or the first one ends it.
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
} // namespace gui_testing

// Runs under a virtual display: windows open on it, but the tests never wait
// for a person.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    gui_testing::ignoreXErrors();

    // Before any test touches the palette: what a fresh start shows.
    gui_testing::startup = { zorlin::colours::panel, zorlin::colours::capRed, zorlin::colours::cabinet,
                             zorlin::gGloss, zorlin::gThemeIndex, zorlin::gCableWay, zorlin::gThemeGen };
    return RUN_ALL_TESTS();
}
