#include "modules/braids/Random.h"

namespace stmlib
{

// Any non-degenerate start will do for a thread that never seeds; voices
// always install their own state before they render.
thread_local uint32_t Random::rng_state_ = 0x2545f491u;

} // namespace stmlib
