#pragma once

// Records the areas a component asks to have repainted, without a window:
// JUCE hands every repaint of a component to its cached image first.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace editor_testing
{

struct RepaintLog : juce::CachedComponentImage
{
    // Installs itself on c, which owns it from then on.
    static RepaintLog& on (juce::Component& c)
    {
        auto* log = new RepaintLog (c);
        c.setCachedComponentImage (log);
        log->areas.clear();   // what installing it asked for
        return *log;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    bool anyContains (juce::Point<float> p) const
    {
        for (const auto& a : areas)
            if (a.toFloat().contains (p))
                return true;
        return false;
    }

    std::vector<juce::Rectangle<int>> areas;

private:
    explicit RepaintLog (juce::Component& c) : component (c) {}
    juce::Component& component;
};

} // namespace editor_testing
