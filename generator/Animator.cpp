#include "generator/Animator.h"

#include "generator/GenerationSettings.h"
#include "generator/KnobLocks.h"
#include "generator/KnobRanges.h"

#include <cmath>
#include <map>
#include <unordered_map>

namespace
{
    namespace keys = zorlin::generation::keys;
    using zorlin::generation::read;

    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // A knob whose value strays further than this from where the animator
    // left it was moved by someone else: the hand, the host, a load, a roll.
    constexpr float movedBySomeoneElse = 0.002f;
    // Smaller swings are not written: they would only wake every listener
    // for a change nobody can hear.
    constexpr float smallestWrite = 0.0015f;
    constexpr float smallestGlideWrite = 0.00001f;

    bool held (const juce::RangedAudioParameter* p)
    {
        return zorlin::knobTouch::active.count (p) != 0;
    }

    // Whole units of the parameter's own range (semitones of a transpose),
    // halves rounded away from zero.
    float toWholeStep (const juce::RangedAudioParameter& p, float normalised)
    {
        const auto real = p.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
        return p.convertTo0to1 (std::round (real));
    }

    bool isTranspose (const juce::AudioProcessorParameter* p, const juce::String& id)
    {
        return id.endsWith (".transpose") && dynamic_cast<const juce::AudioParameterInt*> (p) != nullptr;
    }

    // The parameters that may swing. An integer transpose only moves while
    // the motion is kept musical, and then in whole semitones: integers
    // cannot glide, and a fractional pitch would be what melodic forbids.
    bool animates (juce::AudioProcessorParameter* p, const juce::String& id, bool melodic)
    {
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
            return true;
        return melodic && isTranspose (p, id);
    }
} // namespace

namespace zorlin::animation
{

float speedFactor (const juce::ValueTree& state)
{
    return speedFactorFor (read (state, keys::animSpeed));
}

float speedFactorFor (double speed)
{
    return (float) std::exp2 ((juce::jlimit (0.0, 1.0, speed) - 0.5) * 5.0);
}

juce::StringArray animatableIds (const juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p);
        if (ranged != nullptr && (dynamic_cast<const juce::AudioParameterFloat*> (p) != nullptr || isTranspose (p, ranged->paramID)))
            ids.add (ranged->paramID);
    }
    return ids;
}

} // namespace zorlin::animation

//==============================================================================
void ZorlinProcessor::Animator::rebuild (bool keepLanes)
{
    std::unordered_map<const juce::RangedAudioParameter*, Lane> old;
    old.reserve (lanes.size());
    for (const auto& lane : lanes)
        if (lane.param != nullptr)
            old.emplace (lane.param, lane);
    lanes.clear();

    // A rebuild that keeps lanes repeats the previous rebuild's draws, so a
    // selection change gives the knobs it adds the motion they had before.
    if (! keepLanes)
        ++rebuildCount;
    else if (rebuildCount == 0)
        rebuildCount = 1;
    const auto seed = ((juce::uint64) (juce::uint32) rebuildCount * 2654435761ull) & 0xffffffffull;
    juce::Random rng ((juce::int64) seed);

    const auto& state = processor.apvts.state;
    const auto amount = read (state, keys::animAmountRandom) ? 0.15f + 0.75f * rng.nextFloat()
                                                             : (float) juce::jlimit (0.0, 1.0, read (state, keys::animAmount));
    const auto variance = read (state, keys::animVarianceRandom) ? rng.nextFloat()
                                                                 : (float) juce::jlimit (0.0, 1.0, read (state, keys::animVariance));
    const auto melodic = read (state, keys::animMelodic);
    const auto factor = zorlin::animation::speedFactor (state);

    // Every module gets a pace of its own, so the rack breathes at several
    // tempos rather than as one block. An entry that names no module still
    // takes its draw (the draws follow the stored list) but owns nothing.
    std::map<juce::String, float> moduleRates;
    for (const auto& [key, slot] : processor.getPlacements())
    {
        juce::ignoreUnused (slot);
        const auto rate = 0.03f + rng.nextFloat() * 0.12f * (variance + 0.25f);
        if (processor.indexForKey (key) >= 0)
            moduleRates[key] = rate;
    }

    const auto depth = amount * 0.3f;
    const auto spread = variance + 0.2f;

    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        const auto& id = param->paramID;
        if (! animates (p, id, melodic))
            continue;

        // The longest placed key the id starts with: osc1 owns osc1.coarse,
        // and osc12.coarse too while osc12 is out of the case.
        const float* ownerRate = nullptr;
        int ownerLength = -1;
        for (const auto& [key, rate] : moduleRates)
        {
            if (key.length() > ownerLength && id.startsWith (key))
            {
                ownerRate = &rate;
                ownerLength = key.length();
            }
        }
        if (ownerRate == nullptr || ! zorlin::knobOptOut::isOn (id))
            continue;

        const auto found = old.find (param);
        const auto* before = found != old.end() ? &found->second : nullptr;
        const auto v = param->getValue();

        if (before != nullptr && keepLanes)
        {
            auto lane = *before;
            if (std::abs (v - lane.last) > movedBySomeoneElse)
            {
                lane.last = lane.centre = v;
                lane.phase = 0.0f;
            }
            lanes.push_back (lane);
            continue;
        }

        const bool unmoved = before != nullptr && std::abs (v - before->last) <= movedBySomeoneElse;

        Lane lane;
        lane.param = param;
        lane.last = v;
        lane.centre = unmoved ? before->centre : v;
        lane.depth = depth;
        lane.baseRate = *ownerRate * (0.6f + rng.nextFloat() * 0.8f * spread);
        lane.rate = lane.baseRate * factor;
        lane.phase = 0.0f;

        const auto range = zorlin::knobRange (id);
        lane.lo = juce::jmin (range.lo, lane.centre);
        lane.hi = juce::jmax (range.hi, lane.centre);

        // A knob parked at its upper limit can only swing downwards first.
        if (lane.centre >= lane.hi - 0.0001f)
            lane.phase = juce::MathConstants<float>::pi;
        lane.stepped = melodic && id.endsWith (".transpose");
        if (unmoved)
            lane.phase = before->phase;

        lanes.push_back (lane);
    }
}

