#pragma once

#include <juce_core/juce_core.h>

class ZorlinProcessor;

namespace zorlin
{
class PatchArchive;
}

namespace zorlin::ai
{

// Makes a reviewed candidate the live patch: refused while the live patch
// differs from `before` (the patch the request started from), so nothing the
// user did meanwhile is overwritten; otherwise the result is first saved as
// an AI version in the archive (before, after and the request), then the
// saved copy is loaded into `processor` as one undoable patch change.
//
// Keeping changes the patch, not the machine or the view: the live preset
// computers keep running as they did (the candidate's were stopped only for
// its preview), and connection, view and generator option keys the user
// changed while the request ran stay as the user left them.
//
// Message thread only.
juce::Result keep (ZorlinProcessor& processor, const juce::XmlElement& before, const juce::XmlElement& after,
                   const juce::String& prompt, const juce::String& summary, const zorlin::PatchArchive& archive,
                   const juce::String& provider, const juce::String& model);

} // namespace zorlin::ai
