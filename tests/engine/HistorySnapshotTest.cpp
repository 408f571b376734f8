/*
 * Holds undo and redo of the patch history to what a whole-state load gives. The tests also pin
 * down when a step is recorded, the hundred-entry cap, the bar on stepping while a change or knob
 * drag is open, unreadable entries, processors owned by a worker thread, long texts shared between
 * steps, and the snapshot reused by the favourite check. The helpers `saved`, `load` and `knobs`
 * read and write a processor as a host would. `StepAndLoad` brings two processors through
 * identical calls for each `EditCase` and compares them. `Witness` records what each one tells the
 * host and the editor during a single step.
 */
#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"
#include "tests/support/BusyPatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Undo and redo write a snapshot back into the live state instead of loading
// its saved form. These tests hold them to what a whole-state load of the
// same snapshot does.

namespace
{
// The block a host would store, used throughout as the reference for what a save writes; some
// callers drop the result and call it only for its effect on the processor.
juce::MemoryBlock saved (ZorlinProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Hands the block back as a host load would, the size narrowed to int as the call takes it.
void load (ZorlinProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), (int) state.getSize());
}

// Normalised values in the order getParameters gives; two processors of this class can be compared
// element by element.
std::vector<float> knobs (ZorlinProcessor& p)
{
    std::vector<float> out;
    for (auto* parameter : p.getParameters())
        out.push_back (parameter->getValue());
    return out;
}

// What the host and the editor hear: the parameters the host is told of and
// the notices, in order.
struct Witness : juce::AudioProcessorListener
{
    // Must outlive nothing it watches: the destructor talks to this processor.
    ZorlinProcessor& processor;
    // A set, so only which indices were reported counts, not how often or in what order.
    std::set<int> toldHost;
    // Kept in arrival order with repeats, so both order and count of notices are compared.
    std::vector<std::string> notices;

