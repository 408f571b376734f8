/*
 * Plans extra wiring for a roll. The constructor picks the candidate modules from the placements
 * and copies the draft's cables. plan() then branches idle audio modules into the sound and
 * collects ready control outputs and useful control inputs. It then wakes sources that are already
 * patched and fills empty control inputs up to a density quota. When every module takes part, it
 * gives each unconnected module one control cable, and finally it stacks extra cables onto some
 * inputs. Every test reads the local `cables` copy, and add() keeps that copy in step with the
 * draft, so each choice sees the cables made before it. expand() runs the plan, and only the
 * live-patch constructor also applies the draft.
 */
#include "generator/RepatchRouting.h"

#include "engine/DraftCables.h"
#include "generator/GuardedKnobs.h"
#include "modules/MemoryCore.h"

#include <cmath>

namespace zorlin::repatch
{
namespace
{
    // A null port counts as neither audio nor pulse, so a port number out of range fails both
    // tests.
    bool isAudio (const Port* port) { return port != nullptr && port->kind == Port::Kind::Audio; }
    bool isPulse (const Port* port) { return port != nullptr && port->kind == Port::Kind::Pulse; }

    // std::round rounds halves away from zero, so a quota of 1.5 becomes 2 and 0.4 becomes 0.
    int rounded (double x) { return (int) std::round (x); }

