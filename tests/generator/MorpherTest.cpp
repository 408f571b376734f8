// The slot morpher: what a slot reference loads, the random pick for an empty
// slot, the glide and what ends it, and what every slot load leaves alone.

#include "generator/Morpher.h"

#include "library/Presets.h"
#include "modules/FlightComputer.h"
#include "tests/generator/KnobRig.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/MessagePump.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace
{
// What a load decides: every knob but the preset computers', the cables by
// their ends and the placements. (The case size is left out: a factory row
// on a built-in rack keeps the size the case had.)
struct PatchImage
{
    // Normalised value of every knob, keyed by id, with the preset computers' knobs ("prg" ids)
    // left out so that a load which keeps them compares equal.
    std::map<juce::String, float> knobs;
    // A subset of knobs holding only AudioParameterFloat knobs; choice, bool and other kinds jump
    // on a load and are not expected to glide.
    std::map<juce::String, float> floatKnobs;   // the knobs that glide
    // Each cable as "srcKey:port>dstKey:port"; compared in order, so the same cables in another
    // order count as different.
    std::vector<juce::String> cables;
    // The CABINET child's "modules" text; empty when that child or property is absent.
    juce::String cabinet;

    // Reads a live processor into an image; used both on the processor under test and on the
    // reference processor loaded the plain way.
    static PatchImage of (ZorlinProcessor& q)
    {
        PatchImage image;
        for (auto* r : q.getParameters())
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (r); param != nullptr && ! param->paramID.startsWith ("prg"))
            {
                image.knobs[param->paramID] = param->getValue();
                // The same value also goes into floatKnobs, so knobs is always a superset of
                // floatKnobs.
                if (dynamic_cast<juce::AudioParameterFloat*> (param) != nullptr)
                    image.floatKnobs[param->paramID] = param->getValue();
            }
        // Modules are named by key rather than by index, so two processors whose module indices
        // differ can still match.
        for (const auto& c : q.getCables())
            image.cables.push_back (q.keyForIndex (c.srcModule) + ":" + juce::String (c.srcPort) + ">"
                                    + q.keyForIndex (c.dstModule) + ":" + juce::String (c.dstPort));
        // An invalid child tree yields a void var here, whose text is empty, so a patch without
        // placements compares as "".
        image.cabinet = q.apvts.state.getChildWithName ("CABINET")["modules"].toString();
        return image;
    }

};