    // Takes over both callbacks, dropping any set before; the destructor clears them rather than
    // restoring them.
    explicit Witness (ZorlinProcessor& p) : processor (p)
    {
        processor.addListener (this);
        processor.onPatchChanged = [this] { notices.push_back ("patch"); };
        processor.onCabinetChanged = [this] { notices.push_back ("cabinet"); };
    }
    ~Witness() override
    {
        processor.removeListener (this);
        processor.onPatchChanged = nullptr;
        processor.onCabinetChanged = nullptr;
    }
    // Only the index is kept; the new value is compared through `knobs` instead.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { toldHost.insert (index); }
    // Whole-processor change messages are not compared.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// The patch as XML with a change to it, loaded as a library load does.
void loadChanged (ZorlinProcessor& p, const std::function<void (juce::XmlElement&)>& change)
{
    // An ASSERT failure here is recorded but returns from this helper only, so the caller carries
    // on.
    auto xml = p.createPatchXml();
    change (*xml);
    ASSERT_TRUE (p.loadStateFromXml (*xml));
}

// First PARAM child whose id matches, or nullptr; callers dereference it at once, so the id must
// be in the patch.
juce::XmlElement* paramElement (juce::XmlElement& xml, const juce::String& id)
{
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// The first cable the graph takes that the patch does not have yet.
zorlin::Cable newCable (ZorlinProcessor& p)
{
    // Tries each src, then each dst, both from module 1, with the other fields fixed, and takes
    // the first pair that no cable already joins and the graph accepts; all -1 when none is found.
    const auto cables = p.getCables();
    for (int src = 1; src < p.graph.getNumModules(); ++src)
        for (int dst = 1; dst < p.graph.getNumModules(); ++dst)
        {
            const zorlin::Cable c { src, 0, dst, 0, 2 };
            const bool taken = std::any_of (cables.begin(), cables.end(), [&] (const zorlin::Cable& o) { return o.sameEndpoints (c); });
            if (! taken && p.graph.isValidCable (c))
                return c;
        }
    return { -1, -1, -1, -1, -1 };
}

// One edit to be recorded as a single step, with a label that names it in failure messages.
struct EditCase
{
    const char* why;
    // Run inside performPatchChange, so it is the recorded step.
    std::function<void (ZorlinProcessor&)> edit;
    // Run before the recorded edit, without a step.
    std::function<void (ZorlinProcessor&)> setUp = nullptr;
};

const std::vector<EditCase>& editCases()
{
    // Built once on first call; the lambdas capture nothing, so each processor they run on is the
    // one passed in.
    static const std::vector<EditCase> cases {
        { "a knob", [] (ZorlinProcessor& p) { p.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.125f); } },
        { "a cable added", [] (ZorlinProcessor& p) { p.addCableAndPersist (newCable (p)); } },
        { "a cable re-plugged", [] (ZorlinProcessor& p)
          {
              // The new endpoints come from `newCable`; the colour is copied from the cable being
              // moved so the move changes only where it plugs in.
              auto to = newCable (p);
              const auto from = p.getCables().front();
              to.colourSlot = from.colourSlot;
              ASSERT_TRUE (p.moveCableAndPersist (from, to));
          } },
        { "a cable recoloured", [] (ZorlinProcessor& p)
          {
              const auto c = p.getCables().front();
              // Next of six colour slots, wrapping: slot 5 becomes 0.
              p.setCableColourAndPersist (c, (c.colourSlot + 1) % 6);
          } },
        { "a cable removed", [] (ZorlinProcessor& p) { p.removeCableAndPersist (p.getCables().back()); } },
        { "a module placed", [] (ZorlinProcessor& p) { p.placeModuleAt ("fltB", 5); } },
        { "a module taken out with its cables", [] (ZorlinProcessor& p) { p.removeFromCase ("osc1"); } },
        { "the case size", [] (ZorlinProcessor& p) { p.setCaseSize (12); } },
        { "a root property", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("patchName", "Night Drive", nullptr); } },
        { "a root property the state did not have", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("zoom", 1.5, nullptr); } },
        { "a loop recorded", [] (ZorlinProcessor& p) { p.loopModules[6]->decode ("10:1:1,2000:0.5:0,"); } },
        { "a loop cleared", [] (ZorlinProcessor& p) { p.loopModules[0]->clearLoop(); } },
        { "a RANDOM-sized edit", [] (ZorlinProcessor& p)
          {
              testing_support::moveEveryKnob (p, 5);
              testing_support::replaceCables (p, 5, 60);
              p.setCaseSize (18);
              p.apvts.state.setProperty ("patchName", "Rolled", nullptr);
              testing_support::recordLoops (p, 5, 2, 40);
          } },
        { "a patch file loaded", [] (ZorlinProcessor& p)
          {
              // A separate processor made busy with another argument, so its patch differs; it is
              // destroyed when this lambda returns.
              ZorlinProcessor other;
              testing_support::makeBusy (other, 9);
              ASSERT_TRUE (p.loadStateFromXml (*other.createPatchXml()));
          } },
        { "a patch file with its parameters in another order", [] (ZorlinProcessor& p)
          {
              loadChanged (p, [] (juce::XmlElement& xml)
              {
                  // Moving the first PARAM to the end and changing its value means the load has to
                  // match parameters by id, not by position.
                  auto* first = xml.getChildByName ("PARAM");
                  // false detaches the element without deleting it, so it can be added back.
                  xml.removeChildElement (first, false);
                  xml.addChildElement (first);
                  first->setAttribute ("value", 0.75);
              });
          } },
        { "a patch file with an attribute of its own on a parameter", [] (ZorlinProcessor& p)
          {
              // An attribute the parameter does not use; the step must keep it as the load does.
              loadChanged (p, [] (juce::XmlElement& xml) { paramElement (xml, "osc2.timbre")->setAttribute ("note", "mine"); });
          } },
        { "a patch file with a child of another subsystem", [] (ZorlinProcessor& p)
          {
              loadChanged (p, [] (juce::XmlElement& xml) { xml.createNewChildElement ("SLOTS")->setAttribute ("a", "x"); });
          } },
        { "a factory row", [] (ZorlinProcessor& p) { p.applyPreset (40); } },
        { "a factory row while a mode knob sits between its steps",
          [] (ZorlinProcessor& p) { p.applyPreset (41); },
          [] (ZorlinProcessor& p)
          {
              // The knob is set to exactly step 2 through the parameter, then the tree alone is
              // given 2.4 by a library load, as the next case's comment describes.
              auto* scale = p.apvts.getParameter ("seqA.scale");
              scale->setValueNotifyingHost (scale->convertTo0to1 (2.0f));
              saved (p);
              loadChanged (p, [] (juce::XmlElement& xml) { paramElement (xml, "seqA.scale")->setAttribute ("value", "2.4"); });
          } },
        { "a knob elsewhere while a mode knob sits between its steps",
          [] (ZorlinProcessor& p) { p.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.625f); },
          [] (ZorlinProcessor& p)
          {
              // The tree keeps 2.4 while the knob stands at step 2.
              auto* scale = p.apvts.getParameter ("seqA.scale");
              scale->setValueNotifyingHost (scale->convertTo0to1 (2.0f));
              saved (p);
              loadChanged (p, [] (juce::XmlElement& xml) { paramElement (xml, "seqA.scale")->setAttribute ("value", "2.4"); });
          } },
    };
    return cases;
}

