// A patch is exactly itself after a save and a load into another processor,
// after undo and redo, and under a roll: the same knob values bit for bit,
// whatever the knobs held before.

#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace
{
// juce::Random's first outputs from neighbouring seeds lie close together:
// the rolls below spread their seeds over the whole int range.
int spread (int i)
{
    return (int) (juce::uint32) ((juce::uint32) i * 2654435761u + 977u);
}

// An attribute's text as a number when it is one (a plain decimal, as the
// state writes every number), for comparing values rather than spellings.
bool asNumber (const juce::String& text, double& value)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE") || ! text.containsAnyOf ("0123456789"))
        return false;
    value = text.getDoubleValue();
    return true;
}

juce::String describe (const juce::XmlElement& e)
{
    const auto id = e.getStringAttribute ("id");
    return e.getTagName() + (id.isNotEmpty() ? " " + id : juce::String());
}

// The first place where two patches differ, attributes compared by value
// (numbers bit for bit, other texts as texts) and children in order; empty
// when they are the same patch.
juce::String firstDifference (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getTagName() != b.getTagName())
        return "tag " + a.getTagName() + " vs " + b.getTagName();

    std::map<juce::String, juce::String> left, right;
    for (int i = 0; i < a.getNumAttributes(); ++i)
        left[a.getAttributeName (i)] = a.getAttributeValue (i);
    for (int i = 0; i < b.getNumAttributes(); ++i)
        right[b.getAttributeName (i)] = b.getAttributeValue (i);
    for (const auto& [name, x] : left)
    {
        const auto found = right.find (name);
        if (found == right.end())
            return describe (a) + ": " + name + " only on one side";
        const auto& y = found->second;
        double u = 0, v = 0;
        const bool same = asNumber (x, u) && asNumber (y, v) ? std::memcmp (&u, &v, sizeof (u)) == 0 : x == y;
        if (! same)
            return describe (a) + ": " + name + " " + x + " vs " + y;
    }
    if (left.size() != right.size())
        return describe (a) + ": an attribute only on one side";

    if (a.getNumChildElements() != b.getNumChildElements())
        return describe (a) + ": " + juce::String (a.getNumChildElements()) + " vs " + juce::String (b.getNumChildElements()) + " children";
    for (int i = 0; i < a.getNumChildElements(); ++i)
        if (const auto d = firstDifference (*a.getChildElement (i), *b.getChildElement (i)); d.isNotEmpty())
            return d;
    return {};
}

void setDirection (ZorlinProcessor& p, int direction)
{
    p.apvts.state.setProperty ("soundDirection", direction, nullptr);
}

struct ExactPatch : ::testing::Test
{
    void SetUp() override { clearKnobSets(); }
    void TearDown() override { clearKnobSets(); }

    // Knob locks and touches are process-wide: none may steer a roll here.
    static void clearKnobSets()
    {
        zorlin::knobOptOut::onChanged = nullptr;
        zorlin::knobOptOut::setAll (true, {});
        zorlin::knobTouch::active.clear();
    }
};
} // namespace

juce::MemoryBlock stateOf (ZorlinProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Where two saved states differ, as patches; empty when they are the same.
juce::String stateDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    if (a == b)
        return {};
    const auto x = juce::AudioProcessor::getXmlFromBinary (a.getData(), (int) a.getSize());
    const auto y = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
    if (x == nullptr || y == nullptr)
        return "not a state";
    const auto d = firstDifference (*x, *y);
    return d.isNotEmpty() ? d : "the same patch written otherwise";
}

