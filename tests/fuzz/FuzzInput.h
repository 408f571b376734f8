#pragma once

#include <cstddef>
#include <cstdint>

// How a fuzz input is laid out: one byte naming the reader, then the bytes
// that reader gets. The seed writer and the fuzz target share it.
namespace tidewell_fuzz
{
enum class Mode : uint8_t
{
    binaryState = 0,  // the host state, as the standalone wrapper restores it
    xmlText = 1,      // patch file text
    loopEvents = 2,   // a loop recorder's saved events
};

constexpr int modeCount = 3;

struct Input
{
    Mode mode;
    const uint8_t* data;
    size_t size;
};

// Any byte names some reader, so no input is wasted on a refusal.
inline Input split (const uint8_t* data, size_t size)
{
    if (size == 0)
        return { Mode::binaryState, data, 0 };
    return { (Mode) (data[0] % modeCount), data + 1, size - 1 };
}
} // namespace tidewell_fuzz
