#pragma once

#include <juce_core/juce_core.h>

// The one way the program writes a file the user keeps: patches, favourites,
// AI versions, the assistant's prompt, toolbar and connection files, module
// presets and both settings files.
//
// A stream that takes a write cut short by a full disk for success would put
// a truncated file in place of a good one; a rename retried with sleeps would
// hold the message thread. So the bytes go to a new hidden file beside the
// target through plain system calls, every byte and the close are checked,
// the file is synced, and one rename puts it over the target: a reader sees
// the old file or the new one, never half of one. On any failure the
// temporary file is removed and the target stays byte for byte as it was.
// A target that is a symbolic link (a settings file kept with the user's
// dotfiles) is written through: the file at the end of its chain of links
// gets the bytes, its temporary file is made beside that one, and the link
// stays a link. Missing folders above the target are made, each synced into
// its parent so that a save reported done does not vanish with its new
// folder. The new file keeps the permission bits of the one it replaces (a
// file the user made private stays private, its new copy too from the
// moment it is made); a file new to the disk gets what the user's umask
// leaves of 0666, as any program's.
namespace zorlin::fileWrite
{
struct [[nodiscard]] Result
{
    // Why the file was not written, in words a musician reads ("the disk is
    // full"); empty when it was.
    juce::String problem;

    bool ok() const noexcept { return problem.isEmpty(); }
    explicit operator bool() const noexcept { return ok(); }

    static Result failed (const juce::String& why) { return { why.isEmpty() ? juce::String ("it failed") : why }; }
};

Result replace (const juce::File& file, const void* data, size_t size);
Result replace (const juce::File& file, const juce::MemoryBlock& bytes);
// XML in JUCE's default text format, with its declaration and CR LF line ends.
Result replace (const juce::File& file, const juce::XmlElement& xml);

// What a failed system call's error number means for a save, in the same words.
juce::String describe (int errorNumber);

// A message with its cause after the words of its first sentence:
// ("Could not save favorite.", "the disk is full") gives "Could not save
// favorite: the disk is full."; the message alone when there is no cause.
juce::String withCause (const juce::String& message, const juce::String& cause);

// The file a write of `file` puts its bytes in: `file` itself or, when it
// is a symbolic link, the end of its chain of links (which need not exist);
// its temporary files are beside that one. `file` when the chain loops.
juce::File realTarget (const juce::File& file);

// Whether `name` is what a write of `target` names its temporary file: such
// a file beside its target is a write in progress or what an interrupted
// one (a crash, a power cut) left, never anything the user made.
bool isTemporaryFor (const juce::File& target, const juce::String& name);
} // namespace zorlin::fileWrite
