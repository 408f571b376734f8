#include "library/PatchArchive.h"

#include "engine/ConnectionKeys.h"
#include "engine/FileRead.h"
#include "engine/XmlReader.h"
#include "library/PatchLibrary.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zorlin
{

namespace
{
    // Root attributes that say nothing about the sound: the patch's name and
    // idea texts, the program number, library and archive bookkeeping,
    // window, drawer, zoom, flow and hint state, the animation switch and
    // held knobs, and the shuffle bags' last draws that carry no prefix of
    // their own.
    const juce::StringArray& ignoredKeys()
    {
        static const juce::StringArray keys {
            "patchName", "patchIdea", "smartIdea", "preset", "libraryFile", "libraryCollection",
            "zoom", "opened", "shelfOpen", "sysOpen", "winW", "winH",
            "favoriteSource", "favoriteDigest", "favoriteNote", "favoriteActive", "factoryCandidate", "aiRevision",
            "flow", "flowMode", "patchHints", "animOn", "knobHeld",
            "rhythmKit", "rhythmScene", "rhythmColour", "voiceCharacter", "rhythmForm",
        };
        return keys;
    }

    // The generator's option families and its memories (last draws).
    constexpr const char* ignoredPrefixes[] { "rand", "rp", "rk", "anim", "sound", "music", "last" };

    // A shuffle bag: "paletteBag", "motifBag7" ...
    bool isShuffleBag (const juce::String& key)
    {
        const auto at = key.lastIndexOf ("Bag");
        return at > 0 && key.substring (at + 3).containsOnly ("0123456789");
    }

    bool ignoredByDigest (const juce::String& key)
    {
        if (ignoredKeys().contains (key) || isConnectionKey (key) || isShuffleBag (key))
            return true;
        return std::any_of (std::begin (ignoredPrefixes), std::end (ignoredPrefixes),
                            [&] (const char* prefix) { return key.startsWith (prefix); });
    }

    // "%.5g" of the value with a full stop whatever the C locale says.
    juce::String fiveDigits (const juce::XmlElement& param)
    {
        auto value = param.getDoubleAttribute ("value", 0.0);
        if (std::isnan (value))
            value = 0.0;
        char text[64];
        std::snprintf (text, sizeof (text), "%.5g", value);
        const auto* conventions = std::localeconv();
        const char point = conventions != nullptr && conventions->decimal_point != nullptr && *conventions->decimal_point != 0
                               ? *conventions->decimal_point
                               : '.';
        for (auto* c = text; *c != 0; ++c)
            if (*c == point)
                *c = '.';
        return text;
    }

    bool readsTrue (const juce::XmlElement& xml, const char* attribute)
    {
        return xml.getBoolAttribute (attribute, false);
    }

    juce::String flag (bool on)
    {
        return on ? "1" : "0";
    }

    // What the listing reads of a favourite, in the order the archive writes
    // it: first of all the root's attributes, so that it lies within the
    // file's head even when the patch brings an idea text of megabytes.
    constexpr const char* listingKeys[] { "patchName", "favoriteDigest", "favoriteSource",
                                          "favoriteActive", "favoriteNote", "factoryCandidate" };

    bool isListingKey (const juce::String& name)
    {
        return std::any_of (std::begin (listingKeys), std::end (listingKeys), [&] (const char* k) { return name == k; });
    }

    std::unique_ptr<juce::XmlElement> listingFirst (const juce::XmlElement& patch)
    {
        auto copy = std::make_unique<juce::XmlElement> (patch.getTagName());
        for (const auto* key : listingKeys)
            if (patch.hasAttribute (key))
                copy->setAttribute (key, patch.getStringAttribute (key));
        for (int i = 0; i < patch.getNumAttributes(); ++i)
            if (! isListingKey (patch.getAttributeName (i)))
                copy->setAttribute (patch.getAttributeName (i), patch.getAttributeValue (i));

        // Put in front from the last: appending walks the whole list each time.
        std::vector<const juce::XmlElement*> children;
        for (auto* child = patch.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            children.push_back (child);
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            copy->prependChildElement (new juce::XmlElement (**c));
        return copy;
    }
} // namespace

juce::String PatchArchive::digest (const juce::XmlElement& patch, bool normaliseValues)
{
    juce::XmlElement copy (patch);

    for (int i = copy.getNumAttributes(); --i >= 0;)
        if (const auto name = copy.getAttributeName (i); ignoredByDigest (name))
            copy.removeAttribute (name);

    if (normaliseValues)
        for (auto* param : copy.getChildWithTagNameIterator ("PARAM"))
            param->setAttribute ("value", fiveDigits (*param));

    const auto text = copy.toString (juce::XmlElement::TextFormat().singleLine());
    return juce::SHA256 (text.toUTF8()).toHexString();
}

juce::File PatchArchive::star (const juce::XmlElement& patch, const juce::String& name, const juce::String& source,
                               juce::String* problem) const
{
    const auto d = digest (patch, true);
    const auto file = favoritesFolder().getChildFile (d + ".zrack");
    // Only its note and candidate mark are taken from an earlier version.
    const auto previous = qorv::PatchLibrary::readOuterElement (file);

    juce::XmlElement copy (patch);
    copy.setAttribute ("patchName", name.isEmpty() ? juce::String ("Untitled patch") : name);
    copy.setAttribute ("favoriteDigest", d);
    copy.setAttribute ("favoriteSource", source.isEmpty() ? d : source);
    copy.setAttribute ("favoriteActive", "1");
    if (previous != nullptr)
    {
        copy.setAttribute ("favoriteNote", previous->getStringAttribute ("favoriteNote"));
        copy.setAttribute ("factoryCandidate", flag (readsTrue (*previous, "factoryCandidate")));
    }
    const auto written = write (file, *listingFirst (copy));
    if (problem != nullptr)
        *problem = written.problem;
    return written ? file : juce::File();
}

bool PatchArchive::contains (const juce::XmlElement& patch) const
{
    const auto file = favoritesFolder().getChildFile (digest (patch, true) + ".zrack");
    const auto xml = qorv::PatchLibrary::readOuterElement (file);
    return xml != nullptr && readsTrue (*xml, "favoriteActive");
}

bool PatchArchive::containsSource (const juce::String& source) const
{
    const auto all = favorites();
    return std::any_of (all.begin(), all.end(), [&] (const Favorite& f)
                        { return f.source == source || f.file.getFullPathName() == source; });
}

fileWrite::Result PatchArchive::unstarSource (const juce::String& source) const
{
    bool any = false;
    for (const auto& f : favorites())
    {
        if (f.source != source && f.file.getFullPathName() != source)
            continue;
        if (auto written = annotate (f.file, false, f.note, f.factoryCandidate); ! written)
            return written;
        any = true;
    }
    return any ? fileWrite::Result() : fileWrite::Result::failed ("it is not among the favorites");
}

fileWrite::Result PatchArchive::annotate (const juce::File& favouriteFile, bool active, const juce::String& note,
                                          bool factoryCandidate) const
{
    if (favouriteFile.getParentDirectory() != favoritesFolder())
        return fileWrite::Result::failed ("it is not among the favorites");

    auto xml = qorv::PatchLibrary::readXml (favouriteFile);
    if (xml == nullptr)
        return fileWrite::Result::failed ("the favorite's file is unreadable");

    xml->setAttribute ("favoriteActive", flag (active));
    xml->setAttribute ("favoriteNote", note.substring (0, 2000));
    xml->setAttribute ("factoryCandidate", flag (factoryCandidate));
    return write (favouriteFile, *listingFirst (*xml));
}

namespace
{
    // What the listing took from each favourite, by its path, with the
    // file's identity then. A favourite holds a whole patch, perhaps
    // megabytes of it, while the listing needs a few short attributes: each
    // file is read again only when it changed, not at every opening.
    struct ListedFavourite
    {
        zorlin::fileRead::Identity identity;
        bool active = false;
        PatchArchive::Favorite row;
    };

    std::mutex listedLock;
    std::map<juce::String, ListedFavourite> listed;

    // The texts a row shows are cut short: a name or note of megabytes is
    // neither read by anyone nor laid out cheaply.
    juce::String shortText (const juce::String& text) { return text.substring (0, 2000); }
} // namespace

namespace
{
    // The head of a start tag cut after its last complete attribute and
    // closed, or empty when the head does not hold one (expat then reads
    // what is left). Only the outline is followed here: a name, "=", a
    // quoted value that by the rules of XML holds no quote of its kind.
    std::string closedAfterLastAttribute (const char* text, size_t size)
    {
        size_t at = 0;
        auto skipBlanks = [&] { while (at < size && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at; };
        auto skipPast = [&] (const char* end) {
            const std::string_view rest (text + at, size - at);
            const auto found = rest.find (end);
            at = found == std::string_view::npos ? size : at + found + std::strlen (end);
        };
        // The declaration and comments before the root.
        for (;;)
        {
            skipBlanks();
            if (at + 1 < size && text[at] == '<' && text[at + 1] == '?')
                skipPast ("?>");
            else if (at + 3 < size && std::string_view (text + at, 4) == "<!--")
                skipPast ("-->");
            else
                break;
        }
        if (at >= size || text[at] != '<')
            return {};
        ++at;
        while (at < size && std::string_view (" \t\r\n/>").find (text[at]) == std::string_view::npos)
            ++at;

        size_t lastComplete = at;
        for (;;)
        {
            skipBlanks();
            const auto nameStart = at;
            while (at < size && text[at] != '=' && text[at] != '>' && text[at] != '/')
                ++at;
            if (at >= size || text[at] != '=' || at == nameStart)
                break;
            ++at;
            skipBlanks();
            if (at >= size || (text[at] != '"' && text[at] != '\''))
                break;
            const auto quote = text[at++];
            const auto* close = static_cast<const char*> (std::memchr (text + at, quote, size - at));
            if (close == nullptr)
                break;
            at = (size_t) (close - text) + 1;
            lastComplete = at;
        }
        return std::string (text, lastComplete) + "/>";
    }

    // The root's attributes the listing needs. From the file's head where
    // its start tag ends there; from the complete attributes of the head
    // where they include "favoriteActive" followed by an attribute the
    // listing does not read (the archive writes the listing's own first, so
    // none of them can come later); else from the whole file.
    std::unique_ptr<juce::XmlElement> listedAttributes (const juce::File& file)
    {
        juce::MemoryBlock head;
        bool complete = false;
        if (! zorlin::fileRead::readHead (file, qorv::PatchLibrary::headBytes, head, complete).ok() || head.getSize() == 0)
            return {};
        if (complete || zorlin::fileRead::Identity::of (file).size > qorv::PatchLibrary::maxFileBytes)
            return complete ? zorlin::xml::readOuterElement (head.getData(), head.getSize()) : nullptr;
        if (auto outer = zorlin::xml::readOuterElement (head.getData(), head.getSize()))
            return outer;

        const auto cut = closedAfterLastAttribute (static_cast<const char*> (head.getData()), head.getSize());
        if (! cut.empty())
            if (auto outer = zorlin::xml::readOuterElement (cut.data(), cut.size()))
            {
                int active = -1;
                for (int i = 0; i < outer->getNumAttributes() && active < 0; ++i)
                    if (outer->getAttributeName (i) == "favoriteActive")
                        active = i;
                for (int i = active + 1; active >= 0 && i < outer->getNumAttributes(); ++i)
                    if (! isListingKey (outer->getAttributeName (i)))
                        return outer;
            }
        return qorv::PatchLibrary::readOuterElement (file);
    }
} // namespace

std::vector<PatchArchive::Favorite> PatchArchive::favorites() const
{
    std::vector<Favorite> list;
    for (const auto& entry : juce::RangedDirectoryIterator (favoritesFolder(), false, "*.zrack", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::yes))
    {
        const auto file = entry.getFile();
        const auto path = file.getFullPathName();
        const auto identity = zorlin::fileRead::Identity::of (file);
        {
            const std::lock_guard<std::mutex> lock (listedLock);
            if (const auto known = listed.find (path);
                known != listed.end() && known->second.identity == identity)
            {
                if (known->second.active)
                    list.push_back (known->second.row);
                continue;
            }
        }

        ListedFavourite seen;
        seen.identity = identity;
        if (const auto xml = listedAttributes (file))
        {
            seen.active = readsTrue (*xml, "favoriteActive");
            seen.row = { file, shortText (xml->getStringAttribute ("patchName", "Untitled patch")),
                         shortText (xml->getStringAttribute ("favoriteSource")),
                         shortText (xml->getStringAttribute ("favoriteDigest")),
                         shortText (xml->getStringAttribute ("favoriteNote")), readsTrue (*xml, "factoryCandidate") };
        }
        if (seen.active)
            list.push_back (seen.row);
        if (! identity.settled())
            continue;
        const std::lock_guard<std::mutex> lock (listedLock);
        listed[path] = std::move (seen);
    }
    std::sort (list.begin(), list.end(), [] (const Favorite& a, const Favorite& b)
               { return a.name.compareNatural (b.name, false) < 0; });
    return list;
}

std::vector<PatchArchive::Revision> PatchArchive::revisions() const
{
    std::vector<Revision> list;
    for (const auto& entry : juce::RangedDirectoryIterator (versionsFolder(), false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();
        const auto record = qorv::PatchLibrary::readXml (folder.getChildFile ("Revision.xml"));
        if (record == nullptr || ! folder.getChildFile ("Before.zrack").existsAsFile()
            || ! folder.getChildFile ("After.zrack").existsAsFile())
            continue;

        list.push_back ({ folder, record->getStringAttribute ("name"), record->getStringAttribute ("summary"),
                          record->getStringAttribute ("prompt"), record->getStringAttribute ("created") });
    }
    std::sort (list.begin(), list.end(), [] (const Revision& a, const Revision& b)
               { return b.created.compare (a.created) < 0; });
    return list;
}

juce::File PatchArchive::saveRevision (const juce::XmlElement& before, const juce::XmlElement& after,
                                       const juce::String& prompt, const juce::String& summary,
                                       const juce::String& provider, const juce::String& model,
                                       juce::String* problem) const
{
    // A new folder of its own; the first write makes it.
    const auto id = juce::Uuid().toString();
    const auto folder = versionsFolder().getChildFile (id);

    const auto afterFile = folder.getChildFile ("After.zrack");
    juce::XmlElement afterCopy (after);
    afterCopy.setAttribute ("aiRevision", id);
    afterCopy.setAttribute ("libraryFile", afterFile.getFullPathName());
    afterCopy.setAttribute ("libraryCollection", "AI Versions");

    juce::XmlElement record ("AIRevision");
    record.setAttribute ("schema", "1");
    record.setAttribute ("name", after.getStringAttribute ("patchName", "AI patch"));
    record.setAttribute ("summary", summary);
    record.setAttribute ("prompt", prompt);
    record.setAttribute ("provider", provider);
    record.setAttribute ("model", model);
    record.setAttribute ("created", juce::Time::getCurrentTime().toISO8601 (true));
    record.setAttribute ("parent", before.getStringAttribute ("aiRevision"));

    auto written = write (folder.getChildFile ("Before.zrack"), before);
    if (written)
        written = write (afterFile, afterCopy);
    if (written)
        written = write (folder.getChildFile ("Revision.xml"), record);
    if (problem != nullptr)
        *problem = written.problem;
    if (! written)
    {
        folder.deleteRecursively();
        return {};
    }
    return afterFile;
}

fileWrite::Result PatchArchive::write (const juce::File& file, const juce::XmlElement& xml)
{
    return fileWrite::replace (file, xml);
}

} // namespace zorlin