// Knobs that differ by more than a float's rounding (a value written to a
// skewed knob reads back a bit or two away), with the first few named.
::testing::AssertionResult sameKnobs (const std::map<juce::String, float>& a, const std::map<juce::String, float>& b)
{
    // Every mismatching id is counted, but only the first six are written into the message.
    int differing = 0;
    juce::String first;
    for (const auto& [id, v] : a)
    {
        // An id present in a but missing from b counts as differing and is reported with -1 as its
        // value.
        const auto other = b.find (id);
        // 1e-6 absorbs the read-back rounding of skewed knobs noted above; anything larger is a
        // real difference.
        if (other != b.end() && std::abs (other->second - v) <= 1.0e-6f)
            continue;
        // Post-increment: the count keeps growing past six while naming stops, so "12 knobs
        // differ" can list only six.
        if (differing++ < 6)
            first << id << " " << v << " vs " << (other == b.end() ? -1.0f : other->second) << "; ";
    }
    // The size check catches ids that only b holds, which the loop over a never visits.
    if (differing == 0 && a.size() == b.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " knobs differ: " << first;
}

// The same knobs, cables and placements, or what differs.
::testing::AssertionResult samePatch (const PatchImage& a, const PatchImage& b)
{
    // Knobs are checked through sameKnobs so that their message can be reused in the failure
    // below.
    auto knobs = sameKnobs (a.knobs, b.knobs);
    if (knobs && a.cables == b.cables && a.cabinet == b.cabinet)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    // Each part that differs adds its own clause, so one failure can report knobs, cables and
    // cabinet together.
    if (! knobs)
        failure << knobs.message() << " ";
    if (a.cables != b.cables)
        failure << a.cables.size() << " vs " << b.cables.size() << " cables; ";
    if (a.cabinet != b.cabinet)
        failure << "cabinet " << a.cabinet << " vs " << b.cabinet;
    return failure;
}

// ScopedHome supplies the home, patches() and myPatches() folders used by the library tests;
// KnobRig supplies p and the knob helpers.
struct SlotMorph : library_testing::ScopedHome, testing_support::KnobRig
{
    // The patches a slot should end up with, made the plain way.
    ZorlinProcessor reference;

    // Throws rather than dereferencing null, so a processor built without a morpher fails the test
    // with a message.
    ZorlinProcessor::Morpher& morpher()
    {
        if (p.morpher == nullptr)
            throw std::runtime_error ("no morpher");
        return *p.morpher;
    }

    // The computer steps to `slot` (as its clock, input or a program change
    // would) and the morpher's next tick takes it up.
    void select (int slot)
    {
        // Only the first preset computer is stepped; the tick then lets the morpher notice the
        // step, as its timer would.
        p.prgModules[0]->selectSlot (slot);
        morpher().timerCallback();
    }

    // Each call stands for one timer tick; the glide tests count them to measure time.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            morpher().timerCallback();
    }

    // Set in seconds through setReal, which converts to the knob's normalised range.
    void setMorphTime (float seconds) { setReal ("prgA.morph", seconds); }

    // Loads the row into the separate reference processor, so p is never disturbed by building an
    // expectation.
    PatchImage factoryPatch (int row)
    {
        reference.applyPreset (row);
        return PatchImage::of (reference);
    }

    // A patch file holding factory row `row`, with preset computer settings
    // and a slot assignment of its own, edited further by `edit`.
    juce::File writePatchFile (const juce::File& file, int row, const std::function<void (juce::XmlElement&)>& edit = {})
    {
        // The reference is loaded first so the file holds exactly that factory row's knobs, cables
        // and placements.
        reference.applyPreset (row);
        // Computer knobs and a slot assignment of the file's own are written in, so tests can
        // check that a slot load leaves them out.
        reference.apvts.getParameter ("prgA.slots")->setValueNotifyingHost (0.0f);
        reference.apvts.getParameter ("prgA.morph")->setValueNotifyingHost (1.0f);
        reference.setSlotRef (0, "f:" + juce::String (row));
        // The XML is taken while prgSlot0 is set, so the file keeps it.
        auto xml = reference.createPatchXml();
        // Then it is removed from the reference's state, so later factoryPatch calls on the same
        // reference carry no slot assignment.
        reference.apvts.state.removeProperty ("prgSlot0", nullptr);
        if (edit)
            edit (*xml);
        file.getParentDirectory().createDirectory();
        // Returns an empty File when writing fails; callers compare against juce::File() to catch
        // that.
        return zorlin::PatchArchive::write (file, *xml) ? file : juce::File();
    }

    // Every parameter of the preset computers, normalised.
    std::map<juce::String, float> computerSettings()
    {
        // Only "prg" ids, i.e. exactly the knobs PatchImage leaves out, so the two together cover
        // every knob.
        std::map<juce::String, float> settings;
        for (const auto& [id, v] : values())
            if (id.startsWith ("prg"))
                settings[id] = v;
        return settings;
    }
};

// The last index of the 144-row factory list asserted below; out-of-range references are expected
// to clamp to it.
constexpr int lastRow = 143;
} // namespace

TEST_F (SlotMorph, EmptySlotsGetKnownFactoryPicksThatStay)
{
    // The expected picks and the clamp to lastRow rest on the list having exactly 144 rows.
    ASSERT_EQ ((int) presets::factory().size(), 144);
    // A zero morph time makes each load land at once, so the patch can be compared right after
    // select.
    setMorphTime (0.0f);

    select (0);
    EXPECT_EQ (p.slotRef (0), "f:90") << "first pick: slot 0, seed 40503";
    EXPECT_TRUE (samePatch (PatchImage::of (p), factoryPatch (90)));

    select (3);
    EXPECT_EQ (p.slotRef (3), "f:74") << "second pick: slot 3, seed 3 * 977 + 2 * 40503";
    EXPECT_TRUE (samePatch (PatchImage::of (p), factoryPatch (74)));

    select (0);
    // Returning to slot 0 reuses its stored "f:90", so the pick counter stays at the two draws
    // made for slots 0 and 3.
    EXPECT_EQ (morpher().pickCount, 2) << "a stored pick is not drawn again";
    EXPECT_EQ (p.slotRef (0), "f:90");
    EXPECT_TRUE (samePatch (PatchImage::of (p), factoryPatch (90)));
    // Only the selected slots got a pick; every other slot still has no property at all.
    for (int slot : { 1, 2, 4, 5, 6, 7 })
        EXPECT_FALSE (p.apvts.state.hasProperty ("prgSlot" + juce::String (slot)));
}

