/*
 * Checks the module registry against a live ZorlinProcessor built from the same tables. The
 * registry works from static tables alone: it maps an instance key to its type and pool instance,
 * gives that module's graph index, lists its parameter ids and jacks, and builds modules through a
 * factory. Each registry answer is first pinned by example, then compared over the whole
 * processor, so the registry and the processor cannot drift apart. The second half checks
 * ParamBinding: a Log gathers every binding made while modules are built, and death tests show
 * that a row, channel or id that the type and the tree do not share ends the process with a
 * message.
 */
#include "engine/ConnectionSignals.h"
#include "engine/ModuleTypes.h"
#include "engine/ParamBinding.h"
#include "engine/PluginProcessor.h"
#include "modules/FlightComputer.h"
#include "modules/ThrusterArray.h"
#include "modules/WaveformReactor.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using zorlin::ModuleType;
using zorlin::Port;

//==============================================================================
// What later readers (pool, generator, assistant) ask of the registry without
// a processor, checked against a live one.

TEST (ModuleRegistry, ResolvesInstanceKeysToTypeInstanceAndGraphIndex)
{
    // One expected lookup: the key, the type key it must resolve to, the zero-based instance in
    // that type's pool and the module's index in the graph.
    struct Case
    {
        const char* key;
        const char* type;
        int instance;
        int graphIndex;
    };
    // Graph indices run type after type. osc instance 23 (osc24) is index 24, right after midi at
    // 0. env starts at 25. casX at 445 is the last of the 446 modules.
    const Case hits[] {
        { "midi", "midi", 0, 0 },     { "osc1", "osc", 0, 1 },    { "osc24", "osc", 23, 24 },
        { "envA", "env", 0, 25 },     { "seq", "seq", 0, 145 },   { "seq2", "seq", 1, 146 },
        { "kbd12", "kbd", 11, 168 },  { "rtrL", "rtr", 11, 204 }, { "prgX", "prg", 23, 360 },
        { "out", "out", 0, 385 },     { "atlA", "atl", 0, 386 },  { "casX", "cas", 23, 445 },
    };
    for (const auto& c : hits)
    {
        const auto found = zorlin::findInstance (c.key);
        // ASSERT rather than EXPECT, because the lines after it dereference found.type.
        ASSERT_TRUE (found) << c.key;
        EXPECT_STREQ (found.type->key, c.type) << c.key;
        EXPECT_EQ (found.instance, c.instance) << c.key;
        EXPECT_EQ (found.type->graphIndex (found.instance), c.graphIndex) << c.key;
    }

    // Exact and case-sensitive: the first Flight Path has no number, the
    // oscillators no letter, and no pool reaches past its size.
    for (auto* miss : { "seq1", "oscA", "envY", "ENVA", "osc25", "osc0", "out2", "outA", "rtrM", "", "osc1 " })
        EXPECT_FALSE (zorlin::findInstance (miss)) << miss;

    // 446 is one past casX's index 445, so the graph indices leave no gap at the end.
    EXPECT_EQ (zorlin::moduleCount(), 446);

    // Every module of a real processor is where the registry says it is.
    ZorlinProcessor processor;
    // If the counts differed, the loop would ask the registry about indices it does not know.
    ASSERT_EQ (processor.graph.getNumModules(), zorlin::moduleCount());
    for (int index = 0; index < processor.graph.getNumModules(); ++index)
    {
        // The processor's own key for each graph index must round-trip through the registry to
        // that same index.
        const auto found = zorlin::findInstance (processor.keyForIndex (index));
        ASSERT_TRUE (found) << index;
        EXPECT_EQ (found.type->graphIndex (found.instance), index) << processor.keyForIndex (index);
    }
}

