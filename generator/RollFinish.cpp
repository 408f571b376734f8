/*
 * Finishes a roll once the rack is built and the voices are wired. finishRoll runs the steps in a
 * fixed order: route spare modules, set the master level, write programs and notices, place each
 * macro-oscillator voice's trigger and model (AtlasRoles), add utility patching, name the patch,
 * then apply the whole draft at once. Steps that must not move when other steps draw more or fewer
 * numbers get their own generator, made from the seed and a tag. Every change goes into r.draft
 * through the Roll, and p.apply turns it into the live patch in one step.
 */
#include "generator/AtlasPatching.h"
#include "generator/CascadePatching.h"
#include "generator/GenerationSettings.h"
#include "generator/GuardedKnobs.h"
#include "generator/ParadoxPatching.h"
#include "generator/RepatchRouting.h"
#include "generator/Roll.h"
#include "generator/ShuffleBag.h"
#include "generator/SmartRelationships.h"
#include "generator/UtilityPatching.h"
#include "modules/FlightPath.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"

#include <algorithm>
#include <cmath>

namespace zorlin::roll
{
namespace
{
    namespace keys = generation::keys;

    // Each step with a generator of its own draws from the seed and its tag,
    // so how much the rest of the roll draws never moves its choices.
    constexpr int atlasTag = 0x41544c41;    // "ATLA"
    constexpr int paradoxTag = 0x50415241;  // "PARA"
    constexpr int cascadeTag = 0x43415343;  // "CASC"
    constexpr int utilityTag = 0x5554494c;  // "UTIL"

    // The macro oscillator's output jack and its trigger input, used to match cables to and from
    // it.
    constexpr int atlOut = 0, atlTrigger = 5;

    // Gives the same sequence for the same seed and tag, whatever r.rng has already drawn.
    juce::Random tagged (const Roll& r, int tag) { return juce::Random ((juce::int64) (r.seed ^ tag)); }

    const char* notices[] {
        "Add Orbit or Flight Path for a quantized melody.",
        "Add Thruster Array and Iris Gate for rhythmic articulation (6+ spaces for melody and rhythm).",
    };

    // Always writes the property, so an empty text clears the notice left by an earlier roll. When
    // both hints apply they are joined with a space.
    void writeNotice (Roll& r)
    {
        juce::String text;
        if (r.melodic && r.pitchSources.empty())
            text = notices[0];
        if (r.rhythmic && (! r.isPlaced ("env") || ! r.isPlaced ("lpg")))
        {
            if (text.isNotEmpty())
                text << " ";
            text << notices[1];
        }
        r.state.setProperty ("generationNotice", text, nullptr);
    }

    void writeSmartIdea (Roll& r)
    {
        const auto& phrase = r.composition;
        juce::String idea;
        if (r.direction == 2)
        {
            // Rhythmic-only rolls describe their scene; other directions describe palette, kit,
            // phrase and groove.
            idea << music::rhythmScenes[(size_t) r.rhythmScene].name << " / evolving textures";
            static constexpr int cycles[] { 4, 3, 5, 7 };
            // rhythmForm indexes cycles, so form 2 reads "5-pulse secondary cycle". Form 0, or a
            // form that directedPrograms left disabled, reads as interlocking cycles.
            if (r.rhythmForm > 0 && r.formEnabled)
                idea << " / " << cycles[r.rhythmForm] << "-pulse secondary cycle";
            else
                idea << " / interlocking cycles";
        }
        else
        {
            idea << music::palettes[(size_t) r.palette].name;
            if (r.rhythmic)
                idea << " / " << music::rhythmKits[(size_t) r.rhythmKit].name;
            // The phrase and groove numbers are shown counting from 1, while the raw indices are
            // stored below.
            idea << " / phrase " << (phrase.motif + 1) << " / groove " << (phrase.grooveIndex + 1);
            static constexpr const char* forms[] { " / straight groove", " / 3 against 4", " / 5 against 4", " / 7-step cycle" };
            if (r.formEnabled)
                idea << forms[r.rhythmForm];
        }

        // Adds the Pulsar count, for example "2 Pulsars", and marks an Uncertainty module when one
        // is placed too.
        if (r.rhythmic && r.isPlaced ("pen"))
        {
            const int pens = r.placedCount ("pen");
            idea << " / " << pens << " Pulsar" << (pens >= 2 ? "s" : "");
            if (r.isPlaced ("sou"))
                idea << " + Uncertainty";
        }

        r.state.setProperty ("smartIdea", idea, nullptr);
        r.state.setProperty ("musicPhrase", phrase.motif, nullptr);
        r.state.setProperty ("musicGroove", phrase.grooveIndex, nullptr);
    }