// Two processors brought to the same state by the same calls, so that what
// the parameter tree keeps to itself (which knobs it has yet to write into
// the tree) is the same in both. One steps through its history, the other
// loads the same states whole.
struct StepAndLoad
{
    // Both get the same calls in the same order; neither is compared to the other before stepping.
    ZorlinProcessor stepped, loaded;
    // Written on each pass of the loop, so they end up holding the states of `loaded`, which match
    // `stepped` by construction.
    juce::MemoryBlock before, after;

    explicit StepAndLoad (const EditCase& c)
    {
        for (auto* p : { &stepped, &loaded })
        {
            // setUp runs before `before` is taken and outside the change bracket, so it is part of
            // the starting state, not of the step.
            testing_support::makeBusy (*p, 1);
            if (c.setUp)
                c.setUp (*p);
            before = saved (*p);
            // The whole edit inside one bracket, so it becomes one step.
            p->performPatchChange ([&] { c.edit (*p); });
            after = saved (*p);
        }
    }

    // Steps the one and loads `state` into the other; both must end alike
    // and tell the host and the editor alike. Gives the state they hold.
    juce::MemoryBlock stepAgainstLoad (int direction, const juce::MemoryBlock& state, const char* why, const char* step)
    {
        // Fresh witnesses per call, so only what this step and this load send is compared; both
        // are removed on return.
        Witness steppedSaw (stepped), loadedSaw (loaded);
        // EXPECT rather than ASSERT, so the load and the comparisons still run when the step
        // fails.
        EXPECT_TRUE (stepped.stepPatchHistory (direction)) << why << ": " << step;
        load (loaded, state);

        // The loaded side is the reference, and what is returned for the next step to be checked
        // against.
        const auto result = saved (loaded);
        // Byte-for-byte equality of the two saved blocks.
        EXPECT_EQ (saved (stepped), result) << why << ": " << step;
        EXPECT_EQ (knobs (stepped), knobs (loaded)) << why << ": " << step;
        EXPECT_EQ (steppedSaw.toldHost, loadedSaw.toldHost) << why << ": " << step;
        EXPECT_EQ (steppedSaw.notices, loadedSaw.notices) << why << ": " << step;
        return result;
    }
};
} // namespace

