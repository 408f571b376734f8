#include "modules/TimeRift.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/Lanes.h"
#include "modules/dsp/QuadratureLfo.h"

#include <algorithm>
#include <cmath>

namespace zorlin
{

namespace
{
    constexpr float twoPi = 6.28318530717958647692f;

    juce::StringArray divisionNames()
    {
        juce::StringArray names;
        for (auto& d : TimeRift::divisions())
            names.add (d.name);
        return names;
    }

    int divisionIndex (float value)
    {
        return juce::jlimit (0, 12, (int) value);
    }
} // namespace

const std::array<TimeRift::Division, 13>& TimeRift::divisions()
{
    static const std::array<Division, 13> table { {
        { "1/1", 4.0f },
        { "1/2.", 3.0f },
        { "1/2", 2.0f },
        { "1/2T", 4.0f / 3.0f },
        { "1/4.", 1.5f },
        { "1/4", 1.0f },
        { "1/4T", 2.0f / 3.0f },
        { "1/8.", 0.75f },
        { "1/8", 0.5f },
        { "1/8T", 1.0f / 3.0f },
        { "1/16", 0.25f },
        { "1/16T", 1.0f / 6.0f },
        { "1/32", 0.125f },
    } };
    return table;
}

const ParamTable& TimeRift::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("timeA",    "Time A",      0.01f, 2.5f, 0.36f, 0.3f),
        ParamSpec::floating ("timeB",    "Time B",      0.01f, 2.5f, 0.48f, 0.3f),
        ParamSpec::floating ("fb",       "Feedback",    0.0f, 1.1f, 0.45f),
        ParamSpec::floating ("xfeed",    "Cross Feed",  0.0f, 1.0f, 0.3f),
        ParamSpec::floating ("damp",     "Damp",        500.0f, 16000.0f, 6000.0f, 5000.0f),
        ParamSpec::floating ("modrate",  "Mod Rate",    0.05f, 5.0f, 0.4f, 0.5f),
        ParamSpec::floating ("moddepth", "Mod Depth",   0.0f, 10.0f, 1.5f),
        ParamSpec::floating ("mix",      "Mix",         0.0f, 1.0f, 1.0f),
        ParamSpec::toggle   ("sync",     "Tempo Sync",  false),
        ParamSpec::toggle   ("pingpong", "Ping-Pong",   false),
        ParamSpec::floating ("tempo",    "Tempo",       20.0f, 300.0f, 120.0f),
        ParamSpec::choice   ("divA",     "Division A",  divisionNames(), 8),
        ParamSpec::choice   ("divB",     "Division B",  divisionNames(), 5),
    };
    return table;
}

const PortTable& TimeRift::portTable()
{
    static const PortTable table = PortTable()
        .in ("inA", Port::Kind::Audio)
        .in ("inB", Port::Kind::Audio)
        .in ("tcvA", Port::Kind::Cv)
        .in ("tcvB", Port::Kind::Cv)
        .out ("outA", Port::Kind::Audio)
        .out ("outB", Port::Kind::Audio);
    return table;
}

TimeRift::TimeRift (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    pTimeA    = bind ("timeA");
    pTimeB    = bind ("timeB");
    pFeedback = bind ("fb");
    pCross    = bind ("xfeed");
    pDamp     = bind ("damp");
    pModRate  = bind ("modrate");
    pModDepth = bind ("moddepth");
    pMix      = bind ("mix");
    pSync     = bind ("sync");
    pDivA     = bind ("divA");
    pDivB     = bind ("divB");
    pTempo    = bind ("tempo");
    pPingPong = bind ("pingpong");
}

void TimeRift::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    const double sr = newSampleRate;

    // More than three seconds: the 2.6 s time limit plus the modulation swing
    // and the interpolator's taps.
    lineA.allocate ((int) (3.0 * sr) + 8);
    lineB.allocate ((int) (3.0 * sr) + 8);

    smoothedA = pTimeA->load();
    smoothedB = pTimeB->load();
    lowA = lowB = highA = highB = 0.0f;
    modPhase = 0.0f;
    quiet.reset();

    // An 80 ms glide: time changes bend the pitch of the repeats like a tape
    // machine rather than jumping and clicking.
    smoothing = 1.0 - std::exp (-1.0 / (0.08 * sr));
}

