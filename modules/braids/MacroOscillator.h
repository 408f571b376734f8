#pragma once

#include "modules/braids/ModelRenderer.h"

#include <cstddef>
#include <cstdint>

namespace braids
{

constexpr int kNumShapes = 48;

// A macro oscillator: one voice with many synthesis models, each shaped by two
// parameters. It renders signed 16-bit samples at kRenderRate.
//
// The object has no constructor work: an all-zero object is a valid (silent
// until pitched) oscillator, and Init() brings it to a known state.
class MacroOscillator
{
public:
    void Init() noexcept;

    // MIDI note x 128 (7680 = middle C); negative values count as 0.
    void set_pitch (int16_t pitch) noexcept { pitch_ = pitch < 0 ? 0 : pitch; }

    // Timbre and Colour, 0..32767 each.
    void set_parameters (int16_t timbre, int16_t colour) noexcept
    {
        parameter_[0] = timbre < 0 ? 0 : timbre;
        parameter_[1] = colour < 0 ? 0 : colour;
    }

    // 0 .. kNumShapes - 1 (clamped). Another model starts from a clean state
    // and is struck.
    void set_shape (int shape) noexcept;
    int shape() const noexcept { return shape_; }

    // The struck and drum models start a new excitation at the next render.
    void Strike() noexcept { struck_ = true; }

    // Renders size samples; sync holds one byte per sample (may be null), a
    // non-zero byte restarts the phase of the models that follow sync.
    void Render (const uint8_t* sync, int16_t* buffer, size_t size) noexcept;

    // Full scale -1..+1 to a 16-bit sample: saturates instead of wrapping, and
    // a non-finite value gives silence.
    static int16_t toSample (float x) noexcept;

private:
    ModelState state_;
    int shape_;
    int16_t pitch_;
    int16_t parameter_[2];
    bool struck_;
    bool primed_;
    float lastIncrement_, lastTimbre_, lastColour_;
    float increment_[kBlockSize], timbre_[kBlockSize], colour_[kBlockSize];
    float scratch_[kBlockSize];
};

} // namespace braids