// Each case goes undo, redo, undo on its own pair of processors.
TEST (HistorySnapshots, UndoAndRedoLeaveThePatchAsAWholeLoadOfTheSameStateDoes)
{
    for (const auto& c : editCases())
    {
        StepAndLoad t (c);
        // An edit that changed nothing would record no step and the stepping below would fail.
        ASSERT_NE (t.before, t.after) << c.why << ": the edit changes the patch";
        // One recorded step from an empty history stores two entries: the state before and after.
        ASSERT_EQ (t.stepped.history.snapshots.size(), 2u) << c.why;

        // Kept because the state an undo leaves is what a later undo must bring back, and it may
        // differ from `before`.
        const auto undone = t.stepAgainstLoad (-1, t.before, c.why, "undo");
        t.stepAgainstLoad (+1, t.after, c.why, "redo");
        // The redo stored the state as it stood after the undo, which is
        // what the next undo brings back.
        t.stepAgainstLoad (-1, undone, c.why, "second undo");
    }
}

// For each case the saved bytes, the revision and the entry count must all agree on whether a step
// happened.
TEST (HistorySnapshots, AStepIsRecordedExactlyWhenTheSavedStateChanges)
{
    struct Case
    {
        const char* why;
        std::function<void (ZorlinProcessor&)> edit;
        // Whether the edit is expected to record a step.
        bool records;
        std::function<void (ZorlinProcessor&)> setUp = nullptr;
    };
    // Looked up afresh on each processor, since each case makes its own.
    auto timbre = [] (ZorlinProcessor& p) { return p.apvts.getParameter ("osc1.timbre"); };
    const Case cases[] {
        { "nothing", [] (ZorlinProcessor&) {}, false },
        { "a knob set to where it is", [&] (ZorlinProcessor& p) { timbre (p)->setValueNotifyingHost (timbre (p)->getValue()); }, false },
        { "a knob moved and moved back", [&] (ZorlinProcessor& p)
          {
              // The knob ends where it began, so the saved state is unchanged though the host was
              // told twice.
              const auto was = timbre (p)->getValue();
              timbre (p)->setValueNotifyingHost (0.9f);
              timbre (p)->setValueNotifyingHost (was);
          }, false },
        { "a cable that is already there", [] (ZorlinProcessor& p) { p.addCableAndPersist (p.getCables().front()); }, false },
        { "a cable re-plugged where it was", [] (ZorlinProcessor& p) { p.moveCableAndPersist (p.getCables().front(), p.getCables().front()); }, false },
        { "a colour set to the colour it has", [] (ZorlinProcessor& p) { p.setCableColourAndPersist (p.getCables().front(), p.getCables().front().colourSlot); }, false },
        { "the newest cable taken from a jack without cables", [] (ZorlinProcessor& p) { p.removeLastCableAtAndPersist (p.indexForKey ("osc9"), 0, false); }, false },
        { "a root number set again as the text it is saved as", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("zoom", "1.5", nullptr); }, false,
          [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("zoom", 1.5, nullptr); } },
        { "a root property", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("patchName", "Night Drive", nullptr); }, true },
        { "a knob", [&] (ZorlinProcessor& p) { timbre (p)->setValueNotifyingHost (0.3f); }, true },
        { "a knob moved without the host told, then told", [&] (ZorlinProcessor& p)
          {
              // setValue alone tells no listener; the message sent afterwards must still make the
              // change a step.
              timbre (p)->setValue (0.4f);
              timbre (p)->sendValueChangedMessageToListeners (0.4f);
          }, true },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case, so one case's history does not carry into the next.
        ZorlinProcessor p;
        if (c.setUp)
            c.setUp (p);
        const auto before = saved (p);
        const auto revision = p.history.revision;
        const auto entries = p.history.snapshots.size();

        p.performPatchChange ([&] { c.edit (p); });

        // A step is recorded exactly when the saved bytes differ.
        EXPECT_EQ (saved (p) != before, c.records) << c.why << ": the saved state";
        // The revision moves by one per recorded step.
        EXPECT_EQ (p.history.revision, revision + (c.records ? 1 : 0)) << c.why;
        // Two entries because the history starts empty: the state before the edit is stored with
        // the one after.
        EXPECT_EQ (p.history.snapshots.size(), entries + (c.records ? 2 : 0)) << c.why;
    }
}

