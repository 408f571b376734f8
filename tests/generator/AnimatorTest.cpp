// ANIMATE: lanes, their seeds and rates, the 20 Hz swing with its limits and
// anchors, the glide back, and what the processor's operations store.

#include "generator/Animator.h"

#include "tests/generator/KnobRig.h"
#include "tests/support/MessagePump.h"

#include <cmath>
#include <limits>
#include <set>

namespace
{
using Lane = ZorlinProcessor::Animator::Lane;

// Fixture over KnobRig that adds helpers for reaching the processor's animator and for driving its
// timer by hand, so every tick in a test happens at a known point.
struct Animation : testing_support::KnobRig
{
    // Throws instead of dereferencing a null animator, so a test that expects one fails with a
    // message. This happens before the first setAnimating(true), or after a load with the
    // animation off.
    ZorlinProcessor::Animator& animator()
    {
        if (p.animator == nullptr)
            throw std::runtime_error ("no animator");
        return *p.animator;
    }

    // Returns a pointer into the lanes vector, or nullptr when no lane holds the id. Lanes without
    // a parameter are skipped. Tests look the lane up again after each rebuild or selection sync
    // instead of keeping the pointer.
    const Lane* lane (const juce::String& id)
    {
        for (const auto& l : animator().lanes)
            if (l.param != nullptr && l.param->paramID == id)
                return &l;
        return nullptr;
    }

    // Unlike lane(), this dereferences every lane's param. The set collapses duplicate ids, so its
    // size counts distinct knobs.
    std::set<juce::String> laneIds()
    {
        std::set<juce::String> ids;
        for (const auto& l : animator().lanes)
            ids.insert (l.param->paramID);
        return ids;
    }

    // Calls timerCallback directly, so the motion does not wait on the message loop. Each call is
    // one 0.05 s step of phase, as the sine checks below use.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            animator().timerCallback();
    }
};

// Counts how often one property of a tree is written with a new value.
struct PropertyWrites : juce::ValueTree::Listener
{
    // Kept so the destructor removes the listener from the same tree it was added to.
    juce::ValueTree tree;
    juce::Identifier key;
    int count = 0;

    // JUCE calls valueTreePropertyChanged only when setProperty stores a different value, so count
    // is the number of real changes of key, not of writes.
    PropertyWrites (juce::ValueTree t, const juce::Identifier& k) : tree (std::move (t)), key (k) { tree.addListener (this); }
    ~PropertyWrites() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        if (changed == key)
            ++count;
    }
};

// Speed 0 maps to slowest, 1 to fastest and 0.5 to a factor of 1, as the first test's cases check.
constexpr float slowest = 0.17677669f; // 2^-2.5
constexpr float fastest = 5.6568542f;  // 2^2.5
} // namespace

// Each case writes animSpeed and reapplies it. The stored factor and every lane's rate/baseRate
// ratio must match, while baseRate and the rebuild count stay as they were.
TEST_F (Animation, SpeedScalesEveryRateAndDrawsNothing)
{
    place ("osc1,envA");
    p.setAnimating (true);
    // Captured once, right after the single rebuild that setAnimating does.
    std::vector<float> baseRates;
    for (const auto& l : animator().lanes)
        baseRates.push_back (l.baseRate);

    struct Case { juce::var speed; float factor; const char* why; };
    // Out-of-range numbers clamp to the ends, text reads as speed 0 and NaN falls back to the
    // default 0.5, e.g. 2.0 gives the fastest factor.
    const Case cases[] {
        { -1.0, slowest, "below the range" },
        { 0.0, slowest, "slowest" },
        { 0.5, 1.0f, "the default" },
        { 1.0, fastest, "fastest" },
        { 2.0, fastest, "above the range" },
        { "fast", slowest, "text reads as 0" },
        { std::numeric_limits<double>::quiet_NaN(), 1.0f, "NaN reads as the default" },
        { -5.0, slowest, "far below" },
        { 1.0e9, fastest, "far above" },
    };
    for (const auto& c : cases)
    {
        setOption ("animSpeed", c.speed);
        p.applyAnimSpeed();
        EXPECT_NEAR (zorlin::animation::speedFactor (p.apvts.state), c.factor, 1.0e-5f) << c.why;
        for (size_t i = 0; i < baseRates.size(); ++i)
        {
            const auto& l = animator().lanes[i];
            // Indexing by i relies on applyAnimSpeed keeping the lanes' count and order.
            ASSERT_EQ (l.baseRate, baseRates[i]) << "a speed change draws no new rate";
            ASSERT_NEAR (l.rate / l.baseRate, c.factor, 1.0e-5f) << c.why;
        }
    }
    // The one rebuild is the start itself; the nine speed changes add none.
    EXPECT_EQ (animator().rebuildCount, 1);
}

