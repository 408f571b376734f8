// Models that read the shared wave library, and a carrier keyed by data.
//
// Every wave is read at a band limit chosen by its pitch (see WaveLibrary.h),
// so none of these models aliases at any note. A sync
// restart moves the read back to the start of the cycle; the jump it makes is
// band-limited like any other edge.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"
#include "modules/braids/WaveLibrary.h"

#include <algorithm>

namespace braids
{

namespace
{
    constexpr float kWaveGain = 0.9f;

    struct WaveState
    {
        float phase = 0.0f;
        EdgeSmoother edge;
    };

    // Advances a phase by one sample, restarting it first where the sync
    // byte says so; value(phase) is the wave being read.
    template <typename Value>
    float stepWave (WaveState& s, float increment, bool restart, Value value) noexcept
    {
        if (restart)
        {
            s.edge.step (value (0.0f) - value (s.phase), kRestartTime);
            s.phase = 0.0f;
        }
        s.phase += increment;
        if (s.phase >= 1.0f)
            s.phase -= 1.0f;
        return s.edge.push (value (s.phase));
    }

    // A 0..1 control as a position between neighbouring items of a row of
    // `count`: the first item and how far toward the next.
    struct Between
    {
        int first;
        float toward;
    };

    Between between (float control, int count) noexcept
    {
        const float x = clampf (control, 0.0f, 1.0f) * (float) (count - 1);
        const int first = std::min ((int) x, count - 2);
        return { first, x - (float) first };
    }
} // namespace

//==============================================================================
// One bank at a time: Colour picks the bank, Timbre sweeps smoothly through
// its sixteen waves.
void renderWavetable (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<WaveState>();
    const auto& lib = waves::library();
    const int level = waves::levelFor (c.frequency);
    const int bank = (int) std::lround (clampf (c.colour[c.size - 1], 0.0f, 1.0f) * (float) (waves::kBanks - 1));

    for (size_t i = 0; i < c.size; ++i)
    {
        const auto at = between (c.timbre[i], waves::kWavesPerBank);
        const int wave = bank * waves::kWavesPerBank + at.first;
        out[i] = kWaveGain * stepWave (s, c.increment[i], c.sync[i] != 0, [&] (float phase) {
            return waves::readBetween (lib, wave, at.toward, level, waves::cursorAt (phase));
        });
    }
}

//==============================================================================
// The whole library as a map: Timbre moves along the waves of a bank, Colour
// from bank to bank, and every point in between is a blend of the four
// nearest waves.
void renderWaveMap (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<WaveState>();
    const auto& lib = waves::library();
    const int level = waves::levelFor (c.frequency);

    for (size_t i = 0; i < c.size; ++i)
    {
        const auto x = between (c.timbre[i], waves::kWavesPerBank);
        const auto y = between (c.colour[i], waves::kBanks);
        const int wave = y.first * waves::kWavesPerBank + x.first;
        out[i] = kWaveGain * stepWave (s, c.increment[i], c.sync[i] != 0, [&] (float phase) {
            const auto at = waves::cursorAt (phase);
            const float near = waves::readBetween (lib, wave, x.toward, level, at);
            const float far = waves::readBetween (lib, wave + waves::kWavesPerBank, x.toward, level, at);
            return near + (far - near) * y.toward;
        });
    }
}

//==============================================================================
// All 128 waves in one line, bank after bank, swept by Timbre. Colour is how
// the line is travelled: at zero the nearest wave plays whole and the next
// one takes over at the start of a cycle, in steps, like the wavetable
// synthesizers of the early eighties; turning it up widens a crossfade
// around each halfway point until, at the top, every position is a smooth
// blend of its two neighbours. The choice of waves is made once per cycle, so
// even the stepped line never breaks a cycle in two.
namespace
{
    struct LineState
    {
        WaveState wave;
        int first = 0;
        float toward = 0.0f;
        bool started = false;
    };
} // namespace

void renderWaveLine (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<LineState>();
    const auto& lib = waves::library();
    const int level = waves::levelFor (c.frequency);

    auto choose = [&s] (float timbre, float colour) {
        const auto at = between (timbre, waves::kWaves);
        const float width = clampf (colour, 0.0f, 1.0f);
        s.first = at.first;
        if (width < 1e-3f)
            s.toward = at.toward >= 0.5f ? 1.0f : 0.0f;
        else
            s.toward = clampf ((at.toward - 0.5f) / width + 0.5f, 0.0f, 1.0f);
    };
    if (! s.started)
    {
        choose (c.timbre[0], c.colour[0]);
        s.started = true;
    }

    for (size_t i = 0; i < c.size; ++i)
    {
        auto value = [&] (float phase) { return waves::readBetween (lib, s.first, s.toward, level, waves::cursorAt (phase)); };

        if (c.sync[i] != 0)
        {
            const float old = value (s.wave.phase);
            choose (c.timbre[i], c.colour[i]);
            s.wave.edge.step (value (0.0f) - old, kRestartTime);
            s.wave.phase = 0.0f;
        }
        s.wave.phase += c.increment[i];
        if (s.wave.phase >= 1.0f)
        {
            // The new choice starts with the cycle; the step between the end
            // of the old wave and the start of the new one is an edge.
            s.wave.phase -= 1.0f;
            const float old = value (0.0f);
            const int first = s.first;
            const float toward = s.toward;
            choose (c.timbre[i], c.colour[i]);
            if (first != s.first || toward != s.toward)
            {
                const float fresh = value (0.0f);
                s.wave.edge.step (fresh - old, edgeTime (s.wave.phase, 0.0f, c.increment[i]));
            }
        }
        out[i] = kWaveGain * s.wave.edge.push (value (s.wave.phase));
    }
}

//==============================================================================
// Four oscillators playing a chord on the note. Timbre picks the chord, from
// bare octaves and fifths through minor and major sevenths and ninths to a
// diminished seventh; Colour picks the wave all four play, from the classic bank: sine,
// triangle, saw, square and everything between.
namespace
{
    constexpr int kChordVoices = 4;