TEST (ModuleRegistry, ListsInstanceKeysInPoolOrder)
{
    const auto* seq = zorlin::findModuleType ("seq");
    const auto* rtr = zorlin::findModuleType ("rtr");
    const auto* out = zorlin::findModuleType ("out");
    ASSERT_TRUE (seq != nullptr && rtr != nullptr && out != nullptr);

    // Three key styles are shown. seq numbers from 2 after a bare first key. rtr letters its
    // instances A to L. out has one instance under the bare type key.
    EXPECT_EQ (seq->instanceKeys().joinIntoString (","), "seq,seq2,seq3,seq4,seq5,seq6,seq7,seq8,seq9,seq10,seq11,seq12");
    EXPECT_EQ (rtr->instanceKeys().joinIntoString (","), "rtrA,rtrB,rtrC,rtrD,rtrE,rtrF,rtrG,rtrH,rtrI,rtrJ,rtrK,rtrL");
    EXPECT_EQ (out->instanceKeys().joinIntoString (","), "out");

    // The processor's key-forming functions are the registry's rule.
    EXPECT_EQ (ZorlinProcessor::kbdPrefix (0), "kbd");
    // Prefixes take the zero-based instance. Instance 0 of kbd is the bare key. Oscillators count
    // from 1, so 23 gives osc24. Lettered pools count from A, so 23 gives X and 11 gives L.
    EXPECT_EQ (ZorlinProcessor::oscPrefix (23), "osc24");
    EXPECT_EQ (ZorlinProcessor::casPrefix (23), "casX");
    EXPECT_EQ (ZorlinProcessor::loopPrefix (11), "loopL");

    // A type can also be looked up by the C++ class of its module; prg is the type whose class is
    // FlightComputer.
    EXPECT_EQ (zorlin::findModuleType ("prg"), zorlin::findModuleType (typeid (zorlin::FlightComputer)));
    EXPECT_EQ (zorlin::findModuleType ("nope"), nullptr);
    // Both lookups answer nullptr for a key or class the registry lacks.
    EXPECT_EQ (zorlin::findModuleType (typeid (int)), nullptr);
}

TEST (ModuleRegistry, ParameterIdsOfAnInstanceAreTheProcessorsInItsOrder)
{
    // Every type, first and last instance: the ids the registry forms without
    // a processor are the ones the processor owns for that key, in the order
    // a capture walks them (several runs for the sequencers, the Bridge's
    // channel after its suffix).
    ZorlinProcessor processor;
    // Only the first and last instance of each type are compared; for a one-instance type both are
    // instance 0.
    for (auto& type : zorlin::moduleTypes())
    {
        for (int instance : { 0, type.instances - 1 })
        {
            const auto key = type.instanceKey (instance);
            juce::StringArray captured;
            // captureModule yields pairs of suffix and value, so the key is put back in front to
            // form the full parameter id.
            for (auto& pair : processor.captureModule (key))
                captured.add (key + pair.first);

            // StringArray equality is ordered, so the registry must list ids in capture order, not
            // just the same set.
            EXPECT_EQ (type.parameterIds (instance), captured) << key;
        }
    }

    const auto* seq = zorlin::findModuleType ("seq");
    const auto ids = seq->parameterIds (1);
    // Worked example for seq2: 80 ids in two runs, seq2A and seq2B. Index 46 still belongs to
    // seq2A, and the last id, play16, belongs to seq2B.
    ASSERT_EQ (ids.size(), 80);
    EXPECT_EQ (ids[0], "seq2A.rate");
    EXPECT_EQ (ids[46], "seq2A.gate");
    EXPECT_EQ (ids[79], "seq2B.play16");
    EXPECT_TRUE (zorlin::findModuleType ("midi")->parameterIds (0).isEmpty());
}

