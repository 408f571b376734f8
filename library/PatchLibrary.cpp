#include "library/PatchLibrary.h"

#include "engine/FileRead.h"
#include "engine/XmlReader.h"

#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"
#include "library/AppFolders.h"
#include "library/FileNames.h"
#include "library/PatchArchive.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace qorv
{

juce::File PatchLibrary::root()
{
    return zorlin::appFolder (zorlin::AppFolder::patches);
}

juce::File PatchLibrary::archiveFolder()
{
    return zorlin::appFolder (zorlin::AppFolder::patchArchive);
}

void PatchLibrary::ensureFolders()
{
    root().getChildFile ("My Patches").createDirectory();
}

namespace
{
    // Far more patches than anyone keeps in one collection; a folder with
    // more is not read to its end on every step.
    constexpr int mostPatchesListed = 20000;

    // Whether `folder`, links resolved, lies inside `root`, links resolved.
    bool isInside (const juce::File& folder, const juce::File& root)
    {
        char* f = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);
        char* r = ::realpath (root.getFullPathName().toRawUTF8(), nullptr);
        bool inside = false;
        if (f != nullptr && r != nullptr)
        {
            const std::string fp (f), rp (r);
            inside = fp.size() > rp.size() && fp.compare (0, rp.size(), rp) == 0 && (fp[rp.size()] == '/' || rp == "/");
        }
        std::free (f);
        std::free (r);
        return inside;
    }
} // namespace

juce::StringArray PatchLibrary::categories()
{
    ensureFolders();
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (root(), false, "*", juce::File::findDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (true);
    return names;
}

juce::Array<juce::File> PatchLibrary::patches (const juce::String& category)
{
    const auto folder = child (root(), category);
    if (category.isEmpty() || ! folder.isDirectory())
        return {};

    // A collection that is a link leading out of the library (to a system
    // folder, say) is not listed: it would be read at every step.
    if (! isInside (folder, root()))
        return {};

    juce::Array<juce::File> files;
    int looked = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.zrack", juce::File::findFiles))
    {
        if (++looked > mostPatchesListed)
            break;
        files.add (entry.getFile());
    }
    struct ByBaseName
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension());
        }
    };
    ByBaseName order;
    files.sort (order);
    return files;
}

juce::File PatchLibrary::saveNew (const juce::File& libraryRoot, const juce::String& name, juce::XmlElement& xml,
                                  juce::String* problem)
{
    return writeNew (libraryRoot.getChildFile ("My Patches"), name, xml, problem);
}

namespace
{
    const juce::String patchSuffix { ".zrack" };

    // What the patch is called: the name with the characters no file name
    // may hold removed and no leading dot (a hidden file would vanish from
    // the file browser). Its file name may have to be shorter still.
    juce::String legalName (const juce::String& name)
    {
        const auto legal = juce::File::createLegalFileName (name).trimCharactersAtStart (".");
        return legal.isEmpty() ? juce::String ("Untitled patch") : legal;
    }

    struct FreeName
    {
        juce::File file;
        bool cut = false; // the file's name holds less of the legal name than the whole
    };

    // The first free file for the legal name, numbered as JUCE numbers free
    // names, with the name cut short wherever the whole of it and its number
    // would not fit on the disk.
    FreeName findFree (const juce::File& folder, const juce::String& legal)
    {
        const auto room = zorlin::fileNames::roomFor (patchSuffix);
        auto first = zorlin::fileNames::fitted (legal, room);
        if (first.isEmpty())
            first = "Untitled patch";
        const auto file = PatchLibrary::child (folder, first + patchSuffix);
        if (! file.exists())
            return { file, first != legal };

        // "Pad (3)" counts on in its brackets, as does any name ending in ")".
        auto prefix = first;
        juce::int64 number = 1;
        const bool brackets = prefix.trim().endsWithChar (')');
        if (brackets)
        {
            const auto open = prefix.lastIndexOfChar ('('), close = prefix.lastIndexOfChar (')');
            if (open > 0 && close > open && prefix.substring (open + 1, close).containsOnly ("0123456789"))
            {
                number = prefix.substring (open + 1, close).getLargeIntValue();
                prefix = prefix.substring (0, open);
            }
        }

        for (;;)
        {
            const auto count = juce::String (++number);
            const auto tail = brackets ? "(" + count + ")" : count;
            auto head = zorlin::fileNames::fitted (prefix, room - zorlin::fileNames::bytesOf (tail));
            // "Take 1" counts on as "Take 1_2", so the underscore needs its byte too.
            const auto needsUnderscore = [&] { return ! brackets && juce::CharacterFunctions::isDigit (head.getLastCharacter()); };
            if (needsUnderscore() && zorlin::fileNames::bytesOf (head + tail) >= room)
                head = zorlin::fileNames::fitted (head, room - 1 - zorlin::fileNames::bytesOf (tail));
            const auto numbered = PatchLibrary::child (folder, head + (needsUnderscore() ? "_" : "") + tail + patchSuffix);
            if (! numbered.exists())
                return { numbered, first != legal || head != prefix };
        }
    }
} // namespace

