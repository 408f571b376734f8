#include "modules/MemoryCore.h"

#include "engine/NumberText.h"
#include "engine/ParamBinding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorlin
{

const ParamTable& MemoryCore::parameterTable()
{
    static const ParamTable table {
        ParamSpec::choice ("bars", "Length", { "1 bar", "2 bars", "4 bars", "8 bars", "16 bars" }, 2),
        ParamSpec::floating ("tempo", "Tempo", 20.0f, 300.0f, 120.0f),
        ParamSpec::toggle ("rec", "Record", false),
        ParamSpec::toggle ("play", "Play", false),
        ParamSpec::toggle ("overdub", "Overdub", false),
        ParamSpec::choice ("quant", "Quantize", { "Off", "1/4", "1/8", "1/16", "1/32" }, 0),
    };
    return table;
}

const PortTable& MemoryCore::portTable()
{
    static const PortTable table = PortTable()
        .in ("pitchIn", Port::Kind::Cv)
        .in ("gateIn", Port::Kind::Pulse)
        .in ("clkIn", Port::Kind::Pulse)
        .out ("pitch", Port::Kind::Cv)
        .out ("gate", Port::Kind::Pulse)
        .out ("bar", Port::Kind::Pulse);
    return table;
}

MemoryCore::MemoryCore (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    bars = bind ("bars");
    tempo = bind ("tempo");
    record = bind ("rec");
    play = bind ("play");
    overdub = bind ("overdub");
    quantize = bind ("quant");

    events.reserve ((size_t) maxEvents);
    byTick.reserve ((size_t) maxEvents);
}

void MemoryCore::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);

    // The events stay: restarting the audio device must not lose a loop.
    loopPosition = 0;
    holdCountdown = 0;
    barCountdown = 0;
    prevGateIn = prevClockIn = false;
    prevRecord = false;
    adoptRecordLevel.store (true);
    playGate = false;
    playPitch = 0.0f;
    pulseLength = (int) (0.005 * newSampleRate);
}

int MemoryCore::countGateOns (const std::vector<Ev>& list) noexcept
{
    return (int) std::count_if (list.begin(), list.end(), [] (const Ev& e) { return e.gate; });
}

void MemoryCore::buildIndex (const std::vector<Ev>& list, TickIndex& index)
{
    index.resize (list.size());
    for (size_t i = 0; i < list.size(); ++i)
        index[i] = (uint16_t) i;
    std::stable_sort (index.begin(), index.end(), [&] (uint16_t a, uint16_t b) { return list[a].tick < list[b].tick; });
}

void MemoryCore::emptyList() noexcept
{
    events.clear();
    byTick.clear();
    ++edits;
    cursorValid = false;
    publishedCount.store (0);
}

void MemoryCore::clearLoop()
{
    const juce::SpinLock::ScopedLockType lock (eventLock);
    emptyList();
}

bool MemoryCore::holdsNote() const
{
    const juce::SpinLock::ScopedLockType lock (eventLock);
    return std::any_of (events.begin(), events.end(), [] (const Ev& e) { return e.gate; });
}

void MemoryCore::append (const Ev& e) noexcept
{
    if ((int) events.size() >= maxEvents)
        return;

    const auto index = (uint16_t) events.size();
    events.push_back (e);
    ++edits;

    // After every event of the same tick, since it is the latest in the list.
    const auto at = std::upper_bound (byTick.begin(), byTick.end(), e.tick,
                                      [this] (int tick, uint16_t k) { return tick < events[k].tick; });
    byTick.insert (at, index);

    // An event behind the play position lands before the cursor, which then
    // moves along to stay on the same event.
    if (cursorValid && e.tick < cursorPosition)
        ++playCursor;
}

