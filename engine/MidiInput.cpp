#include "engine/PluginProcessor.h"

#include "modules/FlightComputer.h"
#include "modules/MemoryCore.h"
#include "modules/TimeRift.h"
#include "modules/Translator.h"

#include <cmath>

// Audio thread: everything here runs at the start of processBlock, before the
// graph pass. Nothing allocates: FIFO entries are at most three bytes, which
// a MidiMessage keeps inline, and the tick ring is a fixed array.

void ZorlinProcessor::handleMidiMessage (const juce::MidiMessage& message, int offset)
{
    auto& clock = clockFollower;

    if (message.isMidiClock() && signals.clockFollow.load())
    {
        const auto t = clock.sampleClock + std::max (offset, 0);

        if (clock.lastTickSample >= 0)
        {
            const auto d = t - clock.lastTickSample;

            // A quarter second between ticks is slower than 10 BPM: that is a
            // stopped clock, not a tempo, so the ring starts over.
            if (d > 0 && (double) d < preparedSampleRate / 4.0)
            {
                auto& slot = clock.tickIntervals[(size_t) clock.intervalIndex];
                if (clock.intervalCount < (int) clock.tickIntervals.size())
                    ++clock.intervalCount;
                else
                    clock.intervalSum -= slot;

                slot = d;
                clock.intervalSum += d;
                clock.intervalIndex = (clock.intervalIndex + 1) % (int) clock.tickIntervals.size();

                // Half a quarter note of intervals is enough to trust; 24 ticks
                // make one beat.
                if (clock.intervalCount >= 12)
                {
                    const auto bpm = (float) ((double) clock.intervalCount * preparedSampleRate * 60.0
                                              / ((double) clock.intervalSum * 24.0));
                    clock.clockEstimate = (bpm >= 30.0f && bpm <= 300.0f) ? bpm : 0.0f;
                }
            }
            else if (d > 0)
            {
                clock.intervalCount = clock.intervalIndex = 0;
                clock.intervalSum = 0;
                clock.clockEstimate = 0.0f;
            }
        }

        if (t > clock.lastTickSample)
            clock.lastTickSample = t;
    }

    midiModule->receive (message, offset);

    if (message.isProgramChange())
    {
        const auto inChannel = signals.inChannel.load();
        if ((inChannel == 0 || inChannel == message.getChannel()) && prgModules[0] != nullptr)
            prgModules[0]->selectSlot (message.getProgramChangeNumber());
    }
}

void ZorlinProcessor::handleMidiInput (juce::MidiBuffer& midi, int numSamples)
{
    // 1. A reset request clears the translator's input side; the request stays
    // set until its output step of this block takes it.
    if (signals.resetRequested.load())
        midiModule->resetInput();

    // 2. Sample offsets of queued messages are measured from the block's start.
    const double rate = std::max (preparedSampleRate, 1.0);
    const double blockStart = juce::Time::getMillisecondCounterHiRes() * 0.001 - (double) numSamples / rate;

    // 3. The connections' queue, bounded so a flooding device cannot stall
    // the block; what is left waits for the next one.
    const auto generation = signals.generation.load();
    zorlin::ConnectionSignals::Entry entry;

    for (uint32_t read = 0; read < decltype (signals.midiIn)::capacity && signals.midiIn.pop (entry); ++read)
    {
        if (entry.generation != generation || entry.size < 1 || entry.size > 3)
            continue;

        const int offset = zorlin::ConnectionSignals::sampleOffset (entry.time, blockStart, preparedSampleRate, numSamples);
        handleMidiMessage (juce::MidiMessage (entry.data, entry.size), offset);
    }

    // 4. The wrapper's MIDI inputs. Longer messages (system exclusive) mean
    // nothing to the rack and would need heap storage, so they are only counted.
    for (const auto metadata : midi)
    {
        signals.midiInCount.fetch_add (1);
        if (metadata.numBytes <= 3)
            handleMidiMessage (juce::MidiMessage (metadata.data, metadata.numBytes, (double) metadata.samplePosition),
                               metadata.samplePosition);
    }
    midi.clear();

    // 5. The clock follower forgets a clock that stopped for two seconds.
    auto& clock = clockFollower;
    clock.sampleClock += numSamples;
    if (! signals.clockFollow.load()
        || (clock.lastTickSample >= 0 && (double) (clock.sampleClock - clock.lastTickSample) > 2.0 * preparedSampleRate))
        clock.forget();

    // 6. Publication.
    const auto estimate = clock.clockEstimate;
    const auto generationTempo = signals.generationTempo.load();
    signals.clockBpm.exchange (estimate);
    signals.tempoRatio.exchange (estimate > 0.0f && generationTempo > 0.0f ? estimate / generationTempo : 1.0f);

    // 7. Delays follow MIDI clock first, the host second; loop recorders keep
    // the host's tempo only, so an incoming clock never stretches a loop.
    double hostBpm = 0.0;
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm = *bpm;

    const double delayTempo = estimate > 0.0f ? (double) estimate : hostBpm;
    for (auto* d : dlyModules)
        if (d != nullptr)
            d->hostTempo.exchange (delayTempo);
    for (auto* l : loopModules)
        if (l != nullptr)
            l->hostTempo.exchange (hostBpm);
}
