// The signal view's tick fed by a real patch graph: probe modules put chosen
// blocks on their outputs, the graph meters the cables, and the overlay's
// readouts follow them.

#include "editor/CableOverlay.h"
#include "editor/Palette.h"
#include "tests/editor/RepaintLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

using zorlin::CableOverlay;
using zorlin::PatchGraph;
using zorlin::Port;

namespace
{
constexpr int blockSize = 64;

// Plays the blocks it is given on its outputs: control voltage, audio, pulse.
class Source : public zorlin::Module
{
public:
    Source() : Module ("source")
    {
        addOutput ("cv", Port::Kind::Cv);
        addOutput ("audio", Port::Kind::Audio);
        addOutput ("pulse", Port::Kind::Pulse);
    }

    void process (int n) override
    {
        for (size_t k = 0; k < outputs.size(); ++k)
            for (int i = 0; i < n; ++i)
                outputs[k].buffer[(size_t) i] = blocks[k].empty() ? 0.0f : blocks[k][(size_t) i % blocks[k].size()];
    }

    std::array<std::vector<float>, 3> blocks;
};

// Takes whatever it is sent: `inputs` control-voltage inputs, then one audio
// and one pulse input.
class Sink : public zorlin::Module
{
public:
    explicit Sink (int voltageInputs) : Module ("sink")
    {
        for (int i = 0; i < voltageInputs; ++i)
            addInput ("cv", Port::Kind::Cv);
        addInput ("audio", Port::Kind::Audio);
        addInput ("pulse", Port::Kind::Pulse);
    }

    void process (int) override {}
};

// A block swinging between 0 and `range` volts.
std::vector<float> swing (float range)
{
    return { 0.0f, range };
}

// A pulse block rising through 5 V `rises` times (at most 16).
std::vector<float> risesOf (int rises)
{
    std::vector<float> block ((size_t) blockSize, 0.0f);
    for (int i = 0; i < rises * 4; ++i)
        block[(size_t) i] = (i % 4) >= 2 ? 10.0f : 0.0f;
    return block;
}

// The probe graph and a drawn overlay fed by it.
struct ReadoutRig
{
    enum Lane
    {
        voltage,
        audio,
        pulse
    };

    // A source and a sink, one cable per kind of signal (or `voltageCables`
    // control-voltage cables first), each drawn.
    void build (int voltageCables = 1)
    {
        auto s = std::make_unique<Source>();
        source = s.get();
        graph.addModule (std::move (s));
        graph.addModule (std::make_unique<Sink> (voltageCables));
        graph.prepareModules (48000.0, blockSize);

        for (int k = 0; k < voltageCables; ++k)
            connect ({ 0, voltage, 1, k, 0 }, false, false);
        connect ({ 0, audio, 1, voltageCables, 0 }, true, false);
        connect ({ 0, pulse, 1, voltageCables + 1, 0 }, false, true);

        overlay.setSize (600, 400);
        overlay.setVisible (true);
        overlay.flowMode = 1;
    }

    void connect (zorlin::Cable c, bool isAudio, bool isPulse)
    {
        ASSERT_TRUE (graph.addCable (c));
        CableOverlay::DrawnCable d;
        d.cable = c;
        d.index = (int) overlay.cables.size();
        d.audio = isAudio;
        d.pulse = isPulse;
        d.outPos = { 40.0f + 2.0f * (float) d.index, 60.0f };
        d.inPos = { 400.0f, 80.0f + 1.5f * (float) d.index };
        d.colour = zorlin::colours::cables[(size_t) c.effectiveColour()];
        d.pulses.reserve (CableOverlay::maxPulseDots);
        overlay.cables.push_back (std::move (d));
    }

    // One audio block with these outputs, then one tick of the view.
    void tick (std::vector<float> v, std::vector<float> a = { 0.0f }, std::vector<float> p = { 0.0f })
    {
        source->blocks = { std::move (v), std::move (a), std::move (p) };
        graph.process (blockSize);
        overlay.updateReadouts (graph.view());
    }

