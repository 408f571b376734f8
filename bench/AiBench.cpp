// The assistant's work on a full rack: the 24-second preview render of a
// candidate (which the AI job runs once or twice per request, and which
// must run at least 6x faster than real time on one core), the prompt of an
// edit, and building a large candidate.

#include "ai/Candidate.h"
#include "ai/Prompt.h"
#include "ai/Render.h"
#include "engine/PluginProcessor.h"
#include "generator/Morpher.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
// A full 24-slot case, row by row: a clocked sequence playing oscillators,
// a macro and a table voice, a folded digital voice through the filter bank,
// noise, a cycling envelope, filters, a mixer, delay into reverb.
const char* const fullRack =
    "midi@0,penA@1,seq@2,osc1@4,osc2@5,"
    "envA@6,lpgA@7,fltA@8,atlA@9,pdxA@10,"
    "twsA@12,mixA@13,dlyA@14,revA@15,spcA@16,"
    "souA@18,mmA@19,casA@20,shfA@21,envB@22,out@23";

// One cable of the full rack, named by module key and port name. portOf turns each name into an
// index, and a name it cannot find stops the bench.
struct Wire
{
    const char *from, *output, *to, *input;
};

// 34 cables. buildFullRack needs the graph to accept every one of them, so a port renamed on any
// module ends the run at the commit check.
const Wire wires[] {
    { "penA", "tick", "seq", "clkA" },
    { "seq", "cvA", "osc1", "pitch" }, { "seq", "cvA", "osc2", "pitch" }, { "seq", "cvA", "atlA", "pitch" },
    { "seq", "cvA", "pdxA", "pitch" }, { "seq", "cvA", "twsA", "pitch" },
    { "seq", "pulseA", "envA", "trig1" }, { "seq", "pulseA", "envA", "trig2" }, { "seq", "pulseA", "atlA", "trigger" },
    { "envA", "env1", "lpgA", "cv1" }, { "envA", "env2", "lpgA", "cv2" }, { "envB", "env1", "lpgA", "cv3" },
    { "osc1", "final", "lpgA", "in1" }, { "osc2", "final", "lpgA", "in2" }, { "souA", "pink", "lpgA", "in3" },
    { "lpgA", "out1", "fltA", "in1" }, { "fltA", "out1", "mixA", "in1" },
    { "lpgA", "out2", "casA", "inA" }, { "casA", "outA", "mixA", "in2" },
    { "atlA", "out", "mixA", "in3" },
    { "pdxA", "final", "shfA", "in" }, { "shfA", "up", "mixA", "in4" },
    { "twsA", "final", "spcA", "in" }, { "spcA", "all", "mixA", "in5" },
    { "lpgA", "out3", "mixA", "in6" },
    { "mixA", "outL", "out", "in1" }, { "mixA", "outR", "out", "in2" },
    { "mixA", "outL", "dlyA", "inA" }, { "dlyA", "outA", "revA", "inL" }, { "dlyA", "outB", "revA", "inR" },
    { "revA", "outL", "out", "in3" }, { "revA", "outR", "out", "in4" },
    { "souA", "fluct1", "mmA", "in1" }, { "mmA", "out1", "fltA", "cv1" },
};

// Prints the reason and exits with status 1. A rack that could not be built as listed is never
// timed as if it had been.
[[noreturn]] void broken (const juce::String& why)
{
    std::fprintf (stderr, "AiBench: %s\n", why.toRawUTF8());
    std::exit (1);
}

// Linear search that returns the index of the first port with that name. When nothing matches,
// broken never returns, so the function needs no return at its end.
int portOf (const std::vector<zorlin::Port>& ports, const juce::String& name, const juce::String& key)
{
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].name == name)
            return (int) i;
    broken ("no port " + name + " on " + key);
}