void MemoryCore::playEventsAt (int position) noexcept
{
    if (! cursorValid || cursorPosition != position)
    {
        const auto at = std::lower_bound (byTick.begin(), byTick.end(), position,
                                          [this] (uint16_t k, int tick) { return events[k].tick < tick; });
        playCursor = (int) (at - byTick.begin());
    }

    // Applied in list order: a gate-on anywhere in the group restarts the
    // hold, and the last event decides whether the gate stays open.
    const int size = (int) byTick.size();
    while (playCursor < size && events[byTick[(size_t) playCursor]].tick == position)
    {
        const auto& e = events[byTick[(size_t) playCursor]];
        if (e.gate)
        {
            playPitch = e.pitch;
            playGate = true;
            // Every played note lasts at least a few milliseconds, so a very
            // short recorded blip still triggers an envelope.
            holdCountdown = pulseLength;
        }
        else
        {
            playGate = false;
        }
        ++playCursor;
    }

    // The cursor now stands at the first event after this position, which
    // is where the next sample, one position on, begins.
    cursorPosition = position + 1;
    cursorValid = true;
}

void MemoryCore::process (int numSamples)
{
    static constexpr int barChoices[5] { 1, 2, 4, 8, 16 };
    static constexpr double qBeats[5] { 0.0, 1.0, 0.5, 0.25, 0.125 };

    const double host = hostTempo.load();
    const double bpm = juce::jlimit (20.0, 300.0, host > 1.0 ? host : (double) tempo->load());

    const int lengthIndex = juce::jlimit (0, 4, (int) bars->load());
    int loopLength = (int) ((double) barChoices[lengthIndex] * 4.0 * 60.0 / bpm * sampleRate);
    if (loopLength < 2)
        loopLength = 1;

    const bool rec = record->load() > 0.5f;
    const bool playing = play->load() > 0.5f;
    const bool keep = overdub->load() > 0.5f;

    int quantStep = 0;
    if (const int q = (int) quantize->load(); q > 0)
    {
        quantStep = (int) (qBeats[std::min (q, 4)] * 60.0 / bpm * sampleRate);
        if (quantStep < 2)
            quantStep = 1;
    }

    recordingFlag.store (rec);

    const bool adopt = adoptRecordLevel.exchange (false);
    if (! adopt && rec && ! prevRecord && ! keep)
    {
        const juce::SpinLock::ScopedLockType lock (eventLock);
        emptyList();
    }
    prevRecord = rec;

    const int n = clampSamples (numSamples, outputs[OutPitch].buffer);
    const auto* pitchIn = inputs[InPitch].read();
    const auto* gateIn = inputs[InGate].read();
    const auto* clockIn = inputs[InClock].read();
    auto* outPitch = outputs[OutPitch].buffer.data();
    auto* outGate = outputs[OutGate].buffer.data();
    auto* outBar = outputs[OutBar].buffer.data();

    for (int i = 0; i < n; ++i)
    {
        const bool clock = clockIn[i] > 2.5f;
        if (clock && ! prevClockIn)
            loopPosition = 0;
        prevClockIn = clock;

        // Re-armed at every sample at the start, so a loop standing still at
        // its start keeps the bar output high.
        if (loopPosition == 0)
            barCountdown = pulseLength;

        // What is recorded is what is heard: a non-finite pitch reads as
        // 0 V both in the loop and on the pass-through while recording.
        const float pitch = std::isfinite (pitchIn[i]) ? pitchIn[i] : 0.0f;
        const bool gate = gateIn[i] > 2.5f;
        if (rec && gate != prevGateIn)
        {
            int p = loopPosition;
            if (quantStep > 0)
            {
                // Nearest grid point, halves rounding up; the last half step
                // belongs to the next loop's start.
                const int h = p + quantStep / 2;
                p = (h - h % quantStep) % loopLength;
            }

            const juce::SpinLock::ScopedLockType lock (eventLock);
            append ({ p, pitch, gate });
        }
        prevGateIn = gate;

        if (playing)
        {
            const juce::SpinLock::ScopedLockType lock (eventLock);
            playEventsAt (loopPosition);
        }

        if (rec && gate)
        {
            outPitch[i] = pitch;
            outGate[i] = 10.0f;
        }
        else
        {
            outPitch[i] = playPitch;
            outGate[i] = ((playing && playGate) || holdCountdown > 0) ? 10.0f : 0.0f;
        }
        outBar[i] = barCountdown > 0 ? 10.0f : 0.0f;

        if (holdCountdown > 0)
            --holdCountdown;
        if (barCountdown > 0)
            --barCountdown;

        if ((rec || playing) && ++loopPosition >= loopLength)
            loopPosition = 0;
    }

    publishedPosition.store ((float) loopPosition / (float) loopLength);

    if (rec)
    {
        const juce::SpinLock::ScopedLockType lock (eventLock);
        publishedCount.store (countGateOns (events));
    }
}

