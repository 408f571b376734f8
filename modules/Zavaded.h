#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/DcBlocker.h"
#include "modules/dsp/HalfBandDecimator.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Twisted dual oscillator: a principal sine, amplified by Warp, indexes two
// waveshape tables that Morph crossfades. A second oscillator (free or
// tracking, optionally synced) modulates pitch, warp and morph. The two audio
// inputs are linear FM, or scan offsets when a memory table is chosen. The
// shaping runs at twice the rate, then a half-band decimator and a DC blocker.
class Zavaded : public Module
{
public:
    enum In { Pitch, Warp, Morph, ModPitch, Index, FmScanA, FmScanB, Sync };
    enum Out { Final, Sine, Modulator };

    static constexpr int tableSize = 1024;
    static constexpr int numTables = 8;
    static constexpr int firstMemoryTable = 5;

    Zavaded (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Zavaded() override = default;

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // One entry of waveshape table 0..7 (entry taken modulo the table size).
    // The tables are identical in every instance, so all instances share one
    // set built on first construction.
    static float tableValue (int table, int entry) noexcept;

    // The "Square" modulator, tanh (8 sin (2 pi t)), as cubic segments over
    // the phase: 512 segments, each the four power coefficients of the
    // Hermite cubic through the exact values and slopes at its ends. Within
    // 1e-6 of the exact curve, closer than a polynomial sine and tanh come,
    // at a fraction of their cost on the modulator's feedback path.
    static constexpr int squareSegments = 512;
    using SquareTable = std::array<std::array<float, 4>, squareSegments>;
    static const SquareTable& squareTable();

private:
    using Table = std::array<float, tableSize>;
    using Tables = std::array<Table, numTables>;
    static const Tables& tables();

    // Rows of parameterTable(), in its order.
    enum Param
    {
        Coarse, Fine, Transpose, Level, WarpKnob, MorphKnob, TableA, TableB,
        ModFreq, ModWave, Range, Track, SyncMode, IndexKnob, PitchMod, WarpMod, MorphMod,
        FmKnob, ModFmKnob, numParams
    };
    std::array<std::atomic<float>*, numParams> params {};

    const Tables& shapes;
    const SquareTable& square;

    float phase = 0.0f;
    float modPhase = 0.0f;
    bool syncWasHigh = false;

    dsp::DcBlocker dcBlocker;

    dsp::HalfBandDecimator decimator;
};

} // namespace zorlin
