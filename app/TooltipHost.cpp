#include "app/TooltipHost.h"

#include <algorithm>

namespace zorlin
{

TooltipHost::TooltipHost (int delayMs) : delay (juce::jmax (0, delayMs))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    listenToWindows();
}

TooltipHost::~TooltipHost()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    for (auto& window : windows)
        if (auto* w = window.getComponent())
            w->removeMouseListener (this);
    tips.reset();
}

void TooltipHost::listenToWindows()
{
    auto& desktop = juce::Desktop::getInstance();

    // Windows closed since the last look have taken their listeners along.
    windows.removeIf ([] (const auto& w) { return w == nullptr; });

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || window == tips.get())
            continue;
        if (std::any_of (windows.begin(), windows.end(), [window] (const auto& w) { return w == window; }))
            continue;
        window->addMouseListener (this, true);
        windows.add (window);
    }
}

void TooltipHost::wake()
{
    lastEvent = juce::Time::getMillisecondCounterHiRes();
    if (tips != nullptr)
        return;

    // No parent: it shows the tips of every window as a window of its own.
    tips = std::make_unique<juce::TooltipWindow> (nullptr, delay);
    listenToWindows();
    startTimer (restMs());
}

void TooltipHost::timerCallback()
{
    listenToWindows();
    if (tips == nullptr)
    {
        stopTimer();
        return;
    }

    const auto still = juce::Time::getMillisecondCounterHiRes() - lastEvent;
    if (still < restMs() || tips->isVisible())
        return;

    // Nothing moved for a while and no tip shows: nothing will, until the
    // pointer moves again.
    tips.reset();
    stopTimer();
}

} // namespace zorlin
