// Renders the peer rack for a given number of seconds of audio and exits:
// the Tidewell side of scripts/peer-rack.sh, timed as a whole process the way
// Pd's batch render is. Usage: tidewell_peer_rack SECONDS prism|rozezir

#include "bench/peer/PeerRack.h"
#include "modules/dsp/InstructionSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc < 3 || (std::strcmp (argv[2], "prism") != 0 && std::strcmp (argv[2], "rozezir") != 0))
    {
        std::fprintf (stderr, "usage: %s SECONDS prism|rozezir\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof (argv[1]);
    if (! (seconds > 0.0))
    {
        std::fprintf (stderr, "seconds must be positive\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    ZorlinProcessor p;
    bench::buildPeerRack (p, std::strcmp (argv[2], "prism") == 0 ? bench::PeerFilter::Prism : bench::PeerFilter::Rozezir);
    const auto peak = bench::renderPeerRack (p, (long long) (seconds * 48000.0));
    std::printf ("peak %.3f, %s loops\n", (double) peak, zorlin::isa::name (zorlin::isa::active()));
    return peak > 0.0f ? 0 : 1;
}
