/*
 * Tests the loop recorder module by driving its gate, pitch and clock inputs through a rendering
 * rig and checking its gate, pitch and bar outputs sample by sample. A loop travels as text of
 * tick:pitch:gate tokens: decode() replaces the event list, encode() prints it with four-decimal
 * pitches and a trailing comma, and publishedCount reports the number of gate-on events. The tests
 * cover loop length from bars and tempo, quantize snapping, the 5 ms minimum gate, same-tick
 * ordering, overdub, clock restarts, parsing of broken or huge text, allocation-free recording and
 * when Record empties the loop. Sample counts assume 48 kHz unless a Recorder is built with
 * another rate.
 */
#include "modules/MemoryCore.h"
#include "tests/support/Harness.h"
#include "tests/support/HostileInputs.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <functional>
#include <string>

using zorlin::MemoryCore;

namespace
{
// Bytes the C allocator has handed out, used to show that processing allocates nothing.
size_t heapInUse()
{
    const auto info = mallinfo2();
    // uordblks counts arena bytes in use and hblkhd the bytes in separately mapped blocks, so
    // large allocations are included.
    return info.uordblks + info.hblkhd;
}

struct Recorder : testing_support::ModuleRig<MemoryCore>
{
    // The tests address this module's parameters as "loopA.*", matching the string passed to the
    // rig.
    explicit Recorder (double rate = 48000.0, int block = 512) : ModuleRig (rate, block, juce::String ("loopA")) {}

    // Renders with the gate high between successive edges (high after the
    // first, low after the second, ...), a fixed pitch and clock edges.
    std::vector<std::vector<float>> play (int numSamples, std::vector<int> gateEdges = {}, float pitch = 0.0f,
                                          std::vector<int> clockEdges = {}, int offset = 0)
    {
        // A sample's gate level is set by how many edges lie at or before it: with edges {1000,
        // 1048}, samples 1000..1047 are high, so a 48-sample note results. A repeated edge cancels
        // itself.
        auto levelAt = [] (const std::vector<int>& edges, int i)
        {
            int passed = 0;
            for (int e : edges)
                passed += e <= i ? 1 : 0;
            return (passed % 2) == 1;
        };

        return render (numSamples, [&] (int input, int i)
        {
            // offset shifts every scripted edge against the rig's sample index.
            i += offset;
            switch (input)
            {
                case MemoryCore::InPitch: return pitch;
                case MemoryCore::InGate:  return levelAt (gateEdges, i) ? 10.0f : 0.0f;
                // Any other input is the clock, which reads 10 V only on the exact samples listed,
                // giving one-sample pulses.
                default:                  return std::find (clockEdges.begin(), clockEdges.end(), i) != clockEdges.end() ? 10.0f : 0.0f;
            }
        });
    }
};

// Indices where a signal crosses above 2.5 V; a signal already high at index 0 counts as an edge
// there.
std::vector<size_t> risingEdges (const std::vector<float>& v)
{
    std::vector<size_t> edges;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] > 2.5f && (i == 0 || v[i - 1] <= 2.5f))
            edges.push_back (i);
    return edges;
}

// Number of consecutive high samples from start; 0 if start is low or past the end.
size_t widthFrom (const std::vector<float>& v, size_t start)
{
    size_t i = start;
    while (i < v.size() && v[i] > 2.5f)
        ++i;
    return i - start;
}
} // namespace

// Bar lengths assume four beats: at 120 BPM a bar is 2 s, 96000 samples, and bar choice 2 is 4
// bars, 384000.
TEST (MemoryCore, LoopLengthFollowsBarsAndTempo)
{
    struct Case { int bars; float knob; double host; int length; const char* why; };
    // Host 60 BPM gives 4 s per bar, 192000; knob 150 BPM gives 1.6 s, 76800; 300 BPM gives 0.8 s,
    // 38400.
    const Case cases[] {
        { 2, 120.0f, 0.0,  384000, "4 bars at 120 BPM" },
        { 0, 120.0f, 0.0,  96000,  "1 bar at 120 BPM" },
        { 0, 120.0f, 60.0, 192000, "the host's tempo wins over the knob" },
        { 0, 150.0f, 1.0,  76800,  "a host tempo of 1 or less counts as none" },
        { 0, 300.0f, 0.0,  38400,  "fastest" },
    };

    for (const auto& c : cases)
    {
        Recorder r;
        r.set ("loopA.bars", (float) c.bars);
        r.set ("loopA.tempo", c.knob);
        r.set ("loopA.play", 1.0f);
        r.module->hostTempo = c.host;
        // One short note at tick 0, so the gate output rises once per pass.
        r.module->decode ("0:0.5:1,100:0.5:0,");

        // The extra 1000 samples let the second pass start, which must fall exactly at the loop
        // length.
        const auto out = r.play (c.length + 1000);
        EXPECT_EQ (risingEdges (out[MemoryCore::OutGate]), (std::vector<size_t> { 0, (size_t) c.length })) << c.why;
        EXPECT_EQ (risingEdges (out[MemoryCore::OutBar]), (std::vector<size_t> { 0, (size_t) c.length })) << c.why;
        // 240 samples is 5 ms at 48 kHz.
        EXPECT_EQ (widthFrom (out[MemoryCore::OutBar], (size_t) c.length), 240u) << "5 ms bar pulse";
        EXPECT_EQ (out[MemoryCore::OutPitch][50], 0.5f);
    }
}

