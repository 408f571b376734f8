/*
 * Runs two independent step-sequencer rows, A and B, that share one parameter table and differ
 * only in the mark their parameters are bound with. The constructor resolves each row's parameters
 * once, prepare sets the pulse length and restarts both rows, and process renders row A and then
 * row B each block through renderRow. In renderRow, a StepRow advances on the clock input or on
 * its own rate, and the current stage knob is optionally mapped to a scale by quantize. The static
 * tables are built on first use and shared by every instance.
 */
#include "modules/FlightPath.h"

#include "engine/ParamBinding.h"

#include <cmath>

namespace zorlin
{

const std::array<FlightPath::Scale, 16>& FlightPath::scales()
{
    // Each entry's count says how many leading semitones are valid; the order must match the Scale
    // choice names that sequencerTable builds from this table.
    static const std::array<Scale, 16> table { {
        { "CHROMATIC",  12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "MAJOR",       7, { 0, 2, 4, 5, 7, 9, 11 } },
        { "MINOR",       7, { 0, 2, 3, 5, 7, 8, 10 } },
        { "HARM MINOR",  7, { 0, 2, 3, 5, 7, 8, 11 } },
        { "MEL MINOR",   7, { 0, 2, 3, 5, 7, 9, 11 } },
        { "DORIAN",      7, { 0, 2, 3, 5, 7, 9, 10 } },
        { "PHRYGIAN",    7, { 0, 1, 3, 5, 7, 8, 10 } },
        { "LYDIAN",      7, { 0, 2, 4, 6, 7, 9, 11 } },
        { "MIXOLYDIAN",  7, { 0, 2, 4, 5, 7, 9, 10 } },
        { "LOCRIAN",     7, { 0, 1, 3, 5, 6, 8, 10 } },
        { "MAJ PENT",    5, { 0, 2, 4, 7, 9 } },
        { "MIN PENT",    5, { 0, 3, 5, 7, 10 } },
        { "BLUES",       6, { 0, 3, 5, 6, 7, 10 } },
        { "WHOLE TONE",  6, { 0, 2, 4, 6, 8, 10 } },
        { "HIRAJOSHI",   5, { 0, 2, 3, 7, 8 } },
        { "PHRYG DOM",   7, { 0, 1, 4, 5, 7, 8, 11 } },
    } };
    return table;
}

float FlightPath::quantize (float volts, float scaleValue, float rootValue) noexcept
{
    const auto& all = scales();
    // The value is truncated toward zero and clamped to 0..15, so -0.5 selects index 0; a
    // non-finite value selects CHROMATIC.
    const int scaleIndex = std::isfinite (scaleValue) ? juce::jlimit (0, 15, (int) juce::jlimit (-1.0f, 16.0f, scaleValue)) : 0;
    const auto& s = all[(size_t) scaleIndex];
    // Three octaves of degrees, for example 21 for a seven-note scale.
    const int degrees = 3 * s.count;

    // Every value inside a degree's band lands on that degree; a value exactly
    // on a band edge (after these single-precision products) lands on the one
    // above. Only the very top of the knob would reach a fourth octave's root,
    // so it is pulled back to the highest degree.
    const float d = (float) degrees * (volts * 0.1f);
    // Negative and NaN inputs fail both tests below and stay on index 0, the lowest degree.
    int index = 0;
    if (d >= (float) degrees)
        index = degrees - 1;
    else if (d >= 1.0f)
        index = (int) d;

    const int root = std::isfinite (rootValue) ? (int) juce::jlimit (-100.0f, 100.0f, rootValue) : 0;
    // Worked example with MINOR and root 0: 5 V gives d = 10.5 and index 10, so the note is
    // semitones[3] = 5, plus 12, minus 12, which is 5 semitones or 0.5 V. 10 V gives index 20, so
    // the note is 10 + 24 - 12 = 22, which is 2.2 V.
    const int note = root + s.semitones[index % s.count] + 12 * (index / s.count) - 12;
    return (float) note * 0.1f;
}

ParamTable FlightPath::sequencerTable (int stages)
{
    juce::StringArray scaleNames;
    // Names are added in table order, so a choice index is also a scales() index.
    for (auto& s : scales())
        scaleNames.add (s.name);

    return ParamTable {
        ParamSpec::floating ("rate", "Rate", 0.1f, 30.0f, 2.0f, 2.0f),
        ParamSpec::floating ("steps", "Stages", 1.0f, (float) stages, 8.0f).stepped(),
        ParamSpec::floating ("glide", "Glide", 0.0f, 0.5f, 0.0f),
        ParamSpec::toggle ("run", "Run", false),
        ParamSpec::choice ("root", "Root", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0),
        ParamSpec::choice ("scale", "Scale", scaleNames, 2),
        ParamSpec::toggle ("quant", "Quantize", true),
        ParamSpec::floating ("s", "Stage #", 0.0f, 10.0f, 0.0f).series (stages),
        // Gate lengths and play flags stand in later runs of the parameter
        // order; a patch that lacks them loads with their defaults.
        ParamSpec::floating ("gate", "Gate Length", 0.0f, 95.0f, 0.0f).inRun (1),
        ParamSpec::toggle ("play", "Step # Play", true).series (stages).inRun (2),
    };
}

const ParamTable& FlightPath::parameterTable()
{
    // Built once, on the first call, with sixteen stages.
    static const ParamTable table = sequencerTable (stageCount);
    return table;
}

const PortTable& FlightPath::portTable()
{
    // The order of the ports must follow the In and Out enums, because process indexes inputs and
    // outputs by those values.
    static const PortTable table = PortTable()
        .in ("clkA", Port::Kind::Pulse)
        .in ("clkB", Port::Kind::Pulse)
        .out ("cvA", Port::Kind::Cv)
        .out ("pulseA", Port::Kind::Pulse)
        .out ("cvB", Port::Kind::Cv)
        .out ("pulseB", Port::Kind::Pulse);
    return table;
}

FlightPath::FlightPath (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    // Each parameter is bound twice, with mark 1 for row A and mark 2 for row B.
    for (int r = 0; r < 2; ++r)
    {
        auto& row = rows[(size_t) r];
        const int mark = r + 1; // rows A and B stand where other types put a channel
        row.rate = bind ("rate", mark);
        row.stages = bind ("steps", mark);
        row.glide = bind ("glide", mark);
        row.run = bind ("run", mark);
        row.root = bind ("root", mark);
        row.scale = bind ("scale", mark);
        row.quant = bind ("quant", mark);
        row.gate = bind ("gate", mark);
        for (int n = 0; n < stageCount; ++n)
        {
            // Series members are numbered from 1, so stage n binds member n + 1.
            row.stage[(size_t) n] = bind.member ("s", n + 1, mark);
            row.play[(size_t) n] = bind.member ("play", n + 1, mark);
        }
        row.seq.reset();
        activeSteps[(size_t) r].store (0);
    }
}

void FlightPath::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    for (auto& row : rows)
        row.seq.reset();
    // The pulse lasts 5 ms, truncated to whole samples; at 48 kHz that is 240 samples.
    pulseLength = (int) (newSampleRate * 0.005);
}