    // Must run after the composition is stored in r.composition, because writeComposition and
    // writeSmartIdea both read it.
    void directedPrograms (Roll& r)
    {
        r.composition = music::compose (r.state, r.rng, r.palette);
        if (r.rhythmic)
        {
            // The form is drawn only for rhythmic rolls. Otherwise r.rhythmForm keeps whatever
            // value it already had.
            r.rhythmForm = smart::drawBag (r.state, r.rng, "rhythmFormBag", "rhythmForm", 4);
            // A secondary form needs enough rows and voices: 4 of each when the roll is also
            // melodic, 3 when it is only rhythmic. With fewer, formEnabled is false and composeRow
            // writes no form row.
            const size_t needed = r.melodic ? 4 : 3;
            r.formEnabled = r.pitchSources.size() >= needed && r.voices.size() >= needed;
        }
        writeComposition (r);
        writeSmartIdea (r);
        r.draft.restartSequencers = true;
    }

    //==========================================================================
    // The macro oscillators: a trigger from the voice's envelope or gate, a
    // model that suits its role (REPATCH), and never a struck model left
    // without a trigger.
    struct AtlasRoles
    {
        Roll& r;
        juce::Random atl;
        // baseRole is used as it stands in directions 0 and 2. In the other directions revoice
        // picks a drum, bass or otherRole instead, and otherRole is pad for palettes 0 and 1 and
        // lead for the rest.
        atlasPatching::Role baseRole, otherRole;
        bool freeRole;

        explicit AtlasRoles (Roll& roll)
            : r (roll),
              atl (tagged (roll, atlasTag)),
              baseRole (roll.direction == 0 ? atlasPatching::anyModel : atlasPatching::texture),
              otherRole (roll.palette < 2 ? atlasPatching::pad : atlasPatching::lead),
              freeRole (roll.direction == 0 || roll.direction == 2)
        {
        }

        // Reads the voice's current model as an index bounded to 0..46, with 0 as the fallback.
        int model (const juce::String& key) const
        {
            return guardedKnobs::readIndex (r.knobs, key + ".model", 0, 46, 0);
        }

        // Returns the first channel use recorded for voice k, or nullptr when there is none.
        const ChannelUse* findEntry (const std::vector<ChannelUse>& list, int k) const
        {
            for (const auto& e : list)
                if (e.voice == k)
                    return &e;
            return nullptr;
        }

        // The envelope opening the gate the voice plays through, when the
        // wiring gave it one without recording it.
        void findEnvelope (int k, int a, const std::vector<Cable>& cables)
        {
            for (const auto& c : cables)
            {
                // Looks for a cable from the oscillator's output into one of an lpg module's
                // inputs 0..3.
                if (c.srcModule != a || c.srcPort != atlOut || c.dstPort > 3 || ! r.keyOf (c.dstModule).startsWith ("lpg"))
                    continue;
                for (const auto& e : cables)
                {
                    // The gate channel's control input sits four ports above its signal input, so
                    // only an env output feeding dstPort + 4 counts as the opening envelope.
                    if (e.dstModule != c.dstModule || e.dstPort != c.dstPort + 4 || ! r.keyOf (e.srcModule).startsWith ("env"))
                        continue;
                    // The key is the module key plus the 1-based channel number, so env output
                    // port 2 is recorded as channel 3 of that module.
                    r.envChannels.push_back ({ k, r.keyOf (e.srcModule) + juce::String (e.srcPort + 1), e.srcModule, e.srcPort });
                    r.lpgChannels.push_back ({ k, r.keyOf (c.dstModule) + juce::String (c.dstPort + 1), c.dstModule, c.dstPort });
                    // Records only the first envelope and gate pair found for the voice.
                    return;
                }
            }
        }

