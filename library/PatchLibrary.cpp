#include "library/PatchLibrary.h"

#include "engine/FileRead.h"
#include "engine/XmlReader.h"

#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"
#include "library/AppFolders.h"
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

juce::File PatchLibrary::writeNew (const juce::File& folder, const juce::String& name, juce::XmlElement& xml,
                                   juce::String* problem)
{
    const auto file = freeFile (folder, fileNameFor (name));
    xml.setAttribute ("patchName", file.getFileNameWithoutExtension());
    const auto written = zorlin::PatchArchive::write (file, xml);
    if (problem != nullptr)
        *problem = written.problem;
    return written ? file : juce::File();
}

juce::String PatchLibrary::fileNameFor (const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name).trimCharactersAtStart (".");
    return legal.isEmpty() ? juce::String ("Untitled patch") : legal;
}

juce::File PatchLibrary::freeFile (const juce::File& folder, const juce::String& legalName)
{
    // JUCE's own numbering, fed a name it cannot mistake for a home folder.
    const auto prefix = legalName.startsWithChar ('~') ? "./" + legalName : legalName;
    return folder.getNonexistentChildFile (prefix, ".zrack", false);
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
        apvts.state.setProperty ("patchName", file.getFileNameWithoutExtension(), nullptr);
    return file;
}