TEST_F (Animation, TheFirstStartAndEveryRebuildAreSeededByTheirCount)
{
    place ("osc1");
    p.setAnimating (true);

    // The seed of the first start is 0x9E3779B1: its first draw gives osc1
    // the module rate 0.03 + 0.896635175 * 0.09 = 0.1106972, its second the
    // first lane (osc1.coarse) the factor 0.6 + 0.867885232 * 0.56.
    const auto& first = animator().lanes.front();
    EXPECT_EQ (first.param->paramID, "osc1.coarse");
    // 0.1106972 * (0.6 + 0.867885232 * 0.56) = 0.1106972 * 1.0860157 = 0.1202189.
    EXPECT_NEAR (first.baseRate, 0.1202189f, 1.0e-6f);
    EXPECT_NEAR (first.rate, 0.1202189f, 1.0e-6f) << "speed factor 1 at the default speed";
    for (const auto& l : animator().lanes)
    {
        // A lane's factor lies in 0.6 .. 1.16, so each baseRate lies within that multiple of the
        // module rate.
        ASSERT_GE (l.baseRate, 0.1106972f * 0.6f - 1.0e-6f) << l.param->paramID << ": every lane of osc1 shares its module rate";
        ASSERT_LE (l.baseRate, 0.1106972f * 1.16f + 1.0e-6f) << l.param->paramID;
        // 0.35 * 0.3 = 0.105: the default amount times the 0.3 depth that an amount of 1 gives in
        // the garbage test below.
        ASSERT_EQ (l.depth, 0.35f * 0.3f);
    }

    const auto anchor = first.centre;
    ticks (1);
    // After one tick the phase is rate * 0.05 cycles, so the knob sits at anchor + depth * sin(2π
    // * phase), here about 0.105 * sin(0.0378) = 0.00396 above the anchor.
    EXPECT_NEAR (norm ("osc1.coarse") - anchor, 0.105 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.05 * 0.1202189), 1.0e-5);

    // The second rebuild's seed is 2 * 0x9E3779B1 mod 2^32 = 1013904226.
    p.rebuildAnimation();
    EXPECT_EQ (animator().rebuildCount, 2);
    EXPECT_NEAR (animator().lanes.front().baseRate, 0.1091387f, 1.0e-6f);

    // A selection change repeats that rebuild's draws: the knob taken out
    // and put back gets the same rate, from phase 0, while the others swing on.
    ticks (5);
    // Opting the knob out and syncing drops its lane without a rebuild.
    zorlin::knobOptOut::set ("osc1.coarse", false);
    p.syncAnimationSelection();
    EXPECT_EQ (lane ("osc1.coarse"), nullptr);
    ticks (3);
    // Copied by value, since the pointer from lane() may not survive the next sync.
    const auto timbre = *lane ("osc1.timbre");
    zorlin::knobOptOut::set ("osc1.coarse", true);
    p.syncAnimationSelection();
    // Still 2: putting the knob back reuses the second rebuild's draws, which is why its baseRate
    // matches.
    EXPECT_EQ (animator().rebuildCount, 2);
    ASSERT_NE (lane ("osc1.coarse"), nullptr);
    EXPECT_NEAR (lane ("osc1.coarse")->baseRate, 0.1091387f, 1.0e-6f);
    EXPECT_EQ (lane ("osc1.coarse")->phase, 0.0f);
    EXPECT_EQ (lane ("osc1.timbre")->phase, timbre.phase);
    EXPECT_EQ (lane ("osc1.timbre")->centre, timbre.centre);
}

