#pragma once

// The generator's option panels on a live processor's state: clicks as the
// user makes them, the panel drawn into an image, every write the state
// receives, and the undo history, which no panel change may touch.

#include "tests/generator/KnobRig.h"
#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace testing_support
{

// Every property written to or removed from a tree, in order.
struct StateWrites : juce::ValueTree::Listener
{
    explicit StateWrites (juce::ValueTree t) : tree (std::move (t)) { tree.addListener (this); }
    ~StateWrites() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& key) override
    {
        if (changed == tree)
            keys.add (key.toString());
    }

    juce::ValueTree tree;
    juce::StringArray keys;
};

struct OptionPanelRig : KnobRig
{
    juce::uint64 revisionBefore = 0;
    size_t snapshotsBefore = 0;

    void SetUp() override
    {
        KnobRig::SetUp();
        revisionBefore = p.history.revision;
        snapshotsBefore = p.history.snapshots.size();
    }

    void TearDown() override
    {
        EXPECT_EQ (p.history.revision, revisionBefore) << "a panel change recorded an undo step";
        EXPECT_EQ (p.history.snapshots.size(), snapshotsBefore);
        KnobRig::TearDown();
    }

    juce::ValueTree state() { return p.apvts.state; }
    juce::var stored (const char* key) { return p.apvts.state.getProperty (key); }
    bool has (const char* key) { return p.apvts.state.hasProperty (key); }

    // A click as the button gets it from the mouse: posted, then handled.
    // A disabled button ignores it.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        EXPECT_TRUE (testing_support::flushMessages());
    }

    static juce::Image render (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    // True when every pixel of the area has the colour.
    static bool plain (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() != colour)
                    return false;
        return true;
    }
};

} // namespace testing_support