        // An oscillator whose output goes nowhere is not touched at all.
        void voice (int k)
        {
            const int a = r.voices[(size_t) k].module;
            const auto A = r.keyOf (a);
            auto cables = r.view().cables();
            if (std::none_of (cables.begin(), cables.end(), [a] (const Cable& c) { return c.srcModule == a && c.srcPort == atlOut; }))
                return;

            // Every old trigger cable is removed, and its input count is lowered, before new
            // triggers are chosen. This keeps a repeated roll from stacking triggers.
            for (const auto& c : cables)
            {
                if (c.dstModule == a && c.dstPort == atlTrigger)
                {
                    r.draft.disconnect ({ r.keyOf (c.srcModule), c.srcPort, r.keyOf (c.dstModule), c.dstPort });
                    --r.inputCount[{ a, atlTrigger }];
                }
            }

            // Uses a recorded envelope when there is one. Otherwise it searches the cables for an
            // envelope the wiring left unrecorded.
            if (findEntry (r.envChannels, k) == nullptr)
                findEnvelope (k, a, cables);
            const auto* envelope = findEntry (r.envChannels, k);

            std::vector<Jack> triggers;
            if (envelope == nullptr)
            {
                if (! r.gateSources.empty())
                {
                    // Without an envelope, voices are spread round-robin over the gate sources, so
                    // with 2 sources voice 3 takes source 1. Directed rolls with pitch sources use
                    // the jack just above a pitch output instead.
                    if (r.direction == 0 || r.pitchSources.empty())
                        triggers.push_back (r.gateSources[(size_t) k % r.gateSources.size()]);
                    else
                    {
                        auto gate = r.pitchSources[(size_t) k % r.pitchSources.size()];
                        ++gate.port;
                        triggers.push_back (gate);
                    }
                }
            }
            else
            {
                // With an envelope, the oscillator is hit by whatever already triggers that
                // envelope channel.
                for (const auto& c : r.view().cables())
                    if (c.dstModule == envelope->module && c.dstPort == envelope->channel)
                        triggers.push_back ({ c.srcModule, c.srcPort });
                // If nothing triggers the envelope and its mode reads above 1.5, the envelope
                // channel's own jack is taken as the trigger.
                if (triggers.empty() && guardedKnobs::read (r.knobs, envelope->key + ".mode", 0.0f) > 1.5f)
                    triggers.push_back ({ envelope->module, envelope->channel });
            }

            if (r.repatch)
                revoice (k, A, envelope, ! triggers.empty());

            // foreign is true when a trigger comes from a module other than the envelope itself.
            const bool foreign = envelope != nullptr
                                 && std::any_of (triggers.begin(), triggers.end(),
                                                 [envelope] (const Jack& t) { return t.module != envelope->module; });
            // In that case the envelope is set to mode 0. For struck models its attack is also
            // capped at 2 ms, keeping any attack that is already shorter.
            if (foreign && (atlasPatching::isStruck (model (A)) || r.repatch))
            {
                // Struck models want a sharp hit.
                r.setParam (envelope->key + ".mode", 0.0f);
                if (atlasPatching::isStruck (model (A)))
                    r.setParam (envelope->key + ".attack",
                                juce::jmin (guardedKnobs::read (r.knobs, envelope->key + ".attack", 0.002f), 0.002f));
            }

            // The triggers are connected only after revoice has chosen the model, so the
            // struck-model checks see the final model.
            for (const auto& t : triggers)
                r.connect (t, { a, atlTrigger });

            // Cables are read again, because triggers can be empty when neither a gate source nor
            // an envelope input was found.
            cables = r.view().cables();
            const bool triggered = std::any_of (cables.begin(), cables.end(), [a] (const Cable& c)
                                                { return c.dstModule == a && c.dstPort == atlTrigger; });
            // A struck model that ends up with no trigger cable is set to model 24.
            if (! triggered && atlasPatching::isStruck (model (A)))
                r.setParam (A + ".model", 24.0f);
        }

