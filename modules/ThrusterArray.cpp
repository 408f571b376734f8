#include "modules/ThrusterArray.h"

#include "modules/dsp/InstructionSet.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/BlockScan.h"
#include "modules/dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zorlin
{

namespace
{
    constexpr float minAttack = 0.0005f, maxAttack = 10.0f;
    constexpr float minDecay = 0.002f, maxDecay = 10.0f;

    // The decay multiplies by e^-5 every D seconds and stops at this level
    // (0.01 V), about 1.38 D after the peak.
    constexpr float decayFloor = 0.001f;

    // 2 V doubles a time, so +-10 V spans 32 times either way. A broken
    // (non-finite) CV leaves the knob's time alone.
    inline float modulatedTime (float knob, float cv, float lo, float hi) noexcept
    {
        if (! std::isfinite (cv))
            return knob;
        const float c = juce::jlimit (-10.0f, 10.0f, cv);
        const float t = c == 0.0f ? knob : knob * fastmath::exp2 (c * 0.5f);
        return juce::jlimit (lo, hi, t);
    }
} // namespace

const ParamTable& ThrusterArray::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("attack", "Attack", minAttack, maxAttack, 0.003f, 0.05f),
        ParamSpec::floating ("decay", "Decay", minDecay, maxDecay, 0.35f, 0.3f),
        ParamSpec::choice ("mode", "Mode", { "Transient", "Sustained", "Cyclic" }, Sustained),
    };
    return table;
}

const PortTable& ThrusterArray::portTable()
{
    static const PortTable table = PortTable()
        .ins ("trig", numEnvelopes, Port::Kind::Pulse)
        .ins ("attack", numEnvelopes, Port::Kind::Cv)
        .ins ("decay", numEnvelopes, Port::Kind::Cv)
        .outs ("env", numEnvelopes, Port::Kind::Cv);
    return table;
}

ThrusterArray::ThrusterArray (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    for (int e = 0; e < numEnvelopes; ++e)
    {
        attack[(size_t) e] = bind ("attack", e + 1);
        decay[(size_t) e] = bind ("decay", e + 1);
        mode[(size_t) e] = bind ("mode", e + 1);
    }

    for (int e = 0; e < numEnvelopes; ++e)
    {
        levels[(size_t) e].store (0.0f);
        manualGate[(size_t) e].store (false);
    }
}

