#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zorlin
{

// The whole patch state in the form the undo history keeps it. A state tree
// is some five thousand parameter children of one plain shape (PARAM with
// "id" and "value") beside a few others (cables, loops, cabinet, other
// subsystems' data); a snapshot keeps the parameters' values in one column
// apart from the rest, so it is taken, compared and written back without the
// XML text of every parameter. Every value keeps its type, so a state that a
// snapshot is written into saves the same bytes as the state it was taken
// from.
class PatchSnapshot
{
public:
    // Which of the root's children are plain parameter children and which
    // parameter each names. One layout serves every snapshot of that shape.
    struct Layout
    {
        struct Child
        {
            juce::var id;                       // void: a child kept whole
            std::atomic<float>* raw = nullptr;  // the parameter tree's value for that id, null when no parameter has it
        };
        std::vector<Child> children;
        size_t numParameters = 0;
    };

    PatchSnapshot() = default;

    // The parameter tree's state as it stands now; the caller has flushed
    // the knobs' values into it first. `known` is the layout of an earlier
    // snapshot: reused when this state has its shape, replaced otherwise.
    static PatchSnapshot take (const juce::AudioProcessorValueTreeState& parameters,
                               std::shared_ptr<const Layout>& known);

    bool isEmpty() const noexcept { return ! rest.isValid(); }

    // Puts other values in place of what some parameters read now, each
    // keyed by the parameter tree's value of that parameter; parameters not
    // in this snapshot's layout are ignored.
    void replaceParameterValues (const std::unordered_map<const std::atomic<float>*, float>& replacements);

    // True when the two states save as the same bytes.
    bool sameAs (const PatchSnapshot& other) const;

    // A text of the state long enough that a copy in every undo step would
    // dwarf the step itself (an idea text of megabytes, say). With the bytes
    // it is only its place: the property's number in a walk of the tree
    // (root first, each element's properties in order, then its children).
    // The text itself stays the shared, reference-counted string the state
    // holds, so a hundred steps that all keep it keep it once.
    struct LongText
    {
        int ordinal = 0;
        juce::var text;
    };
    static constexpr size_t longTextBytes = 4096;

    // A form for compression, and back. The layout is not part of it: it is
    // shared, not stored once per snapshot. Given `longTexts`, each text
    // value of at least longTextBytes goes there instead of into the bytes,
    // and fromBytes takes the same list to put them back. Bytes that do not
    // read back give an empty snapshot.
    juce::MemoryBlock toBytes (std::vector<LongText>* longTexts = nullptr) const;
    static PatchSnapshot fromBytes (const juce::MemoryBlock& bytes, std::shared_ptr<const Layout> layout,
                                    const std::vector<LongText>& longTexts = {});
    const std::shared_ptr<const Layout>& getLayout() const noexcept { return layout; }

    // The whole state tree, as a load takes it.
    juce::ValueTree toTree() const;

    // Calls visit (id, value) for every child of the state that has an "id",
    // in child order; `value` is null for a child without a "value".
    void forEachNamedChild (const std::function<void (const juce::var& id, const juce::var* value)>& visit) const;

    // Writes the snapshot into `state`, the parameter tree's own state, as a
    // load between two states of the same shape does: root properties and
    // parameter values only where they differ, a parameter whose knob stands
    // apart from its unchanged child told of the value again, every other
    // child replaced whole. False, with nothing changed, when `state` has
    // another shape.
    bool writeInto (juce::ValueTree& state) const;

private:
    // Null when a parameter child has another shape: `rest` then holds the
    // whole tree.
    std::shared_ptr<const Layout> layout;
    // Each plain parameter child's value, in child order.
    std::vector<juce::var> values;
    // The root with its properties and every child that is not a plain
    // parameter child, in order.
    juce::ValueTree rest;
};

} // namespace zorlin