TEST_F (Animation, LanesOnlyForSelectedContinuousKnobsOfThePlacedModules)
{
    place ("osc1,envA");
    // Set before the start, so the very first build already leaves the knob out.
    zorlin::knobOptOut::set ("envA1.decay", false);
    p.setAnimating (true);

    const auto ids = laneIds();
    for (const auto* id : { "osc1.coarse", "osc1.modfreq", "osc1.transpose", "envA1.attack", "envA4.decay",
                            "osc12.coarse" /* osc1 owns it while osc12 is out of the case */ })
        EXPECT_EQ (ids.count (id), 1u) << id;
    for (const auto* id : { "envA1.decay" /* held out */, "envA1.mode" /* a choice */, "osc1.order",
                            "osc2.coarse", "envB1.attack", "lpgA1.level" })
        EXPECT_EQ (ids.count (id), 0u) << id;
    EXPECT_TRUE (lane ("osc1.transpose")->stepped);
    EXPECT_FALSE (lane ("osc1.coarse")->stepped);

    // osc1 and osc10..osc19: six continuous knobs and a transpose each;
    // envA: eight times less the held one.
    EXPECT_EQ (ids.size(), 11u * 7u + 7u);

    // An empty case: nothing to move, but ANIMATE is on.
    ZorlinProcessor empty;
    // A second processor whose cabinet holds no modules.
    empty.apvts.state.getOrCreateChildWithName ("CABINET", nullptr).setProperty ("modules", "", nullptr);
    empty.setAnimating (true);
    ASSERT_NE (empty.animator, nullptr);
    EXPECT_TRUE (empty.animator->lanes.empty());
    EXPECT_TRUE (empty.animator->running);
    EXPECT_TRUE (empty.animator->isTimerRunning());
    EXPECT_TRUE ((bool) empty.apvts.state["animOn"]);
}

TEST_F (Animation, TwoHundredTicksStayInsideEachLanesLimits)
{
    place ("osc1,envA,lpgA,dlyA,revA");
    // An amount of 1 gives each lane a depth of 0.3.
    setOption ("animAmount", 1.0); // the widest swing shows the limits best
    // Both knobs start outside the usual band of their lane. The lane's lo or hi then equals the
    // starting value, so the swing only heads back toward the band.
    setNorm ("lpgA1.level", 0.2f);
    setNorm ("envA1.attack", 0.5f);
    const auto historyBefore = p.history.snapshots.size();
    p.setAnimating (true);

    EXPECT_EQ (lane ("lpgA1.level")->lo, 0.2f) << "a level below its limit never sinks further";
    EXPECT_EQ (lane ("envA1.attack")->hi, 0.5f);
    ticks (1);
    EXPECT_LT (norm ("envA1.attack"), 0.5f) << "a knob above its limit starts downwards";

    float widest = 0.0f;
    for (int t = 0; t < 200; ++t)
    {
        ticks (1);
        for (const auto& l : animator().lanes)
        {
            const auto v = l.param->getValue();
            const auto id = l.param->paramID;
            // The bounds are widened by the centre, since a centre outside lo..hi is still a value
            // the knob may hold.
            ASSERT_GE (v, juce::jmin (l.lo, l.centre) - 1.0e-6f) << id << " tick " << t;
            ASSERT_LE (v, juce::jmax (l.hi, l.centre) + 1.0e-6f) << id << " tick " << t;
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << id;
            widest = juce::jmax (widest, std::abs (v - l.centre));
        }
        ASSERT_GE (norm ("lpgA1.level"), 0.2f - 1.0e-6f);
    }
    // Above 0.2 against a depth of 0.3 shows the swing really reaches most of its depth.
    EXPECT_GT (widest, 0.2f) << "the knobs really swing";
    EXPECT_EQ (p.history.snapshots.size(), historyBefore) << "animation is no undo step";
    EXPECT_EQ (p.editDepth, 0) << "and opens no patch edit";
}

TEST_F (Animation, AHeldOrTurnedKnobGetsANewAnchor)
{
    place ("osc1");
    p.setAnimating (true);
    ticks (4);

    // Held: no motion, whatever the hand does.
    auto& timbre = param ("osc1.timbre");
    // A knob in knobTouch::active is held. The animator leaves it where the hand puts it and
    // anchors it at that value on each tick.
    zorlin::knobTouch::active.insert (&timbre);
    setNorm ("osc1.timbre", 0.7f);
    ticks (6);
    EXPECT_FLOAT_EQ (norm ("osc1.timbre"), 0.7f);

    // Released: it swings around where it was left, from phase 0.
    zorlin::knobTouch::active.clear();
    const auto rate = lane ("osc1.timbre")->rate;
    // The anchor already equals the held value before the first tick after release.
    EXPECT_EQ (lane ("osc1.timbre")->centre, timbre.getValue());
    ticks (1);
    // Phase restarted at 0, so one tick gives 0.7 + depth * sin(2π * rate * 0.05).
    EXPECT_NEAR (norm ("osc1.timbre"), 0.7 + 0.105 * std::sin (rate * 2.0 * juce::MathConstants<double>::pi * 0.05), 1.0e-5);

    // Turned between ticks by more than 0.002: the new value is the anchor;
    // a smaller nudge is the animator's own business.
    const auto sym = lane ("osc1.sym")->centre;
    // A change of 0.001 is below the 0.002 threshold, so the animator keeps the old anchor. The
    // jump to 0.3 further on takes it as the new anchor and resets the phase.
    setNorm ("osc1.sym", norm ("osc1.sym") + 0.001f);
    ticks (1);
    EXPECT_EQ (lane ("osc1.sym")->centre, sym);
    setNorm ("osc1.sym", 0.3f);
    ticks (1);
    EXPECT_FLOAT_EQ (lane ("osc1.sym")->centre, 0.3f);
    EXPECT_EQ (lane ("osc1.sym")->phase, 0.0f);
}

