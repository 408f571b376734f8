/*
 * Tests that addCableAndPersist and removeCableAndPersist report whether they changed the graph.
 * The CABLES child of the state must mirror the graph only after a real change.
 */
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

// The persisting cable edits say whether they changed the graph, and write
// the state only when they did.
TEST (CableEdits, AddAndRemoveReportWhetherTheGraphChanged)
{
    ZorlinProcessor p;
    // Committing an empty list and writing it gives a known start with no cables in either the
    // graph or the state.
    p.graph.commit ({});
    p.writeCablesToState();
    const auto osc = p.indexForKey ("osc1");
    // Fields: source module, source output, destination module, destination input, colour.
    const zorlin::Cable audio { osc, 0, p.outIndex, 0, 1 };

    EXPECT_TRUE (p.addCableAndPersist (audio));
    EXPECT_EQ (p.apvts.state.getChildWithName ("CABLES").getNumChildren(), 1);
    EXPECT_FALSE (p.addCableAndPersist ({ osc, 0, p.outIndex, 0, 4 })) << "same ends, other colour";
    EXPECT_FALSE (p.addCableAndPersist ({ osc, 0, p.outIndex, 4, 1 })) << "audio into a CV input";
    EXPECT_FALSE (p.addCableAndPersist ({ osc, 99, p.outIndex, 0, 1 })) << "no such output";
    EXPECT_EQ (p.getCables().size(), 1u);

    EXPECT_FALSE (p.removeCableAndPersist ({ osc, 1, p.outIndex, 0, 1 })) << "no cable with these ends";
    // Removal matches on the four endpoints only, so colour 5 still removes the cable added with
    // colour 1.
    EXPECT_TRUE (p.removeCableAndPersist ({ osc, 0, p.outIndex, 0, 5 })) << "the colour is not compared";
    EXPECT_TRUE (p.getCables().empty());
    EXPECT_EQ (p.apvts.state.getChildWithName ("CABLES").getNumChildren(), 0);
    EXPECT_FALSE (p.removeCableAndPersist (audio));
}
