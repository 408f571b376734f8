/*
 * Builds the control tables for three sound-source faces and hands one to TablePanel according to
 * a type string. A small Builder appends rows in call order. The selector call adds a caption
 * above its box, and the jack call gives every jack the same size. Each table is built once, on
 * first use, inside a function-local static and then shared by every panel of that type. After the
 * base class has made the widgets, the constructor walks them and names each knob.
 */
#include "panels/NewSoundPanel.h"

namespace zorlin
{

// Item i of the MODEL selector is entry i here, because atlasTable builds its items from these 47
// strings in order; adding a model means changing this bound and the count passed there together.
const char* const NewSoundPanel::modelNames[47] {
    "CS Saw", "Wave Morph", "Saw + Square", "Fold", "Buzz", "Square + Sub", "Saw + Sub", "Square Sync",
    "Saw Sync", "Triple Saw", "Triple Square", "Triple Triangle", "Triple Sine", "Ring", "Saw Swarm", "Comb",
    "Circuit Toy", "Digital LP", "Digital Peak", "Digital BP", "Digital HP", "VOSIM", "Vowel", "Vowel FOF",
    "Harmonics", "FM", "Feedback FM", "Chaotic FM", "Plucked", "Bowed", "Blown", "Flute",
    "Bell", "Metal Drum", "Kick", "Cymbal", "Snare", "Wavetable", "Wave Map", "Wave Line",
    "Chords", "Filtered Noise", "Twin Peaks", "Clocked Noise", "Cloud", "Particles", "Digital Mod",
};

namespace
{
    // The three builders: each appends a control, and a selector also its
    // caption 11 px above it with its width.
    struct Builder
    {
        void knob (const juce::String& suffix, const juce::String& label, int x, int y, int w, int h)
        {
            table.push_back (rows::knob (suffix, label, x, y, w, h));
        }

        // The box is always 22 px tall. Its caption is 9 px tall and starts 11 px above the box,
        // leaving a 2 px gap: MODEL at y 70 gets its caption on rows 59 to 68.
        void selector (const juce::String& suffix, const juce::StringArray& items, const juce::String& label,
                       int x, int y, int w)
        {
            table.push_back (rows::named (rows::modeBox (suffix, items, x, y, w, 22), label, label));
            table.push_back (rows::caption (label, x, y - 11, w, 9));
        }

        // The output flag picks rows::output or rows::input, and each jack then goes through
        // rows::sized at 36 by 36.
        void jack (const juce::String& port, bool output, const juce::String& label, int x, int y)
        {
            const auto row = output ? rows::output (port, label, x, y) : rows::input (port, label, x, y);
            table.push_back (rows::sized (row, 36, 36));
        }

        // Every stepper is bound to ".transpose", so a table can hold only one stepper with a
        // distinct parameter.
        void stepper (int x, int y, int w, int h) { table.push_back (rows::stepper (".transpose", x, y, w, h)); }

        void section (const juce::String& label, int x, int y, int w, int h)
        {
            table.push_back (rows::section (label, x, y, w, h));
        }

        PanelTable table;
    };

    // These read as the jack's direction at the call sites: b.jack (..., in, ...) passes false and
    // creates an input.
    constexpr bool in = false, out = true;

    // One static list, shared by both wave-table selectors of the paradox face.
    const juce::StringArray& shapeTables()
    {
        static const juce::StringArray names { "Sine", "Odd", "Even", "Glass", "Reed", "Memory A", "Memory B", "Memory C" };
        return names;
    }

    juce::StringArray offOn() { return { "OFF", "ON" }; }

