// The played voices of the factory list: keyboard voices on the Waveform
// Reactor (rows 0-15) and spectral voices through the Spectra filter bank
// (rows 96-111). Both racks take notes from MIDI and the Contact Plate.

#include "library/FactoryRows.h"

namespace presets::rows
{

// osc1 through envA channel 1 and lpgA channel 1; the reverb returns on out
// 3 and 4. Transpose -12 marks the bass voices. The gate stays in a mode that
// closes fully (Gate or Combo): the Filter mode's closed low-pass still passes
// the oscillator's offset and lowest partials with no key held.
Def keyboardVoice (int index)
{
    // An empty shared list, so a keyboard row carries only the pairs its own case names. It is
    // static so the same object is handed to layoutRow on every call instead of a new temporary
    // each time.
    static const ValueList none;
    // Fixes the group name, the Melodic category and the empty shared list once. Each case below
    // then names only its own pairs and its description, and the captured index goes through
    // unchanged.
    auto row = [index] (std::initializer_list<Value> own, const char* idea)
    {
        return layoutRow ("Keyboard Voices", Melodic, none, index, own, idea);
    };

    // Each case from 0 to 15 returns. Any other index falls out of the switch to the assertion
    // below.
    switch (index)
    {
        case 0:
            // No pairs of its own, so row 0 is exactly what layoutRow builds from the group,
            // category and index.
            return row ({}, "A classic Waveform Reactor voice with a rounded attack and spacious reverb.");
        case 1:
            // Rows 1, 2, 3, 7 and 15 set envA1.mode 0 with an attack of 0.001 or less. Their
            // descriptions all speak of a strike or a fast attack. The rows with slower swells use
            // mode 1 or, in the spectral rack, mode 2.
            return row ({ { "envA1.mode", 0 }, { "envA1.attack", 0.0006f }, { "envA1.decay", 0.55f },
                          { "osc1.timbre", 8.2f }, { "osc1.order", 1 }, { "osc1.moddest", 2 }, { "osc1.modfreq", 7.5f },
                          { "osc1.modindex", 8.5f }, { "revA.decay", 2.6f }, { "revA.damp", 1.5f }, { "dlyA.fb", 0.45f } },
                        "Bright higher-order folding with fast timbre modulation and a short decay.");
        case 2:
            // The bass rows 2, 4 and 13 each set out.master (7.5, 7.2 and 7.5). Row 8 also sets
            // it, to 6.5, and no other keyboard row does.
            return row ({ { "osc1.transpose", -12 }, { "osc1.timbre", 4.5f }, { "osc1.sym", 3.5f },
                          { "envA1.mode", 0 }, { "envA1.attack", 0.0008f }, { "envA1.decay", 0.35f },
                          { "revA.decay", 1.6f }, { "out.master", 7.5f } },
                        "A punchy low strike with a folded edge and a short, tight tail.");
        case 3:
            // The same destination, osc1.moddest 1, appears here with a modfreq of 523 and in row
            // 7 with 740. The description of each calls the result frequency-modulated or
            // metallic. Rows 6, 14 and 15 use moddest 1 at rates between 2 and 5.2, and their
            // descriptions speak of vibrato.
            return row ({ { "osc1.timbre", 1.2f }, { "osc1.order", 1 }, { "osc1.moddest", 1 }, { "osc1.modfreq", 523 },
                          { "osc1.modindex", 3.2f }, { "envA1.mode", 0 }, { "envA1.attack", 0.001f },
                          { "envA1.decay", 1.8f }, { "revA.decay", 5.5f }, { "revA.size", 1.3f } },
                        "Glassy frequency-modulated partials ring out from a hard strike into a bright hall.");
        case 4:
            return row ({ { "osc1.transpose", -12 }, { "osc1.timbre", 6.5f }, { "osc1.order", 1 }, { "osc1.sym", 6 },
                          { "osc1.moddest", 2 }, { "osc1.modfreq", 0.8f }, { "osc1.modindex", 2.5f },
                          { "envA1.mode", 1 }, { "envA1.attack", 0.004f }, { "envA1.decay", 0.6f }, { "out.master", 7.2f } },
                        "A heavy folded bass that growls as a slow wobble sweeps its timbre.");
        case 5:
            // One of the two keyboard rows with osc1.moddest 3, with row 13. Both are described as
            // a tremolo.
            return row ({ { "osc1.timbre", 0.6f }, { "osc1.moddest", 3 }, { "osc1.modfreq", 5.5f }, { "osc1.modindex", 2 },
                          { "envA1.mode", 1 }, { "envA1.attack", 0.25f }, { "envA1.decay", 1.4f }, { "lpgA1.mode", 1 },
                          { "revA.decay", 4.2f }, { "revA.size", 1.2f } },
                        "A soft, breathy voice that swells slowly under a gentle tremolo.");
        case 6:
            return row ({ { "osc1.timbre", 4.2f }, { "osc1.sym", 7 }, { "osc1.moddest", 1 }, { "osc1.modfreq", 5.2f },
                          { "osc1.modindex", 0.4f }, { "envA1.mode", 1 }, { "envA1.attack", 0.06f },
                          { "envA1.decay", 0.5f }, { "lpgA1.mode", 1 }, { "revA.decay", 2.2f } },
                        "A brassy folded lead with a quick swell and a light vibrato.");
        case 7:
            return row ({ { "osc1.timbre", 2.2f }, { "osc1.order", 1 }, { "osc1.moddest", 1 }, { "osc1.modfreq", 740 },
                          { "osc1.modindex", 4.5f }, { "envA1.mode", 0 }, { "envA1.attack", 0.0006f },
                          { "envA1.decay", 2.6f }, { "revA.decay", 4.8f }, { "revA.damp", 7000 } },
                        "Metallic bell tones that fade slowly into a clear reverb.");
        case 8:
            return row ({ { "osc1.timbre", 7.5f }, { "osc1.order", 1 }, { "osc1.sym", 8.2f }, { "osc1.moddest", 2 },
                          { "osc1.modfreq", 6.5f }, { "osc1.modindex", 3 }, { "envA1.mode", 1 },
                          { "envA1.attack", 0.002f }, { "envA1.decay", 0.3f }, { "lpgA1.mode", 0 }, { "out.master", 6.5f } },
                        "A cutting higher-order lead with a fast shimmer in its folds.");
        case 9:
            return row ({ { "osc1.timbre", 3.2f }, { "osc1.sym", 2.5f }, { "osc1.moddest", 2 }, { "osc1.modfreq", 0.35f },
                          { "osc1.modindex", 4 }, { "envA1.mode", 1 }, { "envA1.attack", 0.15f },
                          { "envA1.decay", 1.1f }, { "lpgA1.mode", 1 }, { "revA.decay", 3.6f } },
                        "A warm sustained tone whose folds glow and fade on a slow drift.");
        case 10:
            // Row 10 is described as holding while the key is down even though its decay is only
            // 0.25. The hold comes from envA1.mode 1, not from a long decay.
            return row ({ { "osc1.timbre", 1.4f }, { "osc1.sym", 5.8f }, { "envA1.mode", 1 }, { "envA1.attack", 0.01f },
                          { "envA1.decay", 0.25f }, { "lpgA1.mode", 0 }, { "revA.decay", 2.8f }, { "revA.size", 1.1f } },
                        "A steady organ-like tone that holds for as long as the key is down.");
        case 11:
            return row ({ { "osc1.timbre", 1.8f }, { "osc1.sym", 6.8f }, { "envA1.mode", 1 }, { "envA1.attack", 0.09f },
                          { "envA1.decay", 0.9f }, { "lpgA1.mode", 2 }, { "revA.decay", 3.4f }, { "revA.damp", 2 } },
                        "A sustained mellow voice shaped by the Iris Gate filter.");
        case 12:
            return row ({ { "osc1.timbre", 5.5f }, { "osc1.order", 1 }, { "osc1.sym", 4.2f }, { "osc1.moddest", 2 },
                          { "osc1.modfreq", 1.8f }, { "osc1.modindex", 1.5f }, { "envA1.mode", 1 },
                          { "envA1.attack", 0.03f }, { "envA1.decay", 0.8f }, { "revA.decay", 3.8f }, { "revA.size", 1.25f } },
                        "Rich higher-order harmonics shift gently under a held key.");
        case 13:
            return row ({ { "osc1.transpose", -12 }, { "osc1.timbre", 2.2f }, { "osc1.sym", 4 }, { "osc1.moddest", 3 },
                          { "osc1.modfreq", 7 }, { "osc1.modindex", 1.2f }, { "envA1.mode", 1 },
                          { "envA1.attack", 0.02f }, { "envA1.decay", 0.9f }, { "lpgA1.mode", 0 },
                          { "revA.decay", 2 }, { "out.master", 7.5f } },
                        "A deep, rounded bass with a faint pulsing tremolo.");
        case 14:
            return row ({ { "osc1.timbre", 1.8f }, { "osc1.sym", 6.2f }, { "osc1.moddest", 1 }, { "osc1.modfreq", 4.6f },
                          { "osc1.modindex", 0.25f }, { "envA1.mode", 1 }, { "envA1.attack", 0.4f },
                          { "envA1.decay", 2.4f }, { "revA.decay", 7.5f }, { "revA.size", 1.45f }, { "revA.damp", 6000 } },
                        "A slow-blooming voice with a gentle vibrato in a wide hall.");
        case 15:
            // The only keyboard row that sets out.lev2. It also has the shortest reverb decay
            // here, 0.35, to keep the strike compact.
            return row ({ { "osc1.timbre", 3.6f }, { "osc1.order", 1 }, { "osc1.sym", 2.2f }, { "osc1.moddest", 1 },
                          { "osc1.modfreq", 2 }, { "osc1.modindex", 1.6f }, { "envA1.mode", 0 },
                          { "envA1.attack", 0.0009f }, { "envA1.decay", 0.22f }, { "revA.decay", 0.35f }, { "out.lev2", 3.8f } },
                        "A short marimba-like strike with a quick attack and compact decay.");
        default:
            break;
    }
    // Reached only for an index outside 0 to 15. Debug builds stop here, while other builds return
    // the empty Def below.
    jassertfalse;
    return {};
}

// osc1 into the filter bank with white noise on its analysis input; the odd
// and even bands run through the two lpgA channels, panned apart.
Def spectralVoice (int index)
{
    // Applied to every spectral row. The two lpgA channels get equal levels of 6 and opposite pans
    // of ±0.6, so the odd and even bands sit apart in the stereo image. A row overrides these only
    // by naming the same key again, as rows 102, 105, 107, 109, 110 and 111 do.
    static const ValueList shared {
        { "envA1.mode", 1 }, { "envA1.attack", 0.02f }, { "envA1.decay", 0.6f }, { "lpgA1.mode", 0 }, { "lpgA2.mode", 0 },
        { "out.lev1", 6 }, { "out.lev2", 6 }, { "out.pan1", -0.6f }, { "out.pan2", 0.6f }, { "revA.decay", 3 },
        { "spcA.level", 7 },
    };
    // The same as the keyboard lambda except for the group name, the Spectral category and the
    // shared list above.
    auto row = [index] (std::initializer_list<Value> own, const char* idea)
    {
        return layoutRow ("Spectral Voices", Spectral, shared, index, own, idea);
    };

    switch (index)
    {
        // Each row names only some of the sixteen bands b1 to b16. It raises a few to shape peaks
        // and sets others to 0 or near it to carve gaps.
        case 96:
            return row ({ { "spcA.b4", 10 }, { "spcA.b5", 9 }, { "spcA.b9", 8 }, { "spcA.b1", 1 }, { "spcA.b14", 1 },
                          { "spcA.b15", 0.5f }, { "spcA.b16", 0.5f }, { "spcA.response", 0 }, { "spcA.q", 7 }, { "spcA.tilt", 5 } },
                        "Midrange formant peaks shape a resonant, vowel-like keyboard voice.");
        case 97:
            return row ({ { "spcA.b7", 10 }, { "spcA.b10", 9 }, { "spcA.b12", 7 }, { "spcA.b1", 0 }, { "spcA.b2", 0 },
                          { "spcA.b16", 1 }, { "spcA.response", 2 }, { "spcA.q", 7.5f }, { "spcA.tilt", 5.5f } },
                        "Shifting vowel peaks give the keyboard a questioning, alien voice.");
        case 98:
            return row ({ { "spcA.b3", 9 }, { "spcA.b6", 8 }, { "spcA.b8", 2 }, { "spcA.b9", 2 }, { "spcA.b10", 2 },
                          { "spcA.b11", 7 }, { "spcA.b13", 1 }, { "spcA.response", 0 }, { "spcA.q", 8 }, { "spcA.tilt", 4 } },
                        "A hollow, nasal voice with scooped mids and a soft top.");
        case 99:
            // A comb of period four: b1, b5, b9 and b13 are at 10, while b3, b7, b11 and b15 are
            // at 0. Every band named here is odd-numbered, so the comb is shaped on the odd bands'
            // channel alone.
            return row ({ { "spcA.b1", 10 }, { "spcA.b5", 10 }, { "spcA.b9", 10 }, { "spcA.b13", 10 },
                          { "spcA.b3", 0 }, { "spcA.b7", 0 }, { "spcA.b11", 0 }, { "spcA.b15", 0 },
                          { "spcA.response", 0 }, { "spcA.q", 9.5f }, { "spcA.tilt", 5 } },
                        "Alternating spectral peaks and gaps create a sharp comb-like voice.");
        case 100:
            // A row that names only the two outermost bands and leaves the rest to the analyser.
            // Rows whose description credits the noise analyser (100, 106 and 109) set
            // spcA.response to 4 or more, while the fixed-band rows use 0.
            return row ({ { "spcA.b1", 2 }, { "spcA.b16", 2 }, { "spcA.response", 8 }, { "spcA.q", 6 }, { "spcA.tilt", 6 } },
                        "The noise analyser opens the bands and gives each note a breathy, decoded edge.");
        case 101:
            // Odd bands step down from 10 at b1 to 1 at b15, roughly one to two steps per band, so
            // the level falls with pitch across the odd channel.
            return row ({ { "spcA.b1", 10 }, { "spcA.b3", 8 }, { "spcA.b5", 6.5f }, { "spcA.b7", 5 }, { "spcA.b9", 4 },
                          { "spcA.b11", 3 }, { "spcA.b13", 2 }, { "spcA.b15", 1 }, { "spcA.response", 0 }, { "spcA.q", 6 },
                          { "spcA.tilt", 5 } },
                        "Stepped band levels spread a graded spectrum across the stereo field.");
        case 102:
            // Overrides the shared envelope: mode 0, attack 0.001 instead of 0.02, and decay 1.6
            // instead of 0.6. This gives a struck, ringing shape like the keyboard strikes. Row
            // 110 does the same with 0.0008 and 2.2.
            return row ({ { "envA1.mode", 0 }, { "envA1.attack", 0.001f }, { "envA1.decay", 1.6f },
                          { "spcA.b11", 10 }, { "spcA.b12", 9 }, { "spcA.b13", 10 }, { "spcA.b14", 8 }, { "spcA.b15", 7 },
                          { "spcA.b1", 0 }, { "spcA.b2", 0 }, { "spcA.b3", 0 }, { "spcA.response", 0 }, { "spcA.q", 9 },
                          { "spcA.tilt", 7 } },
                        "Glassy high bands ring briefly after each struck note.");
        case 103:
            return row ({ { "spcA.b1", 10 }, { "spcA.b2", 10 }, { "spcA.b3", 9 }, { "spcA.b4", 8 }, { "spcA.b12", 1 },
                          { "spcA.b13", 0.5f }, { "spcA.b14", 0 }, { "spcA.b15", 0 }, { "spcA.b16", 0 },
                          { "spcA.response", 0 }, { "spcA.q", 4 }, { "spcA.tilt", 3 } },
                        "A low shelf of heavy bands gives a dark, weighty keyboard tone.");
        case 104:
            return row ({ { "spcA.b13", 9 }, { "spcA.b14", 10 }, { "spcA.b15", 9 }, { "spcA.b16", 8 }, { "spcA.b4", 3 },
                          { "spcA.b5", 3 }, { "spcA.response", 1 }, { "spcA.q", 7 }, { "spcA.tilt", 6.5f } },
                        "Polished upper bands add a metallic sheen to held notes.");
        case 105:
            // Rows 105 and 111 are the only spectral rows that name no band. They are also the
            // only rows in this file that set envA1.mode 2 and souA.rate1 (0.4 here, 0.2 in row
            // 111). Their attacks and decays of several units let the envelope swell without a
            // key.
            return row ({ { "envA1.mode", 2 }, { "envA1.attack", 2 }, { "envA1.decay", 3 }, { "souA.rate1", 0.4f },
                          { "revA.decay", 8 }, { "spcA.response", 5.5f }, { "spcA.q", 7.5f }, { "spcA.tilt", 5 } },
                        "Self-playing envelope swells carry a slowly tracking spectral texture.");
        case 106:
            return row ({ { "spcA.b6", 10 }, { "spcA.b10", 10 }, { "spcA.b14", 10 }, { "spcA.b2", 2 },
                          { "spcA.response", 4 }, { "spcA.q", 8.5f }, { "spcA.tilt", 5 } },
                        "Narrow peaks and the noise analyser sweep a scanning edge across each note.");
        case 107:
            // Names out.pan1 and out.pan2 again with ±1, where the shared list gives ±0.6, to
            // spread the channels to the edges.
            return row ({ { "out.pan1", -1 }, { "out.pan2", 1 }, { "spcA.b1", 10 }, { "spcA.b5", 10 }, { "spcA.b9", 10 },
                          { "spcA.b13", 10 }, { "spcA.b3", 8 }, { "spcA.b7", 8 }, { "spcA.b11", 8 }, { "spcA.b15", 8 },
                          { "spcA.response", 0 }, { "spcA.q", 7.5f } },
                        "Odd and even bands split hard left and right for a wide, hollow image.");
        case 108:
            return row ({ { "spcA.b4", 10 }, { "spcA.b5", 10 }, { "spcA.b6", 9 }, { "spcA.b9", 0 }, { "spcA.b10", 0 },
                          { "spcA.b11", 0 }, { "spcA.b12", 0 }, { "spcA.response", 0 }, { "spcA.q", 9 }, { "spcA.tilt", 3.5f },
                          { "revA.decay", 6 }, { "revA.size", 1.4f } },
                        "Resonant low-mid bands in a large reverb evoke a vast, empty hull.");
        case 109:
            // Keeps the shared envA1.mode but slows the attack from 0.02 to 0.15 and lengthens the
            // decay to 1.2. It mutes the three lowest bands and sets spcA.response to 10, the
            // highest in this file.
            return row ({ { "envA1.attack", 0.15f }, { "envA1.decay", 1.2f }, { "spcA.b1", 0 }, { "spcA.b2", 0 },
                          { "spcA.b3", 0 }, { "spcA.response", 10 }, { "spcA.q", 3 }, { "spcA.tilt", 7 } },
                        "The noise analyser drives every band for a soft, whispered tone.");
        case 110:
            return row ({ { "envA1.mode", 0 }, { "envA1.attack", 0.0008f }, { "envA1.decay", 2.2f }, { "spcA.b8", 10 },
                          { "spcA.b11", 9 }, { "spcA.b14", 8 }, { "spcA.b3", 0 }, { "spcA.b5", 0 },
                          { "spcA.response", 0 }, { "spcA.q", 10 }, { "spcA.tilt", 6 } },
                        "Sharply resonant bands ring like struck metal after each note.");
        case 111:
            // The longest reverb decay in the file, 12 against the shared 3, paired with the
            // slowest souA.rate1.
            return row ({ { "envA1.mode", 2 }, { "envA1.attack", 3 }, { "envA1.decay", 4 }, { "revA.decay", 12 },
                          { "revA.size", 1.4f }, { "souA.rate1", 0.2f }, { "spcA.response", 6.5f }, { "spcA.q", 4.5f },
                          { "spcA.tilt", 5 } },
                        "Slow self-cycling swells drift through a glittering, noise-tracked spectrum.");
        default:
            break;
    }
    // Reached only for an index outside 96 to 111. Indexes 16 to 95 belong to neither function
    // shown here.
    jassertfalse;
    return {};
}

} // namespace presets::rows