juce::File PatchLibrary::writeNew (const juce::File& folder, const juce::String& name, juce::XmlElement& xml,
                                   juce::String* problem)
{
    const auto legal = legalName (name);
    const auto free = findFree (folder, legal);
    // A name the disk takes only cut short stays whole inside the file.
    xml.setAttribute ("patchName", free.cut ? legal : free.file.getFileNameWithoutExtension());
    const auto written = zorlin::PatchArchive::write (free.file, xml);
    if (problem != nullptr)
        *problem = written.problem;
    return written ? free.file : juce::File();
}

juce::String PatchLibrary::fileNameFor (const juce::String& name)
{
    const auto fitted = zorlin::fileNames::fitted (legalName (name), zorlin::fileNames::roomFor (patchSuffix));
    return fitted.isEmpty() ? juce::String ("Untitled patch") : fitted;
}

juce::String PatchLibrary::nameOnLoad (const juce::String& fileBaseName, const juce::String& storedName)
{
    if (zorlin::fileNames::bytesOf (storedName) <= zorlin::fileNames::roomFor (patchSuffix))
        return fileBaseName;

    // The file's name without the number a free name adds: "Pad (4)",
    // "Take 1_2", "Bell2".
    auto head = fileBaseName;
    if (head.endsWithChar (')') && head.lastIndexOfChar ('(') > 0)
        head = head.substring (0, head.lastIndexOfChar ('('));
    else
        head = head.trimCharactersAtEnd ("0123456789");
    if (head.endsWithChar ('_'))
        head = head.dropLastCharacters (1);
    return head.isNotEmpty() && storedName.startsWith (head) ? storedName : fileBaseName;
}

juce::File PatchLibrary::freeFile (const juce::File& folder, const juce::String& legalName)
{
    return findFree (folder, legalName).file;
}

juce::File PatchLibrary::child (const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile (name.startsWithChar ('~') ? "./" + name : name);
}

namespace
{
    bool readSmallFile (const juce::File& file, juce::MemoryBlock& data)
    {
        return zorlin::fileRead::read (file, PatchLibrary::maxFileBytes, data).ok() && data.getSize() > 0;
    }
} // namespace

std::unique_ptr<juce::XmlElement> PatchLibrary::readXml (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readSmallFile (file, data))
        return {};
    return zorlin::patchXml::parse (data.getData(), data.getSize());
}

std::unique_ptr<juce::XmlElement> PatchLibrary::readOuterElement (const juce::File& file)
{
    // A file too large to load is not listed either, whatever its head holds.
    juce::MemoryBlock data;
    bool complete = false;
    if (! zorlin::fileRead::readHead (file, headBytes, data, complete).ok() || data.getSize() == 0)
        return {};
    if (! complete && zorlin::fileRead::Identity::of (file).size > maxFileBytes)
        return {};
    if (auto outer = zorlin::xml::readOuterElement (data.getData(), data.getSize()); outer != nullptr || complete)
        return outer;

    // The start tag goes on past the head: the whole file it is.
    if (! readSmallFile (file, data))
        return {};
    return zorlin::xml::readOuterElement (data.getData(), data.getSize());
}

} // namespace qorv

juce::File ZorlinProcessor::quickSavePatch (juce::Random& random, const juce::File& root, juce::String* problem)
{
    auto xml = createPatchXml();
    if (xml == nullptr)
    {
        if (problem != nullptr)
            *problem = "the patch could not be read from the rack";
        return {};
    }

    const auto file = qorv::PatchLibrary::saveNew (root, generatePatchName (random), *xml, problem);
    if (file != juce::File())
        apvts.state.setProperty ("patchName", xml->getStringAttribute ("patchName"), nullptr);
    return file;
}