TEST (HistorySnapshots, TheHistoryKeepsTheNewestHundredStatesOfABusyPatch)
{
    ZorlinProcessor p;
    // Busy, so each of the hundred entries holds a full patch.
    testing_support::makeBusy (p, 3);
    auto* knob = p.apvts.getParameter ("osc1.timbre");
    // Edit i leaves (i + 1) / 200: the first edit gives 0.005, the last (i = 104) gives 0.525.
    auto valueAfterEdit = [] (int i) { return (float) (i + 1) / 200.0f; };

    // 105 edits give 106 states; the newest 100 are kept, from the state after edit 5 to the one
    // after edit 104.
    for (int i = 0; i < 105; ++i)
        p.performPatchChange ([&] { knob->setValueNotifyingHost (valueAfterEdit (i)); });
    EXPECT_EQ (p.history.snapshots.size(), 100u);
    EXPECT_EQ (p.history.index, 99);
    // One revision per edit, whatever the cap dropped.
    EXPECT_EQ (p.history.revision, 105u);

    int undos = 0;
    while (p.stepPatchHistory (-1))
        ++undos;
    // 100 entries give 99 steps down to index 0.
    EXPECT_EQ (undos, 99);
    EXPECT_FLOAT_EQ (knob->getValue(), valueAfterEdit (5)) << "the oldest state kept is the one after the sixth edit";
    EXPECT_EQ (p.history.index, 0);

    int redos = 0;
    while (p.stepPatchHistory (+1))
        ++redos;
    EXPECT_EQ (redos, 99);
    EXPECT_FLOAT_EQ (knob->getValue(), valueAfterEdit (104));
    // Undo and redo each count as a revision: 105 edits, then 99 undos and 99 redos.
    EXPECT_EQ (p.history.revision, 105u + 99u + 99u);
}

TEST (HistorySnapshots, NoStepWhileAPatchChangeIsOpen)
{
    ZorlinProcessor p;
    auto* knob = p.apvts.getParameter ("osc1.timbre");
    // Case size 10, then 11; the undo leaves 10 with a redo entry for 11.
    p.performPatchChange ([&] { p.setCaseSize (10); });
    p.performPatchChange ([&] { p.setCaseSize (11); });
    ASSERT_TRUE (p.stepPatchHistory (-1));
    const auto revision = p.history.revision;

    p.performPatchChange ([&]
    {
        knob->setValueNotifyingHost (0.2f);
        // Both directions are refused while the bracket is open, and the refusal costs no
        // revision.
        EXPECT_FALSE (p.stepPatchHistory (-1));
        EXPECT_FALSE (p.stepPatchHistory (+1));
    });
    EXPECT_EQ (p.history.revision, revision + 1) << "the change itself is still one step";
    // The closed change recorded only the knob; the case size stays as the undo left it.
    EXPECT_EQ (p.getCaseSize(), 10);
    EXPECT_FALSE (p.stepPatchHistory (+1)) << "the new step dropped the redo entry";

    knob->beginChangeGesture();
    knob->setValueNotifyingHost (0.7f);
    // Refused between the begin and end of the gesture.
    EXPECT_FALSE (p.stepPatchHistory (-1)) << "in the middle of a knob drag";
    knob->endChangeGesture();
    // The drag was recorded as a step, so this undo lands on the knob at 0.2.
    ASSERT_TRUE (p.stepPatchHistory (-1));
    EXPECT_FLOAT_EQ (knob->getValue(), 0.2f);
}

TEST (HistorySnapshots, AnEntryThatDoesNotReadBackIsNotLoaded)
{
    ZorlinProcessor p;
    // Three entries: the fresh state, case size 10 and 11.
    p.performPatchChange ([&] { p.setCaseSize (10); });
    p.performPatchChange ([&] { p.setCaseSize (11); });
    // The oldest entry is replaced with packed bytes that are not a snapshot.
    p.history.snapshots[0].packed = zorlin::PatchHistory::pack (juce::MemoryBlock ("not a snapshot", 14));
    const auto state = saved (p);

    EXPECT_TRUE (p.stepPatchHistory (-1));
    // Stepping onto the unreadable entry fails and leaves index and state as they were.
    EXPECT_FALSE (p.stepPatchHistory (-1));
    EXPECT_EQ (p.history.index, 1);
    EXPECT_EQ (p.getCaseSize(), 10);
    ASSERT_TRUE (p.stepPatchHistory (+1));
    // The redo must give back exactly the state saved before the stepping.
    EXPECT_EQ (saved (p), state);
}