        // Draws from atl, the Atlas generator, so its choices do not depend on how much r.rng has
        // drawn.
        void revoice (int k, const juce::String& A, const ChannelUse* envelope, bool triggered)
        {
            auto role = baseRole;
            const auto* drum = r.drumFor[(size_t) k];
            // Drum lane 0 becomes low percussion and other drum lanes plain percussion. The first
            // of two or more voices becomes the bass, and the remaining voices take otherRole.
            if (! freeRole)
            {
                if (drum != nullptr)
                    role = drum->lane == 0 ? atlasPatching::lowPercussion : atlasPatching::percussion;
                else if (k == 0 && r.voices.size() >= 2)
                    role = atlasPatching::bass;
                else
                    role = otherRole;
            }

            // The choice is passed the current model and whether a trigger exists.
            const int chosen = atlasPatching::choose (atl, model (A), role, triggered);
            const auto settings = atlasPatching::voice (atl, chosen, drum == nullptr && r.melodic);
            r.setParam (A + ".model", (float) chosen);
            r.setParam (A + ".timbre", settings.timbre);
            r.setParam (A + ".colour", settings.colour);
            r.setParam (A + ".timbreCv", settings.timbreCv);
            r.setParam (A + ".colourCv", settings.colourCv);
            r.setParam (A + ".fm", 0.0f);
            // In Explore, models 33 to 36 get fixed base pitches: 34 gets 75, 35 gets 1200, and 33
            // and 36 get 240.
            if (r.direction == 0 && chosen >= 33 && chosen <= 36)
            {
                r.setParam (A + ".coarse", chosen == 34 ? 75.0f : chosen == 35 ? 1200.0f : 240.0f);
                r.setParam (A + ".transpose", 0.0f);
            }

            if (envelope == nullptr)
                return;
            const auto& E = envelope->key;
            const float attack = guardedKnobs::read (r.knobs, E + ".attack", 0.0f);
            const float decay = guardedKnobs::read (r.knobs, E + ".decay", 0.0f);
            // A pad keeps the longer of its current attack and the chosen one. Every other role
            // takes the chosen attack.
            r.setParam (E + ".attack", role == atlasPatching::pad ? juce::jmax (settings.attack, attack) : settings.attack);
            // Decay is only ever lengthened.
            r.setParam (E + ".decay", juce::jmax (decay, settings.decay));
            // The voice's gate is also set to mode 0.
            if (const auto* gate = findEntry (r.lpgChannels, k))
                r.setParam (gate->key + ".mode", 0.0f);
        }

        void run()
        {
            if (r.voices.empty())
                return;
            // Only voices whose module key starts with "atl" are handled.
            for (int k = 0; k < (int) r.voices.size(); ++k)
                if (r.keyOf (r.voices[(size_t) k].module).startsWith ("atl"))
                    voice (k);
        }
    };

