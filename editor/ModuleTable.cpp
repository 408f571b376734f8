/*
 * Holds the rack's fixed list of module types, each row a short type key, the panel name and a
 * one-line description, built once and handed out by reference to every caller.
 */
#include "editor/ModuleTable.h"

namespace zorlin
{

// The brace list must hold exactly numRackTypes rows: one more fails to compile, and one fewer
// leaves the last row with null strings. Being a constexpr static, the array lives for the whole
// program, so the returned reference never dangles.
const std::array<RackTypeRow, numRackTypes>& rackTypeTable()
{
    // Roughly the order a patch is built in: control sources, voices,
    // shapers, sequencers, effects, utilities, the newer voices, the output.
    static constexpr std::array<RackTypeRow, numRackTypes> table { {
        { "midi", "TRANSLATOR", "MIDI + OSC / CONTROL VOLTAGE" },
        { "kbd", "CONTACT PLATE", "CAPACITIVE TOUCH KEYS" },
        { "osc", "WAVEFORM REACTOR", "DUAL FOLDING OSCILLATOR" },
        { "env", "THRUSTER ARRAY", "FOUR INDEPENDENT ENVELOPES" },
        { "lpg", "IRIS GATE", "FOUR OPTOCOUPLER GATES" },
        { "flt", "PRISM", "TRIPLE MORPHING FILTER" },
        { "seq", "FLIGHT PATH", "16-STAGE SEQUENCER" },
        { "rot", "ORBIT", "TWELVE-STAGE CIRCULAR SEQUENCER" },
        { "spc", "SPECTRA", "SIXTEEN-BAND FILTER BANK" },
        { "dly", "TIME RIFT", "DELAY" },
        { "rev", "VOID CHAMBER", "REVERB" },
        { "sou", "UNCERTAINTY DRIVE", "NOISE + RANDOM VOLTAGES" },
        { "pen", "PULSAR", "CLOCK + RATCHET" },
        { "mm", "UTILITY BAY", "FOUR SWAPPABLE BAYS" },
        { "mix", "CONFLUX", "MIXER + PREAMP" },
        { "rtr", "VECTOR FIELD", "QUAD SPATIAL ROUTER" },
        { "loop", "MEMORY CORE", "LOOP RECORDER" },
        { "tws", "WARP CORE", "WAVEFOLDING OSCILLATOR" },
        { "shf", "DOPPLER", "FREQUENCY SHIFTER" },
        { "atl", "ATLAS", "MACRO OSCILLATOR" },
        { "pdx", "PARADOX", "TWISTED DUAL OSCILLATOR" },
        { "cas", "CASCADE", "DUAL LADDER FILTER" },
        { "out", "THE BRIDGE", "OUTPUT + MASTER" },
    } };
    return table;
}

} // namespace zorlin
