/*
 * Scores every jack a cable end could reach against an ordered table of pairings and returns the
 * best few as suggestions with a reason. `describeWith` reduces a cable end to its module family,
 * port family and current cable count. `advise` drops candidates that could not form a new cable
 * and looks up the first table row that matches each remaining pair. It then raises or lowers that
 * row's score for free ports and self-feedback, sorts the results and keeps at most one per row.
 * The table is a function-local static built on the first call; nothing else outlives a call.
 */
#include "editor/CableAdvisor.h"

#include <algorithm>

namespace zorlin::advisor
{

namespace detail
{
    // The rows are tried in order and the first match decides, so specific rows sit before
    // wildcard ones. For example, a "seq" "gate" output into an "env" "trig" input stops at the
    // 10-point row and never reaches the 6-point "*" pulse row further down.
    const std::vector<Rule>& rules()
    {
        // Each row holds source types, source port families, destination types and destination
        // port families, then a score and a reason. The four pattern fields are blank-separated
        // tokens or "*". A row's position becomes `Suggestion::rule`, so inserting a row renumbers
        // every row after it.
        static const std::vector<Rule> table {
            { "osc tws atl pdx", "final out", "lpg", "in", 10.0f,
              "The classic struck voice. The Iris Gate closes tone and volume together, so every note blooms and decays like a plucked string." },
            { "osc tws atl pdx", "sine modosc", "lpg", "in", 7.0f,
              "A purer wave through the gate: soft, round, marimba-like notes." },
            { "osc tws atl pdx", "final out sine modosc modulator", "flt", "in", 7.0f,
              "The Prism filter sweeps the tone smoothly - good for pads, basses and slow movement." },
            { "osc tws atl pdx", "final out sine modosc modulator", "spc", "in", 6.0f,
              "The Spectra bank splits the sound into bands, for vocal and metallic colours." },
            { "osc tws atl pdx", "final out sine modosc modulator", "shf", "in", 5.0f,
              "Frequency shifting pulls the harmonics out of tune with each other: bells and clangs." },
            { "osc tws atl pdx", "final out sine modosc modulator", "spc", "mod", 4.0f,
              "A second source as the modulator makes the filter bank talk, vocoder-style." },
            { "sou", "white pink red", "lpg", "in", 7.0f,
              "Noise through a gate is percussion: hats and snares with a short envelope, gusts with a long one." },
            { "sou", "white pink red", "flt", "in", 6.0f,
              "Filtered noise is wind, surf and breath - sweep the filter slowly." },
            { "sou", "white pink red", "spc", "in", 5.0f,
              "Noise through the filter bank gives pitched, whistling tones." },
            { "dly", "out", "rev", "in", 8.0f,
              "Delay into reverb is the classic send chain: echoes that melt into a tail." },
            { "lpg flt cas spc shf mix mm", "*", "dly", "in", 6.0f,
              "A delay after the shaping repeats each note in time with itself." },
            { "lpg flt cas spc shf mix mm dly", "*", "rev", "in", 6.0f,
              "Reverb puts the voice in a room; after the gate it keeps each strike's attack crisp." },
            { "lpg flt cas spc shf dly rev mix mm loop", "*", "out", "in", 8.0f,
              "This is how you hear it: The Bridge is the way out to your speakers." },
            { "osc tws atl pdx sou", "*", "out", "in", 3.0f,
              "Straight out with no gate sounds like a raw drone. Through an Iris Gate first is usually better." },
            { "lpg", "out", "flt cas spc shf", "in", 5.0f,
              "Shaping after the gate keeps the pluck and recolours it." },
            { "env", "env", "lpg", "cv", 10.0f,
              "This is what makes the gate strike: each trigger opens it, and the optocoupler lets it fall back naturally." },
            { "env", "env", "osc", "timbre", 8.0f,
              "Brightness follows each note, so attacks bite and tails mellow." },
            { "env", "env", "tws", "twist", 8.0f,
              "Folding follows each note: harmonics flare on the attack and settle." },
            { "env", "env", "flt", "cv", 7.0f,
              "The classic per-note filter sweep." },
            { "env", "env", "shf", "cv", 5.0f,
              "The shift glides with each note, for a falling, sci-fi zap." },
            { "env", "env", "osc tws atl pdx", "pitch", 3.0f,
              "A little envelope on pitch gives drum-like pitch drops. Turn it down for subtlety." },
            { "seq rot loop midi kbd", "cv pitch", "osc tws atl pdx", "pitch", 10.0f,
              "A stepped voltage into pitch plays a melody: each stage is a note." },
            { "seq rot", "cv", "osc", "timbre", 5.0f,
              "A sequence on timbre changes the tone every step: rhythm in the colour, not the notes." },
            { "seq rot", "cv", "flt", "cv", 5.0f,
              "The filter opens and closes in step with the sequence." },
            { "seq rot midi kbd loop pen", "pulse gate tick div tock", "env", "trig", 10.0f,
              "Pulses fire the envelope: one note per step." },
            { "pen", "ratchet", "env", "trig", 8.0f,
              "Ratchet bursts retrigger the envelope, for rolls and stutters." },
            { "pen", "tick div tock ratchet", "seq", "clk", 9.0f,
              "The clock walks the sequencer forward one stage per tick." },
            { "pen", "tick div tock", "rot loop", "clk clkIn", 8.0f,
              "Keeps this module in time with the rest of the rack." },
            { "*", "pulse gate tick div tock bar ratchet chg", "sou", "srvPulse qrvPulse", 6.0f,
              "Each pulse samples a fresh random voltage: random notes or colours, in time." },
            { "*", "pulse gate tick div tock bar", "pen", "clkIn ratIn", 5.0f,
              "Lets another rhythm drive the clock, so the rack follows it." },
            { "*", "pulse gate tick div tock bar ratchet chg", "env", "trig", 6.0f,
              "Any pulse can fire an envelope." },
            { "sou", "fluct", "osc", "timbre", 8.0f,
              "Slow random voltage on timbre makes the tone wander like something alive." },
            { "sou", "fluct", "tws", "twist", 8.0f,
              "The fold drifts on its own, so a held note never sounds the same twice." },
            { "sou", "fluct", "flt", "cv", 7.0f,
              "The filter breathes on its own: a pad that never quite repeats." },
            { "sou", "fluct", "mix", "panCv", 7.0f,
              "The voice drifts around the stereo field." },
            { "sou", "fluct", "dly", "tcv", 6.0f,
              "Random drift on delay time gives tape-like wow and flutter." },
            { "sou", "fluct", "shf", "cv", 5.0f,
              "The shift wanders, so the bell tones never settle." },
            { "sou", "srv qrv", "osc tws atl pdx", "pitch", 7.0f,
              "Stored random voltage on pitch plays a new random note each time it is clocked." },
            { "sou", "srv qrv", "osc", "timbre", 6.0f,
              "A new tone colour on every clock pulse." },
            { "midi kbd", "vel press", "osc", "timbre", 7.0f,
              "Play harder, sound brighter: expression into tone." },
            { "midi kbd", "vel press", "lpg", "cv", 6.0f,
              "Harder playing opens the gate further." },
            { "mix", "env", "osc", "timbre", 6.0f,
              "The mix's own loudness drives the tone, so the patch reacts to itself." },
            { "mix", "env", "flt", "cv", 6.0f,
              "The filter follows the loudness of the mix: a self-ducking, pumping effect." },
            { "*", "*", "out", "level", 5.0f,
              "Raises this channel's level from the knob setting: 10 V adds the full range. Lower the knob for envelope control." },
            { "*", "*", "out", "pan", 5.0f,
              "Moves the channel across stereo. From centre, -5 V is left and +5 V is right." },
            { "*", "*", "rot", "rate", 5.0f,
              "Changes the internal step speed: +1.2 V doubles it. External clock pulses still advance the sequence directly." },
            { "*", "*", "rot", "glide", 5.0f,
              "Adds glide between notes. +10 V adds the full glide range." },
            { "*", "*", "rot", "stages", 5.0f,
              "Changes the sequence length: +1 V adds one stage, limited to 1-12." },
            { "env seq rot", "*", "atl", "trigger", 8.0f,
              "Strikes Riraz percussion, plucked and bell models. Use a clock or envelope for repeated notes." },
            { "env sou", "*", "atl", "timbre colour", 7.0f,
              "Moves the macro model's tone. Set the TIM CV or COL CV amount to control the depth." },
            { "env sou", "*", "pdx", "warp morph", 8.0f,
              "Moves the waveshaping drive or crossfade between the two tables." },
            { "env seq rot", "*", "cas", "cutoff", 8.0f,
              "Sweeps this independent ladder filter. The CV amount controls depth and direction." },
            { "osc tws atl pdx", "*", "cas", "in", 8.0f,
              "Shapes this voice through one of Rozezir's independent filter sections." },
            { "*", "*", "osc", "symmetry", 5.0f,
              "Offsets the wavefolder symmetry for moving harmonics. One volt adds one knob unit." },
            { "*", "*", "osc", "modfreq", 5.0f,
              "Changes modulation oscillator frequency: +1.2 V doubles its rate." },
            { "*", "*", "osc", "modindex", 5.0f,
              "Adds modulation depth. Select Pitch, Timbre or Amp as the destination to hear it." },
            { "*", "*", "env", "attack decay", 5.0f,
              "Changes envelope time: +2 V doubles it; negative voltage makes it shorter." },
            { "*", "*", "spc", "tiltCv", 4.0f,
              "Tilts the filter bank's balance between low and high bands." },
            { "*", "*", "mix", "panCv", 4.0f,
              "Moves this channel around the stereo field." },
            { "*", "*", "dly", "tcv", 4.0f,
              "Modulates the delay time." },
            { "*", "*", "mm", "in mod", 2.0f,
              "Through a Utility Bay, to scale or invert it first." },
        };
        // A reference to the static table, which lives until the program ends.
        return table;
    }

