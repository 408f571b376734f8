#include "modules/Translator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorlin
{

namespace
{
    // A MIDI buffer stores each event as a 32-bit position, a 16-bit size and
    // the message bytes.
    constexpr size_t bytesPerEvent = sizeof (int32_t) + sizeof (uint16_t) + 3;

    // The most one sample can send: a note-off and a note-on, a clock, a start
    // or stop and a controller.
    constexpr size_t eventsPerSample = 5;

    bool isHigh (float v) noexcept { return std::isfinite (v) && v > 2.5f; }
    float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    int roundHalfEven (double v) noexcept { return (int) std::nearbyint (v); }
} // namespace

const ParamTable& Translator::parameterTable()
{
    static const ParamTable none;
    return none;
}

const PortTable& Translator::portTable()
{
    static const PortTable table = PortTable()
        .in ("pitch", Port::Kind::Cv)
        .in ("gate", Port::Kind::Pulse)
        .in ("velocity", Port::Kind::Cv)
        .in ("cc", Port::Kind::Cv)
        .in ("osc 1", Port::Kind::Cv)
        .in ("osc 2", Port::Kind::Cv)
        .in ("osc 3", Port::Kind::Cv)
        .in ("osc 4", Port::Kind::Cv)
        .in ("clock", Port::Kind::Pulse)
        .in ("run", Port::Kind::Pulse)
        .out ("pitch", Port::Kind::Cv)
        .out ("pulse", Port::Kind::Pulse)
        .out ("vel", Port::Kind::Cv)
        .out ("cc", Port::Kind::Cv)
        .out ("clock", Port::Kind::Pulse)
        .out ("run", Port::Kind::Pulse)
        .out ("osc 1", Port::Kind::Cv)
        .out ("osc 2", Port::Kind::Cv)
        .out ("osc 3", Port::Kind::Cv)
        .out ("osc 4", Port::Kind::Cv);
    return table;
}

Translator::Translator (ConnectionSignals& s) : Module ("translator", portTable()), signals (s)
{
    // Each note number is held at most once, so 128 entries never grow.
    noteStack.reserve (128);
}

void Translator::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);

    // Every restart of the audio device begins from a clean input state and
    // releases whatever note the output side still holds.
    signals.resetRequested.store (true);
    ccCountdown = 0;
    tickCount = 0;

    midiBytesNeeded = ((size_t) std::max (0, blockSize) * eventsPerSample + 1) * bytesPerEvent;
    spareMidi.clear();
    spareMidi.ensureSize (midiBytesNeeded);
    spareReady = true;
}

//==============================================================================
// Input side.

void Translator::noteOn (int note, float velocity) noexcept
{
    const juce::SpinLock::ScopedLockType lock (noteLock);
    noteStack.erase (std::remove (noteStack.begin(), noteStack.end(), note), noteStack.end());
    noteStack.push_back (note);
    currentNote = note;
    velocityVolts = velocity * 8.0f + 2.0f;
    gateOn = true;
    retrigger = true;
}

void Translator::releaseNote (int note) noexcept
{
    const juce::SpinLock::ScopedLockType lock (noteLock);
    noteStack.erase (std::remove (noteStack.begin(), noteStack.end(), note), noteStack.end());

    // Falling back to a note still held is legato: no new gap, same velocity.
    if (noteStack.empty())
        gateOn = false;
    else
        currentNote = noteStack.back();
}

void Translator::clearNotes() noexcept
{
    const juce::SpinLock::ScopedLockType lock (noteLock);
    noteStack.clear();
    gateOn = false;
    retrigger = false;
}

void Translator::resetInput() noexcept
{
    clearNotes();
    transportRunning = false;
    tickCount = 0;

    // Triggers counted before the reset must not fire afterwards.
    for (size_t k = 0; k < 4; ++k)
        lastOscTrigger[k] = signals.oscTrigger[k].load();
}

void Translator::receive (const juce::MidiMessage& message, int sampleOffset)
{
    if (message.isMidiClock() && signals.clockFollow.load())
    {
        if (tickCount < maxTicksPerBlock)
            tickOffsets[(size_t) tickCount++] = sampleOffset;
        return;
    }

    if (signals.transportFollow.load())
    {
        if (message.isMidiStart() || message.isMidiContinue())
        {
            transportRunning = true;
        }
        else if (message.isMidiStop())
        {
            transportRunning = false;
            clearNotes();
        }
    }

    // System messages have channel 0, so a channel filter stops them here.
    const auto inChannel = signals.inChannel.load();
    if (inChannel != 0 && message.getChannel() != inChannel)
        return;

    if (message.isNoteOn (false))
    {
        noteOn (message.getNoteNumber(), (float) message.getVelocity() / 127.0f);
    }
    else if (message.isNoteOff (true))
    {
        releaseNote (message.getNoteNumber());
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        // Checked before the controller so that 120 and 123 never reach the
        // cc output, whatever number the dialog chose.
        clearNotes();
    }
    else if (message.isController() && message.getControllerNumber() == signals.ccNumber.load())
    {
        ccVolts = (float) message.getControllerValue() * 10.0f / 127.0f;
    }
}

