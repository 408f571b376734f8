#pragma once

#include <cstdint>
#include <memory>

namespace zorlin
{

// Drives the macro oscillator, which renders at 96 kHz in blocks of 24
// samples, and brings its output to the host rate with a windowed-sinc
// resampler. Controls are sampled once per render block (every 0.25 ms).
class AtlasVoice
{
public:
    static constexpr int renderBlock = 24;
    static constexpr double renderRate = 96000.0;
    static constexpr int sincPhases = 256;
    static constexpr int sincTaps = 32;
    static constexpr uint32_t randomSeed = 0x19790521u;

    AtlasVoice();
    ~AtlasVoice();

    AtlasVoice (const AtlasVoice&) = delete;
    AtlasVoice& operator= (const AtlasVoice&) = delete;

    // Resets the oscillator and the resampler; rates below 8 kHz count as 8 kHz.
    void prepare (double sampleRate);

    // One output sample at the host rate (about -1..1). note: MIDI note (69 =
    // 440 Hz, fractions allowed); timbre and colour 0..1; model 0..46; trigger
    // requests a strike, which lands at the start of the next render block.
    float next (float note, float timbre, float colour, int model, bool trigger) noexcept;

    // Render-rate samples taken from the oscillator since the last prepare.
    uint64_t renderSamplesConsumed() const noexcept;

    // The model the oscillator rendered its last block with.
    int currentModel() const noexcept;

    // Fills table[phase * sincTaps + tap] for a host rate: a Blackman-windowed
    // sinc per phase, cut off at 0.9 x the lower of the two Nyquist
    // frequencies, each row scaled to unity gain at DC.
    static void buildSincTable (double sampleRate, float* table);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace zorlin