TEST (MemoryCore, QuantizeSnapsEdgesToTheNearestGridPoint)
{
    // 120 BPM, 4 bars, 48 kHz: a loop of 384000 samples.
    struct Case { int quant; std::vector<int> edges; std::vector<int> ticks; const char* why; };
    // At 120 BPM a quarter is 24000 samples and 1/16 is 6000. Halves round up: 2999 snaps to 0,
    // 3000 to 6000, and 381000 snaps to 384000, the loop end, which wraps to 0.
    const Case cases[] {
        { 3, { 2999, 3000, 381000, 381001 }, { 0, 6000, 0, 0 }, "1/16 is 6000 samples; the last half step wraps to the start" },
        { 1, { 11999, 12000 }, { 0, 24000 }, "1/4 is 24000 samples" },
        { 2, { 5999, 6000 }, { 0, 12000 }, "1/8 is 12000 samples" },
        { 4, { 1499, 1500 }, { 0, 3000 }, "1/32 is 3000 samples" },
        { 0, { 1234, 5678 }, { 1234, 5678 }, "off keeps the exact position" },
    };

    for (const auto& c : cases)
    {
        Recorder r;
        r.set ("loopA.quant", (float) c.quant);
        r.set ("loopA.rec", 1.0f);
        // Rendering up to the last edge plus one sample makes the final edge be seen.
        r.play (c.edges.back() + 1, c.edges, 0.25f);

        juce::String expected;
        for (size_t k = 0; k < c.ticks.size(); ++k)
            expected << c.ticks[k] << ":0.2500:" << (k % 2 == 0 ? "1" : "0") << ",";
        EXPECT_EQ (r.module->encode(), expected) << c.why;
        // Two ticks give one gate-on, four give two: (n + 1) / 2.
        EXPECT_EQ (r.module->publishedCount.load(), (int) (c.ticks.size() + 1) / 2) << c.why;
    }
}

TEST (MemoryCore, PlayedNotesLastAtLeastFiveMilliseconds)
{
    // 1 bar at 300 BPM: a loop of 38400 samples. Record one pass, play the next.
    struct Case { int width; size_t played; const char* why; };
    // 48 samples is 1 ms, stretched to the 240-sample hold; 960 samples is already longer than the
    // hold.
    for (auto c : { Case { 48, 240, "a 1 ms blip plays for 5 ms" }, Case { 960, 960, "a 20 ms note keeps its length" } })
    {
        Recorder r;
        r.set ("loopA.bars", 0.0f);
        r.set ("loopA.tempo", 300.0f);
        r.set ("loopA.rec", 1.0f);

        // Exactly one loop length, so the next play() starts at tick 0 of the following pass.
        const auto recording = r.play (38400, { 1000, 1000 + c.width }, 1.2f);
        EXPECT_EQ (widthFrom (recording[MemoryCore::OutGate], 1000), (size_t) c.width) << "recording passes the input through";

        r.set ("loopA.rec", 0.0f);
        r.set ("loopA.play", 1.0f);
        const auto played = r.play (38400);
        EXPECT_EQ (risingEdges (played[MemoryCore::OutGate]), (std::vector<size_t> { 1000 })) << c.why;
        EXPECT_EQ (widthFrom (played[MemoryCore::OutGate], 1000), c.played) << c.why;
        EXPECT_FLOAT_EQ (played[MemoryCore::OutPitch][1001], 1.2f);
    }
}

