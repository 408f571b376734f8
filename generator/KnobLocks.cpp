/*
 * Keeps one process-wide set of parameter ids that are held out of knob animation, reached through
 * excluded(). The set changes one id at a time, is replaced as a whole, or is turned into and read
 * back from comma-joined text. Only set() fires onChanged. KnobLocks builds its own fixed set from
 * the stored "knobHeld" text instead.
 */
#include "generator/KnobLocks.h"

#include "generator/CommaList.h"
#include "generator/GenerationSettings.h"

namespace zorlin
{
namespace
{
    void insertItems (std::set<juce::String>& ids, const juce::String& text)
    {
        commaList::forEach (text, [&ids] (juce::String item)
        {
            // Empty items are dropped, and an id that repeats ends up in the set once.
            if (item.isNotEmpty())
                ids.insert (std::move (item));
        });
    }
} // namespace

namespace knobOptOut
{
    std::function<void()> onChanged;

    std::set<juce::String>& excluded()
    {
        // A function-local static is built on first call, so callers never meet it before it
        // exists.
        static std::set<juce::String> ids;
        return ids;
    }

    bool isOn (const juce::String& parameterId)
    {
        // Having no entry means on, so an id that was never stored, or that names no parameter,
        // counts as animating.
        return excluded().count (parameterId) == 0;
    }

    void set (const juce::String& parameterId, bool on)
    {
        if (on)
            excluded().erase (parameterId);
        else
            excluded().insert (parameterId);

        // A copy, so a callback that replaces or clears onChanged (an editor
        // closing in response) does not destroy the function while it runs.
        if (auto callback = onChanged)
            callback();
    }

    void setAll (bool on, const juce::StringArray& parameterIds)
    {
        auto& ids = excluded();
        ids.clear();
        // With on true the set ends up empty. With on false it holds exactly the listed ids, and
        // any earlier id missing from the list is dropped.
        if (! on)
            ids.insert (parameterIds.begin(), parameterIds.end());
    }

    juce::String toStorage()
    {
        juce::StringArray items;
        items.ensureStorageAllocated ((int) excluded().size());
        // A std::set iterates in sorted order, so the text is sorted: {"b", "a"} is stored as
        // "a,b".
        for (const auto& id : excluded())
            items.add (id);
        return items.joinIntoString (",");
    }

    void fromStorage (const juce::String& text)
    {
        auto& ids = excluded();
        // The set is cleared first so that text with fewer items drops the old ones; an empty text
        // leaves the set empty.
        ids.clear();
        insertItems (ids, text);
    }
} // namespace knobOptOut

namespace knobTouch
{
    std::set<const juce::RangedAudioParameter*> active;
} // namespace knobTouch

KnobLocks::KnobLocks (const juce::ValueTree& state, bool use)
{
    // With use false, ids stays empty and holds() is false for every id.
    if (use)
        insertItems (ids, generation::read (state, generation::keys::knobHeld));
}

} // namespace zorlin
