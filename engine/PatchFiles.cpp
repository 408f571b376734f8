#include "engine/ConnectionKeys.h"
#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"

bool ZorlinProcessor::loadPatchFile (juce::XmlElement& xml, zorlin::StandingKnobs* standing)
{
    // The live keys take the file's places (so loading the same file twice
    // gives the same state), the file's other io* keys go, and live keys
    // the file lacks are added.
    const auto& live = apvts.state;
    for (int i = xml.getNumAttributes(); --i >= 0;)
    {
        const auto name = xml.getAttributeName (i);
        if (! zorlin::isConnectionKey (name))
            continue;
        if (const auto* value = live.getPropertyPointer (name))
            xml.setAttribute (name, value->toString());
        else
            xml.removeAttribute (name);
    }
    for (int i = 0; i < live.getNumProperties(); ++i)
        if (const auto name = live.getPropertyName (i).toString(); zorlin::isConnectionKey (name) && ! xml.hasAttribute (name))
            xml.setAttribute (name, live[live.getPropertyName (i)].toString());

    return loadStateFromXml (xml, standing);
}

bool ZorlinProcessor::loadSavedState (const void* data, int sizeInBytes)
{
    auto xml = zorlin::patchXml::fromBinary (data, sizeInBytes);
    return xml != nullptr && loadPatchFile (*xml);
}
