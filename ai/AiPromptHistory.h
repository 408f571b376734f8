#pragma once

#include "engine/FileWrite.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace zorlin
{

// The assistant's memory on disk: one file per prompt run, the unsent draft
// (Draft.xml) and the toolbar's two AI opt-ins (Toolbar.xml), in one folder
// that also holds Connection.xml. Holds only the folder: every call reads or
// writes the files, so several copies over one folder always agree with the
// disk. Files are written whole through the checked writer and never
// deleted; a failed write says why and leaves the file as it was. Message
// thread, but for the start's marking of interrupted runs.
class AiPromptHistory
{
public:
    // One prompt run; the field names are the attribute names of its
    // "AIPrompt" element.
    struct Entry
    {
        juce::String id;        // file name stem: 32 lower-case hex digits
        juce::String prompt;
        juce::String status;    // "Generating", "Preview ready", "Applied", ...
        juce::String summary;
        juce::String updated;   // ISO 8601 with milliseconds and UTC offset
        bool fresh = false;     // a new patch rather than an edit
        bool applyWhenReady = true;
        bool keepRack = false;  // a new sound on the current rack
        juce::String model { "gpt-6.1-sol" };
        juce::String provider { "Codex" };
        // While the run is "Generating": the process running it, as
        // ai::privateFolders::thisProcess() names it, so that a later start
        // tells a run whose app was killed from one another copy of the app
        // is still running. Set by saveRun; written, as the last attribute,
        // only while it is set.
        juce::String owner;
    };

    // The status of a run under way, and the outcome of one whose app
    // closed before it ended.
    static constexpr const char* generating = "Generating";
    static constexpr const char* interrupted = "Interrupted";
    static constexpr const char* interruptedSummary = "The app closed before this request completed. Your prompt is saved.";

    // Whether the main toolbar's RANDOM and REPATCH ask the AI.
    struct ToolbarOptions
    {
        bool random = false;
        bool repatch = false;
    };

    explicit AiPromptHistory (juce::File promptFolder) : folder (std::move (promptFolder)) {}

    // "Application Support/ZORLIN/Patch Archive/AI Prompts" in the user's
    // configuration folder ($XDG_CONFIG_HOME, or ~/.config).
    static juce::File defaultFolder();

    const juce::File& getFolder() const { return folder; }

    // Records a run under its id, giving it a new id first when it has none,
    // and stamps `updated` and, while it is "Generating", its `owner`; then
    // mirrors it into the draft. A non-empty id must have the form the
    // history gives (32 lower-case hex digits): any other is refused with
    // nothing written and the entry unchanged, so an entry read from a
    // foreign file cannot overwrite the draft, the toolbar options or the
    // connection settings.
    fileWrite::Result saveRun (Entry& entry) const;

    // Writes the draft; the entry's `updated` stays as it is.
    fileWrite::Result saveDraft (const Entry& entry) const;

    // The draft; else the newest run; else the defaults.
    Entry draft() const;

    // Every recorded run, newest `updated` first; damaged and foreign files
    // are skipped.
    std::vector<Entry> entries() const;

    // The "AIPrompt" element of an entry (the prompt cut to 8000 characters),
    // and the entry an element holds, whatever its name.
    static juce::XmlElement xml (const Entry& entry);
    static Entry read (const juce::XmlElement& element);

    // Records every run still "Generating" whose owner no longer runs (its
    // app was killed or crashed) as "Interrupted", and the draft too when it
    // still says "Generating" for such a run. A run of an app that is still
    // running, another copy of this one, is left alone. Each file keeps all
    // else, `updated` included: the run last changed when it was started.
    // Only the assistant's own files are touched (a run's file named after
    // its id, and the draft; no links). Returns how many files it changed.
    int markInterrupted() const;

    // markInterrupted on a worker thread, for the app's start. Until it has
    // finished, entries() and draft() of any history in this process wait
    // for it (a few seconds at most), so that no reader takes a killed
    // app's run for one still going.
    static void markInterruptedAtStart (const juce::File& promptFolder);

    ToolbarOptions toolbarOptions() const;
    fileWrite::Result saveToolbarOptions (ToolbarOptions options) const;

private:
    juce::File folder;
};

} // namespace zorlin