TEST_F (SlotMorph, AReferenceLoadsTheFactoryRowItNames)
{
    setMorphTime (0.0f);
    // A reference far longer than any int's digits, to check that parsing clamps instead of
    // failing.
    const juce::String tenThousandDigits = "f:" + juce::String::repeatedString ("9", 10000);

    struct Case { juce::var stored; int row; const char* why; };
    const Case cases[] {
        { "f:7", 7, "a factory row" },
        { "f:999", lastRow, "past the list: the last row" },
        { "f:99999999999", lastRow, "more than an int holds" },
        { tenThousandDigits, lastRow, "ten thousand digits" },
        { "f:-3", 0, "negative" },
        { "f:-99999999999", 0, "negative beyond an int" },
        { "f:", 0, "no number" },
        { "f:abc", 0, "text" },
        { "x:12", 12, "any other prefix is still a factory reference" },
        { 5, 0, "a number: its text has no third character" },
        { true, 0, "a bool" },
        { juce::String::repeatedString ("q", 10240), 0, "10 kB of text" },
    };
    // Each case stores its reference in slot 2 and expects the row named, clamped into 0 to
    // lastRow, or row 0 when no number can be read.
    for (const auto& c : cases)
    {
        // Starting each case from row 50 keeps the previous case's row from passing for this one.
        p.applyPreset (50);
        // The morph time is zeroed again after the preset so the slot load switches at once rather
        // than gliding.
        setMorphTime (0.0f);
        setOption ("prgSlot2", c.stored);
        select (2);
        EXPECT_EQ (p.getCurrentProgram(), c.row) << c.why;
        EXPECT_TRUE (samePatch (PatchImage::of (p), factoryPatch (c.row))) << c.why;
        // Even an unreadable stored reference counts as stored: no random pick is drawn for it.
        EXPECT_EQ (morpher().pickCount, 0) << c.why << ": a stored reference needs no pick";
    }
}

TEST_F (SlotMorph, SlotNumbersOutsideTheComputerAreClamped)
{
    setMorphTime (0.0f);
    // Slots 0 and 7 are the ends of the computer's range; prgSlot8 and prgSlot9 are set to prove
    // they are never read.
    setOption ("prgSlot0", "f:20");
    setOption ("prgSlot7", "f:11");
    setOption ("prgSlot8", "f:7");
    setOption ("prgSlot9", "f:8");

    // begin(9) clamps to slot 7 and loads row 11; begin(-4) clamps to slot 0 and loads row 20.
    morpher().begin (9);
    EXPECT_EQ (p.getCurrentProgram(), 11) << "slot 9 reads slot 7; prgSlot8 and beyond are never read";
    morpher().begin (-4);
    EXPECT_EQ (p.getCurrentProgram(), 20);

    // A pick for an out-of-range slot is stored in the clamped slot.
    setOption ("prgSlot7", "");
    morpher().begin (12);
    EXPECT_TRUE (p.slotRef (7).startsWith ("f:"));
    EXPECT_EQ (p.slotRef (12), "");
}

TEST_F (SlotMorph, ComputerSettingsSurviveEveryLoadAndNeverGlide)
{
    // Both computers get non-default values in real units, so any reset or glide of them would
    // show.
    setReal ("prgA.morph", 2.0f);
    setReal ("prgA.slots", 5.0f);
    setReal ("prgA.rate", 1.7f);
    setReal ("prgA.run", 1.0f);
    setReal ("prgA.order", 2.0f);
    setReal ("prgB.morph", 0.5f);
    setReal ("prgB.slots", 3.0f);
    setReal ("prgB.rate", 3.1f);
    setReal ("prgB.run", 1.0f);
    setReal ("prgB.order", 1.0f);
    const auto settings = computerSettings();

    // For each row the slot 1 reference is rewritten; a 2 s morph makes each load glide.
    for (int row : { 0, 17, 64, 72, 130 })
    {
        setOption ("prgSlot1", "f:" + juce::String (row));
        select (1);
        ASSERT_TRUE (morpher().morphing);
        EXPECT_EQ (computerSettings(), settings) << "row " << row << ": just after the load";
        // 2 s at the morpher's 30 Hz is 60 ticks; 61 gives one spare, and the settings are checked
        // after every one.
        for (int tick = 0; tick < 61; ++tick)
        {
            ticks (1);
            ASSERT_EQ (computerSettings(), settings) << "row " << row << ", tick " << tick;
        }
        // After the spare tick the glide must be over before the next row starts.
        EXPECT_FALSE (morpher().morphing);
    }
}

