#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace zorlin
{

// What a patch becomes, as a plain value: a writer (a roll, a factory load,
// the assistant) fills one in and ZorlinProcessor::apply makes it the live
// patch in one fixed order. Everything is named as the saved patch names it
// (module keys, parameter ids in their own units, state keys), so a draft
// can be compared, printed and checked without a processor. Parts left empty
// stay as they are.
struct PatchDraft
{
    // A cable by module keys and 0-based ports; colour -1 takes the colour
    // its ends give it.
    struct Cable
    {
        juce::String from;
        int fromPort = 0;
        juce::String to;
        int toPort = 0;
        int colour = -1;

        bool sameEnds (const Cable& o) const noexcept
        {
            return fromPort == o.fromPort && toPort == o.toPort && from == o.from && to == o.to;
        }
        bool operator== (const Cable& o) const noexcept { return sameEnds (o) && colour == o.colour; }
        bool operator!= (const Cable& o) const noexcept { return ! (*this == o); }
    };

    // A knob by parameter id, in its own units (Hz, seconds, a choice's index).
    // A writer that computed the knob's 0..1 position itself (a move by a
    // share of the knob's travel) gives that too: the knob goes exactly
    // there, where a conversion of the value back to a position could land
    // a float step away.
    struct Knob
    {
        juce::String id;
        float value = 0.0f;
        std::optional<float> position;

        bool operator== (const Knob& o) const noexcept { return id == o.id && value == o.value && position == o.position; }
        bool operator!= (const Knob& o) const noexcept { return ! (*this == o); }
    };

    // A state key set to a value, or removed.
    struct Key
    {
        juce::String name;
        juce::var value;
        bool remove = false;

        bool operator== (const Key& o) const
        {
            return name == o.name && remove == o.remove && value.equalsWithSameType (o.value);
        }
        bool operator!= (const Key& o) const { return ! (*this == o); }
    };

    using Placements = std::vector<std::pair<juce::String, int>>;

    // The whole cable list, in patching order; a repeat of the same ends and
    // a cable joining audio with control are left out as the graph leaves
    // them out.
    std::optional<std::vector<Cable>> cables;

    // The case: its size, and its modules either with slots ("key@slot") or,
    // for a built-in rack, as a plain list the case arranges itself.
    std::optional<int> caseSize;
    std::optional<Placements> placements;
    std::optional<juce::String> rackModules;

    // Whether every knob the draft does not name takes its default (a
    // factory load), the knobs it names then moving on from their defaults;
    // and the knobs it names, in order: a knob named again moves on from
    // where the move before left it. Each knob is written once, where its
    // moves end.
    bool othersToDefaults = false;
    std::vector<Knob> knobs;

    // State keys, in order.
    std::vector<Key> keys;

    // The factory row the patch now is; -1 leaves the program as it is.
    int program = -1;

    // Reset requests: the sequencers, clocks and pulsars start their
    // programs from the first step once the new cables are in, either all of
    // them or the modules named here; the random sources draw afresh and the
    // loop recorders forget what they hold.
    bool restartSequencers = false;
    std::vector<juce::String> restarts;
    bool clearRandomAndLoops = false;

    // Follow-ups for the patch's followers: the animation takes the new
    // values as its anchors; a slot glide stops where it stands.
    bool reanchorAnimation = false;
    bool stopGlide = false;

    //==============================================================================
    void connect (const juce::String& from, int fromPort, const juce::String& to, int toPort, int colour = -1);
    // Removes the cable with these ends; false when the draft has none.
    bool disconnect (const Cable& ends);
    void setKnob (const juce::String& id, float value) { knobs.push_back ({ id, value, std::nullopt }); }
    void setKnobAt (const juce::String& id, float value, float position) { knobs.push_back ({ id, value, position }); }
    void setKey (const juce::String& name, const juce::var& value) { keys.push_back ({ name, value, false }); }
    void removeKey (const juce::String& name) { keys.push_back ({ name, {}, true }); }

    // Whether the draft changes anything in the case (size or modules).
    bool changesCabinet() const noexcept { return caseSize || placements || rackModules; }
    // Whether it changes anything besides the case: only such a change is a
    // change of the patch its listeners hear of.
    bool changesMoreThanCabinet() const noexcept;
    bool isEmpty() const noexcept { return ! changesCabinet() && ! changesMoreThanCabinet(); }

    // One line per entry, for a test's failure message.
    juce::String describe() const;

    bool operator== (const PatchDraft& o) const;
    bool operator!= (const PatchDraft& o) const { return ! (*this == o); }
};

} // namespace zorlin