    bool matches (const char* pattern, const juce::String& text)
    {
        // A missing pattern never matches, not even an empty text.
        if (pattern == nullptr)
            return false;
        // Text whose type or port came out empty (no `keyOf`, or a bad port) can only meet "*"
        // here, because no table token is empty.
        const juce::String p (pattern);
        if (p == "*")
            return true;

        // Walks the pattern one token at a time: each token runs from `start` up to the next blank
        // or the end. For "final out" against "out", "final" fails, the blank is skipped and "out"
        // matches.
        auto rest = p.getCharPointer();
        for (;;)
        {
            const auto start = rest;
            while (! rest.isEmpty() && *rest != ' ')
                ++rest;
            if (text == juce::String (start, rest))
                return true;
            // The last token has been compared, so there is nothing left to try.
            if (rest.isEmpty())
                return false;
            // Steps over the blank to the start of the next token.
            ++rest;
        }
    }

    // Trims from the right while the last character is a digit or a capital. "osc12" loses "2" and
    // "1" and stops at "c". "srvPulse1" loses only "1", because "e" is lowercase. "panCv" is kept
    // whole, since it ends in a lowercase letter.
    juce::String family (const juce::String& name)
    {
        auto length = name.length();
        // Stopping at length 1 keeps the first character, so an all-capital name such as "CV"
        // becomes "C" rather than empty. An empty name returns empty.
        while (length > 1)
        {
            const auto c = name[length - 1];
            if (! (juce::CharacterFunctions::isDigit (c) || juce::CharacterFunctions::isUpperCase (c)))
                break;
            --length;
        }
        return name.substring (0, length);
    }
} // namespace detail

namespace
{
    // Resolves an end to its port. The `input` flag chooses between the module's inputs and its
    // outputs. An unknown module or an out-of-range index gives nullptr.
    const Port* portOf (const PatchGraph& graph, End end)
    {
        const auto* module = graph.getModule (end.module);
        if (module == nullptr)
            return nullptr;
        // The same index means different ports on each side: port 0 of the inputs is not port 0 of
        // the outputs.
        const auto& ports = end.input ? module->inputs : module->outputs;
        return end.port >= 0 && end.port < (int) ports.size() ? &ports[(size_t) end.port] : nullptr;
    }