TEST_F (SlotMorph, KnobsGlideWithASlowStartAndEndOntoTheNewPatch)
{
    // Row 3 is loaded at once first, so the glide toward row 100 has a known start.
    setMorphTime (0.0f);
    setOption ("prgSlot0", "f:3");
    setOption ("prgSlot1", "f:100");
    select (0);
    const auto start = PatchImage::of (p);
    const auto target = factoryPatch (100);

    setMorphTime (2.0f);
    select (1);
    ASSERT_TRUE (morpher().morphing);
    // Right after the load the float knobs still stand on row 3's values, while cables and
    // placements have already switched.
    EXPECT_TRUE (sameKnobs (PatchImage::of (p).floatKnobs, start.floatKnobs)) << "the glide starts from the old knobs";
    EXPECT_EQ (PatchImage::of (p).cables, target.cables) << "cables switch with the load";
    EXPECT_EQ (PatchImage::of (p).cabinet, target.cabinet) << "so do the placements";

    // The knobs that move far enough to measure on a continuous scale.
    struct Knob { juce::RangedAudioParameter* param; float from, to, last; };
    std::vector<Knob> moving;
    for (auto& [id, from] : start.floatKnobs)
    {
        auto& q = param (id);
        const auto to = target.knobs.at (id);
        // Only continuous knobs (interval 0) that move more than 0.1 are measured; stepped knobs
        // move in jumps that the checkpoint check would not match.
        if (std::abs (to - from) > 0.1f && q.getNormalisableRange().interval == 0.0f)
            moving.push_back ({ &q, from, to, from });
    }
    // At least ten such knobs are required so the shape check rests on more than one or two knobs.
    ASSERT_GE (moving.size(), 10u);

    // Where the smoothstep stands after 15 and 30 of the 60 ticks of 2 s.
    const std::map<int, float> checkpoints { { 15, 0.15625f }, { 30, 0.5f } };
    int glidingTicks = 0;
    // The cap of 100 ticks ends the loop if morphing never clears.
    while (morpher().morphing && glidingTicks < 100)
    {
        ticks (1);
        ++glidingTicks;
        for (auto& k : moving)
        {
            const auto v = k.param->getValue();
            const auto towards = k.to > k.from ? 1.0f : -1.0f;
            // Each tick may only move a knob toward its target, within 1e-6 rounding.
            ASSERT_GE ((v - k.last) * towards, -1.0e-6f) << k.param->paramID << " turns back at tick " << glidingTicks;
            // And never past it.
            ASSERT_LE ((v - k.to) * towards, 1.0e-6f) << k.param->paramID << " overshoots at tick " << glidingTicks;
            k.last = v;
            if (auto c = checkpoints.find (glidingTicks); c != checkpoints.end())
                EXPECT_NEAR (v, k.from + (k.to - k.from) * c->second, 0.0006f) << k.param->paramID << " at tick " << glidingTicks;
        }
    }
    // 60 ticks for 2 s at 30 Hz, with one extra tick allowed for the end to be noticed.
    EXPECT_TRUE (glidingTicks == 60 || glidingTicks == 61) << glidingTicks;
    EXPECT_TRUE (samePatch (PatchImage::of (p), target)) << "every knob exactly on the new patch";

    // Ten more ticks must leave every knob on the target.
    ticks (10);
    EXPECT_TRUE (samePatch (PatchImage::of (p), target)) << "nothing moves after the glide";
}

TEST_F (SlotMorph, ALibrarySlotGlidesFromTheOldKnobsOntoItsFile)
{
    // The file holds row 100 plus its own computer settings, written by writePatchFile.
    const auto file = writePatchFile (myPatches().getChildFile ("glide.zrack"), 100);
    ASSERT_NE (file, juce::File());
    setMorphTime (0.0f);
    setOption ("prgSlot0", "f:3");
    select (0);
    const auto start = PatchImage::of (p);
    const auto target = factoryPatch (100);

    setMorphTime (2.0f);
    // An "l:" reference names a library file by its full path.
    p.setSlotRef (1, "l:" + file.getFullPathName());
    select (1);
    ASSERT_TRUE (morpher().morphing);
    EXPECT_TRUE (sameKnobs (PatchImage::of (p).floatKnobs, start.floatKnobs)) << "the glide starts from the old knobs";
    EXPECT_EQ (PatchImage::of (p).cables, target.cables) << "cables switch with the load";
    // writePatchFile stored morph at its top normalised value; the live 2 s staying proves the
    // file's computer knobs are not applied.
    EXPECT_NEAR (real ("prgA.morph"), 2.0f, 1.0e-6f) << "the file's own morph time stays out";

    // 61 ticks cover the 60 of a 2 s glide plus one.
    ticks (61);
    EXPECT_FALSE (morpher().morphing);
    EXPECT_TRUE (samePatch (PatchImage::of (p), target)) << "every knob on the file's patch";
}