TEST (HistorySnapshots, AProcessorOwnedByAWorkerThreadUndoesToo)
{
    // Its parameter tree has no flush timer: a snapshot must still see a
    // knob moved a moment before.
    std::thread worker ([]
    {
        // Built, used and destroyed on the worker thread; EXPECT failures there still count for
        // this test.
        ZorlinProcessor p;
        auto* knob = p.apvts.getParameter ("osc1.timbre");
        const auto was = knob->getValue();
        p.performPatchChange ([&] { knob->setValueNotifyingHost (0.9f); });
        EXPECT_EQ (p.history.snapshots.size(), 2u);
        EXPECT_TRUE (p.stepPatchHistory (-1));
        EXPECT_FLOAT_EQ (knob->getValue(), was);
    });
    // Joined before the test ends, so the lambda's references never outlive it.
    worker.join();
}

TEST (HistorySnapshots, ASnapshotReadBackIsTheSameState)
{
    ZorlinProcessor p;
    // Busy, so the snapshot holds cables, loops and every knob.
    testing_support::makeBusy (p, 4);
    saved (p);
    // Starts empty; `take` fills it, and `fromBytes` needs it to place the values again.
    std::shared_ptr<const zorlin::PatchSnapshot::Layout> layout;
    const auto snapshot = zorlin::PatchSnapshot::take (p.apvts, layout);

    const auto bytes = snapshot.toBytes();
    EXPECT_TRUE (zorlin::PatchSnapshot::fromBytes (bytes, layout).sameAs (snapshot));
    // The snapshot turned back into a tree must match the live state.
    EXPECT_TRUE (snapshot.toTree().isEquivalentTo (p.apvts.copyState()));

    // Half of the bytes must read as an empty snapshot, not as part of a state.
    juce::MemoryBlock cut (bytes.getData(), bytes.getSize() / 2);
    EXPECT_TRUE (zorlin::PatchSnapshot::fromBytes (cut, layout).isEmpty());
    EXPECT_TRUE (zorlin::PatchSnapshot::fromBytes (bytes, nullptr).isEmpty()) << "values without a layout to place them";
}

namespace
{
// Letters drawn at random: a text no compression shrinks much, as a pasted
// or generated idea text of megabytes may be.
juce::String randomLetters (size_t count, juce::int64 seed)
{
    // A fixed seed, so each run and each call with the same seed gives the same letters, all a to
    // z.
    juce::Random random (seed);
    std::string letters (count, 'a');
    for (auto& c : letters)
        c = (char) ('a' + random.nextInt (26));
    return juce::String (letters);
}

// Heap bytes in use, from glibc; 0 where it is not known.
double heapInUse()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    // mallinfo2 exists from glibc 2.33 on: bytes allocated in the heap plus bytes in mmapped
    // blocks.
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
#else
    // Callers skip the heap check on 0.
    return 0.0;
#endif
}

bool loadWithIdea (ZorlinProcessor& p, const juce::String& idea)
{
    // A patch with only a name and the idea text; it has no PARAM children.
    juce::XmlElement patch ("PARAMS");
    patch.setAttribute ("patchName", "Long idea");
    patch.setAttribute ("patchIdea", idea);
    return p.loadStateFromXml (patch);
}
} // namespace

