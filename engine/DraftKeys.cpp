#include "engine/DraftKeys.h"

#include "engine/PluginProcessor.h"

namespace zorlin
{

DraftKeys::DraftKeys (ZorlinProcessor& processor, PatchDraft& d)
    : draft (d), keys (processor.apvts.state.getType())
{
    keys.copyPropertiesFrom (processor.apvts.state, nullptr);
    keys.addListener (this);
}

DraftKeys::~DraftKeys()
{
    keys.removeListener (this);
}

void DraftKeys::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& name)
{
    // The tree tells only of real changes: an unchanged value or a missing
    // key removed again would change nothing in the live patch either.
    if (tree != keys)
        return;
    if (tree.hasProperty (name))
        draft.setKey (name.toString(), tree[name]);
    else
        draft.removeKey (name.toString());
}

} // namespace zorlin