TEST (MemoryCore, EventsOfOneTickPlayInListOrder)
{
    // At tick 400 a gate-on, a gate-off and a gate-on again: the last decides
    // the gate, the last gate-on the pitch. At tick 420 a gate-on then a
    // gate-off: the gate closes, but the hold keeps it open for 5 ms.
    Recorder r;
    r.set ("loopA.play", 1.0f);
    // The list is out of tick order on purpose; the redundant 900 gate-off must not open anything.
    r.module->decode ("400:1:1,420:6:1,400:2:0,400:3:1,900:0:0,10:4:1,420:7:0,20:0:0,");
    const auto out = r.play (1200);
    const auto& gate = out[MemoryCore::OutGate];
    const auto& pitch = out[MemoryCore::OutPitch];

    EXPECT_EQ (risingEdges (gate), (std::vector<size_t> { 10, 400 }));
    EXPECT_EQ (widthFrom (gate, 10), 240u) << "closed at 20, but held 5 ms from the note's start";
    EXPECT_FLOAT_EQ (pitch[10], 4.0f);
    EXPECT_FLOAT_EQ (pitch[400], 3.0f);
    EXPECT_FLOAT_EQ (pitch[420], 6.0f);
    // The 420 gate-on's hold lasts to 660, 260 samples after the rise at 400.
    EXPECT_EQ (widthFrom (gate, 400), 420u - 400u + 240u) << "the gate-on at 420 restarts the hold";
}

TEST (MemoryCore, OverdubbedNotesPlayOnTheNextPass)
{
    // 1 bar at 300 BPM: 38400 samples. A loaded note at 1000..2000; a new one
    // recorded at 500..600 and another at 3000..3100 while it plays.
    Recorder r;
    r.set ("loopA.bars", 0.0f);
    r.set ("loopA.tempo", 300.0f);
    r.set ("loopA.play", 1.0f);
    r.set ("loopA.overdub", 1.0f);
    r.set ("loopA.rec", 1.0f);
    r.module->decode ("1000:1:1,2000:1:0,");

    const auto first = r.play (38400, { 500, 600, 3000, 3100 }, 2.0f);
    // During the first pass the new notes reach the output through the input pass-through, and the
    // loaded note plays at 1000.
    EXPECT_EQ (risingEdges (first[MemoryCore::OutGate]), (std::vector<size_t> { 500, 1000, 3000 }));

    r.set ("loopA.rec", 0.0f);
    const auto second = r.play (38400);
    EXPECT_EQ (risingEdges (second[MemoryCore::OutGate]), (std::vector<size_t> { 500, 1000, 3000 }));
    EXPECT_FLOAT_EQ (second[MemoryCore::OutPitch][550], 2.0f);
    EXPECT_FLOAT_EQ (second[MemoryCore::OutPitch][1500], 1.0f);
    // Recorded events are appended after the loaded ones, not merged into tick order.
    EXPECT_EQ (r.module->encode(), "1000:1.0000:1,2000:1.0000:0,500:2.0000:1,600:2.0000:0,3000:2.0000:1,3100:2.0000:0,");
}

TEST (MemoryCore, NotesQuantizedBehindThePlayPositionKeepTheRestPlaying)
{
    // 1 bar at 300 BPM, Quantize 1/4 = 9600 samples. Edges at 9700 and 9800
    // snap back to 9600, behind the position; the loaded note at 20000 must
    // still play in the same pass.
    Recorder r;
    r.set ("loopA.bars", 0.0f);
    r.set ("loopA.tempo", 300.0f);
    r.set ("loopA.quant", 1.0f);
    r.set ("loopA.play", 1.0f);
    r.set ("loopA.overdub", 1.0f);
    r.set ("loopA.rec", 1.0f);
    r.module->decode ("20000:1:1,21000:1:0,");

    // The gate rises at 9700 from the input itself, though the stored note is placed at 9600.
    const auto first = r.play (38400, { 9700, 9800 }, 2.0f);
    EXPECT_EQ (risingEdges (first[MemoryCore::OutGate]), (std::vector<size_t> { 9700, 20000 }));

    r.set ("loopA.rec", 0.0f);
    const auto second = r.play (38400);
    // 9800 is 200 from 9600 and 9400 from 19200, so both edges snap to 9600.
    EXPECT_EQ (risingEdges (second[MemoryCore::OutGate]), (std::vector<size_t> { 9600, 20000 }));
    EXPECT_EQ (widthFrom (second[MemoryCore::OutGate], 9600), 240u) << "on and off on one tick: the 5 ms hold";
}