TEST_F (SlotMorph, MorphTimesUpTo20MillisecondsSwitchAtOnce)
{
    setOption ("prgSlot4", "f:30");
    setOption ("prgSlot5", "f:100");
    struct Case { float seconds; bool glides; };
    for (const auto& c : { Case { 0.0f, false }, Case { 0.02f, false }, Case { 0.03f, true }, Case { 60.0f, true } })
    {
        // Slot 5 is loaded at once first, so slot 4 always starts from row 100.
        setMorphTime (0.0f);
        select (5);
        setMorphTime (c.seconds);
        // Checks that the time was stored as given, so the case tests the threshold and not
        // rounding of the knob.
        ASSERT_LE (std::abs (real ("prgA.morph") - c.seconds), 1.0e-6f);
        select (4);
        EXPECT_EQ (morpher().morphing, c.glides) << c.seconds << " s";
        // The patch equals row 30 right away exactly when no glide was started: 0 and 0.02 s
        // switch, 0.03 s and above glide.
        EXPECT_EQ ((bool) samePatch (PatchImage::of (p), factoryPatch (30)), ! c.glides) << c.seconds << " s";
    }
}

TEST_F (SlotMorph, ANewSlotDuringAGlideStartsFromWhereTheKnobsStand)
{
    setMorphTime (0.0f);
    setOption ("prgSlot0", "f:10");
    setOption ("prgSlot1", "f:120");
    setOption ("prgSlot2", "f:40");
    select (0);
    // A 1 s morph is 30 ticks; 12 ticks leaves the knobs partway to row 120.
    setMorphTime (1.0f);
    select (1);
    ticks (12);
    const auto midway = PatchImage::of (p);

    // Selecting a new slot mid-glide restarts the clock at zero from the knobs' current values,
    // not from row 10.
    select (2);
    ASSERT_TRUE (morpher().morphing);
    EXPECT_EQ (morpher().elapsed, 0.0);
    EXPECT_TRUE (sameKnobs (PatchImage::of (p).floatKnobs, midway.floatKnobs));
    // 31 ticks: the 30 of a 1 s glide plus one.
    ticks (31);
    EXPECT_TRUE (samePatch (PatchImage::of (p), factoryPatch (40)));
}

TEST_F (SlotMorph, AnEditOrAKnobGrabEndsTheGlideWhereItStands)
{
    // Three ways to end a glide, each run against the same half-finished glide below.
    struct Case { const char* what; std::function<void (ZorlinProcessor&)> interrupt; };
    const Case cases[] {
        { "stopPatchMorph", [] (ZorlinProcessor& q) { q.stopPatchMorph(); } },
        { "a patch change", [] (ZorlinProcessor& q) { q.performPatchChange ([] {}); } },
        { "a knob gesture", [] (ZorlinProcessor& q)
          {
              auto* knob = q.apvts.getParameter ("osc1.timbre");
              // A begin and end of a change gesture stands for the user grabbing a knob.
              knob->beginChangeGesture();
              knob->endChangeGesture();
          } },
    };
    for (const auto& c : cases)
    {
        setMorphTime (0.0f);
        setOption ("prgSlot0", "f:3");
        setOption ("prgSlot1", "f:100");
        // Slot 6 is emptied so that loading it would draw a pick, which the pickCount check below
        // would catch.
        setOption ("prgSlot6", "");
        select (0);
        setMorphTime (2.0f);
        select (1);
        // 20 of 60 ticks into a 2 s glide from row 3 toward row 100.
        ticks (20);
        const auto midway = PatchImage::of (p);
        // The midway state must differ from both ends, or the later checks could not tell a stop
        // from a finished glide.
        ASSERT_FALSE (samePatch (midway, factoryPatch (3)));
        ASSERT_FALSE (samePatch (midway, factoryPatch (100)));
        const auto picks = morpher().pickCount;

        // A step of the computer that the interruption swallows.
        p.prgModules[0]->selectSlot (6);
        c.interrupt (p);
        EXPECT_FALSE (morpher().morphing) << c.what;
        EXPECT_TRUE (morpher().fromValues.empty() && morpher().toValues.empty()) << c.what;
        // lastChange catching up with the computer's changeCount is what marks the step as already
        // taken, so no later tick loads slot 6.
        EXPECT_EQ (morpher().lastChange, p.prgModules[0]->changeCount.load()) << c.what;

        // 70 ticks, more than the glide's 60, must change nothing.
        ticks (70);
        EXPECT_TRUE (samePatch (PatchImage::of (p), midway)) << c.what << ": the knobs stay and the patch is not switched back";
        EXPECT_EQ (p.slotRef (6), "") << c.what << ": the swallowed slot change loads nothing";
        EXPECT_EQ (morpher().pickCount, picks) << c.what;
    }
}

