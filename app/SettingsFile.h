#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The standalone settings file as the shell finds it at start-up. JUCE's
// properties file and standalone holder read it with JUCE's own recursive
// XML parser and base64 decoder, which trust sizes and nesting; so the file
// is judged here first, under the hardened reader's limits, and one that
// fails is moved aside before JUCE opens it, never deleted or overwritten.
namespace zorlin::settingsFile
{
// The largest file read: the largest state the patch reader takes, as the
// base64 text the holder stores, and room for the holder's other keys.
juce::int64 maxBytes();

// The saved state's bytes from the text the holder stores ("<size>.<base64
// characters>"). Decoded only when the size is a plain decimal number that
// the characters after the point can hold, every one of them from the
// alphabet JUCE writes; false, with `state` untouched, otherwise.
bool decodeState (const juce::String& text, juce::MemoryBlock& state);

// Empty when the bytes are a settings file JUCE can open safely and whose
// saved state the processor restores: well-formed XML under the reader's
// limits with a "PROPERTIES" root, every value JUCE would parse as XML
// readable under the same limits, and every stored "filterState" decodable
// and restorable. Otherwise why not.
juce::String problemWith (const void* data, size_t numBytes);

// The same for a file on disk; empty for a missing file. The file is read
// through the checked path (engine/FileRead.h): a FIFO, a device or a socket
// in its place is a problem, never opened in a way that blocks. The second
// form caps the file at `largestFile` bytes instead of maxBytes().
juce::String problemWith (const juce::File& file);
juce::String problemWith (const juce::File& file, juce::int64 largestFile);

// Where a file judged unreadable went.
struct Outcome
{
    // Why it was unreadable; empty when the file was fine or missing.
    juce::String problem;
    // The copy beside it, Tidewell.settings.unreadable-<time>; File() when
    // none could be made.
    juce::File copy;
    // The unreadable file is still in place (it could not be moved): the
    // program must not open it.
    bool stillThere = false;
};

// Judges `file` and, when it fails, moves it aside as
// "<name>.unreadable-<now as ISO 8601 basic UTC time>" (with "-2", "-3", ...
// when that name is taken), byte for byte, never replacing any file. When
// `file` is a symbolic link, the file at the end of its chain is moved aside
// beside itself, under its own name, and the link stays.
Outcome setAsideIfUnreadable (const juce::File& file, juce::Time now);
Outcome setAsideIfUnreadable (const juce::File& file, juce::Time now, juce::int64 largestFile);

// Saves a properties file in the form JUCE reads back, through the checked
// writer (engine/FileWrite.h), with values that hold XML read by the
// hardened reader rather than JUCE's. Empty when saved (the file no longer
// needs saving), else the reason, in words for a message ("the disk is
// full"); the file on disk is then as it was.
juce::String save (juce::PropertiesFile& settings);

// Deletes what interrupted saves of `file` left: the checked writer's
// temporary files, and those of JUCE's own saves, named
// <name>_temp<hex digits><extension>, beside it and, when it is a link, the
// writer's beside the file the link shows. Only files last written an hour
// ago or more go: a younger one may be a save another running copy is
// making at this moment. How many went.
int removeInterruptedSaves (const juce::File& file);
} // namespace zorlin::settingsFile