// Each patch of `source` goes to `target`, which holds the previous case's
// patch (every knob somewhere else), half of them as host state and half as
// patch XML; the loaded patch saves as the one saved, and loading what it
// saves changes nothing.
TEST_F (ExactPatch, FactoryRowsAndRollsLoadIntoAnotherProcessorAsSaved)
{
    ZorlinProcessor source, target;
    target.randomizePatch (spread (900), false);

    int trips = 0;
    auto trip = [&] (const juce::String& what)
    {
        const auto saved = stateOf (source);
        if (trips++ % 2 == 0)
        {
            ASSERT_TRUE (target.restoreState (saved.getData(), (int) saved.getSize())) << what;
        }
        else
        {
            const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (xml, nullptr) << what;
            ASSERT_TRUE (target.loadStateFromXml (*xml)) << what;
        }

        const auto loaded = stateOf (target);
        EXPECT_EQ (stateDifference (saved, loaded), "") << what;

        ASSERT_TRUE (target.restoreState (loaded.getData(), (int) loaded.getSize())) << what;
        EXPECT_EQ (stateDifference (loaded, stateOf (target)), "") << what << ": a second trip moved the patch";
    };

    for (int row = 0; row < source.getNumPrograms(); ++row)
    {
        source.applyPreset (row);
        trip ("factory row " + juce::String (row));
    }

    for (int i = 0; i < 20; ++i)
    {
        setDirection (source, i % 5);
        source.randomizePatch (spread (i), false);
        trip ("RANDOM " + juce::String (i) + " direction " + juce::String (i % 5));
        source.randomizePatch (spread (100 + i), true);
        trip ("REPATCH " + juce::String (i) + " direction " + juce::String (i % 5));
    }
}

// A roll depends only on the patch and the seed: the processor that saved a
// patch and one that loaded it (after holding another) roll the same.
TEST_F (ExactPatch, ARepatchOfALoadedPatchEqualsTheSaversRepatch)
{
    ZorlinProcessor saver, loader;
    for (int i = 0; i < 6; ++i)
    {
        const auto what = "roll " + juce::String (i) + " direction " + juce::String (i % 5);
        loader.randomizePatch (spread (500 + i), false);
        setDirection (saver, i % 5);
        saver.randomizePatch (spread (200 + i), i % 2 == 1);

        ASSERT_TRUE (loader.loadStateFromXml (*saver.createPatchXml())) << what;
        saver.randomizePatch (spread (300 + i), true);
        loader.randomizePatch (spread (300 + i), true);
        EXPECT_EQ (firstDifference (*saver.createPatchXml(), *loader.createPatchXml()), "") << what;
    }
}

// Rolls, factory rows, loads and hand edits (a knob dragged, several knobs
// and a cable in one change) as undo steps: undo gives back every recorded
// patch to the first, redo every one to the last.
TEST_F (ExactPatch, UndoAndRedoGiveBackEveryRecordedPatch)
{
    ZorlinProcessor p, other;
    other.randomizePatch (spread (77), false);

    std::vector<std::unique_ptr<juce::XmlElement>> recorded;
    std::vector<juce::String> steps;
    recorded.push_back (p.createPatchXml());
    steps.push_back ("the start");
    auto record = [&] (const juce::String& what)
    {
        recorded.push_back (p.createPatchXml());
        steps.push_back (what);
    };

    auto drag = [&] (const char* id, std::initializer_list<float> positions)
    {
        auto* knob = p.apvts.getParameter (id);
        ASSERT_NE (knob, nullptr) << id;
        knob->beginChangeGesture();
        for (auto position : positions)
            knob->setValueNotifyingHost (position);
        knob->endChangeGesture();
    };

    p.performPatchChange ([&] { setDirection (p, 1); p.randomizePatch (spread (1), false); });
    record ("RANDOM");
    drag ("osc1.modfreq", { 0.31f, 0.377f });
    record ("a skewed knob dragged");
    p.performPatchChange ([&] { p.randomizePatch (spread (2), true); });
    record ("REPATCH");
    p.performPatchChange ([&] { p.applyPreset (17); });
    record ("factory row 17");
    p.performPatchChange ([&]
    {
        for (const char* id : { "dlyA.modrate", "osc2.modfreq", "twsA.modfreq", "envA1.decay" })
            if (auto* knob = p.apvts.getParameter (id))
                knob->setValueNotifyingHost (0.613f);
        p.addCableAndPersist ({ p.indexForKey ("osc2"), 0, p.indexForKey ("out"), 1, 2 });
    });
    record ("knobs and a cable");
    p.performPatchChange ([&] { p.loadStateFromXml (*other.createPatchXml()); });
    record ("another processor's patch loaded");
    p.performPatchChange ([&] { setDirection (p, 2); p.randomizePatch (spread (3), true); });
    record ("REPATCH of the loaded patch");
    drag ("dlyA.modrate", { 0.9f, 0.123f });
    record ("another drag");

    ASSERT_EQ ((int) p.history.snapshots.size(), (int) recorded.size()) << "each change is one step";
    for (int i = (int) recorded.size() - 2; i >= 0; --i)
    {
        ASSERT_TRUE (p.stepPatchHistory (-1)) << "undo to " << steps[(size_t) i];
        EXPECT_EQ (firstDifference (*recorded[(size_t) i], *p.createPatchXml()), "") << "undo to " << steps[(size_t) i];
    }
    for (size_t i = 1; i < recorded.size(); ++i)
    {
        ASSERT_TRUE (p.stepPatchHistory (1)) << "redo to " << steps[i];
        EXPECT_EQ (firstDifference (*recorded[i], *p.createPatchXml()), "") << "redo to " << steps[i];
    }
}