TEST_F (SlotMorph, AProgramChangeOnAnEmptySlotLoadsWithoutAnUndoStep)
{
    // A patch change made this way is expected to add an undo step, giving a history to compare
    // against.
    p.performPatchChange ([this] { setReal ("osc1.timbre", 0.3f); });
    const auto steps = p.history.snapshots.size();
    const auto current = p.history.index;
    ASSERT_GT (steps, 0u);

    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Program change 5 on MIDI channel 1 at sample 0; processBlock moves the computer to slot 5.
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 0);
    p.processBlock (buffer, midi);
    ASSERT_EQ (p.prgModules[0]->currentSlot.load(), 5);

    // The morpher's own 30 Hz timer takes the change up.
    ASSERT_TRUE (morpher().isTimerRunning());
    // No manual tick here: the message loop is pumped until the morpher's own timer stores a pick
    // for slot 5.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return p.slotRef (5).isNotEmpty(); }, "the morpher's timer to take up the program change"));
    const auto ref = p.slotRef (5);
    ASSERT_TRUE (ref.startsWith ("f:")) << ref;
    EXPECT_EQ (p.prgModules[0]->shownSlot.load(), 5);
    // With the default 4 s morph the load glides: 120 ticks at 30 Hz.
    ASSERT_TRUE (morpher().morphing) << "the default morph time is 4 s";
    // 125 ticks leave five spare beyond the 120.
    ticks (125);
    EXPECT_FALSE (morpher().morphing);
    // The picked row is read back from the stored "f:" reference by dropping its two-character
    // prefix.
    EXPECT_TRUE (samePatch (PatchImage::of (p), factoryPatch (ref.substring (2).getIntValue())));

    // The program-change load adds no undo step and leaves the undo position where it was.
    EXPECT_EQ (p.history.snapshots.size(), steps);
    EXPECT_EQ (p.history.index, current);
}

TEST_F (SlotMorph, LibraryFilesFollowTheFactoryPatchesInTheDraw)
{
    // Category then file order, both ignoring case: five files after the
    // 144 factory patches. Other extensions and subfolders are no patches.
    const juce::File files[] {
        // In draw order these come after the factory rows: bells/bowl, bells/Chime, then alpha,
        // Beta, gamma, since case is ignored.
        patches().getChildFile ("bells/bowl.zrack"),
        patches().getChildFile ("bells/Chime.zrack"),
        myPatches().getChildFile ("alpha.zrack"),
        myPatches().getChildFile ("Beta.zrack"),
        myPatches().getChildFile ("gamma.zrack"),
    };
    // Each file gets row 10 + i, so the row that loads tells which file was drawn.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE (writePatchFile (files[i], 10 + i), juce::File());
    // A .txt file and a .zrack in a subfolder are written too, and must not be among the
    // candidates.
    writePatchFile (myPatches().getChildFile ("notes.txt"), 60);
    writePatchFile (myPatches().getChildFile ("sub/deep.zrack"), 61);
    setMorphTime (0.0f);

    // Draws of nextInt (149) from the seed slot * 977 + pick * 40503.
    struct Case { int slot, pick; juce::String ref; int row; };
    // Five files after 144 rows make 149 candidates; each case names the slot and pick count that
    // draw a given one.
    const Case cases[] {
        { 1, 3, "l:" + files[0].getFullPathName(), 10 },
        { 4, 1, "l:" + files[1].getFullPathName(), 11 },
        { 0, 70, "l:" + files[2].getFullPathName(), 12 },
        { 0, 35, "l:" + files[3].getFullPathName(), 13 },
        { 1, 11, "l:" + files[4].getFullPathName(), 14 },
        { 0, 1, "f:93", 93 },
        { 7, 2, "f:129", 129 },
        { 3, 60000, "f:19", 19 },   // 2430182931 wraps to a negative seed; unwrapped it would draw 4
    };
    for (const auto& c : cases)
    {
        // Clearing the slot forces a fresh draw on select.
        setOption (("prgSlot" + juce::String (c.slot)).toRawUTF8(), "");
        // The counter is set one short, so the draw on select uses c.pick and leaves the counter
        // at c.pick.
        morpher().pickCount = c.pick - 1;
        select (c.slot);
        EXPECT_EQ (morpher().pickCount, c.pick);
        EXPECT_EQ (p.slotRef (c.slot), c.ref) << "slot " << c.slot << ", pick " << c.pick;
        EXPECT_TRUE (samePatch (PatchImage::of (p), factoryPatch (c.row))) << c.ref;
    }
}

