#include "ai/Keep.h"

#include "engine/PluginProcessor.h"
#include "library/PatchArchive.h"
#include "library/PatchLibrary.h"

#include <map>
#include <vector>

namespace zorlin::ai
{

namespace
{
    const char* const changedMessage =
        "Your patch changed while AI was working. Generate again from the current patch; your edits have been kept.";

    constexpr int presetComputers = 24;

    // Which patch this is: its name and ideas, its program, its place in the
    // library and the archive's marks. The kept result brings its own.
    const juce::StringArray identityKeys {
        "patchName", "patchIdea", "smartIdea", "preset", "libraryFile", "libraryCollection", "aiRevision",
        "favoriteSource", "favoriteDigest", "favoriteNote", "favoriteActive", "factoryCandidate",
    };

    // Whether a root key is one the patch digest leaves out (view, machine
    // and generator settings, and the identity above): asked of the digest
    // itself, so the two never disagree about what belongs to the patch.
    class DigestIgnores
    {
    public:
        bool operator() (const juce::String& key) const
        {
            juce::XmlElement probe ("PARAMS");
            probe.setAttribute (key, "1");
            return PatchArchive::digest (probe, false) == empty;
        }

    private:
        juce::String empty = PatchArchive::digest (juce::XmlElement ("PARAMS"), false);
    };

    juce::StringArray runIds()
    {
        juce::StringArray ids;
        for (int i = 0; i < presetComputers; ++i)
            ids.add (ZorlinProcessor::prgPrefix (i) + ".run");
        return ids;
    }

    // The candidate's preset computers were stopped for its preview only:
    // the kept patch runs them as the live patch did. A run switch `before`
    // does not list is left out, so loading keeps the live one.
    void restoreRunSwitches (juce::XmlElement& kept, const juce::XmlElement& before)
    {
        const auto ids = runIds();
        std::map<juce::String, juce::String> runs;
        for (auto* param : before.getChildWithTagNameIterator ("PARAM"))
            if (const auto id = param->getStringAttribute ("id"); ids.contains (id))
                runs[id] = param->getStringAttribute ("value");

        std::vector<juce::XmlElement*> unknown;
        for (auto* param : kept.getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            if (! ids.contains (id))
                continue;
            if (const auto found = runs.find (id); found != runs.end())
                param->setAttribute ("value", found->second);
            else
                unknown.push_back (param);
        }
        for (auto* param : unknown)
            kept.removeChildElement (param, true);
    }

    // Connection, view and generator keys the user changed on the live rack
    // while the request ran (the only root keys in which live and `before`
    // can differ once their digests agree) are taken as the user left them;
    // the rest of the kept patch is the candidate's.
    void carryUserSettings (juce::XmlElement& kept, const juce::XmlElement& live, const juce::XmlElement& before)
    {
        juce::StringArray keys;
        for (const auto* source : { &live, &before })
            for (int i = 0; i < source->getNumAttributes(); ++i)
                keys.addIfNotAlreadyThere (source->getAttributeName (i));

        const DigestIgnores ignored;
        for (const auto& key : keys)
        {
            const bool inLive = live.hasAttribute (key);
            const auto value = live.getStringAttribute (key);
            const bool unchanged = inLive == before.hasAttribute (key) && value == before.getStringAttribute (key);
            if (unchanged || identityKeys.contains (key) || ! ignored (key))
                continue;

            if (inLive)
                kept.setAttribute (key, value);
            else
                kept.removeAttribute (key);
        }
    }
} // namespace

juce::Result keep (ZorlinProcessor& processor, const juce::XmlElement& before, const juce::XmlElement& after,
                   const juce::String& prompt, const juce::String& summary, const zorlin::PatchArchive& archive,
                   const juce::String& provider, const juce::String& model)
{
    // The digest leaves names and library fields out; a rename or a save
    // while the request ran changes the patch as the user sees it too.
    const auto live = processor.createPatchXml();
    if (live == nullptr || PatchArchive::digest (*live, false) != PatchArchive::digest (before, false)
        || live->getStringAttribute ("patchName") != before.getStringAttribute ("patchName")
        || live->getStringAttribute ("libraryFile") != before.getStringAttribute ("libraryFile"))
        return juce::Result::fail (changedMessage);

    juce::XmlElement kept (after);
    restoreRunSwitches (kept, before);
    carryUserSettings (kept, *live, before);

    // On disk first: the live patch changes only once the version is saved.
    juce::String problem;
    const auto file = archive.saveRevision (before, kept, prompt, summary, provider, model, &problem);
    if (file == juce::File())
        return juce::Result::fail (fileWrite::withCause ("Could not save the AI version. Your current patch is unchanged.", problem));

    // The saved copy is what becomes live, so the patch carries the
    // version's own marks (its id, its file, its collection).
    const auto saved = qorv::PatchLibrary::readXml (file);
    bool loaded = false;
    if (saved != nullptr)
        processor.performPatchChange ([&] { loaded = processor.loadStateFromXml (*saved); });
    if (! loaded)
        return juce::Result::fail ("Could not reopen the saved AI version.");

    return juce::Result::ok();
}

} // namespace zorlin::ai
