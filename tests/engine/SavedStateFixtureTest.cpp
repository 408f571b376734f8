// States saved by an earlier build of the engine, kept as the exact bytes it
// wrote: the default patch of a fresh processor, and a busy patch (most knobs
// moved, 67 cables in every colour, two recorded loops, a placed cabinet,
// another subsystem's child and text properties full of characters that need
// escaping) as that engine saved it after loading it once. Loading one and
// saving again must give those bytes back, whatever changes inside the
// engine: a musician's saved states and patch files read as written and
// nothing in them drifts on the next save.

#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock block;
    juce::File (TIDEWELL_TEST_FIXTURES).getChildFile (name).loadFileAsData (block);
    return block;
}

juce::MemoryBlock stateOf (ZorlinProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Loads a fixture the way its kind reaches the engine and saves it the same
// way: host state through the wrapper's calls, a patch file's text through
// the file reader.
bool loadFixture (ZorlinProcessor& p, const juce::MemoryBlock& bytes, bool hostState)
{
    if (hostState)
        return p.restoreState (bytes.getData(), (int) bytes.getSize());
    auto xml = zorlin::patchXml::parse (bytes.getData(), bytes.getSize());
    return xml != nullptr && p.loadStateFromXml (*xml);
}

juce::MemoryBlock saveLikeFixture (ZorlinProcessor& p, bool hostState)
{
    if (hostState)
        return stateOf (p);
    const auto text = p.createPatchXml()->toString();
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

struct Case
{
    const char* file;
    bool hostState;
};
const Case cases[] { { "default.state", true }, { "busy.state", true }, { "busy.xml", false } };
} // namespace

TEST (SavedStateFixture, LoadsAndSavesBackByteForByte)
{
    for (const auto& c : cases)
    {
        const auto bytes = fixture (c.file);
        ASSERT_GT (bytes.getSize(), 100000u) << c.file;

        // Into a fresh processor, and into one that holds another patch:
        // the knobs elsewhere, the tree of another shape.
        ZorlinProcessor fresh, used;
        used.getParameters()[7]->setValueNotifyingHost (0.3f);
        used.apvts.state.appendChild (juce::ValueTree ("EXTRA"), nullptr);
        for (auto* p : { &fresh, &used })
        {
            ASSERT_TRUE (loadFixture (*p, bytes, c.hostState)) << c.file;
            EXPECT_TRUE (saveLikeFixture (*p, c.hostState) == bytes) << c.file << (p == &fresh ? " (fresh)" : " (after another patch)");
        }
    }
}

TEST (SavedStateFixture, TheBusyPatchHoldsEveryKindOfContent)
{
    // What the busy fixture stands for, so a load that quietly drops part of
    // it cannot pass as a round trip of less.
    ZorlinProcessor p;
    ASSERT_TRUE (loadFixture (p, fixture ("busy.state"), true));

    EXPECT_EQ (p.getCables().size(), 67u);
    // Gate-on events of the two loops.
    EXPECT_EQ (p.loopModules[0]->publishedCount.load(), 2);
    EXPECT_EQ (p.loopModules[4]->publishedCount.load(), 1);
    EXPECT_EQ (p.getCaseSize(), 18);
    EXPECT_FLOAT_EQ (p.signals.generationTempo.load(), 123.5f);
    EXPECT_EQ (p.apvts.state.getChildWithName ("AIHISTORY").getNumChildren(), 2);
    EXPECT_EQ (p.apvts.state["patchName"].toString(),
               juce::String (juce::CharPointer_UTF8 ("Odd <name> & \"quotes\" 'too'\ttab\nline\rcr \x01\x1f end ]]> -- \\ "
                                                     "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e \xef\xb7\x90 \xef\xbf\xbe")));

    ZorlinProcessor defaults;
    int moved = 0;
    for (int i = 0; i < p.getParameters().size(); ++i)
        moved += p.getParameters()[i]->getValue() != defaults.getParameters()[i]->getValue() ? 1 : 0;
    EXPECT_GT (moved, p.getParameters().size() * 3 / 4);
}