TEST_F (SlotMorph, ALibrarySlotBringsItsFileButKeepsSlotsComputerAndConnections)
{
    // Besides row 22, alpha carries a theme, a name and an ioHost of its own.
    const auto alpha = writePatchFile (myPatches().getChildFile ("alpha.zrack"), 22, [] (juce::XmlElement& xml)
    {
        xml.setAttribute ("randTheme", "0");
        xml.setAttribute ("patchName", "alpha");
        xml.setAttribute ("ioHost", "10.0.0.99");
    });
    // A file with other slot assignments, ones beyond the computer's eight
    // included, and one with none at all.
    const auto other = writePatchFile (myPatches().getChildFile ("other.zrack"), 23, [] (juce::XmlElement& xml)
    {
        // other assigns all ten slot keys, two of them beyond the computer's eight.
        for (int n = 0; n < 10; ++n)
            xml.setAttribute ("prgSlot" + juce::String (n), "f:" + juce::String (100 + n));
    });
    const auto bare = writePatchFile (myPatches().getChildFile ("bare.zrack"), 24, [] (juce::XmlElement& xml)
    {
        for (int n = 0; n < 10; ++n)
            xml.removeAttribute ("prgSlot" + juce::String (n));
    });

    // Non-default computer settings and a zero morph time, captured before any file is loaded.
    setReal ("prgA.slots", 6.0f);
    setReal ("prgA.rate", 2.5f);
    setReal ("prgB.order", 1.0f);
    setMorphTime (0.0f);
    const auto settings = computerSettings();
    setOption ("ioHost", "192.168.1.7");

    struct Case { juce::File file; int row; };
    for (const auto& c : { Case { alpha, 22 }, Case { other, 23 }, Case { bare, 24 } })
    {
        // Every slot is given a known reference each round, and slot 2 then points at the file.
        for (int n = 0; n < 8; ++n)
            p.setSlotRef (n, "f:" + juce::String (n * 3));
        p.setSlotRef (2, "l:" + c.file.getFullPathName());
        std::map<int, juce::String> slots;
        for (int n = 0; n < 8; ++n)
            slots[n] = p.slotRef (n);

        select (2);
        // The file's row arrives, while slot references, computer settings and ioHost all stay as
        // they were.
        EXPECT_TRUE (samePatch (PatchImage::of (p), factoryPatch (c.row))) << c.file.getFileName();
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ (p.slotRef (n), slots[n]) << c.file.getFileName() << ", slot " << n;
        EXPECT_EQ (computerSettings(), settings) << c.file.getFileName();
        EXPECT_EQ (p.apvts.state["ioHost"].toString(), "192.168.1.7") << c.file.getFileName();
    }
    // After the bare file loads last, prgSlot9 reads empty.
    EXPECT_EQ (p.apvts.state["prgSlot9"].toString(), "") << "the last file has none";

    // The file's other keys come with it.
    p.setSlotRef (2, "l:" + alpha.getFullPathName());
    select (2);
    EXPECT_EQ (p.apvts.state["randTheme"].toString(), "0");
    EXPECT_EQ (p.apvts.state["patchName"].toString(), "alpha");
}

