#include "ai/AiPromptHistory.h"

#include "ai/PrivateFolders.h"
#include "library/AppFolders.h"
#include "library/PatchArchive.h"
#include "library/PatchLibrary.h"

#include <algorithm>
#include <atomic>

namespace zorlin
{

namespace
{
    constexpr int maxPromptCharacters = 8000;
    // The toolbar file is one short element; anything much larger was not
    // written by the assistant and is not read.
    constexpr juce::int64 maxToolbarBytes = 64 * 1024;

    // The form of the ids the history gives its runs. Anything else could
    // name another file of the folder (Draft, Toolbar, Connection, in any
    // case on a case-insensitive disk) or a path outside it.
    bool isRunId (const juce::String& id)
    {
        return id.length() == 32 && id.containsOnly ("0123456789abcdef");
    }

    const char* flag (bool value)
    {
        return value ? "1" : "0";
    }

    // Unreadable, oversized and deeply nested files read as absent.
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
    {
        return qorv::PatchLibrary::readXml (file);
    }

    // How long a reader waits for the start's marking. It takes
    // milliseconds; only a disk that hangs makes a reader go on without it,
    // and then a run of a killed app still reads as "Generating", which the
    // panel shows as an interrupted request anyway.
    constexpr int startMarkingWaitMs = 3000;

    struct StartMarking
    {
        std::atomic<bool> pending { false };
        juce::WaitableEvent finished { true };
    };

    StartMarking& startMarking()
    {
        // Never destroyed: its worker may still finish while the app exits.
        static auto* marking = new StartMarking();
        return *marking;
    }