TEST (ModuleRegistry, PortTablesNameEveryJackByNumber)
{
    // A few jacks pinned by name, kind and number, the way cables and the
    // assistant's patch descriptions refer to them.
    struct Jack
    {
        const char* type;
        bool input;
        int index;
        const char* name;
        Port::Kind kind;
    };
    const Jack pinned[] {
        { "midi", true, 4, "osc 1", Port::Kind::Cv },       { "midi", false, 1, "pulse", Port::Kind::Pulse },
        { "osc", true, 0, "pitch", Port::Kind::Cv },        { "osc", false, 2, "modosc", Port::Kind::Audio },
        { "env", true, 4, "attack1", Port::Kind::Cv },      { "env", false, 3, "env4", Port::Kind::Cv },
        { "mm", true, 4, "in3", Port::Kind::Audio },        { "mm", false, 1, "out2", Port::Kind::Cv },
        { "seq", false, 3, "pulseB", Port::Kind::Pulse },   { "out", true, 11, "pan4", Port::Kind::Cv },
        { "pdx", true, 5, "FM / scan A", Port::Kind::Audio }, { "pdx", true, 7, "sync", Port::Kind::Pulse },
    };
    for (const auto& j : pinned)
    {
        // ports() holds an input list and an output list, each indexed by jack number from 0.
        const auto& table = zorlin::findModuleType (j.type)->ports();
        const auto& list = j.input ? table.inputs : table.outputs;
        // Checked before indexing, so a short list fails the case instead of reading past the
        // vector.
        ASSERT_LT ((size_t) j.index, list.size()) << j.type;
        EXPECT_EQ (list[(size_t) j.index].name, j.name) << j.type;
        EXPECT_EQ (list[(size_t) j.index].kind, j.kind) << j.type << " " << j.name;
    }
    EXPECT_TRUE (zorlin::findModuleType ("out")->ports().outputs.empty()) << "the Bridge feeds the device, not jacks";
}

TEST (ModuleRegistry, FactoryFollowsTheClockTempoWhereTheModuleDoes)
{
    testing_support::ParameterHost host;
    zorlin::ConnectionSignals signals;
    const auto* env = zorlin::findModuleType ("env");

    // make takes the parameter state and an optional signals block, plus the instance key to
    // build.
    auto withSignals = env->make ({ host.state, &signals }, "envB");
    auto without = env->make ({ host.state, nullptr }, "envB");
    // The cast relies on env's factory building a ThrusterArray. Given signals, its tempoRatio
    // points at the signals block's own ratio.
    EXPECT_EQ (static_cast<zorlin::ThrusterArray&> (*withSignals).tempoRatio, &signals.tempoRatio);
    EXPECT_EQ (static_cast<zorlin::ThrusterArray&> (*without).tempoRatio, nullptr) << "a null ratio counts as 1";

    EXPECT_EQ (zorlin::findModuleType ("midi")->make ({ host.state, nullptr }, "midi"), nullptr)
        << "the translator cannot exist without its signals block";
}

//==============================================================================
// Binding: every knob a module reads is its own, and a wrong one stops the
// program rather than reading a stand-in value.

TEST (ParamBinding, EveryModuleBindsEachOfItsKnobsToTheTreesOwnValue)
{
    // Created before the processor, whose modules bind their knobs while it is built, so those
    // bindings are in its entries.
    zorlin::ParamBinding::Log log;
    ZorlinProcessor processor;

    std::map<juce::String, std::set<juce::String>> byModule;
    std::set<juce::String> all;
    for (const auto& e : log.entries)
    {
        // Each binding must hold the tree's own raw value pointer for that id.
        EXPECT_EQ (e.value, processor.apvts.getRawParameterValue (e.id)) << e.id;
        byModule[e.key].insert (e.id);
        all.insert (e.id);
    }
    // all holds distinct ids. Matching the parameter count means no parameter goes unbound.
    // Matching the entry count means no id was bound twice.
    EXPECT_EQ (all.size(), (size_t) processor.getParameters().size()) << "every parameter of the layout is read by a module";
    EXPECT_EQ (log.entries.size(), all.size()) << "and by one binding only";

    for (auto& type : zorlin::moduleTypes())
    {
        for (int i = 0; i < type.instances; ++i)
        {
            const auto ids = type.parameterIds (i);
            const std::set<juce::String> expected (ids.begin(), ids.end());
            // operator[] inserts an empty set for a key that bound nothing, so such a module fails
            // against its non-empty expected set.
            EXPECT_EQ (byModule[type.instanceKey (i)], expected) << type.instanceKey (i);
        }
    }
}