void Translator::process (int numSamples)
{
    int note;
    bool gate, retrig;
    float velocity;
    {
        const juce::SpinLock::ScopedLockType lock (noteLock);
        note = currentNote;
        gate = gateOn;
        velocity = velocityVolts;
        retrig = retrigger;
        retrigger = false;
    }

    activity.store (gate ? 1.0f : 0.0f);

    std::array<bool, 4> oscChanged {};
    for (size_t k = 0; k < 4; ++k)
    {
        const auto count = signals.oscTrigger[k].load();
        oscChanged[k] = count != lastOscTrigger[k];
        lastOscTrigger[k] = count;
    }

    const int m = clampSamples (numSamples, outputs[OutPitch].buffer);

    if (m > 0)
    {
        const float pitch = (float) (note - 60) * 0.1f;
        const float run = transportRunning ? 10.0f : 0.0f;
        const float cc = ccVolts;
        const int half = m / 2;
        // A new note after a held one needs a low stretch so that envelopes
        // see a fresh rising edge; short blocks get a shorter gap.
        const int gap = std::min (m / 4, 32);

        auto* outPitch = outputs[OutPitch].buffer.data();
        auto* outPulse = outputs[OutPulse].buffer.data();
        auto* outVel = outputs[OutVel].buffer.data();
        auto* outCc = outputs[OutCc].buffer.data();
        auto* outClock = outputs[OutClock].buffer.data();
        auto* outRun = outputs[OutRun].buffer.data();

        for (int i = 0; i < m; ++i)
        {
            outPitch[i] = pitch;
            outVel[i] = velocity;
            outCc[i] = cc;
            outClock[i] = 0.0f;
            outRun[i] = run;

            if (! retrig)
                outPulse[i] = gate ? 10.0f : 0.0f;
            else if (gate)
                outPulse[i] = i < gap ? 0.0f : 10.0f;
            else
                // A note shorter than a block still plays, over its first half.
                outPulse[i] = i < half ? 10.0f : 0.0f;
        }

        for (size_t k = 0; k < 4; ++k)
        {
            auto* out = outputs[(size_t) OutOsc1 + k].buffer.data();
            for (int i = 0; i < m; ++i)
                out[i] = (i < half && oscChanged[k]) ? 10.0f : signals.oscValue[k].load (std::memory_order_relaxed);
        }

        // Ticks stay one sample wide and apart: a tick that would land on or
        // next to the previous one is pushed later instead of merging with it.
        int prev = -2;
        for (int t = 0; t < tickCount; ++t)
        {
            const int pos = std::max (tickOffsets[(size_t) t], prev + 2);
            if (pos < m)
            {
                outClock[pos] = 10.0f;
                prev = pos;
            }
        }
    }

    tickCount = 0;
}

//==============================================================================
// Output side.

void Translator::send (juce::MidiBuffer& midi, const uint8_t* bytes, int size, int position, uint32_t gen) noexcept
{
    midi.addEvent (bytes, size, position);

    if (signals.running.load() && ! signals.midiOut.push (bytes, size, gen, 0.0))
    {
        // The worker fell behind: throw its queue away, silence the device and
        // start both directions from scratch rather than leave a note hanging.
        signals.panicRequested.store (true);
        signals.flushRequested.store (true);
        signals.resetRequested.store (true);
    }
}