    // Every pixel a tick changes lies in what that tick asks to repaint:
    // the travelling chevrons (also where the phase wraps and they jump
    // back to the start), the dots of a pulse cable, the glows and rings,
    // and in the detailed mode the trace, over a steady sound, a pulse
    // train and a swinging voltage.
    void expectEveryChangeRepainted (const char* what)
    {
        auto& log = editor_testing::RepaintLog::on (overlay);
        const auto render = [this]
        {
            juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true, juce::SoftwareImageType());
            image.clear (image.getBounds(), juce::Colour (0xff20262e));
            juce::Graphics g (image);
            overlay.paint (g);
            return image;
        };

        for (const auto mode : { 1, 2 })
        {
            overlay.flowMode = mode;
            overlay.flowPhase = 0.9f;
            tick ({ 0.0f }, { 0.0f }, { 0.0f });
            for (int k = 0; k < 70; ++k)
            {
                auto before = render();
                log.areas.clear();
                // A pulse train every few ticks, so dots start, travel and
                // leave; the voltage and the tone start, swing and grow.
                const auto loud = k < 20 ? 2.0f : 4.0f;
                tick (k == 0 ? std::vector<float> { 0.0f } : swing (loud), { loud, -loud }, risesOf (k % 5 == 0 ? 3 : 0));
                const auto after = render();

                auto outside = 0;
                juce::Point<int> first;
                for (int y = 0; y < after.getHeight(); ++y)
                {
                    for (int x = 0; x < after.getWidth(); ++x)
                    {
                        if (before.getPixelAt (x, y) == after.getPixelAt (x, y))
                            continue;
                        auto covered = false;
                        for (const auto& a : log.areas)
                            covered = covered || a.contains (x, y);
                        if (! covered && outside++ == 0)
                            first = { x, y };
                    }
                }
                EXPECT_EQ (outside, 0) << what << ", mode " << mode << ", tick " << k << " (phase " << overlay.flowPhase
                                       << "): changed but not repainted, first at " << first.x << ", " << first.y;
            }
        }
    }

    CableOverlay::DrawnCable& drawn (int lane) { return overlay.cables[(size_t) (overlay.cables.size() - 3 + (size_t) lane)]; }

    PatchGraph graph;
    Source* source = nullptr;
    CableOverlay overlay;
};

struct Readouts : ReadoutRig, ::testing::Test
{
};

} // namespace

TEST_F (Readouts, PeakHoldsAndDecaysAndTheRestFollowsTheLastBlock)
{
    build();
    const struct
    {
        float level, peak;
    } blocks[] { { 5.0f, 5.0f }, { 1.0f, 4.2f }, { -1.0f, 3.528f }, { 4.0f, 4.0f } };

    float previous = 0.0f;
    for (const auto& b : blocks)
    {
        tick ({ b.level }, { b.level });
        const auto& c = drawn (audio);
        EXPECT_NEAR (c.peak, b.peak, 1e-4f) << "block at " << b.level;
        EXPECT_FLOAT_EQ (c.srcLast, b.level);
        EXPECT_FLOAT_EQ (c.dstLast, b.level);
        EXPECT_FLOAT_EQ (c.dstPeak, std::abs (b.level));
        EXPECT_FLOAT_EQ (c.srcTrend.back(), b.level) << "the newest trend point last";
        EXPECT_FLOAT_EQ (c.srcTrend[62], previous) << "the one before it";
        EXPECT_FLOAT_EQ (c.dstTrend.back(), b.level);
        EXPECT_FLOAT_EQ (c.srcScope[10], b.level);
        EXPECT_FLOAT_EQ (c.dstScope[63], b.level);
        previous = b.level;
    }
}

