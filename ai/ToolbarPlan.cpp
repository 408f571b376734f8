/*
 * Builds the AI toolbar request and its constraints from the live processor in three steps.
 * capture() resolves direction, case size, tempo, appearance and locked knobs from the state with
 * one seeded Random, and writes the prompt text from them. constrain() then forces those choices
 * into the model's reply. mark() writes the resolved tempo, direction and caption into the
 * candidate processor. The plan holds everything the later two calls need, so they never read the
 * live processor again.
 */
#include "ai/ToolbarPlan.h"

#include "editor/Palette.h"
#include "engine/PluginProcessor.h"
#include "generator/GenerationSettings.h"
#include "generator/KnobLocks.h"
#include "generator/MusicTables.h"
#include "modules/FlightPath.h"

#include <cmath>

namespace zorlin::ai
{

namespace
{
    namespace keys = zorlin::generation::keys;
    using zorlin::generation::read;

    // Indexed by the key root, which capture clamps to 0..11 first.
    const char* const noteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // One row per resolved direction 0..3; capture turns direction 4 into one of these before
    // indexing.
    const char* const directionBriefs[] {
        "Explore evolving modular textures, contrasts and space. A tune or regular beat is optional.",
        "Compose interesting pitched phrases or harmonic layers; vary articulation and timbre instead of only plucks.",
        "Build an interesting rhythmic soundscape with contrasting percussion, syncopation or polyrhythms. Avoid turning every voice into a pitched melody.",
        "Combine a memorable melodic idea with a contrasting rhythmic layer, bass or harmony where the rack permits.",
    };

    // A forced choice that always differs from the current one: `span`
    // values are drawn and shifted past the current value, so of the
    // `span + 1` choices only the current one can never come. A current
    // value beyond the table counts as its last row, a negative one as
    // nothing to avoid but 0.
    int differentFrom (juce::Random& rng, int current, int span)
    {
        const int shift = current >= 0 ? juce::jmin (current, span) + 1 : 1;
        // Example with span 3 and current 1: shift is 2, draws 0..2 become 2..4, and modulo 4
        // gives 2, 3 or 0, never 1. With current 9, shift is 4 and the results are 0, 1 or 2, so
        // row 3 is avoided.
        return (rng.nextInt (span) + shift) % (span + 1);
    }

    // The state's view setting, read as the editor reads a state without it.
    int currentView (const juce::ValueTree& state, const char* key, int absent)
    {
        // The fallback serves both a missing property and one that toInt cannot read.
        return state.hasProperty (key) ? zorlin::generation::toInt (state.getProperty (key), absent) : absent;
    }

    bool isFloatKnob (const juce::AudioProcessorParameter* parameter)
    {
        return dynamic_cast<const juce::AudioParameterFloat*> (parameter) != nullptr;
    }

