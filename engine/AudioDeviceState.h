#pragma once

namespace zorlin
{
// Whether the app has sound, and when it has none, why: a start that found
// no device at all is told differently from a device that played and went.
enum class AudioDeviceState
{
    plays,    // a device plays, or the user chose to play through none
    noDevice, // no device has played since the start: none was there
    wentAway  // the device that played went away (a sound server died, a card was unplugged)
};
} // namespace zorlin