TEST_F (Readouts, MovingStartsAbove035AndStopsBelow015)
{
    build();
    const struct
    {
        float range;
        bool moving;
        const char* why;
    } blocks[] {
        { 0.30f, false, "still: below the start threshold" },
        { 0.40f, true, "starts above 0.35 V" },
        { 0.20f, true, "keeps moving above 0.15 V" },
        { 0.10f, false, "stops below 0.15 V" },
        { 0.30f, false, "stays still below 0.35 V" },
        { 0.36f, true, "starts again" },
    };
    for (const auto& b : blocks)
    {
        tick (swing (b.range), swing (4.0f), swing (b.range));
        EXPECT_EQ (drawn (voltage).srcMoving, b.moving) << b.why;
        EXPECT_EQ (drawn (voltage).dstMoving, b.moving) << b.why;
        EXPECT_FALSE (drawn (audio).srcMoving) << "audio always shows its block";
        EXPECT_FALSE (drawn (audio).dstMoving);
        EXPECT_FALSE (drawn (pulse).srcMoving) << "a pulse shows dots instead";
        EXPECT_EQ (drawn (pulse).dstMoving, b.moving) << "what arrives at a pulse input is no audio";
    }
}

TEST_F (Readouts, PulseEdgesBecomeDotsThatCrossTheCable)
{
    build();
    constexpr float step = 2.0f / 27.0f;
    auto& dots = drawn (pulse).pulses;

    tick ({ 0.0f }, { 0.0f }, risesOf (10));
    ASSERT_EQ (dots.size(), 4u) << "ten edges at once: four dots this tick";
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (dots[i], step - 0.02f * (float) i, 1e-6f);
    EXPECT_EQ (drawn (pulse).pulseCount, 10);

    tick ({ 0.0f }, { 0.0f }, risesOf (10));
    ASSERT_EQ (dots.size(), 6u) << "room for two more";
    EXPECT_NEAR (dots[0], 2.0f * step, 1e-6f);
    EXPECT_NEAR (dots[5], step - 0.02f, 1e-6f);

    tick ({ 0.0f }, { 0.0f }, risesOf (10));
    EXPECT_EQ (dots.size(), 6u) << "never more than six";
    EXPECT_EQ (drawn (pulse).pulseCount, 30);

    // Without edges every dot moves on by 2/27 a tick and leaves past 1.02.
    auto front = dots[0];
    int ticks = 0;
    while (! dots.empty() && ticks < 40)
    {
        tick ({ 0.0f }, { 0.0f }, { 0.0f });
        ++ticks;
        front += step;
        if (front <= 1.02f)
            EXPECT_NEAR (dots[0], front, 1e-5f) << "tick " << ticks;
        for (auto p : dots)
            EXPECT_LE (p, 1.02f);
    }
    EXPECT_TRUE (dots.empty());
    // The newest dot, set 0.02 behind in the second tick, has taken two steps
    // when the edges stop: 13 more take it past 1.02.
    EXPECT_EQ (ticks, 13);

    EXPECT_TRUE (drawn (voltage).pulses.empty()) << "only pulse cables carry dots";
}

TEST_F (Readouts, WithFlowOffNothingMoves)
{
    build();
    overlay.flowMode = 0;
    overlay.flowPhase = 0.5f;
    tick ({ 3.0f }, { 3.0f }, risesOf (3));
    EXPECT_FLOAT_EQ (overlay.flowPhase, 0.5f);
    for (const auto lane : { voltage, audio, pulse })
    {
        EXPECT_FLOAT_EQ (drawn (lane).peak, 0.0f);
        EXPECT_FLOAT_EQ (drawn (lane).srcLast, 0.0f);
        EXPECT_TRUE (drawn (lane).pulses.empty());
    }

    overlay.flowMode = 2;
    overlay.flowPhase = 0.99f;
    tick ({ 3.0f }, { 3.0f }, risesOf (3));
    EXPECT_NEAR (overlay.flowPhase, 0.99f + 1.0f / 60.0f - 1.0f, 1e-6f) << "the chevrons' phase wraps";
    EXPECT_FLOAT_EQ (drawn (audio).peak, 3.0f);
}