    void awaitStartMarking()
    {
        auto& marking = startMarking();
        if (marking.pending.load())
            marking.finished.wait (startMarkingWaitMs);
    }
} // namespace

juce::File AiPromptHistory::defaultFolder()
{
    return appFolder (AppFolder::aiPrompts);
}

fileWrite::Result AiPromptHistory::saveRun (Entry& entry) const
{
    const auto id = entry.id.isEmpty() ? juce::Uuid().toString() : entry.id;
    if (! isRunId (id))
        return fileWrite::Result::failed ("the prompt does not come from this history");

    entry.id = id;
    entry.updated = juce::Time::getCurrentTime().toISO8601 (true);
    entry.owner = entry.status == generating ? ai::privateFolders::thisProcess() : juce::String();
    if (auto written = PatchArchive::write (folder.getChildFile (id + ".xml"), xml (entry)); ! written)
        return written;
    return saveDraft (entry);
}

fileWrite::Result AiPromptHistory::saveDraft (const Entry& entry) const
{
    return PatchArchive::write (folder.getChildFile ("Draft.xml"), xml (entry));
}

AiPromptHistory::Entry AiPromptHistory::draft() const
{
    awaitStartMarking();
    if (const auto element = readFile (folder.getChildFile ("Draft.xml")))
        return read (*element);

    const auto runs = entries();
    return runs.empty() ? Entry() : runs.front();
}

std::vector<AiPromptHistory::Entry> AiPromptHistory::entries() const
{
    awaitStartMarking();
    std::vector<Entry> runs;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml", juce::File::FollowSymlinks::noCycles))
    {
        if (file.getFileName() == "Draft.xml")
            continue;
        if (const auto element = readFile (file); element != nullptr && element->hasTagName ("AIPrompt"))
            runs.push_back (read (*element));
    }

    // Stamps carry the local UTC offset: as text they sort newest first as
    // long as the offset stayed the same.
    std::sort (runs.begin(), runs.end(), [] (const Entry& a, const Entry& b) { return a.updated.compare (b.updated) > 0; });
    return runs;
}

juce::XmlElement AiPromptHistory::xml (const Entry& entry)
{
    juce::XmlElement element ("AIPrompt");
    element.setAttribute ("id", entry.id);
    element.setAttribute ("prompt", entry.prompt.substring (0, maxPromptCharacters));
    element.setAttribute ("status", entry.status);
    element.setAttribute ("summary", entry.summary);
    element.setAttribute ("updated", entry.updated);
    element.setAttribute ("fresh", flag (entry.fresh));
    element.setAttribute ("applyWhenReady", flag (entry.applyWhenReady));
    element.setAttribute ("keepRack", flag (entry.keepRack));
    element.setAttribute ("model", entry.model);
    element.setAttribute ("provider", entry.provider);
    if (entry.owner.isNotEmpty())
        element.setAttribute ("owner", entry.owner);
    return element;
}

AiPromptHistory::Entry AiPromptHistory::read (const juce::XmlElement& element)
{
    const Entry defaults;
    Entry entry;
    entry.id = element.getStringAttribute ("id");
    entry.prompt = element.getStringAttribute ("prompt");
    entry.status = element.getStringAttribute ("status");
    entry.summary = element.getStringAttribute ("summary");
    entry.updated = element.getStringAttribute ("updated");
    // JUCE's boolean reading: true when the first non-blank character is
    // 1, t, y, T or Y.
    entry.fresh = element.getBoolAttribute ("fresh", defaults.fresh);
    entry.applyWhenReady = element.getBoolAttribute ("applyWhenReady", defaults.applyWhenReady);
    entry.keepRack = element.getBoolAttribute ("keepRack", defaults.keepRack);
    entry.model = element.getStringAttribute ("model", defaults.model);
    entry.provider = element.getStringAttribute ("provider", defaults.provider);
    entry.owner = element.getStringAttribute ("owner");
    return entry;
}

AiPromptHistory::ToolbarOptions AiPromptHistory::toolbarOptions() const
{
    ToolbarOptions options;
    const auto file = folder.getChildFile ("Toolbar.xml");
    if (file.getSize() > maxToolbarBytes)
        return options;
    if (const auto element = readFile (file))
    {
        options.random = element->getBoolAttribute ("random", false);
        options.repatch = element->getBoolAttribute ("repatch", false);
    }
    return options;
}

fileWrite::Result AiPromptHistory::saveToolbarOptions (ToolbarOptions options) const
{
    juce::XmlElement element ("AIToolbar");
    element.setAttribute ("random", flag (options.random));
    element.setAttribute ("repatch", flag (options.repatch));
    return PatchArchive::write (folder.getChildFile ("Toolbar.xml"), element);
}

int AiPromptHistory::markInterrupted() const
{
    int marked = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml", juce::File::FollowSymlinks::no))
    {
        if (file.isSymbolicLink())
            continue;
        const auto element = readFile (file);
        if (element == nullptr || ! element->hasTagName ("AIPrompt") || element->getStringAttribute ("status") != generating)
            continue;
        const auto name = file.getFileNameWithoutExtension();
        if (name != "Draft" && ! (isRunId (name) && element->getStringAttribute ("id") == name))
            continue;

        // A run without an owner was started by a copy of the app that
        // recorded none: almost always one that was killed. Should it still
        // be running, its outcome replaces the mark when it comes.
        const auto owner = element->getStringAttribute ("owner").trim();
        if (owner.isNotEmpty() && ai::privateFolders::isRunning (owner))
            continue;

        element->setAttribute ("status", interrupted);
        element->setAttribute ("summary", interruptedSummary);
        element->removeAttribute ("owner");
        if (PatchArchive::write (file, *element))
            ++marked;
    }
    return marked;
}

void AiPromptHistory::markInterruptedAtStart (const juce::File& promptFolder)
{
    auto& marking = startMarking();
    marking.finished.reset();
    marking.pending = true;
    const auto mark = [promptFolder, &marking] {
        AiPromptHistory (promptFolder).markInterrupted();
        marking.pending = false;
        marking.finished.signal();
    };
    // Without a thread to spare, here and now: before any reader all the same.
    if (! juce::Thread::launch (mark))
        mark();
}

} // namespace zorlin