TEST_F (Animation, KnobsOnTheMoveAreNoEditAndUndoBringsBackTheirAnchors)
{
    place ("osc1,envA");
    setNorm ("osc1.timbre", 0.3f);
    p.setAnimating (true);
    ticks (3);
    const auto anchor = lane ("osc1.timbre")->centre;
    // The knob must stand off its anchor, so the undo check below can tell the anchor from a
    // passed-through value.
    ASSERT_GT (std::abs (norm ("osc1.timbre") - anchor), 0.002f) << "the knob swings";
    // Wrapping an edit in performPatchChange gives a history step, so the counts below start above
    // zero.
    p.performPatchChange ([this] { setNorm ("osc1.order", 1.0f); }); // a history to count on
    const auto steps = p.history.snapshots.size();
    ASSERT_GT (steps, 0u);

    // A knob pressed and let go without a turn while the others swing: the
    // gesture's bracket sees the same patch on both sides.
    auto& attack = param ("envA1.attack");
    zorlin::knobTouch::active.insert (&attack);
    // The bracket sees animated knobs only by their anchors, so ticks inside it make no step.
    p.beginPatchEdit();
    ticks (5);
    p.endPatchEdit();
    zorlin::knobTouch::active.clear();
    EXPECT_EQ (p.history.snapshots.size(), steps) << "a press without a turn is no undo step";

    // A real turn is one step, and its undo puts the swinging knobs back on
    // their anchors instead of on a value they passed through.
    p.beginPatchEdit();
    setNorm ("osc1.order", 0.0f);
    ticks (2);
    p.endPatchEdit();
    ASSERT_EQ (p.history.snapshots.size(), steps + 1);
    ticks (4);
    // stepPatchHistory(-1) returns true when it undoes. Timbre comes back to its anchor and order
    // to the 1 set before the step.
    ASSERT_TRUE (p.stepPatchHistory (-1));
    EXPECT_FLOAT_EQ (norm ("osc1.timbre"), anchor);
    EXPECT_EQ (norm ("osc1.order"), 1.0f);
    ticks (1);
    EXPECT_FLOAT_EQ (lane ("osc1.timbre")->centre, anchor) << "the undone knob keeps swinging around its anchor";
}

TEST_F (Animation, TransposeStepsInWholeSemitonesOnlyWhileMelodic)
{
    for (const bool melodic : { true, false })
    {
        ZorlinProcessor q;
        // State written directly on a fresh processor before the start, since each pass needs its
        // own melodic setting.
        q.apvts.state.getOrCreateChildWithName ("CABINET", nullptr).setProperty ("modules", "osc1", nullptr);
        q.apvts.state.setProperty ("animAmount", 1.0, nullptr);
        q.apvts.state.setProperty ("animMelodic", melodic, nullptr);
        q.setAnimating (true);

        std::set<float> heard;
        for (int t = 0; t < 200; ++t)
        {
            q.animator->timerCallback();
            // getRawParameterValue gives the transpose in its own units, semitones, not
            // normalised.
            const auto semitones = q.apvts.getRawParameterValue ("osc1.transpose")->load();
            // Whole semitones in both modes. Only the melodic one lets the knob move at all.
            ASSERT_EQ (semitones, std::round (semitones));
            heard.insert (semitones);
        }
        if (melodic)
            EXPECT_GT (heard.size(), 4u) << "the transpose moves";
        else
            EXPECT_EQ (heard, std::set<float> { 0.0f }) << "an integer knob does not glide";
    }
}

