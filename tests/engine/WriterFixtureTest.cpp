// What every patch writer makes, pinned: RANDOM and REPATCH in each direction
// over fifty seeds, REKNOB over twenty and every factory row, each saved after
// a trip through another processor. The fixture holds a SHA-256 of each saved
// text and a few whole texts, so a change in any single value of any of these
// patches is caught, and the first few can be shown value by value.
//
// TIDEWELL_RECORD_WRITER_FIXTURE=1 writes the fixture from the build under
// test instead of comparing (only after a change meant to alter these patches).

#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
int spread (int i)
{
    return (int) (juce::uint32) ((juce::uint32) i * 2654435761u + 977u);
}

juce::File fixtureFolder()
{
    return juce::File (TIDEWELL_TEST_FIXTURES).getChildFile ("writers");
}

// The cases whose whole text is kept beside the digests.
bool keepsWholeText (const juce::String& name)
{
    return name == "RANDOM d0 s1" || name == "REPATCH d2 s1" || name == "REKNOB s1" || name == "factory 0";
}

juce::String savedText (ZorlinProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

// The patch of `source` as it saves after a load into `target`: a writer's
// patch is judged as the user keeps it, not as it happens to sit in memory.
juce::String afterRoundTrip (ZorlinProcessor& source, ZorlinProcessor& target)
{
    juce::MemoryBlock block;
    source.getStateInformation (block);
    if (! target.restoreState (block.getData(), (int) block.getSize()))
        return "(not restorable)";
    return savedText (target);
}

void clearKnobSets()
{
    zorlin::knobOptOut::onChanged = nullptr;
    zorlin::knobOptOut::setAll (true, {});
    zorlin::knobTouch::active.clear();
}

// Every case in a fixed order, each handed over as soon as it is made.
void forEachCase (const std::function<void (const juce::String&, const juce::String&)>& visit)
{
    ZorlinProcessor target;

    for (int direction = 0; direction < 5; ++direction)
    {
        ZorlinProcessor p;
        p.apvts.state.setProperty ("soundDirection", direction, nullptr);
        const auto d = " d" + juce::String (direction) + " s";
        for (int seed = 1; seed <= 50; ++seed)
        {
            p.randomizePatch (spread (seed), false);
            visit ("RANDOM" + d + juce::String (seed), afterRoundTrip (p, target));
            p.randomizePatch (spread (seed), true);
            visit ("REPATCH" + d + juce::String (seed), afterRoundTrip (p, target));
        }
    }

    {
        ZorlinProcessor p;
        p.randomizePatch (spread (700), false);
        for (int seed = 1; seed <= 20; ++seed)
        {
            p.reknobPatch (spread (seed));
            visit ("REKNOB s" + juce::String (seed), afterRoundTrip (p, target));
        }
    }

    ZorlinProcessor p;
    for (int row = 0; row < p.getNumPrograms(); ++row)
    {
        p.applyPreset (row);
        visit ("factory " + juce::String (row), afterRoundTrip (p, target));
    }
}

juce::String digest (const juce::String& text)
{
    return juce::SHA256 (text.toUTF8()).toHexString();
}

juce::File wholeTextFile (const juce::String& name)
{
    return fixtureFolder().getChildFile (name.replaceCharacter (' ', '-') + ".xml.gz");
}

juce::String readWholeText (const juce::String& name)
{
    juce::FileInputStream in (wholeTextFile (name));
    if (! in.openedOk())
        return {};
    juce::GZIPDecompressorInputStream unzip (in);
    return unzip.readEntireStreamAsString();
}

// The first line where two saved texts part, for a failure a reader can act on.
juce::String firstDifferentLine (const juce::String& expected, const juce::String& actual)
{
    juce::StringArray a, b;
    a.addLines (expected);
    b.addLines (actual);
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return "line " + juce::String (i + 1) + ":\n  kept: " + a[i].trim() + "\n  made: " + b[i].trim();
    return "the same lines";
}
} // namespace

TEST (WriterFixture, EveryWriterMakesTheKeptPatch)
{
    clearKnobSets();
    const auto digestFile = fixtureFolder().getChildFile ("saved-patches.sha256");

    if (juce::SystemStats::getEnvironmentVariable ("TIDEWELL_RECORD_WRITER_FIXTURE", {}) == "1")
    {
        ASSERT_TRUE (fixtureFolder().createDirectory());
        juce::String lines;
        forEachCase ([&] (const juce::String& name, const juce::String& text)
        {
            lines << digest (text) << "  " << name << "\n";
            if (keepsWholeText (name))
            {
                wholeTextFile (name).deleteFile();
                juce::FileOutputStream out (wholeTextFile (name));
                ASSERT_TRUE (out.openedOk()) << name;
                juce::GZIPCompressorOutputStream zip (out, 9);
                zip.writeText (text, false, false, "\n");
            }
        });
        ASSERT_TRUE (digestFile.replaceWithText (lines));
        clearKnobSets();
        GTEST_SKIP() << "fixture written to " << fixtureFolder().getFullPathName();
    }

    std::map<juce::String, juce::String> kept;
    juce::StringArray order;
    for (const auto& line : juce::StringArray::fromLines (digestFile.loadFileAsString()))
        if (line.isNotEmpty())
        {
            kept[line.fromFirstOccurrenceOf ("  ", false, false)] = line.upToFirstOccurrenceOf ("  ", false, false);
            order.add (line.fromFirstOccurrenceOf ("  ", false, false));
        }
    ASSERT_FALSE (order.isEmpty()) << "no fixture at " << digestFile.getFullPathName();

    juce::StringArray made;
    int differing = 0;
    forEachCase ([&] (const juce::String& name, const juce::String& text)
    {
        made.add (name);
        const auto found = kept.find (name);
        ASSERT_NE (found, kept.end()) << name << " is not in the fixture";
        if (found->second == digest (text))
            return;
        ++differing;
        const auto whole = readWholeText (name);
        ADD_FAILURE() << name << " differs from the kept patch"
                      << (whole.isNotEmpty() ? ", first at " + firstDifferentLine (whole, text) : juce::String());
    });
    EXPECT_EQ (made, order) << "the cases ran in another order than they were kept";
    EXPECT_EQ (differing, 0);
    clearKnobSets();
}