    // Semitones above the root of the three upper voices.
    constexpr float kChords[][kChordVoices - 1] {
        { 0.0f, 12.0f, 24.0f },  // octaves, the root doubled
        { 7.0f, 12.0f, 19.0f },  // fifths
        { 5.0f, 7.0f, 12.0f },   // sus4
        { 3.0f, 7.0f, 12.0f },   // minor
        { 3.0f, 7.0f, 10.0f },   // minor 7
        { 3.0f, 10.0f, 14.0f },  // minor 9
        { 3.0f, 10.0f, 17.0f },  // minor 11
        { 4.0f, 7.0f, 12.0f },   // major
        { 4.0f, 7.0f, 11.0f },   // major 7
        { 4.0f, 7.0f, 10.0f },   // dominant 7
        { 4.0f, 11.0f, 14.0f },  // major 9
        { 4.0f, 9.0f, 14.0f },   // six-nine
        { 3.0f, 6.0f, 9.0f },    // diminished
    };
    constexpr int kNumChords = (int) (sizeof (kChords) / sizeof (kChords[0]));

    constexpr float kMaxIncrement = 0.45f;

    struct ChordState
    {
        float phase[kChordVoices] {};
        EdgeSmoother edge;
        bool started = false;
    };
} // namespace

void renderChords (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<ChordState>();
    if (! s.started)
    {
        // Voices that start together would all kick off with the same edge.
        for (int v = 0; v < kChordVoices; ++v)
            s.phase[v] = 0.13f * (float) v;
        s.started = true;
    }

    const auto& lib = waves::library();
    const int chord = (int) std::lround (clampf (c.timbre[c.size - 1], 0.0f, 1.0f) * (float) (kNumChords - 1));
    const auto shape = between (c.colour[c.size - 1], waves::kWavesPerBank); // the classic bank is bank 0

    float ratio[kChordVoices];
    int level[kChordVoices];
    ratio[0] = 1.0f;
    for (int v = 1; v < kChordVoices; ++v)
        ratio[v] = semitones (kChords[chord][v - 1]);
    for (int v = 0; v < kChordVoices; ++v)
        level[v] = waves::levelFor (c.frequency * ratio[v]);

    auto sum = [&] (const float* phase) {
        float y = 0.0f;
        for (int v = 0; v < kChordVoices; ++v)
            y += waves::readBetween (lib, shape.first, shape.toward, level[v], waves::cursorAt (phase[v]));
        return y;
    };

    // The four voices side by side in one vector: the phases, the cursors
    // and the blends as cursorAt, read and readBetween work them out, each
    // lane reading its own band limit; the voices are then summed in order.
    using namespace zorlin::lanes;
    static_assert (kChordVoices == 4, "one lane per voice");
    const float* first[kChordVoices];
    const float* second[kChordVoices];
    for (int v = 0; v < kChordVoices; ++v)
    {
        first[v] = lib.table[shape.first][level[v]];
        second[v] = lib.table[shape.first + 1][level[v]];
    }
    const F4 rate { ratio[0], ratio[1], ratio[2], ratio[3] };
    F4 phase { s.phase[0], s.phase[1], s.phase[2], s.phase[3] };

    for (size_t i = 0; i < c.size; ++i)
    {
        if (c.sync[i] != 0)
        {
            const float zero[kChordVoices] {};
            const float now[kChordVoices] { phase[0], phase[1], phase[2], phase[3] };
            s.edge.step (sum (zero) - sum (now), kRestartTime);
            phase = splat (0.0f);
        }
        phase += min (c.increment[i] * rate, splat (kMaxIncrement));
        phase = select (phase >= 1.0f, phase - 1.0f, phase);

        const F4 x = phase * (float) waves::kTableSize;
        I4 index = toInt (x);
        index = index < 0 ? 0 : index;
        index = index > waves::kTableSize - 1 ? waves::kTableSize - 1 : index;
        const F4 fraction = x - toFloat (index);
        F4 a0, a1, b0, b1;
        for (int v = 0; v < kChordVoices; ++v)
        {
            a0[v] = first[v][index[v]];
            a1[v] = first[v][index[v] + 1];
            b0[v] = second[v][index[v]];
            b1[v] = second[v][index[v] + 1];
        }
        const F4 a = a0 + (a1 - a0) * fraction;
        const F4 b = b0 + (b1 - b0) * fraction;
        const F4 voice = a + (b - a) * shape.toward;

        float y = 0.0f;
        for (int v = 0; v < kChordVoices; ++v)
            y += voice[v];
        out[i] = 0.32f * s.edge.push (y);
    }
    for (int v = 0; v < kChordVoices; ++v)
        s.phase[v] = phase[v];
    softLimitBlock (out, c.size);
}

//==============================================================================
// A sine carrier at the note, phase-keyed by a stream of data the way a modem
// keys its carrier: every few cycles a new two-bit symbol turns the phase to
// one of four points. The symbols come from a five-bit shift register, so the
// message repeats every 31 symbols and the sound is a steady, buzzing
// texture rather than noise. Timbre sets the symbol rate (one symbol per
// sixteen cycles up to one per cycle: slow warbles to a dense rasp), Colour
// how far apart the four phases lie (a pure sine at zero, full quadrature at
// the top). Each turn of phase glides over half a carrier cycle, which keeps
// the keying from splattering across the whole spectrum.
namespace
{
    constexpr int kCyclesPerSymbol[] { 16, 12, 8, 6, 4, 3, 2, 1 };
    constexpr int kNumSymbolRates = (int) (sizeof (kCyclesPerSymbol) / sizeof (kCyclesPerSymbol[0]));
    constexpr uint32_t kRegisterStart = 0x1fu;