    // Counts the cables plugged into this end. For an input it compares destinations, and for an
    // output it compares sources.
    int cablesOn (const std::vector<Cable>& cables, End end)
    {
        return (int) std::count_if (cables.begin(), cables.end(), [&] (const Cable& c)
        {
            return end.input ? c.dstModule == end.module && c.dstPort == end.port
                             : c.srcModule == end.module && c.srcPort == end.port;
        });
    }

    // Takes the cable list as a parameter, so `advise` reads it from the graph once and reuses it
    // for every candidate.
    EndInfo describeWith (const PatchGraph& graph, const KeyLookup& keyOf, End end, const std::vector<Cable>& cables)
    {
        EndInfo info;
        info.end = end;
        // `type` stays empty when there is no lookup or the module index is out of range.
        if (keyOf && end.module >= 0 && end.module < graph.getNumModules())
            info.type = detail::family (keyOf (end.module));
        if (const auto* port = portOf (graph, end))
            info.port = detail::family (port->name);
        info.cables = cablesOn (cables, end);
        return info;
    }

    // Starts with a blank because it is appended directly after a rule's reason sentence.
    const juce::String feedbackWarning { " It feeds the module back into itself, which can run away - start with the knobs low." };
} // namespace

// The one-off form: it reads the current cable list itself.
EndInfo describe (const PatchGraph& graph, const KeyLookup& keyOf, End end)
{
    return describeWith (graph, keyOf, end, graph.view().cables());
}

std::vector<Suggestion> advise (const PatchGraph& graph, const KeyLookup& keyOf, End from,
                                const std::vector<End>& candidates, int limit)
{
    std::vector<Suggestion> found;
    // An unknown starting module or a limit of zero or less gives no suggestions.
    if (from.module < 0 || from.module >= graph.getNumModules() || limit <= 0)
        return found;

    const auto cables = graph.view().cables();
    const auto fromInfo = describeWith (graph, keyOf, from, cables);

    for (const auto& c : candidates)
    {
        // Two inputs or two outputs cannot be joined by one cable.
        if (c.input == from.input)
            continue;

        // Orients the pair as output then input. If `from` is module 3's output and the candidate
        // is module 5's input, then `source` is `from` and `destination` is the candidate.
        const auto& source = from.input ? c : from;
        const auto& destination = from.input ? from : c;
        const auto* out = portOf (graph, { source.module, source.port, false });
        const auto* in = portOf (graph, { destination.module, destination.port, true });
        if (out == nullptr || in == nullptr)
            continue;
        // Audio pairs only with audio, and non-audio only with non-audio.
        if ((out->kind == Port::Kind::Audio) != (in->kind == Port::Kind::Audio))
            continue;
        // This candidate is skipped if a cable with these endpoints is already patched, so every
        // offer would add a new cable.
        const Cable wanted { source.module, source.port, destination.module, destination.port, -1 };
        if (std::any_of (cables.begin(), cables.end(), [&] (const Cable& k) { return k.sameEndpoints (wanted); }))
            continue;

        const auto candidateInfo = describeWith (graph, keyOf, c, cables);
        // The infos are oriented the same way as `source` and `destination`, so the rule fields
        // line up with the right side.
        const auto& src = from.input ? candidateInfo : fromInfo;
        const auto& dst = from.input ? fromInfo : candidateInfo;

        const auto& table = detail::rules();
        // Takes the first matching row, not the highest-scoring one.
        const auto rule = std::find_if (table.begin(), table.end(), [&] (const detail::Rule& r)
        {
            return detail::matches (r.sourceTypes, src.type) && detail::matches (r.sourcePorts, src.port)
                && detail::matches (r.destinationTypes, dst.type) && detail::matches (r.destinationPorts, dst.port);
        });
        if (rule == table.end() || rule->score <= 0.0f)
            continue;

        // Stores the row's index so that the selection below can allow one suggestion per row.
        Suggestion s { c, rule->score, juce::String (rule->reason), (int) (rule - table.begin()) };
        // A cable back into its own module loses 4 points and carries the warning. A 5-point row
        // falls to 1, so it sorts below most other ideas while staying on offer.
        if (source.module == destination.module)
        {
            s.score -= 4.0f;
            s.reason << feedbackWarning;
        }
        // The bonuses depend on the candidate's side. A free input gains 2, while an occupied
        // input gains nothing but its reason names the cable count. A free output gains 1.
        if (c.input)
        {
            // For example, "env" into "lpg" "cv" scores 12 on a free input. On an input with one
            // cable it stays at 10 and its reason ends "That input already has 1 cable; stacking
            // adds them together."
            if (candidateInfo.cables > 0)
                s.reason << " That input already has " << candidateInfo.cables
                         << (candidateInfo.cables == 1 ? " cable" : " cables") << "; stacking adds them together.";
            else
                s.score += 2.0f;
        }
        else if (candidateInfo.cables == 0)
        {
            s.score += 1.0f;
        }
        found.push_back (std::move (s));
    }

    // A stable sort, so equal scores keep the order in which the candidates were given.
    std::stable_sort (found.begin(), found.end(), [] (const Suggestion& a, const Suggestion& b) { return a.score > b.score; });

    std::vector<Suggestion> best;
    // Walks from best to worst and keeps only the first suggestion from each row. With limit 2 and
    // scores 12 (row 0), 10 (row 0) and 7 (row 2), the result is 12 and 7.
    for (auto& s : found)
    {
        if ((int) best.size() >= limit)
            break;
        if (std::none_of (best.begin(), best.end(), [&] (const Suggestion& b) { return b.rule == s.rule; }))
            best.push_back (std::move (s));
    }
    // The result can hold fewer than `limit` entries, or none.
    return best;
}

} // namespace zorlin::advisor
