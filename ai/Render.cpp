#include "ai/Render.h"

#include "engine/PluginProcessor.h"
#include "modules/Bridge.h"

#include <algorithm>
#include <cmath>

namespace zorlin::ai
{

namespace
{
    constexpr double meanSquareDivisor = 2.0 * RenderResult::samples;

    constexpr double tooLoudPeak = 0.99;
    constexpr double tooLoudRms = 0.32;
    constexpr double quietRms = 0.001;

    // What the output module produced this block, before the processor's
    // output copy silenced any sample that is not a number: the buffer alone
    // would hide a broken patch as a moment of silence.
    const float* producedBlock (ZorlinProcessor& processor, int channel)
    {
        const auto* out = processor.outModule;
        if (out == nullptr)
            return nullptr;
        const auto& side = channel == 0 ? out->left : out->right;
        return (int) side.size() >= RenderResult::blockSize ? side.data() : nullptr;
    }
} // namespace

RenderResult render (ZorlinProcessor& processor, bool midiRequired, const std::function<bool()>& shouldCancel)
{
    constexpr int n = RenderResult::blockSize;

    RenderResult result;
    result.audio.setSize (2, RenderResult::samples);
    // Blocks a stopped render never reached stay silent.
    result.audio.clear();

    processor.prepareToPlay (RenderResult::sampleRate, n);

    juce::AudioBuffer<float> block (2, n);
    juce::MidiBuffer midi;
    midi.ensureSize (64);

    double sum = 0.0;
    for (int b = 0; b < RenderResult::blocks; ++b)
    {
        if (shouldCancel && shouldCancel())
        {
            result.message = "Cancelled.";
            return result;
        }

        // Held for the whole render: no note-off follows.
        if (b == 0 && midiRequired)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 88), 0);

        processor.processBlock (block, midi);
        midi.clear();

        for (int c = 0; c < 2; ++c)
        {
            const auto* x = block.getReadPointer (c);
            const auto* produced = producedBlock (processor, c);
            auto* dest = result.audio.getWritePointer (c, b * n);
            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (x[i]) || (produced != nullptr && ! std::isfinite (produced[i])))
                {
                    result.message = "The candidate produced invalid audio.";
                    return result;
                }
                result.peak = std::max (result.peak, (double) std::abs (x[i]));
                const float square = x[i] * x[i];
                sum += square;
                dest[i] = x[i];
            }
        }
    }

    result.rms = std::sqrt (sum / meanSquareDivisor);
    if (result.peak > tooLoudPeak || result.rms > tooLoudRms)
        result.message = "The candidate is too loud. Try asking for lower source and output levels.";
    else if (result.rms < quietRms)
        result.message = "The candidate did not produce enough sound. Try asking for a self-playing patch with connected output.";
    return result;
}

RenderResult review (ZorlinProcessor& processor, bool midiRequired, bool fresh, bool& raised,
                     std::function<bool()> shouldCancel)
{
    raised = false;
    auto first = render (processor, midiRequired, shouldCancel);

    auto* master = processor.apvts.getParameter ("out.master");
    const bool quietButAudible = first.rms >= 0.00001 && first.rms < 0.02 && first.peak < 0.3;
    const bool onlyTooQuiet = first.message.isEmpty()
                           || first.message.startsWith ("The candidate did not produce enough sound");
    // An edit keeps the user's own level.
    if (! fresh || ! quietButAudible || ! onlyTooQuiet || master == nullptr)
        return first;

    // Toward a peak of 0.65 and an rms of 0.04, whichever comes first; the
    // master is squared in the output stage, hence the root.
    const float m = master->convertFrom0to1 (master->getValue());
    const float k = std::min (0.65f / std::max ((float) first.peak, 0.001f), 0.04f / std::max ((float) first.rms, 0.001f));
    const float lifted = std::min (std::sqrt (k) * m, 10.0f);
    if (lifted <= m + 0.1f)
        return first;

    // One full result at a time.
    first.audio.setSize (0, 0);
    master->setValueNotifyingHost (master->convertTo0to1 (lifted));
    raised = true;
    return render (processor, midiRequired, shouldCancel);
}

} // namespace zorlin::ai