    // Remainder of truncating division, as the channel table reads it.
    int truncMod (int a, int b) { return a % b; }
} // namespace

// Hands the object's own knobs, and through them its own draft, to the main constructor, so every
// cable and knob lands in ownDraft; appliesItself makes expand() apply that draft when the plan is
// done.
Routing::Routing (ZorlinProcessor& p, juce::Random& r, const ZorlinProcessor::Placements& placements,
                  float densityIn, float stackIn, float melodicChanceIn, bool everyModuleIn, bool useMidi,
                  bool useReverb, bool useDelay, const KnobLocks& lockedIds, bool directedIn)
    : Routing (p, ownKnobs, r, placements, densityIn, stackIn, melodicChanceIn, everyModuleIn, useMidi, useReverb,
               useDelay, lockedIds, directedIn)
{
    appliesItself = true;
}

// Only density is clamped to 0..1; stack and melodicChance are used as given in the thresholds and
// products below.
Routing::Routing (ZorlinProcessor& p, DraftKnobs& k, juce::Random& r, const ZorlinProcessor::Placements& placements,
                  float densityIn, float stackIn, float melodicChanceIn, bool everyModuleIn, bool useMidi,
                  bool useReverb, bool useDelay, const KnobLocks& lockedIds, bool directedIn)
    : processor (p),
      ownKnobs (p, ownDraft),
      knobs (k),
      draft (k.draft()),
      random (r),
      density (juce::jlimit (0.0f, 1.0f, densityIn)),
      stack (stackIn),
      melodicChance (melodicChanceIn),
      everyModule (everyModuleIn),
      directed (directedIn),
      locks (lockedIds)
{
    // A snapshot of the draft's cables when the plan starts; after this it grows only through
    // add().
    cables = DraftCables (processor, draft).list();

    // Candidates keep the placements' iteration order, and that order fixes the sequence of random
    // draws in plan().
    for (const auto& [key, slot] : placements)
    {
        juce::ignoreUnused (slot);
        if (! useMidi && (key == "midi" || key.startsWith ("kbd")))
            continue;
        if (! useReverb && key.startsWith ("rev"))
            continue;
        if (! useDelay && key.startsWith ("dly"))
            continue;
        // The preset computer is the user's; the utility bays are patched
        // by a step of their own.
        if (key.startsWith ("prg") || key.startsWith ("mm"))
            continue;
        // A key the processor cannot resolve to a graph index (negative) is left out.
        const int index = processor.indexForKey (key);
        if (index >= 0)
            modules.push_back (index);
    }
}

//==============================================================================
const Port* Routing::inputPort (int module, int input) const
{
    // Null for an unknown module or an out-of-range port, and callers treat that as "no such
    // jack".
    const auto* m = processor.graph.getModule (module);
    return m != nullptr && input >= 0 && input < (int) m->inputs.size() ? &m->inputs[(size_t) input] : nullptr;
}

const Port* Routing::outputPort (int module, int output) const
{
    const auto* m = processor.graph.getModule (module);
    return m != nullptr && output >= 0 && output < (int) m->outputs.size() ? &m->outputs[(size_t) output] : nullptr;
}

// A prefix test on the module's key, so a short prefix matches every key that starts with it.
bool Routing::type (int module, const char* prefix) const
{
    return processor.keyForIndex (module).startsWith (prefix);
}

// A module counts as connected when any cable touches it at either end; modules for which this is
// false are the idle ones that branchInto and the every-module pass pick up.
bool Routing::isEnd (int module) const
{
    for (const auto& c : cables)
        if (c.srcModule == module || c.dstModule == module)
            return true;
    return false;
}

int Routing::cablesInto (Jack target) const
{
    int n = 0;
    for (const auto& c : cables)
        n += c.dstModule == target.first && c.dstPort == target.second ? 1 : 0;
    return n;
}

int Routing::cablesFrom (Jack source) const
{
    int n = 0;
    for (const auto& c : cables)
        n += c.srcModule == source.first && c.srcPort == source.second ? 1 : 0;
    return n;
}

bool Routing::cabled (Jack source, Jack target) const
{
    for (const auto& c : cables)
        if (c.srcModule == source.first && c.srcPort == source.second && c.dstModule == target.first
            && c.dstPort == target.second)
            return true;
    return false;
}

bool Routing::inputFed (int module, int input) const
{
    return cablesInto ({ module, input }) > 0;
}

// Depth-first walk along cables from source module to destination module, ignoring port numbers;
// the visited set stops it from looping forever on a cycle.
bool Routing::reaches (int from, int to) const
{
    if (from == to)
        return true;

    std::vector<int> pending { from };
    std::set<int> visited;
    while (! pending.empty())
    {
        const int m = pending.back();
        pending.pop_back();
        if (m == to)
            return true;
        if (! visited.insert (m).second)
            continue;
        for (const auto& c : cables)
            if (c.srcModule == m)
                pending.push_back (c.dstModule);
    }
    return false;
}

// True when at least one cable ends on an audio input of the module.
bool Routing::audioFed (int module) const
{
    for (const auto& c : cables)
        if (c.dstModule == module && isAudio (inputPort (module, c.dstPort)))
            return true;
    return false;
}

// Writes through the plan's knobs, so knob values go into the same draft as the cables.
void Routing::set (const juce::String& id, float value)
{
    guardedKnobs::write (knobs, id, value, locks);
}

//==============================================================================
bool Routing::add (Jack source, Jack target)
{
    // No self-patching, and no cable once the list has reached the graph's metered count.
    if (source.first == target.first || (int) cables.size() >= PatchGraph::meteredCables)
        return false;

    const auto* out = outputPort (source.first, source.second);
    const auto* in = inputPort (target.first, target.second);
    // Audio outputs go only to audio inputs, and control outputs only to control inputs (pulse and
    // other control kinds may mix); a pair that is already cabled is refused.
    if (out == nullptr || in == nullptr || isAudio (out) != isAudio (in) || cabled (source, target))
        return false;

    const Cable cable { source.first, source.second, target.first, target.second, -1 };
    // When the draft refuses the cable, the local list is left untouched, which keeps the two
    // lists alike.
    if (! DraftCables (processor, draft).add (cable))
        return false;

    cables.push_back (cable);
    return true;
}

// Leaves audio-versus-control to add(); this check only judges whether a control voltage suits the
// input.
bool Routing::compatible (Jack source, Jack target) const
{
    if (source.first == target.first)
        return false;

    const auto* in = inputPort (target.first, target.second);
    const auto* out = outputPort (source.first, source.second);
    if (in == nullptr || out == nullptr)
        return false;

    // Pitch inputs take only pitch-like voltages.
    if (in->name.startsWith ("pitch"))
        return out->name.startsWith ("pitch") || out->name == "cvA" || out->name == "cvB" || out->name == "cv";

    // Any non-pulse, non-pitch input accepts any source.
    if (! isPulse (in))
        return true;

    // A pulse input takes pulse outputs, or any output of an "env" module. If the target already
    // reaches the source, a new cable from source to target would close a cycle, so it is refused.
    if (! isPulse (out) && ! type (source.first, "env"))
        return false;
    // A trigger never closes a loop.
    return ! reaches (target.first, source.first);
}

//==============================================================================
bool Routing::branchInto (int module)
{
    const auto* m = processor.graph.getModule (module);
    // The output module, "pdx", delay and reverb modules are never branched into, nor is a module
    // without inputs.
    if (m == nullptr || module == processor.outIndex || type (module, "pdx") || type (module, "dly")
        || type (module, "rev") || m->inputs.empty())
        return false;

    std::vector<int> freeInputs;
    // Only the first input of an "spc" module is offered.
    const int inputsConsidered = type (module, "spc") ? 1 : (int) m->inputs.size();
    for (int i = 0; i < inputsConsidered; ++i)
        if (isAudio (&m->inputs[(size_t) i]) && ! inputFed (module, i))
            freeInputs.push_back (i);
    if (freeInputs.empty())
        return false;

    // Live signals come only from other connected modules that are not downstream of this one, so
    // a branch never feeds a module's output back into itself.
    std::vector<Jack> live;
    for (const int f : modules)
    {
        if (f == module || ! isEnd (f) || reaches (module, f))
            continue;
        const auto* fm = processor.graph.getModule (f);
        if (fm == nullptr)
            continue;

        // For a channelled module, output o carries sound only while input o is fed. A signal
        // source always carries sound, and any other module needs some audio input fed.
        const bool channelled = type (f, "lpg") || type (f, "flt") || type (f, "cas") || type (f, "dly");
        const bool source = fm->inputs.empty() || type (f, "osc") || type (f, "tws") || type (f, "atl")
                            || type (f, "pdx") || type (f, "sou");
        for (int o = 0; o < (int) fm->outputs.size(); ++o)
        {
            if (! isAudio (&fm->outputs[(size_t) o]))
                continue;
            const bool carries = channelled ? inputFed (f, o) : (source || audioFed (f));
            if (carries)
                live.push_back ({ f, o });
        }
    }
    if (live.empty())
        return false;

    // Both lists are shuffled and their fronts taken. The draws happen even if a later check
    // returns false, so the draw sequence does not depend on that check.
    shuffle (freeInputs);
    shuffle (live);

    std::vector<int> audioOutputs;
    for (int o = 0; o < (int) m->outputs.size(); ++o)
        if (isAudio (&m->outputs[(size_t) o]))
            audioOutputs.push_back (o);
    if (audioOutputs.empty())
        return false;

    const int input = freeInputs.front();
    // A channel module answers each input on the output of the same number.
    const bool perChannel = type (module, "lpg") || type (module, "flt") || type (module, "cas");
    // A draw for the output is made only when the module is not per-channel; per-channel modules
    // reuse the input number.
    const int output = perChannel ? input : audioOutputs[(size_t) random.nextInt ((int) audioOutputs.size())];

    // The branch fails only if the input cable is refused; the output cable's result is not
    // checked.
    if (! add (live.front(), { module, input }))
        return false;

    // Sets the level knob of the fed channel, numbered from 1: input 2 gives "<key>3.level".
    if (type (module, "lpg"))
        set (processor.keyForIndex (module) + juce::String (input + 1) + ".level", 5.5f);

    // Sends the output to one of the output module's first four inputs, chosen by a draw.
    add ({ module, output }, { processor.outIndex, random.nextInt (4) });
    ++branches;
    return true;
}

//==============================================================================
bool Routing::controlSourceReady (int module, int output) const
{
    // A mixer's control outputs are ready only while some audio reaches it.
    if (type (module, "mix"))
        return audioFed (module);

    // A loop recorder is ready only while its play or rec knob is at least 0.5. Its output 2 then
    // always qualifies, and the other outputs need the recorder to hold a note.
    if (type (module, "loop"))
    {
        auto& p = processor;
        const auto key = p.keyForIndex (module);
        const bool running = guardedKnobs::read (knobs, key + ".play", 0.0f) >= 0.5f
                             || guardedKnobs::read (knobs, key + ".rec", 0.0f) >= 0.5f;
        if (! running)
            return false;
        if (output == 2)
            return true;

        const auto* loop = dynamic_cast<const MemoryCore*> (p.graph.getModule (module));
        return loop != nullptr && loop->holdsNote();
    }

    return true;
}

bool Routing::usefulControlInput (int module, int input) const
{
    // Input 4 of an "atl" module and input 2 of a loop recorder are never modulation targets.
    if ((type (module, "atl") && input == 4) || (type (module, "loop") && input == 2))
        return false;

    const auto* in = inputPort (module, input);
    if (in == nullptr)
        return false;

    // A directed roll keeps pulse, pitch and fm inputs, input 1 of "rot" and the envelope inputs
    // above 3 out of the modulation targets.
    if (directed)
    {
        const auto name = in->name.toLowerCase();
        if (isPulse (in) || name.startsWith ("pitch") || name.contains ("pitch") || name.contains ("fm")
            || (type (module, "rot") && input == 1) || (type (module, "env") && input > 3))
            return false;
    }

    // Control inputs of a channel are worth a cable only while its audio
    // input is fed.
    int channel = -1;
    // Maps the control input to the audio input it shapes, using truncating remainders. For
    // example, "out" input 6 gives (6-4)%4 = 2, "cas" input 3 gives 1, "lpg" input 5 gives 1 and
    // "flt" input 4 gives 1.
    if (type (module, "out") || type (module, "rtr"))
        channel = truncMod (input - 4, 4);
    else if (type (module, "lpg"))
        channel = input - 4;
    else if (type (module, "flt"))
        channel = input - 3;
    else if (type (module, "cas"))
        channel = truncMod (input, 2);
    else if (type (module, "dly"))
        channel = input - 2;
    else if (type (module, "mix"))
        channel = input - 6;
    else if (type (module, "osc") || type (module, "tws") || type (module, "atl") || type (module, "pdx")
             || type (module, "shf") || type (module, "spc"))
        return isEnd (module);
    else
        return true;

    // A negative channel matches no cable, so such an input is never useful.
    return inputFed (module, channel);
}

//==============================================================================
void Routing::wakeSource (Jack source)
{
    // The woken set makes waking happen once per source, even though modulate() can call back into
    // here.
    if (! woken.insert (source).second)
        return;

    const auto [module, output] = source;
    const auto key = processor.keyForIndex (module);
    // Only envelope channels 0-3 with no cable on the trigger input of the same number are set to
    // cycle.
    if (type (module, "env") && output >= 0 && output <= 3)
    {
        if (inputFed (module, output))
            return;
        // Nothing triggers it: it cycles by itself.
        const auto channel = key + juce::String (output + 1);
        // Mode 2 makes the channel cycle, and attack and decay are clamped to a usable span: a
        // stored attack of 0 becomes 0.02 and a decay of 5 becomes 3.0.
        set (channel + ".mode", 2.0f);
        set (channel + ".attack", juce::jlimit (0.02f, 1.5f, guardedKnobs::read (knobs, channel + ".attack", 0.0f)));
        set (channel + ".decay", juce::jlimit (0.08f, 3.0f, guardedKnobs::read (knobs, channel + ".decay", 0.0f)));
    }
    else if (type (module, "sou") && output >= 5 && output <= 7)
    {
        // A held random voltage changes only on a pulse at its clock input.
        modulate ({ module, output - 3 }, false);
    }
}

bool Routing::modulate (Jack target, bool stacking)
{
    // A plain call fills only empty inputs; a stacking call allows 2 cables, or 3 when stack
    // exceeds 0.7.
    const int limit = stacking ? (stack > 0.7f ? 3 : 2) : 1;
    if (cablesInto (target) >= limit)
        return false;

    const auto* in = inputPort (target.first, target.second);
    if (in == nullptr)
        return false;

    bool found = false;
    Jack best;
    float bestScore = -1.0f;
    for (const auto& s : controlSources)
    {
        if (! compatible (s, target) || cabled (s, target))
            continue;

        const auto* out = outputPort (s.first, s.second);
        const int m = cablesFrom (s);
        // One draw per compatible candidate, in controlSources order, so the number of draws
        // depends on how many candidates pass.
        const float r = random.nextFloat();
        // An unused source gets a 1.5 bonus and used ones lose 0.1 per cable. With r = 0.4, an
        // unused source of the input's kind scores 0.4+1.5+0.75 = 2.65. A source used twice scores
        // 0.2, plus 2 when stacking and 1.5 more if its kind differs from a cable already on the
        // input.
        float score = r + (m == 0 ? 1.5f : 0.0f) - 0.1f * (float) m;
        if (stacking)
        {
            if (m > 0)
                score += 2.0f;
            for (const auto& c : cables)
            {
                if (c.dstModule != target.first || c.dstPort != target.second)
                    continue;
                const auto* other = outputPort (c.srcModule, c.srcPort);
                if (other != nullptr && out != nullptr && other->kind != out->kind)
                {
                    score += 1.5f;
                    break;
                }
            }
        }
        if (out != nullptr && out->kind == in->kind)
            score += 0.75f;

        // A strict comparison, so on a tie the earlier source in the list wins.
        if (score > bestScore)
        {
            bestScore = score;
            best = s;
            found = true;
        }
    }

    if (! found || ! add (best, target))
        return false;

    // The chosen source is woken only after its cable is made.
    wakeSource (best);

    if (type (target.first, "env") && target.second >= 0 && target.second <= 3)
    {
        // A triggered envelope plays its shape once per pulse; a cycling one
        // keeps cycling.
        const auto channel = processor.keyForIndex (target.first) + juce::String (target.second + 1);
        const float mode = guardedKnobs::read (knobs, channel + ".mode", 0.0f);
        // Any envelope mode below 1.5 is forced to 0 with an attack of at most 0.2; mode 2, as set
        // by wakeSource, is left cycling.
        if (mode < 1.5f)
        {
            set (channel + ".mode", 0.0f);
            set (channel + ".attack", juce::jmin (guardedKnobs::read (knobs, channel + ".attack", 0.2f), 0.2f));
        }
    }
    return true;
}

//==============================================================================
int Routing::expand()
{
    // The plan's cables and knobs are already in the draft; only the live-patch form applies them
    // here.
    const auto made = plan();
    if (appliesItself)
        processor.apply (draft);
    return made;
}

int Routing::plan()
{
    // Branching works on a shuffled copy, while the later passes walk `modules` in placement
    // order.
    auto order = modules;
    shuffle (order);

    // Idle modules join the sound.
    for (const int m : order)
        if (! isEnd (m) && (everyModule || random.nextFloat() < density * 0.5f))
            branchInto (m);

    // A few more branches, at most one per round.
    const int rounds = rounded (density * 3.0);
    for (int k = 0; k < rounds; ++k)
    {
        shuffle (order);
        for (const int m : order)
            if (branchInto (m))
                break;
    }

    // Sources and targets are collected after branching, so readiness and usefulness see the new
    // audio cables.
    for (const int m : modules)
    {
        const auto* module = processor.graph.getModule (m);
        if (module == nullptr)
            continue;
        for (int o = 0; o < (int) module->outputs.size(); ++o)
            if (! isAudio (&module->outputs[(size_t) o]) && controlSourceReady (m, o))
                controlSources.push_back ({ m, o });
        const bool oscillator = type (m, "osc") || type (m, "tws");
        for (int i = 0; i < (int) module->inputs.size(); ++i)
        {
            const auto& in = module->inputs[(size_t) i];
            if (isAudio (&in) || ! usefulControlInput (m, i))
                continue;
            // An oscillator's pitch input is kept as a target with chance melodicChance, and the
            // draw is made only for those inputs.
            if (oscillator && in.name.startsWith ("pitch") && ! (random.nextFloat() < melodicChance))
                continue;
            controlTargets.push_back ({ m, i });
        }
    }

    // What is already patched is kept alive too.
    const auto patched = cables;
    for (const auto& c : patched)
        if (! isAudio (outputPort (c.srcModule, c.srcPort)))
            wakeSource ({ c.srcModule, c.srcPort });

    shuffle (controlTargets);

    if (! controlTargets.empty())
    {
        // Ten targets at density 0.6 give round(4.8) = 5 new cables, and each goes only into an
        // empty input.
        const int quota = rounded ((double) controlTargets.size() * 0.8 * density);
        int added = 0;
        for (const auto& t : controlTargets)
        {
            if (added >= quota)
                break;
            if (cablesInto (t) == 0 && modulate (t, false))
                ++added;
        }
    }

    // When every module takes part, each module still unconnected gets one of its own control
    // outputs patched into the first compatible empty target.
    if (everyModule)
    {
        for (const int u : modules)
        {
            if (isEnd (u))
                continue;
            bool done = false;
            for (size_t s = 0; s < controlSources.size() && ! done; ++s)
            {
                const auto source = controlSources[s];
                if (source.first != u)
                    continue;
                for (const auto& t : controlTargets)
                {
                    if (compatible (source, t) && cablesInto (t) == 0 && add (source, t))
                    {
                        wakeSource (source);
                        done = true;
                        break;
                    }
                }
            }
        }
    }

    // The stacking quota uses at most 20 jacks: 20 at stack 0.5 and density 0.6 gives round(6.0) =
    // 6 cables.
    const int n = juce::jmin (20, (int) (controlSources.size() + controlTargets.size()));
    int quota = rounded ((double) n * stack * density);
    // Pass 1 always runs while the quota is positive; a second pass runs only when stack exceeds
    // 0.7, and it may reach inputs that already hold two cables.
    for (int pass = 1; quota > 0 && (pass == 1 || (pass == 2 && stack > 0.7f)); ++pass)
    {
        shuffle (controlTargets);
        for (const auto& t : controlTargets)
        {
            if (quota < 1)
                break;
            const auto* in = inputPort (t.first, t.second);
            // Pulse and pitch inputs never get stacked cables.
            if (in == nullptr || isPulse (in) || in->name.startsWith ("pitch") || cablesInto (t) > pass)
                continue;
            if (modulate (t, true))
                --quota;
        }
    }

    // Counts only successful branches from branchInto; control cables are not included.
    return branches;
}

} // namespace zorlin::repatch