TEST_F (Readouts, OnlyTheFirst192CablesHaveReadouts)
{
    build (197);
    tick ({ 3.0f }, { 3.0f });
    EXPECT_FLOAT_EQ (overlay.cables[5].srcLast, 3.0f);
    EXPECT_FLOAT_EQ (overlay.cables[191].peak, 3.0f);
    for (const auto index : { 192, 195, 198 })
    {
        const auto& c = overlay.cables[(size_t) index];
        EXPECT_FLOAT_EQ (c.peak, 0.0f) << index;
        EXPECT_FLOAT_EQ (c.srcLast, 0.0f) << index;
        EXPECT_FLOAT_EQ (c.dstLast, 0.0f) << index;
        EXPECT_FLOAT_EQ (c.srcScope[0], 0.0f) << index;
        EXPECT_TRUE (c.pulses.empty()) << index;
    }
}

TEST_F (Readouts, NaNAndInfinityReadAsZeroAndTheOverlayStillPaints)
{
    build();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    source->blocks = { std::vector<float> { 1.0f, nan }, { inf, -inf }, { 10.0f, nan, 0.0f, inf } };
    graph.process (blockSize);

    // The meters do hold what the modules sent.
    const auto meter = graph.view().meter (0);
    ASSERT_TRUE (meter.has_value());
    ASSERT_TRUE (std::isnan (meter->srcLast));

    overlay.flowMode = 2;
    overlay.updateReadouts (graph.view());
    overlay.updateReadouts (graph.view());

    auto finite = [] (float x) { return std::isfinite (x); };
    for (const auto& c : overlay.cables)
    {
        for (const auto x : { c.peak, c.srcLast, c.dstLast, c.dstPeak })
            EXPECT_TRUE (finite (x));
        for (const auto* scope : { &c.srcScope, &c.dstScope, &c.srcTrend, &c.dstTrend })
            EXPECT_TRUE (std::all_of (scope->begin(), scope->end(), finite));
        EXPECT_TRUE (std::all_of (c.pulses.begin(), c.pulses.end(), finite));
    }
    EXPECT_EQ (drawn (voltage).srcLast, 0.0f) << "NaN as 0 V";

    overlay.showHints = true;
    for (const auto mode : { 1, 2 })
    {
        overlay.flowMode = mode;
        overlay.selected = mode == 1 ? zorlin::Cable { -1, -1, -1, -1, -1 } : drawn (audio).cable;
        juce::Image image (juce::Image::ARGB, 600, 400, true);
        juce::Graphics g (image);
        overlay.paint (g);
        const auto end = drawn (audio).inPos;
        EXPECT_EQ (image.getPixelAt ((int) end.x, (int) end.y).getAlpha(), 255) << "a plug, mode " << mode;
        EXPECT_EQ (image.getPixelAt (10, 390).getAlpha(), 0) << "nothing where no cable runs, mode " << mode;
    }
}

