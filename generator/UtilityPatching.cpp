/*
 * Rerolls every bay of each placed "mm" module inside a patch draft. snapshot records the bay
 * types before a roll; patch then gives each bay a different type, writes its two knobs through
 * the lock-aware writer and cables it. The draft overload surveys the draft's cables once,
 * gathering three things: audio feeds into the output module, control and trigger sources already
 * in use, and free timbre-like inputs. It then walks bays 1 to 4 of each "mm" placement. Control
 * bays drive a free timbre-like input; audio bays copy an existing output feed and, as a VCA, take
 * the envelope found by tracing that feed upstream.
 */
#include "generator/UtilityPatching.h"

#include "engine/PatchGraph.h"
#include "engine/DraftCables.h"
#include "generator/GuardedKnobs.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace zorlin::utilityPatching
{
namespace
{
    using Jack = std::pair<int, int>;

    // The numbers written to a bay's ".type" parameter: atten 0, slew 1, ar 2, vca 3, lfo 4. The
    // switch below treats anything it does not name, lfo included, as its default case.
    enum BayType : int { atten, slew, ar, vca, lfo };

    // A bay starts only with room for its three cables.
    constexpr int bayCableRoom = PatchGraph::meteredCables - 3;

    // Null when the module index is unknown or the port lies outside its output list, so callers
    // skip such cables instead of reading past the list.
    const Port* output (ZorlinProcessor& p, int module, int port)
    {
        const auto* m = p.graph.getModule (module);
        return m != nullptr && port >= 0 && port < (int) m->outputs.size() ? &m->outputs[(size_t) port] : nullptr;
    }

    // For modules with these prefixes the upstream trace follows only input o when it arrives at
    // output o.
    bool channelled (const juce::String& key)
    {
        return key.startsWith ("lpg") || key.startsWith ("flt") || key.startsWith ("cas") || key.startsWith ("dly");
    }

    // Upstream from an audio output to the envelope that opens the gate the
    // signal passes through, channel by channel through the channel modules.
    std::optional<Jack> findGateEnvelope (ZorlinProcessor& p, const DraftCables& sketch, Jack start)
    {
        // Depth-first search with an explicit stack; visited stops cycles in the cable graph from
        // looping forever, and the first envelope reached wins.
        std::vector<Jack> pending { start };
        std::vector<Jack> visited;
        while (! pending.empty())
        {
            const auto at = pending.back();
            pending.pop_back();
            if (std::find (visited.begin(), visited.end(), at) != visited.end())
                continue;
            visited.push_back (at);

            const auto [m, o] = at;
            const auto key = p.keyForIndex (m);
            const auto cables = sketch.list();
            // Channel o of an lpg takes its gate on input o + 4, so an env cable there ends the
            // search. For example, lpg output 1 with an env feeding input 5 returns that env jack.
            if (key.startsWith ("lpg"))
                for (const auto& c : cables)
                    if (c.dstModule == m && c.dstPort == o + 4 && p.keyForIndex (c.srcModule).startsWith ("env"))
                        return Jack { c.srcModule, c.srcPort };

            // Otherwise every audio cable into the module is followed: from any input for ordinary
            // modules, only from input o for channelled ones. Control cables are never traced.
            const bool sameChannelOnly = channelled (key);
            for (const auto& c : cables)
            {
                const auto* src = output (p, c.srcModule, c.srcPort);
                if (c.dstModule == m && src != nullptr && src->kind == Port::Kind::Audio
                    && (! sameChannelOnly || c.dstPort == o))
                    pending.push_back ({ c.srcModule, c.srcPort });
            }
        }
        // No lpg on the way, or none with an env on its gate input; the audio bay then is not
        // offered vca.
        return std::nullopt;
    }

    bool hasRoom (const DraftCables& sketch, int most)
    {
        return sketch.size() <= most;
    }

    // One cable, only while the graph is below its metered count; a refusal
    // is no reason to stop.
    void connect (DraftCables& sketch, Jack from, Jack to)
    {
        // The bound meteredCables - 1 lets the sketch grow to exactly meteredCables and no
        // further.
        if (hasRoom (sketch, PatchGraph::meteredCables - 1))
            sketch.add ({ from.first, from.second, to.first, to.second, -1 });
    }

    bool timbreLike (const Port& in)
    {
        // Only CV inputs count, and only when their lower-cased name contains one of these words;
        // "cut" also matches longer names such as "cutoff".
        if (in.kind != Port::Kind::Cv)
            return false;
        const auto name = in.name.toLowerCase();
        for (const auto* word : { "timbre", "colour", "warp", "morph", "cut" })
            if (name.contains (word))
                return true;
        return false;
    }
} // namespace

Snapshot snapshot (ZorlinProcessor& processor)
{
    Snapshot types;
    // Reads four bays per "mm" placement. A bay whose parameter does not exist stays out of the
    // map, so patch has no old type to exclude for it.
    for (const auto& [key, slot] : processor.getPlacements())
    {
        juce::ignoreUnused (slot);
        if (! key.startsWith ("mm"))
            continue;
        for (int bay = 1; bay <= 4; ++bay)
        {
            const auto id = key + juce::String (bay) + ".type";
            if (const auto* value = processor.apvts.getRawParameterValue (id))
                types[id] = (int) value->load();
        }
    }
    return types;
}

int patch (ZorlinProcessor& p, juce::Random& random, const ZorlinProcessor::Placements& placements,
           const Snapshot& before, const KnobLocks& locks)
{
    // A private draft collects every bay's change and is applied once at the end, so the live
    // patch sees them together.
    PatchDraft draft;
    DraftKnobs knobs (p, draft);
    const int added = patch (p, knobs, random, placements, before, locks);
    p.apply (draft);
    return added;
}

int patch (ZorlinProcessor& p, DraftKnobs& knobs, juce::Random& random, const ZorlinProcessor::Placements& placements,
           const Snapshot& before, const KnobLocks& locks)
{
    const auto write = [&knobs, &locks] (const juce::String& id, float value) { guardedKnobs::write (knobs, id, value, locks); };
    // The sketch works on the same draft as knobs, so cables and knob values land in one change.
    DraftCables sketch (p, knobs.draft());

    std::vector<Cable> outFeeds;
    std::vector<Jack> usedControls, usedTriggers;
    // One pass over existing cables. Audio into the output module from a non-mm source becomes a
    // feed to copy. Any other non-audio source, except midi, kbd and loop ones, is a control, and
    // pulse outputs and env outputs are triggers too. Each source jack is listed once.
    for (const auto& c : sketch.list())
    {
        const auto key = p.keyForIndex (c.srcModule);
        const auto* src = output (p, c.srcModule, c.srcPort);
        if (src == nullptr)
            continue;
        if (src->kind == Port::Kind::Audio)
        {
            // mm sources are left out, so a bay's earlier copy is never picked as a feed.
            if (c.dstModule == p.outIndex && ! key.startsWith ("mm"))
                outFeeds.push_back (c);
            continue;
        }
        if (key == "midi" || key.startsWith ("kbd") || key.startsWith ("loop"))
            continue;
        const Jack s { c.srcModule, c.srcPort };
        if (std::find (usedControls.begin(), usedControls.end(), s) == usedControls.end())
            usedControls.push_back (s);
        if ((src->kind == Port::Kind::Pulse || key.startsWith ("env"))
            && std::find (usedTriggers.begin(), usedTriggers.end(), s) == usedTriggers.end())
            usedTriggers.push_back (s);
    }

    // Inputs free before any bay is wired; each bay that takes one erases it, so no two bays drive
    // the same input.
    std::vector<Jack> freeTargets;
    {
        const auto cables = sketch.list();
        for (const auto& [key, slot] : placements)
        {
            juce::ignoreUnused (slot);
            const int m = p.indexForKey (key);
            const auto* module = p.graph.getModule (m);
            if (key.startsWith ("mm") || m < 0 || module == nullptr)
                continue;
            for (int i = 0; i < (int) module->inputs.size(); ++i)
            {
                const bool taken = std::any_of (cables.begin(), cables.end(), [m, i] (const Cable& c)
                                                { return c.dstModule == m && c.dstPort == i; });
                if (timbreLike (module->inputs[(size_t) i]) && ! taken)
                    freeTargets.push_back ({ m, i });
            }
        }
    }

    int added = 0;
    for (const auto& [key, slot] : placements)
    {
        juce::ignoreUnused (slot);
        const int module = p.indexForKey (key);
        if (! key.startsWith ("mm") || module < 0)
            continue;

        for (int bay = 1; bay <= 4; ++bay)
        {
            // Bays 1 and 2 are control bays, 3 and 4 audio. Jacks interleave: bay 3 takes input 4,
            // mod input 5 and output 2.
            const bool audio = bay >= 3;
            const auto id = key + juce::String (bay);
            const Jack in { module, 2 * (bay - 1) }, mod { module, 2 * (bay - 1) + 1 }, out { module, bay - 1 };

            std::optional<Cable> feed;
            std::optional<Jack> gate;
            // The feed and its gate are drawn before the type so vca can be offered only when a
            // gate exists. All draws come in this fixed order, so reordering them changes what a
            // given random state produces.
            if (audio && ! outFeeds.empty())
            {
                feed = outFeeds[(size_t) random.nextInt ((int) outFeeds.size())];
                gate = findGateEnvelope (p, sketch, { feed->srcModule, feed->srcPort });
            }

            std::vector<int> candidates;
            // atten and lfo are always offered. slew needs a control source, and vca and ar need a
            // trigger, because their wiring below draws from those lists.
            if (! audio)
            {
                candidates.push_back (atten);
                if (! usedControls.empty())
                    candidates.push_back (slew);
                if (! usedTriggers.empty())
                    candidates.push_back (vca);
                candidates.push_back (lfo);
                if (! usedTriggers.empty())
                    candidates.push_back (ar);
            }
            else
            {
                // Audio bays offer atten and slew, plus vca only when a gate envelope was found to
                // drive its mod input.
                candidates = { atten, slew };
                if (gate)
                    candidates.push_back (vca);
            }

            // Every roll visibly changes every bay.
            if (const auto was = before.find (id + ".type"); was != before.end())
                candidates.erase (std::remove (candidates.begin(), candidates.end(), was->second), candidates.end());

            // Removing the old type always leaves a candidate: control bays hold atten and lfo,
            // audio bays atten and slew. So nextInt never gets zero.
            const int type = candidates[(size_t) random.nextInt ((int) candidates.size())];
            write (id + ".type", (float) type);

            switch (type)
            {
                case atten:
                    // nextFloat lies in [0, 1), so atten k1 spans 2 to 4 on an audio bay and 3 to
                    // 7 on a control bay; a draw of 0.5 gives 3 or 5.
                    write (id + ".k1", audio ? 2.0f + 2.0f * random.nextFloat() : 3.0f + 4.0f * random.nextFloat());
                    write (id + ".k2", 5.0f);
                    break;
                case slew:
                    write (id + ".k1", audio ? 0.1f + 0.1f * random.nextFloat() : 0.5f + 2.5f * random.nextFloat());
                    // k2 reads k1 back instead of drawing, so it matches whatever k1 holds after
                    // the guarded write, locked or not, and consumes no random value.
                    write (id + ".k2", guardedKnobs::read (knobs, id + ".k1", 0.0f));
                    break;
                case ar:
                    write (id + ".k1", 0.01f);
                    write (id + ".k2", 0.8f + 2.2f * random.nextFloat());
                    break;
                case vca:
                {
                    write (id + ".k1", audio ? 1.0f + 2.0f * random.nextFloat() : 2.0f + 3.0f * random.nextFloat());
                    write (id + ".k2", 0.2f + 0.8f * random.nextFloat());
                    break;
                }
                // Only lfo reaches this case among the listed types.
                default:
                {
                    write (id + ".k1", 3.0f + 3.0f * random.nextFloat());
                    write (id + ".k2", 1.5f + 2.5f * random.nextFloat());
                    break;
                }
            }

            // Without a free target or room, the bay keeps its new type and knobs but gets no
            // cables.
            if (! audio && ! freeTargets.empty() && hasRoom (sketch, bayCableRoom))
            {
                if (type == atten || type == slew || type == vca)
                {
                    if (! usedControls.empty())
                        connect (sketch, usedControls[(size_t) random.nextInt ((int) usedControls.size())], in);
                    else if (type == atten)
                        write (id + ".k2", 6.5f); // nothing to scale: a steady offset
                }
                // usedTriggers cannot be empty here, because ar and vca are offered only when it
                // is not.
                if (type == ar)
                    connect (sketch, usedTriggers[(size_t) random.nextInt ((int) usedTriggers.size())], in);
                if (type == vca)
                    connect (sketch, usedTriggers[(size_t) random.nextInt ((int) usedTriggers.size())], mod);

                // The chosen target is erased, so later bays pick among the inputs still free.
                const auto at = (size_t) random.nextInt ((int) freeTargets.size());
                connect (sketch, out, freeTargets[at]);
                freeTargets.erase (freeTargets.begin() + (std::ptrdiff_t) at);
            }
            else if (audio && feed && hasRoom (sketch, bayCableRoom))
            {
                // The dry feed stays: the output sums it with the bay's copy.
                connect (sketch, { feed->srcModule, feed->srcPort }, in);
                if (type == vca && gate)
                    connect (sketch, *gate, mod);
                // The bay's output joins the same output-module input as the feed. added counts
                // only these audio bays; control bays never raise it.
                connect (sketch, out, { feed->dstModule, feed->dstPort });
                ++added;
            }
        }
    }
    return added;
}

} // namespace zorlin::utilityPatching