void ZorlinProcessor::Animator::applySpeed()
{
    const auto factor = zorlin::animation::speedFactor (processor.apvts.state);
    for (auto& lane : lanes)
        lane.rate = lane.baseRate * factor;
}

void ZorlinProcessor::Animator::timerCallback()
{
    if (running)
        swing();
    else
        glideBack();
}

void ZorlinProcessor::Animator::swing()
{
    const auto step = twoPi * tickSeconds;

    for (auto& lane : lanes)
    {
        auto* param = lane.param;
        if (param == nullptr)
            continue;

        const auto v = param->getValue();
        if (held (param) || std::abs (v - lane.last) > movedBySomeoneElse)
        {
            // Whoever moved it decides where it rests: swing around that.
            lane.last = lane.centre = v;
            lane.phase = 0.0f;
            continue;
        }

        lane.phase += lane.rate * step;
        if (lane.phase > twoPi)
            lane.phase -= twoPi;

        auto target = lane.centre + lane.depth * std::sin (lane.phase);
        if (lane.stepped)
            target = toWholeStep (*param, target);
        target = juce::jlimit (juce::jmin (lane.lo, lane.centre), juce::jmax (lane.hi, lane.centre), target);

        if (std::abs (v - target) > smallestWrite)
            param->setValueNotifyingHost (target);
        lane.last = param->getValue();
    }
}

std::vector<std::pair<juce::RangedAudioParameter*, float>> ZorlinProcessor::Animator::restingValues() const
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> rest;
    rest.reserve (lanes.size());
    for (const auto& lane : lanes)
    {
        auto* param = lane.param;
        if (param == nullptr || held (param) || std::abs (param->getValue() - lane.last) > movedBySomeoneElse)
            continue;
        if (! running && ! zorlin::knobOptOut::isOn (param->paramID))
            continue;
        rest.emplace_back (param, lane.centre);
    }
    return rest;
}

void ZorlinProcessor::Animator::glideBack()
{
    // Linear in time: after tick k of 8 a knob has covered k/8 of its way
    // home, and the eighth tick puts it exactly on its anchor.
    const auto n = returnTick;

    for (auto& lane : lanes)
    {
        auto* param = lane.param;
        if (param == nullptr)
            continue;

        const auto v = param->getValue();
        if (! zorlin::knobOptOut::isOn (param->paramID) || held (param) || std::abs (v - lane.last) > movedBySomeoneElse)
        {
            // Taken out of the animation, in a hand or turned meanwhile: the
            // knob stays where it is.
            lane.param = nullptr;
            continue;
        }

        const auto target = n < returnTicks - 1 ? v + (lane.centre - v) / (float) (returnTicks - n) : lane.centre;
        if (std::abs (v - target) > smallestGlideWrite)
            param->setValueNotifyingHost (target);
        lane.last = param->getValue();
    }

    returnTick = n + 1;
    if (n >= returnTicks - 1)
    {
        lanes.clear();
        stopTimer();
    }
}

//==============================================================================
void ZorlinProcessor::setAnimating (bool on)
{
    if (animator != nullptr && animator->running == on)
        return;

    if (on)
    {
        // A fresh animator also when an old one still glides back: that
        // glide is abandoned and the knobs are anchored where they stand.
        decltype (animator) fresh (new Animator (*this), { [] (Animator* a) { delete a; } });
        fresh->startTimerHz (20);
        animator = std::move (fresh);
        animator->rebuild (false);
    }
    else
    {
        if (animator == nullptr)
            return;
        animator->running = false;
        animator->returnTick = 0;
        animator->startTimerHz (20);
    }

    apvts.state.setProperty (zorlin::generation::keys::animOn.id(), on, nullptr);
}

void ZorlinProcessor::Animator::patchApplied (const zorlin::PatchDraft& draft)
{
    if (! draft.reanchorAnimation)
        return;
    lanes.clear();
    if (running)
        rebuild (false);
}

void ZorlinProcessor::Animator::addRestingValues (std::vector<std::pair<juce::RangedAudioParameter*, float>>& out) const
{
    const auto rest = restingValues();
    out.insert (out.end(), rest.begin(), rest.end());
}

void ZorlinProcessor::rebuildAnimation()
{
    if (animator != nullptr && animator->running)
        animator->rebuild (false);
}

void ZorlinProcessor::reanchorAnimation()
{
    if (animator == nullptr)
        return;
    animator->lanes.clear();
    if (animator->running)
        animator->rebuild (false);
}

void ZorlinProcessor::syncAnimationSelection()
{
    if (animator != nullptr && animator->running)
        animator->rebuild (true);
}

void ZorlinProcessor::applyAnimSpeed()
{
    if (animator != nullptr)
        animator->applySpeed();
}
