#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

class ZorlinProcessor;

namespace zorlin::ai
{

// One offline render of a candidate: 24 seconds at 48 kHz, and what was
// measured of it.
struct RenderResult
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int blocks = 2250;
    static constexpr int samples = blockSize * blocks;   // per channel

    juce::AudioBuffer<float> audio;   // 2 x samples, left then right
    double peak = 0.0;                // largest absolute sample, both channels
    double rms = 0.0;                 // over both channels and all samples
    juce::String message;             // empty when the candidate passed
};

// Plays the processor's patch for 24 seconds as fast as it computes, holding
// middle C (channel 1, velocity 88) from the first sample when midiRequired,
// and judges it: invalid samples, too loud, too quiet. shouldCancel (may be
// empty) is asked before every block. Runs on whichever thread owns the
// processor, which no audio device may drive meanwhile.
RenderResult render (ZorlinProcessor& processor, bool midiRequired, const std::function<bool()>& shouldCancel);

// A render, and for a quiet new patch (fresh) one lift of the output's
// master level and a second render, which is then returned as it is;
// raised tells whether that happened. An edit is never lifted.
RenderResult review (ZorlinProcessor& processor, bool midiRequired, bool fresh, bool& raised,
                     std::function<bool()> shouldCancel);

} // namespace zorlin::ai