// What a load makes of single stored values, into a processor whose knob
// stands elsewhere: the nearest float to the stored decimal, the range's end
// for a value beyond it, a whole step for a stepped knob, exactly the default
// for a knob given no value.
TEST_F (ExactPatch, StoredValuesLoadExactly)
{
    struct Case
    {
        const char* id;
        const char* stored; // nullptr: a PARAM without "value"
        float expected;
        const char* why;
    };
    const Case cases[] {
        { "osc1.modfreq", "4.999995708465576", 4.999995708465576f, "a skewed knob as saved" },
        { "osc1.modfreq", "5", 5.0f, "its default, written by hand" },
        { "osc1.modfreq", "0.1", 0.1f, "a short decimal: its nearest float" },
        { "osc1.modfreq", nullptr, 5.0f, "no value: exactly the default" },
        { "osc1.modfreq", "2500", 1000.0f, "above the range: its end" },
        { "osc1.modfreq", "-3", 0.05f, "below the range: its start" },
        { "osc1.modfreq", "1e300", 1000.0f, "beyond a float: the range's end" },
        { "dlyA.modrate", "0.4000000059604645", 0.4f, "a skewed rate" },
        { "envA1.decay", "0.123456789", 0.123456789f, "more digits than a float holds" },
    };

    ZorlinProcessor p;
    const auto base = p.createPatchXml();
    for (const auto& c : cases)
    {
        for (const float elsewhere : { 0.0f, 0.5f, 1.0f })
        {
            auto* knob = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (c.id));
            ASSERT_NE (knob, nullptr) << c.id;
            knob->setValueNotifyingHost (elsewhere);

            auto xml = std::make_unique<juce::XmlElement> (*base);
            for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
                if (e->getStringAttribute ("id") == c.id)
                {
                    if (c.stored != nullptr)
                        e->setAttribute ("value", c.stored);
                    else
                        e->removeAttribute ("value");
                }
            ASSERT_TRUE (p.loadStateFromXml (*xml)) << c.why;

            const auto what = juce::String (c.id) + " " + c.why + ", from " + juce::String (elsewhere);
            EXPECT_EQ (p.apvts.getRawParameterValue (c.id)->load(), c.expected) << what << ": what the modules read";
            EXPECT_EQ (knob->convertFrom0to1 (knob->getValue()), c.expected) << what << ": the knob's own position read back";
            float saved = -1.0f;
            const auto after = p.createPatchXml();
            for (auto* e : after->getChildWithTagNameIterator ("PARAM"))
                if (e->getStringAttribute ("id") == c.id)
                    saved = (float) e->getDoubleAttribute ("value");
            EXPECT_EQ (saved, c.expected) << what << ": what is saved";
        }
    }
}

// A stepped knob takes whole steps only, whatever the file says.
TEST_F (ExactPatch, SteppedKnobsLoadAsWholeSteps)
{
    ZorlinProcessor p;
    const auto base = p.createPatchXml();
    struct Case { const char* stored; float expected; };
    for (const auto& c : { Case { "3.4", 3.0f }, Case { "3.6", 4.0f }, Case { "0", 1.0f }, Case { "99", 8.0f } })
    {
        auto xml = std::make_unique<juce::XmlElement> (*base);
        for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == "penC.limit")
                e->setAttribute ("value", c.stored);
        ASSERT_TRUE (p.loadStateFromXml (*xml));
        EXPECT_EQ (p.apvts.getRawParameterValue ("penC.limit")->load(), c.expected) << c.stored;
    }
}
