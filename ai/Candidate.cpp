/*
 * Checks a model's reply object and turns it into one PatchDraft, which is then applied to an
 * offline processor loaded with the starting patch. buildCandidate first reads the settings, then
 * picks the mode from `fresh` and `keepRack`: an edit, a new sound on the current rack, or a new
 * rack. It then runs placeModules, setParameters and patchCables, in that order, each adding to
 * the same draft and stopping at the first bad row. The order matters: placeModules fills
 * `placed`, and both later steps refuse any control or cable whose module is not in it.
 */
#include "ai/Candidate.h"

#include "ai/ReplyValues.h"
#include "engine/CaseSlots.h"
#include "engine/DraftCables.h"
#include "engine/DraftKnobs.h"
#include "engine/PatchView.h"
#include "engine/PluginProcessor.h"
#include "generator/Morpher.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zorlin::ai
{

namespace
{
    // Each of the four edit tables is limited to this many rows; readSettings checks the limit
    // before any row is read.
    constexpr int maxRows = 512;
    constexpr int maxCables = 256;
    constexpr int maxNameLength = 100;
    constexpr int maxSummaryLength = 2000;
    // The number of preset computers; buildCandidate walks indices 0 to 23 through prgPrefix to
    // stop their sequences.
    constexpr int presetComputers = 24;

    juce::Result fail (const juce::String& message)
    {
        return juce::Result::fail (message);
    }

    // A missing or non-array member yields a shared empty array, so a loop over it runs zero times
    // instead of failing.
    const juce::Array<juce::var>& tableOf (const juce::var& reply, const char* name)
    {
        static const juce::Array<juce::var> none;
        const auto* rows = reply[name].getArray();
        return rows != nullptr ? *rows : none;
    }

    using caseSlots::fitsRow;
    using caseSlots::Occupancy;

    // The module must start at or after slot 0, end inside the case, and be accepted by fitsRow;
    // e.g. slot 20 with width 6 in a case of 24 ends at 26 and is refused.
    bool fitsCase (int64_t slot, int width, int64_t caseSize)
    {
        return slot >= 0 && slot + width <= caseSize && fitsRow (slot, width);
    }

    // Takes the slots of one module at an explicit slot.
    juce::Result claim (Occupancy& occupied, const juce::String& key, int64_t slot, int64_t caseSize)
    {
        // Fit is checked before overlap, so a module past the case end is reported as not fitting
        // rather than as overlapping; slots are marked only after both checks pass.
        const int width = ZorlinProcessor::moduleWidth (key);
        if (! fitsCase (slot, width, caseSize))
            return fail ("A module does not fit in the case: " + key);
        if (! occupied.free (slot, width))
            return fail ("Modules overlap in the case.");
        occupied.mark (slot, width);
        return juce::Result::ok();
    }

    // The checked settings of a reply.
    struct Settings
    {
        int basePreset = 0, caseSize = 0, theme = 0, cableTheme = 0;
        juce::String name;
    };

    // Any integer setting that replyValues::integer rejects fails with that member's name. The
    // name must be non-blank after trimming, the summary may be empty, and midiRequired must be a
    // bool although it is not stored.
    juce::Result readSettings (const juce::var& reply, Settings& s)
    {
        const std::pair<const char*, int*> integers[] {
            { "basePreset", &s.basePreset }, { "caseSize", &s.caseSize }, { "theme", &s.theme }, { "cableTheme", &s.cableTheme },
        };
        for (const auto& [member, target] : integers)
        {
            const auto value = replyValues::integer (reply[member]);
            if (! value)
                return fail ("Invalid numeric setting: " + juce::String (member));
            *target = *value;
        }

        // All four tables must be arrays, even when they are empty.
        for (const auto* table : { "modules", "parameters", "removeCables", "addCables" })
        {
            const auto* rows = reply[table].getArray();
            if (rows == nullptr || rows->size() > maxRows)
                return fail ("Invalid or oversized patch edits.");
        }

        const auto name = reply["name"];
        const auto summary = reply["summary"];
        if (! name.isString() || name.toString().trim().isEmpty() || name.toString().length() > maxNameLength
            || ! summary.isString() || summary.toString().length() > maxSummaryLength
            || ! reply["midiRequired"].isBool())
            return fail ("Missing patch name or description.");

        s.name = name.toString().trim();
        return juce::Result::ok();
    }

    // Module placement: the rows applied to the placements as the draft
    // leaves them, the explicit slots checked, the automatic ones fitted, the
    // case sized for a new rack, and the result written into the draft's
    // case. `placed` receives the keys in the case.
    juce::Result placeModules (ZorlinProcessor& p, const juce::var& reply, const Settings& s, bool newRack,
                               std::set<juce::String>& placed, PatchDraft& draft)
    {
        // Starts from the placements as the draft leaves them, so a new rack, whose draft
        // placements were just emplaced empty, begins from those rather than the live case.
        const PatchView patch (p, &draft);
        auto placements = patch.placements();
        std::set<juce::String> seen;
        for (const auto& row : tableOf (reply, "modules"))
        {
            const auto keyValue = row["key"];
            const auto slotValue = replyValues::integer (row["slot"]);
            if (! keyValue.isString() || ! slotValue)
                return fail ("Invalid module placement.");

            const auto key = keyValue.toString();
            // Slot -1 takes a module out, -2 asks for automatic placement, and 0 or more is
            // explicit; anything below -2 is refused, as is a key already seen in this reply.
            const int slot = *slotValue;
            // Preset computers drive the morpher, which the candidate must
            // not run; the assistant never places them.
            if (p.indexForKey (key) < 0 || key.startsWith ("prg") || slot < -2 || ! seen.insert (key).second)
                return fail ("Unknown or duplicate module: " + key);

            // The old entry for the key is dropped and any new one is appended, so a moved module
            // has one placement and automatic fitting follows the reply's order.
            placements.erase (std::remove_if (placements.begin(), placements.end(),
                                              [&] (const auto& entry) { return entry.first == key; }),
                              placements.end());
            if (slot == -1)
            {
                // A module taken out of the case takes its cables with it.
                if (! draft.cables)
                    draft.cables = patch.draftCables();
                // The cable list is copied from the patch only once, on the first removal, and
                // later removals edit that copy.
                auto& cables = *draft.cables;
                cables.erase (std::remove_if (cables.begin(), cables.end(),
                                              [&] (const auto& c) { return c.from == key || c.to == key; }),
                              cables.end());
            }
            else
            {
                placements.emplace_back (key, slot);
            }
        }

        // Explicit slots are claimed first, so automatic modules fit around them; -1 rows were
        // never added and -2 rows are skipped here.
        Occupancy occupied;
        int64_t caseSize = patch.caseSize();
        for (const auto& [key, slot] : placements)
            if (slot >= 0)
                if (const auto result = claim (occupied, key, slot, caseSize); result.failed())
                    return result;

        // First fit, in the order the reply asked for the modules.
        for (auto& [key, slot] : placements)
        {
            if (slot != -2)
                continue;
            const int width = ZorlinProcessor::moduleWidth (key);
            // Tries each slot from 0 upward; e.g. with slots 0 to 3 taken and width 2, slot 4 is
            // taken if fitsRow accepts it. Running past the case end fails the whole reply.
            for (int64_t candidate = 0;; ++candidate)
            {
                if (candidate + width > caseSize)
                    return fail ("The selected modules need more rack space. Try fewer modules.");
                if (fitsRow (candidate, width) && occupied.free (candidate, width))
                {
                    occupied.mark (candidate, width);
                    slot = (int) candidate;
                    break;
                }
            }
        }

        // A new rack without a requested size is sized to the furthest module end, at least 4 and
        // rounded up to even; e.g. slot 10 with width 3 ends at 13, giving 14.
        if (newRack && s.caseSize == 0)
        {
            int64_t size = 4;
            for (const auto& [key, slot] : placements)
                size = std::max (size, (int64_t) slot + ZorlinProcessor::moduleWidth (key));
            if (size % 2 != 0)
                ++size;
            draft.caseSize = (int) size;
            caseSize = size;
        }

        // Every placement, automatic ones included, is checked again against the final case size,
        // and the surviving keys become `placed`.
        Occupancy checked;
        for (const auto& [key, slot] : placements)
        {
            if (const auto result = claim (checked, key, slot, caseSize); result.failed())
                return result;
            placed.insert (key);
        }

        if (placed.count ("out") == 0)
            return fail ("The patch needs The Bridge output module.");

        draft.placements = placements;
        return juce::Result::ok();
    }

    // Choice, int and bool parameters accept only whole values.
    bool isStepped (const juce::RangedAudioParameter& parameter)
    {
        return dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr
            || dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr
            || dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
    }

    juce::Result setParameters (ZorlinProcessor& p, const juce::var& reply, const std::set<juce::String>& placed,
                                PatchDraft& draft)
    {
        std::set<juce::String> seen;
        for (const auto& row : tableOf (reply, "parameters"))
        {
            const auto idValue = row["id"];
            const auto value = row["value"];
            const auto id = idValue.toString();
            auto* parameter = idValue.isString() ? p.apvts.getParameter (id) : nullptr;

            // The control must exist, have a numeric value, appear once, belong to a racked module
            // and not belong to a preset computer.
            if (parameter == nullptr || ! replyValues::isNumber (value) || ! seen.insert (id).second
                || placed.count (p.ownerKeyForParam (id)) == 0 || id.startsWith ("prg"))
                return fail ("Unknown, unracked or duplicate control: " + id);

            const auto v = (double) value;
            const auto& range = parameter->getNormalisableRange();
            // The value is compared with the plain range's start and end, not with 0..1, and must
            // be finite.
            if (! std::isfinite (v) || v < (double) range.start || v > (double) range.end)
                return fail ("Control value is out of range: " + id);
            if (isStepped (*parameter) && std::trunc (v) != v)
                return fail ("Switch value must be a whole number: " + id);

            draft.setKnob (id, (float) v);
        }
        return juce::Result::ok();
    }

    juce::Result readCable (ZorlinProcessor& p, const juce::var& row, zorlin::Cable& cable)
    {
        const auto source = row["source"];
        const auto target = row["target"];
        const auto output = replyValues::integer (row["output"]);
        const auto input = replyValues::integer (row["input"]);
        const auto colour = replyValues::integer (row["colour"]);
        if (! source.isString() || ! target.isString() || ! output || ! input || ! colour)
            return fail ("Invalid cable data.");

        // Source and target keys become module indices; PatchView::takes then judges the ports and
        // signal types, and the colour must be 0 to 5.
        cable = { p.indexForKey (source.toString()), *output, p.indexForKey (target.toString()), *input, *colour };
        if (! PatchView (p).takes (cable) || *colour < 0 || *colour > 5)
            return fail ("Invalid cable ports or incompatible signal types.");
        return juce::Result::ok();
    }

    juce::Result patchCables (ZorlinProcessor& p, const juce::var& reply, const std::set<juce::String>& placed,
                              PatchDraft& draft)
    {
        auto isPlaced = [&] (int index) { return placed.count (p.keyForIndex (index)) != 0; };
        DraftCables sketch (p, draft);

        // Removals run before additions, so one reply can replace a cable by removing it and
        // adding another.
        for (const auto& row : tableOf (reply, "removeCables"))
        {
            zorlin::Cable cable {};
            if (const auto result = readCable (p, row, cable); result.failed())
                return result;
            // A cable that is not there is already removed.
            sketch.remove (cable);
        }

        for (const auto& row : tableOf (reply, "addCables"))
        {
            zorlin::Cable cable {};
            if (const auto result = readCable (p, row, cable); result.failed())
                return result;
            if (! isPlaced (cable.srcModule) || ! isPlaced (cable.dstModule))
                return fail ("Cable refers to a module outside the rack.");
            if (sketch.has (cable))
                return fail ("Duplicate cable in the proposed patch.");
            if (! sketch.add (cable))
                return fail ("Invalid cable ports or incompatible signal types.");
        }

        // Checks the whole resulting list, so a cable kept from the starting patch to an unracked
        // module also fails.
        const auto cables = sketch.list();
        for (const auto& cable : cables)
            if (! isPlaced (cable.srcModule) || ! isPlaced (cable.dstModule))
                return fail ("The patch contains a cable to an unracked module.");

        // The limit applies to the final list, not to the number of rows added.
        if ((int) cables.size() > maxCables)
            return fail ("The patch has too many cables.");
        return juce::Result::ok();
    }
} // namespace

juce::Result buildCandidate (ZorlinProcessor& offline, const juce::XmlElement& before, const juce::var& reply,
                             bool fresh, bool keepRack)
{
    if (reply.getDynamicObject() == nullptr)
        return fail ("Codex did not return a patch object.");

    Settings s;
    if (const auto result = readSettings (reply, s); result.failed())
        return result;

    // `fresh` with `keepRack` keeps the current rack, and `fresh` alone builds a new one.
    // basePreset must be -2 for a new rack and -1 otherwise.
    const bool currentRack = fresh && keepRack;
    const bool newRack = fresh && ! keepRack;
    if (s.basePreset != (newRack ? -2 : -1))
        return fail ("The response selected an invalid starting patch.");

    // Every build starts from the live patch as it was, with nothing that
    // could move a knob while the candidate renders: no animation, no slot
    // morph.
    if (! offline.loadStateFromXml (before))
        return fail ("The starting patch could not be loaded.");
    // Animation and the slot morph are stopped so that no knob moves while the candidate renders.
    offline.setAnimating (false);
    offline.morpher.reset();

    // The whole candidate is one draft, applied at the end: a reply refused
    // half way leaves the starting patch as it was.
    PatchDraft draft;
    if (currentRack)
    {
        // Keeping the rack allows no module rows, and a case size of either 0 or the current size.
        if (! tableOf (reply, "modules").isEmpty() || (s.caseSize != 0 && s.caseSize != offline.getCaseSize()))
            return fail ("Use current rack must preserve all modules, positions and case size.");
        draft.cables.emplace();
    }

    if (newRack)
    {
        // An empty case of 24 slots: no cables, nothing held in the loop
        // recorders, every knob at its default.
        draft.cables.emplace();
        // A new rack starts with 24 slots and default knobs, and its cable, random and loop state
        // is cleared before the reply's rows are applied.
        draft.clearRandomAndLoops = true;
        DraftKnobs (offline, draft).allToDefaults();
        draft.caseSize = 24;
        draft.placements.emplace();
    }

    // -1 for a theme means keep the current one, and such a theme is never written; a case size of
    // 0 means unchanged, otherwise it must be even and from 4 to 24.
    if (s.theme < -1 || s.theme > 16 || s.cableTheme < -1 || s.cableTheme > 6
        || (s.caseSize != 0 && (s.caseSize < 4 || s.caseSize > 24 || s.caseSize % 2 != 0)))
        return fail ("Case size or appearance is outside supported values.");
    if (s.caseSize != 0)
        draft.caseSize = s.caseSize;

    // Placement must come first because both later steps check against `placed`.
    std::set<juce::String> placed;
    if (const auto result = placeModules (offline, reply, s, newRack, placed, draft); result.failed())
        return result;
    if (const auto result = setParameters (offline, reply, placed, draft); result.failed())
        return result;
    if (const auto result = patchCables (offline, reply, placed, draft); result.failed())
        return result;

    // A running slot sequence would load other patches during the preview.
    for (int i = 0; i < presetComputers; ++i)
        if (auto* run = offline.apvts.getParameter (ZorlinProcessor::prgPrefix (i) + ".run"))
            draft.setKnob (run->paramID, run->convertFrom0to1 (0.0f));

    // The trimmed name from readSettings.
    draft.setKey ("patchName", s.name);
    // Not a library file until it is kept.
    draft.removeKey ("libraryFile");
    draft.removeKey ("libraryCollection");
    if (s.theme >= 0)
        draft.setKey ("theme", s.theme);
    if (s.cableTheme >= 0)
        draft.setKey ("cableway", s.cableTheme);

    // The draft is applied only here, and apply's result is what the caller receives.
    return offline.apply (draft);
}

} // namespace zorlin::ai
