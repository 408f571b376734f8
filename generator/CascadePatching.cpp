#include "generator/CascadePatching.h"

#include "engine/DraftKnobs.h"
#include "engine/PatchView.h"
#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"
#include "generator/GuardedKnobs.h"
#include "modules/Rozezir.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace zorlin::cascadePatching
{

namespace
{
    constexpr int numModes = Rozezir::Notch + 1;

    // Where each mode's cutoff must stay, and how much cutoff CV it takes:
    // the wide sweeps of a low-pass or notch can carry more than a band-pass
    // or a high-pass before they sound like a wah.
    struct ModeRule
    {
        float lowest, highest;
        float cvDepth;      // the largest extra depth of the cutoff CV
    };

    // In mode order: LP, BP, HP, Notch.
    constexpr std::array<ModeRule, numModes> rules {{
        { 280.0f, 12000.0f, 0.15f },
        { 90.0f, 5000.0f, 0.09f },
        { 25.0f, 850.0f, 0.05f },
        { 180.0f, 7000.0f, 0.15f },
    }};

    // The cutoff as a multiple of the tracked pitch: a low-pass opens a few
    // harmonics up (fewer in melodic runs), a band-pass sits near the
    // fundamental, a high-pass thins from below it, a notch cuts among the
    // low harmonics.
    float factor (int mode, float r, bool melodic)
    {
        switch (mode)
        {
            case Rozezir::LowPass:  return 3.0f + r * (melodic ? 9.0f : 15.0f);
            case Rozezir::BandPass: return 0.85f + 1.5500001f * r;
            case Rozezir::HighPass: return 0.12f + 0.28f * r;
            case Rozezir::Notch:
            default:                return 1.5f + 4.5f * r;
        }
    }

    bool typeIs (const ModuleInstance& instance, std::initializer_list<const char*> keys)
    {
        if (! instance)
            return false;
        for (auto* k : keys)
            if (std::strcmp (instance.type->key, k) == 0)
                return true;
        return false;
    }

    bool isAudioOutput (const ModuleInstance& instance, int port)
    {
        if (! instance)
            return false;
        const auto& outputs = instance.type->ports().outputs;
        return port >= 0 && port < (int) outputs.size() && outputs[(size_t) port].kind == Port::Kind::Audio;
    }

    // The pitch a section's cutoff follows: the lowest oscillator found by
    // walking upstream from its input through audio cables. Gates, filters,
    // ladders and delays pass one channel straight through, so only their
    // matching input is followed; any other module mixes all it receives.
    // 330 Hz when no oscillator feeds the section.
    double trackedPitch (ZorlinProcessor& p, DraftKnobs& knobs, const std::vector<Cable>& cables, int module, int section)
    {
        constexpr double nothingFound = 20000.0;
        double lowest = nothingFound;

        std::vector<std::pair<int, int>> stack { { module, section } };
        std::set<std::pair<int, int>> visited;

        while (! stack.empty())
        {
            const auto at = stack.back();
            stack.pop_back();
            if (! visited.insert (at).second)
                continue;

            const auto [m, port] = at;
            const auto key = p.keyForIndex (m);
            const auto instance = findInstance (key);

            if (typeIs (instance, { "osc", "atl", "pdx", "tws" }))
            {
                lowest = std::min (lowest, guardedKnobs::oscillatorPitch (knobs, key));
                continue;
            }

            const bool perChannel = typeIs (instance, { "lpg", "flt", "cas", "dly" });
            for (const auto& c : cables)
                if (c.dstModule == m && (! perChannel || c.dstPort == port)
                    && isAudioOutput (findInstance (p.keyForIndex (c.srcModule)), c.srcPort))
                    stack.emplace_back (c.srcModule, c.srcPort);
        }

        // Extremes are kept musical: a sub-bass drone still lets the filter
        // open, a whistle does not push it to the top.
        return lowest == nothingFound ? 330.0 : juce::jlimit (55.0, 1500.0, lowest);
    }

    void repatchSection (ZorlinProcessor& p, DraftKnobs& knobs, const std::vector<Cable>& cables, const juce::String& key, int index,
                         int section, juce::Random& random, bool melodic, const KnobLocks& locks)
    {
        const auto prefix = key + juce::String (section + 1);
        auto write = [&] (const char* suffix, float value) { guardedKnobs::write (knobs, prefix + suffix, value, locks); };

        const int current = guardedKnobs::readIndex (knobs, prefix + ".mode", 0, numModes - 1, 0);
        const int mode = (current + 1 + random.nextInt (numModes - 1)) % numModes;
        const auto& rule = rules[(size_t) mode];

        const auto pitch = (float) trackedPitch (p, knobs, cables, index, section);
        const float cutoff = juce::jlimit (rule.lowest, rule.highest, pitch * factor (mode, random.nextFloat(), melodic));

        write (".mode", (float) mode);
        write (".cutoff", cutoff);

        // A notch is heard as a gap, and resonance would only fill it again.
        write (".resonance", mode == Rozezir::Notch ? 0.0f : 0.5f + random.nextFloat() * (melodic ? 1.7f : 2.7f));
        write (".drive", 0.2f + random.nextFloat() * (melodic ? 1.0f : 1.8f));

        const float depth = 0.03f + random.nextFloat() * rule.cvDepth;
        write (".cv", random.nextBool() ? -depth : depth);
    }
} // namespace

void repatch (ZorlinProcessor& processor, juce::Random& random, bool melodic, const KnobLocks& locks)
{
    PatchDraft draft;
    DraftKnobs knobs (processor, draft);
    repatch (processor, knobs, random, melodic, locks);
    processor.apply (draft);
}

void repatch (ZorlinProcessor& processor, DraftKnobs& knobs, juce::Random& random, bool melodic, const KnobLocks& locks)
{
    const PatchView patch (processor, &knobs.draft());
    // One copy for the whole run: the walk never sees a half-made swap and
    // every section reads the same patch.
    const auto cables = patch.cables();

    for (const auto& [key, slot] : patch.placements())
    {
        juce::ignoreUnused (slot);
        if (! key.startsWith ("cas"))
            continue;

        const int index = processor.indexForKey (key);
        for (int section = 0; section < 2; ++section)
            repatchSection (processor, knobs, cables, key, index, section, random, melodic, locks);
    }
}

} // namespace zorlin::cascadePatching