TEST_F (Animation, StopGlidesHomeInEightTicks)
{
    place ("osc1,envA");
    setOption ("animAmount", 1.0);
    p.setAnimating (true);
    // Thirteen ticks leave the lanes partway through a swing, so the glide has distance to cover.
    ticks (13);

    // Each lane's value and anchor are recorded before the stop, because the glide runs from one
    // to the other.
    struct Start { juce::RangedAudioParameter* param; float from, anchor; bool stepped; };
    std::vector<Start> starts;
    for (const auto& l : animator().lanes)
        starts.push_back ({ l.param, l.param->getValue(), l.centre, l.stepped });

    // The stop writes animOn off at once but keeps the animator for the glide.
    p.setAnimating (false);
    EXPECT_FALSE ((bool) p.apvts.state["animOn"]);
    for (int k = 1; k <= 8; ++k)
    {
        ticks (1);
        for (const auto& s : starts)
        {
            const auto v = s.param->getValue();
            // Linear from the stop value to the anchor in eighths, e.g. halfway after tick 4.
            // Stepped lanes are only checked on arrival.
            if (k == 8)
                ASSERT_NEAR (v, s.anchor, 1.0e-6f) << s.param->paramID << " is home";
            else if (! s.stepped) // whole semitones cannot lie on the straight line
                ASSERT_NEAR (v, s.from + (s.anchor - s.from) * (float) k / 8.0f, 2.0e-6f)
                    << s.param->paramID << " after stop tick " << k;
        }
    }
    // After the eighth tick the lanes are gone and the timer has stopped, yet the animator object
    // remains.
    EXPECT_TRUE (animator().lanes.empty());
    EXPECT_FALSE (animator().isTimerRunning());
    EXPECT_FALSE (animator().running);
}

TEST_F (Animation, AKnobTurnedDuringTheGlideStaysAndAStartAnchorsWhereKnobsStand)
{
    place ("osc1");
    setOption ("animAmount", 1.0);
    p.setAnimating (true);
    ticks (20);
    p.setAnimating (false);
    ticks (2);
    // Turned on glide tick 2: the remaining ticks leave it at 0.9 instead of pulling it to its
    // anchor.
    setNorm ("osc1.timbre", 0.9f);
    ticks (8);
    EXPECT_FLOAT_EQ (norm ("osc1.timbre"), 0.9f);

    p.setAnimating (true);
    ticks (20);
    p.setAnimating (false);
    ticks (3);
    // Three glide ticks leave sym partway, and the restart anchors it there rather than at the old
    // anchor.
    const auto midway = norm ("osc1.sym");
    p.setAnimating (true);
    EXPECT_TRUE (animator().running);
    // A count of 1 means the restart does not continue the gliding animator's rebuild count.
    EXPECT_EQ (animator().rebuildCount, 1) << "a fresh animator";
    EXPECT_EQ (lane ("osc1.sym")->centre, midway);
}

TEST_F (Animation, AnimOnIsWrittenOnlyWhenTheStateChanges)
{
    place ("osc1");
    {
        PropertyWrites writes (p.apvts.state, "animOn");
        p.setAnimating (true);
        // Kept to show that a repeated start neither replaces the animator nor resets any phase.
        const auto* first = p.animator.get();
        ticks (3);
        const auto phase = animator().lanes.front().phase;
        p.setAnimating (true);
        // Only the first start wrote animOn.
        EXPECT_EQ (writes.count, 1);
        EXPECT_EQ (p.animator.get(), first);
        EXPECT_EQ (animator().lanes.front().phase, phase) << "a second start changes nothing";

        p.setAnimating (false);
        p.setAnimating (false);
        // Two stops make one more write, for two in all.
        EXPECT_EQ (writes.count, 2);
    }

    ZorlinProcessor fresh;
    PropertyWrites none (fresh.apvts.state, "animOn");
    // With no animation ever started, a stop writes nothing and creates no animator.
    fresh.setAnimating (false);
    EXPECT_EQ (none.count, 0);
    EXPECT_EQ (fresh.animator, nullptr);
}