//==============================================================================
juce::String MemoryCore::encode() const
{
    // Every save and every undo snapshot asks for the text, and a loop of a
    // few thousand events takes milliseconds to format: a loop that has not
    // changed since it was last formatted, or since it was read from a text
    // formatted before, gives that text again.
    bool asRead = false;
    {
        const juce::SpinLock::ScopedLockType lock (eventLock);
        if (encodedValid && encodedEdits == edits)
            return encodedText;
        asRead = decodedValid && decodedEdits == edits;
    }
    if (asRead)
    {
        for (const auto& known : knownTexts)
        {
            if (known.valid && known.decoded == decodedText)
            {
                keepEncoded (known.encoded, decodedEdits);
                return known.encoded;
            }
        }
    }

    // Copy under the lock and format outside it: the audio thread takes the
    // same lock at every sample while it plays.
    std::vector<Ev> copy;
    copy.reserve ((size_t) maxEvents);
    uint32_t copied = 0;
    {
        const juce::SpinLock::ScopedLockType lock (eventLock);
        copy.assign (events.begin(), events.end());
        copied = edits;
    }

    juce::String text;
    text.preallocateBytes (copy.size() * 20);
    for (const auto& e : copy)
        text << juce::String (e.tick) << ":" << juce::String ((double) e.pitch, 4) << ":" << (e.gate ? "1" : "0") << ",";

    keepEncoded (text, copied);
    if (decodedValid && copied == decodedEdits)
    {
        // Mostly the text read is the text written; then one string serves both.
        knownTexts[nextKnown] = { text == decodedText ? text : decodedText, text, true };
        nextKnown = (nextKnown + 1) % knownTexts.size();
    }
    return text;
}

void MemoryCore::keepEncoded (const juce::String& text, uint32_t atEdits) const
{
    encodedText = text;
    encodedEdits = atEdits;
    encodedValid = true;
}

void MemoryCore::decode (const juce::String& text)
{
    std::vector<Ev> fresh;
    fresh.reserve ((size_t) maxEvents);
    TickIndex freshIndex;
    freshIndex.reserve ((size_t) maxEvents);

    // One pass over the raw text, no copies: a hostile or corrupted file with
    // millions of groups costs one scan, and reading stops at the most events
    // a recording could have made.
    const char* p = text.toRawUTF8();
    while (*p != 0 && (int) fresh.size() < maxEvents)
    {
        const char* start = p;
        const char* parts[3] { start, nullptr, nullptr };
        int numParts = 1;
        while (*p != 0 && *p != ',')
        {
            if (*p == ':')
            {
                if (numParts < 3)
                    parts[numParts] = p + 1;
                ++numParts;
            }
            ++p;
        }
        const bool empty = p == start;
        if (*p == ',')
            ++p;

        if (empty || numParts != 3)
            continue;

        // Each part is read the way a String reads a number: blanks skipped,
        // a sign allowed, stopping at the first character that does not fit
        // (here at the ':' or ',' that ends the part).
        const auto tick = juce::CharPointer_UTF8 (parts[0]).getIntValue32();
        const auto pitch = (float) readNumberText (parts[1]);
        const auto gate = juce::CharPointer_UTF8 (parts[2]).getIntValue32() != 0;
        fresh.push_back ({ tick, std::isfinite (pitch) ? pitch : 0.0f, gate });
    }

    buildIndex (fresh, freshIndex);
    const int gateOns = countGateOns (fresh);
    {
        const juce::SpinLock::ScopedLockType lock (eventLock);
        std::swap (events, fresh);
        std::swap (byTick, freshIndex);
        decodedEdits = ++edits;
        cursorValid = false;
        publishedCount.store (gateOns);
    }
    adoptRecordLevel.store (true);
    decodedText = text;
    decodedValid = true;
    // The old lists are freed here, outside the lock.
}

} // namespace zorlin