namespace
{
    // A type that exists only here: Thruster Array keys and ids, but two
    // channels, a table without "decay" and with a misspelt "mdoe".
    const zorlin::ParamTable& testTable()
    {
        // The type below reaches these tables through function pointers, so each function returns
        // a static built once.
        static const zorlin::ParamTable table {
            zorlin::ParamSpec::floating ("attack", "Attack", 0.0005f, 10.0f, 0.003f),
            zorlin::ParamSpec::choice ("mdoe", "Mode", { "One", "Two" }, 0),
        };
        return table;
    }

    const zorlin::PortTable& noPorts()
    {
        static const zorlin::PortTable none;
        return none;
    }

    // Keyed env, so its bindings form ids the host tree already holds, such as envA1.attack and
    // envA2.attack, while it stays a separate object from the registered env type.
    const ModuleType testType { "env", "Test ", 1, ModuleType::KeyStyle::Lettered, 2, ModuleType::ChannelStyle::Attached,
                                1, { 2 }, &testTable, &noPorts, nullptr, &typeid (void) };
} // namespace

TEST (ParamBinding, BindsAValidRowOfAnUnregisteredTable)
{
    testing_support::ParameterHost host;
    zorlin::ParamBinding::Log log;
    // A binding for instance envA of testType; each call joins key, channel and row name into an
    // id.
    zorlin::ParamBinding bind (host.state, testType, "envA");

    // Row attack on channel 2 forms envA2.attack, so the returned pointer must be the tree's value
    // for that id.
    EXPECT_EQ (bind ("attack", 2), host.state.getRawParameterValue ("envA2.attack"));
    // Exactly one entry, because only one binding was made while this log existed.
    ASSERT_EQ (log.entries.size(), 1u);
    EXPECT_EQ (log.entries[0].id, "envA2.attack");
}

TEST (ParamBindingDeathTest, AWrongIdStopsTheProgramInEveryBuild)
{
    // The threadsafe style runs each death statement in a fresh run of the test binary, so the
    // host is rebuilt there rather than forked mid-run.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    testing_support::ParameterHost host;

    struct Case
    {
        const char* what;
        std::function<void (zorlin::ParamBinding&)> bind;
        const char* message;
    };
    // Each case binds through a fresh ParamBinding, and the message is a regular expression
    // matched against what the dying process writes. An omitted channel counts as 0, outside 1 to
    // 2. mdoe passes the table but not the tree.
    const Case cases[] {
        { "a row the table lacks, though the tree has envA1.decay", [] (auto& b) { b ("decay", 1); },
          "its table has no parameter \"decay\"" },
        { "a channel past the type's two", [] (auto& b) { b ("attack", 3); }, "has channels 1 to 2, not 3" },
        { "a channelled row without its channel", [] (auto& b) { b ("attack"); }, "has channels 1 to 2, not 0" },
        { "a series number on a plain row", [] (auto& b) { b.member ("attack", 1, 1); }, "\"attack\" is not a series" },
        { "a misspelt row the tree does not have", [] (auto& b) { b ("mdoe", 1); }, "the parameter tree has no envA1.mdoe" },
    };
    for (const auto& c : cases)
        EXPECT_DEATH (
            {
                zorlin::ParamBinding binding (host.state, testType, "envA");
                c.bind (binding);
            },
            c.message)
            << c.what;

    // A registered module built with a key of another type, or of no type.
    EXPECT_DEATH ({ zorlin::WaveformReactor wrongType (host.state, "envA"); }, "envA.*belongs to the type \"env\"");
    // osc25 is one past osc24, the last oscillator, so no pool holds it.
    EXPECT_DEATH ({ zorlin::WaveformReactor pastPool (host.state, "osc25"); }, "osc25.*no module type has this instance key");
}