    // A share as a whole percentage; any stored number, however wild, gives
    // a whole number rather than an overflow.
    int percent (double share)
    {
        // For example, 0.375 becomes 37.5 and rounds to 38.
        return zorlin::generation::toInt (juce::var (std::round (share * 100.0)), 0);
    }
} // namespace

ToolbarPlan ToolbarPlan::capture (ZorlinProcessor& processor, bool repatch, int seed)
{
    const auto& state = processor.apvts.state;
    // Every draw comes from this generator in a fixed order: inserting a draw earlier changes all
    // later choices for the same seed.
    juce::Random rng (seed);

    ToolbarPlan plan;
    plan.repatch = repatch;

    plan.direction = zorlin::generation::direction (state);
    // Direction 4 stands for a random direction, drawn as the first number.
    if (plan.direction == 4)
        plan.direction = rng.nextInt (4);

    // A repatch keeps the rack, so it always keeps the current case size.
    plan.caseSize = ! repatch && zorlin::generation::varies (state, keys::randCaseSize.id())
                        ? zorlin::generation::rollSize (state, rng)
                        : processor.getCaseSize();

    const double clockTempo = processor.signals.clockBpm.load();
    const bool fromClock = processor.signals.clockFollow.load() && std::isfinite (clockTempo) && clockTempo > 0.0;
    // rollTempo is only evaluated without a usable clock, so following the clock also changes
    // which numbers the later theme and palette draws get.
    plan.tempo = fromClock ? clockTempo : (double) zorlin::generation::rollTempo (state, rng);

    // A repatch never forces an appearance: theme and cableTheme stay -1.
    if (! repatch)
    {
        if (zorlin::generation::varies (state, keys::randTheme.id()))
            plan.theme = differentFrom (rng, currentView (state, "theme", zorlin::defaultFinish), zorlin::numThemes - 1);
        if (zorlin::generation::varies (state, keys::randCableWay.id()))
            plan.cableTheme = differentFrom (rng, currentView (state, "cableway", zorlin::defaultCableWay),
                                             zorlin::numCableWays - 1);
    }

    const auto& directionName = zorlin::generation::directions[plan.direction];
    juce::String text;
    text << (repatch ? "AI Repatch" : "AI Random") << " / " << directionName << "\n";
    if (repatch)
        text << "Create a distinctly different self-playing sound using exactly this rack. Rebuild its cabling and "
                "rethink the sound design. Preserve modules, positions, case size and recorded loops.\n";
    else
        text << "Design a fresh, original self-playing patch from individual modules. Surprise me with a coherent "
                "sound, not a factory variation.\n";
    text << "Direction: " << directionName << ". " << directionBriefs[plan.direction] << "\n";

    // Explore (0) gets no style line. A stored palette outside the table is replaced by a random
    // one.
    if (plan.direction > 0)
    {
        const auto chosen = read (state, keys::soundPalette);
        const auto palette = chosen >= 0 && chosen < (int) zorlin::music::palettes.size()
                                 ? chosen
                                 : rng.nextInt ((int) zorlin::music::palettes.size());
        text << "Style: " << zorlin::music::palettes[(size_t) palette].name << ". ";
    }

    text << "Tempo " << juce::String (plan.tempo, 1) << " BPM" << (fromClock ? " from the external MIDI clock" : "") << ". ";

    if (read (state, keys::soundVaryKeyScale))
    {
        text << "Choose a fresh musical key and scale.\n";
    }
    else
    {
        // Clamped so that an out-of-range stored value cannot index past noteNames or the scale
        // table.
        const auto root = juce::jlimit (0, 11, read (state, keys::soundRoot));
        const auto scale = juce::jlimit (0, 15, read (state, keys::soundScale));
        text << "Key " << noteNames[root] << ", scale " << zorlin::FlightPath::scales()[(size_t) scale].name << ".\n";
    }

    text << "Rack capacity: " << plan.caseSize
         << " spaces; fit all module widths into that capacity and six-space rows. Output and an audible "
            "autonomous voice take priority over extra modules. ";
    // The model is told to leave appearance alone because constrain overwrites both fields with
    // the plan's values anyway.
    text << "Keep theme=-1 and cableTheme=-1; QVX handles the appearance locks.\n";

    // Repatch and random read separate option keys for reverb, delay and MIDI.
    text << (read (state, repatch ? keys::rpReverb : keys::randReverb)
                 ? "Use audible reverb with connected send and stereo returns if it fits/is racked. "
                 : "Do not add a reverb path. ");
    text << (read (state, repatch ? keys::rpDelay : keys::randDelay)
                 ? "Use a clearly audible musical echo if it fits/is racked.\n"
                 : "Do not add a delay path.\n");
    text << "No MIDI input is required: midiRequired=false. ";
    if (! read (state, repatch ? keys::rpMidi : keys::randomMidi))
        text << "Do not use MIDI input. ";

    if (! repatch)
    {
        text << "Cable density range: " << juce::String (read (state, keys::randPatchMin), 2) << " to "
             << juce::String (read (state, keys::randPatchMax), 2) << ". ";
    }
    else
    {
        const zorlin::KnobLocks held (state, read (state, keys::rpUseAnimLocks));
        const auto knobVariation = read (state, keys::rpKnobVar);
        // Written as a negation so that zero, a negative value or NaN all lock every float knob.
        const bool lockAll = ! (knobVariation > 0.0);
        for (auto* parameter : processor.getParameters())
            if (isFloatKnob (parameter))
                if (const auto& id = static_cast<juce::AudioParameterFloat*> (parameter)->paramID; lockAll || held.holds (id))
                    plan.locked.insert (id);

        // Only locks on racked modules are named in the prompt. plan.locked keeps every id, so
        // constrain still drops edits to the others.
        const auto racked = processor.getPlacedModules();
        juce::StringArray kept;
        for (const auto& id : plan.locked)
            if (racked.contains (processor.ownerKeyForParam (id)))
                kept.add (id);
        if (! kept.isEmpty())
            text << "Keep these controls unchanged: " << kept.joinIntoString (",") << ". ";

        text << "Knob variation preference: " << percent (knobVariation) << "%. ";
        if (read (state, keys::rpAllModules))
            text << "Give every available module a purposeful role. ";
        else if (read (state, keys::rpAllOsc))
            text << "Use every oscillator at comfortable mix levels. ";
        text << "Cable density preference: "
             << (read (state, keys::rpDensityRandom) ? juce::String ("choose a fresh density")
                                                     : juce::String (read (state, keys::rpDensity), 2))
             << ". ";
    }

    // The seed goes into the text so that different seeds ask for different results even with
    // identical options.
    text << "Keep source and master levels comfortable. Choose a distinct musical identity for this discovery "
         << seed << "; this number is only a variation cue. Return a short original name.";
    plan.prompt = text;
    return plan;
}

void ToolbarPlan::constrain (juce::var& reply) const
{
    auto* object = reply.getDynamicObject();
    // A reply that is not an object, such as an array or a string, has nothing to force.
    if (object == nullptr)
        return;

    // Set whatever the reply says; -1 here keeps the current appearance.
    object->setProperty ("theme", theme);
    object->setProperty ("cableTheme", cableTheme);
    object->setProperty ("caseSize", caseSize);
    object->setProperty ("midiRequired", false);

    // Only a repatch fills locked, so a random plan stops here.
    if (locked.empty())
        return;
    if (auto* rows = reply["parameters"].getArray())
    {
        // Walks backwards so that removing row i never shifts a row still to be visited.
        for (int i = rows->size(); --i >= 0;)
        {
            const auto id = rows->getReference (i)["id"];
            // Rows without a string id are kept for the candidate's own checks.
            if (id.isString() && locked.count (id.toString()) != 0)
                rows->remove (i);
        }
    }
}

void ToolbarPlan::mark (ZorlinProcessor& processor) const
{
    auto& state = processor.apvts.state;
    // Written into the processor passed in, which is the job's offline candidate, not the live
    // one.
    state.setProperty (keys::generationTempo.id(), tempo, nullptr);
    state.setProperty (keys::lastSoundDirection.id(), direction, nullptr);
    state.setProperty (keys::patchIdea.id(), repatch ? "AI Repatch" : "AI Random", nullptr);
}

} // namespace zorlin::ai