    // Any type other than "atl" or "pdx" gets the cascade names, the same fallback table() uses,
    // so an unknown type still gets a matching title and table.
    juce::String headline (const juce::String& type, bool subtitle)
    {
        if (type == "atl")
            return subtitle ? "MACRO OSCILLATOR" : "ATLAS";
        if (type == "pdx")
            return subtitle ? "TWISTED DUAL OSCILLATOR" : "PARADOX";
        return subtitle ? "DUAL LADDER FILTER" : "CASCADE";
    }
} // namespace

NewSoundPanel::NewSoundPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                              const juce::String& key, const juce::String& panelTag, const juce::String& type)
    : TablePanel (tree, cableHost, index, key, type, headline (type, false), headline (type, true), panelTag,
                  table (type))
{
    // With this cleared, PanelBase::paintHeader draws no brand line at the foot, and paint no
    // longer repaints the header for a clip near the bottom.
    showBrand = false;
    // A knob answers to its parameter id, for tooltips and for tests alike.
    for (size_t i = 0; i < TablePanel::table().size(); ++i)
        if (auto* k = dynamic_cast<LabeledKnob*> (widget (i)))
        {
            k->setName (k->parameterId);
            k->slider.setName (k->parameterId);
        }
}

const PanelTable& NewSoundPanel::table (const juce::String& type)
{
    if (type == "atl")
        return atlasTable();
    if (type == "pdx")
        return paradoxTable();
    return cascadeTable();
}

const PanelTable& NewSoundPanel::atlasTable()
{
    // Built on the first call only; the returned reference stays valid and is shared by every
    // atlas panel.
    static const PanelTable t = []
    {
        Builder b;
        // The section runs from y 46 to 426, so the jack row at y 387 sits inside it.
        b.section ("47 SYNTHESIS MODELS", 8, 46, 284, 380);
        b.selector (".model", juce::StringArray (modelNames, 47), "MODEL", 18, 70, 264);
        b.knob (".coarse", "FREQUENCY", 18, 105, 100, 98);
        b.knob (".fine", "FINE", 124, 116, 64, 78);
        b.knob (".level", "LEVEL", 214, 116, 64, 78);
        // The transpose stepper sits centred under the frequency knob row.
        b.stepper (100, 204, 100, 22);
        b.knob (".timbre", "TIMBRE", 18, 235, 84, 90);
        b.knob (".colour", "COLOUR", 198, 235, 84, 90);
        // The two CV amount knobs are stacked in the 96 px gap between TIMBRE and COLOUR.
        b.knob (".timbreCv", "TIM CV", 115, 232, 68, 67);
        b.knob (".colourCv", "COL CV", 115, 304, 68, 67);
        b.knob (".fm", "FM", 15, 329, 64, 54);
        b.jack ("pitch", in, "PITCH", 18, 387);
        b.jack ("timbre", in, "TIMBRE", 60, 387);
        b.jack ("colour", in, "COLOUR", 102, 387);
        b.jack ("fm", in, "FM", 144, 387);
        b.jack ("model", in, "MODEL", 186, 387);
        // The trigger jack sits directly above OUT in the right-hand column rather than in the
        // jack row.
        b.jack ("trigger", in, "TRIG", 230, 340);
        b.jack ("out", out, "OUT", 230, 387);
        return b.table;
    }();
    return t;
}

const PanelTable& NewSoundPanel::cascadeTable()
{
    static const PanelTable t = []
    {
        Builder b;
        for (int f = 0; f < 2; ++f)
        {
            // Parameters are numbered ("1.cutoff", "2.cutoff") while ports are lettered
            // ("cutoffA", "cutoffB"); both halves must change together.
            const juce::String n (f + 1);
            const auto letter = f == 0 ? "A" : "B";
            // dy is 0 for filter A and 189 for filter B. Each section is 182 tall, so A ends at y
            // 230 and B starts at 237.
            const auto dy = 189 * f;
            b.section (juce::String ("FILTER ") + letter + " / INDEPENDENT", 8, 48 + dy, 284, 182);
            b.knob (n + ".cutoff", "CUTOFF", 16, 62 + dy, 86, 75);
            b.knob (n + ".resonance", "RESONANCE", 106, 62 + dy, 78, 75);
            b.knob (n + ".drive", "DRIVE", 196, 62 + dy, 78, 75);
            b.knob (n + ".cv", "CV AMOUNT", 127, 139 + dy, 64, 54);
            b.knob (n + ".level", "LEVEL", 208, 139 + dy, 64, 54);
            // Its caption lands at 148 + dy, between the CV AMOUNT knob row and the jack row.
            b.selector (n + ".mode", { "LP", "BP", "HP", "NOTCH" }, "FILTER TYPE", 18, 159 + dy, 100);
            b.jack (juce::String ("in") + letter, in, "IN", 16, 193 + dy);
            b.jack (juce::String ("cutoff") + letter, in, "CUT", 70, 193 + dy);
            b.jack (juce::String ("resonance") + letter, in, "RES", 124, 193 + dy);
            b.jack (juce::String ("drive") + letter, in, "DRIVE", 178, 193 + dy);
            b.jack (juce::String ("out") + letter, out, "OUT", 244, 193 + dy);
        }
        return b.table;
    }();
    return t;
}