// `value` is in the parameter's own units and goes through its range to 0..1. For example, a gain
// of 6 becomes whatever normalised position its range gives 6.
void set (ZorlinProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    if (parameter == nullptr)
        broken ("no parameter " + id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The rack as a patch, loaded into `p` the way a file or a roll leaves it.
void buildFullRack (ZorlinProcessor& p)
{
    // The case size and the cabinet's module list go into the state before any key is looked up,
    // so indexForKey below runs on the placed rack.
    p.setCaseSize (24);
    p.apvts.state.getChildWithName ("CABINET").setProperty ("modules", fullRack, nullptr);
    p.refreshPlacedHints();

    std::vector<zorlin::Cable> cables;
    for (const auto& w : wires)
    {
        const auto src = p.indexForKey (w.from), dst = p.indexForKey (w.to);
        // The fifth field counts 0 to 5 over and over, in the order the cables are listed.
        cables.push_back ({ src, portOf (p.graph.getModule (src)->outputs, w.output, w.from), dst,
                            portOf (p.graph.getModule (dst)->inputs, w.input, w.to), (int) cables.size() % 6 });
    }
    // commit returns how many cables it accepted; anything short of all of them is fatal.
    if (p.graph.commit (cables) != (int) cables.size())
        broken ("a cable of the full rack was refused");
    // Puts the committed cables into the state as well, so the processor carries them like a patch
    // loaded from a file.
    p.writeCablesToState();

    set (p, "penA.run", 1.0f);
    set (p, "penA.rate", 4.0f);
    set (p, "seqA.run", 1.0f);
    set (p, "envB1.mode", 2.0f);
    set (p, "dlyA.mix", 1.0f);
    set (p, "revA.mix", 1.0f);
    set (p, "out.master", 6.0f);
}

void BM_RenderFullRack (benchmark::State& state)
{
    ZorlinProcessor p;
    buildFullRack (p);
    p.morpher.reset();

    double seconds = 0.0;
    zorlin::ai::RenderResult last;
    for (auto _ : state)
    {
        // Only the render call is timed, not the rack building or the counters.
        const auto start = std::chrono::steady_clock::now();
        last = zorlin::ai::render (p, false, {});
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    const auto perRender = seconds / (double) state.iterations();
    state.counters["s/render"] = perRender;
    // Render speed against real time: the preview is 24 seconds of audio, so 2 s per render gives
    // 12x, twice the required 6x.
    state.counters["x realtime"] = 24.0 / perRender;
    state.counters["peak"] = last.peak;
    state.counters["rms"] = last.rms;
    // A render counts as passed when it left no message. Peak, rms and this flag all come from the
    // last iteration.
    state.counters["passed"] = last.message.isEmpty() ? 1.0 : 0.0;
}
// A fixed three iterations, since each run is a whole 24-second render.
BENCHMARK (BM_RenderFullRack)->Unit (benchmark::kSecond)->Iterations (3);

void BM_PromptEditFullRack (benchmark::State& state)
{
    ZorlinProcessor p;
    buildFullRack (p);
    size_t length = 0;
    for (auto _ : state)
        length = (size_t) zorlin::ai::makePrompt (p, "Make the delay darker and the sequence sparser.", false, false).length();
    state.counters["characters"] = (double) length;
}
BENCHMARK (BM_PromptEditFullRack)->Unit (benchmark::kMillisecond);

// A new rack of 23 slots with 512 knob rows and 256 cables, the most a
// reply may ask of the builder; five sequencers hold most of the knobs.
juce::var largestReply (ZorlinProcessor& p)
{
    auto compact = [] (std::initializer_list<juce::var> values) { return zorlin::ai::row (values); };

    // 18 module keys. The same list also filters parameters and pairs up cables below.
    const juce::StringArray placed { "seq", "seq2", "seq3", "seq4", "seq5", "osc1", "osc2", "osc3", "osc4", "osc5", "osc6",
                                     "envA", "envB", "envC", "envD", "lpgA", "lpgB", "out" };
    juce::Array<juce::var> modules;
    for (const auto& key : placed)
        modules.add (compact ({ key, -2 }));

    juce::Array<juce::var> parameters;
    for (auto* param : p.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // After 512 rows nothing more is added, but the loop still walks every parameter.
        if (ranged == nullptr || parameters.size() == 512)
            continue;
        const auto id = ranged->getParameterID();
        // Only knobs of placed modules, and not ids starting with "prg"; each row holds the knob's
        // default value in its own units.
        if (placed.contains (p.ownerKeyForParam (id)) && ! id.startsWith ("prg"))
            parameters.add (compact ({ id, (double) ranged->convertFrom0to1 (ranged->getDefaultValue()) }));
    }

    juce::Array<juce::var> cables;
    // Tries every ordered pair of placed modules, and every output against every input on them,
    // keeping valid cables until there are 256.
    for (const auto& from : placed)
        for (const auto& to : placed)
        {
            const auto src = p.indexForKey (from), dst = p.indexForKey (to);
            const auto& outs = p.graph.getModule (src)->outputs;
            const auto& ins = p.graph.getModule (dst)->inputs;
            for (int o = 0; o < (int) outs.size(); ++o)
                for (int i = 0; i < (int) ins.size(); ++i)
                    if (cables.size() < 256 && p.graph.isValidCable ({ src, o, dst, i, 0 }))
                        cables.add (compact ({ from, o, to, i, cables.size() % 6 }));
        }
    // Both tables must be exactly full. Otherwise the message gives the counts reached, for
    // example 480 knobs when the placed modules own fewer than 512.
    if (parameters.size() != 512 || cables.size() != 256)
        broken ("the largest reply could not be made: " + juce::String (parameters.size()) + " knobs, " + juce::String (cables.size()) + " cables");

    auto reply = juce::var (new juce::DynamicObject());
    auto* object = reply.getDynamicObject();
    object->setProperty ("name", "Largest");
    object->setProperty ("summary", "Every table full.");
    object->setProperty ("basePreset", -2);
    object->setProperty ("caseSize", 0);
    object->setProperty ("modules", modules);
    object->setProperty ("parameters", parameters);
    object->setProperty ("removeCables", juce::Array<juce::var>());
    object->setProperty ("addCables", cables);
    object->setProperty ("theme", -1);
    object->setProperty ("cableTheme", -1);
    object->setProperty ("midiRequired", false);
    return reply;
}

void BM_BuildLargestCandidate (benchmark::State& state)
{
    // `live` supplies the starting patch; each candidate is built into `offline`.
    ZorlinProcessor live, offline;
    buildFullRack (live);
    const auto before = live.createPatchXml();
    juce::var expanded;
    // The reply is expanded once, outside the loop, so only buildCandidate is timed.
    if (zorlin::ai::expandResponse (largestReply (live), expanded).failed())
        broken ("the largest reply does not expand");

    for (auto _ : state)
    {
        const auto result = zorlin::ai::buildCandidate (offline, *before, expanded, true, false);
        if (result.failed())
            broken ("the largest candidate failed: " + result.getErrorMessage());
    }
    // Counts the cables `offline` holds after the last build.
    state.counters["cables"] = (double) offline.getCables().size();
}
BENCHMARK (BM_BuildLargestCandidate)->Unit (benchmark::kMillisecond);
} // namespace