TEST (MemoryCore, ClockEdgeRestartsTheLoop)
{
    Recorder r;
    r.set ("loopA.play", 1.0f);
    r.module->decode ("0:0.7:1,10:0.7:0,");
    // A single clock pulse at sample 5000 makes the loop start over there.
    const auto out = r.play (6000, {}, 0.0f, { 5000 });
    EXPECT_EQ (risingEdges (out[MemoryCore::OutBar]), (std::vector<size_t> { 0, 5000 }));
    EXPECT_EQ (risingEdges (out[MemoryCore::OutGate]), (std::vector<size_t> { 0, 5000 }));
    // After the restart 1000 samples have played, so the published position is 1000 of the default
    // 384000-sample loop.
    EXPECT_NEAR (r.module->publishedPosition.load(), 1000.0f / 384000.0f, 1e-6f);
}

TEST (MemoryCore, RecordingMakesTheLoopText)
{
    // A note from tick 0 to tick 22050 at 44.1 kHz, 0.1 V.
    Recorder r (44100.0);
    // Record on with no Overdub and an empty loop, so the take begins from nothing.
    r.set ("loopA.rec", 1.0f);
    r.play (30000, { 0, 22050 }, 0.1f);
    EXPECT_EQ (r.module->encode(), "0:0.1000:1,22050:0.1000:0,");
    // The flag still reports recording after the take, since Record was never switched off.
    EXPECT_TRUE (r.module->recordingFlag.load());

    r.module->clearLoop();
    EXPECT_EQ (r.module->encode(), "");
    EXPECT_EQ (r.module->publishedCount.load(), 0);
}

TEST (MemoryCore, TheLoopTextFollowsEveryChangeOfTheEvents)
{
    // encode() gives its last text again while the events stand still; each
    // way the events change must give the new text, asked for twice.
    Recorder r (44100.0);
    // Each change runs in turn on one module, so every step inherits the loop, position and switch
    // states left by the earlier steps.
    r.set ("loopA.overdub", 1.0f);
    struct Step { std::function<void()> change; const char* text; const char* why; };
    const Step steps[] {
        { [&] { r.module->decode ("100:1:1,200:1:0,"); }, "100:1.0000:1,200:1.0000:0,", "a loaded loop" },
        { [&] { r.set ("loopA.rec", 1.0f); r.play (1000, { 500, 600 }, 0.5f); },
          "100:1.0000:1,200:1.0000:0,500:0.5000:1,600:0.5000:0,", "notes recorded over it" },
        { [&] { r.set ("loopA.rec", 0.0f); r.play (10); r.set ("loopA.overdub", 0.0f); r.set ("loopA.rec", 1.0f); r.play (10); },
          "", "a new take without overdub" },
        { [&] { r.module->decode ("7:2:1,"); }, "7:2.0000:1,", "another load" },
        { [&] { r.module->clearLoop(); }, "", "the panel's clear" },
        { [&] { r.module->decode ("100:1:1,200:1:0,"); }, "100:1.0000:1,200:1.0000:0,", "the first text loaded again" },
        { [&] { r.set ("loopA.rec", 0.0f); r.play (10); r.set ("loopA.overdub", 1.0f); r.set ("loopA.rec", 1.0f); r.play (1000, { 700, 800 }, 0.25f); },
          "100:1.0000:1,200:1.0000:0,1710:0.2500:1,1810:0.2500:0,", "notes recorded over a text loaded before (the loop stood at 1010)" },
        { [&] { r.module->decode ("7:2:1,"); }, "7:2.0000:1,", "the second text loaded again" },
    };
    // Asking twice checks that a cached text is refreshed exactly when events change and not stale
    // on the repeat.
    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ (r.module->encode(), juce::String (step.text)) << step.why;
        EXPECT_EQ (r.module->encode(), juce::String (step.text)) << step.why << ", asked again";
    }
}

