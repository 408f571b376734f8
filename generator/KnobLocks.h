#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <set>

namespace juce
{
class RangedAudioParameter;
}

namespace zorlin
{

// The knobs held out of the animation: one set per process, touched on the
// message thread only. The patch keeps it as "knobHeld", the ids in set order
// joined with ",". Ids that name no parameter may sit in it without effect.
namespace knobOptOut
{
    // The set itself (created empty on first use). An id in it is "off".
    std::set<juce::String>& excluded();

    // Called after every single-knob change through set(); the editor installs
    // it to store the set back into the patch.
    extern std::function<void()> onChanged;

    bool isOn (const juce::String& parameterId);

    // on: the knob animates again; off: it is held. Then calls onChanged.
    void set (const juce::String& parameterId, bool on);

    // Clears the set and, when on is false, holds every id of the list.
    // Does not call onChanged.
    void setAll (bool on, const juce::StringArray& parameterIds);

    // The "knobHeld" text of the set; empty for an empty set.
    juce::String toStorage();

    // Replaces the set with the non-empty items of a "knobHeld" text.
    // Does not call onChanged.
    void fromStorage (const juce::String& text);
} // namespace knobOptOut

namespace knobTouch
{
    // Parameters whose knob the user is pressing right now (message thread).
    extern std::set<const juce::RangedAudioParameter*> active;
} // namespace knobTouch

// The parameter ids one REPATCH or REKNOB run must not write: a snapshot of
// "knobHeld" taken when the run starts, so later changes never reach it.
struct KnobLocks
{
    KnobLocks() = default;

    // Empty unless use is set; then the non-empty items of "knobHeld".
    KnobLocks (const juce::ValueTree& state, bool use);

    explicit KnobLocks (std::set<juce::String> lockedIds) : ids (std::move (lockedIds)) {}

    bool holds (const juce::String& parameterId) const { return ids.count (parameterId) != 0; }
    bool empty() const noexcept { return ids.empty(); }

    std::set<juce::String> ids;
};

} // namespace zorlin