TIDEWELL_INLINE_BODY void ThrusterArray::runProcess (int numSamples)
{
    const float ratio = tempoRatio != nullptr ? tempoRatio->load (std::memory_order_relaxed) : 1.0f;
    const float step = ratio * (float) (1.0 / sampleRate);
    const float decayBase = -5.0f * step;

    for (int e = 0; e < numEnvelopes; ++e)
    {
        auto& env = envelopes[(size_t) e];

        const float attackKnob = juce::jmax (minAttack, attack[(size_t) e]->load (std::memory_order_relaxed));
        const float decayKnob = juce::jmax (minDecay, decay[(size_t) e]->load (std::memory_order_relaxed));
        const int m = (int) mode[(size_t) e]->load (std::memory_order_relaxed);
        const bool manual = manualGate[(size_t) e].load (std::memory_order_relaxed);

        auto& out = outputs[(size_t) (Env1 + e)].buffer;
        const int n = juce::jmin (numSamples, (int) out.size());
        if (n <= 0)
        {
            levels[(size_t) e].exchange (env.level);
            continue;
        }

        const float* trig = inputs[(size_t) (Trig1 + e)].read();
        const float* attackCv = inputs[(size_t) (Attack1 + e)].read();
        const float* decayCv = inputs[(size_t) (Decay1 + e)].read();

        // Increment and multiplier only change with the effective time, so an
        // unmodulated envelope costs no transcendental per sample; a CV that
        // holds still through the block (unpatched, or a held voltage) is
        // applied once.
        const bool steadyCvs = isConstantBlock (attackCv, n) && isConstantBlock (decayCv, n);
        float a = steadyCvs ? modulatedTime (attackKnob, attackCv[0], minAttack, maxAttack) : attackKnob;
        float d = steadyCvs ? modulatedTime (decayKnob, decayCv[0], minDecay, maxDecay) : decayKnob;
        float inc = step / a;
        float mul = std::exp (decayBase / d);

        int stage = env.stage;
        float level = env.level;
        bool previousGate = env.previousGate;

        auto run = [&] (auto modulated)
        {
            for (int i = 0; i < n; ++i)
            {
                if constexpr (decltype (modulated)::value)
                {
                    const float newA = modulatedTime (attackKnob, attackCv[i], minAttack, maxAttack);
                    const float newD = modulatedTime (decayKnob, decayCv[i], minDecay, maxDecay);
                    if (newA != a)
                    {
                        a = newA;
                        inc = step / a;
                    }
                    if (newD != d)
                    {
                        d = newD;
                        mul = std::exp (decayBase / d);
                    }
                }

                const bool gate = manual || trig[i] > 2.5f;

                // A retrigger restarts the attack from where the level is, so a
                // fast run of notes never clicks down to zero first.
                if (gate && ! previousGate)
                    stage = Attack;

                if (m == Cyclic && stage == Idle)
                {
                    stage = Attack;
                    level += inc;
                    if (level >= 1.0f)
                    {
                        level = 1.0f;
                        stage = Decay;
                    }
                }
                else if (stage == Decay)
                {
                    level *= mul;
                    if (level < decayFloor)
                    {
                        level = 0.0f;
                        stage = m == Cyclic ? Attack : Idle;
                    }
                }
                else if (stage == Sustain)
                {
                    // Also ends a sustain left over from a mode change.
                    if (! gate)
                        stage = Decay;
                }
                else if (stage == Attack)
                {
                    level += inc;
                    if (m == Sustained && ! gate)
                        stage = Decay;
                    if (level >= 1.0f)
                    {
                        level = 1.0f;
                        stage = (m == Sustained && gate) ? Sustain : Decay;
                    }
                }

                out[(size_t) i] = level * 10.0f;
                previousGate = gate;
            }
        };

        // A held note's sustain and a resting envelope stay put for a block
        // whose gate holds still: the output is one level throughout.
        const bool gateSteady = manual || isConstantBlock (trig, n);
        const bool gateNow = manual || trig[0] > 2.5f;
        const bool holding = gateSteady
                             && ((gateNow && previousGate && stage == Sustain)
                                 || (! gateNow && stage == Idle && m != Cyclic));
        // No gate in this block and none held over from the last one: the
        // envelope only runs on by itself (a cycling one, or the tail of a
        // note), one stage after the other. Each stage is a loop of its own
        // with nothing to decide but where it ends: the same steps as run()
        // takes when every gate sample reads low.
        auto runFree = [&]
        {
            int i = 0;
            while (i < n)
            {
                if (stage == Attack || (stage == Idle && m == Cyclic))
                {
                    stage = Attack;
                    while (i < n)
                    {
                        level += inc;
                        if (m == Sustained)
                            stage = Decay;
                        if (level >= 1.0f)
                        {
                            level = 1.0f;
                            stage = Decay;
                        }
                        out[(size_t) i++] = level * 10.0f;
                        if (stage != Attack)
                            break;
                    }
                }
                else if (stage == Decay)
                {
                    while (i < n)
                    {
                        level *= mul;
                        if (level < decayFloor)
                        {
                            level = 0.0f;
                            stage = m == Cyclic ? Attack : Idle;
                            out[(size_t) i++] = 0.0f;
                            break;
                        }
                        out[(size_t) i++] = level * 10.0f;
                    }
                }
                else if (stage == Sustain)
                {
                    stage = Decay;
                    out[(size_t) i++] = level * 10.0f;
                }
                else
                {
                    std::fill (out.begin() + i, out.begin() + n, level * 10.0f);
                    i = n;
                }
            }
            previousGate = false;
        };

        if (holding)
        {
            std::fill (out.begin(), out.begin() + n, level * 10.0f);
            previousGate = gateNow;
        }
        else if (steadyCvs && gateSteady && ! gateNow && ! previousGate)
            runFree();
        else if (steadyCvs)
            run (std::false_type {});
        else
            run (std::true_type {});

        env.stage = stage;
        env.level = level;
        env.previousGate = previousGate;
        levels[(size_t) e].exchange (level);
    }
}

void ThrusterArray::process (int numSamples)
{
   #if TIDEWELL_HAS_VECTOR_BUILD
    if (isa::vector())
    {
        processVector (numSamples);
        return;
    }
   #endif
    runProcess (numSamples);
}

#if TIDEWELL_HAS_VECTOR_BUILD
TIDEWELL_VECTOR_TARGET void ThrusterArray::processVector (int numSamples)
{
    runProcess (numSamples);
}
#endif

} // namespace zorlin