void Translator::outputMidi (juce::MidiBuffer& midi, int numSamples)
{
    // The host's buffer keeps its storage from block to block: the first
    // block after prepare() hands it storage sized for the worst case, so
    // adding events never grows it here.
    if (spareReady && midi.isEmpty())
    {
        midi.swapWith (spareMidi);
        spareReady = false;
    }

    const int channel = juce::jlimit (1, 16, (int) signals.outChannel.load());
    const auto gen = signals.generation.load();
    const bool running = signals.running.load();

    auto noteOff = [&] (int ch, int note, int position)
    {
        const uint8_t b[3] { (uint8_t) (0x80 | (ch - 1)), (uint8_t) note, 0 };
        send (midi, b, 3, position, gen);
    };

    auto noteOnMsg = [&] (int ch, int note, int vel, int position)
    {
        const uint8_t b[3] { (uint8_t) (0x90 | (ch - 1)), (uint8_t) note, (uint8_t) vel };
        send (midi, b, 3, position, gen);
    };

    const bool reset = signals.resetRequested.exchange (false);
    if (reset || channel != lastOutChannel)
    {
        if (heldNote >= 0)
            noteOff (lastOutChannel, heldNote, 0);
        heldNote = -1;
        lastOutChannel = channel;
        signals.panicRequested.store (true);
    }

    const int n = clampSamples (numSamples, inputs[InPitch].buffer);
    if (n <= 0)
        return;

    const auto* pitchIn = inputs[InPitch].read();
    const auto* gateIn = inputs[InGate].read();
    const auto* velIn = inputs[InVelocity].read();
    const auto* ccIn = inputs[InCc].read();
    const auto* clockIn = inputs[InClock].read();
    const auto* runIn = inputs[InRun].read();

    const int ccNumber = juce::jlimit (0, 127, (int) signals.ccNumber.load());
    const int ccInterval = std::max (1, (int) (sampleRate / 100.0));

    // NaN never equals a sample, so the first one always works out its note.
    float lastPitchVolts = std::numeric_limits<float>::quiet_NaN();
    int note = 0;

    for (int i = 0; i < n; ++i)
    {
        // Notes.
        const bool gate = isHigh (gateIn[i]);
        const float pitch = finiteOrZero (pitchIn[i]);
        // A held pitch keeps its note; the rounding runs when the voltage moves.
        if (pitch != lastPitchVolts)
        {
            lastPitchVolts = pitch;
            note = pitch < -6.0f ? 0
                                 : juce::jlimit (0, 127, roundHalfEven (std::min ((double) pitch, 6.7) * 10.0 + 60.0));
        }

        auto velocity = [&]
        {
            const float v = finiteOrZero (velIn[i]);
            return v > 0.0f ? juce::jlimit (1, 127, roundHalfEven ((double) v * 12.7)) : 100;
        };

        if (gate && ! prevGate)
        {
            if (heldNote >= 0)
                noteOff (channel, heldNote, i);
            noteOnMsg (channel, note, velocity(), i);
            heldNote = note;
        }
        else if (gate)
        {
            // A pitch change under a held gate becomes off + on; with nothing
            // held (a reset while the gate stayed high) wait for a new rise.
            if (heldNote >= 0 && note != heldNote)
            {
                noteOff (channel, heldNote, i);
                noteOnMsg (channel, note, velocity(), i);
                heldNote = note;
            }
        }
        else if (heldNote >= 0)
        {
            noteOff (channel, heldNote, i);
            heldNote = -1;
        }
        prevGate = gate;

        // Clock.
        const bool clock = isHigh (clockIn[i]);
        if (clock && ! prevClock)
        {
            const uint8_t b[1] { 0xf8 };
            send (midi, b, 1, i, gen);
        }
        prevClock = clock;

        // Transport. The previous level starts low, so a run input that is
        // high from the start sends Start at once.
        const bool run = isHigh (runIn[i]);
        if (run != prevRun)
        {
            const uint8_t b[1] { (uint8_t) (run ? 0xfa : 0xfc) };
            send (midi, b, 1, i, gen);
        }
        prevRun = run;

        // OSC gates travel in their own queue; an edge that finds it full is lost.
        for (size_t k = 0; k < 4; ++k)
        {
            const bool level = isHigh (inputs[(size_t) InOsc1 + k].read()[(size_t) i]);
            if (level != prevOsc[k] && running)
            {
                const uint8_t b[3] { 0xb0, (uint8_t) k, (uint8_t) (level ? 127 : 0) };
                signals.gateOut.push (b, 3, gen, 0.0);
            }
            prevOsc[k] = level;
        }

        // Controller, a hundred times a second: often enough to follow a knob,
        // rarely enough not to flood a serial MIDI port.
        const int was = ccCountdown--;
        if (was <= 1)
        {
            ccCountdown = ccInterval;
            const float v = finiteOrZero (ccIn[i]);
            const int value = v < 0.0f ? 0 : juce::jlimit (0, 127, roundHalfEven ((double) std::min (v, 10.0f) * 12.7));

            if (value != lastCcValue || ccNumber != lastCcNumber)
            {
                const uint8_t b[3] { (uint8_t) (0xb0 | (channel - 1)), (uint8_t) ccNumber, (uint8_t) value };
                send (midi, b, 3, i, gen);
                lastCcValue = value;
                lastCcNumber = ccNumber;
            }
        }
    }

    for (size_t k = 0; k < 4; ++k)
    {
        const float last = inputs[(size_t) InOsc1 + k].read()[(size_t) n - 1];
        signals.cvOut[k].store (std::isfinite (last) ? juce::jlimit (-10.0f, 10.0f, last) : 0.0f);
    }
}

} // namespace zorlin
