// The rack that is timed side by side with the Pure Data peer
// (scripts/peer-rack.sh): 24 voices of oscillator -> filter -> gate with
// cyclic envelopes, at 48 kHz in 64-sample blocks. "xRealTime" is audio time
// over processing time, the figure Pd's batch render is compared by.

#include "bench/Render.h"
#include "bench/peer/PeerRack.h"

#include <benchmark/benchmark.h>

static void BM_PeerRack (benchmark::State& state, bench::PeerFilter filter)
{
    ZorlinProcessor p;
    bench::buildPeerRack (p, filter);
    // One second to settle the envelopes into their cycles; renderPeerRack
    // prepares for 64-sample blocks.
    benchmark::DoNotOptimize (bench::renderPeerRack (p, 48000));
    bench::renderLoop (state, p, 64);
}
BENCHMARK_CAPTURE (BM_PeerRack, prism, bench::PeerFilter::Prism)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PeerRack, rozezir, bench::PeerFilter::Rozezir)->Unit (benchmark::kMicrosecond);