TEST_F (Readouts, ATickRepaintsOnlyTheCablesThatChanged)
{
    build();
    // Spread the three cables out so their areas do not meet.
    const juce::Point<float> ends[][2] { { { 40, 60 }, { 160, 60 } }, { { 240, 60 }, { 360, 60 } }, { { 440, 60 }, { 560, 60 } } };
    for (size_t k = 0; k < 3; ++k)
    {
        overlay.cables[k].outPos = ends[k][0];
        overlay.cables[k].inPos = ends[k][1];
    }
    auto middle = [&] (int lane) { return overlay.pathBetween (drawn (lane).outPos, drawn (lane).inPos).at (0.5f); };
    auto& log = editor_testing::RepaintLog::on (overlay);

    // A steady voltage and silence on the others: after the first tick
    // nothing changes, so nothing is repainted.
    tick ({ 0.0f }, { 0.0f }, { 0.0f });
    tick ({ 0.0f }, { 0.0f }, { 0.0f });
    log.areas.clear();
    tick ({ 0.0f }, { 0.0f }, { 0.0f });
    EXPECT_TRUE (log.areas.empty());

    // Sound on the audio cable: its chevrons travel, the others stay still.
    // A steady level leaves the glow as it was: only the chevrons' places,
    // where they were and where they are, are repainted, not the cable
    // between them.
    tick ({ 0.0f }, { 4.0f }, { 0.0f });
    log.areas.clear();
    tick ({ 0.0f }, { 4.0f }, { 0.0f });
    const auto audioCurve = overlay.pathBetween (drawn (audio).outPos, drawn (audio).inPos);
    for (const auto phase : { overlay.flowPhase, overlay.flowPhase + 0.5f })
        EXPECT_TRUE (log.anyContains (audioCurve.at (CableOverlay::travellerAt (phase)))) << "a chevron at " << phase;
    EXPECT_FALSE (log.anyContains (audioCurve.at (CableOverlay::travellerAt (overlay.flowPhase + 0.25f))))
        << "the still glow between the chevrons";
    EXPECT_FALSE (log.anyContains (middle (voltage)));
    EXPECT_FALSE (log.anyContains (middle (pulse)));

    // A louder block brightens the glow along the whole cable; the other
    // cables stay as they were.
    log.areas.clear();
    tick ({ 0.0f }, { 8.0f }, { 0.0f });
    for (const auto t : { 0.1f, 0.3f, 0.5f, 0.7f, 0.9f })
        EXPECT_TRUE (log.anyContains (audioCurve.at (t))) << "the glow at " << t;
    EXPECT_TRUE (log.anyContains (drawn (audio).outPos)) << "with its ring meters";
    EXPECT_FALSE (log.anyContains (middle (voltage)));
    EXPECT_FALSE (log.anyContains (middle (pulse)));

    // A selected cable alone carries flow: the sounding one, not selected,
    // only updates the ring meter whose reading moved. Its output's held
    // peak still reads past full scale, so that ring shows the same.
    overlay.selected = drawn (voltage).cable;
    log.areas.clear();
    tick ({ 0.0f }, { 3.0f }, { 0.0f });
    EXPECT_FALSE (log.anyContains (middle (audio)));
    EXPECT_FALSE (log.anyContains (drawn (audio).outPos)) << "a ring that shows the same";
    EXPECT_TRUE (log.anyContains (drawn (audio).inPos)) << "the input's ring, whose reading fell";
    // Once the held peak falls below full scale the output's ring moves too.
    for (int i = 0; i < 4; ++i)
        tick ({ 0.0f }, { 3.0f }, { 0.0f });
    log.areas.clear();
    tick ({ 0.0f }, { 3.0f }, { 0.0f });
    EXPECT_TRUE (log.anyContains (drawn (audio).outPos)) << "the output's falling peak";
    EXPECT_FALSE (log.anyContains (drawn (audio).inPos)) << "a steady input reading";

    // The detailed view of a selected cable shows its readout box: all of it.
    overlay.flowMode = 2;
    log.areas.clear();
    tick ({ 0.0f }, { 3.0f }, { 0.0f });
    ASSERT_EQ (log.areas.size(), 1u);
    EXPECT_EQ (log.areas[0], overlay.getLocalBounds());

    overlay.setCachedComponentImage (nullptr);
}