TEST_F (SlotMorph, AnUnreadableLibraryFileLoadsNothingAndFreesItsSlot)
{
    const auto good = writePatchFile (myPatches().getChildFile ("good.zrack"), 70);
    const auto text = good.loadFileAsString();
    // The tampered cases below rely on this exact attribute text being in the file.
    ASSERT_TRUE (text.contains ("<PARAM id=\"osc1.coarse\""));

    struct Case { const char* name; juce::String content; };
    const Case cases[] {
        { "deleted", {} },
        { "truncated", text.substring (0, text.length() / 2) },
        { "not XML", "this is no patch" },
        { "another root", text.replace ("<PARAMS", "<PATCH").replace ("</PARAMS>", "</PATCH>") },
        { "a value that is no number", text.replace ("<PARAM id=\"osc1.coarse\" value=\"", "<PARAM id=\"osc1.coarse\" value=\"loud") },
    };

    for (const auto& c : cases)
    {
        const auto file = myPatches().getChildFile (juce::String (c.name) + ".zrack");
        // Only cases with content write a file; "deleted" leaves none.
        if (c.content.isNotEmpty())
            library_testing::writeText (file, c.content);

        // A glide from row 20 toward row 100 is under way.
        setMorphTime (0.0f);
        setOption ("prgSlot0", "f:20");
        setOption ("prgSlot1", "f:100");
        select (0);
        setMorphTime (2.0f);
        select (1);
        // 10 of 60 ticks into a 2 s glide from row 20 toward row 100.
        ticks (10);
        const auto before = PatchImage::of (p);

        p.setSlotRef (3, "l:" + file.getFullPathName());
        select (3);
        // A failed read empties the slot reference.
        EXPECT_EQ (p.slotRef (3), "") << c.name;
        // The property stays in the state with an empty value rather than being removed.
        EXPECT_TRUE (p.apvts.state.hasProperty ("prgSlot3")) << c.name << ": cleared, not removed";
        // Nothing is loaded: knobs, cables and placements are as they stood mid-glide.
        EXPECT_TRUE (samePatch (PatchImage::of (p), before)) << c.name;

        ticks (70);
        // The glide toward row 100 does not resume after the failed load.
        EXPECT_TRUE (samePatch (PatchImage::of (p), before)) << c.name << ": the glide moves no knob after it";
        EXPECT_FALSE (morpher().morphing) << c.name << ": and ends in its time";
    }
}

TEST_F (SlotMorph, OnlyZrackFilesInsideThePatchesFolderAreRead)
{
    // outside.zrack sits beside Patches, not in it.
    const auto outside = writePatchFile (patches().getParentDirectory().getChildFile ("outside.zrack"), 80);
    const auto elsewhere = writePatchFile (home.getChildFile ("elsewhere.zrack"), 81);
    const auto inside = writePatchFile (myPatches().getChildFile ("inside.zrack"), 82);
    writePatchFile (myPatches().getChildFile ("notes.txt"), 83);
    // Links holds symlinks, one to a file outside Patches and one to a file inside it.
    ASSERT_TRUE (patches().getChildFile ("Links").createDirectory());
    // ::symlink returns 0 on success; the test stops if links cannot be made.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                          patches().getChildFile ("Links/elsewhere.zrack").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (inside.getFullPathName().toRawUTF8(),
                          patches().getChildFile ("Links/inside.zrack").getFullPathName().toRawUTF8()), 0);
    // A folder named like a patch file, which must not be read as one.
    ASSERT_TRUE (patches().getChildFile ("x.zrack").createDirectory());
    setMorphTime (0.0f);

    struct Case { juce::String ref; bool loads; const char* why; };
    // Only the two cases whose target really lies inside Patches and is a .zrack file are expected
    // to load.
    const Case cases[] {
        { "l:/etc/passwd", false, "a system file" },
        { "l:" + patches().getFullPathName() + "/../outside.zrack", false, "climbs out of Patches" },
        { "l:" + myPatches().getFullPathName() + "/notes.txt", false, "not a .zrack file" },
        { "l:" + patches().getFullPathName() + "/Links/elsewhere.zrack", false, "a link inside to a file outside" },
        { "l:" + patches().getFullPathName() + "/x.zrack", false, "a folder" },
        { "l:My Patches/inside.zrack", false, "a relative path" },
        { "l:" + outside.getFullPathName(), false, "beside Patches" },
        { "l:" + patches().getFullPathName() + "/Links/inside.zrack", true, "a link to a file inside" },
        { "l:" + myPatches().getFullPathName() + "/../My Patches/inside.zrack", true, "a path that stays inside" },
    };
    for (const auto& c : cases)
    {
        // Row 5 is reloaded each case, so every case starts from the same state.
        p.applyPreset (5);
        setMorphTime (0.0f);
        const auto before = PatchImage::of (p);
        p.setSlotRef (6, c.ref);
        select (6);
        if (c.loads)
        {
            // A loaded reference is kept as given, and the patch is row 82 from inside.zrack.
            EXPECT_EQ (p.slotRef (6), c.ref) << c.why;
            EXPECT_TRUE (samePatch (PatchImage::of (p), factoryPatch (82))) << c.why;
        }
        else
        {
            // A refused reference is cleared and the patch stays as it was.
            EXPECT_EQ (p.slotRef (6), "") << c.why;
            EXPECT_TRUE (samePatch (PatchImage::of (p), before)) << c.why;
        }
    }
}
