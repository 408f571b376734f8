#pragma once

#include "engine/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace zorlin::animation
{

// Lane rate over base rate for the stored "animSpeed" (0..1, 0.5 = 1): five
// octaves of speed around the default, 2^((s - 0.5) * 5).
float speedFactor (const juce::ValueTree& state);
// The same for a speed setting already read (clamped to 0..1).
float speedFactorFor (double speed);

// Every parameter the animator may ever move, placed or not: the continuous
// knobs and the integer transposes (which swing in whole semitones).
juce::StringArray animatableIds (const juce::AudioProcessor& processor);

} // namespace zorlin::animation

// ANIMATE: swings the knobs of the modules in the case on slow sines around
// where the user left them (their anchors), and glides them back to those
// anchors in 0.4 s when stopped. 20 Hz on the message thread. It writes the
// parameters directly, so its motion is never an undo step; whoever else
// moves a knob (the user's hand, a load, a roll) simply gives it a new anchor.
class ZorlinProcessor::Animator : public juce::Timer,
                                   public zorlin::PatchFollower
{
public:
    // One animated knob. Values are normalised (getValue() space) except the
    // rates (cycles per second) and the phase (radians, 0..2pi).
    struct Lane
    {
        juce::RangedAudioParameter* param = nullptr; // null: left out of the glide back
        float last = 0.0f;     // the value as the previous tick left it
        float centre = 0.0f;   // the anchor
        float lo = 0.0f, hi = 1.0f;
        float baseRate = 0.0f; // at speed factor 1
        float rate = 0.0f;
        float phase = 0.0f;
        float depth = 0.0f;
        bool stepped = false;  // moves in whole units of the parameter's range
    };

    explicit Animator (ZorlinProcessor& p) : processor (p) { processor.addPatchFollower (this); }
    ~Animator() override
    {
        stopTimer();
        processor.removePatchFollower (this);
    }

    void timerCallback() override;
    // A change that asks for it gives every knob a new anchor.
    void patchApplied (const zorlin::PatchDraft& draft) override;
    void addRestingValues (std::vector<std::pair<juce::RangedAudioParameter*, float>>& out) const override;

    // Recomputes the lanes for the knobs now in the case and selected.
    // keepLanes: a knob that already swings keeps its lane untouched (a
    // selection change); otherwise every lane is drawn anew, keeping the
    // anchor and phase of each knob nobody moved (a settings change).
    void rebuild (bool keepLanes);

    // Every lane's rate from "animSpeed"; draws nothing.
    void applySpeed();

    // Where each knob the animation moves comes to rest: its anchor. A knob
    // in a hand or turned since the last tick is left out (it rests where
    // it is), and so is one that leaves the glide back. Patch snapshots take
    // these instead of the swinging values, so the motion never makes an
    // edit of its own nor lands in the undo history mid-swing.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> restingValues() const;

    ZorlinProcessor& processor;
    std::vector<Lane> lanes;
    bool running = true;   // false while gliding back and after
    int returnTick = 0;    // glide-back ticks done
    int rebuildCount = 0;  // seeds the lane draws

    // One 20 Hz tick, in seconds.
    static constexpr float tickSeconds = 0.05f;
    // Ticks of the glide back: 0.4 s.
    static constexpr int returnTicks = 8;

private:
    void swing();
    void glideBack();

    JUCE_DECLARE_NON_COPYABLE (Animator)
};
