#include "modules/TimeRift.h"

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

TimeRift::TimeRift (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key),
      pTimeA    (rawParam (state, key + ".timeA")),
      pTimeB    (rawParam (state, key + ".timeB")),
      pFeedback (rawParam (state, key + ".fb")),
      pCross    (rawParam (state, key + ".xfeed")),
      pDamp     (rawParam (state, key + ".damp")),
      pModRate  (rawParam (state, key + ".modrate")),
      pModDepth (rawParam (state, key + ".moddepth")),
      pMix      (rawParam (state, key + ".mix")),
      pSync     (rawParam (state, key + ".sync")),
      pDivA     (rawParam (state, key + ".divA")),
      pDivB     (rawParam (state, key + ".divB")),
      pTempo    (rawParam (state, key + ".tempo")),
      pPingPong (rawParam (state, key + ".pingpong"))
{
    addInput ("inA", Port::Kind::Audio);
    addInput ("inB", Port::Kind::Audio);
    addInput ("tcvA", Port::Kind::Cv);
    addInput ("tcvB", Port::Kind::Cv);
    addOutput ("outA", Port::Kind::Audio);
    addOutput ("outB", Port::Kind::Audio);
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

    // An 80 ms glide: time changes bend the pitch of the repeats like a tape
    // machine rather than jumping and clicking.
    smoothing = 1.0 - std::exp (-1.0 / (0.08 * sr));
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

    const float* inA = inputs[InA].buffer.data();
    const float* inB = inputs[InB].buffer.data();
    const float* cvA = inputs[TimeCvA].buffer.data();
    const float* cvB = inputs[TimeCvB].buffer.data();
    float* outA = outputs[OutA].buffer.data();
    float* outB = outputs[OutB].buffer.data();
    float peakA = 0.0f, peakB = 0.0f;

    // A control voltage that is not a number counts as 0 V; infinities run
    // into the time limits below.
    auto cvOf = [] (float v) { return std::isnan (v) ? 0.0f : v; };

    for (int j = 0; j < n; ++j)
    {
        modPhase += modStep;
        if (modPhase > 1.0f)
            modPhase -= 1.0f;
        const float s = std::sin (twoPi * modPhase);
        const float c = std::cos (twoPi * modPhase);

        // 10 V doubles the time, -10 V takes it to the 5 ms floor.
        const double targetA = juce::jlimit (0.005f, 2.6f, baseA * (1.0f + 0.1f * cvOf (cvA[j])));
        const double targetB = juce::jlimit (0.005f, 2.6f, baseB * (1.0f + 0.1f * cvOf (cvB[j])));
        smoothedA += smoothing * (targetA - smoothedA);
        smoothedB += smoothing * (targetB - smoothedB);

        // The two lines swing in quadrature, which widens the stereo image.
        const float delayA = lineA.clampDelay ((float) (std::max (smoothedA + depth * s, 0.002) * sr));
        const float delayB = lineB.clampDelay ((float) (std::max (smoothedB + depth * c, 0.002) * sr));

        const float rA = lineA.read (delayA);
        const float rB = lineB.read (delayB);

        // A broken cable's non-finite sample is read as silence on both the
        // wet and the dry path: even a fully wet mix multiplies the dry input
        // by 0, and infinity times 0 is not a number.
        const float dryA = std::isfinite (inA[j]) ? inA[j] : 0.0f;
        const float dryB = std::isfinite (inB[j]) ? inB[j] : 0.0f;

        float feedA, feedB, sendA, sendB;
        if (pingPong)
        {
            feedA = rB;
            feedB = rA;
            // Everything enters on A and reaches B only through A's repeats,
            // so the echoes alternate sides.
            sendA = (dryA + dryB) * 0.2f;
            sendB = 0.0f;
        }
        else
        {
            feedA = (1.0f - cross) * rA + cross * rB;
            feedB = (1.0f - cross) * rB + cross * rA;
            sendA = dryA * 0.2f;
            sendB = dryB * 0.2f;
        }

        lowA += (feedA * fb - lowA) * lowCoeff;
        lowB += (feedB * fb - lowB) * lowCoeff;
        highA += (lowA - highA) * highCoeff;
        highB += (lowB - highB) * highCoeff;

        // Two huge finite inputs can still overflow their sum; a stored
        // infinity would echo as NaN until the next prepare.
        if (! std::isfinite (sendA)) sendA = 0.0f;
        if (! std::isfinite (sendB)) sendB = 0.0f;

        // tanh bounds every stored sample to +-1, so feedback above unity
        // saturates into a sustained wash instead of running away.
        lineA.write (std::tanh ((lowA - highA) + sendA));
        lineB.write (std::tanh ((lowB - highB) + sendB));

        outA[j] = dryA * (1.0f - wet) + 5.0f * wet * rA;
        outB[j] = dryB * (1.0f - wet) + 5.0f * wet * rB;

        peakA = std::max (peakA, std::abs (rA));
        peakB = std::max (peakB, std::abs (rB));
    }

    meterA.exchange (std::min (1.5f * peakA, 1.0f));
    meterB.exchange (std::min (1.5f * peakB, 1.0f));
}

} // namespace zorlin
