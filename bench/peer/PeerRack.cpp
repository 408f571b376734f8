#include "bench/peer/PeerRack.h"

#include <cmath>

namespace bench
{
namespace
{
    void set (ZorlinProcessor& p, const juce::String& id, float value)
    {
        if (auto* param = p.apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
} // namespace

void buildPeerRack (ZorlinProcessor& p, PeerFilter filter)
{
    const bool prism = filter == PeerFilter::Prism;
    std::vector<zorlin::Cable> cables;
    std::vector<int> placed { p.outIndex };

    for (int v = 0; v < 24; ++v)
    {
        const auto osc = ZorlinProcessor::oscPrefix (v);
        const auto flt = prism ? ZorlinProcessor::fltPrefix (v) : ZorlinProcessor::casPrefix (v);
        const auto lpg = ZorlinProcessor::lpgPrefix (v);
        const auto env = ZorlinProcessor::envPrefix (v / 2);
        const int e1 = 1 + 2 * (v % 2), e2 = e1 + 1;   // the voice's two envelopes
        const int o = p.indexForKey (osc), f = p.indexForKey (flt), g = p.indexForKey (lpg), a = p.indexForKey (env);

        // The peer's pitches: 110 Hz times 1 + 0.37 v.
        set (p, osc + ".coarse", 110.0f * (1.0f + 0.37f * (float) v));
        set (p, osc + ".timbre", 4.0f);

        // Both envelopes cycle, at rates that drift apart voice by voice.
        for (int e : { e1, e2 })
            set (p, env + juce::String (e) + ".mode", 2.0f);
        set (p, env + juce::String (e1) + ".attack", 0.2f + 0.01f * (float) v);
        set (p, env + juce::String (e1) + ".decay", 1.5f + 0.05f * (float) v);
        set (p, env + juce::String (e2) + ".attack", 0.01f);
        set (p, env + juce::String (e2) + ".decay", 0.3f + 0.02f * (float) v);

        if (prism)
        {
            set (p, flt + "1.freq", 300.0f);
            set (p, flt + "1.q", 6.0f);
        }
        else
        {
            set (p, flt + "1.cutoff", 400.0f);
            set (p, flt + "1.resonance", 6.0f);
            set (p, flt + "1.cv", 0.5f);
        }

        // Cable ports: oscillator "final" into filter input 1; envelope 1 into
        // the cutoff CV (Prism "cv1" is input 3, Rozezir "cutoffA" input 2);
        // filter output 1 into gate input 1; envelope 2 into the gate's CV 1
        // (input 4); gate output 1 into one of the output module's four inputs.
        cables.push_back ({ o, 0, f, 0, -1 });
        cables.push_back ({ a, e1 - 1, f, prism ? 3 : 2, -1 });
        cables.push_back ({ f, 0, g, 0, -1 });
        cables.push_back ({ a, e2 - 1, g, 4, -1 });
        cables.push_back ({ g, 0, p.outIndex, v % 4, -1 });
        placed.insert (placed.end(), { o, f, g, a });
    }

    p.graph.commit (cables);
    p.graph.setPlacedHints (placed);
}

float renderPeerRack (ZorlinProcessor& p, long long numSamples)
{
    constexpr int block = 64;
    p.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (long long done = 0; done < numSamples; done += block)
    {
        p.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, block));
    }
    return peak;
}
} // namespace bench