TEST (HistorySnapshots, ALongIdeaTextIsHeldOnceByAHundredStepsAndComesBackWhole)
{
    // 3 MiB of letters, seeded so the run repeats.
    const auto idea = randomLetters (3u << 20, 11);
    ZorlinProcessor p;
    ASSERT_TRUE (loadWithIdea (p, idea));
    auto* knob = p.apvts.getParameter ("osc1.timbre");

    const auto heapBefore = heapInUse();
    // 100 knob edits give 101 states, of which 100 are kept.
    for (int i = 0; i < 100; ++i)
        p.performPatchChange ([&] { knob->setValueNotifyingHost ((float) (i + 1) / 200.0f); });
    ASSERT_EQ (p.history.snapshots.size(), 100u);
    // Under two copies of the text across all entries, so the text is shared rather than held by
    // each step.
    EXPECT_LT (p.history.heldBytes(), 2u * (size_t) idea.length()) << "each step copying the text would hold 100 of it";
    if (heapBefore > 0.0)
        EXPECT_LT (heapInUse() - heapBefore, 3.0 * idea.length()) << "heap grown over a hundred steps";

    // A step that changes the text itself: the two texts, nothing more.
    const auto other = randomLetters (3u << 20, 12);
    p.performPatchChange ([&] { p.apvts.state.setProperty ("patchIdea", other, nullptr); });
    // The new text adds one copy: under three lengths for both texts together.
    EXPECT_LT (p.history.heldBytes(), 3u * (size_t) idea.length());

    // The first undo drops the new text and brings the first back.
    ASSERT_TRUE (p.stepPatchHistory (-1));
    EXPECT_TRUE (p.apvts.state["patchIdea"].toString() == idea);
    while (p.stepPatchHistory (-1))
        EXPECT_TRUE (p.apvts.state["patchIdea"].toString() == idea) << "at entry " << p.history.index;
    // With 102 states made, the oldest two are dropped: the load and the first knob edit (1/200),
    // leaving 2/200.
    EXPECT_FLOAT_EQ (knob->getValue(), 2.0f / 200.0f) << "the oldest step kept";
    // Redo to the newest entry, which holds the second text.
    while (p.stepPatchHistory (+1)) {}
    EXPECT_TRUE (p.apvts.state["patchIdea"].toString() == other);
}

TEST (HistorySnapshots, StepsThatEachBringANewLongTextAreCutToTheHistorysBytes)
{
    // Each step a new text of 8 MB: kept whole, the steps would pass the
    // bound after sixteen; the oldest go, the latest stays undoable.
    ZorlinProcessor p;
    // `previous` holds the text before `latest`, so after the loop it is what one undo must
    // restore.
    juce::String previous, latest;
    for (int i = 0; i < 20; ++i)
    {
        previous = latest;
        // 8 MiB of letters, a new seed for each step so no two texts are alike.
        latest = randomLetters (8u << 20, 100 + i);
        p.performPatchChange ([&] { p.apvts.state.setProperty ("patchIdea", latest, nullptr); });
    }
    EXPECT_LE (p.history.heldBytes(), zorlin::PatchHistory::maxBytes);
    // At least two entries, so the newest step can still be undone.
    EXPECT_GE (p.history.snapshots.size(), 2u);
    // Fewer than the 20 steps made, so the oldest were dropped to stay in the bound.
    EXPECT_LT (p.history.snapshots.size(), 20u);
    ASSERT_TRUE (p.stepPatchHistory (-1));
    EXPECT_TRUE (p.apvts.state["patchIdea"].toString() == previous);
}

TEST (HistorySnapshots, ASnapshotsLongTextsTravelBesideItsBytes)
{
    ZorlinProcessor p;
    // 1 MiB of letters as the idea text.
    ASSERT_TRUE (loadWithIdea (p, randomLetters (1u << 20, 5)));
    std::shared_ptr<const zorlin::PatchSnapshot::Layout> layout;
    const auto snapshot = zorlin::PatchSnapshot::take (p.apvts, layout);

    std::vector<zorlin::PatchSnapshot::LongText> texts;
    // With a list to fill, long texts are handed out beside the bytes instead of written into
    // them.
    const auto bytes = snapshot.toBytes (&texts);
    ASSERT_EQ (texts.size(), 1u);
    // Well below the 1 MiB text, so the text is not in the bytes.
    EXPECT_LT (bytes.getSize(), 256u * 1024u) << "the text left out of the bytes";
    EXPECT_TRUE (zorlin::PatchSnapshot::fromBytes (bytes, layout, texts).sameAs (snapshot));
    EXPECT_TRUE (zorlin::PatchSnapshot::fromBytes (bytes, layout).isEmpty()) << "bytes without their texts";

    auto misplaced = texts;
    // An ordinal that matches no place in the layout must make the read fail as a whole.
    misplaced[0].ordinal = 1000000;
    EXPECT_TRUE (zorlin::PatchSnapshot::fromBytes (bytes, layout, misplaced).isEmpty()) << "a text with no place to go";
}