TEST (MemoryCore, DecodeReadsWhatItCanAndSkipsTheRest)
{
    struct Case { const char* text; const char* encoded; int gateOns; const char* why; };
    // A gate field of 2 reads as on, a negative tick is kept, and the four-part token is dropped
    // whole.
    const Case cases[] {
        { "0:0.1000:1,22050:0.1000:0,", "0:0.1000:1,22050:0.1000:0,", 1, "round trip" },
        { "5:1.5:1,,7:x:2,8:2:0:9,-3:1:1,", "5:1.5000:1,7:0.0000:1,-3:1.0000:1,", 3,
          "empty and four-part tokens skipped, an unreadable number is 0" },
        { "3:-0.00001:1,", "3:-0.0000:1,", 1, "a tiny negative pitch keeps its sign" },
        { " 12: 2.25v:0,9,1:2", "12:2.2500:0,", 0, "blanks before numbers, trailing junk, short tokens" },
        { "", "", 0, "empty" },
        { ",,,:::,", "", 0, "nothing usable" },
        // An exponent beyond an int (2^32 + 1 would wrap to 1) makes the
        // number infinite (no pitch) or zero, never some other pitch.
        { "1:1e4294967297:1,2:-3e-4294967297:1,3:2e00000000000000001:1,4:-2.5E+1:1,",
          "1:0.0000:1,2:-0.0000:1,3:20.0000:1,4:-25.0000:1,", 4, "exponents of many digits" },
        { "5:7 e99999999999:1,", "5:7.0000:1,", 1, "a blank ends the number before the exponent" },
        // A stray continuation byte decodes as a character of its low bits:
        // 0xAD as '-', so the number's exponent is read too.
        { "6:\xad" "1.2e4294967297:1,", "6:0.0000:1,", 1, "a sign from a broken character" },
    };

    for (const auto& c : cases)
    {
        Recorder r;
        // A prior loaded event proves each decode replaces the list instead of adding to it, even
        // when nothing in the new text is usable.
        r.module->decode ("1:1:1,");
        r.module->decode (c.text);
        EXPECT_EQ (r.module->encode(), juce::String (c.encoded)) << c.why;
        EXPECT_EQ (r.module->publishedCount.load(), c.gateOns) << c.why;
    }
}

// How long these take is measured in bench/HostileInputBench.cpp.
TEST (MemoryCore, DecodeOfAHugeTextIsBounded)
{
    struct Case { std::string unit; int count; std::string tail; int events; const char* why; };
    const Case cases[] {
        { "1:0.5:1,", 3000000, "", MemoryCore::maxEvents, "no more events than a recording can make" },
        { "1:2,", 3000000, "7:0.5:1,", 1, "millions of unusable tokens before one good one" },
        { ",", 5000000, "7:0.5:1,", 1, "millions of empty tokens" },
    };

    for (const auto& c : cases)
    {
        // The test relies on this text being the unit repeated count times, followed by the tail.
        const juce::String text (hostile_inputs::recorderText (c.unit, c.count, c.tail));

        Recorder r;
        r.module->decode (text);

        // Every event of these texts is a gate-on, so the published count is
        // the length of the list.
        ASSERT_EQ (r.module->publishedCount.load(), c.events) << c.why;
        // encode() ends every event with a comma, so splitting yields one empty token more than
        // there are events.
        EXPECT_EQ (juce::StringArray::fromTokens (r.module->encode(), ",", "").size() - 1, c.events) << c.why;
    }
}

TEST (MemoryCore, RecordingAfterALoadNeverGrowsTheEventList)
{
    Recorder r (48000.0, 512);
    r.set ("loopA.rec", 1.0f);
    r.set ("loopA.overdub", 1.0f);
    // A loaded event with Overdub on, so the recording appends after it instead of clearing it.
    r.module->decode ("0:0:1,");

    // A gate toggling every 4 samples: 8192 edges, twice what fits.
    auto& gate = r.module->inputs[MemoryCore::InGate].buffer;
    const auto before = heapInUse();
    // 64 blocks of 512 samples with the gate flipping every 4 samples give 128 edges per block,
    // 8192 in total.
    for (int b = 0; b < 64; ++b)
    {
        // The input buffer is written directly and process() called, bypassing the rig's render
        // callback.
        for (size_t i = 0; i < gate.size(); ++i)
            gate[i] = ((i / 4) % 2) == 0 ? 10.0f : 0.0f;
        r.module->process (512);
    }
    const auto after = heapInUse();
    // The heap total must not move while the list fills to its cap and further edges arrive.
    EXPECT_EQ (after, before) << "the audio thread must append into storage sized before";

    const auto text = r.module->encode();
    EXPECT_EQ (juce::StringArray::fromTokens (text, ",", "").size() - 1, MemoryCore::maxEvents);
    // The cap keeps the earliest events, the load first, and drops what arrives after it is full.
    EXPECT_TRUE (text.startsWith ("0:0.0000:1,")) << "the loaded event is kept under Overdub";
}