    juce::String ideaText (const Roll& r)
    {
        juce::String what;
        // A repatch reads, for example, "repatched / Explore". A fresh Explore roll shows the
        // recipe name, or nothing when there is no recipe.
        if (r.repatch)
            what << "repatched / " << (r.direction == 0 ? juce::String ("Explore") : juce::String (music::palettes[(size_t) r.palette].name));
        else if (r.direction == 0)
            what << (r.recipe != nullptr ? r.recipe->name : juce::String());
        else
            what << generation::directions[r.direction] << " / "
                 << (r.direction == 2 ? music::rhythmScenes[(size_t) r.rhythmScene].name : music::palettes[(size_t) r.palette].name);
        // The density label is always appended after a spaced dash.
        return what + "  -  " + r.densityLabel;
    }
} // namespace

juce::String finishRoll (Roll& r)
{
    auto& p = r.processor;
    auto& state = r.state;

    // The planner branches idle modules into the sound and patches control
    // outputs; a directed REPATCH of only the voices leaves the rest alone.
    if (r.direction == 0 || r.rpAllModules || ! r.repatch)
    {
        // On a repatch the stack is clamped to 0..1 and the user's melodic chance is used. A fresh
        // roll uses a stack of 0.25 and a chance of 0.7.
        repatch::Routing planner (p, r.knobs, r.rng, r.rack, r.density, r.repatch ? juce::jlimit (0.0f, 1.0f, r.stack) : 0.25f,
                                  r.repatch ? r.melodicChance : 0.7f, ! r.repatch || r.rpAllModules, r.useMidi,
                                  r.reverbAllowed, r.delayAllowed, r.locks, r.direction != 0);
        // When the planner is skipped, r.branches keeps its earlier value, and the master level
        // below uses it as it is.
        r.branches = planner.expand();
    }
    // Runs whether or not the planner ran, since the voices alone also feed the output.
    setMasterLevel (r, r.branches);

    // Only a fresh roll restarts every sequencer, because a repatch keeps what is running.
    if (! r.repatch)
        startSequencers (r);
    // The generic scale figures are written first, so the composed rows that directedPrograms
    // writes afterwards overwrite them.
    if (r.direction != 0)
        writeScalePrograms (r);

    writeNotice (r);

    // The placements are set before relate reads the patch through r.view().
    r.draft.placements = r.rack;
    smart::relate (r.knobs, r.state, r.view(), r.seed, 1.0f, false, r.locks);

    if (r.direction != 0)
        directedPrograms (r);

    // Runs after the directed programs, so its output levels replace those rhythmLevels wrote.
    writeSendLevels (r);

    AtlasRoles (r).run();

    // Each repatch module family draws from its own tagged generator.
    if (r.repatch)
    {
        auto paradox = tagged (r, paradoxTag);
        paradoxPatching::repatch (p, r.knobs, paradox, r.melodic, r.locks);
        auto cascade = tagged (r, cascadeTag);
        cascadePatching::repatch (p, r.knobs, cascade, r.melodic, r.locks);
    }

    auto utility = tagged (r, utilityTag);
    // The utility patching is handed the rack and the bays recorded when the roll opened.
    const int added = utilityPatching::patch (p, r.knobs, utility, r.rack, r.utilityBays, r.locks);
    if (added > 0)
    {
        // The bays' copies join the sum at the output: the master makes room.
        const int n = juce::jmax (1, (int) r.voiceEnds.size() + r.branches);
        const float master = guardedKnobs::read (r.knobs, "out.master", 0.0f);
        r.setParam ("out.master", master * std::sqrt ((float) n / (float) (added + n)));
    }

    // The patch as rolled becomes the live patch in one change, so it is
    // saved and undone whole.
    r.draft.placements = r.rack;

    // The name is drawn even on a repatch, which keeps the draws after it the same. A stored name
    // then replaces it.
    auto name = patchName (r.rng);
    if (r.repatch)
    {
        const auto kept = state.getProperty ("patchName", juce::String()).toString();
        if (kept.isNotEmpty())
            name = kept;
    }
    r.draft.setKey ("patchName", name);
    r.draft.setKey ("patchIdea", ideaText (r));

    if (r.repatch)
    {
        // Stores this repatch's density and final cable count. openRoll always creates the draft's
        // cable list, so it exists here.
        r.draft.setKey ("rpLastDensity", (double) r.density);
        r.draft.setKey ("rpLastCableCount", (int) r.draft.cables->size());
    }

    r.draft.reanchorAnimation = true;
    // A REPATCH runs inside a patch edit, whose opening already ended the glide.
    r.draft.stopGlide = ! r.repatch;

    // Every change in the draft reaches the processor in this one call.
    const auto applied = p.apply (r.draft);
    jassertquiet (applied.wasOk());

    return name;
}

} // namespace zorlin::roll