namespace
{
juce::String xmlText (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    // An empty string when the tree gives no XML.
    return xml != nullptr ? xml->toString() : juce::String();
}

// Counts what the state tree tells its listeners.
struct TreeWatch : juce::ValueTree::Listener
{
    // A ValueTree handle sharing the live state, so the listener hears changes made to that state.
    juce::ValueTree tree;
    int changes = 0;

    explicit TreeWatch (juce::ValueTree t) : tree (std::move (t)) { tree.addListener (this); }
    ~TreeWatch() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++changes; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++changes; }
};
} // namespace

// The favourite check reads the patch as a snapshot, reused from the last
// edit while the tree has not changed since. Whatever changed the state in
// between (an edit, a knob the host moved, a view key, the cables, an undo,
// a load), the snapshot must write what a save writes, and a snapshot handed
// out earlier must keep the state it was taken from.
TEST (HistorySnapshots, TheStateSnapshotWritesWhatASaveWritesAfterEveryKindOfChange)
{
    ZorlinProcessor p;
    // Busy, so the cables, loops and knobs all reach the saved state.
    testing_support::makeBusy (p, 7);
    // Kept for the whole load at the last step.
    const auto loadable = saved (p);
    auto* timbre = p.apvts.getParameter ("osc1.timbre");

    const struct
    {
        const char* what;
        std::function<void()> change;
    } steps[] {
        { "nothing", [] {} },
        { "an edit", [&] { p.performPatchChange ([&] { timbre->setValueNotifyingHost (0.2f); }); } },
        { "nothing after the edit", [] {} },
        { "a knob the host moved, no undo step", [&] { timbre->setValueNotifyingHost (0.7f); } },
        { "a view key, no undo step", [&] { p.apvts.state.setProperty ("zoom", 1.25, nullptr); } },
        { "a cable added", [&] { p.addCableAndPersist ({ p.indexForKey ("osc1"), 0, p.indexForKey ("out"), 1, 2 }); } },
        { "a cable's colour", [&] { p.setCableColourAndPersist (p.getCables().front(), (p.getCables().front().colourSlot + 1) % 6); } },
        { "a cable removed", [&] { p.removeCableAndPersist (p.getCables().back()); } },
        { "an undo", [&] { p.stepPatchHistory (-1); } },
        { "a whole load", [&] { load (p, loadable); } },
    };

    // The snapshot of the previous step with its text at the time, checked again after the next
    // change.
    zorlin::PatchSnapshot earlier;
    juce::String earlierText;
    for (const auto& step : steps)
    {
        // The change runs first; the snapshot must then follow it.
        step.change();
        const auto snapshot = p.snapshotPatchState();
        const auto text = xmlText (snapshot.toTree());
        EXPECT_EQ (text, p.createPatchXml()->toString()) << "after " << step.what;
        // Skipped at the first step, when there is no earlier snapshot yet.
        if (! earlier.isEmpty())
            EXPECT_EQ (xmlText (earlier.toTree()), earlierText) << "the snapshot before " << step.what;
        earlier = snapshot;
        earlierText = text;

        // A second save of an unchanged patch tells the tree's listeners
        // nothing: the cable list is not written again.
        TreeWatch watch (p.apvts.state);
        p.createPatchXml();
        EXPECT_EQ (watch.changes, 0) << "a save again after " << step.what;
    }
}