TEST (MemoryCore, OnlyARealRecordEdgeEmptiesTheLoop)
{
    const juce::String loop ("100:0.5000:1,200:0.5000:0,");

    struct Case { const char* why; std::function<void (Recorder&)> script; bool kept; };
    // Kept cases expect one gate-on and the loop text unchanged; emptied cases expect no text and
    // a count of 0.
    const Case cases[] {
        { "Record switched on while running", [&] (Recorder& r)
          {
              r.module->decode (loop);
              r.play (512);
              r.set ("loopA.rec", 1.0f);
              r.play (512);
          }, false },
        { "Record switched on with Overdub", [&] (Recorder& r)
          {
              r.set ("loopA.overdub", 1.0f);
              r.module->decode (loop);
              r.play (512);
              r.set ("loopA.rec", 1.0f);
              r.play (512);
          }, true },
        { "a loop saved with Record on, loaded before the first block", [&] (Recorder& r)
          {
              // Record is on before any block runs, so no off-to-on change is ever seen.
              r.set ("loopA.rec", 1.0f);
              r.module->decode (loop);
              r.play (512);
          }, true },
        { "a patch load while running: Record turns on with the loop", [&] (Recorder& r)
          {
              r.play (512);
              r.set ("loopA.rec", 1.0f);
              r.module->clearLoop();
              r.module->decode (loop);
              r.play (512);
          }, true },
        { "a load with a block between the knobs and the loop", [&] (Recorder& r)
          {
              r.play (512);
              r.set ("loopA.rec", 1.0f);
              r.play (512);
              r.module->clearLoop();
              r.module->decode (loop);
              r.play (512);
          }, true },
        { "the audio device restarts while Record is on", [&] (Recorder& r)
          {
              r.set ("loopA.rec", 1.0f);
              r.module->decode (loop);
              r.play (512);
              // Preparing again mid-run must not turn the already-on Record into a fresh edge.
              r.module->prepare (48000.0, 512);
              r.play (512);
          }, true },
        { "switched off and on again after a load", [&] (Recorder& r)
          {
              r.set ("loopA.rec", 1.0f);
              r.module->decode (loop);
              r.play (512);
              r.set ("loopA.rec", 0.0f);
              r.play (512);
              // A real off-to-on change while running, without Overdub, so the loop is emptied.
              r.set ("loopA.rec", 1.0f);
              r.play (512);
          }, false },
    };

    for (const auto& c : cases)
    {
        // The rig prepares the module right after construction.
        Recorder r;
        c.script (r);
        EXPECT_EQ (r.module->encode(), c.kept ? loop : juce::String()) << c.why;
        EXPECT_EQ (r.module->publishedCount.load(), c.kept ? 1 : 0) << c.why;
    }
}

TEST (MemoryCore, ParameterIdsAndNames)
{
    testing_support::ParameterHost host;
    struct Case { const char* id; const char* name; };
    // Letters A through E and L each get their own parameter set, named after the letter.
    for (auto c : { Case { "loopA.bars", "Memory Core A Length" }, Case { "loopB.tempo", "Memory Core B Tempo" },
                    Case { "loopC.rec", "Memory Core C Record" }, Case { "loopD.play", "Memory Core D Play" },
                    Case { "loopE.overdub", "Memory Core E Overdub" }, Case { "loopL.quant", "Memory Core L Quantize" } })
    {
        auto* param = host.state.getParameter (c.id);
        ASSERT_NE (param, nullptr) << c.id;
        EXPECT_EQ (param->getName (100), juce::String (c.name));
    }

    auto* bars = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("loopA.bars"));
    EXPECT_EQ (bars->choices, (juce::StringArray { "1 bar", "2 bars", "4 bars", "8 bars", "16 bars" }));
    // The default is index 2, 4 bars, which is the 384000-sample loop the timing tests assume at
    // 120 BPM.
    EXPECT_EQ (bars->getIndex(), 2);
    auto* quant = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("loopA.quant"));
    // Choice indices 1 to 4 are the values the quantize test sets for 1/4 through 1/32.
    EXPECT_EQ (quant->choices, (juce::StringArray { "Off", "1/4", "1/8", "1/16", "1/32" }));
    EXPECT_FLOAT_EQ (host.get ("loopA.tempo"), 120.0f);
}