TEST_F (Animation, LoadsReanchorOrDropTheAnimation)
{
    place ("osc1");
    p.setAnimating (true);
    ticks (10);

    // A load with the animation on anchors every knob at its loaded value.
    auto xml = p.createPatchXml();
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == "osc1.timbre")
            child->setAttribute ("value", 8.0);
    ASSERT_TRUE (p.loadStateFromXml (*xml));
    ASSERT_NE (p.animator, nullptr);
    // The anchor is the loaded value in normalised form, with the phase restarted.
    EXPECT_EQ (lane ("osc1.timbre")->centre, param ("osc1.timbre").convertTo0to1 (8.0f));
    EXPECT_EQ (lane ("osc1.timbre")->phase, 0.0f);

    // One with the animation off drops it at once, no glide back.
    xml->setAttribute ("animOn", 0);
    const auto coarse = norm ("osc1.coarse");
    ASSERT_TRUE (p.loadStateFromXml (*xml));
    EXPECT_EQ (p.animator, nullptr);
    // The knob stays where it stood at the load, with no glide toward an anchor.
    EXPECT_FLOAT_EQ (norm ("osc1.coarse"), coarse);
}

TEST_F (Animation, ASettingsRebuildKeepsTheAnchorAndPhaseOfUnmovedKnobs)
{
    place ("osc1,envA");
    p.setAnimating (true);
    ticks (10);
    // Copied, because the rebuild replaces the lanes.
    const auto before = animator().lanes;
    setNorm ("osc1.timbre", 0.9f);
    // A new amount of 0.8 gives every lane a depth of 0.8 * 0.3 = 0.24.
    setOption ("animAmount", 0.8);
    p.rebuildAnimation();

    for (const auto& old : before)
    {
        const auto* now = lane (old.param->paramID);
        ASSERT_NE (now, nullptr);
        EXPECT_NEAR (now->depth, 0.8f * 0.3f, 1.0e-6f);
        if (old.param->paramID == "osc1.timbre")
        {
            // Only the knob moved beyond the animation gets a new anchor and phase 0; the rest
            // keep both.
            EXPECT_FLOAT_EQ (now->centre, 0.9f);
            EXPECT_EQ (now->phase, 0.0f);
        }
        else
        {
            EXPECT_EQ (now->centre, old.centre) << old.param->paramID;
            EXPECT_EQ (now->phase, old.phase) << old.param->paramID;
        }
    }
}

TEST_F (Animation, StoredGarbageGivesSafeDepthsAndValues)
{
    struct Case { juce::var value; float depth; const char* why; };
    const Case cases[] {
        { "lots", 0.0f, "text reads as 0" },
        { std::numeric_limits<double>::quiet_NaN(), 0.35f * 0.3f, "NaN reads as the default" },
        { -5.0, 0.0f, "clamped to 0" },
        { 1.0e9, 0.3f, "clamped to 1" },
    };
    place ("osc1,envA,seq");
    for (const auto& c : cases)
    {
        setOption ("animAmount", c.value);
        setOption ("animVariance", c.value);
        setOption ("animSpeed", c.value);
        // After the first case the start is a repeat, so rebuildAnimation is what reads the new
        // settings.
        p.setAnimating (true);
        p.rebuildAnimation();
        ASSERT_FALSE (animator().lanes.empty());
        for (const auto& l : animator().lanes)
        {
            ASSERT_NEAR (l.depth, c.depth, 1.0e-6f) << c.why;
            // Even a clamped or defaulted speed keeps every rate finite and between 0 and 2.
            ASSERT_TRUE (std::isfinite (l.rate) && l.rate > 0.0f && l.rate < 2.0f) << c.why;
        }
        ticks (60);
        for (const auto& l : animator().lanes)
            ASSERT_TRUE (l.param->getValue() >= 0.0f && l.param->getValue() <= 1.0f) << c.why;
    }
}

TEST_F (Animation, TheTimerDrivesTheMotionAtTwentyHertz)
{
    place ("osc1");
    setOption ("animAmount", 1.0);
    p.setAnimating (true);
    const auto anchor = lane ("osc1.coarse")->centre;
    // An interval of 50 ms is the 20 Hz rate; here ticks come from the timer itself, not from
    // ticks().
    EXPECT_EQ (animator().getTimerInterval(), 50);

    EXPECT_TRUE (testing_support::pumpUntil ([&] { return std::abs (norm ("osc1.coarse") - anchor) > 0.005f; }, "the animation's timer to move osc1.coarse"));
    EXPECT_GT (std::abs (norm ("osc1.coarse") - anchor), 0.005f) << "the timer ticked";

    p.setAnimating (false);
    // The glide stops its own timer once the knobs are home.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! animator().isTimerRunning(); }, "the glide back to end"));
    EXPECT_FALSE (animator().isTimerRunning()) << "the glide back ended by itself";
    EXPECT_NEAR (norm ("osc1.coarse"), anchor, 1.0e-6f);
}
