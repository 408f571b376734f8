#pragma once

#include "engine/PatchDraft.h"

#include <juce_data_structures/juce_data_structures.h>

class ZorlinProcessor;

namespace zorlin
{

// The patch's state keys as a writer changes them: a tree holding the live
// patch's keys, where every set or removed key is also written into the
// draft, in order, so that applying the draft does to the live keys exactly
// what the writer did here. The tree holds the keys only, never the patch's
// children (knobs, case): those go through the draft's own parts.
class DraftKeys : private juce::ValueTree::Listener
{
public:
    DraftKeys (ZorlinProcessor& processor, PatchDraft& draft);
    ~DraftKeys() override;

    DraftKeys (const DraftKeys&) = delete;
    DraftKeys& operator= (const DraftKeys&) = delete;

    // The keys as the draft would leave them; writes to it are the draft's.
    juce::ValueTree tree() const { return keys; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& name) override;

    PatchDraft& draft;
    juce::ValueTree keys;
};

} // namespace zorlin