void TimeRift::touchMemory() noexcept
{
    lineA.touch();
    lineB.touch();
}

void TimeRift::process (int numSamples)
{
    // Audio thread.
    const float sr = (float) sampleRate;

    float baseA = pTimeA->load();
    float baseB = pTimeB->load();
    if (pSync->load() > 0.5f)
    {
        const double host = hostTempo.load();
        const float tempo = juce::jlimit (20.0f, 300.0f, host > 1.0 ? (float) host : pTempo->load());
        baseA = divisions()[(size_t) divisionIndex (pDivA->load())].beats * 60.0f / tempo;
        baseB = divisions()[(size_t) divisionIndex (pDivB->load())].beats * 60.0f / tempo;
    }

    const float fb = pFeedback->load();
    const float cross = pCross->load();
    const float wet = pMix->load();
    const bool pingPong = pPingPong->load() > 0.5f;

    const float lowCoeff = 1.0f - std::exp (-twoPi * std::min (pDamp->load(), 0.4f * sr) / sr);
    // 55 Hz high-pass in the loop keeps offsets and rumble from piling up
    // when the feedback is near or above unity.
    const float highCoeff = 1.0f - std::exp (-twoPi * 55.0f / sr);

    const float modStep = pModRate->load() / sr;
    const float depth = pModDepth->load() * 0.001f;

    const int n = clampSamples (numSamples, outputs[OutA].buffer);
    if (n <= 0)
    {
        meterA.exchange (0.0f);
        meterB.exchange (0.0f);
        return;
    }

    const float* inA = inputs[InA].read();
    const float* inB = inputs[InB].read();
    const float* cvA = inputs[TimeCvA].read();
    const float* cvB = inputs[TimeCvB].read();
    float* outA = outputs[OutA].buffer.data();
    float* outB = outputs[OutB].buffer.data();

    // A control voltage that is not a number counts as 0 V; infinities run
    // into the time limits below.
    auto cvOf = [] (float v) { return std::isnan (v) ? 0.0f : v; };

    dsp::QuadratureLfo swing (modPhase, modStep);

    // 10 V doubles the time, -10 V takes it to the 5 ms floor; the times
    // glide towards it sample by sample.
    const auto glide = [&] (int j, double& a, double& b)
    {
        const double targetA = juce::jlimit (0.005f, 2.6f, baseA * (1.0f + 0.1f * cvOf (cvA[j])));
        const double targetB = juce::jlimit (0.005f, 2.6f, baseB * (1.0f + 0.1f * cvOf (cvB[j])));
        a += smoothing * (targetA - a);
        b += smoothing * (targetB - b);
    };

    // Rung down with nothing coming in: the lines hold only samples below
    // the quiet level, and running them would only make more of them. They
    // rest, the outputs exact zeros, while the times and the swing move on.
    // Feedback at unity or above would grow what is left into its wash, so
    // the lines never rest then.
    const bool inputQuiet = dsp::allQuiet (inA, (size_t) n) && dsp::allQuiet (inB, (size_t) n);
    if (quiet.resting && inputQuiet && fb < 1.0f)
    {
        std::fill (outA, outA + n, 0.0f);
        std::fill (outB, outB + n, 0.0f);
        for (int j = 0; j < n; ++j)
        {
            swing.advance();
            glide (j, smoothedA, smoothedB);
        }
        modPhase = swing.phase;
        meterA.exchange (0.0f);
        meterB.exchange (0.0f);
        return;
    }
    quiet.resting = false;

    // The loop's state in locals: held in members, every output store could
    // alias it and force a reload.
    auto curA = lineA.cursor(), curB = lineB.cursor();
    const float minDelayA = lineA.clampDelay (0.0f), maxDelayA = lineA.clampDelay (1.0e9f);
    const float minDelayB = lineB.clampDelay (0.0f), maxDelayB = lineB.clampDelay (1.0e9f);
    double smoothA = smoothedA, smoothB = smoothedB;
    using lanes::F4;
    F4 low { lowA, lowB, 0.0f, 0.0f }, high { highA, highB, 0.0f, 0.0f }, peak = lanes::splat (0.0f);
    // Feedback mix: each line's own repeats against the other's; ping-pong
    // sends each line only the other's.
    const F4 keep = lanes::splat (pingPong ? 0.0f : 1.0f - cross);
    const F4 swap = lanes::splat (pingPong ? 1.0f : cross);

    for (int j = 0; j < n; ++j)
    {
        swing.advance();
        const float s = swing.s, c = swing.c;

        glide (j, smoothA, smoothB);

        // The two lines swing in quadrature, which widens the stereo image.
        const float delayA = std::max (minDelayA, std::min ((float) (std::max (smoothA + depth * s, 0.002) * sr), maxDelayA));
        const float delayB = std::max (minDelayB, std::min ((float) (std::max (smoothB + depth * c, 0.002) * sr), maxDelayB));

        // Each read's four taps as one vector (the delay's cubic weights
        // worked out here rather than inside the read: same curve).
        const float rA = curA.read (DelayLine::makeTap (delayA));
        const float rB = curB.read (DelayLine::makeTap (delayB));

        // From here on A and B run side by side in lanes 0 and 1.
        const F4 r { rA, rB, 0.0f, 0.0f };
        const F4 rSwapped { rB, rA, 0.0f, 0.0f };

        // A broken cable's non-finite sample is read as silence on both the
        // wet and the dry path: even a fully wet mix multiplies the dry input
        // by 0, and infinity times 0 is not a number.
        const F4 dry = lanes::finiteOrZero (F4 { inA[j], inB[j], 0.0f, 0.0f });

        // Ping-pong: everything enters on A and reaches B only through A's
        // repeats, so the echoes alternate sides.
        F4 send = pingPong ? F4 { (dry[0] + dry[1]) * 0.2f, 0.0f, 0.0f, 0.0f } : dry * 0.2f;
        const F4 feed = keep * r + swap * rSwapped;

        low += (feed * fb - low) * lowCoeff;
        high += (low - high) * highCoeff;

        // Two huge finite inputs can still overflow their sum; a stored
        // infinity would echo as NaN until the next prepare.
        send = lanes::finiteOrZero (send);

        // tanh bounds every stored sample to +-1, so feedback above unity
        // saturates into a sustained wash instead of running away
        // (polynomial tanh, absolute error below 2e-7).
        const F4 stored = lanes::tanh ((low - high) + send);
        curA.write (stored[0]);
        curB.write (stored[1]);

        const F4 o = dry * (1.0f - wet) + 5.0f * wet * r;
        outA[j] = o[0];
        outB[j] = o[1];

        peak = lanes::max (peak, lanes::select (r < 0.0f, -r, r));
    }

    lineA.finish (curA);
    lineB.finish (curB);
    modPhase = swing.phase;
    smoothedA = smoothA;
    smoothedB = smoothB;
    lowA = low[0];
    lowB = low[1];
    highA = high[0];
    highB = high[1];
    const float peakA = peak[0], peakB = peak[1];

    meterA.exchange (std::min (1.5f * peakA, 1.0f));
    meterB.exchange (std::min (1.5f * peakB, 1.0f));

    if (quiet.fed (inputQuiet, (size_t) n, lineA.buffer.size()) && std::max (peakA, peakB) < dsp::quietLevel && fb < 1.0f)
        quiet.resting = memoryQuiet();
}

bool TimeRift::memoryQuiet() const noexcept
{
    for (const auto v : { lowA, lowB, highA, highB })
        if (! (std::abs (v) < dsp::quietLevel))
            return false;
    return dsp::allQuiet (lineA.buffer.data(), lineA.buffer.size()) && dsp::allQuiet (lineB.buffer.data(), lineB.buffer.size());
}

} // namespace zorlin
