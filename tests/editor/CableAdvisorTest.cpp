// Patching advice on a real processor's graph: how ends are described, how
// patterns match, and which destinations are offered, scored and worded how.

#include "editor/CableAdvisor.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

using namespace zorlin::advisor;

namespace
{
struct Advisor : ::testing::Test
{
    // Clearing the graph before any test body runs is what lets the rows below expect zero cables
    // on every end they describe.
    Advisor() { processor.graph.clearCables(); }

    int module (const juce::String& key) const { return processor.indexForKey (key); }

    // An end by its module key and port name.
    End end (const juce::String& key, const juce::String& port, bool input) const
    {
        // The index is looked up once and used both to fetch the module and as the returned end's
        // module.
        const auto index = module (key);
        const auto* m = processor.graph.getModule (index);
        const auto& ports = input ? m->inputs : m->outputs;
        // Ports are matched by exact name in declaration order, and the first match's position
        // becomes the end's port index.
        for (size_t p = 0; p < ports.size(); ++p)
            if (ports[p].name == port)
                return { index, (int) p, input };
        // An unknown port fails the test but still returns an end with port -1, which advise()
        // turns away like any other missing port.
        ADD_FAILURE() << key << " has no port " << port;
        return { index, -1, input };
    }
    End out (const juce::String& key, const juce::String& port) const { return end (key, port, false); }
    End in (const juce::String& key, const juce::String& port) const { return end (key, port, true); }

    void plug (End from, End to)
    {
        // A fatal assertion in a helper returns only from the helper, so a refused cable fails the
        // test while the caller carries on.
        ASSERT_TRUE (processor.graph.addCable ({ from.module, from.port, to.module, to.port, -1 }));
    }

    // The default limit of 3 is the most suggestions any test here expects back.
    std::vector<Suggestion> advise (End from, const std::vector<End>& candidates, int limit = 3) const
    {
        return zorlin::advisor::advise (processor.graph, keyOf, from, candidates, limit);
    }

    ZorlinProcessor processor;
    // The lambda captures the fixture, so it always reads this fixture's own processor and lives
    // exactly as long as it does.
    KeyLookup keyOf = [this] (int index) { return processor.keyForIndex (index); };
};

// Row zero's full reason, compared word for word; the stacking checks expect it with one more
// sentence appended.
const char* const rowZero = "The classic struck voice. The Iris Gate closes tone and volume together, so every note blooms and decays like a plucked string.";
} // namespace

TEST_F (Advisor, DescribesModuleTypesAndPortFamiliesWithTheirCables)
{
    struct Row { const char* key; const char* port; bool input; const char* type; const char* family; };
    // Families drop a trailing digit or capital: "attack2" gives "attack", "clkA" gives "clk",
    // "panCv1" gives "panCv"; but "clkIn" and "final" are kept whole.
    const Row rows[] = {
        { "osc12", "final", false, "osc", "final" },
        { "envB", "attack2", true, "env", "attack" },
        { "seq2", "clkA", true, "seq", "clk" },
        { "seq2", "cvB", false, "seq", "cv" },
        { "midi", "pulse", false, "midi", "pulse" },
        { "lpgA", "in1", true, "lpg", "in" },
        { "loopA", "clkIn", true, "loop", "clkIn" },
        { "souA", "srvPulse1", true, "sou", "srvPulse" },
        { "dlyA", "tcvA", true, "dly", "tcv" },
        { "mixA", "panCv1", true, "mix", "panCv" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.key) + " " + row.port);
        // A missing module is reported and skipped, so end() is only reached for modules that
        // exist.
        if (processor.graph.getModule (module (row.key)) == nullptr)
        {
            ADD_FAILURE() << "no module " << row.key;
            continue;
        }
        const auto info = describe (processor.graph, keyOf, end (row.key, row.port, row.input));
        EXPECT_EQ (info.type, row.type);
        EXPECT_EQ (info.port, row.family);
        EXPECT_EQ (info.cables, 0);
    }

    // Two outputs into one input: that input counts 2, each output counts 1, and the neighbouring
    // input still counts 0.
    plug (out ("osc1", "final"), in ("lpgA", "in1"));
    plug (out ("osc2", "final"), in ("lpgA", "in1"));
    EXPECT_EQ (describe (processor.graph, keyOf, in ("lpgA", "in1")).cables, 2);
    EXPECT_EQ (describe (processor.graph, keyOf, out ("osc1", "final")).cables, 1);
    EXPECT_EQ (describe (processor.graph, keyOf, in ("lpgA", "in2")).cables, 0);

    // Nothing to strip still leaves the first character.
    EXPECT_EQ (detail::family ("A1"), "A");
}