    // Gray-coded quadrature points, in cycles: neighbouring points differ by
    // one bit.
    constexpr float kSymbolPhase[4] { 0.0f, 0.25f, 0.75f, 0.5f };

    struct DigitalModState
    {
        float phase = 0.0f;
        int cycle = 0;
        uint32_t shift = kRegisterStart;
        float from = 0.0f, to = 0.0f, glide = 1.0f;
        EdgeSmoother edge;
    };

    // x^5 + x^3 + 1 is primitive: the register visits all 31 non-zero states.
    int nextBit (uint32_t& shift) noexcept
    {
        const uint32_t bit = ((shift >> 4) ^ (shift >> 2)) & 1u;
        shift = ((shift << 1) | bit) & 0x1fu;
        return (int) bit;
    }
} // namespace

void renderDigitalMod (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<DigitalModState>();
    const int rate = (int) std::lround (clampf (c.timbre[c.size - 1], 0.0f, 1.0f) * (float) (kNumSymbolRates - 1));
    const int cyclesPerSymbol = kCyclesPerSymbol[rate];

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        const float depth = clampf (c.colour[i], 0.0f, 1.0f);
        const float eased = s.glide * s.glide * (3.0f - 2.0f * s.glide);
        const float offset = depth * (s.from + (s.to - s.from) * eased);

        if (c.sync[i] != 0)
        {
            // The message starts again from its first symbol.
            s.edge.step (sine (0.0f) - sine (s.phase + offset), kRestartTime);
            s.phase = 0.0f;
            s.cycle = 0;
            s.shift = kRegisterStart;
            s.from = s.to = 0.0f;
            s.glide = 1.0f;
        }

        s.phase += inc;
        if (s.phase >= 1.0f)
        {
            s.phase -= 1.0f;
            if (++s.cycle >= cyclesPerSymbol)
            {
                s.cycle = 0;
                const int symbol = nextBit (s.shift) * 2 + nextBit (s.shift);
                s.from = s.from + (s.to - s.from) * eased;
                s.to = kSymbolPhase[symbol];
                s.glide = 0.0f;
            }
        }
        s.glide = std::min (1.0f, s.glide + 2.0f * inc);
        const float e = s.glide * s.glide * (3.0f - 2.0f * s.glide);
        const float now = depth * (s.from + (s.to - s.from) * e);
        out[i] = 0.85f * s.edge.push (sine (s.phase + now));
    }
}

} // namespace braids