TEST_F (Readouts, ARingMeterRepaintsOnlyWhenWhatItShowsMoves)
{
    build();
    const juce::Point<float> ends[][2] { { { 40, 60 }, { 160, 60 } }, { { 240, 60 }, { 360, 60 } }, { { 440, 60 }, { 560, 60 } } };
    for (size_t k = 0; k < 3; ++k)
    {
        overlay.cables[k].outPos = ends[k][0];
        overlay.cables[k].inPos = ends[k][1];
    }
    auto& log = editor_testing::RepaintLog::on (overlay);

    // From a settled block to the next: whether the jacks of the lane's
    // cable are repainted. A voltage ring shows the last value, an audio
    // ring the peak; a change far below a pixel of the ring shows nothing.
    struct Case
    {
        const char* what;
        int lane;
        std::vector<float> settled, next;
        bool repainted;
    };
    const Case cases[] {
        { "a voltage trembling by a millivolt", voltage, { 0.0f }, { 0.001f }, false },
        { "a voltage rising by half a volt", voltage, { 0.0f }, { 0.5f }, true },
        { "a voltage falling below zero", voltage, { 0.0f }, { -0.5f }, true },
        { "audio with the same peak, another last sample", audio, { 4.0f, 1.0f }, { 1.0f, 4.0f }, false },
        { "audio growing louder", audio, { 2.0f, -2.0f }, { 4.0f, -4.0f }, true },
    };
    for (const auto& c : cases)
    {
        auto feed = [&] (const std::vector<float>& block)
        {
            if (c.lane == voltage)
                tick (block, { 0.0f });
            else
                tick ({ 0.0f }, block);
        };
        for (int i = 0; i < 40; ++i)
            feed (c.settled);
        log.areas.clear();
        feed (c.next);
        for (const auto end : { drawn (c.lane).outPos, drawn (c.lane).inPos })
            EXPECT_EQ (log.anyContains (end), c.repainted) << c.what << " at " << end.toString();
    }

    overlay.setCachedComponentImage (nullptr);
}