TEST_F (Advisor, PatternsMatchWholeTokens)
{
    // A pattern is a list of space-separated tokens, and the text must equal one of them exactly,
    // case included: "output" fails against "final out" although it begins with "out".
    struct Row { const char* pattern; const char* text; bool match; };
    const Row rows[] = {
        { "final out", "out", true },
        { "final out", "final", true },
        { "final out", "output", false },
        { "final out", "fin", false },
        { "final out", "", false },
        { "*", "anything", true },
        { "*", "", true },
        { "clk clkIn", "clkIn", true },
        { "clk clkIn", "clkin", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (detail::matches (row.pattern, row.text), row.match) << row.pattern << " / " << row.text;
}

TEST_F (Advisor, TheTableKeepsItsRowsAndWording)
{
    const auto& rules = detail::rules();
    // Asserted first, so the lookups up to index 60 below stay inside the table.
    ASSERT_EQ (rules.size(), 61u);
    EXPECT_STREQ (rules[0].reason, rowZero);
    EXPECT_TRUE (juce::String (rules[48].reason).contains ("Riraz"));
    EXPECT_TRUE (juce::String (rules[52].reason).contains ("Rozezir"));
    EXPECT_EQ (rules[60].score, 2.0f);
    // Equal addresses on two calls show one shared table rather than a copy per call.
    EXPECT_EQ (&rules, &detail::rules()) << "built once";
}

TEST_F (Advisor, AFreeGateInputAfterAnOscillatorIsTheClassicVoice)
{
    const auto from = out ("osc1", "final");
    const auto gate = in ("lpgA", "in1");

    auto found = advise (from, { gate });
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].rule, 0);
    // Rule 0 scores 10, plus 2 because the gate input has no cable yet: 12.
    EXPECT_EQ (found[0].score, 12.0f);
    EXPECT_EQ (found[0].reason, rowZero);
    EXPECT_EQ (found[0].end.module, gate.module);
    EXPECT_EQ (found[0].end.port, gate.port);

    // Stacking onto a used input: no bonus, and a word about it.
    const char* const stacked[] = { " That input already has 1 cable; stacking adds them together.",
                                    " That input already has 2 cables; stacking adds them together." };
    const char* const others[] = { "osc2", "osc3" };
    // osc2 and then osc3 are plugged in, so the input holds 1 and then 2 cables, and the wording
    // turns from "cable" to "cables".
    for (int n = 0; n < 2; ++n)
    {
        plug (out (others[n], "final"), gate);
        found = advise (from, { gate });
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0].score, 10.0f);
        EXPECT_EQ (found[0].reason, juce::String (rowZero) + stacked[n]);
    }
}

TEST_F (Advisor, OneSuggestionPerRuleBestFirst)
{
    const auto from = out ("osc1", "final");
    const auto found = advise (from, { in ("out", "in1"), in ("lpgA", "in1"), in ("lpgA", "in2"), in ("fltA", "in1"),
                                       in ("spcA", "in") });
    ASSERT_EQ (found.size(), 3u);
    // Both gate inputs match the classic voice: only the first is offered;
    // the filter (9) and the filter bank (8) take the other places, and the
    // raw drone into the Bridge (5) is left out.
    EXPECT_EQ (found[0].end.port, in ("lpgA", "in1").port);
    EXPECT_EQ (found[0].rule, 0);
    EXPECT_EQ (found[1].rule, 2);
    EXPECT_EQ (found[1].score, 9.0f);
    EXPECT_EQ (found[2].rule, 3);
    EXPECT_EQ (found[2].score, 8.0f);

    // Equal scores keep the candidates' order.
    const auto sine = out ("osc1", "sine");
    // Both orders are tried, so a tie cannot pass merely because one module happens to rank above
    // the other.
    for (const auto flt : { true, false })
    {
        const auto first = flt ? in ("fltA", "in1") : in ("lpgA", "in1");
        const auto second = flt ? in ("lpgA", "in1") : in ("fltA", "in1");
        const auto tie = advise (sine, { first, second });
        ASSERT_EQ (tie.size(), 2u);
        EXPECT_EQ (tie[0].score, tie[1].score);
        EXPECT_EQ (tie[0].end.module, first.module);
        EXPECT_EQ (tie[1].end.module, second.module);
    }

    // Two matching candidates with a limit of 1 leave one suggestion.
    EXPECT_EQ (advise (from, { in ("lpgA", "in1"), in ("fltA", "in1") }, 1).size(), 1u);
}

TEST_F (Advisor, FeedbackIntoTheSameModuleIsWarnedAbout)
{
    // An envelope output into an input of the same module: rule 56 at 3, with the warning appended
    // to its reason.
    const auto found = advise (out ("envA", "env1"), { in ("envA", "attack2") });
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].rule, 56);
    EXPECT_EQ (found[0].score, 3.0f);
    EXPECT_TRUE (found[0].reason.endsWith (" It feeds the module back into itself, which can run away - start with the knobs low."));
}

TEST_F (Advisor, FromAnInputTheSourcesAreScored)
{
    // Dragging from a free gate input back towards the oscillators: the
    // oscillator's free output gets its bonus of one.
    const auto found = advise (in ("lpgA", "in1"), { out ("osc1", "final"), in ("lpgA", "in2") });
    // The second candidate is another input, so it is never offered; the free output scores rule
    // 0's 10 plus 1.
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].rule, 0);
    EXPECT_EQ (found[0].score, 11.0f);
}

TEST_F (Advisor, WhatCannotOrShouldNotBePatchedIsNeverOffered)
{
    // No row pairs noise with a mixer input.
    EXPECT_TRUE (advise (out ("souA", "white"), { in ("mixA", "in1") }).empty());

    const auto from = out ("osc1", "final");
    plug (from, in ("lpgA", "in1"));
    const auto bad = advise (from, {
        in ("lpgA", "in1"),                      // the same cable again
        in ("lpgA", "cv1"),                      // audio into a control input
        out ("osc2", "final"),                   // two outputs
        { from.module, 0, true },                // an oscillator input: no rule for audio into pitch
        { 100000, 0, true },                     // no such module
        { module ("lpgA"), 999, true },          // no such port
        { module ("lpgA"), -1, true },
    });
    // Even lpgA in1, which row zero matched when it was free, is refused here because that exact
    // cable already exists.
    EXPECT_TRUE (bad.empty());

    // An invalid source index (negative or unknown) gives nothing, and so does a limit of zero,
    // even with a free gate input on offer.
    EXPECT_TRUE (advise ({ -1, 0, false }, { in ("lpgA", "in2") }).empty());
    EXPECT_TRUE (advise ({ 100000, 0, false }, { in ("lpgA", "in2") }).empty());
    EXPECT_TRUE (advise (from, { in ("lpgA", "in2") }, 0).empty());
}