const PanelTable& NewSoundPanel::paradoxTable()
{
    // The face spans two slots: the principal section covers x 8 to 294, the modulator section x
    // 304 to 592, and the patch bay spans both.
    static const PanelTable t = []
    {
        Builder b;
        b.section ("PRINCIPAL / TWO WAVESHAPE TABLES", 8, 46, 286, 324);
        b.section ("MODULATION OSCILLATOR", 304, 46, 288, 324);
        b.section ("PATCH BAY", 8, 378, 584, 50);

        b.knob (".coarse", "FREQUENCY", 16, 60, 108, 108);
        b.knob (".fine", "FINE", 135, 76, 64, 78);
        b.knob (".level", "LEVEL", 218, 76, 64, 78);
        b.stepper (92, 171, 110, 22);
        b.selector (".tableA", shapeTables(), "TABLE A", 18, 212, 124);
        b.selector (".tableB", shapeTables(), "TABLE B", 155, 212, 124);
        b.knob (".warp", "WARP", 18, 247, 88, 92);
        b.knob (".morph", "MORPH", 107, 247, 88, 92);
        b.knob (".fm", "FM / SCAN A", 213, 257, 70, 80);

        b.knob (".modfreq", "FREQUENCY", 314, 59, 112, 110);
        b.knob (".index", "INDEX", 434, 67, 82, 94);
        b.knob (".modfm", "FM / SCAN B", 517, 76, 66, 84);
        b.selector (".range", { "AUDIO", "LOW" }, "RANGE", 316, 190, 76);
        b.selector (".modwave", { "SINE", "TRIANGLE", "SQUARE" }, "WAVE", 400, 190, 86);
        b.selector (".track", { "FREE", "TRACK" }, "PITCH", 496, 190, 86);
        b.selector (".sync", { "OFF", "HARD", "SOFT" }, "SYNC TO PRINCIPAL", 316, 240, 132);
        b.selector (".pitchMod", offOn(), "TO PITCH", 316, 307, 80);
        b.selector (".warpMod", offOn(), "TO WARP", 409, 307, 80);
        b.selector (".morphMod", offOn(), "TO MORPH", 502, 307, 80);

        // The eight inputs are spaced 47 px apart from x 16; port names are used exactly as
        // written, spaces and slashes included.
        b.jack ("pitch", in, "PITCH", 16, 387);
        b.jack ("warp", in, "WARP", 63, 387);
        b.jack ("morph", in, "MORPH", 110, 387);
        b.jack ("mod pitch", in, "MOD CV", 157, 387);
        b.jack ("index", in, "INDEX", 204, 387);
        b.jack ("FM / scan A", in, "FM A", 251, 387);
        b.jack ("mod FM / scan B", in, "FM B", 298, 387);
        b.jack ("sync", in, "SYNC", 345, 387);
        // The three outputs follow after a wider gap, at the right end of the patch bay.
        b.jack ("modulator", out, "MOD", 438, 387);
        b.jack ("sine", out, "SINE", 487, 387);
        b.jack ("final", out, "FINAL", 545, 387);
        return b.table;
    }();
    return t;
}

} // namespace zorlin