//==============================================================================
// Audio thread.

void FlightPath::process (int numSamples)
{
    // exchange clears the flag as it reads it, so one request causes exactly one reset.
    if (resetRequest.exchange (false))
        for (auto& row : rows)
            row.seq.reset();

    renderRow (rows[0], inputs[ClkA], outputs[CvA], outputs[PulseA], numSamples);
    // The step is published once per block, after the row's last sample.
    activeSteps[0].exchange (rows[0].seq.step);
    renderRow (rows[1], inputs[ClkB], outputs[CvB], outputs[PulseB], numSamples);
    activeSteps[1].exchange (rows[1].seq.step);
}

void FlightPath::renderRow (Row& row, const Port& clock, Port& cv, Port& pulse, int numSamples) noexcept
{
    auto& seq = row.seq;
    const double sr = sampleRate;

    const float rate = row.rate->load (std::memory_order_relaxed);
    const float ratio = tempoRatio != nullptr ? tempoRatio->load (std::memory_order_relaxed) : 1.0f;
    // The stage count is clamped, rounded and then clamped to 1..stageCount, so a NaN or
    // out-of-range value cannot give zero stages or more than sixteen.
    const int stages = juce::jlimit (1, stageCount, (int) std::round (juce::jlimit (1.0f, 16.0f, row.stages->load (std::memory_order_relaxed))));
    const float glide = row.glide->load (std::memory_order_relaxed);
    const bool running = row.run->load (std::memory_order_relaxed) > 0.5f;
    const float gate = row.gate != nullptr ? row.gate->load (std::memory_order_relaxed) : 0.0f;

    const StepRow::Clocking clocking (running, gate, sr, pulseLength);
    const float glideCoeff = StepRow::glideCoefficient (glide, sr);
    // The internal rate in cycles per second, expressed per sample: rate 2 Hz at ratio 1 and 48
    // kHz gives about 4.17e-5.
    const float phaseStep = ratio * rate * (float) (1.0 / sr);
    const double period = StepRow::clockPeriod (sr, rate, ratio);
    // The period is computed once per block and is constant within it.
    auto internalPeriod = [period] { return period; };

    int n = clampSamples (numSamples, cv.buffer);
    // The block is limited to the shortest of the three buffers, so every index below is in range.
    n = std::min ({ n, (int) pulse.buffer.size(), (int) clock.buffer.size() });

    // The step is clamped before indexing, so a step past the last stage still reads a valid play
    // flag.
    auto playedAt = [&row] (int step) { return row.play[(size_t) juce::jlimit (0, stageCount - 1, step)]->load (std::memory_order_relaxed) > 0.5f; };
    StepRow::QuantisedStage quantised;

    for (int i = 0; i < n; ++i)
    {
        seq.advance (clock.read()[i], stages, phaseStep, clocking, playedAt, internalPeriod);

        const int stageIndex = std::min (seq.step, stageCount - 1);
        float v = row.stage[(size_t) stageIndex]->load (std::memory_order_relaxed);
        // The toggle, scale and root are read on every sample, so they take effect within the
        // block.
        if (row.quant->load (std::memory_order_relaxed) > 0.5f)
        {
            const float scaleValue = row.scale->load (std::memory_order_relaxed);
            const float rootValue = row.root->load (std::memory_order_relaxed);
            v = quantised (v, scaleValue, rootValue, quantize);
        }

        seq.render (v, glideCoeff, playedAt (seq.step), cv.buffer[(size_t) i], pulse.buffer[(size_t) i]);
    }
}

} // namespace zorlin
