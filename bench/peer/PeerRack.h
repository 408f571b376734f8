#pragma once

#include "engine/PluginProcessor.h"

namespace bench
{
// The rack measured side by side with the Pure Data peer: 24 voices of
// Waveform Reactor -> filter -> Iris Gate into the output module, each
// voice's cutoff and gate moved by cyclic Thruster Array envelopes (12
// arrays, two envelopes a voice). The filter is the Prism ("flt") or the
// Rozezir ("cas"), always its first channel.
enum class PeerFilter { Prism, Rozezir };

void buildPeerRack (ZorlinProcessor& p, PeerFilter filter);

// Renders numSamples at 48 kHz in 64-sample blocks (prepareToPlay first).
// Returns the output's peak, so the render cannot be left out.
float renderPeerRack (ZorlinProcessor& p, long long numSamples);
} // namespace bench
