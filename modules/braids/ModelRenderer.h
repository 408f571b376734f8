#pragma once

// How a synthesis model plugs into the macro oscillator.
//
// A model is one free function of type ModelRenderer:
//
//     void renderSomething (ModelState& state, const BlockControls& c, float* out);
//
// The oscillator calls it once per block of c.size samples (1..kBlockSize) at
// kRenderRate. The model
//   - keeps everything it remembers between blocks in a struct of its own,
//     reached through state.use<MyState>(): the struct is value-constructed
//     (default member initialisers apply) the first time it is used after the
//     model was selected, so a model switch always starts from a clean state.
//     The struct must be trivially destructible and fit kModelStateBytes;
//   - reads its pitch as c.increment[i] (cycles per render sample, already
//     ramped across the block so pitch sweeps have no steps), or c.note and
//     c.frequency (block end) for coefficients it computes once per block;
//   - reads Timbre and Colour as c.timbre[i] and c.colour[i], 0..1, ramped
//     like the pitch;
//   - restarts its phase where c.sync[i] is non-zero, if it follows sync;
//   - starts a new excitation when c.strike is set (struck and drum models;
//     the flag is true for exactly one block after each strike);
//   - writes c.size samples to out, full scale is -1..+1. The oscillator turns
//     them into signed 16-bit samples and saturates anything beyond full scale
//     (a non-finite sample becomes 0), so no model can wrap around.
// Randomness comes from stmlib::Random, whose state the caller swaps per voice.
//
// Models register themselves in the table in MacroOscillator.cpp by shape
// index; Models.h lists the renderer functions by family.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace braids
{

constexpr float kRenderRate = 96000.0f;
constexpr size_t kBlockSize = 24;
constexpr size_t kModelStateBytes = 64 * 1024;

struct BlockControls
{
    size_t size = 0;
    float note = 0.0f;
    float frequency = 0.0f;
    const float* increment = nullptr;
    const float* timbre = nullptr;
    const float* colour = nullptr;
    const uint8_t* sync = nullptr;
    bool strike = false;
};

// Scratch memory owned by the oscillator and lent to whichever model is
// selected. An all-zero ModelState is valid and means "nothing constructed yet".
class ModelState
{
public:
    template <typename T>
    T& use() noexcept
    {
        static_assert (sizeof (T) <= kModelStateBytes, "model state too large");
        static_assert (alignof (T) <= 16, "model state over-aligned");
        static_assert (std::is_trivially_destructible_v<T>, "model state is dropped without destruction");

        if (! ready_)
        {
            new (bytes_) T();
            ready_ = true;
        }
        return *std::launder (reinterpret_cast<T*> (bytes_));
    }

    // The next use() constructs afresh.
    void release() noexcept { ready_ = false; }

private:
    alignas (16) unsigned char bytes_[kModelStateBytes];
    bool ready_;
};

using ModelRenderer = void (*) (ModelState& state, const BlockControls& controls, float* out);

} // namespace braids