// The glow shows the loudest step of the last moments: a tone whose block
// peaks tremble and a wave whose peak keeps coming round hold it still, a
// louder signal brightens it on the tick it arrives, a quieter one dims it
// after the hold.
TEST_F (Readouts, TheGlowHoldsTheLoudestRecentStep)
{
    build();
    const auto glow = [&] { return CableOverlay::glowLevel (drawn (audio)); };
    // The distinct glow levels over `ticks` ticks of a repeating pattern of
    // audio blocks, after two seconds of it.
    const auto levelsOver = [&] (const std::vector<std::vector<float>>& pattern, int ticks)
    {
        for (int i = 0; i < 60; ++i)
            tick ({ 0.0f }, pattern[(size_t) i % pattern.size()]);
        std::set<float> seen;
        for (int i = 0; i < ticks; ++i)
        {
            tick ({ 0.0f }, pattern[(size_t) (60 + i) % pattern.size()]);
            seen.insert (glow());
        }
        return seen;
    };

    struct Case
    {
        const char* what;
        std::vector<std::vector<float>> pattern;
        float level;   // what the glow reads: the loudest peak over 5 V
    };
    std::vector<std::vector<float>> slowWave (6, std::vector<float> { 0.0f });
    slowWave[0] = { 4.0f, -4.0f };
    const Case cases[] {
        { "a tone whose peak trembles", { { 4.0f, -4.0f }, { 3.97f, -3.97f }, { 4.02f, -4.02f } }, 0.8f },
        { "a peak coming round every 0.2 s", slowWave, 0.8f },
        { "a quiet tone", { { 1.0f, -1.0f }, { 1.01f, -1.01f } }, 0.2f },
        { "silence", { { 0.0f } }, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto seen = levelsOver (c.pattern, 90);
        ASSERT_EQ (seen.size(), 1u) << c.what << ": the glow moved over three seconds";
        EXPECT_NEAR (*seen.begin(), c.level, 1.0f / CableOverlay::glowSteps + 0.001f) << c.what;
    }

    // From a steady 2 V tone: a louder block shows on its own tick.
    levelsOver ({ { 2.0f, -2.0f } }, 1);
    tick ({ 0.0f }, { 5.0f, -5.0f });
    EXPECT_EQ (glow(), 1.0f) << "a full-scale block brightens the glow at once";

    // Back to the quieter tone: the glow holds a fifth of a second, then
    // falls to it.
    int held = 0;
    while (held < 200 && glow() == 1.0f)
    {
        tick ({ 0.0f }, { 2.0f, -2.0f });
        ++held;
    }
    EXPECT_GE (held, 4) << "ticks the glow held its loudest step";
    EXPECT_LE (held, 12);
    for (int i = 0; i < 30; ++i)
        tick ({ 0.0f }, { 2.0f, -2.0f });
    EXPECT_NEAR (glow(), 0.4f, 1.0f / CableOverlay::glowSteps + 0.001f) << "the glow settled on the quieter tone";
}

// A glow that changes repaints the pixels that change, brighter or fainter,
// at any zoom, and along a long diagonal cable only strips around it, not
// its whole box.
TEST_F (Readouts, AGlowChangeRepaintsWhatItChangesAndLittleElse)
{
    build();
    drawn (audio).outPos = { 30.0f, 30.0f };
    drawn (audio).inPos = { 570.0f, 250.0f };
    for (const auto lane : { voltage, pulse })
    {
        drawn (lane).outPos = { 40.0f + 60.0f * (float) lane, 370.0f };
        drawn (lane).inPos = { 60.0f + 60.0f * (float) lane, 370.0f };
    }
    auto& log = editor_testing::RepaintLog::on (overlay);
    // Areas not joined: what is checked is the strips a change asks for,
    // not boxes around them.
    overlay.tickBoxCost = 0;

    for (const auto zoom : { 1.0f, 0.85f, 1.5f })
    {
        const auto w = (int) std::ceil (600.0f * zoom), h = (int) std::ceil (400.0f * zoom);
        const auto paint = [&]
        {
            juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            g.addTransform (juce::AffineTransform::scale (zoom));
            overlay.paint (g);
            return image;
        };
        // Up a long way, up a step, and down again once the glow stops
        // holding its loudest step.
        for (const auto& [from, to] : { std::pair { 1.0f, 4.0f }, std::pair { 4.0f, 5.0f }, std::pair { 5.0f, 1.5f } })
        {
            const auto what = "at zoom " + std::to_string (zoom) + ", " + std::to_string (from) + " V to " + std::to_string (to) + " V";
            for (int i = 0; i < 90; ++i)
                tick ({ 0.0f }, { from, -from });
            // Painted before each tick until the one that moves the glow.
            juce::Image before;
            const auto glowWas = CableOverlay::glowLevel (drawn (audio));
            for (int i = 0; i < 60 && CableOverlay::glowLevel (drawn (audio)) == glowWas; ++i)
            {
                before = paint();
                log.areas.clear();
                tick ({ 0.0f }, { to, -to });
            }
            ASSERT_NE (CableOverlay::glowLevel (drawn (audio)), glowWas) << what;
            const auto after = paint();

            // What the window repaints: each area rounded out to whole pixels.
            juce::RectangleList<int> repainted;
            for (const auto& a : log.areas)
                repainted.add ((a.toFloat() * zoom).getSmallestIntegerContainer());
            int changed = 0, missed = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    {
                        ++changed;
                        missed += repainted.containsPoint ({ x, y }) ? 0 : 1;
                    }
            EXPECT_GT (changed, 500) << what;
            EXPECT_EQ (missed, 0) << "changed pixels left out of the repaint, " << what;

            double area = 0.0;
            for (const auto& r : repainted)
                area += (double) r.getWidth() * r.getHeight();
            const auto box = overlay.pathBetween (drawn (audio).outPos, drawn (audio).inPos).bounds();
            EXPECT_LT (area, 0.5 * box.getWidth() * box.getHeight() * zoom * zoom) << "a strip along the cable, not its box, " << what;
        }
    }

    overlay.setCachedComponentImage (nullptr);
}

// Every pixel a tick changes lies in what that tick asks to repaint: the
// travelling chevrons (also where the phase wraps and they jump back to
// the start), the dots of a pulse cable, and in the detailed mode the
// trace, over a steady sound, a pulse train and a swinging voltage.
TEST_F (Readouts, EverythingATickMovesLiesInWhatItRepaints)
{
    // One cable of each kind; and a rack of twelve voltage cables whose
    // changes the tick shows a few at a time.
    struct Case
    {
        const char* what;
        int voltageCables;
        double alongPixels;
        int rings;
    };
    const Case cases[] { { "three cables", 1, overlay.alongPixelsPerTick, overlay.ringsPerTick },
                         { "a busy rack shown a little at a time", 12, 1.0, 2 } };
    for (const auto& c : cases)
    {
        ReadoutRig rig;
        rig.build (c.voltageCables);
        rig.overlay.alongPixelsPerTick = c.alongPixels;
        rig.overlay.ringsPerTick = c.rings;
        rig.expectEveryChangeRepainted (c.what);
        rig.overlay.setCachedComponentImage (nullptr);
    }
}

// A rack whose readouts move more than a tick repaints: the largest change
// shows on its own tick, every other one a few ticks later, and no tick
// repaints more rings or glows than it has room for.
TEST_F (Readouts, ABusyRackShowsTheLargestChangesFirstAndTheRestSoon)
{
    constexpr int voltageCables = 12;
    build (voltageCables);
    overlay.ringsPerTick = 3;
    overlay.alongPixelsPerTick = 1.0;   // one glow a tick
    auto& log = editor_testing::RepaintLog::on (overlay);
    const auto lane = [&] (int k) -> CableOverlay::DrawnCable& { return overlay.cables[(size_t) k]; };
    const auto ringsRepainted = [&]
    {
        int n = 0;
        for (const auto& a : log.areas)
            for (const auto& c : overlay.cables)
                n += a == CableOverlay::ringArea (c.outPos) || a == CableOverlay::ringArea (c.inPos) ? 1 : 0;
        return n;
    };

    for (int i = 0; i < 60; ++i)
        tick ({ 0.0f }, { 0.0f });

    // Every voltage cable steps to 5 V at once, and a full-scale tone
    // starts on the audio cable: 28 rings and 13 glows change.
    log.areas.clear();
    tick ({ 5.0f }, { 5.0f, -5.0f });
    EXPECT_EQ (CableOverlay::glowLevel (drawn (audio)), 1.0f) << "the loudest glow first";
    EXPECT_EQ (drawn (audio).srcRing, 1.0f) << "the fullest ring first";
    EXPECT_LE (ringsRepainted(), overlay.ringsPerTick);
    int glowing = 0;
    for (int k = 0; k < voltageCables; ++k)
        glowing += CableOverlay::glowLevel (lane (k)) > 0.0f ? 1 : 0;
    EXPECT_EQ (glowing, 0) << "no room for a second glow on that tick";

    // Then the rest, within the ticks the room allows, never more a tick.
    int ticks = 1;
    const auto settled = [&]
    {
        for (int k = 0; k < voltageCables; ++k)
            if (CableOverlay::glowLevel (lane (k)) != 0.5f || lane (k).srcRing != 0.5f || lane (k).dstRing != 0.5f)
                return false;
        return drawn (audio).dstRing == 1.0f;
    };
    while (! settled() && ticks < 40)
    {
        log.areas.clear();
        tick ({ 5.0f }, { 5.0f, -5.0f });
        ++ticks;
        EXPECT_LE (ringsRepainted(), overlay.ringsPerTick) << "tick " << ticks;
    }
    EXPECT_TRUE (settled()) << "every ring and glow shows the readouts";
    EXPECT_LE (ticks, voltageCables + 2) << "ticks until the last change showed";

    // A small trembling everywhere does not hold back a large change.
    for (int i = 0; i < 30; ++i)
        tick ({ 5.0f }, { 2.0f, -2.0f });
    tick ({ 5.1f }, { 5.0f, -5.0f });
    EXPECT_EQ (drawn (audio).srcRing, 1.0f) << "the tone growing to full scale, among 24 rings trembling";

    overlay.setCachedComponentImage (nullptr);
}
