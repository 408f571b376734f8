#pragma once

#include <juce_core/juce_core.h>

// The one way the program reads a file it did not just write itself:
// settings, patches, presets, favourites, the assistant's files. Any of them
// may have been replaced by something that is not a file: a FIFO would block
// the reading thread in open() until a writer appears, a device may never
// end, a socket cannot be opened at all. So the file is opened without
// blocking, checked to be a regular file on the descriptor it was opened
// with (no window for a swap between a check and the open), and read no
// further than the caller's cap.
namespace zorlin::fileRead
{
enum class Status
{
    ok,
    missing,
    notRegular,  // a FIFO, a device, a socket, a folder
    tooLarge,
    unreadable,  // no permission, an I/O error
};

struct Result
{
    Status status = Status::unreadable;
    // Why it could not be read, for a message; empty when read.
    juce::String problem;

    bool ok() const noexcept { return status == Status::ok; }
};

// The whole of `file` into `data` (replaced, empty on failure) when it is a
// regular file of at most maxBytes bytes. A file that grows past the cap
// while it is read counts as too large.
Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

// At most maxBytes from the start of a regular file, without refusing a
// longer one: what a listing needs of a large file's head. `complete` says
// whether the whole file was read.
Result readHead (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data, bool& complete);
} // namespace zorlin::fileRead
